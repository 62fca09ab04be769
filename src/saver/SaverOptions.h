// SPDX-License-Identifier: MIT
#pragma once
// The saver's command line, read as XScreenSaver hands it to a hack.

#include "scene/OptionTable.h"
#include "scene/SceneSettings.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Where the saver draws: a window of its own on either display server, the root or a given window
// on X11, or layer surfaces on every Wayland output, under the windows or over everything.
enum class TTarget { OwnWindow, Root, GivenWindow, Background, Overlay, Idle };

enum class TServer { X11, Wayland };

struct TSaverOptions {
    TSliderPositions Positions{};
    TTarget Target = TTarget::OwnWindow;
    unsigned long WindowId = 0;  // the window of TTarget::GivenWindow
    TServer Server = TServer::X11;
    std::string OutputName;      // the one Wayland output drawn on; empty for all
    int IdleSeconds = 0;         // how long the user is idle before TTarget::Idle shows
    bool ShowFps = false;
    std::optional<uint64_t> Seed;
    bool Help = false;
    bool Version = false;
};

// The options after the program name, over the slider positions Defaults. A window named by
// ScreenSaverWindow (XSCREENSAVER_WINDOW's value, null when unset) wins over --window-id, which
// wins over the other places, of which the last given counts. The place decides the display server,
// and a window of its own is on Wayland when WaylandDisplay (WAYLAND_DISPLAY's value) is set, unless
// --x11 or --wayland says otherwise. Each option takes one dash or two, its value after a space or
// "=". A bad option raises an error that says what it takes.
TSaverOptions ParseSaverOptions(const std::vector<std::string>& Arguments, const TSliderPositions& Defaults,
                                const char* ScreenSaverWindow, const char* WaylandDisplay = nullptr);

// The command line as it is read: the options, and what decides where the saver draws.
struct TSaverCommand;
// The saver's options, in the order --help shows them.
std::span<const TOptionRow<TSaverCommand>> SaverOptionRows();

// A window id as X tools print it: decimal, or hexadecimal after "0x".
unsigned long ParseWindowId(const std::string& Option, const std::string& Value);

// What --help prints.
std::string SaverUsage();
