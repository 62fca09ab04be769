// SPDX-License-Identifier: MIT
#include "saver/WaylandSurface.h"

#include "base/Errors.h"
#include "gfx/SmallText.h"
#include "scene/Scene.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

// The box's pixels are 32-bit words 0xFFRRGGBB, which XRGB8888 takes as they are.
static_assert(std::endian::native == std::endian::little, "pixels are shared as little-endian words");

namespace {

// Labels the shared memory file, the layer surface's namespace, and a window's title and app id.
const char* const Name = "tumblewisp-saver";
constexpr std::chrono::milliseconds TickInterval(Scene::TickInterval);
// One on show, one drawn, and one the compositor may still be reading.
constexpr size_t MaxBuffers = 3;
// Where the frame rate shows, in surface pixels from the bottom-left corner.
constexpr int TextMargin = 6;

// A new file in memory of Size bytes, zeroed, that the compositor can map too.
int SharedFile(size_t Size) {
    const int Descriptor = memfd_create(Name, MFD_CLOEXEC);
    if (Descriptor < 0) throw Exception(std::string("cannot make shared memory: ") + std::strerror(errno));
    // A memfd starts empty, and the bytes it grows by read as zero, so a new buffer is black. 1920
    // x 1080 pixels take 1920 * 4 * 1080 = 8294400 bytes.
    if (ftruncate(Descriptor, static_cast<off_t>(Size)) != 0) {
        close(Descriptor);
        throw std::bad_alloc();
    }
    return Descriptor;
}

// On failure the descriptor is closed here: the caller is still initialising its members, so its
// destructor would not run.
void* Map(int Descriptor, size_t Size) {
    void* Data = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, Descriptor, 0);
    if (Data == MAP_FAILED) {
        close(Descriptor);
        throw std::bad_alloc();
    }
    return Data;
}

} // namespace

// The members are initialised in the order the class declares them, and each needs the ones
// before: the size reads FWidth through BytesPerLine, the file needs the size, the mapping the
// file, and the surface the mapping.
TShmBuffer::TShmBuffer(wl_shm* Shm, int Width, int Height)
    : FWidth(Width), FHeight(Height), FSize(BytesPerLine() * static_cast<size_t>(Height)),
      FDescriptor(SharedFile(FSize)), FData(Map(FDescriptor, FSize)),
      FSurface(Width, Height, static_cast<uint32_t*>(FData)) {
    wl_shm_pool* Pool = wl_shm_create_pool(Shm, FDescriptor, static_cast<int32_t>(FSize));
    FBuffer.reset(wl_shm_pool_create_buffer(Pool, 0, Width, Height, static_cast<int32_t>(BytesPerLine()),
                                            WL_SHM_FORMAT_XRGB8888));
    // The buffer keeps the pool's memory, which the compositor maps from the descriptor sent.
    wl_shm_pool_destroy(Pool);
    // The mapping outlives the descriptor, and libwayland has queued a duplicate of its own to
    // send, so closing is fine even before the request is flushed.
    close(FDescriptor);
    static const wl_buffer_listener Listener = {
        .release = [](void* Data, wl_buffer*) { Listening<TShmBuffer>(Data).Busy = false; },
    };
    // The listener keeps this address, so a buffer must never move; FBuffers therefore holds
    // pointers.
    wl_buffer_add_listener(FBuffer.get(), &Listener, this);
}

TShmBuffer::~TShmBuffer() {
    // The proxy goes first, so that no release event can reach a buffer whose memory is gone.
    FBuffer.reset();
    munmap(FData, FSize);
}

TWaylandSurface::TWaylandSurface(TWaylandDisplay& Display, TSurfaceKind Kind, const TWaylandOutput* Output,
                                 const TSceneSettings& Settings, bool ShowFps)
    : FDisplay(Display), FOutputId(Output ? Output->Id : 0),
      FScene(Settings, ShowFps) {
    FSurface.reset(wl_compositor_create_surface(Display.Compositor()));
    static const wl_surface_listener Listener = {
        .enter = [](void* Data, wl_surface*,
                    wl_output* Output) { Listening<TWaylandSurface>(Data).FEntered.push_back(Output); },
        .leave = [](void* Data, wl_surface*,
                    wl_output* Output) { std::erase(Listening<TWaylandSurface>(Data).FEntered, Output); },
    };
    wl_surface_add_listener(FSurface.get(), &Listener, this);
    // The two layer kinds dereference Output, so it must not be null for them; a window accepts
    // null.
    switch (Kind) {
    case TSurfaceKind::Background:
        MakeLayer(Display.LayerShell(), *Output, ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND);
        break;
    case TSurfaceKind::Overlay: MakeLayer(Display.LayerShell(), *Output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY); break;
    case TSurfaceKind::Window: MakeWindow(Display.WindowManager(), Output, false); break;
    case TSurfaceKind::FullscreenWindow: MakeWindow(Display.WindowManager(), Output, true); break;
    }
    // The first commit, without a picture, asks the compositor for the surface's size.
    wl_surface_commit(FSurface.get());
}

