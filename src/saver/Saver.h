// SPDX-License-Identifier: MIT
#pragma once
// The saver's run: a tick of the scene every 55 ms, shown at the window's present size, until a
// signal ends it or the window goes.

#include "saver/SaverScene.h"
#include "saver/XOutput.h"

// Blocks SIGTERM and SIGINT for this thread and those it starts, and returns a descriptor that
// becomes readable when one arrives.
int WatchStopSignals();

class TSaver {
public:
    TSaver(const TSceneSettings& Settings, bool ShowFps, TXOutput& Output);

    // Ticks and shows until StopSignals is readable or the window is gone; then 0.
    int Run(int StopSignals);

private:
    // A stop signal ends the frame's showing between two bands, the rest unshown.
    void Frame(const TStopCheck& Stopped);

    TSaverScene FScene;
    TXOutput& FOutput;
};
