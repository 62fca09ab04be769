// SPDX-License-Identifier: MIT
#include "saver/SaverOptions.h"

#include "base/Errors.h"

#include <charconv>
#include <limits>

struct TSaverCommand {
    TSaverOptions Options;
    bool Root = false;  // of --root and --window, the last given counts
    std::optional<unsigned long> WindowId;
};

namespace {

constexpr int DecimalBase = 10;
constexpr int HexBase = 16;
// X resource ids fit in 29 bits; 0 is no window.
constexpr unsigned long LargestWindowId = 0x1FFFFFFF;

const TOptionRow<TSaverCommand> SaverRows[] = {
    {"--window", "", [](TSaverCommand& Command, const TOptionValue&) { Command.Root = false; },
     "a window of its own (the default)", "Draw in a window of its own (the default).",
     "Where it draws (the window named by XSCREENSAVER_WINDOW wins over these)\n"},
    {"--root", "", [](TSaverCommand& Command, const TOptionValue&) { Command.Root = true; }, "the root window",
     "Draw on the root window.", {}, R"(  <command arg="--root"/>)"},
    {"--window-id", "ID",
     [](TSaverCommand& Command, const TOptionValue& Value) {
         Command.WindowId = ParseWindowId(Value.Option, Value.Text);
     },
     "the existing window ID, decimal or hexadecimal after 0x", R"(Draw in the existing window
.IR ID ,
decimal or hexadecimal after 0x.)"},
    {"", "N",
     [](TSaverCommand& Command, const TOptionValue& Value) {
         ApplySliderOption(Value.Option, Value.Text, Command.Options.Positions);
     },
     "", "",
     "\nWhat it draws: slider positions in the units of tumblewisp's settings file; the\n"
     "ones not given come from the settings tumblewisp reads\n"},
    {"--seed", "N",
     [](TSaverCommand& Command, const TOptionValue& Value) {
         Command.Options.Seed = Value.Whole(0, std::numeric_limits<int64_t>::max());
     },
     "seed of the random source, to repeat a run", R"(Seed the random source with
.IR N ,
so that a run with the same options draws the same pictures.)"},
    {"--fps", "", [](TSaverCommand& Command, const TOptionValue&) { Command.Options.ShowFps = true; },
     "show the frames per second", "Show the frames per second in the bottom-left corner.", {},
     R"(  <boolean id="showfps" _label="Show frame rate" arg-set="--fps"/>)"},
    {"-h, --help", "", [](TSaverCommand& Command, const TOptionValue&) { Command.Options.Help = true; }, "this text",
     "Print a summary of the options on standard output.", "\n"},
    {"--version", "", [](TSaverCommand& Command, const TOptionValue&) { Command.Options.Version = true; },
     "the version", "Print the program's name and version on standard output."},
};

} // namespace

std::span<const TOptionRow<TSaverCommand>> SaverOptionRows() {
    return SaverRows;
}

TSaverOptions ParseSaverOptions(const std::vector<std::string>& Arguments, const TSliderPositions& Defaults,
                                const char* ScreenSaverWindow) {
    TSaverCommand Command;
    Command.Options.Positions = Defaults;
    ReadOptions(Arguments, SaverOptionRows(), Command);
    // An empty variable names no window, as an unset one.
    if (ScreenSaverWindow && *ScreenSaverWindow)
        Command.WindowId = ParseWindowId("XSCREENSAVER_WINDOW", ScreenSaverWindow);
    TSaverOptions& Options = Command.Options;
    if (Command.WindowId) {
        Options.Target = TTarget::GivenWindow;
        Options.WindowId = *Command.WindowId;
    } else if (Command.Root) {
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

)" + OptionsHelp(SaverOptionRows())
           + R"(
Options take one dash or two, and a value after a space or after "=".
)";
}
