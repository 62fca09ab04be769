// SPDX-License-Identifier: MIT
// The other side of the saver's Wayland tests: a window for it to draw under or over, a pointer for
// the user's hand, and a look at the compositor's screenshots.
//   wayland-test-client window          shows a magenta window, prints "ready", keeps it until killed
//   wayland-test-client pointer         makes a pointer, prints "ready", then moves it by "move DX DY"
//                                       and clicks it by "click", a line each from standard input
//   wayland-test-client look A.png B.png
//                                       prints what two screenshots of the same output, taken a
//                                       moment apart, show: "moving N" quarters where the swarm
//                                       moves, "magenta N" pixels of the window

#include "Shot.h"
#include "saver/protocols/wlr-virtual-pointer-unstable-v1-client.h"
#include "saver/protocols/xdg-shell-client.h"

#include <png.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The word serves twice: ShowWindow fills the buffer with it, and Look counts it in a screenshot
// after ReadPng has cleared the top byte of each pixel, so the two compare equal.
constexpr uint32_t Magenta = 0xFF00FF;
constexpr int WindowWidth = 320;
constexpr int WindowHeight = 240;

// What the compositor offers, filled in by Global during Connect. A pointer still null after
// Connect means that the interface was not announced.
struct TGlobals {
    wl_compositor* Compositor = nullptr;
    wl_shm* Shm = nullptr;
    xdg_wm_base* WindowManager = nullptr;
    wl_seat* Seat = nullptr;
    zwlr_virtual_pointer_manager_v1* Pointers = nullptr;
};

