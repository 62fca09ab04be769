// SPDX-License-Identifier: MIT
#pragma once
// One picture of the saver on a Wayland compositor: a layer surface on an output, under the windows
// or over everything, or a window of its own, showing the scene at the saver's pace while the
// compositor asks for frames.

#include "gfx/Canvas.h"
#include "saver/SaverScene.h"
#include "saver/WaylandDisplay.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A picture in memory shared with the compositor, 32-bit pixels 0xXXRRGGBB, black until drawn.
class TShmBuffer {
public:
    TShmBuffer(wl_shm* Shm, int Width, int Height);
    ~TShmBuffer();
    TShmBuffer(const TShmBuffer&) = delete;
    TShmBuffer& operator=(const TShmBuffer&) = delete;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    uint8_t* Data() { return static_cast<uint8_t*>(FData); }
    size_t BytesPerLine() const { return static_cast<size_t>(FWidth) * sizeof(uint32_t); }
    // The whole picture as a surface to paint on.
    TSurface& Surface() { return FSurface; }
    wl_buffer* Buffer() const { return FBuffer.get(); }
    // True from its attaching until the compositor has let go of it.
    bool Busy = false;

private:
    int FWidth;
    int FHeight;
    size_t FSize;
    int FDescriptor;  // closed once the pool is made from it
    void* FData;
    TSurface FSurface;
    TWaylandObject<wl_buffer> FBuffer{nullptr, wl_buffer_destroy};
};

enum class TSurfaceKind { Background, Overlay, Window, FullscreenWindow };

class TWaylandSurface {
public:
    using TClock = std::chrono::steady_clock;

    // On Output, or where the compositor puts it when null (a window only).
    TWaylandSurface(TWaylandDisplay& Display, TSurfaceKind Kind, const TWaylandOutput* Output,
                    const TSceneSettings& Settings, bool ShowFps);
    TWaylandSurface(const TWaylandSurface&) = delete;
    TWaylandSurface& operator=(const TWaylandSurface&) = delete;

    // The registry id of the output it is on; 0 for a window the compositor placed.
    uint32_t OutputId() const { return FOutputId; }
    // True once the compositor has closed it, or its window's user has.
    bool Closed() const { return FClosed; }
    // When its next frame is due; none while it waits for the compositor's size or go-ahead.
    std::optional<TClock::time_point> Due() const;
    // Ticks the scene and hands the compositor its picture.
    void Draw();

private:
    void MakeLayer(zwlr_layer_shell_v1* Shell, const TWaylandOutput& Output, uint32_t Layer);
    void MakeWindow(xdg_wm_base* Manager, const TWaylandOutput* Output, bool Fullscreen);
    void Configured(int Width, int Height);
    // Pixels per surface pixel: the output's, or for a window the largest of the outputs it is on.
    int Scale() const;
    // A buffer of Width x Height that the compositor is not reading, made when none is.
    TShmBuffer* FreeBuffer(int Width, int Height);
    // Paints the scene and shows it in Buffer as Layout places it.
    void Show(const TSceneLayout& Layout, TShmBuffer& Buffer);

    TWaylandDisplay& FDisplay;
    uint32_t FOutputId = 0;
    // Before the surface, so that they go after it and its roles, in the reverse order.
    std::vector<std::unique_ptr<TShmBuffer>> FBuffers;
    TWaylandObject<wl_surface> FSurface{nullptr, wl_surface_destroy};
    TWaylandObject<zwlr_layer_surface_v1> FLayer{nullptr, zwlr_layer_surface_v1_destroy};
    TWaylandObject<xdg_surface> FXdgSurface{nullptr, xdg_surface_destroy};
    TWaylandObject<xdg_toplevel> FToplevel{nullptr, xdg_toplevel_destroy};
    TWaylandObject<wl_callback> FFrameCallback{nullptr, wl_callback_destroy};
    std::vector<wl_output*> FEntered;  // the outputs a window shows on
    int FWidth = 0;   // in surface pixels, as the compositor configured it
    int FHeight = 0;
    bool FConfigured = false;
    bool FClosed = false;
    TClock::time_point FDue = TClock::now();
    TSaverScene FScene;
    std::unique_ptr<TSurface> FBox;  // the box apart, when it is enlarged or reduced into the buffer
};
