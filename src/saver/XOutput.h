// SPDX-License-Identifier: MIT
#pragma once
// The saver's side of the X server: the window it draws into, the picture handed over in the
// server's pixel format, and the errors and events that tell it the window has gone.

#include "gfx/Canvas.h"
#include "saver/SaverOptions.h"
#include "scene/SceneLayout.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Asked between the pieces of a long step: true ends the step there, the rest left undone.
using TStopCheck = std::function<bool()>;

// A picture of one size, in memory the server reads itself (MIT-SHM) when it can attach
// it, else sent with every put. Black until drawn.
class TXImage {
public:
    TXImage(Display* Display, Visual* Visual, int Depth, int Width, int Height);
    ~TXImage();
    TXImage(const TXImage&) = delete;
    TXImage& operator=(const TXImage&) = delete;

    int Width() const { return FImage->width; }
    int Height() const { return FImage->height; }
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(FImage->data); }
    size_t BytesPerLine() const { return static_cast<size_t>(FImage->bytes_per_line); }
    // Puts rows [FirstRow, EndRow) of the picture where they show with its top-left corner at
    // Left, Top of Target.
    void Put(Drawable Target, GC Gc, int Left, int Top, int FirstRow, int EndRow);

private:
    void AttachShared(Visual* Visual, int Depth, int Width, int Height);
    void CreatePlain(Visual* Visual, int Depth, int Width, int Height);
    void Release();

    Display* FDisplay;
    XImage* FImage = nullptr;
    XShmSegmentInfo FSegment{};
    bool FShared = false;
};

// The box's pixels kept in the server, from where RENDER draws them enlarged onto the window:
// only the box crosses over, not the picture Enlarge x Enlarge times its size.
class TXServerBox {
public:
    TXServerBox(Display* Display, Drawable Window, int Depth, XRenderPictFormat* Format, int Width, int Height);
    ~TXServerBox();
    TXServerBox(const TXServerBox&) = delete;
    TXServerBox& operator=(const TXServerBox&) = delete;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Where the box's pixels are put.
    Pixmap Pixels() const { return FPixels; }
    // Draws rows [FirstRow, EndRow) of the box enlarged onto Target, each pixel a block of
    // Enlarge x Enlarge, where they show with its top-left at Left, Top.
    void DrawEnlarged(Picture Target, int Enlarge, int Left, int Top, int FirstRow, int EndRow);

private:
    Display* FDisplay;
    int FWidth;
    int FHeight;
    Pixmap FPixels;
    Picture FPicture;
    int FEnlarge = 1;
};

// The display and the window that Options name; a window of its own is created, mapped and
// destroyed again. The process's X error handlers are its own from here on.
class TXOutput {
public:
    explicit TXOutput(const TSaverOptions& Options);
    ~TXOutput();
    TXOutput(const TXOutput&) = delete;
    TXOutput& operator=(const TXOutput&) = delete;

    // What poll waits on for events.
    int ConnectionFd() const;
    // Takes the events that have arrived; false once the window is destroyed or closed.
    bool HandleEvents();
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // True when the server enlarges the box itself (it has RENDER); else the saver does.
    bool ServerEnlarges() const { return FWindowPicture != 0; }
    // Where to paint the box of Layout: straight into the picture handed to the server when that
    // is the box as it is (nothing to enlarge, or the server enlarges it), else a surface of its own.
    TSurface& Box(const TSceneLayout& Layout);
    // Shows the box painted into Box(Layout) as Layout places it, the rest of the window black and
    // Overlay's text in the bottom-left corner, and waits until the server has done it all, so the
    // box can be painted again. An X error other than the window's loss raises an error with its text.
    // A frame in pictures just made goes in bands of rows, and Stopped is asked after each: the
    // first touch of their memory, and of a huge window's, takes seconds. Later frames go whole, so
    // that no one sees half a frame.
    void Show(const TSceneLayout& Layout, const std::string& Overlay, const TStopCheck& Stopped);

private:
    Window TargetWindow(const TSaverOptions& Options);
    Window CreateOwnWindow();
    void PrepareEnlarging();
    // True when the server is handed the box of Layout as it is.
    bool HandsOverBox(const TSceneLayout& Layout) const;
    // A picture of Width x Height pixels; a new, black one when the size changes.
    TXImage& Image(int Width, int Height);
    TXServerBox& ServerBox(int Width, int Height);
    // Enlarges or reduces the rows of the box that make rows [FirstRow, EndRow) of the picture.
    void ScaleRows(const TSceneLayout& Layout, int FirstRow, int EndRow);
    // These three return true when Stopped ended them.
    bool FillAround(const TSceneLayout& Layout, const TStopCheck& Stopped);
    bool FillInBands(int Left, int Top, int Right, int Bottom, const TStopCheck& Stopped);
    // In a frame of fresh pictures, waits until the server has done what it was sent, then asks Stopped.
    bool StopAfterServer(const TStopCheck& Stopped);

    Display* FDisplay;
    Window FWindow = 0;
    bool FOwnWindow = false;
    Atom FDeleteWindow = 0;
    Visual* FVisual = nullptr;
    int FDepth = 0;
    int FWidth = 0;
    int FHeight = 0;
    GC FGc = nullptr;
    bool FClosed = false;
    std::unique_ptr<TXImage> FImage;
    // The box over FImage's pixels, when they are handed over as they are; else the box apart.
    std::unique_ptr<TSurface> FImageBox;
    std::unique_ptr<TSurface> FOwnBox;
    // The window as RENDER draws on it, and the format of its pixels; 0 without RENDER.
    Picture FWindowPicture = 0;
    XRenderPictFormat* FFormat = nullptr;
    std::unique_ptr<TXServerBox> FServerBox;
    // True until a frame in the present pictures has been shown whole.
    bool FFreshPictures = true;
};
