// tumblewisp-render: the swarm and the worm rendered to a movie without a window.

#include "FrameOutput.h"
#include "RenderOptions.h"
#include "Renderer.h"

#include "CommandLine.h"
#include "Errors.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// Within what --seed accepts, so that the printed seed can be given back.
uint64_t DrawSeed() {
    std::random_device Source;
    const uint64_t Seed = uint64_t{Source()} << 32 | Source();
    return Seed & INT64_MAX;
}

volatile std::sig_atomic_t Interrupted = 0;

void Interrupt(int) {
    Interrupted = 1;
}

void Report(const char* Message) {
    std::fprintf(stderr, "tumblewisp-render: %s\n", Message);
}

int Render(const TRenderOptions& Options) {
    const uint64_t Seed = Options.Seed ? *Options.Seed : DrawSeed();
    if (!Options.Seed) std::fprintf(stderr, "tumblewisp-render: seed %llu\n", static_cast<unsigned long long>(Seed));
    const auto Output = MakeFrameOutput(Options);
    std::optional<TProgressLine> Progress;
    if (!Options.Quiet && isatty(STDERR_FILENO)) Progress.emplace(Options.FrameCount);
    RenderFrames(Options, Seed, *Output, [&](int32_t FramesDone) {
        // Leaving by an error removes the unfinished file and keeps any earlier one.
        if (Interrupted) throw Exception("interrupted after " + std::to_string(FramesDone) + " frames");
        if (Progress) Progress->Show(FramesDone);
    });
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // A write past a file-size limit or into a closed pipe then fails, and the output says so.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, Interrupt);
    std::signal(SIGTERM, Interrupt);
    TRenderOptions Options;
    try {
        Options = ParseRenderOptions(std::vector<std::string>(argv + 1, argv + argc), WindowStartPositions());
    } catch (const std::exception& Error) {
        Report(Error.what());
        std::fputs("Try tumblewisp-render --help.\n", stderr);
        return ExitUsage;
    }
    if (Options.Help || Options.Version) {
        std::fputs((Options.Help ? RenderUsage() : VersionText("tumblewisp-render")).c_str(), stdout);
        return 0;
    }
    try {
        return Render(Options);
    } catch (const std::exception& Error) {
        Report(Error.what());
        return ExitFailure;
    }
}
