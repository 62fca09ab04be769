// SPDX-License-Identifier: MIT
#include "scene/SceneLayout.h"

#include "base/Errors.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t LargestReduction = 8;
// An 8K screen's pixels.
constexpr int64_t LargestPicture = int64_t{7680} * 4320;
constexpr int64_t LargestBox = int64_t{32} * Scene::Width * Scene::Height;

int32_t CeilDiv(int32_t A, int32_t B) {
    return (A + B - 1) / B;
}

uint32_t* Row(uint8_t* Picture, size_t BytesPerLine, int64_t Y) {
    return reinterpret_cast<uint32_t*>(Picture + BytesPerLine * static_cast<size_t>(Y));
}

// Each pixel of Source as K pixels of Dest; a factor known when compiled makes a loop of stores.
template <int32_t K>
void WidenRow(const uint32_t* Source, int32_t Width, uint32_t* Dest) {
    for (int32_t X = 0; X < Width; ++X)
        for (int32_t Copy = 0; Copy < K; ++Copy) Dest[X * K + Copy] = Source[X];
}

void WidenRow(const uint32_t* Source, int32_t Width, int32_t K, uint32_t* Dest) {
    switch (K) {
    case 1: std::memcpy(Dest, Source, sizeof(uint32_t) * static_cast<size_t>(Width)); return;
    case 2: WidenRow<2>(Source, Width, Dest); return;
    case 3: WidenRow<3>(Source, Width, Dest); return;
    case 4: WidenRow<4>(Source, Width, Dest); return;
    default:
        for (int32_t X = 0; X < Width; ++X) std::fill_n(Dest + int64_t{X} * K, K, Source[X]);
    }
}

// Each box row widened once into the picture, then that row copied into the K - 1 rows below it.
void ShowEnlarged(const TSurface& Box, const TSceneLayout& Layout, uint8_t* Picture, size_t BytesPerLine) {
    const int32_t K = Layout.Enlarge;
    const size_t RowBytes = sizeof(uint32_t) * static_cast<size_t>(Box.Width()) * static_cast<size_t>(K);
    for (int32_t Y = 0; Y < Box.Height(); ++Y) {
        const int64_t FirstRow = int64_t{Y} * K;
        uint32_t* Dest = Row(Picture, BytesPerLine, FirstRow);
        WidenRow(Box.Bits() + static_cast<size_t>(Y) * Box.Width(), Box.Width(), K, Dest);
        for (int32_t Copy = 1; Copy < K; ++Copy) std::memcpy(Row(Picture, BytesPerLine, FirstRow + Copy), Dest, RowBytes);
    }
}

// Each window pixel is the mean of its block, channel by channel, so thin lines stay visible.
void ShowReduced(const TSurface& Box, const TSceneLayout& Layout, uint8_t* Picture, size_t BytesPerLine) {
    const int32_t D = Layout.Reduce;
    const int32_t Width = Box.Width() / D;
    const uint32_t Half = static_cast<uint32_t>(D * D) / 2;
    for (int32_t Y = 0; Y < Box.Height() / D; ++Y) {
        uint32_t* Dest = Row(Picture, BytesPerLine, Y);
        for (int32_t X = 0; X < Width; ++X) {
            uint32_t Red = Half, Green = Half, Blue = Half;
            for (int32_t By = 0; By < D; ++By) {
                const uint32_t* Source = Box.Bits() + static_cast<size_t>(Y * D + By) * Box.Width() + X * D;
                for (int32_t Bx = 0; Bx < D; ++Bx) {
                    const TRgb Rgb = RgbOfPixel(Source[Bx]);
                    Red += Rgb.Red;
                    Green += Rgb.Green;
                    Blue += Rgb.Blue;
                }
            }
            const uint32_t Count = static_cast<uint32_t>(D * D);
            Dest[X] = PixelOf(TRgb{static_cast<uint8_t>(Red / Count), static_cast<uint8_t>(Green / Count),
                                   static_cast<uint8_t>(Blue / Count)});
        }
    }
}

// The box and its factor for a drawn area of Width x Height, the picture at its top-left.
TSceneLayout Fit(int32_t Width, int32_t Height) {
    TSceneLayout Layout;
    if (Width >= Scene::Width && Height >= Scene::Height) {
        Layout.Enlarge = std::min(Width / Scene::Width, Height / Scene::Height);
        Layout.BoxWidth = Width / Layout.Enlarge;
        Layout.BoxHeight = Height / Layout.Enlarge;
    } else {
        const int32_t Needed = std::max(CeilDiv(Scene::Width, Width), CeilDiv(Scene::Height, Height));
        Layout.Reduce = std::min(Needed, LargestReduction);
        Layout.BoxWidth = Width * Layout.Reduce;
        Layout.BoxHeight = Height * Layout.Reduce;
    }
    return Layout;
}

int32_t Scaled(int32_t Length, double Factor) {
    return std::max(1, static_cast<int32_t>(Length * Factor));
}

} // namespace

TSceneLayout LayoutFor(int32_t WindowWidth, int32_t WindowHeight) {
    // A window larger than the largest picture draws the middle part that fits, of its own shape.
    int32_t Width = WindowWidth;
    int32_t Height = WindowHeight;
    if (int64_t{Width} * Height > LargestPicture) {
        const double Factor = std::sqrt(static_cast<double>(LargestPicture) / (double{1} * Width * Height));
        Width = Scaled(Width, Factor);
        Height = Scaled(Height, Factor);
    }
    TSceneLayout Layout = Fit(Width, Height);
    // A shape so long that its box would be too large draws less of its long side.
    while (int64_t{Layout.BoxWidth} * Layout.BoxHeight > LargestBox) {
        const double Factor = static_cast<double>(LargestBox) / (double{1} * Layout.BoxWidth * Layout.BoxHeight);
        if (int64_t{Layout.BoxWidth} * Scene::Height > int64_t{Layout.BoxHeight} * Scene::Width)
            Width = Scaled(Width, Factor);
        else
            Height = Scaled(Height, Factor);
        Layout = Fit(Width, Height);
    }
    Layout.Left = (WindowWidth - Layout.PictureWidth()) / 2;
    Layout.Top = (WindowHeight - Layout.PictureHeight()) / 2;
    return Layout;
}

void ShowScaled(const TSurface& Box, const TSceneLayout& Layout, uint8_t* Picture, size_t BytesPerLine) {
    if (Layout.Reduce > 1)
        ShowReduced(Box, Layout, Picture, BytesPerLine);
    else
        ShowEnlarged(Box, Layout, Picture, BytesPerLine);
}

TZoom ZoomFor(int32_t Width, int32_t Height) {
    const double Factor = std::min(static_cast<double>(Width) / Scene::Width, static_cast<double>(Height) / Scene::Height);
    const int32_t SceneWidth = RoundToInt32(Scene::Width * Factor);
    const int32_t SceneHeight = RoundToInt32(Scene::Height * Factor);
    return {Factor, (Width - SceneWidth) / 2, (Height - SceneHeight) / 2};
}
