// SPDX-License-Identifier: MIT
#pragma once
// Colour tables of palette-indexed pictures, with a fast way from any colour to its nearest entry.

#include "gfx/Colour.h"

#include <cstdint>
#include <span>
#include <vector>

class TPalette {
public:
    explicit TPalette(std::vector<TColour> Colours);

    int32_t Count() const { return static_cast<int32_t>(FColours.size()); }
    TColour Colour(int32_t Index) const { return FColours[static_cast<std::size_t>(Index)]; }
    // The nearest entry to Colour, from a table rather than a search.
    uint8_t IndexOf(TColour Colour) const { return FNearest[KeyOfColour(Colour)]; }
    // The same for a screen pixel 0x..RRGGBB, the surfaces' own order.
    uint8_t IndexOfPixel(uint32_t Pixel) const { return FNearest[KeyOfPixel(Pixel)]; }

private:
    // The top six bits of each channel: 2^18 table entries, one byte each.
    static uint32_t KeyOfColour(TColour Colour) {
        return (Colour >> 2 & 0x3F) << 12 | (Colour >> 10 & 0x3F) << 6 | (Colour >> 18 & 0x3F);
    }
    static uint32_t KeyOfPixel(uint32_t Pixel) {
        return (Pixel >> 6 & 0x3F000) | (Pixel >> 4 & 0xFC0) | (Pixel >> 2 & 0x3F);
    }

    std::vector<TColour> FColours;
    std::vector<uint8_t> FNearest;
};

// Black and white, for 1-bit pictures.
const TPalette& MonochromePalette();
// The sixteen colours of the classic VGA screen, for 4-bit pictures.
const TPalette& SixteenColourPalette();
// Black, each hue darkened along its own line to black in 24 steps, and a 4 × 4 × 4 cube for
// every other colour: 256 entries for 8 hues.
TPalette ShadePalette(std::span<const TColour> Hues);
