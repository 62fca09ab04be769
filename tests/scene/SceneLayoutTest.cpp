// SPDX-License-Identifier: MIT
#include "scene/SceneLayout.h"

#include "base/Random.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

// Beside the type, where the test framework looks for it.
void PrintTo(const TSceneLayout& Layout, std::ostream* Out) {
    *Out << "box " << Layout.BoxWidth << "x" << Layout.BoxHeight << " enlarged " << Layout.Enlarge << " reduced "
         << Layout.Reduce << " at " << Layout.Left << "," << Layout.Top;
}

namespace {

// One row of the table for LayoutFor: a window size and the whole layout it must give. Expected is
// filled in the order box width, box height, Enlarge, Reduce, Left, Top, so {853, 480, 9, 1, 1, 0}
// is an 853 x 480 box enlarged nine times, one pixel from the window's left edge.
struct TLayoutRow {
    const char* Name;
    int32_t WindowWidth;
    int32_t WindowHeight;
    TSceneLayout Expected;
};

void PrintTo(const TLayoutRow& Row, std::ostream* Out) {
    *Out << Row.Name << " " << Row.WindowWidth << "x" << Row.WindowHeight;
}

// Carries a row to TEST_P and holds no state. The plain TESTs below share the suite name but not
// this fixture; the rows run as Windows/LayoutTest.
class LayoutTest : public testing::TestWithParam<TLayoutRow> {};

TEST_P(LayoutTest, FitsTheWindow) {
    EXPECT_EQ(LayoutFor(GetParam().WindowWidth, GetParam().WindowHeight), GetParam().Expected);
}

// The black remainder is halved and rounded down: 3843 - 960 * 4 = 3 gives Left 1. In the last row
// the factor is still nine, 640 * 9 = 5760, so (32767 - 5760) / 2 = 13503 black pixels precede the
// picture. Row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Windows, LayoutTest,
                         testing::Values(TLayoutRow{"MainWindowSize", 640, 480, {640, 480, 1, 1, 0, 0}},
                                         TLayoutRow{"Wide720p", 1280, 720, {1280, 720, 1, 1, 0, 0}},
                                         TLayoutRow{"TwiceTheArea", 1280, 960, {640, 480, 2, 1, 0, 0}},
                                         TLayoutRow{"FullHd", 1920, 1080, {960, 540, 2, 1, 0, 0}},
                                         TLayoutRow{"FourKWithOddPixels", 3843, 2163, {960, 540, 4, 1, 1, 1}},
                                         TLayoutRow{"Preview", 200, 150, {800, 600, 1, 4, 0, 0}},
                                         TLayoutRow{"HalfSize", 320, 240, {640, 480, 1, 2, 0, 0}},
                                         TLayoutRow{"LowStrip", 1000, 400, {2000, 800, 1, 2, 0, 0}},
                                         TLayoutRow{"OnePixel", 1, 1, {8, 8, 1, 8, 0, 0}},
                                         TLayoutRow{"EightK", 7680, 4320, {853, 480, 9, 1, 1, 0}},
                                         TLayoutRow{"LargestWindow", 32767, 32767, {640, 640, 9, 1, 13503, 13503}}),
                         [](const testing::TestParamInfo<TLayoutRow>& Info) { return std::string(Info.param.Name); });

TEST(LayoutTest, ThePictureLiesInsideTheWindowAndLeavesLessThanAFactorBlack) {
    // Sizes stop at 3840 x 2160 because the bound below does not hold for huge windows: 32767 x
    // 32767 leaves 27007 columns black with a factor of nine.
    for (int32_t Width : {1, 7, 199, 639, 640, 641, 1279, 1280, 1919, 2561, 3840})
        for (int32_t Height : {1, 5, 149, 479, 480, 481, 959, 1080, 2160}) {
            const TSceneLayout Layout = LayoutFor(Width, Height);
            SCOPED_TRACE(std::to_string(Width) + "x" + std::to_string(Height));
            ASSERT_TRUE(Layout.Enlarge == 1 || Layout.Reduce == 1);
            const int32_t ShownWidth = Layout.PictureWidth();
            const int32_t ShownHeight = Layout.PictureHeight();
            // The box must divide into whole blocks of Reduce x Reduce pixels, or averaging the
            // last block would run past the box's edge.
            EXPECT_EQ(Layout.BoxWidth % Layout.Reduce, 0);
            EXPECT_EQ(Layout.BoxHeight % Layout.Reduce, 0);
            EXPECT_LE(Layout.Left + ShownWidth, Width);
            EXPECT_LE(Layout.Top + ShownHeight, Height);
            // Fewer black columns than Enlarge, as with 3840 + 4 > 3843. A reduced layout has
            // Enlarge 1, so its picture must fill the window exactly.
            EXPECT_GT(ShownWidth + Layout.Enlarge, Width);
            EXPECT_GT(ShownHeight + Layout.Enlarge, Height);
        }
}

