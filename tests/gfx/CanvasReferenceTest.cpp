// SPDX-License-Identifier: MIT
// The canvas's ellipses and rectangles against a plain per-row reference, pixel for pixel, over
// every size the worm's circles take (and a margin), pen widths, colours and clipped positions.
#include "gfx/Canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The worm's circles are at most 100 pixels across.
constexpr int32_t LargestSize = 120;
constexpr int32_t SurfaceWidth = 200;
constexpr int32_t SurfaceHeight = 160;
const TRect WholeSurface{0, 0, SurfaceWidth, SurfaceHeight};

struct TSpan {
    int64_t Left;
    int64_t Right;

    bool IsEmpty() const { return Right <= Left; }
};

TSpan Common(TSpan A, TSpan B) {
    return {std::max(A.Left, B.Left), std::min(A.Right, B.Right)};
}

void FillRing(TSurface& Surface, int64_t Y, TSpan Outer, TSpan Inner, uint32_t Pen, uint32_t Brush) {
    const int64_t HoleLeft = std::clamp(Inner.Left, Outer.Left, Outer.Right);
    const int64_t HoleRight = std::clamp(Inner.Right, HoleLeft, Outer.Right);
    Surface.FillRow(Y, Outer.Left, HoleLeft, Pen);
    Surface.FillRow(Y, HoleLeft, HoleRight, Brush);
    Surface.FillRow(Y, HoleRight, Outer.Right, Pen);
}

// The reference ellipse row: the columns whose pixel centres lie inside the ellipse inscribed in
// the box at (Left, Top) of size Width × Height, from its divide, square root and floor.
TSpan ReferenceEllipseSpan(int64_t Left, int64_t Top, int64_t Width, int64_t Height, int64_t Y) {
    if (Width <= 0 || Height <= 0 || Y < Top || Y >= Top + Height) return {0, 0};
    const double Dy = static_cast<double>(2 * (Y - Top) + 1 - Height) / static_cast<double>(Height);
    const double Reach = static_cast<double>(Width) * std::sqrt(1 - Dy * Dy);
    const double FirstInside = std::floor((static_cast<double>(Width) - 1 - Reach) / 2) + 1;
    const int64_t Skip = std::max<int64_t>(0, static_cast<int64_t>(FirstInside));
    return {Left + Skip, Left + Width - Skip};
}

// The reference ellipse: each visible row's outline and fill worked out on its own.
void ReferenceEllipse(TSurface& Surface, const TRect& Clip, const TRect& Rect, int64_t Pen, uint32_t PenValue, uint32_t BrushValue) {
    const TRect Visible = IntersectRect(Rect, Clip);
    if (Visible.IsEmpty()) return;
    const int64_t Width = int64_t{Rect.Right} - Rect.Left;
    const int64_t Height = int64_t{Rect.Bottom} - Rect.Top;
    const auto OuterSpan = [&](int64_t Y) { return ReferenceEllipseSpan(Rect.Left, Rect.Top, Width, Height, Y); };
    for (int64_t Y = Visible.Top; Y < Visible.Bottom; ++Y) {
        const TSpan Outer = OuterSpan(Y);
        const TSpan Shown = Common(Outer, {Visible.Left, Visible.Right});
        if (Shown.IsEmpty()) continue;
        TSpan Inner = ReferenceEllipseSpan(Rect.Left + Pen, Rect.Top + Pen, Width - 2 * Pen, Height - 2 * Pen, Y);
        Inner = Common(Inner, {Outer.Left + 1, Outer.Right - 1});
        Inner = Common(Common(Inner, OuterSpan(Y - 1)), OuterSpan(Y + 1));
        FillRing(Surface, Y, Shown, Inner, PenValue, BrushValue);
    }
}

// The reference rectangle: each visible row as pen, brush, pen.
void ReferenceRectangle(TSurface& Surface, const TRect& Clip, const TRect& Rect, int64_t Pen, uint32_t PenValue, uint32_t BrushValue) {
    const TRect Visible = IntersectRect(Rect, Clip);
    if (Visible.IsEmpty()) return;
    for (int64_t Y = Visible.Top; Y < Visible.Bottom; ++Y) {
        const bool HasInner = Y >= Rect.Top + Pen && Y < Rect.Bottom - Pen;
        const TSpan Inner = HasInner ? TSpan{Rect.Left + Pen, Rect.Right - Pen} : TSpan{0, 0};
        FillRing(Surface, Y, {Visible.Left, Visible.Right}, Inner, PenValue, BrushValue);
    }
}

using TReference = void (*)(TSurface&, const TRect&, const TRect&, int64_t, uint32_t, uint32_t);

// A place for a shape of a given size, and the canvas's clip rectangle.
struct TPlacementCase {
    std::string Name;
    std::function<TRect(int32_t Size)> Box;
    TRect Clip;
};

