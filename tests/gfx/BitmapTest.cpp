// SPDX-License-Identifier: MIT
#include "gfx/Bitmap.h"
#include "balls/Colours.h"

#include "base/Errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Checks bitmaps in several pixel formats: how they are sized and given a palette, how drawing and
// copying turn colours into palette entries, and how GetDIBits hands out rows and colour table.
// Pictures are written as rows of letters, which DrawPicture paints pixel by pixel; HeaderFor and
// InfoFor build the request, and the bytes that come back are compared with expected ones. A
// bitmap needs its palette before it can become 8-bit, so the tests set the two in that order,
// except where the refusal itself is tested.
constexpr TColour Black = 0x000000;
constexpr TColour White = 0xFFFFFF;
// A colour keeps red in its lowest byte and blue in its highest, the reverse of the blue, green,
// red byte order in the copied rows.
constexpr TColour Red = 0x0000FF;
constexpr TColour Green = 0x00FF00;
constexpr TColour Blue = 0xFF0000;

// Lookups with at throw on a letter that is not listed, so a typo in a picture fails its test
// instead of drawing some colour.
const std::map<char, TColour> Legend = {{'.', Black}, {'W', White}, {'r', Red}, {'g', Green}, {'b', Blue}};

using TPicture = std::vector<std::string>;

// The first row sets the width, so there must be at least one row and the others must be as long.
void DrawPicture(TBitmap& Bitmap, TPixelFormat Format, const TPicture& Rows) {
    Bitmap.SetPalette(FramePalette());
    Bitmap.SetPixelFormat(Format);
    Bitmap.SetWidth(static_cast<int32_t>(Rows[0].size()));
    Bitmap.SetHeight(static_cast<int32_t>(Rows.size()));
    for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
        for (int32_t X = 0; X < Bitmap.Width(); ++X) {
            Bitmap.Canvas().SetPenColour(Legend.at(Rows[Y][X]));
            // Right and bottom edges are exclusive, so this covers one pixel. It is all outline,
            // which is why only the pen colour is set.
            Bitmap.Canvas().Rectangle({X, Y, X + 1, Y + 1});
        }
}

// BitCount is the depth asked for, which may differ from the bitmap's own. The positive height
// means rows run bottom-up.
TBitmapInfoHeader HeaderFor(const TBitmap& Bitmap, uint16_t BitCount) {
    return {40, Bitmap.Width(), Bitmap.Height(), 1, BitCount, BI_RGB, 0, 0, 0, 0, 0};
}

std::vector<uint8_t> InfoFor(const TBitmapInfoHeader& Header, std::size_t TableEntries) {
    // The header takes 40 bytes and each colour 4, so 256 entries make 1064 bytes. A smaller
    // TableEntries leaves too little room on purpose.
    std::vector<uint8_t> Info(40 + 4 * TableEntries);
    StoreBitmapInfoHeader(Header, Info);
    return Info;
}

uint8_t FrameIndex(TColour Colour) {
    return FramePalette().IndexOf(Colour);
}

struct TDibCase {
    const char* Name;
    // Format is what the bitmap is drawn in, BitCount what is asked of GetDIBits; where they
    // differ the copy has to convert.
    TPixelFormat Format;
    uint16_t BitCount;
    TPicture Picture;
    // Rows bottom-up, each padded to 4 bytes. In 8-bit rows a letter of the legend stands for the
    // frame palette's index of its colour, looked up when the case runs: building that palette takes
    // most of a second under the sanitizers, which every test here paid when its process started.
    std::vector<uint8_t> Expected;
};

// Case's expected bytes with the legend's letters replaced by the frame palette's indices.
std::vector<uint8_t> ExpectedBytes(const TDibCase& Case) {
    std::vector<uint8_t> Bytes = Case.Expected;
    // At other depths a byte that equals a letter's code is real pixel data and must stay. In
    // 8-bit rows 0 is no letter, so padding and black, both written as 0, pass through unchanged.
    if (Case.BitCount == 8)
        for (uint8_t& Byte : Bytes)
            if (Legend.contains(static_cast<char>(Byte))) Byte = FrameIndex(Legend.at(static_cast<char>(Byte)));
    return Bytes;
}

