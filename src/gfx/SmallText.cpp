// SPDX-License-Identifier: MIT
#include "gfx/SmallText.h"

#include <array>

namespace {

// Paints text straight into a surface's pixels from a built-in table of 5 x 7 bitmaps.
// DrawSmallText walks the characters left to right, looks each one up with GlyphOf and paints its
// whole cell, margin included, block by block through Block, which does the clipping. Nothing is
// kept between calls.
constexpr int32_t GlyphWidth = 5;
constexpr int32_t GlyphHeight = 7;
// One blank column parts the glyphs. A cell is painted Advance + 1 columns wide, so its last
// column is the next cell's first, black in both: 3 characters at Scale 2 cover (3 * 6 + 1) * 2 =
// 38 pixels.
constexpr int32_t Advance = GlyphWidth + 1;
constexpr uint32_t White = 0xFFFFFFFF;
constexpr uint32_t Black = 0xFF000000;

struct TGlyph {
    char Character;
    std::array<uint8_t, GlyphHeight> Rows;  // the leftmost pixel in bit 4
};

constexpr TGlyph Glyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
};

const TGlyph* GlyphOf(char Character) {
    for (const TGlyph& Glyph : Glyphs)
        if (Glyph.Character == Character) return &Glyph;
    return nullptr;
}

// Sets the block of Scale x Scale pixels at X, Y to Value, clipped to the surface.
void Block(TSurface& Surface, int32_t X, int32_t Y, int32_t Scale, uint32_t Value) {
    // FillRow takes rows and columns inside the surface, so the block is cut to it first; one
    // wholly above or below leaves no rows to fill.
    const TRect Clipped = IntersectRect({X, Y, X + Scale, Y + Scale}, Surface.BoundsRect());
    for (int32_t Row = Clipped.Top; Row < Clipped.Bottom; ++Row)
        Surface.FillRow(Row, Clipped.Left, Clipped.Right, Value);
}

} // namespace

void DrawSmallText(TSurface& Surface, int32_t Left, int32_t Bottom, std::string_view Text, int32_t Scale) {
    // A pixel's margin all round, so that the text reads over any picture.
    const int32_t Top = Bottom - (GlyphHeight + 2) * Scale;
    for (size_t Index = 0; Index < Text.size(); ++Index) {
        const int32_t X = Left + static_cast<int32_t>(Index) * Advance * Scale;
        const TGlyph* Glyph = GlyphOf(Text[Index]);
        for (int32_t Row = 0; Row < GlyphHeight + 2; ++Row)
            for (int32_t Column = 0; Column < Advance + 1; ++Column) {
                // The margin shifts the glyph by one: Column 1 reads bit 4 and Column 5 bit 0. The
                // range tests come first, as they keep Row - 1 and the shift in bounds. A
                // character without a glyph, such as a space, gives an all-black cell.
                const bool Lit = Glyph && Row >= 1 && Row <= GlyphHeight && Column >= 1 && Column <= GlyphWidth
                                 && (Glyph->Rows[Row - 1] >> (GlyphWidth - Column) & 1);
                Block(Surface, X + Column * Scale, Top + Row * Scale, Scale, Lit ? White : Black);
            }
    }
}