// No window, however large or thin, makes the picture larger than an 8K screen or the box larger
// than 32 times the scene's 640 x 480: the picture sits in the window's middle.
TEST(LayoutTest, PictureAndBoxStayBoundedForAnyWindow) {
    for (int32_t Width : {1, 91, 639, 3840, 7680, 11520, 23040, 32000, 32767})
        for (int32_t Height : {1, 400, 479, 2160, 4320, 32767}) {
            const TSceneLayout Layout = LayoutFor(Width, Height);
            SCOPED_TRACE(std::to_string(Width) + "x" + std::to_string(Height));
            const int32_t ShownWidth = Layout.PictureWidth();
            const int32_t ShownHeight = Layout.PictureHeight();
            // Widened before multiplying, so an oversized result fails the comparison instead of
            // overflowing 32 bits.
            EXPECT_LE(int64_t{ShownWidth} * ShownHeight, int64_t{7680} * 4320);
            EXPECT_LE(int64_t{Layout.BoxWidth} * Layout.BoxHeight, int64_t{32} * 640 * 480);
            EXPECT_GE(ShownWidth, 1);
            EXPECT_GE(ShownHeight, 1);
            // An odd remainder cannot be halved evenly, so one pixel of difference is allowed:
            // 7680 - 7677 - 2 * 1 = 1.
            EXPECT_LE(std::abs(Width - ShownWidth - 2 * Layout.Left), 1);
            EXPECT_LE(std::abs(Height - ShownHeight - 2 * Layout.Top), 1);
        }
}

// Picture pixels, 0xRRGGBB words in padded rows; every one starts as a marker that no picture holds.
struct TPicturePixels {
    static constexpr uint32_t Marker = 0x12345678;
    // Makes each row longer than the picture, so a copy that steps by the picture's width instead
    // of BytesPerLine puts its rows in the wrong place.
    static constexpr int32_t PaddingWords = 3;

    TPicturePixels(int32_t Width, int32_t Height)
        : Width(Width), Words(static_cast<size_t>(Width + PaddingWords) * Height, Marker) {}
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(Words.data()); }
    // For a picture six pixels wide this is 4 * (6 + 3) = 36 bytes.
    size_t BytesPerLine() const { return sizeof(uint32_t) * (Width + PaddingWords); }
    uint32_t At(int32_t X, int32_t Y) const { return Words[static_cast<size_t>(Y) * (Width + PaddingWords) + X]; }

    int32_t Width;
    std::vector<uint32_t> Words;
};

// A picture with no symmetry, whose colours differ in red and blue.
TSurface Asymmetric() {
    TSurface Box(3, 2);
    const uint32_t Colours[] = {0xFFFF0000, 0xFF0000FF, 0xFF00FF00, 0xFF800001, 0xFF010080, 0xFFFFFFFF};
    // Fills the 3 x 2 box row by row; the copy relies on the surface's rows lying end to end.
    std::copy(std::begin(Colours), std::end(Colours), Box.Bits());
    return Box;
}

TEST(ShowScaledTest, EnlargingRepeatsEachPixelInPlaceAndTouchesNothingElse) {
    const TSurface Box = Asymmetric();
    // Left and Top are 1, yet the picture is expected from the buffer's first word: ShowScaled
    // leaves the offset to its caller, who passes the address where the picture starts.
    const TSceneLayout Layout{3, 2, 2, 1, 1, 1};
    TPicturePixels Picture(6, 4);
    ShowScaled(Box, Layout, Picture.Data(), Picture.BytesPerLine());
    for (int32_t Y = 0; Y < 4; ++Y)
        for (int32_t X = 0; X < 6 + TPicturePixels::PaddingWords; ++X) {
            // Picture pixel (5, 3) comes from box index 3 / 2 * 3 + 5 / 2 = 5, the last colour.
            // Columns 6 to 8 are padding and must keep the marker.
            const uint32_t Expected = X < 6 ? Box.Bits()[Y / 2 * 3 + X / 2] : TPicturePixels::Marker;
            EXPECT_EQ(Picture.Words[static_cast<size_t>(Y) * (6 + TPicturePixels::PaddingWords) + X], Expected)
                << X << "," << Y;
        }
}

