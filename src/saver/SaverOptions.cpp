// SPDX-License-Identifier: MIT
#include "saver/SaverOptions.h"

#include "base/Errors.h"

#include <charconv>
#include <limits>

// Turns the saver's arguments and two environment values into checked options. A table of rows
// drives both the reading and the help: each row's function writes what it was given into this
// struct, which also holds the raw choices of place, window and server. Only when all arguments
// are read are those choices weighed against each other, since a window id overrides a place and
// the place limits the server. A bad value or a contradiction leaves as an exception.
struct TSaverCommand {
    TSaverOptions Options;
    TTarget Place = TTarget::OwnWindow;  // of the places but --window-id, the last given counts
    std::optional<unsigned long> WindowId;
    std::optional<TServer> Server;       // --x11 or --wayland, the last given
};

namespace {

constexpr int DecimalBase = 10;
constexpr int HexBase = 16;
// X resource ids fit in 29 bits; 0 is no window.
constexpr unsigned long LargestWindowId = 0x1FFFFFFF;
// One day, 86400 seconds, so the value also fits the int it is stored in.
constexpr int64_t MaxIdleSeconds = 24 * 60 * 60;

// The row functions capture nothing and simply overwrite fields of the command passed to them,
// which is why the last of several places or servers counts.
const TOptionRow<TSaverCommand> SaverRows[] = {
    {"--window", "", [](TSaverCommand& Command, const TOptionValue&) { Command.Place = TTarget::OwnWindow; },
     "a window of its own (the default)", "Draw in a window of its own (the default).",
     "Where it draws (the window named by XSCREENSAVER_WINDOW wins over these)\n"},
    {"--root", "", [](TSaverCommand& Command, const TOptionValue&) { Command.Place = TTarget::Root; },
     "the root window (X11)", "Draw on the root window of the X server.", {}, R"(  <command arg="--root"/>)"},
    {"--window-id", "ID",
     [](TSaverCommand& Command, const TOptionValue& Value) {
         // Kept apart from Place, so the order doesn't matter: with --window-id 5 --root the saver
         // still draws in window 5.
         Command.WindowId = ParseWindowId(Value.Option, Value.Text);
     },
     "the existing X11 window ID, decimal or hexadecimal after 0x", R"(Draw in the existing X window
.IR ID ,
decimal or hexadecimal after 0x.)"},
    {"--background", "", [](TSaverCommand& Command, const TOptionValue&) { Command.Place = TTarget::Background; },
     "under the windows on every output (Wayland)", R"(Draw a live background on every
Wayland output, under the desktop's windows, until it is killed.)"},
    {"--overlay", "", [](TSaverCommand& Command, const TOptionValue&) { Command.Place = TTarget::Overlay; },
     "over everything on every output until input (Wayland)", R"(Draw over everything on every
Wayland output, panels included, and end at the user's first input: a key, a
touch, a button, or the pointer moved more than ten pixels.)"},
    {"--idle", "SECONDS",
     [](TSaverCommand& Command, const TOptionValue& Value) {
         // One option sets two fields. A later place replaces only the first: --idle 60 --overlay
         // gives Overlay, with IdleSeconds still 60 but without a role there.
         Command.Place = TTarget::Idle;
         Command.Options.IdleSeconds = static_cast<int>(Value.Whole(1, MaxIdleSeconds));
     },
     "as --overlay after SECONDS without input (1 to 86400),\nagain and again until it is killed (Wayland)",
     R"(Wait until the user has been idle for
.I SECONDS
(1 to 86400), then draw as
.B \-\-overlay
does; hide at the first input and wait again, until it is killed: a whole
screen saver in one process.)"},
    {"--output", "NAME",
     [](TSaverCommand& Command, const TOptionValue& Value) {
         // An empty name is refused here because an empty OutputName means every output, and the
         // check after parsing would take it for an option not given.
         if (Value.Text.empty()) throw Exception(Value.Option + " takes the name of an output, such as HDMI-A-1");
         Command.Options.OutputName = Value.Text;
     },
     "only on output NAME, with the three above", R"(With
.BR \-\-background ,
.B \-\-overlay
or
.BR \-\-idle ,
draw only on the Wayland output
.I NAME
(as
.B swaymsg \-t get_outputs
names it).)"},
    {"--x11", "", [](TSaverCommand& Command, const TOptionValue&) { Command.Server = TServer::X11; },
     "draw on X11 (the default without WAYLAND_DISPLAY)",
     "Draw on the X server named by DISPLAY, even where WAYLAND_DISPLAY is set."},
    {"--wayland", "", [](TSaverCommand& Command, const TOptionValue&) { Command.Server = TServer::Wayland; },
     "draw on Wayland (the default with WAYLAND_DISPLAY)", "Draw on the Wayland compositor named by WAYLAND_DISPLAY."},
    {"", "N",
     [](TSaverCommand& Command, const TOptionValue& Value) {
         // The slider's own name arrives in Value.Option. Positions must already hold the
         // defaults, as a slider option changes them in place.
         ApplySliderOption(Value.Option, Value.Text, Command.Options.Positions);
     },
     "", "",
     "\nWhat it draws: slider positions in the units of tumblewisp's settings file; the\n"
     "ones not given come from the settings tumblewisp reads\n"},
    {"--seed", "N",
     [](TSaverCommand& Command, const TOptionValue& Value) {
         // The bound is the largest int64_t, although the seed's field is a uint64_t, so the upper
         // half of that field's range can't be asked for.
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

// Whether Target is drawn on the layers of Wayland outputs.
bool OnLayers(TTarget Target) {
    // Both the choice of server and the check of --output rest on this test, so a new place drawn
    // on layers has to be added here.
    return Target == TTarget::Background || Target == TTarget::Overlay || Target == TTarget::Idle;
}

// The display server that shows Target: the one it needs, else the one asked for, else Wayland
// where a compositor is named.
TServer ServerFor(TTarget Target, std::optional<TServer> Asked, bool WaylandNamed) {
    // These two places exist only on X11, so --x11 is redundant with them and --wayland a
    // contradiction. WaylandNamed plays no part: --root gives X11 even inside a Wayland session.
    if (Target == TTarget::Root || Target == TTarget::GivenWindow) {
        if (Asked == TServer::Wayland) throw Exception("--wayland cannot draw on the root or a given window of X11");
        return TServer::X11;
    }
    if (OnLayers(Target)) {
        if (Asked == TServer::X11) throw Exception("--x11 cannot draw --background, --overlay or --idle");
        return TServer::Wayland;
    }
    // Only a window of its own gets this far. With --x11 it is on X11 even if a compositor is
    // named; with neither option WaylandNamed decides.
    return Asked.value_or(WaylandNamed ? TServer::Wayland : TServer::X11);
}

} // namespace

// The span refers to the static table, so it stays valid for the whole run.
std::span<const TOptionRow<TSaverCommand>> SaverOptionRows() {
    return SaverRows;
}

TSaverOptions ParseSaverOptions(const std::vector<std::string>& Arguments, const TSliderPositions& Defaults,
                                const char* ScreenSaverWindow, const char* WaylandDisplay) {
    TSaverCommand Command;
    // The defaults go in before the arguments are read; afterwards they would wipe out the slider
    // options.
    Command.Options.Positions = Defaults;
    ReadOptions(Arguments, SaverOptionRows(), Command);
    // An empty variable names no window, as an unset one.
    if (ScreenSaverWindow && *ScreenSaverWindow)
        Command.WindowId = ParseWindowId("XSCREENSAVER_WINDOW", ScreenSaverWindow);
    TSaverOptions& Options = Command.Options;
    // Place is ignored once there is a window id, whether it came from the option or the
    // environment, so GivenWindow always comes with an id other than 0.
    Options.Target = Command.WindowId ? TTarget::GivenWindow : Command.Place;
    Options.WindowId = Command.WindowId.value_or(0);
    // A null and an empty WaylandDisplay both count as no compositor named.
    Options.Server = ServerFor(Options.Target, Command.Server, WaylandDisplay && *WaylandDisplay);
    // The test uses the final target, not the place asked for: --background --output NAME is
    // refused when XSCREENSAVER_WINDOW names a window, because the target is then GivenWindow.
    if (!Options.OutputName.empty() && !OnLayers(Options.Target))
        throw Exception("--output takes effect with --background, --overlay or --idle");
    return Options;
}

unsigned long ParseWindowId(const std::string& Option, const std::string& Value) {
    const bool Hex = Value.starts_with("0x") || Value.starts_with("0X");
    // The prefix is skipped by hand, since from_chars doesn't accept one: it would read the 0 of
    // "0x1A" and stop at the x.
    const char* Begin = Value.data() + (Hex ? 2 : 0);
    const char* End = Value.data() + Value.size();
    unsigned long Id = 0;
    const auto [Stop, Error] = std::from_chars(Begin, End, Id, Hex ? HexBase : DecimalBase);
    // Each test catches a case of its own: "0x" leaves no digits, "12ab" stops at the a, "0" is no
    // window, and "0x20000000" is one past the largest id. A sign or a leading space fails too, as
    // from_chars takes neither for an unsigned number.
    if (Begin == End || Error != std::errc() || Stop != End || Id == 0 || Id > LargestWindowId)
        throw Exception(Option + " takes a window id, decimal or hexadecimal after 0x, not \"" + Value + "\"");
    return Id;
}

// The list of options is built from the same rows that parse them, so a new row shows up here
// without a change to this text.
std::string SaverUsage() {
    return R"(Usage: tumblewisp-saver [options]

Draws the swarm and the worm of tumblewisp, a new picture every 55 ms, until it
is killed: an XScreenSaver hack, and a live background and screen saver on
Wayland.

)" + OptionsHelp(SaverOptionRows())
           + R"(
Options take one dash or two, and a value after a space or after "=".
)";
}