// Runs once for each interface the registry announces; Data is the TGlobals that Connect
// registered. Everything is bound at version 1, which the requests used here need no more than. If
// an interface is announced twice, the later one replaces the earlier.
void Global(void* Data, wl_registry* Registry, uint32_t Id, const char* Interface, uint32_t) {
    auto& Globals = *static_cast<TGlobals*>(Data);
    const std::string Name = Interface;
    if (Name == wl_compositor_interface.name)
        Globals.Compositor = static_cast<wl_compositor*>(wl_registry_bind(Registry, Id, &wl_compositor_interface, 1));
    else if (Name == wl_shm_interface.name)
        Globals.Shm = static_cast<wl_shm*>(wl_registry_bind(Registry, Id, &wl_shm_interface, 1));
    else if (Name == xdg_wm_base_interface.name)
        Globals.WindowManager = static_cast<xdg_wm_base*>(wl_registry_bind(Registry, Id, &xdg_wm_base_interface, 1));
    else if (Name == wl_seat_interface.name)
        Globals.Seat = static_cast<wl_seat*>(wl_registry_bind(Registry, Id, &wl_seat_interface, 1));
    else if (Name == zwlr_virtual_pointer_manager_v1_interface.name)
        Globals.Pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(Registry, Id, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

// Nothing is done when a global goes away, but the entry has to exist: libwayland aborts when an
// event arrives for a null handler.
void Forget(void*, wl_registry*, uint32_t) {}

// The registry keeps the address of Globals for its later events, so the caller's object must live
// as long as the display is dispatched.
wl_display* Connect(TGlobals& Globals) {
    wl_display* Display = wl_display_connect(nullptr);
    if (!Display) throw std::runtime_error("cannot connect to the compositor");
    // Static because libwayland keeps the pointer to the listener and does not copy the table.
    static const wl_registry_listener Listener = {Global, Forget};
    wl_registry_add_listener(wl_display_get_registry(Display), &Listener, &Globals);
    // The announcements arrive before the answer to this roundtrip, so Globals is filled in when
    // Connect returns.
    wl_display_roundtrip(Display);
    return Display;
}

// Whoever started the client waits for this line. Into a pipe stdout is buffered in blocks, so
// without the flush the line would stay in the process.
void Ready() {
    std::puts("ready");
    std::fflush(stdout);
}

// A magenta toplevel with the app id the test's sway config floats.
int ShowWindow() {
    TGlobals Globals;
    wl_display* Display = Connect(Globals);
    if (!Globals.WindowManager || !Globals.Shm) throw std::runtime_error("no xdg_wm_base or wl_shm");
    // A compositor may take a client that leaves its pings unanswered for hung. The events are
    // handled inside wl_display_dispatch and wl_display_roundtrip, so the answers go out only
    // while one of these runs.
    static const xdg_wm_base_listener Ping = {
        [](void*, xdg_wm_base* Base, uint32_t Serial) { xdg_wm_base_pong(Base, Serial); }};
    xdg_wm_base_add_listener(Globals.WindowManager, &Ping, nullptr);
    wl_surface* Surface = wl_compositor_create_surface(Globals.Compositor);
    xdg_surface* Shell = xdg_wm_base_get_xdg_surface(Globals.WindowManager, Surface);
    // Set by the configure handler below through its Data pointer; the first wait loop watches it.
    bool Configured = false;
    static const xdg_surface_listener Configure = {[](void* Data, xdg_surface* Shell, uint32_t Serial) {
        xdg_surface_ack_configure(Shell, Serial);
        *static_cast<bool*>(Data) = true;
    }};
    xdg_surface_add_listener(Shell, &Configure, &Configured);
    xdg_toplevel* Toplevel = xdg_surface_get_toplevel(Shell);
    xdg_toplevel_set_app_id(Toplevel, "tumblewisp-test-window");
    // xdg-shell wants this first commit without a buffer: it asks for the configure event, and
    // attaching a buffer before that event is acknowledged is a protocol error.
    wl_surface_commit(Surface);
    // Dispatch returns -1 once the connection is lost, which ends the wait as well.
    while (!Configured && wl_display_dispatch(Display) >= 0) {}
    // Four bytes a pixel: 320 * 240 * 4 = 307200 bytes.
    const size_t Size = size_t{WindowWidth} * WindowHeight * 4;
    // The compositor reads the pixels through this descriptor. A new memfd is empty, so it gets
    // its size first; touching a mapping past the end of its file raises SIGBUS.
    const int File = memfd_create("test-window", MFD_CLOEXEC);
    if (File < 0 || ftruncate(File, static_cast<off_t>(Size)) != 0) throw std::runtime_error("no shared memory");
    auto* Pixels = static_cast<uint32_t*>(mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, File, 0));
    for (size_t Pixel = 0; Pixel < Size / 4; ++Pixel) Pixels[Pixel] = Magenta;
    wl_shm_pool* Pool = wl_shm_create_pool(Globals.Shm, File, static_cast<int32_t>(Size));
    // A row takes 320 * 4 = 1280 bytes. XRGB8888 ignores the top byte, so Magenta, whose top byte
    // is 0, still shows opaque.
    wl_buffer* Buffer =
        wl_shm_pool_create_buffer(Pool, 0, WindowWidth, WindowHeight, WindowWidth * 4, WL_SHM_FORMAT_XRGB8888);
    wl_surface_attach(Surface, Buffer, 0, 0);
    wl_surface_damage(Surface, 0, 0, WindowWidth, WindowHeight);
    // Attach and damage are only pending state; this commit applies them together.
    wl_surface_commit(Surface);
    // Waits until the compositor has handled the commit, so that "ready" is not printed ahead of
    // it.
    wl_display_roundtrip(Display);
    Ready();
    // Keeps answering pings until the process is killed or the connection breaks.
    while (wl_display_dispatch(Display) >= 0) {}
    return 0;
}

// A pointer on the seat, moved and clicked as standard input says.
int MovePointer() {
    TGlobals Globals;
    wl_display* Display = Connect(Globals);
    if (!Globals.Pointers || !Globals.Seat) throw std::runtime_error("no virtual pointers");
    zwlr_virtual_pointer_v1* Pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(Globals.Pointers, Globals.Seat);
    // The pointer exists on the compositor's side before the first "ready" invites commands.
    wl_display_roundtrip(Display);
    Ready();
    std::string Command;
    uint32_t Time = 0;
    // Ends at the end of standard input; the pointer goes away with the connection when the
    // process exits.
    while (std::cin >> Command) {
        // Timestamps in milliseconds that only grow: a first click is pressed at 100 and released
        // at 101, and the next command comes at 200.
        Time += 100;
        if (Command == "move") {
            double X = 0, Y = 0;
            std::cin >> X >> Y;
            // The motion is relative to where the pointer stands. wl_fixed has 8 fractional bits,
            // so 1.5 is sent as 384.
            zwlr_virtual_pointer_v1_motion(Pointer, Time, wl_fixed_from_double(X), wl_fixed_from_double(Y));
        } else if (Command == "click") {
            // Press and release go in two frames, since a frame groups events that belong
            // together; the release is closed by the frame after the branches.
            zwlr_virtual_pointer_v1_button(Pointer, Time, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
            zwlr_virtual_pointer_v1_frame(Pointer);
            zwlr_virtual_pointer_v1_button(Pointer, Time + 1, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
        }
        // An unknown word also gets here: it sends an empty frame and is still answered with
        // "ready", so each command read gets one answer.
        zwlr_virtual_pointer_v1_frame(Pointer);
        wl_display_roundtrip(Display);
        Ready();
    }
    return 0;
}

// Uses libpng's simplified API in its fixed order: begin reads the header, the caller picks the
// format, finish converts the pixels to it.
TShot ReadPng(const char* File) {
    png_image Image{};
    Image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&Image, File)) throw std::runtime_error(std::string("cannot read ") + File);
    // Bytes in the order blue, green, red, alpha make the word 0xAARRGGBB on a little-endian
    // machine, the layout of TShot once alpha is gone.
    Image.format = PNG_FORMAT_BGRA;
    TShot Shot{static_cast<int>(Image.width), static_cast<int>(Image.height), {}};
    Shot.Pixels.resize(size_t(Shot.Width) * size_t(Shot.Height));
    // A row stride of 0 means rows packed without gaps, as TShot::At expects them.
    if (!png_image_finish_read(&Image, nullptr, Shot.Pixels.data(), 0, nullptr))
        throw std::runtime_error(std::string("cannot read ") + File);
    // Drops alpha; otherwise an opaque black pixel would be 0xFF000000 and count as lit.
    for (uint32_t& Pixel : Shot.Pixels) Pixel &= 0xFFFFFF;
    return Shot;
}

// A quarter moves when much of it is lit, in many colours, and much of it changed between the shots.
bool Moving(const TShot& Before, const TShot& After, int Left, int Top, int Right, int Bottom) {
    const int Area = (Right - Left) * (Bottom - Top);
    int Changed = 0;
    std::set<uint32_t> Colours;
    // Both shots are read at the same coordinates, which holds only for shots of one size; Look
    // checks that first.
    for (int Y = Top; Y < Bottom; ++Y)
        for (int X = Left; X < Right; ++X) {
            Changed += After.At(X, Y) != Before.At(X, Y);
            Colours.insert(After.At(X, Y));
        }
    // For a quarter of 640 x 360, 230400 pixels, more than 2304 must be lit, more than 1152
    // changed and more than 20 colours present. A still picture fails on the changes, a plain
    // window on the colours.
    return After.LitPixelsIn(Left, Top, Right, Bottom) > Area / 100 && Changed > Area / 200 && Colours.size() > 20;
}

int Look(const char* First, const char* Second) {
    const TShot Before = ReadPng(First);
    const TShot After = ReadPng(Second);
    if (Before.Width != After.Width || Before.Height != After.Height) throw std::runtime_error("shots of two sizes");
    const int W = After.Width;
    const int H = After.Height;
    // Each true adds 1, so the sum runs from 0 to 4. With an odd size the spare column or row
    // falls to the right or lower quarters: a height of 1081 splits into 540 and 541.
    const int Quarters = Moving(Before, After, 0, 0, W / 2, H / 2) + Moving(Before, After, W / 2, 0, W, H / 2)
                         + Moving(Before, After, 0, H / 2, W / 2, H) + Moving(Before, After, W / 2, H / 2, W, H);
    // Only the exact colour counts; a pixel of the window that something is blended over does not.
    const auto MagentaPixels = std::count(After.Pixels.begin(), After.Pixels.end(), Magenta);
    std::printf("size %dx%d moving %d magenta %td\n", W, H, Quarters, MagentaPixels);
    return 0;
}

} // namespace

// Ends with 0 when the command succeeded, 1 when it threw, with the reason on stderr, and 2 for a
// command line it does not know.
int main(int Argc, char** Argv) {
    try {
        if (Argc == 2 && std::strcmp(Argv[1], "window") == 0) return ShowWindow();
        if (Argc == 2 && std::strcmp(Argv[1], "pointer") == 0) return MovePointer();
        if (Argc == 4 && std::strcmp(Argv[1], "look") == 0) return Look(Argv[2], Argv[3]);
        std::fputs("usage: wayland-test-client window | pointer | look A.png B.png\n", stderr);
        return 2;
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "wayland-test-client: %s\n", Error.what());
        return 1;
    }
}