TEST(ShowScaledTest, ReducingAveragesEachChannelOverItsBlock) {
    TSurface Box(4, 2);
    // Left block: one red pixel of four; right block: one-pixel-wide blue line down its middle.
    const uint32_t Pixels[] = {0xFFFF0000, 0xFF000000, 0xFF000000, 0xFF0000FF,
                               0xFF000000, 0xFF000000, 0xFF000000, 0xFF0000FF};
    std::copy(std::begin(Pixels), std::end(Pixels), Box.Bits());
    TPicturePixels Picture(2, 1);
    ShowScaled(Box, {4, 2, 1, 2, 0, 0}, Picture.Data(), Picture.BytesPerLine());
    EXPECT_EQ(Picture.At(0, 0), 0xFF400000u);  // 255 / 4, rounded
    EXPECT_EQ(Picture.At(1, 0), 0xFF000080u);  // 510 / 4, rounded
    // The first padding word after the two-pixel row.
    EXPECT_EQ(Picture.Words[2], TPicturePixels::Marker);
}

// The picture as a copy pixel by pixel makes it: the judge of the copies by rows.
void ShowScaledPixelByPixel(const TSurface& Box, const TSceneLayout& Layout, uint8_t* Picture, size_t BytesPerLine) {
    const int32_t E = Layout.Enlarge, D = Layout.Reduce;
    for (int32_t Y = 0; Y < Layout.PictureHeight(); ++Y) {
        auto* Dest = reinterpret_cast<uint32_t*>(Picture + BytesPerLine * static_cast<size_t>(Y));
        for (int32_t X = 0; X < Layout.PictureWidth(); ++X) {
            uint32_t Sums[3] = {};
            for (int32_t By = 0; By < D; ++By)
                for (int32_t Bx = 0; Bx < D; ++Bx) {
                    // Integer division finds the source before the block offset is added. With E =
                    // 4 and D = 1, row 5 reads box row 1; with E = 1 and D = 2, it reads box rows
                    // 10 and 11.
                    const uint32_t Pixel = Box.Bits()[static_cast<size_t>(Y / E * D + By) * Box.Width() + X / E * D + Bx];
                    for (int32_t Channel = 0; Channel < 3; ++Channel) Sums[Channel] += Pixel >> (16 - 8 * Channel) & 0xFF;
                }
            // Adding half the divisor rounds to nearest: for D = 2 a sum of 255 gives (255 + 2) /
            // 4 = 64.
            const auto Mean = [&](int32_t Channel) { return (Sums[Channel] + D * D / 2) / (D * D); };
            // Without reduction the box's word is copied whole, high byte included; an averaged
            // pixel gets 0xFF there, since only three channels are summed.
            Dest[X] = D == 1 ? Box.Bits()[static_cast<size_t>(Y / E) * Box.Width() + X / E]
                             : 0xFF000000 | Mean(0) << 16 | Mean(1) << 8 | Mean(2);
        }
    }
}

struct TScaleRow {
    const char* Name;
    TSceneLayout Layout;  // Left and Top: where the picture starts in a frame larger than it
    int32_t PaddingWords;  // beyond the picture's right edge in each row of the frame
};

