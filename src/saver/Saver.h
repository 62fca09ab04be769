// SPDX-License-Identifier: MIT
#pragma once
// The saver's run: a tick of the scene every 55 ms, shown at the window's present size, until a
// signal ends it or the window goes.

#include "scene/Scene.h"
#include "scene/SceneLayout.h"
#include "saver/XOutput.h"

#include <chrono>
#include <memory>
#include <string>

// Blocks SIGTERM and SIGINT for this thread and those it starts, and returns a descriptor that
// becomes readable when one arrives.
int WatchStopSignals();

class TSaver {
public:
    TSaver(const TSceneSettings& Settings, bool ShowFps, TXOutput& Output);

    // Ticks and shows until StopSignals is readable or the window is gone; then 0.
    int Run(int StopSignals);

private:
    using TClock = std::chrono::steady_clock;

    // A stop signal ends the frame's showing between two bands, the rest unshown.
    void Frame(const TStopCheck& Stopped);
    // A layout for the window's present size; a new box size takes a new run.
    void Fit();
    // Frames per second over the last second or so, as hacks show them.
    std::string FpsText();

    TSceneSettings FSettings;
    bool FShowFps;
    TXOutput& FOutput;
    int FWindowWidth = 0;
    int FWindowHeight = 0;
    TSceneLayout FLayout;
    std::unique_ptr<TSceneRun> FRun;
    TClock::time_point FFpsStart = TClock::now();
    int FFpsFrames = 0;
    std::string FFpsText = "FPS: -";
};
