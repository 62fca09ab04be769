// SPDX-License-Identifier: MIT
#include "gfx/Bitmap.h"

#include "base/Errors.h"
#include "base/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps a bitmap's format, surface and canvas in step, and copies its pixels out as
// device-independent rows. The size and format setters go through Recreate, which builds a new
// surface and then a new canvas on it. Both export calls first ask CanCopyDibRows whether the
// request fits, then let CopyRows pack palette indices or colours, depending on whether the
// surface has a palette. GetDIBits reads the header from bytes and adds the colour table, while
// CopyDibRows takes a ready header and writes rows alone.
int32_t BitsPerPixel(TPixelFormat Format) {
    switch (Format) {
        case TPixelFormat::pf1bit: return 1;
        case TPixelFormat::pf4bit: return 4;
        case TPixelFormat::pf8bit: return 8;
        case TPixelFormat::pf16bit: return 16;
        case TPixelFormat::pf24bit: return 24;
        case TPixelFormat::pf32bit: return 32;
    }
    return 32;
}

// The palette of a bitmap of the format: the shared one up to 4 bits, the given one at 8 bits,
// null for a format that holds colours.
const TPalette* PaletteOf(TPixelFormat Format, const TPalette* EightBitPalette) {
    switch (Format) {
        case TPixelFormat::pf1bit: return &MonochromePalette();
        case TPixelFormat::pf4bit: return &SixteenColourPalette();
        case TPixelFormat::pf8bit:
            // Thrown before MakeSurface builds anything, so Recreate leaves the bitmap as it was.
            if (!EightBitPalette) throw Exception("an 8-bit bitmap needs a palette");
            return EightBitPalette;
        default: return nullptr;
    }
}

// 16, 24 and 32 bits a pixel get the same kind of surface, one of 32-bit screen pixels; the format
// then matters only for what the bitmap reports. A palette is held by address and must outlive the
// surface.
TSurface MakeSurface(TPixelFormat Format, int32_t Width, int32_t Height, const TPalette* EightBitPalette) {
    const TPalette* Palette = PaletteOf(Format, EightBitPalette);
    return Palette ? TSurface(Width, Height, *Palette) : TSurface(Width, Height);
}

constexpr auto StoreU16 = StoreLittleEndian<uint16_t>;
constexpr auto StoreU32 = StoreLittleEndian<uint32_t>;
constexpr auto LoadU16 = LoadLittleEndian<uint16_t>;
constexpr auto LoadU32 = LoadLittleEndian<uint32_t>;

// Packs one row of palette indices at Depth bits each, the leftmost pixel in the high bits.
void PackIndices(const uint8_t* Indices, int32_t Width, int32_t Depth, uint8_t* Out) {
    if (Depth == 8) {
        std::memcpy(Out, Indices, static_cast<std::size_t>(Width));
        return;
    }
    const int32_t PerByte = 8 / Depth;
    for (int32_t X = 0; X < Width; ++X) {
        // At 4 bits, pixel 0 is shifted by 8 - 4 * 1 = 4 and pixel 1 by 0, both in byte 0. At 1
        // bit, pixel 10 goes into byte 1, shifted by 8 - 3 = 5.
        const int32_t Shift = 8 - Depth * (X % PerByte + 1);
        // The bits are merged in, so Out must start zeroed, which CopyRows sees to, and an index
        // must fit in Depth bits or it spills into its left neighbour.
        Out[X / PerByte] = static_cast<uint8_t>(Out[X / PerByte] | Indices[X] << Shift);
    }
}

// One row of screen pixels 0x..RRGGBB as blue, green, red bytes.
void PackColours(const uint32_t* Pixels, int32_t Width, uint8_t* Out) {
    for (int32_t X = 0; X < Width; ++X) {
        const TRgb Rgb = RgbOfPixel(Pixels[X]);
        Out[3 * X] = Rgb.Blue;
        Out[3 * X + 1] = Rgb.Green;
        Out[3 * X + 2] = Rgb.Red;
    }
}

