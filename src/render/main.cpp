// SPDX-License-Identifier: MIT
// tumblewisp-render: the swarm and the worm rendered to a movie without a window.

#include "render/FrameOutput.h"
#include "render/RenderOptions.h"
#include "render/Renderer.h"

#include "scene/CommandLine.h"
#include "base/Errors.h"
#include "base/Random.h"
#include "system/StopSignals.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

void Report(const std::string& Message) {
    std::fprintf(stderr, "tumblewisp-render: %s\n", Message.c_str());
}

// Ends a render, or a replay's check, soon after a stop signal.
void StopWhenAsked(int32_t Done, int32_t Count) {
    if (StopRequested() && Done < Count) throw Exception("interrupted");
}

// The replay Options name, with the frame count it holds; one whose output cannot be taken back is
// checked first.
std::optional<TReplay> ReplayOf(TRenderOptions& Options) {
    if (Options.Replay.empty()) return std::nullopt;
    TReplay Replay = ReadReplayFile(Options.Replay);
    Options.FrameCount = Replay.FrameCount;
    const TOutputKind Kind = Options.Format->Kind;
    if (Kind == TOutputKind::Png || Kind == TOutputKind::Raw)
        CheckReplay(Replay, Options.ThreadCount, [&](int32_t Checked) { StopWhenAsked(Checked, Replay.FrameCount); });
    return Replay;
}

int Render(TRenderOptions Options) {
    const std::optional<TReplay> Replay = ReplayOf(Options);
    // Before the seed is printed: an output that is refused is the one line said.
    const auto Output = MakeFrameOutput(Options);
    // A replay keeps its own seed; a fresh run without one draws it and says which.
    const uint64_t Seed = Replay || Options.Seed ? Options.Seed.value_or(0) : SystemSeed();
    if (!Options.Seed && !Replay) std::fprintf(stderr, "tumblewisp-render: seed %llu\n", static_cast<unsigned long long>(Seed));
    std::optional<TProgressLine> Progress;
    if (!Options.Quiet && isatty(STDERR_FILENO)) Progress.emplace(Options.FrameCount);
    int32_t Done = 0;
    const TFrameDone FrameDone = [&](int32_t FramesDone) {
        Done = FramesDone;
        // Leaving by an error abandons the unfinished output and keeps any earlier file.
        StopWhenAsked(FramesDone, Options.FrameCount);
        if (Progress) Progress->Show(FramesDone);
    };
    try {
        if (Replay)
            RenderReplay(Options, *Replay, *Output, FrameDone);
        else
            RenderFrames(Options, Seed, *Output, FrameDone);
    } catch (const std::exception&) {
        // A write the signal broke off fails too; the signal is the reason.
        if (StopRequested()) throw Exception("interrupted after " + std::to_string(Done) + " frames");
        throw;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    IgnoreWriteSignals();
    CatchStopSignals();
    TRenderOptions Options;
    try {
        Options = ParseRenderOptions(std::vector<std::string>(argv + 1, argv + argc), WindowStartPositions());
    } catch (const std::exception& Error) {
        // One line, as every refusal: the pointer to the help goes on it.
        Report(Error.what() + std::string("; see --help"));
        return ExitUsage;
    }
    if (Options.Help || Options.Version) {
        std::fputs((Options.Help ? RenderUsage() : VersionText("tumblewisp-render")).c_str(), stdout);
        return 0;
    }
    try {
        return Render(Options);
    } catch (const EReplayRefused& Refusal) {
        Report("cannot play replay \"" + Options.Replay + "\": " + Refusal.what());
        return ExitUsage;
    } catch (const std::exception& Error) {
        Report(Error.what());
        return ExitFailure;
    }
}
