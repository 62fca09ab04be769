// SPDX-License-Identifier: MIT
#pragma once
// Windows and screenshots for the saver's tests, straight from Xlib, as another client would see them.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// What a window shows, one 0xRRGGBB word a pixel, rows from the top.
struct TShot {
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels;

    uint32_t At(int X, int Y) const { return Pixels[static_cast<size_t>(Y) * Width + X]; }
    // Plain pointers here and in TakeShot: under the sanitizers the tests' own code is unoptimised,
    // and a call per pixel of a 4K window makes each look cost seconds.
    int LitPixels() const {
        int Count = 0;
        for (const uint32_t *Pixel = Pixels.data(), *End = Pixel + Pixels.size(); Pixel != End; ++Pixel)
            Count += *Pixel != 0;
        return Count;
    }
    // Lit pixels in the columns from Left and the rows from Top to the edges.
    int LitPixelsFrom(int Left, int Top) const { return LitPixelsIn(Left, Top, Width, Height); }
    // Lit pixels in the columns [Left, Right) and the rows [Top, Bottom).
    int LitPixelsIn(int Left, int Top, int Right, int Bottom) const {
        int Count = 0;
        for (int Y = Top; Y < Bottom; ++Y)
            for (int X = Left; X < Right; ++X) Count += At(X, Y) != 0;
        return Count;
    }
    size_t Colours() const { return std::set<uint32_t>(Pixels.begin(), Pixels.end()).size(); }
};

// The window's id as --window-id takes it.
inline std::string Id(Window Shown) {
    char Text[32];
    std::snprintf(Text, sizeof Text, "0x%lx", Shown);
    return Text;
}

inline Window CreateTestWindow(Display* Display, int Width, int Height) {
    const int Screen = DefaultScreen(Display);
    const Window Created = XCreateSimpleWindow(Display, RootWindow(Display, Screen), 0, 0, Width, Height, 0,
                                               BlackPixel(Display, Screen), BlackPixel(Display, Screen));
    XStoreName(Display, Created, "saver test window");
    XMapWindow(Display, Created);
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
    for (int Y = 0; Y < Shot.Height; ++Y)
        for (int X = 0; X < Shot.Width; ++X) *Pixel++ = static_cast<uint32_t>(XGetPixel(Image, X, Y)) & 0xFFFFFF;
    XDestroyImage(Image);
    return Shot;
}
