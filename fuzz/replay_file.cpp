// SPDX-License-Identifier: MIT
// A replay file's bytes: whatever they hold, loading refuses them with one line or gives a replay
// that saves and loads back the same.

#include "scene/Replay.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TReplay Replay;
    try {
        Replay = LoadReplay(std::string_view(reinterpret_cast<const char*>(Data), Size));
    } catch (const EReplayRefused& Refusal) {
        if (std::string_view(Refusal.what()).find('\n') != std::string_view::npos) std::abort();
        return 0;
    }
    const TReplay Again = LoadReplay(SaveReplay(Replay));
    if (Again.Steps != Replay.Steps || Again.Start.Balls != Replay.Start.Balls || Again.Start.Genes != Replay.Start.Genes
        || Again.FrameCount != Replay.FrameCount || Again.LastFrame != Replay.LastFrame)
        std::abort();
    return 0;
}
