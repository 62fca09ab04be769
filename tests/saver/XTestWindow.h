// SPDX-License-Identifier: MIT
#pragma once
// Windows and screenshots for the saver's tests, straight from Xlib, as another client would see them.

#include "Shot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

// The window's id as --window-id takes it.
inline std::string Id(Window Shown) {
    // Room for "0x", the 16 hex digits of a 64-bit id and the closing zero.
    char Text[32];
    std::snprintf(Text, sizeof Text, "0x%lx", Shown);
    return Text;
}

// Black and without a border, so any lit pixel in a shot of it was drawn by someone else.
inline Window CreateTestWindow(Display* Display, int Width, int Height) {
    const int Screen = DefaultScreen(Display);
    const Window Created = XCreateSimpleWindow(Display, RootWindow(Display, Screen), 0, 0, Width, Height, 0,
                                               BlackPixel(Display, Screen), BlackPixel(Display, Screen));
    XStoreName(Display, Created, "saver test window");
    XMapWindow(Display, Created);
    // The server has handled the requests when this returns, so another client can use the id at
    // once.
    XSync(Display, False);
    return Created;
}

inline TShot TakeShot(Display* Display, Window Shown) {
    XWindowAttributes Attributes;
    if (!XGetWindowAttributes(Display, Shown, &Attributes)) throw std::runtime_error("no such window");
    XImage* Image = XGetImage(Display, Shown, 0, 0, Attributes.width, Attributes.height, AllPlanes, ZPixmap);
    if (!Image) throw std::runtime_error("XGetImage failed");
    TShot Shot{Attributes.width, Attributes.height, {}};
    Shot.Pixels.resize(static_cast<size_t>(Shot.Width) * Shot.Height);
    uint32_t* Pixel = Shot.Pixels.data();
    // XGetPixel copes with the image's byte order and row padding; the mask removes whatever the
    // visual keeps above the 24 colour bits.
    for (int Y = 0; Y < Shot.Height; ++Y)
        for (int X = 0; X < Shot.Width; ++X) *Pixel++ = static_cast<uint32_t>(XGetPixel(Image, X, Y)) & 0xFFFFFF;
    // Frees the pixel data together with the image.
    XDestroyImage(Image);
    return Shot;
}
