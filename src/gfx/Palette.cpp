// SPDX-License-Identifier: MIT
#include "gfx/Palette.h"

#include "base/Errors.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr uint32_t KeyCount = 1 << 18;
constexpr int32_t RayLevels = 24;
constexpr std::array<uint8_t, 4> CubeLevels = {0x00, 0x55, 0xAA, 0xFF};

// The middle of the 4 values of a channel that share six top bits.
int32_t CentreOf(int32_t TopBits) {
    return TopBits << 2 | 2;
}

// For every key, the entry nearest to the middle of the colours the key stands for, the first
// of equals. Blue varies fastest along the table, so one red-green pair's 64 keys are settled
// together, each entry adding its precomputed blue terms.
std::vector<uint8_t> NearestTable(const std::vector<TColour>& Colours) {
    constexpr int32_t Side = 64;
    std::vector<std::array<int32_t, Side>> BlueTerms(Colours.size());
    for (std::size_t I = 0; I < Colours.size(); ++I)
        for (int32_t Blue = 0; Blue < Side; ++Blue) {
            const int32_t D = CentreOf(Blue) - RgbOf(Colours[I]).Blue;
            BlueTerms[I][Blue] = D * D;
        }
    std::vector<uint8_t> Table(KeyCount);
    for (int32_t Red = 0; Red < Side; ++Red)
        for (int32_t Green = 0; Green < Side; ++Green) {
            std::array<int32_t, Side> Best;
            std::array<uint8_t, Side> Index{};
            Best.fill(std::numeric_limits<int32_t>::max());
            for (std::size_t I = 0; I < Colours.size(); ++I) {
                const int32_t DRed = CentreOf(Red) - RgbOf(Colours[I]).Red;
                const int32_t DGreen = CentreOf(Green) - RgbOf(Colours[I]).Green;
                const int32_t RedGreen = DRed * DRed + DGreen * DGreen;
                for (int32_t Blue = 0; Blue < Side; ++Blue) {
                    const int32_t D = RedGreen + BlueTerms[I][Blue];
                    const bool Nearer = D < Best[Blue];
                    Best[Blue] = Nearer ? D : Best[Blue];
                    Index[Blue] = Nearer ? static_cast<uint8_t>(I) : Index[Blue];
                }
            }
            std::copy(Index.begin(), Index.end(), Table.begin() + (Red << 12 | Green << 6));
        }
    return Table;
}

}  // namespace

TPalette ShadePalette(std::span<const TColour> Hues) {
    std::vector<TColour> Colours = {0};
    for (TColour Hue : Hues)
        for (int32_t Level = 1; Level <= RayLevels; ++Level) {
            const auto Shade = [&](uint8_t Channel) {
                return static_cast<uint8_t>(std::lround(Channel * Level / double{RayLevels}));
            };
            const TRgb Full = RgbOf(Hue);
            Colours.push_back(ColourOf({Shade(Full.Red), Shade(Full.Green), Shade(Full.Blue)}));
        }
    for (uint8_t Red : CubeLevels)
        for (uint8_t Green : CubeLevels)
            for (uint8_t Blue : CubeLevels)
                if (Red + Green + Blue > 0) Colours.push_back(ColourOf({Red, Green, Blue}));
    return TPalette(std::move(Colours));
}

TPalette::TPalette(std::vector<TColour> Colours) : FColours(std::move(Colours)) {
    if (FColours.empty() || FColours.size() > 256) throw ERangeError();
    FNearest = NearestTable(FColours);
    // An entry's own colour finds that entry, unless a later one shares its key.
    for (std::size_t I = 0; I < FColours.size(); ++I) FNearest[KeyOfColour(FColours[I])] = static_cast<uint8_t>(I);
}

const TPalette& MonochromePalette() {
    static const TPalette Palette({0x000000, 0xFFFFFF});
    return Palette;
}

const TPalette& SixteenColourPalette() {
    static const TPalette Palette({0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                                   0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF});
    return Palette;
}
