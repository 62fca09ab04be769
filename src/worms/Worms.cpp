// SPDX-License-Identifier: MIT
#include "worms/Worms.h"

#include "base/Errors.h"
#include "base/Random.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int32_t InitialGeneCount = 120;
constexpr int32_t GeneValues = 256;
// A gene is selected for mutation when a draw from [0, 101) is below the rate.
constexpr int32_t SelectionRange = 101;

} // namespace

void TGene::SetSize(int32_t N) {
    if (N == FSize) return;
    const size_t Count = CheckedCast<size_t>(N);
    // Size 0 while the new block is taken, so a failed allocation leaves an empty genome.
    FData.reset();
    FSize = 0;
    if (Count > 0) FData = std::make_unique_for_overwrite<uint8_t[]>(Count);
    FSize = N;
}

TWorm::TWorm() {
    SetGeneCount(InitialGeneCount);
    SetMargin(10);
    SetPenColour(0);
    SetBrushColour(0);
    SetMutationRate(50);
    SetMutationStep(5);
    SetShowPath(true);
    SetCircleSize(2);
    // A second fresh genome: seeded runs depend on the draws taken here.
    Randomize();
}

void TWorm::SetGeneCount(int32_t N) {
    FGenes.SetSize(N);
    Randomize();
}

void TWorm::Randomize() {
    for (int32_t I = 0; I < GetGeneCount(); ++I) FGenes.SetItem(I, CheckedCast<uint8_t>(Random(GeneValues)));
}

void TWorm::Mutate() {
    const int32_t Step = FMutationStep;
    for (int32_t I = 0; I < GetGeneCount(); ++I) {
        if (Random(SelectionRange) >= FMutationRate) continue;
        const int32_t D = Random(2 * Step + 1);
        // + 256 keeps the sum positive, so the remainder wraps into 0..255.
        FGenes.SetItem(I, CheckedCast<uint8_t>((FGenes.GetItem(I) + GeneValues + Step - D) % GeneValues));
    }
}

std::vector<TRealPoint> TWorm::Path() const {
    std::vector<TRealPoint> Points(CheckedCast<size_t>(CheckedAdd(GetGeneCount(), 1)));
    FitPath(Points, BuildPath(Points));
    return Points;
}

TWorm::TExtents TWorm::BuildPath(std::vector<TRealPoint>& Points) const {
    TExtents Extents{0, 0, 0, 0};
    Points[0] = MakePoint(0, 0);
    for (int32_t I = 0; I < GetGeneCount(); ++I) {
        // Gene 0 steps down the screen, 64 right, 128 up, 192 left.
        const double Angle = FGenes.GetItem(I) * 2 * std::numbers::pi / GeneValues;
        const double X = Points[I].X + std::sin(Angle);
        const double Y = Points[I].Y + std::cos(Angle);
        Extents.MinX = std::min(Extents.MinX, X);
        Extents.MaxX = std::max(Extents.MaxX, X);
        Extents.MinY = std::min(Extents.MinY, Y);
        Extents.MaxY = std::max(Extents.MaxY, Y);
        Points[I + 1] = MakePoint(X, Y);
    }
    return Extents;
}

void TWorm::FitPath(std::vector<TRealPoint>& Points, const TExtents& Extents) const {
    // One scale for both axes keeps the chain's proportions in chain units; a span under 1 counts as 1.
    const double Scale = std::max({Extents.MaxX - Extents.MinX, Extents.MaxY - Extents.MinY, 1.0});
    const int32_t Margins = CheckedMul<int32_t>(2, FMargin);
    // Negative when the area is smaller than its margins: the chain is then mirrored, not clamped.
    const int32_t InnerWidth = CheckedSub(FWidth, Margins);
    const int32_t InnerHeight = CheckedSub(FHeight, Margins);
    for (TRealPoint& Point : Points)
        Point = MakePoint((Point.X - Extents.MinX) / Scale * InnerWidth + FMargin,
                          (Point.Y - Extents.MinY) / Scale * InnerHeight + FMargin);
}

int32_t TWorm::CircleRadius(int32_t K) const {
    const int32_t Diameter = CheckedMul(FCircleSize, K);
    return RoundToInt32(static_cast<double>(Diameter) / CheckedMul(2, GetGeneCount()));
}

void TWorm::Draw(TCanvas& Canvas) const {
    const std::vector<TRealPoint> Points = Path();
    if (FShowPath) {
        Canvas.SetPenColour(FPenColour);
        Canvas.SetPenWidth(FPenWidth);
        DrawLine(Canvas, Points);
    }
    DrawCircles(Canvas, CirclesAlong(Points));
}

std::vector<TWormCircle> TWorm::Circles() const {
    return CirclesAlong(Path());
}

void TWorm::DrawCircles(TCanvas& Canvas, const std::vector<TWormCircle>& Circles) const {
    Canvas.SetPenColour(FPenColour);
    Canvas.SetPenWidth(FPenWidth);
    Canvas.SetBrushColour(FBrushColour);
    for (const TWormCircle& Circle : Circles) {
        Canvas.SetBrushColour(Circle.Colour);
        Canvas.Ellipse(Circle.Bounds);
    }
}

void TWorm::DrawLine(TCanvas& Canvas, const std::vector<TRealPoint>& Points) const {
    Canvas.MoveTo(RoundToInt32(Points[0].X), RoundToInt32(Points[0].Y));
    for (size_t I = 1; I < Points.size(); ++I) Canvas.LineTo(RoundToInt32(Points[I].X), RoundToInt32(Points[I].Y));
}

// None at the start and none at the end of the chain.
std::vector<TWormCircle> TWorm::CirclesAlong(const std::vector<TRealPoint>& Points) const {
    std::vector<TWormCircle> Circles;
    for (int32_t K = 1; K < GetGeneCount(); ++K) {
        // Separate statements fix the order of draws to blue, green, red.
        const auto Blue = CheckedCast<uint8_t>(Random(GeneValues));
        const auto Green = CheckedCast<uint8_t>(Random(GeneValues));
        const auto Red = CheckedCast<uint8_t>(Random(GeneValues));
        const int32_t R = CircleRadius(K);
        const int32_t X = RoundToInt32(Points[static_cast<size_t>(K)].X);
        const int32_t Y = RoundToInt32(Points[static_cast<size_t>(K)].Y);
        Circles.push_back({{CheckedSub(X, R), CheckedSub(Y, R), CheckedAdd(X, R), CheckedAdd(Y, R)},
                           ColourOf({Red, Green, Blue})});
    }
    return Circles;
}
