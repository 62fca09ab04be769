// SPDX-License-Identifier: MIT
#include "gfx/SmallText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t Grey = 0xFF808080;

// The surface's pixels as they stand.
std::vector<uint32_t> PixelsOf(const TSurface& Surface) {
    return {Surface.Bits(), Surface.Bits() + size_t(Surface.Width()) * size_t(Surface.Height())};
}

// Text drawn at Left, Bottom covers a strip 6 x Scale pixels a character wide (and one pixel more)
// and 9 x Scale high above Bottom; nothing outside it changes.
TEST(SmallTextTest, DrawsWithinItsStripWhiteOnBlack) {
    for (const int Scale : {1, 2, 3}) {
        TSurface Surface(200, 100);
        Surface.Fill(TColour(0x808080));
        const std::string Text = "FPS: 18.2";
        DrawSmallText(Surface, 10, 90, Text, Scale);
        const int Right = 10 + (static_cast<int>(Text.size()) * 6 + 1) * Scale;
        const int Top = 90 - 9 * Scale;
        int White = 0;
        for (int Y = 0; Y < Surface.Height(); ++Y)
            for (int X = 0; X < Surface.Width(); ++X) {
                const uint32_t Pixel = Surface.Bits()[Y * Surface.Width() + X];
                const bool Inside = X >= 10 && X < Right && Y >= Top && Y < 90;
                if (!Inside) ASSERT_EQ(Pixel, Grey) << X << ", " << Y << " at scale " << Scale;
                else ASSERT_TRUE(Pixel == 0xFFFFFFFF || Pixel == 0xFF000000) << X << ", " << Y;
                White += Pixel == 0xFFFFFFFF;
            }
        EXPECT_EQ(White % (Scale * Scale), 0) << "pixels whole blocks at scale " << Scale;
        EXPECT_GT(White, 0);
    }
}

// Each character the frame rate needs looks unlike every other.
TEST(SmallTextTest, EveryCharacterHasAShapeOfItsOwn) {
    std::set<std::vector<uint32_t>> Shapes;
    for (const char Character : std::string("0123456789FPS:.- ")) {
        TSurface Surface(8, 10);
        DrawSmallText(Surface, 0, 10, std::string(1, Character), 1);
        EXPECT_TRUE(Shapes.insert(PixelsOf(Surface)).second) << "'" << Character << "' looks like another";
    }
}

// At the surface's edges the text is clipped, not written past them.
TEST(SmallTextTest, ClipsAtTheEdges) {
    TSurface Surface(20, 10);
    DrawSmallText(Surface, 15, 5, "88888", 2);
    DrawSmallText(Surface, -7, 30, "88", 3);
    EXPECT_NE(PixelsOf(Surface), PixelsOf(TSurface(20, 10)));
}

} // namespace