void PrintTo(const TDibCase& Case, std::ostream* Out) {
    *Out << Case.Name << " (" << Case.BitCount << "-bit, " << Case.Expected.size() << " bytes)";
}

// Pictures without symmetry and rows that need padding, so that a flip, a swap of red and blue or
// a missing pad shows.
const std::vector<TDibCase> DibCases = {
    {"OneBitTenWide", TPixelFormat::pf1bit, 1, {"W.W.W.W.W.", "..........", "WW........"},
     {0xC0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0x80, 0, 0}},
    {"FourBitThreeWide", TPixelFormat::pf4bit, 4, {"rgb", "W.W"}, {0xF0, 0xF0, 0, 0, 0x9A, 0xC0, 0, 0}},
    {"EightBitThreeWide", TPixelFormat::pf8bit, 8, {"rgb", "W.W"},
     {'W', 0, 'W', 0, 'r', 'g', 'b', 0}},
    {"TwentyFourBit", TPixelFormat::pf24bit, 24, {"rgb", "W.."},
     {0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0}},
    {"ThirtyTwoBitAsTwentyFour", TPixelFormat::pf32bit, 24, {"rgb", "W.."},
     {0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0}},
    {"SixteenBitAsTwentyFour", TPixelFormat::pf16bit, 24, {"r", "b"}, {0xFF, 0, 0, 0, 0, 0, 0xFF, 0}},
};

class GetDIBitsTest : public testing::TestWithParam<TDibCase> {};

// In the 1-bit case ten pixels fill 2 bytes, padded to 4. The bottom row WW........ comes first as
// 0xC0, and the top row W.W.W.W.W. last as 0xAA 0x80.
TEST_P(GetDIBitsTest, CopiesRowsBottomUpPaddedToFourBytes) {
    const TDibCase& Case = GetParam();
    TBitmap Bitmap;
    DrawPicture(Bitmap, Case.Format, Case.Picture);
    std::vector<uint8_t> Info = InfoFor(HeaderFor(Bitmap, Case.BitCount), 256);
    // The filler differs from 0, so padding bytes that are skipped rather than cleared show up in
    // the comparison.
    std::vector<uint8_t> Bits(Case.Expected.size(), 0x55);
    EXPECT_EQ(GetDIBits(Bitmap, 0, Bitmap.Height(), Bits, Info, DIB_RGB_COLORS), Bitmap.Height());
    EXPECT_EQ(Bits, ExpectedBytes(Case));
}

INSTANTIATE_TEST_SUITE_P(Formats, GetDIBitsTest, testing::ValuesIn(DibCases),
                         [](const testing::TestParamInfo<TDibCase>& Info) { return std::string(Info.param.Name); });

TEST(GetDIBitsColourTableTest, FollowsTheHeaderInBlueGreenRedOrder) {
    TBitmap Bitmap;
    DrawPicture(Bitmap, TPixelFormat::pf8bit, {"r"});
    std::vector<uint8_t> Info = InfoFor(HeaderFor(Bitmap, 8), 256);
    // One 8-bit pixel is a row of 1 byte, padded to 4.
    std::vector<uint8_t> Bits(4);
    ASSERT_EQ(GetDIBits(Bitmap, 0, 1, Bits, Info, DIB_RGB_COLORS), 1);
    for (int32_t I = 0; I < 256; ++I) {
        const TColour Colour = FramePalette().Colour(I);
        const std::vector<uint8_t> Entry(Info.begin() + 40 + 4 * I, Info.begin() + 44 + 4 * I);
        EXPECT_EQ(Entry, (std::vector<uint8_t>{uint8_t(Colour >> 16), uint8_t(Colour >> 8), uint8_t(Colour), 0})) << I;
    }
    EXPECT_EQ(Info[40 + 4 * Bits[0] + 2], 0xFF);  // the pixel's entry is red
}

