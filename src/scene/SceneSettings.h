// SPDX-License-Identifier: MIT
#pragma once
// The six slider positions kept in the settings file: their keys, ranges and scales, so that
// every program reads exactly what the main window writes.

#include "system/IniFile.h"
#include "scene/Scene.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// One slider as the settings file keeps it: a whole position, the value being position / Scale.
struct TSliderSetting {
    const char* Key;
    const char* Option;  // the command-line option of the programs without the main window
    int32_t Min;
    int32_t Max;
    double Scale;
    const char* Help;  // what the position sets, for the options' help
    const char* Unit;  // what one step of the position is worth, "" for a whole one
    const char* Label;      // the slider's name on XScreenSaver's settings page and in the saver's man page
    const char* LowLabel;   // the page's words at either end of the slider
    const char* HighLabel;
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
// The positions the main window beside this program starts from: from the settings file it reads
// (the user's saved settings, else the first settings installed with it), else the design positions.
TSliderPositions WindowStartPositions();
// The parameters that the positions stand for.
TSceneSettings SettingsFromPositions(const TSliderPositions& Positions);

// The slider options' lines of a help text, one an option: "  --count N  ball count, 2 to 2000".
std::string SliderOptionsHelp();
// The index in SliderSettings of the slider that Option ("--count", "--heat", ...) sets, if any.
std::optional<size_t> SliderOf(const std::string& Option);
// When Option names a slider ("--count", "--heat", ...), sets its position from Value and returns
// true; a value that is not a whole number within the slider's range raises an error saying so.
bool ApplySliderOption(const std::string& Option, const std::string& Value, TSliderPositions& Positions);
// A whole number from Min to Max, or an error that names Option and what it takes.
int64_t ParseWholeNumber(const std::string& Option, const std::string& Value, int64_t Min, int64_t Max);
