/*
 * Chooses one whole-number scale between the drawn box and the window, and copies the box into the
 * window's 32-bit pixels at that scale. LayoutFor sets the size the box must be drawn at;
 * ShowScaled then takes that box with the same layout and repeats or averages its pixels. The
 * copying loops run over the box's own size without checking the window's, so box, layout and
 * window memory have to belong together. Window pixels outside the scaled box are left as they
 * were.
 */
#include "SceneLayout.h"

#include "Scene.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t LargestReduction = 8;

// Rounds up for A of zero or more and B above zero: 1000 by 300 gives 1299 / 300 = 4.
int32_t CeilDiv(int32_t A, int32_t B) {
    return (A + B - 1) / B;
}

uint32_t* Row(uint8_t* Window, size_t BytesPerLine, int64_t Y) {
    return reinterpret_cast<uint32_t*>(Window + BytesPerLine * static_cast<size_t>(Y));
}

void ShowEnlarged(const TSurface& Box, const TSceneLayout& Layout, uint8_t* Window, size_t BytesPerLine) {
    const int32_t K = Layout.Enlarge;
    for (int32_t Y = 0; Y < Box.Height(); ++Y) {
        const uint32_t* Source = Box.Bits() + static_cast<size_t>(Y) * Box.Width();
        // With Top 5 and K 3, box row 2 starts at window row 11 and fills rows 11 to 13.
        const int64_t FirstRow = Layout.Top + int64_t{Y} * K;
        uint32_t* Dest = Row(Window, BytesPerLine, FirstRow) + Layout.Left;
        for (int32_t X = 0; X < Box.Width(); ++X) std::fill_n(Dest + int64_t{X} * K, K, Source[X]);
        // The other rows of the same box row are copies of the first.
        for (int32_t Copy = 1; Copy < K; ++Copy)
            std::memcpy(Row(Window, BytesPerLine, FirstRow + Copy) + Layout.Left, Dest,
                        sizeof(uint32_t) * Box.Width() * K);
    }
}

// Each window pixel is the mean of its block, channel by channel, so thin lines stay visible.
void ShowReduced(const TSurface& Box, const TSceneLayout& Layout, uint8_t* Window, size_t BytesPerLine) {
    const int32_t D = Layout.Reduce;
    const int32_t Width = Box.Width() / D;
    // Starting each sum at half the divisor rounds the mean to the nearest value: with D 2, a
    // channel sum of 7 becomes 9 / 4 = 2 instead of 1.
    const uint32_t Half = static_cast<uint32_t>(D * D) / 2;
    for (int32_t Y = 0; Y < Box.Height() / D; ++Y) {
        uint32_t* Dest = Row(Window, BytesPerLine, Layout.Top + Y) + Layout.Left;
        for (int32_t X = 0; X < Width; ++X) {
            uint32_t Red = Half, Green = Half, Blue = Half;
            for (int32_t By = 0; By < D; ++By) {
                const uint32_t* Source = Box.Bits() + static_cast<size_t>(Y * D + By) * Box.Width() + X * D;
                for (int32_t Bx = 0; Bx < D; ++Bx) {
                    Red += (Source[Bx] >> 16) & 0xFF;
                    Green += (Source[Bx] >> 8) & 0xFF;
                    Blue += Source[Bx] & 0xFF;
                }
            }
            const uint32_t Count = static_cast<uint32_t>(D * D);
            Dest[X] = 0xFF000000 | (Red / Count) << 16 | (Green / Count) << 8 | Blue / Count;
        }
    }
}

} // namespace

TSceneLayout LayoutFor(int32_t WindowWidth, int32_t WindowHeight) {
    TSceneLayout Layout;
    if (WindowWidth >= Scene::Width && WindowHeight >= Scene::Height) {
        // The smaller ratio lets both sides fit; the box then grows to take up the rest of the
        // window.
        Layout.Enlarge = std::min(WindowWidth / Scene::Width, WindowHeight / Scene::Height);
        Layout.BoxWidth = WindowWidth / Layout.Enlarge;
        Layout.BoxHeight = WindowHeight / Layout.Enlarge;
        // What division left over is less than one enlarged pixel a side: 1001 pixels at scale 2
        // leave 1, so Left is 0.
        Layout.Left = (WindowWidth - Layout.BoxWidth * Layout.Enlarge) / 2;
        Layout.Top = (WindowHeight - Layout.BoxHeight * Layout.Enlarge) / 2;
    } else {
        // The larger ratio keeps the box at least the scene's size both ways, until
        // LargestReduction caps it.
        const int32_t Needed = std::max(CeilDiv(Scene::Width, WindowWidth), CeilDiv(Scene::Height, WindowHeight));
        Layout.Reduce = std::min(Needed, LargestReduction);
        Layout.BoxWidth = WindowWidth * Layout.Reduce;
        Layout.BoxHeight = WindowHeight * Layout.Reduce;
    }
    return Layout;
}

void ShowScaled(const TSurface& Box, const TSceneLayout& Layout, uint8_t* Window, size_t BytesPerLine) {
    if (Layout.Reduce > 1)
        ShowReduced(Box, Layout, Window, BytesPerLine);
    else
        ShowEnlarged(Box, Layout, Window, BytesPerLine);
}
