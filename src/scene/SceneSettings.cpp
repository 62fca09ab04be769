#include "SceneSettings.h"

#include <algorithm>

const char* const SettingsSection = "Settings";

const std::array<TSliderSetting, 6> SliderSettings = {{
    {"BallCount", 2, 2000, 1},
    {"SpeedRange", 0, 100, 10},
    {"SizeRange", 1, 100, 1},
    {"Heat", 0, 1000, 100},
    {"Damping", 0, 1000, 1000},
    {"GravConst", 0, 100, 10000},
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