void StoreColourTable(const TPalette& Palette, uint8_t* Out) {
    for (int32_t I = 0; I < Palette.Count(); ++I) {
        const TRgb Rgb = RgbOf(Palette.Colour(I));
        uint8_t* Entry = Out + RgbQuadSize * I;
        Entry[0] = Rgb.Blue;
        Entry[1] = Rgb.Green;
        Entry[2] = Rgb.Red;
        Entry[3] = 0;
    }
}

}  // namespace

TBitmap::TBitmap() : FPixelFormat(TPixelFormat::pf32bit), FSurface(0, 0), FCanvas(std::make_unique<TCanvas>(FSurface)) {}

// Even an unchanged value rebuilds the surface, so the picture is lost; the same holds for width
// and height.
void TBitmap::SetPixelFormat(TPixelFormat Value) {
    Recreate(Value, Width(), Height());
}

void TBitmap::SetWidth(int32_t Value) {
    Recreate(FPixelFormat, Value, Height());
}

void TBitmap::SetHeight(int32_t Value) {
    Recreate(FPixelFormat, Width(), Value);
}

void TBitmap::SetPalette(const TPalette& Value) {
    FEightBitPalette = &Value;
    // At other depths the palette is just remembered until the format becomes 8 bits. At 8 bits
    // the surface points to the old palette, so it is rebuilt and its pixels go back to index 0.
    if (FPixelFormat == TPixelFormat::pf8bit) Recreate(FPixelFormat, Width(), Height());
}

void TBitmap::Recreate(TPixelFormat Format, int32_t Width, int32_t Height) {
    FSurface = MakeSurface(Format, Width, Height, FEightBitPalette);
    FPixelFormat = Format;
    // The old canvas still has a clip rectangle cut to the former size. Replacing it ends any
    // reference obtained from Canvas() before.
    FCanvas = std::make_unique<TCanvas>(FSurface);
}

TBitmapDescription GetObject(const TBitmap& Bitmap) {
    return {Bitmap.Width(), Bitmap.Height(), 1, static_cast<uint16_t>(BitsPerPixel(Bitmap.PixelFormat()))};
}

void StoreBitmapInfoHeader(const TBitmapInfoHeader& Header, std::span<uint8_t> Bytes) {
    if (Bytes.size() < BitmapInfoHeaderSize) throw ERangeError();
    uint8_t* Out = Bytes.data();
    StoreU32(Out, Header.biSize);
    // Signed fields are stored as their two's complement bits, so a negative value comes back
    // unchanged from LoadBitmapInfoHeader.
    StoreU32(Out + 4, static_cast<uint32_t>(Header.biWidth));
    StoreU32(Out + 8, static_cast<uint32_t>(Header.biHeight));
    StoreU16(Out + 12, Header.biPlanes);
    StoreU16(Out + 14, Header.biBitCount);
    StoreU32(Out + 16, Header.biCompression);
    StoreU32(Out + 20, Header.biSizeImage);
    StoreU32(Out + 24, static_cast<uint32_t>(Header.biXPelsPerMeter));
    StoreU32(Out + 28, static_cast<uint32_t>(Header.biYPelsPerMeter));
    StoreU32(Out + 32, Header.biClrUsed);
    StoreU32(Out + 36, Header.biClrImportant);
}

TBitmapInfoHeader LoadBitmapInfoHeader(std::span<const uint8_t> Bytes) {
    if (Bytes.size() < BitmapInfoHeaderSize) throw ERangeError();
    const uint8_t* In = Bytes.data();
    return {LoadU32(In), static_cast<int32_t>(LoadU32(In + 4)), static_cast<int32_t>(LoadU32(In + 8)),
            LoadU16(In + 12), LoadU16(In + 14), LoadU32(In + 16), LoadU32(In + 20),
            static_cast<int32_t>(LoadU32(In + 24)), static_cast<int32_t>(LoadU32(In + 28)), LoadU32(In + 32),
            LoadU32(In + 36)};
}

