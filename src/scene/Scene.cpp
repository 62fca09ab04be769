// SPDX-License-Identifier: MIT
#include "scene/Scene.h"

#include "base/Errors.h"
#include "base/Random.h"

#include <algorithm>

namespace {

// Steps a worm and a box of balls through resets, restarts and ticks, and turns their state into
// pictures that are painted apart from the run. A reset only marks a restart, and the next tick
// draws the new balls and genome before it advances. A picture copies the circles and ball shapes
// but refers to the run's worm, so the run must outlive it. It is painted by any range of rows, or
// split into bands first and then painted band by band.
constexpr TColour Black = 0;

// The worm's look in the window.
constexpr TColour WormPenColour = 0x808080;
constexpr TColour WormBrushColour = 0xFFFFFF;
constexpr int32_t WormCircleSize = 100;
constexpr int32_t WormPenWidth = 2;
// Added to the circle size for the worm's margin, 100 + 10 = 110; the sum has to fit in a uint8_t,
// so at most 255.
constexpr uint8_t WormMarginBeyondCircle = 10;
constexpr uint8_t WormMutationStep = 5;
constexpr uint8_t WormMutationRate = 50;
constexpr int32_t WormGeneCount = 500;

// Fills Rect black, as the panel under the drawing area shows wherever nothing is drawn.
void EraseBackground(TSurface& Surface, const TRect& Rect) {
    TCanvas Eraser(Surface);
    Eraser.SetClipRect(Rect);
    Eraser.SetPenColour(Black);
    Eraser.SetBrushColour(Black);
    Eraser.Rectangle(Rect);
}

} // namespace

TSceneRun::TSceneRun() = default;

TSceneRun::TSceneRun(const TSceneSettings& Settings, int32_t AreaWidth, int32_t AreaHeight) {
    FitArea(AreaWidth, AreaHeight);
    Reset(Settings);
}

// Reset is not used here, because it would mark a restart and take the box and ranges from the
// current area and settings.
TSceneRun::TSceneRun(const TSceneState& State) : FTicks(State.Ticks) {
    FitArea(State.AreaWidth, State.AreaHeight);
    SetSettings(State.Settings);
    // These can differ from State's area and settings: SetSettings and FitArea leave the world's
    // box and variations as the last Reset made them.
    FBalls.FWidth = State.BoxWidth;
    FBalls.FHeight = State.BoxHeight;
    FBalls.FDepth = State.BoxDepth;
    FBalls.FSpeedRange = State.BallSpeedRange;
    FBalls.FSizeRange = State.BallSizeRange;
    FRestartPending = State.RestartPending;
    FBalls.Clear();  // of the world's first balls
    for (const TBallState& Ball : State.Balls)
        FBalls.AddBall(Ball.Position, Ball.Velocity, Ball.BrushIndex, Ball.PenIndex, Ball.Size);
    // The count goes first, so that the loop below overwrites exactly as many genes as were saved.
    FWorm.SetGeneCount(CheckedCast<int32_t>(State.Genes.size()));
    for (int32_t I = 0; I < FWorm.GetGeneCount(); ++I) FWorm.SetGene(I, State.Genes[static_cast<size_t>(I)]);
    // Last: the fitting above drew a genome of its own.
    SeedRandom(State.Seed);
}

// The returned state carries the same seed just given to the random source, so a run built from it
// draws the same numbers as this one from here on.
TSceneState TSceneRun::Reseed(uint64_t Seed) {
    SeedRandom(Seed);
    TSceneState State{Seed, FTicks, FAreaWidth, FAreaHeight, FSettings, FBalls.FWidth, FBalls.FHeight, FBalls.FDepth,
                      FBalls.FSpeedRange, FBalls.FSizeRange, FRestartPending, {}, {}};
    for (int32_t I = 0; I < FBalls.Count(); ++I) {
        const TBall& Ball = FBalls.Items(I);
        State.Balls.push_back({Ball.Position(), Ball.Velocity(), Ball.BrushIndex(), Ball.PenIndex(), Ball.Size()});
    }
    for (int32_t I = 0; I < FWorm.GetGeneCount(); ++I) State.Genes.push_back(FWorm.Gene(I));
    return State;
}

