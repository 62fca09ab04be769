// SPDX-License-Identifier: MIT
#include "scene/SceneSettings.h"

#include "base/Errors.h"
#include "system/ProgramFiles.h"

#include <algorithm>
#include <charconv>

namespace {

// Turns slider positions from the settings file or the command line into the scene's parameters.
// One table holds each slider's key, option, range and scale, and the functions go through it by
// index, so its order is also the order of every position array. Values from the file are clamped
// into range, while those from an option are refused when outside it.
const char* const MainProgramName = "tumblewisp";
// Where the help's descriptions start, after "  --gravity N".
constexpr size_t HelpColumn = 22;

} // namespace

const char* const SettingsSection = "Settings";

// SettingsFromPositions picks entries by number, so moving a row here means changing it as well.
// Scale is a divisor: gravity's highest position, 100, stands for 100 / 10000 = 0.01.
const std::array<TSliderSetting, 6> SliderSettings = {{
    {"BallCount", "--count", 2, 2000, 1, "ball count", "", "Number of balls", "2", "2000"},
    {"SpeedRange", "--speed", 0, 100, 10, "initial speed variation", "tenths", "Initial speed variation", "Still", "Fast"},
    {"SizeRange", "--size", 1, 100, 1, "size variation", "", "Size variation", "Small", "Large"},
    {"Heat", "--heat", 0, 1000, 100, "heat", "hundredths", "Heat", "Cold", "Hot"},
    {"Damping", "--damping", 0, 1000, 1000, "damping", "thousandths", "Damping", "None", "Thick"},
    {"GravConst", "--gravity", 0, 100, 10000, "gravity constant", "ten-thousandths", "Gravity constant", "None", "Strong"},
}};

TSliderPositions DesignPositions() {
    TSliderPositions Positions;
    for (size_t I = 0; I < SliderSettings.size(); ++I) Positions[I] = SliderSettings[I].Min;
    return Positions;
}

TSliderPositions ReadSliderPositions(const TIniFile& Ini, TSliderPositions Defaults) {
    TSliderPositions Positions;
    for (size_t I = 0; I < SliderSettings.size(); ++I) {
        const TSliderSetting& Slider = SliderSettings[I];
        // The default is clamped as well as the file's number; a BallCount of 5000 becomes 2000.
        Positions[I] = std::clamp(Ini.ReadInteger(SettingsSection, Slider.Key, Defaults[I]), Slider.Min, Slider.Max);
    }
    return Positions;
}

TSliderPositions WindowStartPositions() {
    return ReadSliderPositions(TIniFile(SettingsFileToRead(GetExeFolder() + MainProgramName)), DesignPositions());
}

std::string SliderOptionsHelp() {
    std::string Text;
    for (const TSliderSetting& Slider : SliderSettings) {
        std::string Line = std::string("  ") + Slider.Option + " N";
        // Pads "  --count N" from 11 characters to 22. It would also cut a longer line short, so
        // an option's name can have at most 18 characters.
        Line.resize(HelpColumn, ' ');
        Line += std::string(Slider.Help) + ", " + std::to_string(Slider.Min) + " to " + std::to_string(Slider.Max);
        if (*Slider.Unit) Line += std::string(" (") + Slider.Unit + ")";
        Text += Line + "\n";
    }
    return Text;
}

TSceneSettings SettingsFromPositions(const TSliderPositions& Positions) {
    const auto Value = [&](size_t I) { return Positions[I] / SliderSettings[I].Scale; };
    // The ball count and size variation are whole numbers in TSceneSettings and go in undivided,
    // so their Scale has to stay 1. A heat position of 150 becomes 1.5.
    return {Positions[0], Value(1), Positions[2], Value(3), Value(4), Value(5)};
}

std::optional<size_t> SliderOf(const std::string& Option) {
    for (size_t I = 0; I < SliderSettings.size(); ++I)
        if (Option == SliderSettings[I].Option) return I;
    return std::nullopt;
}

// False leaves Positions untouched, so a caller can try the option as something else; a bad value
// throws before anything is stored.
bool ApplySliderOption(const std::string& Option, const std::string& Value, TSliderPositions& Positions) {
    const std::optional<size_t> I = SliderOf(Option);
    if (!I) return false;
    const TSliderSetting& Slider = SliderSettings[*I];
    Positions[*I] = static_cast<int32_t>(ParseWholeNumber(Option, Value, Slider.Min, Slider.Max));
    return true;
}

int64_t ParseWholeNumber(const std::string& Option, const std::string& Value, int64_t Min, int64_t Max) {
    int64_t Number = 0;
    const char* End = Value.data() + Value.size();
    const auto [Stop, Error] = std::from_chars(Value.data(), End, Number);
    // Each test catches its own case: "12.5" stops before the end, while a number too large for
    // int64_t is read to the end but leaves Number at 0, which only Error shows. A leading space
    // or plus sign is refused too.
    if (Value.empty() || Error != std::errc() || Stop != End || Number < Min || Number > Max)
        throw Exception(Option + " takes a whole number from " + std::to_string(Min) + " to " + std::to_string(Max)
                        + ", not \"" + Value + "\"");
    return Number;
}
