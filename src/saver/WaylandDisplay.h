// SPDX-License-Identifier: MIT
#pragma once
// The saver's side of a Wayland compositor: the connection, the globals the saver uses, the outputs
// as they come and go, what the user does with the seat, and the compositor's notices of idleness.

#include "saver/protocols/ext-idle-notify-v1-client.h"
#include "saver/protocols/idle-client.h"
#include "saver/protocols/xdg-shell-client.h"
// The protocol names an argument "namespace", which C++ reserves.
#define namespace name_space
#include "saver/protocols/wlr-layer-shell-unstable-v1-client.h"
#undef namespace

#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A protocol object, destroyed when it goes by the request its declaration names.
template <typename T>
using TWaylandObject = std::unique_ptr<T, void (*)(T*)>;

// For the events a listener has to name but the saver does not use.
inline constexpr auto IgnoreEvent = [](auto...) {};

// The object a listener was added with, as its events hand it over.
template <typename T>
T& Listening(void* Data) {
    return *static_cast<T*>(Data);
}

void ReleaseOutput(wl_output* Output);
void ReleaseSeat(wl_seat* Seat);

struct TWaylandOutput {
    uint32_t Id;  // the global's name in the registry
    TWaylandObject<wl_output> Output{nullptr, ReleaseOutput};
    std::string Name;  // as the compositor names it, "HDMI-A-1"
    int Scale = 1;
    bool Described = false;  // its first description has come whole
};

// What the user did since the last look.
struct TUserInput {
    bool Decisive = false;  // a key, a button, a touch, the pointer moved beyond the threshold
    bool Slight = false;    // the pointer moved a little
};

class TWaylandDisplay {
public:
    // Connects to the compositor that WAYLAND_DISPLAY names and learns its globals and outputs.
    TWaylandDisplay();
    TWaylandDisplay(const TWaylandDisplay&) = delete;
    TWaylandDisplay& operator=(const TWaylandDisplay&) = delete;

    wl_compositor* Compositor() const { return FCompositor.get(); }
    wl_shm* Shm() const { return FShm.get(); }
    // Null where the compositor does not offer them.
    zwlr_layer_shell_v1* LayerShell() const { return FLayerShell.get(); }
    xdg_wm_base* WindowManager() const { return FWindowManager.get(); }
    bool TellsIdleness() const { return FSeat && (FKdeIdle || FIdleNotifier); }

    const std::vector<std::unique_ptr<TWaylandOutput>>& Outputs() const { return FOutputs; }
    // The output of a wl_output, or null when it is gone.
    const TWaylandOutput* OutputOf(const wl_output* Output) const;

    // Sends what was asked, then waits until the compositor says something, StopSignals is
    // readable or Timeout has passed (never when negative), and takes what it said. True when
    // StopSignals is readable.
    bool Wait(int StopSignals, int TimeoutMilliseconds);
    TUserInput TakeInput();
    // Forgets where the pointer was, as the saver's surfaces are made anew.
    void ForgetPointer();

private:
    friend class TIdleWatch;
    void Global(uint32_t Id, const std::string& Interface, uint32_t Version);
    void GlobalRemoved(uint32_t Id);
    void SeatCapabilities(uint32_t Capabilities);
    void PointerAt(double X, double Y);
    // Raises an error when the connection has failed.
    void CheckConnection();

    // First, so that it is let go of last, after every object on it.
    std::unique_ptr<wl_display, decltype(&wl_display_disconnect)> FDisplay;
    TWaylandObject<wl_registry> FRegistry{nullptr, wl_registry_destroy};
    TWaylandObject<wl_compositor> FCompositor{nullptr, wl_compositor_destroy};
    TWaylandObject<wl_shm> FShm{nullptr, wl_shm_destroy};
    TWaylandObject<zwlr_layer_shell_v1> FLayerShell{nullptr, zwlr_layer_shell_v1_destroy};
    TWaylandObject<xdg_wm_base> FWindowManager{nullptr, xdg_wm_base_destroy};
    TWaylandObject<org_kde_kwin_idle> FKdeIdle{nullptr, org_kde_kwin_idle_destroy};
    TWaylandObject<ext_idle_notifier_v1> FIdleNotifier{nullptr, ext_idle_notifier_v1_destroy};
    TWaylandObject<wl_seat> FSeat{nullptr, ReleaseSeat};
    TWaylandObject<wl_pointer> FPointer{nullptr, wl_pointer_release};
    TWaylandObject<wl_keyboard> FKeyboard{nullptr, wl_keyboard_release};
    TWaylandObject<wl_touch> FTouch{nullptr, wl_touch_release};
    std::vector<std::unique_ptr<TWaylandOutput>> FOutputs;
    TUserInput FInput;
    // Where the pointer entered the saver's surface, which motion is measured from.
    bool FPointerIn = false;
    bool FPointerWasIn = false;
    double FPointerStartX = 0;
    double FPointerStartY = 0;
};

// Tells when the user has been idle for After, and when they are back.
class TIdleWatch {
public:
    TIdleWatch(TWaylandDisplay& Display, std::chrono::milliseconds After);
    // Whether the user went idle, or came back, since the last look.
    bool TakeIdle() { return std::exchange(FIdle, false); }
    bool TakeResumed() { return std::exchange(FResumed, false); }

private:
    TWaylandObject<org_kde_kwin_idle_timeout> FKdeTimeout{nullptr, org_kde_kwin_idle_timeout_release};
    TWaylandObject<ext_idle_notification_v1> FNotification{nullptr, ext_idle_notification_v1_destroy};
    bool FIdle = false;
    bool FResumed = false;
};