// The watcher is not told of a fitting, and the balls' box keeps its old size until the next
// Reset.
void TSceneRun::FitArea(int32_t AreaWidth, int32_t AreaHeight) {
    FAreaWidth = AreaWidth;
    FAreaHeight = AreaHeight;
    FWorm.SetWidth(AreaWidth);
    FWorm.SetHeight(AreaHeight);
    FWorm.SetPenColour(WormPenColour);
    FWorm.SetBrushColour(WormBrushColour);
    FWorm.SetShowPath(false);
    FWorm.SetCircleSize(WormCircleSize);
    FWorm.SetPenWidth(WormPenWidth);
    // The largest circle, half the circle size across, stays clear of the edges.
    FWorm.SetMargin(CheckedCast<uint8_t>(FWorm.CircleSize() + WormMarginBeyondCircle));
    FWorm.SetMutationStep(WormMutationStep);
    FWorm.SetMutationRate(WormMutationRate);
    FWorm.SetGeneCount(WormGeneCount);
}

void TSceneRun::Reset(const TSceneSettings& Settings) {
    FRestartPending = true;
    FSettings = Settings;
    // Comes after FSettings is stored, since Watch hands the watcher FSettings.
    Watch(TSceneStep::Reset);
    TakeLiveSettings();
    FBalls.FSpeedRange = Settings.SpeedRange;
    FBalls.FSizeRange = Settings.SizeRange;
    FBalls.FWidth = FAreaWidth;
    FBalls.FHeight = FAreaHeight;
    // An area of 640 x 480 gives a depth of (640 + 480) / 2 = 560; an odd sum is rounded down.
    FBalls.FDepth = CheckedAdd(FAreaWidth, FAreaHeight) / 2;
}

void TSceneRun::SetSettings(const TSceneSettings& Settings) {
    FSettings = Settings;
    Watch(TSceneStep::SetSettings);
    TakeLiveSettings();
}

void TSceneRun::TakeLiveSettings() {
    FBalls.FHeat = FSettings.Heat;
    FBalls.FDamping = FSettings.Damping;
    FBalls.FGravityConstant = FSettings.GravityConstant;
}

// Unlike Reset, this leaves the box and the speed and size variations alone, so the next
// population is drawn with the old ones.
void TSceneRun::MarkRestart() {
    FRestartPending = true;
    Watch(TSceneStep::MarkRestart);
}

// Restart clears the pending flag, so the same tick already moves the new balls.
void TSceneRun::Tick() {
    if (FRestartPending) Restart();
    Advance();
}

void TSceneRun::Restart() {
    Watch(TSceneStep::Restart);
    FRestartPending = false;
    // Balls before genome: both draw from the one random source, so swapping them would give other
    // pictures for the same seed.
    FBalls.Populate(FSettings.BallCount);
    FWorm.Randomize();
}

// Called by itself while a restart is pending, it still counts the tick and mutates the worm; only
// the balls stand still.
void TSceneRun::Advance() {
    Watch(TSceneStep::Advance);
    ++FTicks;
    if (!FRestartPending) FBalls.Step();
    FWorm.Mutate();
}

void TSceneRun::Paint(TSurface& Surface) {
    TakePicture().Paint(Surface);
}
// More than a plain read: it sorts the world's balls, so it is reported as a step and a replay has
// to take it at the same point.
TScenePicture TSceneRun::TakePicture() {
    Watch(TSceneStep::TakePicture);
    TScenePicture Picture(FWorm, {0, 0, FAreaWidth, FAreaHeight}, FRestartPending);
    if (FRestartPending) return Picture;
    Picture.FCircles = FWorm.Circles();
    // The order a paint draws them in.
    FBalls.SortByDepth();
    Picture.FBalls.resize(static_cast<size_t>(FBalls.Count()));
    Picture.FBallReach.resize(static_cast<size_t>(FBalls.Count()));
    FBalls.ForEachBall([&Picture](const TBall& Ball, size_t I) {
        Picture.FBalls[I] = Ball.Shape();
        Picture.FBallReach[I] = {Ball.Position().Y - Ball.Size() - 1, Ball.Position().Y + Ball.Size() + 1};
    });
    return Picture;
}

void TScenePicture::Paint(TSurface& Surface, const TZoom& Zoom) const {
    PaintRows(Surface, 0, Surface.Height(), Zoom);
}

void TScenePicture::PaintRows(TSurface& Surface, int32_t Top, int32_t Bottom, const TZoom& Zoom) const {
    TCanvas Canvas(Surface);
    if (!StartRows(Surface, Canvas, Top, Bottom, Zoom)) return;
    // All circles are drawn and the clip rectangle cuts them to these rows; only the balls are
    // passed over by their reach.
    FWorm.DrawCircles(Canvas, FCircles);
    const TRowReach Rows = ReachOfRows(Top, Bottom, Zoom);
    for (size_t I = 0; I < FBalls.size(); ++I)
        if (BallReaches(I, Rows)) FBalls[I].DrawWithin(Canvas, FArea);
}