TEST(GetDIBitsRefusalTest, CopiesNothingItCannotDoWhole) {
    TBitmap Indexed, Direct;
    DrawPicture(Indexed, TPixelFormat::pf8bit, {"rgb", "W.W"});
    DrawPicture(Direct, TPixelFormat::pf32bit, {"rgb", "W.W"});
    // The bitmap is held by reference, so the bitmaps must outlive the table of cases.
    struct TRefusal {
        const char* Name;
        const TBitmap& Bitmap;
        TBitmapInfoHeader Header;
        std::size_t TableEntries;
        std::size_t BitsSize;
        int32_t StartScan;
        int32_t ScanLines;
        uint32_t Usage;
    };
    // Each case breaks one condition and leaves the rest sufficient. Two 8-bit rows of three
    // pixels need 2 * 4 = 8 bytes, so 7 is one short, and starting at row 1 for 2 rows would need
    // a third. At 24 bits a row of 9 bytes is padded to 12, hence 24.
    const TRefusal Refusals[] = {
        {"pixel buffer one byte short", Indexed, HeaderFor(Indexed, 8), 256, 7, 0, 2, DIB_RGB_COLORS},
        {"no room for the colour table", Indexed, HeaderFor(Indexed, 8), 255, 8, 0, 2, DIB_RGB_COLORS},
        {"another depth than its own", Indexed, HeaderFor(Indexed, 24), 0, 24, 0, 2, DIB_RGB_COLORS},
        {"colours asked as indices", Direct, HeaderFor(Direct, 8), 256, 8, 0, 2, DIB_RGB_COLORS},
        {"rows beyond the bitmap", Indexed, HeaderFor(Indexed, 8), 256, 12, 1, 2, DIB_RGB_COLORS},
        {"another width", Indexed, {40, 4, 2, 1, 8, BI_RGB, 0, 0, 0, 0, 0}, 256, 8, 0, 2, DIB_RGB_COLORS},
        {"palette colours", Indexed, HeaderFor(Indexed, 8), 256, 8, 0, 2, 1},
    };
    for (const TRefusal& Refusal : Refusals) {
        std::vector<uint8_t> Info = InfoFor(Refusal.Header, Refusal.TableEntries);
        // Info is both input and output, so it is copied first to show that a refusal leaves the
        // colour table untouched too.
        const std::vector<uint8_t> InfoBefore = Info;
        std::vector<uint8_t> Bits(Refusal.BitsSize, 0x55);
        EXPECT_EQ(GetDIBits(Refusal.Bitmap, Refusal.StartScan, Refusal.ScanLines, Bits, Info, Refusal.Usage), 0) << Refusal.Name;
        EXPECT_EQ(Bits, std::vector<uint8_t>(Refusal.BitsSize, 0x55)) << Refusal.Name;
        EXPECT_EQ(Info, InfoBefore) << Refusal.Name;
    }
}

TEST(BitmapTest, StartsEmptyWithThirtyTwoBits) {
    const TBitmap Bitmap;
    EXPECT_EQ(Bitmap.Width(), 0);
    EXPECT_EQ(Bitmap.Height(), 0);
    EXPECT_EQ(Bitmap.PixelFormat(), TPixelFormat::pf32bit);
    const TBitmapDescription Description = GetObject(Bitmap);
    EXPECT_EQ(Description.bmPlanes, 1);
    EXPECT_EQ(Description.bmBitsPixel, 32);
}

// The 8-bit palette is the program's own: a bitmap without one cannot guess it.
TEST(BitmapTest, EightBitsNeedAPaletteGivenFirst) {
    TBitmap Bitmap;
    EXPECT_THROW(Bitmap.SetPixelFormat(TPixelFormat::pf8bit), Exception);
    const TPalette Grey({0x000000, 0x808080});
    // The refused format change must leave the bitmap usable, so the same object goes on from
    // here.
    Bitmap.SetPalette(Grey);
    Bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    // Addresses are compared: the surface refers to the very palette it was given, not to a copy,
    // so that palette must live as long as it is in use.
    EXPECT_EQ(Bitmap.Surface().Palette(), &Grey);
    // A bitmap that is already 8-bit takes a new palette at once, without its format being set
    // again.
    Bitmap.SetPalette(FramePalette());
    EXPECT_EQ(Bitmap.Surface().Palette(), &FramePalette());
}

