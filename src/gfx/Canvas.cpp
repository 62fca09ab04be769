// SPDX-License-Identifier: MIT
#include "gfx/Canvas.h"

#include "base/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

constexpr TColour Black = 0x000000;
constexpr TColour White = 0xFFFFFF;

// A rectangle in 64 bits, so that edges moved by a pen width or an offset cannot overflow.
struct TBox {
    int64_t Left;
    int64_t Top;
    int64_t Right;
    int64_t Bottom;

    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
};

TBox Intersect(const TBox& A, const TBox& B) {
    return {std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right), std::min(A.Bottom, B.Bottom)};
}

TBox BoxOf(const TRect& Rect) {
    return {Rect.Left, Rect.Top, Rect.Right, Rect.Bottom};
}

// The columns [Left, Right) of one row.
struct TSpan {
    int64_t Left;
    int64_t Right;

    bool IsEmpty() const { return Right <= Left; }
};

TSpan Common(TSpan A, TSpan B) {
    return {std::max(A.Left, B.Left), std::min(A.Right, B.Right)};
}

uint32_t* RowOf(TSurface& Surface, int64_t Y) {
    return Surface.Bits() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(Surface.Width());
}

const uint32_t* RowOf(const TSurface& Surface, int64_t Y) {
    return Surface.Bits() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(Surface.Width());
}

uint8_t* IndexRowOf(TSurface& Surface, int64_t Y) {
    return Surface.Indices() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(Surface.Width());
}

const uint8_t* IndexRowOf(const TSurface& Surface, int64_t Y) {
    return Surface.Indices() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(Surface.Width());
}

void FillBox(TSurface& Surface, const TBox& Box, uint32_t Value) {
    if (Box.IsEmpty()) return;
    // Rows as wide as the surface lie end to end: one fill covers them all.
    if (Box.Left == 0 && Box.Right == Surface.Width()) {
        Surface.FillRows(Box.Top, Box.Bottom, Value);
        return;
    }
    for (int64_t Y = Box.Top; Y < Box.Bottom; ++Y) Surface.FillRow(Y, Box.Left, Box.Right, Value);
}

// A run of palette indices is a memset; a run of screen pixels is filled four at a time.
void FillSpan(uint8_t* First, uint8_t* Last, uint8_t Value) {
    std::fill(First, Last, Value);
}

void FillSpan(uint32_t* First, uint32_t* Last, uint32_t Value) {
    FillPixels(First, Last, Value);
}

// Paints Outer of Row in Pen, except [HoleLeft, HoleRight), which lies inside it, in Brush.
template <typename TPixel>
void FillRingRow(TPixel* Row, TSpan Outer, int64_t HoleLeft, int64_t HoleRight, TPixel Pen, TPixel Brush) {
    FillSpan(Row + Outer.Left, Row + HoleLeft, Pen);
    FillSpan(Row + HoleLeft, Row + HoleRight, Brush);
    FillSpan(Row + HoleRight, Row + Outer.Right, Pen);
}

// Paints Outer (non-empty, inside the surface) of row Y in Pen, except the part that Inner covers, in Brush.
// Always inlined into the row loops of rectangles and ellipses: a call for every row cost a sixth of a paint.
[[gnu::always_inline]] inline void FillRing(TSurface& Surface, int64_t Y, TSpan Outer, TSpan Inner, uint32_t Pen, uint32_t Brush) {
    const int64_t HoleLeft = std::clamp(Inner.Left, Outer.Left, Outer.Right);
    const int64_t HoleRight = std::clamp(Inner.Right, HoleLeft, Outer.Right);
    if (Surface.Palette())
        FillRingRow(IndexRowOf(Surface, Y), Outer, HoleLeft, HoleRight, static_cast<uint8_t>(Pen), static_cast<uint8_t>(Brush));
    else
        FillRingRow(RowOf(Surface, Y), Outer, HoleLeft, HoleRight, Pen, Brush);
}

// The columns of row Y whose pixel centres lie inside the ellipse inscribed in the box at
// (Left, Top) of size Width × Height.
TSpan EllipseSpan(int64_t Left, int64_t Top, int64_t Width, int64_t Height, int64_t Y) {
    if (Width <= 0 || Height <= 0 || Y < Top || Y >= Top + Height) return {0, 0};
    // Measured in half pixels from the centre, column I's centre lies at 2I + 1 - Width; the row's
    // centre lies at Dy radii.
    const double Dy = static_cast<double>(2 * (Y - Top) + 1 - Height) / static_cast<double>(Height);
    const double Reach = static_cast<double>(Width) * std::sqrt(1 - Dy * Dy);
    // Column I is inside when |2I + 1 - Width| < Reach; Skip columns stay outside on each side.
    const double FirstInside = std::floor((static_cast<double>(Width) - 1 - Reach) / 2) + 1;
    const int64_t Skip = std::max<int64_t>(0, static_cast<int64_t>(FirstInside));
    return {Left + Skip, Left + Width - Skip};
}