void PrintTo(const TScaleRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class ShowScaledLayoutTest : public testing::TestWithParam<TScaleRow> {};

// The whole frame, around the picture too, as the pixel-by-pixel copy leaves it.
TEST_P(ShowScaledLayoutTest, GivesThePixelByPixelPicture) {
    const TSceneLayout& Layout = GetParam().Layout;
    TSurface Box(Layout.BoxWidth, Layout.BoxHeight);
    // A fixed seed gives the same box on every run, so a failure can be repeated.
    SeedRandom(5);
    for (int64_t I = 0; I < int64_t{Box.Width()} * Box.Height(); ++I)
        Box.Bits()[I] = 0xFF000000 | static_cast<uint32_t>(Random(1 << 24));
    const int32_t FrameWidth = Layout.Left + Layout.PictureWidth() + GetParam().PaddingWords;
    const int32_t FrameHeight = Layout.Top + Layout.PictureHeight();
    TPicturePixels Expected(FrameWidth, FrameHeight), Shown(FrameWidth, FrameHeight);
    // The caller applies Left and Top here. In AsIsOffsetAndPadded the frame is 1 + 7 + 3 = 11
    // words wide, its rows are 4 * (11 + 3) = 56 bytes, and the picture starts at 56 * 2 + 4 * 1 =
    // 116.
    const size_t Start = Expected.BytesPerLine() * Layout.Top + sizeof(uint32_t) * Layout.Left;
    ShowScaledPixelByPixel(Box, Layout, Expected.Data() + Start, Expected.BytesPerLine());
    ShowScaled(Box, Layout, Shown.Data() + Start, Shown.BytesPerLine());
    const size_t RowWords = static_cast<size_t>(FrameWidth + TPicturePixels::PaddingWords);
    // Margins and padding are compared too: the reference copy leaves markers there, so a stray
    // write by ShowScaled shows up. The assertion stops at the first difference and names its
    // column and row.
    for (size_t I = 0; I < Shown.Words.size(); ++I)
        ASSERT_EQ(Shown.Words[I], Expected.Words[I]) << "at " << I % RowWords << "," << I / RowWords;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ShowScaledLayoutTest,
    testing::Values(TScaleRow{"AsIs", {7, 5, 1, 1, 0, 0}, 0}, TScaleRow{"AsIsOffsetAndPadded", {7, 5, 1, 1, 1, 2}, 3},
                    TScaleRow{"AsIsWideOdd", {641, 3, 1, 1, 3, 1}, 1}, TScaleRow{"Twice", {7, 5, 2, 1, 3, 1}, 1},
                    TScaleRow{"Thrice", {5, 3, 3, 1, 0, 0}, 2}, TScaleRow{"FourTimes", {7, 4, 4, 1, 1, 1}, 0},
                    TScaleRow{"FourTimesWideOdd", {641, 3, 4, 1, 2, 0}, 1}, TScaleRow{"NineTimes", {3, 2, 9, 1, 1, 0}, 5},
                    TScaleRow{"HalfSize", {8, 6, 1, 2, 1, 0}, 1}, TScaleRow{"ThirdOfAnOddBox", {9, 6, 1, 3, 0, 1}, 2},
                    TScaleRow{"Eighth", {16, 8, 1, 8, 0, 0}, 0}),
    [](const testing::TestParamInfo<TScaleRow>& Info) { return std::string(Info.param.Name); });

// The scene in the boxes that odd windows get: it runs and draws without an error.
TEST(ShowScaledTest, OddWindowsGetAWorkingScene) {
    const TSceneSettings Settings{300, 2, 30, 0.5, 0.05, 0.0005};
    for (const auto& [Width, Height] : std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {200, 150}, {3, 2000}, {3843, 2163}, {91, 32767}, {32000, 400}}) {
        SCOPED_TRACE(std::to_string(Width) + "x" + std::to_string(Height));
        const TSceneLayout Layout = LayoutFor(Width, Height);
        // Seeded again for each window, so its scene does not depend on the windows before it.
        SeedRandom(3);
        // The run and the surface it paints must share the layout's box size; only ShowScaled
        // turns that into the window's size.
        TSceneRun Run(Settings, Layout.BoxWidth, Layout.BoxHeight);
        TSurface Box(Layout.BoxWidth, Layout.BoxHeight);
        TPicturePixels Picture(Layout.PictureWidth(), Layout.PictureHeight());
        for (int32_t Tick = 0; Tick < 3; ++Tick) {
            ASSERT_NO_THROW(Run.Tick());
            ASSERT_NO_THROW(Run.Paint(Box));
        }
        ShowScaled(Box, Layout, Picture.Data(), Picture.BytesPerLine());
        // The bottom right pixel is the last one of the picture, so a copy that ends a row or
        // column short leaves the marker here.
        EXPECT_NE(Picture.At(Layout.PictureWidth() - 1, Layout.PictureHeight() - 1), TPicturePixels::Marker);
    }
}

} // namespace