namespace {

std::size_t DibStride(int32_t Width, int32_t Depth) {
    // Rounds the row up to whole 32-bit words: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, so 12 bytes, 3 of them padding.
    return (static_cast<std::size_t>(Width) * static_cast<std::size_t>(Depth) + 31) / 32 * 4;
}

// Whether Header asks for a format the bitmap's rows can be copied out in, and Bits holds them.
bool CanCopyDibRows(const TBitmap& Bitmap, const TBitmapInfoHeader& Header, int32_t StartScan, int32_t ScanLines,
                    std::size_t BitsSize) {
    const TSurface& Surface = Bitmap.Surface();
    const bool OwnDepth = Surface.Palette() && Header.biBitCount == BitsPerPixel(Bitmap.PixelFormat());
    // Colour surfaces are copied out at 24 bits whatever their pixel format, so a header asking
    // for 32 is refused even for a pf32bit bitmap.
    const bool TrueColour = !Surface.Palette() && Header.biBitCount == 24;
    if (!(OwnDepth || TrueColour) || Header.biCompression != BI_RGB) return false;
    // Nothing is scaled or flipped: a negative height, meaning top-down rows, fails here too.
    if (Header.biWidth != Surface.Width() || Header.biHeight != Surface.Height()) return false;
    // Summed in 64 bits so that two large values cannot wrap round and pass.
    if (StartScan < 0 || ScanLines < 0 || int64_t{StartScan} + ScanLines > Surface.Height()) return false;
    return BitsSize >= DibStride(Surface.Width(), Header.biBitCount) * static_cast<std::size_t>(ScanLines);
}

void CopyRows(const TSurface& Surface, int32_t Depth, int32_t StartScan, int32_t ScanLines, std::span<uint8_t> Bits) {
    const std::size_t Stride = DibStride(Surface.Width(), Depth);
    const std::size_t Width = static_cast<std::size_t>(Surface.Width());
    for (int32_t Line = 0; Line < ScanLines; ++Line) {
        // Device-independent rows run from the bottom up.
        const std::size_t Y = static_cast<std::size_t>(Surface.Height() - 1 - (StartScan + Line));
        uint8_t* Out = Bits.data() + Stride * static_cast<std::size_t>(Line);
        // Clears the padding as well as the bytes PackIndices merges its bits into.
        std::fill(Out, Out + Stride, uint8_t{0});
        if (Surface.Palette())
            PackIndices(Surface.Indices() + Y * Width, Surface.Width(), Depth, Out);
        else
            PackColours(Surface.Bits() + Y * Width, Surface.Width(), Out);
    }
}

}  // namespace

int32_t CopyDibRows(const TBitmap& Bitmap, const TBitmapInfoHeader& Header, int32_t StartScan, int32_t ScanLines,
                    std::span<uint8_t> Bits) {
    if (!CanCopyDibRows(Bitmap, Header, StartScan, ScanLines, Bits.size())) return 0;
    CopyRows(Bitmap.Surface(), Header.biBitCount, StartScan, ScanLines, Bits);
    return ScanLines;
}

int32_t GetDIBits(const TBitmap& Bitmap, int32_t StartScan, int32_t ScanLines, std::span<uint8_t> Bits,
                  std::span<uint8_t> Info, uint32_t Usage) {
    // The length is tested here because LoadBitmapInfoHeader throws on a short buffer, where this
    // call reports 0.
    if (Usage != DIB_RGB_COLORS || Info.size() < BitmapInfoHeaderSize) return 0;
    const TBitmapInfoHeader Header = LoadBitmapInfoHeader(Info);
    if (!CanCopyDibRows(Bitmap, Header, StartScan, ScanLines, Bits.size())) return 0;
    if (const TPalette* Palette = Bitmap.Surface().Palette()) {
        // The table's size follows the palette, not biClrUsed: 16 colours need 40 + 4 * 16 = 104
        // bytes.
        const std::size_t TableEnd = BitmapInfoHeaderSize + std::size_t{RgbQuadSize} * static_cast<std::size_t>(Palette->Count());
        // The last test comes before the first write, so a refused call leaves both buffers
        // untouched.
        if (Info.size() < TableEnd) return 0;
        StoreColourTable(*Palette, Info.data() + BitmapInfoHeaderSize);
    }
    CopyRows(Bitmap.Surface(), Header.biBitCount, StartScan, ScanLines, Bits);
    return ScanLines;
}
