#pragma once
// The six slider positions kept in the settings file: their keys, ranges and scales, so that
// every program reads exactly what the main window writes.

#include "IniFile.h"
#include "Scene.h"

#include <array>
#include <cstdint>

// One slider as the settings file keeps it: a whole position, the value being position / Scale.
struct TSliderSetting {
    const char* Key;
    int32_t Min;
    int32_t Max;
    double Scale;
};

// The settings file's section.
extern const char* const SettingsSection;

// In the order the window loads and saves them: ball count, initial speed variation, size
// variation, heat, damping, gravity constant.
extern const std::array<TSliderSetting, 6> SliderSettings;

// Slider positions, in the order of SliderSettings.
using TSliderPositions = std::array<int32_t, 6>;

// The sliders' design positions, the lowest of each range: what a first start shows.
TSliderPositions DesignPositions();
// Each position from the file, clamped into its range; the given position where the file has none.
TSliderPositions ReadSliderPositions(const TIniFile& Ini, TSliderPositions Defaults);
// The parameters that the positions stand for.
TSceneSettings SettingsFromPositions(const TSliderPositions& Positions);
