// SPDX-License-Identifier: MIT
#pragma once
// The scene as the saver shows it in a window of any size, whichever display server shows it.

#include "gfx/Canvas.h"
#include "scene/Scene.h"
#include "scene/SceneLayout.h"

#include <chrono>
#include <memory>
#include <string>

class TSaverScene {
public:
    TSaverScene(const TSceneSettings& Settings, bool ShowFps);

    // Fits the run to a window of Width x Height and ticks it; returns where its box shows.
    const TSceneLayout& Tick(int Width, int Height);
    void Paint(TSurface& Box) { FRun->Paint(Box); }
    // The text shown in the bottom-left corner: the frames per second when asked for, else none.
    std::string Overlay();

private:
    using TClock = std::chrono::steady_clock;

    // A layout for a window of Width x Height; a new box size takes a new run.
    void Fit(int Width, int Height);

    TSceneSettings FSettings;
    bool FShowFps;
    int FWindowWidth = 0;
    int FWindowHeight = 0;
    TSceneLayout FLayout;
    std::unique_ptr<TSceneRun> FRun;
    TClock::time_point FFpsStart = TClock::now();
    int FFpsFrames = 0;
    std::string FFpsText = "FPS: -";
};