// An ellipse's size and pen width: all that its rows depend on.
struct TEllipseShape {
    int64_t Width;
    int64_t Height;
    int64_t Pen;

    auto operator<=>(const TEllipseShape&) const = default;
};

// One row of an ellipse, in columns from its box's left edge: the outline's span, and within it
// the hole the brush fills.
struct TEllipseRow {
    TSpan Outer;
    TSpan Hole;
};

// Row Y of an ellipse, counted from its box's top.
TEllipseRow EllipseRowOf(const TEllipseShape& Shape, int64_t Y) {
    const auto OuterAt = [&](int64_t Row) { return EllipseSpan(0, 0, Shape.Width, Shape.Height, Row); };
    const TSpan Outer = OuterAt(Y);
    // The same ellipse with each radius shortened by the pen width; on a flat ellipse that alone
    // could leave the fill touching the outside, so it also keeps one pixel off the outer edge and
    // within the outer spans of the rows above and below.
    const int64_t Pen = Shape.Pen;
    TSpan Hole = EllipseSpan(Pen, Pen, Shape.Width - 2 * Pen, Shape.Height - 2 * Pen, Y);
    Hole = Common(Hole, {Outer.Left + 1, Outer.Right - 1});
    Hole = Common(Common(Hole, OuterAt(Y - 1)), OuterAt(Y + 1));
    return {Outer, Hole};
}

// A frame's circles come in a few dozen sizes, so each shape's rows are computed once and kept.
// Taller shapes, and any once the cache holds its limit of rows, are computed row by row.
constexpr int64_t MaxCachedHeight = 1024;
constexpr std::size_t MaxCachedRows = std::size_t{1} << 16;

// The rows of Shape, or null when they are not kept. Tables are never dropped, so a pointer
// handed out stays valid.
const std::vector<TEllipseRow>* KeptEllipseRows(const TEllipseShape& Shape) {
    static std::mutex Lock;
    static std::map<TEllipseShape, std::vector<TEllipseRow>> Tables;
    static std::size_t CachedRows = 0;
    if (Shape.Height > MaxCachedHeight) return nullptr;
    const std::lock_guard Guard(Lock);
    if (const auto Found = Tables.find(Shape); Found != Tables.end()) return &Found->second;
    const std::size_t Rows = static_cast<std::size_t>(Shape.Height);
    if (CachedRows + Rows > MaxCachedRows) return nullptr;
    std::vector<TEllipseRow> Table;
    Table.reserve(Rows);
    for (int64_t Y = 0; Y < Shape.Height; ++Y) Table.push_back(EllipseRowOf(Shape, Y));
    CachedRows += Rows;
    return &Tables.emplace(Shape, std::move(Table)).first->second;
}

const std::vector<TEllipseRow>* CachedEllipseRows(const TEllipseShape& Shape) {
    // A worm's circles come in runs of one size: the last shape found needs no lock and no search.
    thread_local TEllipseShape LastShape{};
    thread_local const std::vector<TEllipseRow>* LastRows = nullptr;
    if (LastRows && Shape == LastShape) return LastRows;
    LastRows = KeptEllipseRows(Shape);
    LastShape = Shape;
    return LastRows;
}

TSpan Shifted(TSpan Span, int64_t By) {
    return {Span.Left + By, Span.Right + By};
}

// Where the source of a copy samples for destination offset Offset: the pixel under its centre.
int64_t SampleOf(int64_t Offset, int64_t DestSize, int64_t SourceStart, int64_t SourceSize) {
    const double Scaled = (static_cast<double>(Offset) + 0.5) * static_cast<double>(SourceSize) / static_cast<double>(DestSize);
    return SourceStart + static_cast<int64_t>(std::floor(Scaled));
}

std::size_t AreaOf(int32_t Width, int32_t Height) {
    return CheckedMul(CheckedCast<std::size_t>(Width), CheckedCast<std::size_t>(Height));
}

bool SameLayout(const TSurface& A, const TSurface& B) {
    return A.Palette() == B.Palette();
}

