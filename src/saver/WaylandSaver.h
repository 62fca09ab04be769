// SPDX-License-Identifier: MIT
#pragma once
// The saver on a Wayland compositor: a window of its own, a live background under the windows of
// every output, or a screen saver over everything that the user's first input ends, or with an
// idle time hides until the user is idle again. Where the compositor has no layer surfaces, a
// fullscreen window stands in for them.

#include "saver/SaverOptions.h"
#include "saver/WaylandDisplay.h"
#include "saver/WaylandSurface.h"

#include <memory>
#include <vector>

class TWaylandSaver {
public:
    TWaylandSaver(const TSaverOptions& Options, const TSceneSettings& Settings);

    // Shows until StopSignals is readable, the user closes the window or ends the overlay; then 0.
    int Run(int StopSignals);

private:
    // Whether the pictures are layer surfaces on the outputs, rather than one window.
    bool OnLayers() const;
    // Whether the user's input ends the showing.
    bool InputEnds() const;
    const TWaylandOutput* NamedOutput() const;
    void Show();
    void Hide();
    // Drops the surfaces the compositor or the user closed, and those of outputs gone; gives each
    // new output its own.
    void FollowSurfaces();
    // The user's idleness shows the idle saver; their return ends or hides what input ends.
    void FollowUser();
    void EndShowing();
    void DrawDue();
    // Until the first surface's next frame is due; -1 while every one waits for the compositor.
    int MillisecondsToNextFrame() const;

    TSaverOptions FOptions;
    TSceneSettings FSettings;
    TWaylandDisplay FDisplay;
    bool FShowing = false;
    bool FEnded = false;
    std::vector<std::unique_ptr<TWaylandSurface>> FSurfaces;
    std::unique_ptr<TIdleWatch> FIdleWatch;    // with an idle time: when to show
    std::unique_ptr<TIdleWatch> FReturnWatch;  // while input ends the showing: the user's return
};
