// SPDX-License-Identifier: MIT
#pragma once
// A software canvas over a pixel surface, with the pen, brush and clip rectangle of a window
// library's canvas.

#include "gfx/Palette.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Right and bottom edges are excluded: (0, 0, 2, 2) covers four pixels.
struct TRect {
    int32_t Left;
    int32_t Top;
    int32_t Right;
    int32_t Bottom;

    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TRect&) const = default;
};

// Inline: every shape of a paint, and every ball of each band, asks for it.
inline TRect IntersectRect(const TRect& A, const TRect& B) {
    return {std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right), std::min(A.Bottom, B.Bottom)};
}

// Where a canvas puts what is drawn: the point (X, Y) at (Left + X × Factor, Top + Y × Factor),
// rounded, and a pen W wide W × Factor wide, so that a picture is drawn again larger, not enlarged.
struct TZoom {
    double Factor = 1;
    int32_t Left = 0;
    int32_t Top = 0;

    int32_t X(int32_t Value) const;
    int32_t Y(int32_t Value) const;
    TRect Of(const TRect& Rect) const { return {X(Rect.Left), Y(Rect.Top), X(Rect.Right), Y(Rect.Bottom)}; }
    int32_t PenOf(int32_t Width) const;
};

// Sets [First, Last) to Value four pixels at a time, in one 16-byte store each: a fill is bound by
// its stores, pixel by pixel four times as many, and on memory not in cache by the lines in flight.
inline void FillPixels(uint32_t* First, uint32_t* Last, uint32_t Value) {
    // Aligned stores never straddle two cache lines.
    for (; First < Last && reinterpret_cast<uintptr_t>(First) % 16 != 0; ++First) *First = Value;
    const uint32_t Four[4] = {Value, Value, Value, Value};
    for (; Last - First >= 4; First += 4) std::memcpy(First, Four, sizeof Four);
    for (; First < Last; ++First) *First = Value;
}

// Pixels in rows from the top. A screen surface holds each as 0xFFRRGGBB, the order the screen
// shows without conversion; a palette surface holds one byte a pixel, its index in the palette.
class TSurface {
public:
    TSurface(int32_t Width, int32_t Height);                          // screen, black
    TSurface(int32_t Width, int32_t Height, const TPalette& Palette);  // every pixel index 0
    // A screen surface drawn straight into Pixels, Width x Height words kept by the caller for as
    // long as the surface; copies draw into the same words.
    TSurface(int32_t Width, int32_t Height, uint32_t* Pixels);
    TSurface(const TSurface& Other);
    TSurface& operator=(const TSurface& Other);
    TSurface(TSurface&&) noexcept = default;  // a vector moved keeps its pixels where they are
    TSurface& operator=(TSurface&&) noexcept = default;

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    TRect BoundsRect() const { return {0, 0, FWidth, FHeight}; }
    // Null on a screen surface.
    const TPalette* Palette() const { return FPalette; }
    // The pixels of a screen surface, or the indices of a palette surface.
    const uint32_t* Bits() const { return FPixels; }
    uint32_t* Bits() { return FPixels; }
    const uint8_t* Indices() const { return FIndices.data(); }
    uint8_t* Indices() { return FIndices.data(); }

    TColour Pixel(int32_t X, int32_t Y) const;
    void Fill(TColour Colour);
    // What a pixel of Colour holds here: the screen pixel, or the nearest palette index.
    uint32_t ValueOf(TColour Colour) const;
    // Sets every pixel of rows [Top, Bottom), which lie inside the surface, to Value.
    void FillRows(int64_t Top, int64_t Bottom, uint32_t Value);
    // Sets columns [Left, Right) of row Y, which lie inside the surface, to Value.
    void FillRow(int64_t Y, int64_t Left, int64_t Right, uint32_t Value);

private:
    int32_t FWidth;
    int32_t FHeight;
    const TPalette* FPalette = nullptr;
    std::vector<uint32_t> FBits;
    // FBits' pixels, or the caller's when drawn there: one pointer, as every row drawn looks it up.
    uint32_t* FPixels = nullptr;
    std::vector<uint8_t> FIndices;
};

// Draws on a surface it does not own. Every operation stays inside the clip rectangle.
class TCanvas {
public:
    // Black pen one pixel wide, white brush, the whole surface as clip rectangle.
    explicit TCanvas(TSurface& Surface);

    TColour PenColour() const { return FPenColour; }
    void SetPenColour(TColour Colour) { FPenColour = Colour; }
    // 0 is the thinnest pen, one pixel like 1.
    int32_t PenWidth() const { return FPenWidth; }
    void SetPenWidth(int32_t Width) { FPenWidth = Width; }
    TColour BrushColour() const { return FBrushColour; }
    void SetBrushColour(TColour Colour) { FBrushColour = Colour; }
    // In the surface's pixels, whatever the zoom.
    const TRect& ClipRect() const { return FClipRect; }
    // Kept inside the surface.
    void SetClipRect(const TRect& Rect);
    // Applies to the shapes and lines drawn after it, not to CopyRect; none at first.
    void SetZoom(const TZoom& Zoom) { FZoom = Zoom; }
    // Whether any of Rect, in drawing coordinates, lands inside the clip rectangle.
    bool Reaches(const TRect& Rect) const { return !IntersectRect(FZoom.Of(Rect), FClipRect).IsEmpty(); }

    // Outlined inside its edges with the pen, filled with the brush.
    void Rectangle(const TRect& Rect);
    // The ellipse inscribed in Rect, outlined inside its edge with the pen, filled with the brush.
    void Ellipse(const TRect& Rect);
    void MoveTo(int32_t X, int32_t Y);
    // A line in the pen from the current position up to, not including, (X, Y), which becomes current.
    void LineTo(int32_t X, int32_t Y);
    // Copies Source's SourceRect into Dest, stretched to fit when the sizes differ.
    void CopyRect(const TRect& Dest, const TCanvas& Source, const TRect& SourceRect);

    const TSurface& Surface() const { return FSurface; }

private:
    // The pen's width in pixels, at least 1.
    int64_t PenThickness() const;
    // LineTo's drawing, before the current position moves.
    void DrawLine(int32_t X, int32_t Y);

    TSurface& FSurface;
    TColour FPenColour;
    int32_t FPenWidth;
    TColour FBrushColour;
    TRect FClipRect;
    TZoom FZoom;
    int32_t FPenX = 0;
    int32_t FPenY = 0;
};
