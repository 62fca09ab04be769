// SPDX-License-Identifier: MIT
#include "saver/WaylandSaver.h"

#include "base/Errors.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// Keys reach no layer surface: the compositor's notice that the user is back, after this much
// quiet, stands for them.
constexpr std::chrono::milliseconds ReturnQuiet(500);

} // namespace

// FDisplay has connected and learned its outputs and seat before this body runs, so options the
// compositor cannot meet raise an error here, before a surface exists.
TWaylandSaver::TWaylandSaver(const TSaverOptions& Options, const TSceneSettings& Settings)
    : FOptions(Options), FSettings(Settings) {
    if (FOptions.Target != TTarget::OwnWindow && !FDisplay.LayerShell())
        std::fputs("tumblewisp-saver: this compositor has no layer shell: showing a fullscreen window instead\n",
                   stderr);
    if (!OnLayers() && !FDisplay.WindowManager())
        throw Exception("the Wayland compositor offers neither layer surfaces nor windows");
    if (FOptions.Target == TTarget::Idle && !FDisplay.TellsIdleness())
        throw Exception("--idle needs a compositor that tells when its user is idle");
    // NamedOutput gives null both for no name and for an unknown one, so the name is tested first.
    if (!FOptions.OutputName.empty() && !NamedOutput())
        throw Exception("there is no output \"" + FOptions.OutputName + "\"");
    if (FOptions.Target == TTarget::Idle)
        FIdleWatch = std::make_unique<TIdleWatch>(FDisplay, std::chrono::seconds(FOptions.IdleSeconds));
}

// The idle saver begins with no surface, so its first wait has no time limit and ends with an
// event or a stop signal. A stop leaves the loop before the events just taken are acted on.
int TWaylandSaver::Run(int StopSignals) {
    if (FOptions.Target != TTarget::Idle) Show();
    while (!FEnded) {
        DrawDue();
        if (FDisplay.Wait(StopSignals, MillisecondsToNextFrame())) break;
        FollowUser();
        FollowSurfaces();
    }
    return 0;
}

bool TWaylandSaver::OnLayers() const {
    return FOptions.Target != TTarget::OwnWindow && FDisplay.LayerShell();
}

bool TWaylandSaver::InputEnds() const {
    return FOptions.Target == TTarget::Overlay || FOptions.Target == TTarget::Idle;
}

const TWaylandOutput* TWaylandSaver::NamedOutput() const {
    if (FOptions.OutputName.empty()) return nullptr;
    for (const auto& Output : FDisplay.Outputs())
        if (Output->Name == FOptions.OutputName) return Output.get();
    return nullptr;
}

void TWaylandSaver::Show() {
    FShowing = true;
    // Done before the new surfaces exist, so their first pointer enter counts as slight.
    FDisplay.ForgetPointer();
    // A new watch for each showing starts with its flags clear, so an earlier return cannot end
    // this one.
    if (InputEnds() && FDisplay.TellsIdleness()) FReturnWatch = std::make_unique<TIdleWatch>(FDisplay, ReturnQuiet);
    if (!OnLayers()) {
        const TSurfaceKind Kind =
            FOptions.Target == TTarget::OwnWindow ? TSurfaceKind::Window : TSurfaceKind::FullscreenWindow;
        FSurfaces.push_back(std::make_unique<TWaylandSurface>(FDisplay, Kind, NamedOutput(),
                                                              FSettings, FOptions.ShowFps));
    }
    // On layers this call makes the first surfaces; with a window it only checks for closing.
    FollowSurfaces();
}

void TWaylandSaver::Hide() {
    FShowing = false;
    FSurfaces.clear();
    FReturnWatch.reset();
}

void TWaylandSaver::FollowSurfaces() {
    if (!FShowing) return;
    // The window case relies on FSurfaces holding an entry while FShowing is set: Show adds it
    // before coming here, and Hide clears both.
    if (!OnLayers()) {
        // Closing the window ends it as input does.
        if (FSurfaces.front()->Closed()) EndShowing();
        return;
    }
    const auto& Outputs = FDisplay.Outputs();
    // Removal comes first, so an output whose surface was closed but which is still present gets a
    // new one in the loop below.
    std::erase_if(FSurfaces, [&](const auto& Surface) {
        return Surface->Closed() || std::ranges::none_of(Outputs, [&](const auto& Output) {
                   return Output->Id == Surface->OutputId();
               });
    });
    const TSurfaceKind Kind = FOptions.Target == TTarget::Background ? TSurfaceKind::Background : TSurfaceKind::Overlay;
    for (const auto& Output : Outputs) {
        // Until an output is described its name may not have come, and comparing it could pass
        // over the right one.
        const bool Wanted = Output->Described && (FOptions.OutputName.empty() || Output->Name == FOptions.OutputName);
        const bool Shown =
            std::ranges::any_of(FSurfaces, [&](const auto& Surface) { return Surface->OutputId() == Output->Id; });
        if (Wanted && !Shown)
            FSurfaces.push_back(
                std::make_unique<TWaylandSurface>(FDisplay, Kind, Output.get(), FSettings, FOptions.ShowFps));
    }
}

void TWaylandSaver::FollowUser() {
    // Taken even while hidden, so old input does not pile up and end a later showing.
    const TUserInput Input = FDisplay.TakeInput();
    // TakeIdle comes before the FShowing test, so a notice that arrives during a showing is used
    // up.
    if (FIdleWatch && FIdleWatch->TakeIdle() && !FShowing) Show();
    if (!FShowing || !InputEnds()) return;
    // A notice of return that comes with the pointer's slight drift is the drift's.
    const bool Returned = FReturnWatch && FReturnWatch->TakeResumed() && !Input.Slight;
    if (Input.Decisive || Returned) EndShowing();
}

// The idle saver hides until the user is idle again; the others end.
void TWaylandSaver::EndShowing() {
    // FIdleWatch exists just for the idle target, so its presence tells the two endings apart.
    if (FIdleWatch)
        Hide();
    else
        FEnded = true;
}

// One reading of the clock serves all surfaces, so time spent drawing one does not make another
// due in the same pass.
void TWaylandSaver::DrawDue() {
    const auto Now = TWaylandSurface::TClock::now();
    for (const auto& Surface : FSurfaces)
        if (const auto Due = Surface->Due(); Due && *Due <= Now) Surface->Draw();
}

int TWaylandSaver::MillisecondsToNextFrame() const {
    std::optional<TWaylandSurface::TClock::time_point> Next;
    for (const auto& Surface : FSurfaces)
        if (const auto Due = Surface->Due()) Next = Next ? std::min(*Next, *Due) : *Due;
    // Wait passes this to poll, where a negative time means no limit.
    if (!Next) return -1;
    // Rounding up avoids waking too early: with 2.3 ms left it waits 3, where 2 would lead to
    // further waits of 0 until the frame is due.
    const auto Wait = std::chrono::ceil<std::chrono::milliseconds>(*Next - TWaylandSurface::TClock::now());
    // An overdue frame gives a negative count, which poll would take as no limit, so it becomes 0.
    return static_cast<int>(std::max<int64_t>(Wait.count(), 0));
}
