// SPDX-License-Identifier: MIT
#include "saver/WaylandDisplay.h"

#include "base/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <poll.h>
#include <unistd.h>

namespace {

// The versions the saver speaks: wl_output 4 names its output, wl_surface 3 takes a buffer scale.
constexpr uint32_t CompositorVersion = 3;
// A compositor that offers less sends no name, so its outputs keep an empty Name and match no
// output asked for by name.
constexpr uint32_t OutputVersion = 4;
constexpr uint32_t SeatVersion = 5;
constexpr uint32_t LayerShellVersion = 4;  // and at least 3, which can destroy it
constexpr uint32_t WindowManagerVersion = 2;
// How far the pointer may drift, in surface pixels, before it counts as the user's return.
constexpr double PointerSlack = 10;

// Binding above the offered version is a protocol error, and binding above Wanted could bring
// events the listeners have no handler for. Offered 6 and Wanted 4 bind 4; offered 3 and Wanted 4
// bind 3.
template <typename T>
T* Bind(wl_registry* Registry, uint32_t Id, const wl_interface& Interface, uint32_t Offered, uint32_t Wanted) {
    return static_cast<T*>(wl_registry_bind(Registry, Id, &Interface, std::min(Offered, Wanted)));
}

// Takes the seat's device while the seat has one, listened to with Listener, and lets it go when
// the seat no longer has it.
template <typename TDevice, typename TListener>
void FollowDevice(bool Present, TWaylandObject<TDevice>& Device, wl_seat* Seat, TDevice* (*Get)(wl_seat*),
                  int (*Listen)(TDevice*, const TListener*, void*), const TListener& Listener, void* Data) {
    // Capabilities may be announced again without a change, so a device already held is kept and
    // gets no second listener.
    if (!Present) {
        Device.reset();
    } else if (!Device) {
        Device.reset(Get(Seat));
        Listen(Device.get(), &Listener, Data);
    }
}

// Described turns true at the first done event, which closes a batch of the events above it, and
// stays true through later changes.
const wl_output_listener OutputListener = {
    .geometry = IgnoreEvent,
    .mode = IgnoreEvent,
    .done = [](void* Data, wl_output*) { Listening<TWaylandOutput>(Data).Described = true; },
    .scale = [](void* Data, wl_output*, int32_t Scale) { Listening<TWaylandOutput>(Data).Scale = std::max(Scale, 1); },
    .name = [](void* Data, wl_output*, const char* Name) { Listening<TWaylandOutput>(Data).Name = Name; },
    .description = IgnoreEvent,
};

// A compositor may treat a client that leaves its pings unanswered as hung.
const xdg_wm_base_listener WindowManagerListener = {
    .ping = [](void*, xdg_wm_base* Manager, uint32_t Serial) { xdg_wm_base_pong(Manager, Serial); },
};

} // namespace