TEST(BitmapTest, ResizedBitmapIsBlackAndDrawableToItsNewEdges) {
    TBitmap Bitmap;
    Bitmap.SetPalette(FramePalette());
    Bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    Bitmap.SetWidth(640);
    Bitmap.SetHeight(480);
    // Setting the width and height must not lose the palette chosen before.
    EXPECT_EQ(Bitmap.Surface().Palette(), &FramePalette());
    EXPECT_EQ(Bitmap.Surface().Pixel(639, 479), Black);
    Bitmap.Canvas().SetPenColour(Red);
    // Covers just the last pixel, the one a surface still of the old size would not have.
    Bitmap.Canvas().Rectangle({639, 479, 640, 480});
    EXPECT_EQ(Bitmap.Surface().Pixel(639, 479), Red);
    EXPECT_EQ(GetObject(Bitmap).bmBitsPixel, 8);
}

TEST(BitmapTest, NegativeSizeIsARangeError) {
    TBitmap Bitmap;
    EXPECT_THROW(Bitmap.SetWidth(-1), ERangeError);
}

TEST(BitmapTest, DrawsInItsPalettesColours) {
    TBitmap Bitmap;
    Bitmap.SetPalette(FramePalette());
    Bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    Bitmap.SetWidth(4);
    Bitmap.SetHeight(4);
    Bitmap.Canvas().SetPenColour(Red);
    Bitmap.Canvas().SetBrushColour(0x0101FE);  // not in the palette: drawn in the nearest entry
    Bitmap.Canvas().Rectangle({0, 0, 4, 4});
    // The corner belongs to the outline and shows the pen; (1, 1) lies inside and shows the brush.
    EXPECT_EQ(Bitmap.Surface().Pixel(0, 0), Red);
    EXPECT_EQ(Bitmap.Surface().Pixel(1, 1), Red);
}

// The frame capture: a screen picture copied into palette indices, and shown again through the palette.
TEST(BitmapTest, CopiesAScreenPictureIntoPaletteIndices) {
    TSurface Screen(4, 3);
    TCanvas ScreenCanvas(Screen);
    const TColour Colours[] = {Red, Blue, 0x0040C0, 0xC04000, 0x123456, White};
    for (int32_t I = 0; I < 6; ++I) {
        ScreenCanvas.SetPenColour(Colours[I]);
        // Colours fill the picture row by row: number 5 lands at column 5 % 4 = 1, row 5 / 4 = 1.
        // The remaining pixels keep what a new surface holds.
        ScreenCanvas.Rectangle({I % 4, I / 4, I % 4 + 1, I / 4 + 1});
    }
    TBitmap Bitmap;
    Bitmap.SetPalette(FramePalette());
    Bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    Bitmap.SetWidth(4);
    Bitmap.SetHeight(3);
    Bitmap.Canvas().CopyRect({0, 0, 4, 3}, ScreenCanvas, {0, 0, 4, 3});
    for (int32_t Y = 0; Y < 3; ++Y)
        for (int32_t X = 0; X < 4; ++X)
            EXPECT_EQ(Bitmap.Surface().Pixel(X, Y), FramePalette().Colour(FramePalette().IndexOf(Screen.Pixel(X, Y)))) << X << "," << Y;
    // The loop above takes its expectation from IndexOf, so it would agree with a wrong lookup as
    // well. These two colours are checked against fixed values instead.
    EXPECT_EQ(Bitmap.Surface().Pixel(0, 0), Red);
    EXPECT_EQ(Bitmap.Surface().Pixel(1, 0), Blue);

    TSurface Back(4, 3);
    TCanvas(Back).CopyRect({0, 0, 4, 3}, Bitmap.Canvas(), {0, 0, 4, 3});
    EXPECT_EQ(Back.Pixel(0, 0), Red);
    // Copying back adds no second loss: the palette colour chosen for 0xC04000 arrives just as the
    // bitmap shows it.
    EXPECT_EQ(Back.Pixel(3, 0), Bitmap.Surface().Pixel(3, 0));
}

}  // namespace