// Copies Count pixels from row SourceY of Source at SourceX into row Y of Dest at X, converting
// colours when the two surfaces hold them differently.
void CopyRow(TSurface& Dest, int64_t Y, int64_t X, const TSurface& Source, int64_t SourceY, int64_t SourceX, int64_t Count) {
    const std::size_t Pixels = static_cast<std::size_t>(Count);
    if (!SameLayout(Dest, Source)) {
        if (const TPalette* Palette = Dest.Palette(); Palette && !Source.Palette()) {
            // Screen to palette, the frame capture: one table look-up a pixel.
            const uint32_t* From = RowOf(Source, SourceY) + SourceX;
            uint8_t* To = IndexRowOf(Dest, Y) + X;
            for (std::size_t I = 0; I < Pixels; ++I) To[I] = Palette->IndexOfPixel(From[I]);
            return;
        }
        for (int64_t I = 0; I < Count; ++I)
            Dest.FillRow(Y, X + I, X + I + 1, Dest.ValueOf(Source.Pixel(static_cast<int32_t>(SourceX + I), static_cast<int32_t>(SourceY))));
        return;
    }
    if (Dest.Palette())
        std::memcpy(IndexRowOf(Dest, Y) + X, IndexRowOf(Source, SourceY) + SourceX, Pixels);
    else
        std::memcpy(RowOf(Dest, Y) + X, RowOf(Source, SourceY) + SourceX, Pixels * sizeof(uint32_t));
}

// Copies the pixels of Area from Source at (X + OffsetX, Y + OffsetY), skipping those outside Source.
void CopySameSize(TSurface& Dest, const TRect& Area, const TSurface& Source, int64_t OffsetX, int64_t OffsetY) {
    const TBox SourceArea{-OffsetX, -OffsetY, Source.Width() - OffsetX, Source.Height() - OffsetY};
    const TBox Copied = Intersect(BoxOf(Area), SourceArea);
    if (Copied.IsEmpty()) return;
    for (int64_t Y = Copied.Top; Y < Copied.Bottom; ++Y)
        CopyRow(Dest, Y, Copied.Left, Source, Y + OffsetY, Copied.Left + OffsetX, Copied.Right - Copied.Left);
}

// A zoomed coordinate, kept within half the 32-bit range so that edges moved by a pen cannot overflow.
int32_t Zoomed(int32_t Offset, int32_t Value, double Factor) {
    // Unzoomed, a coordinate stays as it is, however far out.
    if (Factor == 1 && Offset == 0) return Value;
    constexpr double Limit = 1 << 30;
    return RoundToInt32(std::clamp(Offset + Value * Factor, -Limit, Limit));
}

}  // namespace

int32_t TZoom::X(int32_t Value) const {
    return Zoomed(Left, Value, Factor);
}

int32_t TZoom::Y(int32_t Value) const {
    return Zoomed(Top, Value, Factor);
}

int32_t TZoom::PenOf(int32_t Width) const {
    return std::max(1, RoundToInt32(std::max(Width, 1) * Factor));
}

TSurface::TSurface(int32_t Width, int32_t Height)
    : FWidth(Width), FHeight(Height), FBits(AreaOf(Width, Height), PixelOf(Black)), FPixels(FBits.data()) {}

TSurface::TSurface(int32_t Width, int32_t Height, const TPalette& Palette)
    : FWidth(Width), FHeight(Height), FPalette(&Palette), FIndices(AreaOf(Width, Height), 0) {}

TSurface::TSurface(int32_t Width, int32_t Height, uint32_t* Pixels)
    : FWidth(Width), FHeight(Height), FPixels(Pixels) {}

TSurface::TSurface(const TSurface& Other)
    : FWidth(Other.FWidth), FHeight(Other.FHeight), FPalette(Other.FPalette), FBits(Other.FBits),
      FPixels(Other.FPixels == Other.FBits.data() ? FBits.data() : Other.FPixels), FIndices(Other.FIndices) {}

TSurface& TSurface::operator=(const TSurface& Other) {
    return *this = TSurface(Other);
}

TColour TSurface::Pixel(int32_t X, int32_t Y) const {
    if (X < 0 || X >= FWidth || Y < 0 || Y >= FHeight) throw ERangeError();
    if (FPalette) return FPalette->Colour(IndexRowOf(*this, Y)[X]);
    return ColourOfPixel(RowOf(*this, Y)[X]);
}

void TSurface::Fill(TColour Colour) {
    FillRows(0, FHeight, ValueOf(Colour));
}

