#include "SaverOptions.h"

#include "Errors.h"
#include "Globals.h"

#include <charconv>
#include <limits>

namespace {

constexpr int DecimalBase = 10;
constexpr int HexBase = 16;
const char* const MainProgramName = "tumblewisp";
// X resource ids fit in 29 bits; 0 is no window.
constexpr unsigned long LargestWindowId = 0x1FFFFFFF;

// The value after Arguments[I], which must be there.
const std::string& ValueOf(const std::vector<std::string>& Arguments, size_t I) {
    if (I + 1 >= Arguments.size()) throw Exception(Arguments[I] + " needs a value");
    return Arguments[I + 1];
}

bool IsSliderOption(const std::string& Option) {
    for (const TSliderSetting& Slider : SliderSettings)
        if (Option == Slider.Option) return true;
    return false;
}

} // namespace

TSaverOptions ParseSaverOptions(const std::vector<std::string>& Arguments, const TSliderPositions& Defaults,
                                const char* ScreenSaverWindow) {
    TSaverOptions Options;
    Options.Positions = Defaults;
    bool Root = false;
    std::optional<unsigned long> WindowId;
    for (size_t I = 0; I < Arguments.size(); ++I) {
        const std::string& Option = Arguments[I];
        if (Option == "-root") {
            Root = true;
        } else if (Option == "-window") {
            Root = false;
        } else if (Option == "-fps") {
            Options.ShowFps = true;
        } else if (Option == "-window-id") {
            WindowId = ParseWindowId(Option, ValueOf(Arguments, I++));
        } else if (Option == "-seed") {
            Options.Seed = ParseWholeNumber(Option, ValueOf(Arguments, I++), 0, std::numeric_limits<int64_t>::max());
        } else if (IsSliderOption(Option)) {
            ApplySliderOption(Option, ValueOf(Arguments, I++), Options.Positions);
        } else {
            throw Exception("unknown option \"" + Option + "\"");
        }
    }
    // An empty variable names no window, as an unset one.
    if (ScreenSaverWindow && *ScreenSaverWindow) WindowId = ParseWindowId("XSCREENSAVER_WINDOW", ScreenSaverWindow);
    if (WindowId) {
        Options.Target = TTarget::GivenWindow;
        Options.WindowId = *WindowId;
    } else if (Root) {
        Options.Target = TTarget::Root;
    }
    return Options;
}

unsigned long ParseWindowId(const std::string& Option, const std::string& Value) {
    const bool Hex = Value.starts_with("0x") || Value.starts_with("0X");
    const char* Begin = Value.data() + (Hex ? 2 : 0);
    const char* End = Value.data() + Value.size();
    unsigned long Id = 0;
    const auto [Stop, Error] = std::from_chars(Begin, End, Id, Hex ? HexBase : DecimalBase);
    if (Begin == End || Error != std::errc() || Stop != End || Id == 0 || Id > LargestWindowId)
        throw Exception(Option + " takes a window id, decimal or hexadecimal after 0x, not \"" + Value + "\"");
    return Id;
}

std::string SaverSettingsFileName() {
    return SettingsFileToRead(GetExeFolder() + MainProgramName);
}
