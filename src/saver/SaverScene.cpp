// SPDX-License-Identifier: MIT
#include "saver/SaverScene.h"

#include <cstdio>

namespace {

constexpr std::chrono::seconds FpsPeriod(1);

} // namespace

TSaverScene::TSaverScene(const TSceneSettings& Settings, bool ShowFps) : FSettings(Settings), FShowFps(ShowFps) {}

const TSceneLayout& TSaverScene::Tick(int Width, int Height) {
    if (Width != FWindowWidth || Height != FWindowHeight) Fit(Width, Height);
    FRun->Tick();
    return FLayout;
}

void TSaverScene::Fit(int Width, int Height) {
    FWindowWidth = Width;
    FWindowHeight = Height;
    const TSceneLayout Layout = LayoutFor(Width, Height);
    const bool SameBox = FRun && Layout.BoxWidth == FLayout.BoxWidth && Layout.BoxHeight == FLayout.BoxHeight;
    FLayout = Layout;
    if (SameBox) return;
    // The balls' places and the worm's fit belong to the old box.
    FRun = std::make_unique<TSceneRun>(FSettings, FLayout.BoxWidth, FLayout.BoxHeight);
    // A frame takes a small part of a tick on one core: a second thread would only add the cost
    // of handing it half the force pass.
    FRun->SetThreadCount(1);
}

// Frames per second over the last second or so, as hacks show them.
std::string TSaverScene::Overlay() {
    if (!FShowFps) return {};
    ++FFpsFrames;
    const TClock::time_point Now = TClock::now();
    const std::chrono::duration<double> Elapsed = Now - FFpsStart;
    if (Elapsed >= FpsPeriod) {
        char Text[32];
        std::snprintf(Text, sizeof Text, "FPS: %.1f", FFpsFrames / Elapsed.count());
        FFpsText = Text;
        FFpsStart = Now;
        FFpsFrames = 0;
    }
    return FFpsText;
}
