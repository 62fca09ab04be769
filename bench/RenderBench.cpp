// SPDX-License-Identifier: MIT
// The renderer's stages one by one, and whole renders to each kind of output, in frames a second.

#include "render/FrameOutput.h"
#include "scene/FrameCapture.h"
#include "base/Random.h"
#include "render/RenderOptions.h"
#include "render/Renderer.h"
#include "scene/Scene.h"
#include "movie/mk_avi.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int32_t FramesARender = 90;

// Size variation 30, heat 0.5, damping 0.05, gravity 0.0005, speed variation 1.
TRenderOptions Lively(int64_t BallCount) {
    TRenderOptions Options;
    Options.Positions = {static_cast<int32_t>(BallCount), 10, 30, 50, 50, 5};
    Options.Seed = 1;
    Options.FrameCount = FramesARender;
    return Options;
}

// A run some ticks in, so that the swarm is in motion.
struct TRunningScene {
    explicit TRunningScene(int64_t BallCount) : Run((SeedRandom(1), SettingsFromPositions(Lively(BallCount).Positions)), Scene::Width, Scene::Height) {
        for (int Tick = 0; Tick < 10; ++Tick) Run.Tick();
    }
    TSceneRun Run;
    TSurface Picture{Scene::Width, Scene::Height};
};

void BM_RenderTick(benchmark::State& State) {
    TRunningScene Scene(State.range(0));
    for (auto _ : State) Scene.Run.Tick();
}
BENCHMARK(BM_RenderTick)->Arg(63)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

void BM_RenderPaint(benchmark::State& State) {
    TRunningScene Scene(State.range(0));
    for (auto _ : State) {
        Scene.Run.Paint(Scene.Picture);
        benchmark::DoNotOptimize(Scene.Picture.Bits());
    }
}
BENCHMARK(BM_RenderPaint)->Arg(63)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

void BM_RenderCapture(benchmark::State& State) {
    TRunningScene Scene(2000);
    Scene.Run.Paint(Scene.Picture);
    TFrameCapture Capture;
    for (auto _ : State) benchmark::DoNotOptimize(&Capture.Capture(Scene.Picture));
}
BENCHMARK(BM_RenderCapture)->Unit(benchmark::kMicrosecond);

// One 8-bit frame into a movie file, as the renderer adds each frame.
void BM_RenderWrite(benchmark::State& State) {
    TRunningScene Scene(2000);
    Scene.Run.Paint(Scene.Picture);
    TFrameCapture Capture;
    const TBitmap& Frame = Capture.Capture(Scene.Picture);
    const fs::path Movie = fs::temp_directory_path() / ("render_bench_" + std::to_string(getpid()) + ".avi");
    TAviWriter Writer;
    Writer.Open(Movie.string(), Frame, RenderFrameRate, 1);
    for (auto _ : State) Writer.Add(Frame);
    Writer.Close();
    fs::remove(Movie);
}
BENCHMARK(BM_RenderWrite)->Unit(benchmark::kMicrosecond);

// Standard output sent to /dev/null while it lives, for raw frames.
class TQuietStdout {
public:
    TQuietStdout() : FSaved(dup(STDOUT_FILENO)) {
        std::fflush(stdout);  // the report so far goes where it was meant to
        const int Null = open("/dev/null", O_WRONLY);
        dup2(Null, STDOUT_FILENO);
        close(Null);
    }
    ~TQuietStdout() {
        dup2(FSaved, STDOUT_FILENO);
        close(FSaved);
    }

private:
    int FSaved;
};

// A whole render of FramesARender frames; range(1) is the thread count.
void RenderTo(benchmark::State& State, const std::string& Output, TOutputKind Kind, TRawFormat RawFormat) {
    const fs::path Folder = fs::temp_directory_path() / ("render_bench_" + std::to_string(getpid()));
    fs::create_directories(Folder);
    TRenderOptions Options = Lively(State.range(0));
    Options.ThreadCount = static_cast<int32_t>(State.range(1));
    Options.Kind = Kind;
    Options.RawFormat = RawFormat;
    Options.Output = Kind == TOutputKind::Raw ? Output : (Folder / Output).string();
    for (auto _ : State) {
        const TQuietStdout Quiet;
        const auto Sink = MakeFrameOutput(Options);
        RenderFrames(Options, 1, *Sink, [](int32_t) {});
    }
    State.counters["fps"] = benchmark::Counter(static_cast<double>(FramesARender) * static_cast<double>(State.iterations()),
                                               benchmark::Counter::kIsRate);
    fs::remove_all(Folder);
}

void BM_RenderAvi(benchmark::State& State) {
    RenderTo(State, "movie.avi", TOutputKind::Avi, TRawFormat::Rgb24);
}
BENCHMARK(BM_RenderAvi)->ArgsProduct({{63, 500, 2000, 8000}, {1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderRawRgb24(benchmark::State& State) {
    RenderTo(State, "-", TOutputKind::Raw, TRawFormat::Rgb24);
}
BENCHMARK(BM_RenderRawRgb24)->ArgsProduct({{63, 500, 2000, 8000}, {2}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderRawPal8(benchmark::State& State) {
    RenderTo(State, "-", TOutputKind::Raw, TRawFormat::Pal8);
}
BENCHMARK(BM_RenderRawPal8)->ArgsProduct({{63, 500, 2000, 8000}, {2}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderPng(benchmark::State& State) {
    RenderTo(State, "frame%d.png", TOutputKind::Png, TRawFormat::Rgb24);
}
BENCHMARK(BM_RenderPng)->ArgsProduct({{63, 500, 2000, 8000}, {2}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