void TWaylandSurface::MakeLayer(zwlr_layer_shell_v1* Shell, const TWaylandOutput& Output, uint32_t Layer) {
    static const zwlr_layer_surface_v1_listener Listener = {
        .configure = [](void* Data, zwlr_layer_surface_v1* Layer, uint32_t Serial, uint32_t Width, uint32_t Height) {
            zwlr_layer_surface_v1_ack_configure(Layer, Serial);
            Listening<TWaylandSurface>(Data).Configured(static_cast<int>(Width), static_cast<int>(Height));
        },
        .closed = [](void* Data, zwlr_layer_surface_v1*) { Listening<TWaylandSurface>(Data).FClosed = true; },
    };
    // No size is requested, which the protocol allows only because opposite edges are anchored
    // below; the compositor then picks the size and sends it in configure.
    FLayer.reset(zwlr_layer_shell_v1_get_layer_surface(Shell, FSurface.get(), Output.Output.get(), Layer, Name));
    zwlr_layer_surface_v1_add_listener(FLayer.get(), &Listener, this);
    // The whole output, under panels too, and the keyboard left to whoever has it (a locker).
    zwlr_layer_surface_v1_set_anchor(FLayer.get(),
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM
                                         | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(FLayer.get(), -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(FLayer.get(),
                                                     ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
}

// A window's size arrives in two steps: the toplevel's configure stores it, then the xdg_surface's
// configure ends the sequence, is acknowledged and passes the stored size to Configured. Drawing
// starts only after the second.
void TWaylandSurface::MakeWindow(xdg_wm_base* Manager, const TWaylandOutput* Output, bool Fullscreen) {
    static const xdg_surface_listener SurfaceListener = {
        .configure = [](void* Data, xdg_surface* Shell, uint32_t Serial) {
            xdg_surface_ack_configure(Shell, Serial);
            TWaylandSurface& Surface = Listening<TWaylandSurface>(Data);
            Surface.Configured(Surface.FWidth, Surface.FHeight);
        },
    };
    static const xdg_toplevel_listener ToplevelListener = {
        .configure = [](void* Data, xdg_toplevel*, int32_t Width, int32_t Height, wl_array*) {
            // No size asked for: the window keeps the one it has.
            if (Width <= 0 || Height <= 0) return;
            Listening<TWaylandSurface>(Data).FWidth = Width;
            Listening<TWaylandSurface>(Data).FHeight = Height;
        },
        .close = [](void* Data, xdg_toplevel*) { Listening<TWaylandSurface>(Data).FClosed = true; },
        .configure_bounds = IgnoreEvent,
        .wm_capabilities = IgnoreEvent,
    };
    // Set before any event, since the first configure may leave the size to the client by sending
    // 0 x 0.
    FWidth = Scene::Width;
    FHeight = Scene::Height;
    FXdgSurface.reset(xdg_wm_base_get_xdg_surface(Manager, FSurface.get()));
    xdg_surface_add_listener(FXdgSurface.get(), &SurfaceListener, this);
    FToplevel.reset(xdg_surface_get_toplevel(FXdgSurface.get()));
    xdg_toplevel_add_listener(FToplevel.get(), &ToplevelListener, this);
    xdg_toplevel_set_title(FToplevel.get(), Name);
    xdg_toplevel_set_app_id(FToplevel.get(), Name);
    if (Fullscreen) xdg_toplevel_set_fullscreen(FToplevel.get(), Output ? Output->Output.get() : nullptr);
}

// Sizes are raised to at least 1, because a buffer without pixels is a protocol error. Nothing is
// drawn here: the next Draw picks up the size, and FreeBuffer replaces the buffers that no longer
// fit.
void TWaylandSurface::Configured(int Width, int Height) {
    FWidth = std::max(Width, 1);
    FHeight = std::max(Height, 1);
    FConfigured = true;
}

std::optional<TWaylandSurface::TClock::time_point> TWaylandSurface::Due() const {
    // Room for another buffer counts as a free one, since FreeBuffer can make it: two busy buffers
    // still allow a frame, three do not.
    const bool BufferFree =
        FBuffers.size() < MaxBuffers || std::ranges::any_of(FBuffers, [](const auto& Buffer) { return !Buffer->Busy; });
    // Draw checks none of this itself, so it must be called only when a time is returned.
    // Otherwise it could replace a pending callback or exceed MaxBuffers.
    if (!FConfigured || FClosed || FFrameCallback || !BufferFree) return std::nullopt;
    return FDue;
}

int TWaylandSurface::Scale() const {
    // Stays 1 when no output is known, as for a window that has not entered one yet.
    int Largest = 1;
    if (FLayer) {
        for (const auto& Output : FDisplay.Outputs())
            if (Output->Id == FOutputId) Largest = Output->Scale;
        return Largest;
    }
    // A window across outputs of scale 1 and 2 is drawn at 2, and the compositor reduces it on the
    // first.
    for (const wl_output* Entered : FEntered)
        if (const TWaylandOutput* Output = FDisplay.OutputOf(Entered)) Largest = std::max(Largest, Output->Scale);
    return Largest;
}

TShmBuffer* TWaylandSurface::FreeBuffer(int Width, int Height) {
    // Busy buffers of an old size stay until a later call finds them released. After this, each
    // idle buffer left has the right size, so the loop below need not compare.
    std::erase_if(FBuffers, [&](const auto& Buffer) {
        return !Buffer->Busy && (Buffer->Width() != Width || Buffer->Height() != Height);
    });
    for (const auto& Buffer : FBuffers)
        if (!Buffer->Busy) return Buffer.get();
    FBuffers.push_back(std::make_unique<TShmBuffer>(FDisplay.Shm(), Width, Height));
    return FBuffers.back().get();
}

void TWaylandSurface::Show(const TSceneLayout& Layout, TShmBuffer& Buffer) {
    // A box that fills the buffer exactly is painted straight into it, without a copy. A smaller
    // box goes through FBox even unscaled, as it has to be placed at Left, Top.
    if (Layout.Enlarge == 1 && Layout.Reduce == 1 && Layout.BoxWidth == Buffer.Width()
        && Layout.BoxHeight == Buffer.Height()) {
        FScene.Paint(Buffer.Surface());
        return;
    }
    if (!FBox || FBox->Width() != Layout.BoxWidth || FBox->Height() != Layout.BoxHeight)
        FBox = std::make_unique<TSurface>(Layout.BoxWidth, Layout.BoxHeight);
    FScene.Paint(*FBox);
    // The start is Top whole lines plus Left pixels: in a buffer 1920 wide, Left 10 and Top 5 give
    // 5 * 7680 + 4 * 10 = 38440 bytes.
    ShowScaled(*FBox, Layout,
               Buffer.Data() + Buffer.BytesPerLine() * static_cast<size_t>(Layout.Top)
                   + sizeof(uint32_t) * static_cast<size_t>(Layout.Left),
               Buffer.BytesPerLine());
}

// Each call ticks the scene once, so the scene stands still while the compositor withholds its
// go-ahead. With an interval of 40 ms, a frame due at 100 and drawn at 105 makes the next due at
// 140; drawn at 170, it makes the next due at 170, with no backlog.
void TWaylandSurface::Draw() {
    static const wl_callback_listener FrameListener = {
        .done = [](void* Data, wl_callback*, uint32_t) { Listening<TWaylandSurface>(Data).FFrameCallback.reset(); },
    };
    // Whole pixels of the output's own, so that a HiDPI screen shows the squares sharp.
    const int Scale = this->Scale();
    // A 1280 x 720 surface at scale 2 gets a 2560 x 1440 buffer. The protocol wants buffer sides
    // divisible by the scale, which this product ensures.
    const int Width = FWidth * Scale;
    const int Height = FHeight * Scale;
    TShmBuffer& Buffer = *FreeBuffer(Width, Height);
    const TSceneLayout& Layout = FScene.Tick(Width, Height);
    Show(Layout, Buffer);
    // Drawn after the picture so that it lies on top, and into the buffer rather than the box, so
    // that its size follows the output's scale and not the layout's.
    if (const std::string Overlay = FScene.Overlay(); !Overlay.empty())
        DrawSmallText(Buffer.Surface(), TextMargin * Scale, Height - TextMargin * Scale, Overlay, Scale);
    wl_surface_set_buffer_scale(FSurface.get(), Scale);
    wl_surface_attach(FSurface.get(), Buffer.Buffer(), 0, 0);
    // The swarm and the worm change the picture all over: every frame is new throughout.
    wl_surface_damage(FSurface.get(), 0, 0, INT32_MAX, INT32_MAX);
    // Requested before the commit, because the callback belongs to the state that commit applies.
    // Until it fires and the listener clears it, Due returns nothing.
    FFrameCallback.reset(wl_surface_frame(FSurface.get()));
    wl_callback_add_listener(FFrameCallback.get(), &FrameListener, this);
    wl_surface_commit(FSurface.get());
    // From here the compositor may read the pixels; only its release event makes the buffer
    // available to FreeBuffer again.
    Buffer.Busy = true;
    // A late frame puts the next one off rather than hurrying to catch up.
    FDue = std::max(FDue + TickInterval, TClock::now());
}
