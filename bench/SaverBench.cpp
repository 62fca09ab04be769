// SPDX-License-Identifier: MIT
// One frame of tumblewisp-saver, apart from X and with the hand-over to an X server.

#include "base/Random.h"
#include "scene/Scene.h"
#include "scene/SceneLayout.h"
#include "saver/XOutput.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The window's liveliest look with a mid-sized swarm.
const TSceneSettings Lively{500, 2, 30, 0.5, 0.05, 0.0005};
constexpr int32_t WarmUpTicks = 20;

// Step, paint and scale into window-sized memory, as the saver does each tick before X.
void BM_SaverFrame(benchmark::State& State) {
    const auto Width = static_cast<int32_t>(State.range(0));
    const auto Height = static_cast<int32_t>(State.range(1));
    const TSceneLayout Layout = LayoutFor(Width, Height);
    SeedRandom(1);
    TSceneRun Run(Lively, Layout.BoxWidth, Layout.BoxHeight);
    TSurface Box(Layout.BoxWidth, Layout.BoxHeight);
    std::vector<uint32_t> Picture(static_cast<size_t>(Layout.PictureWidth()) * Layout.PictureHeight());
    for (int32_t Tick = 0; Tick < WarmUpTicks; ++Tick) Run.Tick();
    for (auto _ : State) {
        Run.Tick();
        Run.Paint(Box);
        ShowScaled(Box, Layout, reinterpret_cast<uint8_t*>(Picture.data()), sizeof(uint32_t) * Layout.PictureWidth());
        benchmark::DoNotOptimize(Picture.data());
    }
}
// Windows up to the largest X allows: the picture and the box stay bounded, and so does a frame.
BENCHMARK(BM_SaverFrame)
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Args({7680, 4320})
    ->Args({32767, 32767})
    ->Args({91, 32767})
    ->Args({32000, 400})
    ->Unit(benchmark::kMillisecond);

// The saver's own work a frame at 2000 balls, the tick on one thread (so its time is its CPU) and
// the paint, back to back and a tick apart, and apart from them the picture's hand-over into
// window-sized memory: the saver's CPU a frame, from bench/saver_cpu.sh, is set against the tick
// and paint a tick apart, as the saver runs them, plus at most a millisecond.
const TSceneSettings Crowded{2000, 1, 30, 0.5, 0.05, 0.0005};

struct TSaverScene {
    TSaverScene(int64_t Width, int64_t Height)
        : Layout(LayoutFor(static_cast<int32_t>(Width), static_cast<int32_t>(Height))),
          Run((SeedRandom(1), Crowded), Layout.BoxWidth, Layout.BoxHeight),
          Box(Layout.BoxWidth, Layout.BoxHeight) {
        Run.SetThreadCount(1);
        for (int32_t Tick = 0; Tick < WarmUpTicks; ++Tick) Run.Tick();
        Run.Paint(Box);
    }
    TSceneLayout Layout;
    TSceneRun Run;
    TSurface Box;
};

void BM_SaverTickAndPaint(benchmark::State& State) {
    TSaverScene Scene(State.range(0), State.range(1));
    for (auto _ : State) {
        Scene.Run.Tick();
        Scene.Run.Paint(Scene.Box);
        benchmark::DoNotOptimize(Scene.Box.Bits());
    }
}
BENCHMARK(BM_SaverTickAndPaint)->Args({1280, 720})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// The same, a tick apart with the process asleep in between, as the saver runs them: what the
// frame costs once the caches have gone cold.
void BM_SaverTickAndPaintATickApart(benchmark::State& State) {
    TSaverScene Scene(State.range(0), State.range(1));
    for (auto _ : State) {
        State.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(Scene::TickInterval));
        State.ResumeTiming();
        Scene.Run.Tick();
        Scene.Run.Paint(Scene.Box);
        benchmark::DoNotOptimize(Scene.Box.Bits());
    }
}
BENCHMARK(BM_SaverTickAndPaintATickApart)
    ->Args({1280, 720})
    ->Args({3840, 2160})
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

void BM_SaverShowScaled(benchmark::State& State) {
    TSaverScene Scene(State.range(0), State.range(1));
    const TSceneLayout& Layout = Scene.Layout;
    std::vector<uint32_t> Picture(static_cast<size_t>(Layout.PictureWidth()) * Layout.PictureHeight());
    for (auto _ : State) {
        ShowScaled(Scene.Box, Layout, reinterpret_cast<uint8_t*>(Picture.data()), sizeof(uint32_t) * Layout.PictureWidth());
        benchmark::DoNotOptimize(Picture.data());
    }
}
BENCHMARK(BM_SaverShowScaled)->Args({1280, 720})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// One frame's hand-over at 2000 balls, from the painted box to the window shown, as the saver does
// it: the box enlarged by the server (RENDER) or by the saver. Run under xvfb-run with a screen at
// least as large as the window; the CPU column is the saver's, the time column adds the server's.
void BM_SaverHandOver(benchmark::State& State) {
    // Held open throughout: a server left without clients resets and turns the next one away.
    static Display* const Display = XOpenDisplay(nullptr);
    if (!Display) {
        State.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    const int Screen = DefaultScreen(Display);
    const Window Target = XCreateSimpleWindow(Display, RootWindow(Display, Screen), 0, 0,
                                              static_cast<unsigned>(State.range(0)),
                                              static_cast<unsigned>(State.range(1)), 0, 0, 0);
    XMapWindow(Display, Target);
    XSync(Display, False);
    TSaverOptions Options;
    Options.Target = TTarget::GivenWindow;
    Options.WindowId = Target;
    {
        TXOutput Output(Options);
        TSaverScene Scene(Output.Width(), Output.Height());
        State.SetLabel(Output.ServerEnlarges() ? "server enlarges" : "saver enlarges");
        Scene.Run.Paint(Output.Box(Scene.Layout));
        const TStopCheck NeverStopped = [] { return false; };
        // Left out: the first frame makes the picture, and the server's pixels, anew.
        Output.Show(Scene.Layout, "", NeverStopped);
        for (auto _ : State) Output.Show(Scene.Layout, "", NeverStopped);
    }
    XDestroyWindow(Display, Target);
    XSync(Display, False);
}
BENCHMARK(BM_SaverHandOver)->Args({1280, 720})->Args({3840, 2160})->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