uint32_t TSurface::ValueOf(TColour Colour) const {
    return FPalette ? FPalette->IndexOf(Colour) : PixelOf(Colour);
}

void TSurface::FillRows(int64_t Top, int64_t Bottom, uint32_t Value) {
    const std::size_t First = static_cast<std::size_t>(Top) * static_cast<std::size_t>(FWidth);
    const std::size_t End = static_cast<std::size_t>(Bottom) * static_cast<std::size_t>(FWidth);
    if (FPalette)
        FillSpan(Indices() + First, Indices() + End, static_cast<uint8_t>(Value));
    else
        FillSpan(Bits() + First, Bits() + End, Value);
}

void TSurface::FillRow(int64_t Y, int64_t Left, int64_t Right, uint32_t Value) {
    if (FPalette) {
        uint8_t* Row = IndexRowOf(*this, Y);
        FillSpan(Row + Left, Row + Right, static_cast<uint8_t>(Value));
    } else {
        uint32_t* Row = RowOf(*this, Y);
        FillSpan(Row + Left, Row + Right, Value);
    }
}

TCanvas::TCanvas(TSurface& Surface)
    : FSurface(Surface), FPenColour(Black), FPenWidth(1), FBrushColour(White), FClipRect(Surface.BoundsRect()) {}

void TCanvas::SetClipRect(const TRect& Rect) {
    FClipRect = IntersectRect(Rect, FSurface.BoundsRect());
}

int64_t TCanvas::PenThickness() const {
    return FZoom.PenOf(FPenWidth);
}

void TCanvas::Rectangle(const TRect& Drawn) {
    const TRect Rect = FZoom.Of(Drawn);
    const TRect Visible = IntersectRect(Rect, FClipRect);
    if (Visible.IsEmpty()) return;
    const int64_t Pen = PenThickness();
    const TBox Shown = BoxOf(Visible);
    const TBox Inner = Intersect({Rect.Left + Pen, Rect.Top + Pen, Rect.Right - Pen, Rect.Bottom - Pen}, Shown);
    const uint32_t PenValue = FSurface.ValueOf(FPenColour);
    const uint32_t BrushValue = FSurface.ValueOf(FBrushColour);
    // All pen, or pen and brush alike (an erase, a ball shaded to black): the box is one fill.
    if (Inner.IsEmpty() || PenValue == BrushValue) {
        FillBox(FSurface, Shown, PenValue);
        return;
    }
    FillBox(FSurface, {Shown.Left, Shown.Top, Shown.Right, Inner.Top}, PenValue);
    for (int64_t Y = Inner.Top; Y < Inner.Bottom; ++Y)
        FillRing(FSurface, Y, {Shown.Left, Shown.Right}, {Inner.Left, Inner.Right}, PenValue, BrushValue);
    FillBox(FSurface, {Shown.Left, Inner.Bottom, Shown.Right, Shown.Bottom}, PenValue);
}

void TCanvas::Ellipse(const TRect& Drawn) {
    const TRect Rect = FZoom.Of(Drawn);
    const TRect Visible = IntersectRect(Rect, FClipRect);
    if (Visible.IsEmpty()) return;
    const TEllipseShape Shape{int64_t{Rect.Right} - Rect.Left, int64_t{Rect.Bottom} - Rect.Top, PenThickness()};
    const std::vector<TEllipseRow>* Rows = CachedEllipseRows(Shape);
    const uint32_t PenValue = FSurface.ValueOf(FPenColour);
    const uint32_t BrushValue = FSurface.ValueOf(FBrushColour);
    for (int64_t Y = Visible.Top; Y < Visible.Bottom; ++Y) {
        const int64_t Row = Y - Rect.Top;
        const TEllipseRow Spans = Rows ? (*Rows)[static_cast<std::size_t>(Row)] : EllipseRowOf(Shape, Row);
        const TSpan Shown = Common(Shifted(Spans.Outer, Rect.Left), {Visible.Left, Visible.Right});
        if (!Shown.IsEmpty()) FillRing(FSurface, Y, Shown, Shifted(Spans.Hole, Rect.Left), PenValue, BrushValue);
    }
}

void TCanvas::MoveTo(int32_t X, int32_t Y) {
    FPenX = FZoom.X(X);
    FPenY = FZoom.Y(Y);
}

void TCanvas::LineTo(int32_t X, int32_t Y) {
    DrawLine(FZoom.X(X), FZoom.Y(Y));
    MoveTo(X, Y);
}

