// SPDX-License-Identifier: MIT
#pragma once
// What a window or a screen shows, as the saver's tests look at it.

#include <cstddef>
#include <cstdint>
#include <set>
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
