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

// Where the saver draws.
enum class TTarget { OwnWindow, Root, GivenWindow };

struct TSaverOptions {
    TSliderPositions Positions{};
    TTarget Target = TTarget::OwnWindow;
    unsigned long WindowId = 0;  // the window of TTarget::GivenWindow
    bool ShowFps = false;
    std::optional<uint64_t> Seed;
    bool Help = false;
    bool Version = false;
};

// The options after the program name, over the slider positions Defaults. A window named by
// ScreenSaverWindow (XSCREENSAVER_WINDOW's value, null when unset) wins over --window-id, which
// wins over --root and --window, of which the last given counts. Each option takes one dash or two,
// its value after a space or "=". A bad option raises an error that says what it takes.
TSaverOptions ParseSaverOptions(const std::vector<std::string>& Arguments, const TSliderPositions& Defaults,
                                const char* ScreenSaverWindow);

// The command line as it is read: the options, and what decides where the saver draws.
struct TSaverCommand;
// The saver's options, in the order --help shows them.
std::span<const TOptionRow<TSaverCommand>> SaverOptionRows();

// A window id as X tools print it: decimal, or hexadecimal after "0x".
unsigned long ParseWindowId(const std::string& Option, const std::string& Value);

// What --help prints.
std::string SaverUsage();
