// SPDX-License-Identifier: MIT
#include "movie/DIBitmap.h"
#include "balls/Colours.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Checks how a bitmap is described and copied out as a device-independent bitmap: header fields,
// buffer sizes, colour table and pixel rows. Each test shapes a bitmap with the frame palette,
// then compares the results with figures worked out by hand. The sizes matter because the caller
// allocates both buffers before extraction, which must refuse one that is too small.
void Shape(TBitmap& Bitmap, TPixelFormat Format, int32_t Width, int32_t Height) {
    Bitmap.SetPalette(FramePalette());
    Bitmap.SetPixelFormat(Format);
    Bitmap.SetWidth(Width);
    Bitmap.SetHeight(Height);
}

struct THeaderCase {
    const char* Name;
    TPixelFormat Format;
    int32_t Width;
    int32_t Height;
    // The depth expected in the header, which can differ from that of Format: 16-bit and 32-bit
    // bitmaps are both described as 24-bit.
    uint16_t BitCount;
    int32_t ColourCount;
    uint32_t ClrUsed;
    uint32_t SizeImage;
    int32_t InfoSize;
};

void PrintTo(const THeaderCase& Case, std::ostream* Out) {
    *Out << Case.Name << " (" << Case.Width << " x " << Case.Height << ", " << Case.BitCount << "-bit)";
}

// Rows are padded to four bytes: 10 one-bit pixels take 4 bytes, so 3 rows make 12, and 3 pixels
// of 24 bits take 9, padded to 12. InfoSize is the 40-byte header plus 4 bytes per colour table
// entry: 40 + 4 * 256 = 1064. Formats above 8 bits have no table, hence 40 whatever their
// ColourCount.
const std::vector<THeaderCase> HeaderCases = {
    {"Frame8Bit640x480", TPixelFormat::pf8bit, 640, 480, 8, 256, 256, 307200, 1064},
    {"OneBit10x3", TPixelFormat::pf1bit, 10, 3, 1, 2, 2, 12, 48},
    {"FourBit5x2", TPixelFormat::pf4bit, 5, 2, 4, 16, 16, 8, 104},
    {"EightBit3Wide", TPixelFormat::pf8bit, 3, 2, 8, 256, 256, 8, 1064},
    {"TwentyFourBit3x1", TPixelFormat::pf24bit, 3, 1, 24, 1 << 24, 0, 12, 40},
    {"ThirtyTwoBit640x480", TPixelFormat::pf32bit, 640, 480, 24, 0, 0, 921600, 40},
    {"SixteenBit640x480", TPixelFormat::pf16bit, 640, 480, 24, 1 << 16, 0, 921600, 40},
};

class DibHeaderTest : public testing::TestWithParam<THeaderCase> {};

TEST_P(DibHeaderTest, DescribesTheBitmap) {
    const THeaderCase& Case = GetParam();
    TBitmap Bitmap;
    Shape(Bitmap, Case.Format, Case.Width, Case.Height);
    TBitmapInfoHeader Header;
    int32_t ColourCount = -1;
    FillBitmapInfoHeader(Bitmap, Header, ColourCount);
    EXPECT_EQ(Header.biSize, 40u);
    EXPECT_EQ(Header.biWidth, Case.Width);
    EXPECT_EQ(Header.biHeight, Case.Height);
    EXPECT_EQ(Header.biPlanes, 1);
    EXPECT_EQ(Header.biBitCount, Case.BitCount);
    EXPECT_EQ(Header.biCompression, BI_RGB);
    EXPECT_EQ(Header.biSizeImage, Case.SizeImage);
    EXPECT_EQ(Header.biXPelsPerMeter, 0);
    EXPECT_EQ(Header.biYPelsPerMeter, 0);
    EXPECT_EQ(Header.biClrUsed, Case.ClrUsed);
    EXPECT_EQ(Header.biClrImportant, 0u);
    EXPECT_EQ(ColourCount, Case.ColourCount);

    // No case expects -1, so an output left unset fails the comparison.
    int32_t InfoSize = -1, ImageSize = -1, SizesColourCount = -1;
    CalcDibSizes(Bitmap, InfoSize, ImageSize, SizesColourCount);
    EXPECT_EQ(InfoSize, Case.InfoSize);
    EXPECT_EQ(ImageSize, static_cast<int32_t>(Case.SizeImage));
    EXPECT_EQ(SizesColourCount, Case.ColourCount);
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, DibHeaderTest, testing::ValuesIn(HeaderCases),
                         [](const testing::TestParamInfo<THeaderCase>& Info) { return std::string(Info.param.Name); });

TEST(ExtractDibBitsTest, FillsHeaderColourTableAndRowsBottomUp) {
    TBitmap Bitmap;
    Shape(Bitmap, TPixelFormat::pf8bit, 3, 2);
    // The pen alone is enough, because a rectangle one pixel in size is all outline.
    Bitmap.Canvas().SetPenColour(0x0000FF);
    Bitmap.Canvas().Rectangle({0, 0, 1, 1});  // top left red
    // Filled with 0xEE so that bytes the extraction skips cannot pass for written zeros.
    std::vector<uint8_t> Format(1064, 0xEE);
    std::vector<uint8_t> Bits(8, 0xEE);
    ASSERT_TRUE(ExtractDibBits(Bitmap, Format, Bits));
    const TBitmapInfoHeader Header = LoadBitmapInfoHeader(Format);
    EXPECT_EQ(Header.biBitCount, 8);
    EXPECT_EQ(Header.biSizeImage, 8u);
    const uint8_t Red = FramePalette().IndexOf(0x0000FF);
    // The bottom row comes first, three pixels and a padding byte, all zero. The top row follows,
    // so the red pixel at the top left lands at offset 4.
    EXPECT_EQ(Bits, (std::vector<uint8_t>{0, 0, 0, 0, Red, 0, 0, 0}));
    // Table entries start after the 40-byte header and hold blue, green, red and a reserved byte,
    // so offset 2 within an entry is its red.
    EXPECT_EQ(Format[40 + 4 * Red + 2], 0xFF);
    EXPECT_EQ(Format[1063], 0);  // the last colour table entry's reserved byte: the whole table written
}

// A frame larger than the buffers sized for the first one is refused, never overrun.
TEST(ExtractDibBitsTest, RefusesBuffersTooSmallAndLeavesThePixels) {
    TBitmap Bitmap;
    Shape(Bitmap, TPixelFormat::pf8bit, 4, 4);
    std::vector<uint8_t> Format(1064);
    // Four rows of 4 bytes need 16, so this buffer is one byte short while Format is large enough.
    std::vector<uint8_t> Bits(15, 0xEE);
    EXPECT_FALSE(ExtractDibBits(Bitmap, Format, Bits));
    EXPECT_EQ(Bits, std::vector<uint8_t>(15, 0xEE));
}

}  // namespace
