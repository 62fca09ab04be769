// SPDX-License-Identifier: MIT
#include "saver/SaverOptions.h"

#include "scene/CommandLine.h"
#include "base/Errors.h"

#include <charconv>
#include <limits>

namespace {

constexpr int DecimalBase = 10;
constexpr int HexBase = 16;
// X resource ids fit in 29 bits; 0 is no window.
constexpr unsigned long LargestWindowId = 0x1FFFFFFF;

} // namespace

TSaverOptions ParseSaverOptions(const std::vector<std::string>& Arguments, const TSliderPositions& Defaults,
                                const char* ScreenSaverWindow) {
    TSaverOptions Options;
    Options.Positions = Defaults;
    bool Root = false;
    std::optional<unsigned long> WindowId;
    TCommandLine Line(Arguments);
    while (!Line.AtEnd()) {
        const std::string Option = Line.Next();
        if (!Line.IsOption()) throw Exception("unknown option \"" + Option + "\"");
        if (Option == "--root") {
            Root = true;
        } else if (Option == "--window") {
            Root = false;
        } else if (Option == "--fps") {
            Options.ShowFps = true;
        } else if (Option == "--help" || Option == "--h") {
            Options.Help = true;
        } else if (Option == "--version") {
            Options.Version = true;
        } else if (Option == "--window-id") {
            WindowId = ParseWindowId(Option, Line.Value());
        } else if (Option == "--seed") {
            Options.Seed = ParseWholeNumber(Option, Line.Value(), 0, std::numeric_limits<int64_t>::max());
        } else if (SliderOf(Option)) {
            ApplySliderOption(Option, Line.Value(), Options.Positions);
        } else {
            Line.RefuseUnknown();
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

std::string SaverUsage() {
    return R"(Usage: tumblewisp-saver [options]

Draws the swarm and the worm of tumblewisp, a new picture every 55 ms, until it
is killed: an XScreenSaver hack.

Where it draws (the window named by XSCREENSAVER_WINDOW wins over these)
  --window            a window of its own (the default)
  --root              the root window
  --window-id ID      the existing window ID, decimal or hexadecimal after 0x

What it draws: slider positions in the units of tumblewisp's settings file; the
ones not given come from the settings tumblewisp reads
)" + SliderOptionsHelp()
           + R"(  --seed N            seed of the random source, to repeat a run
  --fps               show the frames per second

  -h, --help          this text
  --version           the version

Options take one dash or two, and a value after a space or after "=".
)";
}
