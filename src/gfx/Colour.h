// SPDX-License-Identifier: MIT
#pragma once
// The two orders a colour's channels come in. A TColour, as colours are chosen, kept and put in
// palettes, is 0x00BBGGRR: red in the lowest byte. A screen pixel, as the surfaces, the window and
// the encoders hold it, is 0xAARRGGBB: blue in the lowest byte. TRgb names the channels between them.

#include <cstdint>

using TColour = uint32_t;

struct TRgb {
    uint8_t Red;
    uint8_t Green;
    uint8_t Blue;
};

constexpr TRgb RgbOf(TColour Colour) {
    return {static_cast<uint8_t>(Colour), static_cast<uint8_t>(Colour >> 8), static_cast<uint8_t>(Colour >> 16)};
}

constexpr TColour ColourOf(TRgb Rgb) {
    return static_cast<TColour>(Rgb.Red | Rgb.Green << 8 | Rgb.Blue << 16);
}

constexpr TRgb RgbOfPixel(uint32_t Pixel) {
    return {static_cast<uint8_t>(Pixel >> 16), static_cast<uint8_t>(Pixel >> 8), static_cast<uint8_t>(Pixel)};
}

// Opaque: alpha 0xFF.
constexpr uint32_t PixelOf(TRgb Rgb) {
    return 0xFF000000 | static_cast<uint32_t>(Rgb.Red << 16 | Rgb.Green << 8 | Rgb.Blue);
}

constexpr uint32_t PixelOf(TColour Colour) {
    return PixelOf(RgbOf(Colour));
}

constexpr TColour ColourOfPixel(uint32_t Pixel) {
    return ColourOf(RgbOfPixel(Pixel));
}
