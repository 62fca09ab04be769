#include "SceneSettings.h"

#include "Errors.h"

#include <algorithm>
#include <charconv>

const char* const SettingsSection = "Settings";

const std::array<TSliderSetting, 6> SliderSettings = {{
    {"BallCount", "-count", 2, 2000, 1},
    {"SpeedRange", "-speed", 0, 100, 10},
    {"SizeRange", "-size", 1, 100, 1},
    {"Heat", "-heat", 0, 1000, 100},
    {"Damping", "-damping", 0, 1000, 1000},
    {"GravConst", "-gravity", 0, 100, 10000},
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
        Positions[I] = std::clamp(Ini.ReadInteger(SettingsSection, Slider.Key, Defaults[I]), Slider.Min, Slider.Max);
    }
    return Positions;
}

TSceneSettings SettingsFromPositions(const TSliderPositions& Positions) {
    const auto Value = [&](size_t I) { return Positions[I] / SliderSettings[I].Scale; };
    return {Positions[0], Value(1), Positions[2], Value(3), Value(4), Value(5)};
}

bool ApplySliderOption(const std::string& Option, const std::string& Value, TSliderPositions& Positions) {
    for (size_t I = 0; I < SliderSettings.size(); ++I) {
        const TSliderSetting& Slider = SliderSettings[I];
        if (Option != Slider.Option) continue;
        Positions[I] = static_cast<int32_t>(ParseWholeNumber(Option, Value, Slider.Min, Slider.Max));
        return true;
    }
    return false;
}

int64_t ParseWholeNumber(const std::string& Option, const std::string& Value, int64_t Min, int64_t Max) {
    int64_t Number = 0;
    const char* End = Value.data() + Value.size();
    const auto [Stop, Error] = std::from_chars(Value.data(), End, Number);
    if (Value.empty() || Error != std::errc() || Stop != End || Number < Min || Number > Max)
        throw Exception(Option + " takes a whole number from " + std::to_string(Min) + " to " + std::to_string(Max)
                        + ", not \"" + Value + "\"");
    return Number;
}
