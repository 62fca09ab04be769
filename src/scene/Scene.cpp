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

} // namespace

namespace Scene {

void ApplyWormSettings(TWorm& Worm, int32_t AreaWidth, int32_t AreaHeight) {
    Worm.SetWidth(AreaWidth);
    Worm.SetHeight(AreaHeight);
    Worm.SetPenColour(WormPenColour);
    Worm.SetBrushColour(WormBrushColour);
    Worm.SetShowPath(false);
    Worm.SetCircleSize(WormCircleSize);
    Worm.SetPenWidth(WormPenWidth);
    // The largest circle, half the circle size across, stays clear of the edges.
    Worm.SetMargin(CheckedCast<uint8_t>(Worm.CircleSize() + WormMarginBeyondCircle));
    Worm.SetMutationStep(WormMutationStep);
    Worm.SetMutationRate(WormMutationRate);
    Worm.SetGeneCount(WormGeneCount);
}

void ResetWorld(TBalls& Balls, const TSceneSettings& Settings, int32_t AreaWidth, int32_t AreaHeight) {
    Balls.FSpeedRange = Settings.SpeedRange;
    Balls.FSizeRange = Settings.SizeRange;
    Balls.FHeat = Settings.Heat;
    Balls.FDamping = Settings.Damping;
    Balls.FGravityConstant = Settings.GravityConstant;
    Balls.FWidth = AreaWidth;
    Balls.FHeight = AreaHeight;
    Balls.FDepth = CheckedAdd(Balls.FWidth, Balls.FHeight) / 2;
}

void Restart(TBalls& Balls, TWorm& Worm, int32_t BallCount) {
    Balls.Populate(BallCount);
    Worm.Randomize();
}

void Advance(TBalls& Balls, TWorm& Worm, bool RestartPending, TWindow& Window) {
    if (!RestartPending) Balls.Step(Window);
    Worm.Mutate();
}

void EraseBackground(TSurface& Surface, const TRect& Rect) {
    TCanvas Eraser(Surface);
    Eraser.SetClipRect(Rect);
    Eraser.SetPenColour(Black);
    Eraser.SetBrushColour(Black);
    Eraser.Rectangle(Rect);
}

void Draw(TCanvas& Canvas, const TWorm& Worm, TBalls& Balls, bool RestartPending) {
    if (RestartPending) return;
    Worm.Draw(Canvas);
    Balls.Draw(Canvas);
}

} // namespace Scene

TSceneRun::TSceneRun(const TSceneSettings& Settings, int32_t AreaWidth, int32_t AreaHeight)
    : FSettings(Settings) {
    Scene::ApplyWormSettings(FWorm, AreaWidth, AreaHeight);
    Scene::ResetWorld(FBalls, FSettings, AreaWidth, AreaHeight);
}

void TSceneRun::Tick() {
    if (FRestartPending) {
        FRestartPending = false;
        Scene::Restart(FBalls, FWorm, FSettings.BallCount);
    }
    Scene::Advance(FBalls, FWorm, FRestartPending, FWindow);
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
    for (int32_t I = 0; I < FBalls.Count(); ++I) Picture.FBalls.push_back(FBalls.Items(I));
    return Picture;
}

void TScenePicture::Paint(TSurface& Surface) const {
    const TRect Whole = Surface.BoundsRect();
    Scene::EraseBackground(Surface, Whole);
    if (FBlank) return;
    TCanvas Canvas(Surface);
    Canvas.SetClipRect(Whole);
    FWorm.DrawCircles(Canvas, FCircles);
    for (const TBall& Ball : FBalls) Ball.Draw(Canvas);
}