void PrintTo(const TPlacementCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

TRect Square(int32_t Left, int32_t Top, int32_t Size) {
    return {Left, Top, Left + Size, Top + Size};
}

const std::vector<TPlacementCase> PlacementCases = {
    {"Inside", [](int32_t D) { return Square(20, 20, D); }, WholeSurface},
    {"AcrossTheLeftEdge", [](int32_t D) { return Square(-D / 2, 20, D); }, WholeSurface},
    {"AcrossTheTopEdge", [](int32_t D) { return Square(30, -D / 2, D); }, WholeSurface},
    {"AcrossTheRightEdge", [](int32_t D) { return Square(SurfaceWidth - D / 2, 20, D); }, WholeSurface},
    {"AcrossTheBottomEdge", [](int32_t D) { return Square(30, SurfaceHeight - D / 2, D); }, WholeSurface},
    {"OverTheTopLeftCorner", [](int32_t D) { return Square(-D / 3, -D / 3, D); }, WholeSurface},
    {"OverTheBottomRightCorner", [](int32_t D) { return Square(SurfaceWidth - D / 3, SurfaceHeight - D / 3, D); }, WholeSurface},
    {"OnlyItsCornerPixelIn", [](int32_t D) { return Square(1 - D, 1 - D, D); }, WholeSurface},
    {"JustOutside", [](int32_t D) { return Square(SurfaceWidth, 20, D); }, WholeSurface},
    {"AcrossTheClipsTopLeft", [](int32_t D) { return Square(40 - D / 2, 30 - D / 2, D); }, {40, 30, 150, 120}},
    {"AcrossTheClipsBottomRight", [](int32_t D) { return Square(150 - D / 2, 120 - D / 2, D); }, {40, 30, 150, 120}},
    {"Flat", [](int32_t D) { return TRect{20, 20, 20 + D, 21 + D / 3}; }, WholeSurface},
    {"Tall", [](int32_t D) { return TRect{20, 20, 21 + D / 3, 20 + D}; }, WholeSurface},
    // Far taller than any shape whose rows are kept, and only a band of it visible.
    {"TallerThanTheSurfaceByFar", [](int32_t D) { return TRect{20, -1500 - D, 20 + D, 1600 + D}; }, WholeSurface},
};

// The worm's grey pen with a coloured brush, and a ball shaded to black all over.
struct TColours {
    TColour Pen;
    TColour Brush;
};
const std::vector<TColours> ColourPairs = {{0x808080, 0x2060C0}, {0x000000, 0x000000}};

// Draws every size, pen width and colour pair with the canvas and with the reference, on a
// surface of another colour, and expects the same pixels.
void ExpectSameAsReference(void (TCanvas::*Shape)(const TRect&), TReference Reference, const TPlacementCase& Case) {
    TSurface Drawn(SurfaceWidth, SurfaceHeight);
    TSurface Expected(SurfaceWidth, SurfaceHeight);
    const std::size_t Pixels = std::size_t{SurfaceWidth} * SurfaceHeight;
    for (int32_t Size = 1; Size <= LargestSize; ++Size)
        for (int32_t PenWidth : {1, 2, 3})
            for (const TColours& Colours : ColourPairs) {
                Drawn.Fill(0x405060);
                Expected.Fill(0x405060);
                TCanvas Canvas(Drawn);
                Canvas.SetClipRect(Case.Clip);
                Canvas.SetPenWidth(PenWidth);
                Canvas.SetPenColour(Colours.Pen);
                Canvas.SetBrushColour(Colours.Brush);
                const TRect Box = Case.Box(Size);
                (Canvas.*Shape)(Box);
                Reference(Expected, Case.Clip, Box, PenWidth, Expected.ValueOf(Colours.Pen), Expected.ValueOf(Colours.Brush));
                ASSERT_TRUE(std::equal(Drawn.Bits(), Drawn.Bits() + Pixels, Expected.Bits()))
                    << "size " << Size << ", pen " << PenWidth << ", pen colour " << Colours.Pen;
            }
}

class CanvasAgainstReferenceTest : public testing::TestWithParam<TPlacementCase> {};

TEST_P(CanvasAgainstReferenceTest, EllipseDrawsTheReferencePixels) {
    ExpectSameAsReference(&TCanvas::Ellipse, ReferenceEllipse, GetParam());
}

TEST_P(CanvasAgainstReferenceTest, RectangleDrawsTheReferencePixels) {
    ExpectSameAsReference(&TCanvas::Rectangle, ReferenceRectangle, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Canvas, CanvasAgainstReferenceTest, testing::ValuesIn(PlacementCases),
                         [](const auto& Info) { return Info.param.Name; });

}  // namespace
