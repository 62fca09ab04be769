// SPDX-License-Identifier: MIT
// tumblewisp-saver: the swarm and the worm as an XScreenSaver hack, and as a live background and
// screen saver on Wayland.

#include "scene/CommandLine.h"
#include "base/Random.h"
#include "saver/Saver.h"
#include "saver/SaverOptions.h"
#include "saver/WaylandSaver.h"
#include "system/StopSignals.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int Argc, char** Argv) {
    // A lost X connection, too, then fails with an error rather than ending the process.
    IgnoreWriteSignals();
    try {
        const int StopSignals = WatchStopSignals();
        const TSaverOptions Options =
            ParseSaverOptions({Argv + 1, Argv + Argc}, WindowStartPositions(), std::getenv("XSCREENSAVER_WINDOW"),
                              std::getenv("WAYLAND_DISPLAY"));
        if (Options.Help || Options.Version) {
            std::fputs((Options.Help ? SaverUsage() : VersionText("tumblewisp-saver")).c_str(), stdout);
            return EXIT_SUCCESS;
        }
        if (Options.Seed)
            SeedRandom(*Options.Seed);
        else
            SeedRandom();
        const TSceneSettings Settings = SettingsFromPositions(Options.Positions);
        if (Options.Server == TServer::Wayland) return TWaylandSaver(Options, Settings).Run(StopSignals);
        TXOutput Output(Options);
        return TSaver(Settings, Options.ShowFps, Output).Run(StopSignals);
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "tumblewisp-saver: %s\n", Error.what());
        return EXIT_FAILURE;
    }
}