// The release request tells the compositor that the output is no longer used, while destroy only
// drops the client's side. Sending release to an object bound at an older version would be a
// protocol error, hence the test.
void ReleaseOutput(wl_output* Output) {
    if (wl_output_get_version(Output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(Output);
    else
        wl_output_destroy(Output);
}

// The same choice as for outputs; the seat's release request came with version 5, the one
// SeatVersion asks for.
void ReleaseSeat(wl_seat* Seat) {
    if (wl_seat_get_version(Seat) >= WL_SEAT_RELEASE_SINCE_VERSION)
        wl_seat_release(Seat);
    else
        wl_seat_destroy(Seat);
}

// Throws when there is no connection, when it fails during the round trips, or when wl_compositor
// or wl_shm is missing. The other globals may be absent and leave their pointers null, for the
// caller to test.
TWaylandDisplay::TWaylandDisplay() : FDisplay(wl_display_connect(nullptr), wl_display_disconnect) {
    if (!FDisplay) {
        // With the variable unset, libwayland tries wayland-0, so the message names that.
        const char* Name = std::getenv("WAYLAND_DISPLAY");
        throw Exception(std::string("cannot connect to the Wayland compositor \"") + (Name ? Name : "wayland-0")
                        + "\"");
    }
    // libwayland keeps the pointer to a listener, not a copy, so this table and the others here
    // are static or at namespace scope to outlive their objects.
    static const wl_registry_listener Listener = {
        .global = [](void* Data, wl_registry*, uint32_t Id, const char* Interface,
                     uint32_t Version) { Listening<TWaylandDisplay>(Data).Global(Id, Interface, Version); },
        .global_remove = [](void* Data, wl_registry*, uint32_t Id) { Listening<TWaylandDisplay>(Data).GlobalRemoved(Id); },
    };
    FRegistry.reset(wl_display_get_registry(FDisplay.get()));
    // The listener has to be in place before the first round trip, as events dispatched without
    // one are lost.
    wl_registry_add_listener(FRegistry.get(), &Listener, this);
    // The globals, then what each of them tells of itself at once.
    wl_display_roundtrip(FDisplay.get());
    // Global binds the objects during the first round trip, so their own events, such as output
    // names and seat capabilities, arrive by the second. Code that looks for an output by name
    // straight after construction depends on this.
    wl_display_roundtrip(FDisplay.get());
    // Checked before the globals, so that a broken connection is not reported as a missing
    // interface.
    CheckConnection();
    if (!FCompositor || !FShm) throw Exception("the Wayland compositor offers no wl_compositor or no wl_shm");
}

// Runs for each global announced, at the start and again whenever one appears later, which is how
// a newly plugged output gets in. Interfaces that match no branch are ignored.
void TWaylandDisplay::Global(uint32_t Id, const std::string& Interface, uint32_t Version) {
    wl_registry* Registry = FRegistry.get();
    if (Interface == wl_compositor_interface.name) {
        FCompositor.reset(Bind<wl_compositor>(Registry, Id, wl_compositor_interface, Version, CompositorVersion));
    } else if (Interface == wl_shm_interface.name) {
        FShm.reset(Bind<wl_shm>(Registry, Id, wl_shm_interface, Version, 1));
    } else if (Interface == zwlr_layer_shell_v1_interface.name
               && Version >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION) {
        // A shell too old to be destroyed by request is left unbound, so LayerShell() gives null
        // as if there were none.
        FLayerShell.reset(Bind<zwlr_layer_shell_v1>(Registry, Id, zwlr_layer_shell_v1_interface, Version,
                                                    LayerShellVersion));
    } else if (Interface == xdg_wm_base_interface.name) {
        FWindowManager.reset(Bind<xdg_wm_base>(Registry, Id, xdg_wm_base_interface, Version, WindowManagerVersion));
        xdg_wm_base_add_listener(FWindowManager.get(), &WindowManagerListener, this);
    } else if (Interface == org_kde_kwin_idle_interface.name) {
        FKdeIdle.reset(Bind<org_kde_kwin_idle>(Registry, Id, org_kde_kwin_idle_interface, Version, 1));
    } else if (Interface == ext_idle_notifier_v1_interface.name) {
        FIdleNotifier.reset(Bind<ext_idle_notifier_v1>(Registry, Id, ext_idle_notifier_v1_interface, Version, 1));
    } else if (Interface == wl_seat_interface.name && !FSeat) {
        // The first seat is the one followed; a further one matches no branch while FSeat is held.
        static const wl_seat_listener Listener = {
            .capabilities = [](void* Data, wl_seat*,
                               uint32_t Capabilities) { Listening<TWaylandDisplay>(Data).SeatCapabilities(Capabilities); },
            .name = IgnoreEvent,
        };
        FSeat.reset(Bind<wl_seat>(Registry, Id, wl_seat_interface, Version, SeatVersion));
        wl_seat_add_listener(FSeat.get(), &Listener, this);
    } else if (Interface == wl_output_interface.name) {
        auto Output = std::make_unique<TWaylandOutput>(Id);
        Output->Output.reset(Bind<wl_output>(Registry, Id, wl_output_interface, Version, OutputVersion));
        // The listener gets the address of the heap object, which stays put when its pointer moves
        // into FOutputs and when that vector grows.
        wl_output_add_listener(Output->Output.get(), &OutputListener, Output.get());
        FOutputs.push_back(std::move(Output));
    }
}

// The id may be that of any global, and one that is no output's matches nothing here. Erasing
// releases the wl_output, and pointers got from Outputs or OutputOf to that entry end with it.
void TWaylandDisplay::GlobalRemoved(uint32_t Id) {
    std::erase_if(FOutputs, [Id](const auto& Output) { return Output->Id == Id; });
}

const TWaylandOutput* TWaylandDisplay::OutputOf(const wl_output* Output) const {
    const auto Found =
        std::ranges::find_if(FOutputs, [Output](const auto& Each) { return Each->Output.get() == Output; });
    return Found == FOutputs.end() ? nullptr : Found->get();
}

// Each event carries the whole current set as bits, not a change: 7 followed by 3 releases the
// touch device and keeps pointer and keyboard.
void TWaylandDisplay::SeatCapabilities(uint32_t Capabilities) {
    // The handlers only note what happened in FInput and the pointer fields; the saver acts on it
    // after Wait has returned, so it takes no surface down in the middle of a dispatch.
    static const wl_pointer_listener PointerListener = {
        .enter = [](void* Data, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t X, wl_fixed_t Y) {
            Listening<TWaylandDisplay>(Data).PointerAt(wl_fixed_to_double(X), wl_fixed_to_double(Y));
        },
        .leave = [](void* Data, wl_pointer*, uint32_t, wl_surface*) { Listening<TWaylandDisplay>(Data).FPointerIn = false; },
        .motion = [](void* Data, wl_pointer*, uint32_t, wl_fixed_t X, wl_fixed_t Y) {
            Listening<TWaylandDisplay>(Data).PointerAt(wl_fixed_to_double(X), wl_fixed_to_double(Y));
        },
        .button = [](void* Data, wl_pointer*, uint32_t, uint32_t, uint32_t,
                     uint32_t) { Listening<TWaylandDisplay>(Data).FInput.Decisive = true; },
        .axis = [](void* Data, wl_pointer*, uint32_t, uint32_t,
                   wl_fixed_t) { Listening<TWaylandDisplay>(Data).FInput.Decisive = true; },
        .frame = IgnoreEvent,
        .axis_source = IgnoreEvent,
        .axis_stop = IgnoreEvent,
        .axis_discrete = IgnoreEvent,
        .axis_value120 = IgnoreEvent,
    };
    // The keymap event hands over a file descriptor that is now the client's to close; each new
    // key map would otherwise leak one.
    static const wl_keyboard_listener KeyboardListener = {
        // Only that a key was pressed counts, not which: the key map goes unread.
        .keymap = [](void*, wl_keyboard*, uint32_t, int32_t Keymap, uint32_t) { close(Keymap); },
        .enter = IgnoreEvent,
        .leave = IgnoreEvent,
        .key = [](void* Data, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t State) {
            // Releases do not count, such as that of a key already held down when the surface got
            // the focus.
            if (State == WL_KEYBOARD_KEY_STATE_PRESSED) Listening<TWaylandDisplay>(Data).FInput.Decisive = true;
        },
        .modifiers = IgnoreEvent,
        .repeat_info = IgnoreEvent,
    };
    static const wl_touch_listener TouchListener = {
        .down = [](void* Data, wl_touch*, uint32_t, uint32_t, wl_surface*, int32_t, wl_fixed_t,
                   wl_fixed_t) { Listening<TWaylandDisplay>(Data).FInput.Decisive = true; },
        .up = IgnoreEvent,
        .motion = IgnoreEvent,
        .frame = IgnoreEvent,
        .cancel = IgnoreEvent,
        .shape = IgnoreEvent,
        .orientation = IgnoreEvent,
    };
    wl_seat* Seat = FSeat.get();
    FollowDevice((Capabilities & WL_SEAT_CAPABILITY_POINTER) != 0, FPointer, Seat, wl_seat_get_pointer,
                 wl_pointer_add_listener, PointerListener, this);
    FollowDevice((Capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0, FKeyboard, Seat, wl_seat_get_keyboard,
                 wl_keyboard_add_listener, KeyboardListener, this);
    FollowDevice((Capabilities & WL_SEAT_CAPABILITY_TOUCH) != 0, FTouch, Seat, wl_seat_get_touch,
                 wl_touch_add_listener, TouchListener, this);
}

// Motion counts from where the pointer entered; entering a second surface is motion across outputs.
void TWaylandDisplay::PointerAt(double X, double Y) {
    // A surface that appears under a resting pointer also gets an enter event, so the first one
    // after ForgetPointer is only slight. A leave clears FPointerIn but not FPointerWasIn, which
    // makes the next enter decisive.
    if (!FPointerIn) {
        (FPointerWasIn ? FInput.Decisive : FInput.Slight) = true;
        FPointerIn = FPointerWasIn = true;
        FPointerStartX = X;
        FPointerStartY = Y;
        return;
    }
    // Distance is taken from the entry point, not from the last event, so slow drift adds up. From
    // (100, 100), a move to (106, 108) is exactly 10 and still slight; (107, 108) is about 10.6
    // and decisive.
    const bool Far = std::hypot(X - FPointerStartX, Y - FPointerStartY) > PointerSlack;
    // Flags are only added here, so a far move stays noted even if the pointer returns before
    // TakeInput is called.
    FInput.Decisive |= Far;
    FInput.Slight |= !Far;
}

// Reading clears the flags, so each act is reported once.
TUserInput TWaylandDisplay::TakeInput() {
    return std::exchange(FInput, {});
}

// Pending input goes too, so that what was done before the surfaces appeared does not end them.
void TWaylandDisplay::ForgetPointer() {
    FPointerIn = FPointerWasIn = false;
    FInput = {};
}

// Once wl_display_prepare_read succeeds, libwayland wants it matched by one read or one cancel,
// and each path below does so. It fails while events are still queued, which is why the loop
// dispatches them first. Listeners run inside this call, so outputs, input and idle flags may have
// changed when it returns.
bool TWaylandDisplay::Wait(int StopSignals, int TimeoutMilliseconds) {
    while (wl_display_prepare_read(FDisplay.get()) != 0) wl_display_dispatch_pending(FDisplay.get());
    // A full socket takes the rest once the compositor has read some.
    const bool Flushed = wl_display_flush(FDisplay.get()) >= 0 || errno == EAGAIN;
    pollfd Watched[] = {{wl_display_get_fd(FDisplay.get()), POLLIN, 0}, {StopSignals, POLLIN, 0}};
    // A signal that interrupts poll is no failure: both revents keep their initial 0, the read is
    // cancelled and the result is false.
    if (!Flushed || (poll(Watched, std::size(Watched), TimeoutMilliseconds) < 0 && errno != EINTR)) {
        wl_display_cancel_read(FDisplay.get());
        throw Exception("lost the connection to the Wayland compositor");
    }
    // Hang-up and error are read as well, so that libwayland meets the failure and records it for
    // CheckConnection.
    if (Watched[0].revents & (POLLIN | POLLHUP | POLLERR))
        wl_display_read_events(FDisplay.get());
    else
        wl_display_cancel_read(FDisplay.get());
    // Reading only queues the events; this call runs their listeners.
    wl_display_dispatch_pending(FDisplay.get());
    CheckConnection();
    return (Watched[1].revents & POLLIN) != 0;
}

// The error libwayland records is fatal and stays set, so checking after the dispatch misses
// nothing that happened earlier.
void TWaylandDisplay::CheckConnection() {
    const int Error = wl_display_get_error(FDisplay.get());
    if (Error == 0) return;
    const wl_interface* Interface = nullptr;
    uint32_t Object = 0;
    const uint32_t Code = wl_display_get_protocol_error(FDisplay.get(), &Interface, &Object);
    // EPROTO means the compositor itself reported an error. Without an interface to name, the
    // general message below serves.
    if (Error == EPROTO && Interface)
        throw Exception("the Wayland compositor refused a request: error " + std::to_string(Code) + " on "
                        + Interface->name);
    throw Exception("lost the connection to the Wayland compositor");
}

// Display must have a seat and one of the two idle globals, as TellsIdleness reports; the second
// branch uses FKdeIdle untested. The listeners hold this object's address, so it must stay where
// it was made.
TIdleWatch::TIdleWatch(TWaylandDisplay& Display, std::chrono::milliseconds After) {
    static const ext_idle_notification_v1_listener NotificationListener = {
        .idled = [](void* Data, ext_idle_notification_v1*) { Listening<TIdleWatch>(Data).FIdle = true; },
        .resumed = [](void* Data, ext_idle_notification_v1*) { Listening<TIdleWatch>(Data).FResumed = true; },
    };
    static const org_kde_kwin_idle_timeout_listener KdeListener = {
        .idle = [](void* Data, org_kde_kwin_idle_timeout*) { Listening<TIdleWatch>(Data).FIdle = true; },
        .resumed = [](void* Data, org_kde_kwin_idle_timeout*) { Listening<TIdleWatch>(Data).FResumed = true; },
    };
    // Both protocols take 32-bit milliseconds: 600 seconds arrive here as 600000.
    const auto Milliseconds = static_cast<uint32_t>(After.count());
    if (Display.FIdleNotifier) {
        FNotification.reset(ext_idle_notifier_v1_get_idle_notification(Display.FIdleNotifier.get(), Milliseconds,
                                                                        Display.FSeat.get()));
        ext_idle_notification_v1_add_listener(FNotification.get(), &NotificationListener, this);
    } else {
        // This request takes the seat before the time, the other one the time before the seat.
        FKdeTimeout.reset(
            org_kde_kwin_idle_get_idle_timeout(Display.FKdeIdle.get(), Display.FSeat.get(), Milliseconds));
        org_kde_kwin_idle_timeout_add_listener(FKdeTimeout.get(), &KdeListener, this);
    }
}