// Bresenham from the current position: point T of Steps lies T along the major axis and
// Q = floor((2 T Minor + Steps) / (2 Steps)) along the minor one, the remainder being the error term.
void TCanvas::DrawLine(int32_t X, int32_t Y) {
    const int64_t Dx = int64_t{X} - FPenX;
    const int64_t Dy = int64_t{Y} - FPenY;
    const bool XMajor = std::abs(Dx) >= std::abs(Dy);
    const int64_t Steps = std::max(std::abs(Dx), std::abs(Dy));
    const int64_t Minor = std::min(std::abs(Dx), std::abs(Dy));
    const int64_t StepX = Dx < 0 ? -1 : 1;
    const int64_t StepY = Dy < 0 ? -1 : 1;
    // A pen W wide covers W × W pixels from (X, Y) - (W - 1) / 2: centred, the odd pixel to the right and below.
    const int64_t Pen = PenThickness();
    const int64_t Before = (Pen - 1) / 2;
    const TBox Clip = BoxOf(FClipRect);

    // Only the points whose square can reach the clip rectangle along the major axis are visited.
    const int64_t Start = XMajor ? FPenX : FPenY;
    const int64_t Step = XMajor ? StepX : StepY;
    const int64_t Low = (XMajor ? Clip.Left : Clip.Top) + Before - Pen + 1;
    const int64_t High = (XMajor ? Clip.Right : Clip.Bottom) + Before;
    const int64_t First = std::max<int64_t>(0, Step > 0 ? Low - Start : Start - High + 1);
    const int64_t Last = std::min(Steps, Step > 0 ? High - Start : Start - Low + 1);
    if (First >= Last) return;

    // First × Minor < 2^64 as both are below 2^32; split it so that 2 × First × Minor + Steps is never formed.
    const uint64_t Product = static_cast<uint64_t>(First) * static_cast<uint64_t>(Minor);
    int64_t Q = static_cast<int64_t>(Product / static_cast<uint64_t>(Steps));
    int64_t Error = 2 * static_cast<int64_t>(Product % static_cast<uint64_t>(Steps)) + Steps;
    if (Error >= 2 * Steps) {
        Error -= 2 * Steps;
        ++Q;
    }
    const uint32_t PenValue = FSurface.ValueOf(FPenColour);
    for (int64_t T = First; T < Last; ++T) {
        const int64_t Left = FPenX + StepX * (XMajor ? T : Q) - Before;
        const int64_t Top = FPenY + StepY * (XMajor ? Q : T) - Before;
        FillBox(FSurface, Intersect({Left, Top, Left + Pen, Top + Pen}, Clip), PenValue);
        Error += 2 * Minor;
        if (Error >= 2 * Steps) {
            Error -= 2 * Steps;
            ++Q;
        }
    }
}

void TCanvas::CopyRect(const TRect& Dest, const TCanvas& Source, const TRect& SourceRect) {
    if (SourceRect.IsEmpty()) return;
    const TRect Visible = IntersectRect(Dest, FClipRect);
    if (Visible.IsEmpty()) return;
    const int64_t Width = int64_t{Dest.Right} - Dest.Left;
    const int64_t Height = int64_t{Dest.Bottom} - Dest.Top;
    const int64_t SourceWidth = int64_t{SourceRect.Right} - SourceRect.Left;
    const int64_t SourceHeight = int64_t{SourceRect.Bottom} - SourceRect.Top;
    if (Width == SourceWidth && Height == SourceHeight) {
        CopySameSize(FSurface, Visible, Source.Surface(), int64_t{SourceRect.Left} - Dest.Left, int64_t{SourceRect.Top} - Dest.Top);
        return;
    }
    const TSurface& From = Source.Surface();
    std::vector<int64_t> Columns;
    for (int64_t X = Visible.Left; X < Visible.Right; ++X) Columns.push_back(SampleOf(X - Dest.Left, Width, SourceRect.Left, SourceWidth));
    for (int64_t Y = Visible.Top; Y < Visible.Bottom; ++Y) {
        const int64_t SourceY = SampleOf(Y - Dest.Top, Height, SourceRect.Top, SourceHeight);
        if (SourceY < 0 || SourceY >= From.Height()) continue;
        for (int64_t X = Visible.Left; X < Visible.Right; ++X) {
            const int64_t SourceX = Columns[X - Visible.Left];
            if (SourceX >= 0 && SourceX < From.Width()) CopyRow(FSurface, Y, X, From, SourceY, SourceX, 1);
        }
    }
}
