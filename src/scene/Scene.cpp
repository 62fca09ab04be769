// SPDX-License-Identifier: MIT
#include "scene/Scene.h"

#include "base/Errors.h"

namespace {

constexpr TColour Black = 0;

// The worm's look in the window.
constexpr TColour WormPenColour = 0x808080;
constexpr TColour WormBrushColour = 0xFFFFFF;
constexpr int32_t WormCircleSize = 100;
constexpr int32_t WormPenWidth = 2;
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
    SetSettings(Settings);
    FBalls.FSpeedRange = Settings.SpeedRange;
    FBalls.FSizeRange = Settings.SizeRange;
    FBalls.FWidth = FAreaWidth;
    FBalls.FHeight = FAreaHeight;
    FBalls.FDepth = CheckedAdd(FAreaWidth, FAreaHeight) / 2;
}

void TSceneRun::SetSettings(const TSceneSettings& Settings) {
    FSettings = Settings;
    FBalls.FHeat = Settings.Heat;
    FBalls.FDamping = Settings.Damping;
    FBalls.FGravityConstant = Settings.GravityConstant;
}

void TSceneRun::Tick() {
    if (FRestartPending) Restart();
    Advance();
}

void TSceneRun::Restart() {
    FRestartPending = false;
    FBalls.Populate(FSettings.BallCount);
    FWorm.Randomize();
}

void TSceneRun::Advance() {
    if (!FRestartPending) FBalls.Step();
    FWorm.Mutate();
}

void TSceneRun::Paint(TSurface& Surface) {
    TakePicture().Paint(Surface);
}
TScenePicture TSceneRun::TakePicture() {
    TScenePicture Picture(FWorm, FRestartPending);
    if (FRestartPending) return Picture;
    Picture.FCircles = FWorm.Circles();
    // The order a paint draws them in.
    FBalls.SortByDepth();
    Picture.FBalls.reserve(static_cast<size_t>(FBalls.Count()));
    Picture.FBallReach.reserve(static_cast<size_t>(FBalls.Count()));
    for (int32_t I = 0; I < FBalls.Count(); ++I) {
        const TBall& Ball = FBalls.Items(I);
        Picture.FBalls.push_back(Ball);
        Picture.FBallReach.push_back({Ball.Position().Y - Ball.Size() - 1, Ball.Position().Y + Ball.Size() + 1});
    }
    return Picture;
}

void TScenePicture::Paint(TSurface& Surface) const {
    PaintRows(Surface, 0, Surface.Height());
}

void TScenePicture::PaintRows(TSurface& Surface, int32_t Top, int32_t Bottom) const {
    const TRect Band = {0, Top, Surface.Width(), Bottom};
    EraseBackground(Surface, Band);
    if (FBlank) return;
    TCanvas Canvas(Surface);
    Canvas.SetClipRect(Band);
    FWorm.DrawCircles(Canvas, FCircles);
    for (size_t I = 0; I < FBalls.size(); ++I)
        if (!(FBallReach[I].Bottom < Top || FBallReach[I].Top >= Bottom)) FBalls[I].DrawWithin(Canvas, Surface.BoundsRect());
}
