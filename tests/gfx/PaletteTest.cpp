// SPDX-License-Identifier: MIT
#include "gfx/Palette.h"
#include "balls/Colours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

// Checks the palettes' colour lookup by searching for the best entry directly and comparing it
// with what the lookup returns. Distance measures how far two colours lie apart in the three
// channels, and NearestDistance scans a whole palette with it to give the reference value. Shaded
// makes darkened test colours, and LargestChannelError judges them channel by channel. The tests
// ask the shared palette objects for an index, turn it back into a colour and compare colours.
double Distance(TColour A, TColour B) {
    double Sum = 0;
    for (int Shift : {0, 8, 16}) {
        const double D = static_cast<double>(A >> Shift & 0xFF) - static_cast<double>(B >> Shift & 0xFF);
        Sum += D * D;
    }
    return std::sqrt(Sum);
}

double NearestDistance(const TPalette& Palette, TColour Colour) {
    double Best = 1e9;
    for (int32_t I = 0; I < Palette.Count(); ++I) Best = std::min(Best, Distance(Palette.Colour(I), Colour));
    return Best;
}

// Scales each channel by itself and rounds to the nearest level: 0xFF8080 at factor 0.5 gives
// 0x804040, as 127.5 rounds up to 128. Factor must stay within 0 to 1, or a channel would spill
// into the next.
TColour Shaded(TColour Colour, double Factor) {
    TColour Result = 0;
    for (int Shift : {0, 8, 16}) Result |= static_cast<TColour>(std::lround((Colour >> Shift & 0xFF) * Factor)) << Shift;
    return Result;
}

int32_t LargestChannelError(TColour A, TColour B) {
    int32_t Largest = 0;
    for (int Shift : {0, 8, 16})
        Largest = std::max(Largest, std::abs(static_cast<int32_t>(A >> Shift & 0xFF) - static_cast<int32_t>(B >> Shift & 0xFF)));
    return Largest;
}

TEST(PaletteTest, EveryPaletteHasItsSizeAndBlackFirst) {
    EXPECT_EQ(MonochromePalette().Count(), 2);
    EXPECT_EQ(SixteenColourPalette().Count(), 16);
    EXPECT_EQ(FramePalette().Count(), 256);
    for (const TPalette* Palette : {&MonochromePalette(), &SixteenColourPalette(), &FramePalette()})
        EXPECT_EQ(Palette->Colour(0), 0x000000u);
}

TEST(PaletteTest, EachEntryFindsItsOwnColour) {
    // Compares colours, not indexes, so a palette that holds one colour twice still passes when
    // the lookup returns the other entry.
    for (const TPalette* Palette : {&MonochromePalette(), &SixteenColourPalette(), &FramePalette()})
        for (int32_t I = 0; I < Palette->Count(); ++I)
            EXPECT_EQ(Palette->Colour(Palette->IndexOf(Palette->Colour(I))), Palette->Colour(I)) << "entry " << I;
}

TEST(PaletteTest, MonochromeSplitsAtMidGrey) {
    EXPECT_EQ(MonochromePalette().IndexOf(0x7C7C7C), 0);
    EXPECT_EQ(MonochromePalette().IndexOf(0x848484), 1);
    // One full channel is 255 away from black but about 361 from white, so it counts as dark.
    EXPECT_EQ(MonochromePalette().IndexOf(0x0000FF), 0);
}

// The table answers for a small cube of colours at once: never more than that cube's diagonal
// farther than the true nearest entry.
TEST(PaletteTest, AnyColourFindsANearEntry) {
    // A fixed seed draws the same colours on each run, so a failure can be repeated.
    std::mt19937 Generator(7);
    for (int Draw = 0; Draw < 20000; ++Draw) {
        const TColour Colour = Generator() & 0xFFFFFF;
        const TPalette& Palette = FramePalette();
        EXPECT_LE(Distance(Palette.Colour(Palette.IndexOf(Colour)), Colour), NearestDistance(Palette, Colour) + 7)
            << std::hex << Colour;
    }
}

// Balls darken towards black with depth: every shade of their colours comes out close.
TEST(PaletteTest, ShadesOfTheToysColoursComeOutClose) {
    const TColour Colours[] = {0x8000FF, 0xFF8080, 0xFFFFFF, 0x555555, 0x00FFFF, 0xFF00FF,
                               0xFF0000, 0x00FF00, 0x0000FF, 0x008000, 0x000080, 0x808080};
    for (TColour Colour : Colours)
        for (int Step = 0; Step <= 200; ++Step) {
            const TColour Shade = Shaded(Colour, Step / 200.0);
            EXPECT_LE(LargestChannelError(FramePalette().Colour(FramePalette().IndexOf(Shade)), Shade), 8)
                << std::hex << Shade;
        }
}

TEST(PaletteTest, ScreenPixelsFindTheSameEntryAsTheirColour) {
    const TPalette& Palette = FramePalette();
    for (TColour Colour : {0x0000FFu, 0xFF0000u, 0x8000FFu, 0x123456u, 0xFFFFFFu}) {
        // Swaps the outer channels and sets the top byte: 0x123456 becomes 0xFF563412.
        const uint32_t Pixel = 0xFF000000 | (Colour & 0xFF) << 16 | (Colour & 0xFF00) | Colour >> 16;
        EXPECT_EQ(Palette.IndexOfPixel(Pixel), Palette.IndexOf(Colour)) << std::hex << Colour;
    }
}

}  // namespace
