// SPDX-License-Identifier: MIT
#include "render/Renderer.h"

#include "base/Random.h"
#include "scene/Scene.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <future>

namespace {

constexpr int64_t ProgressInterval = 250;  // milliseconds between redraws

int64_t NowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void RenderFrames(const TRenderOptions& Options, uint64_t Seed, TFrameOutput& Output, const TFrameDone& FrameDone) {
    SeedRandom(Seed);
    TSceneRun Run(SettingsFromPositions(Options.Positions), Scene::Width, Scene::Height);
    Run.SetThreadCount(Options.ThreadCount);
    std::array<TSurface, 2> Surfaces{TSurface(Scene::Width, Scene::Height), TSurface(Scene::Width, Scene::Height)};
    const auto AddFrame = [&](int32_t Frame) {
        Output.Add(Surfaces[static_cast<size_t>(Frame % 2)]);
        FrameDone(Frame + 1);
    };
    // One thread paints each frame when it is needed, just before it is written.
    const std::launch Policy = Options.ThreadCount > 1 ? std::launch::async : std::launch::deferred;
    std::future<void> Painting;  // the last frame's picture going onto its surface; errors surface at get()
    for (int32_t Frame = 0; Frame < Options.FrameCount; ++Frame) {
        Run.Tick();
        TScenePicture Picture = Run.TakePicture();
        if (Painting.valid()) Painting.get();
        Painting = std::async(Policy, [&Surface = Surfaces[static_cast<size_t>(Frame % 2)], Picture = std::move(Picture)] {
            Picture.Paint(Surface);
        });
        // While this frame is painted on the second thread, the one before it is written here.
        if (Frame > 0) AddFrame(Frame - 1);
    }
    if (Painting.valid()) {
        Painting.get();
        AddFrame(Options.FrameCount - 1);
    }
    Output.Finish();
}

TProgressLine::TProgressLine(int32_t FrameCount) : FFrameCount(FrameCount), FStart(NowMilliseconds()) {}

void TProgressLine::Show(int32_t FramesDone) {
    const int64_t Now = NowMilliseconds();
    if (Now - FLastShown < ProgressInterval && FramesDone < FFrameCount) return;
    FLastShown = Now;
    const double Seconds = static_cast<double>(Now - FStart) / 1000;
    const double Rate = Seconds > 0 ? FramesDone / Seconds : 0;
    const double Left = Rate > 0 ? (FFrameCount - FramesDone) / Rate : 0;
    std::fprintf(stderr, "\r%d/%d frames, %.0f frames/s, %.0f s left   ", FramesDone, FFrameCount, Rate, Left);
    FShown = true;
}

TProgressLine::~TProgressLine() {
    if (FShown) std::fputc('\n', stderr);
}