void TScenePicture::SplitIntoBands(std::span<const int32_t> Bottoms, const TZoom& Zoom) {
    FBandZoom = Zoom;
    FBands.clear();
    // One entry for each surface row: Bottoms of 100, 200 and 480 put rows 0 to 99 in band 0, 100
    // to 199 in band 1 and 200 to 479 in band 2.
    std::vector<int32_t> BandOfRow;
    for (const int32_t Bottom : Bottoms) {
        const int32_t Top = FBands.empty() ? 0 : FBands.back().Bottom;
        // BandCount() is read before the band is added, so it is the new band's index.
        BandOfRow.insert(BandOfRow.end(), static_cast<size_t>(Bottom - Top), BandCount());
        FBands.push_back({Top, Bottom, {}, {}});
    }
    const int32_t Last = BandCount() - 1;
    // The band that holds surface row Row, or the first or the last band beyond them.
    const auto BandAt = [&](double Row) {
        // Clamped while still a double, so that a row far outside the surface never reaches the
        // integer conversion; 99.7 becomes row 99.
        return BandOfRow[static_cast<size_t>(std::clamp(Row, 0.0, static_cast<double>(BandOfRow.size() - 1)))];
    };
    for (const TWormCircle& Circle : FCircles) {
        const TRect Shown = Zoom.Of(Circle.Bounds);
        if (Shown.Bottom <= Shown.Top) continue;  // draws nothing
        // Bottom lies just past the last row, hence the - 1: with bands ending at 100 and 200, a
        // circle on rows 90 to before 110 joins both, and one that ends at 100 joins only the
        // first.
        for (int32_t Band = BandAt(Shown.Top); Band <= BandAt(Shown.Bottom - 1); ++Band)
            FBands[static_cast<size_t>(Band)].Circles.push_back(Circle);
    }
    std::vector<TRowReach> BandReach;
    for (const TBand& Rows : FBands) BandReach.push_back(ReachOfRows(Rows.Top, Rows.Bottom, Zoom));
    // A band either side of the one each edge falls in is tried too: the test that settles it is
    // the one PaintRows makes.
    for (size_t I = 0; I < FBalls.size(); ++I) {
        const TRowReach& Reach = FBallReach[I];
        // With Factor 2 and Top 10, the reach 169 to 231 becomes rows 348 to 472. If bands end at
        // 100, 200 and 480, both edges fall in band 2, bands 1 and 2 are tried, and only band 2
        // passes. Balls are visited far to near, so each band's list keeps that order.
        const int32_t First = std::max(BandAt(Zoom.Top + Reach.Top * Zoom.Factor) - 1, 0);
        const int32_t Final = std::min(BandAt(Zoom.Top + Reach.Bottom * Zoom.Factor) + 1, Last);
        for (int32_t Band = First; Band <= Final; ++Band)
            if (BallReaches(I, BandReach[static_cast<size_t>(Band)])) FBands[static_cast<size_t>(Band)].Balls.push_back(I);
    }
}

// Needs SplitIntoBands first, and a surface of the height it was split for, as the rows and the
// zoom come from there.
void TScenePicture::PaintBand(TSurface& Surface, int32_t Band) const {
    const TBand& Rows = FBands[static_cast<size_t>(Band)];
    TCanvas Canvas(Surface);
    if (!StartRows(Surface, Canvas, Rows.Top, Rows.Bottom, FBandZoom)) return;
    FWorm.DrawCircles(Canvas, Rows.Circles);
    for (const size_t I : Rows.Balls) FBalls[I].DrawWithin(Canvas, FArea);
}

// Undoes the zoom, whose surface row is Zoom.Top + row * Factor: rows 200 to 480 with Factor 2 and
// Top 10 give (199 - 10) / 2 = 94.5 to (481 - 10) / 2 = 235.5.
TScenePicture::TRowReach TScenePicture::ReachOfRows(int32_t Top, int32_t Bottom, const TZoom& Zoom) {
    return {(Top - 1 - Zoom.Top) / Zoom.Factor, (Bottom + 1 - Zoom.Top) / Zoom.Factor};
}

bool TScenePicture::StartRows(TSurface& Surface, TCanvas& Canvas, int32_t Top, int32_t Bottom, const TZoom& Zoom) const {
    const TRect Band = {0, Top, Surface.Width(), Bottom};
    // Erases the full width, before the clip narrows to the zoomed area, so the strips beside the
    // picture turn black too and a blank picture is finished here.
    EraseBackground(Surface, Band);
    if (FBlank) return false;
    Canvas.SetClipRect(IntersectRect(Band, Zoom.Of(FArea)));
    Canvas.SetZoom(Zoom);
    return true;
}
