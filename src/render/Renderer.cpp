#include "Renderer.h"

#include "Random.h"
#include "Scene.h"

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
    TSurface Surface(Scene::Width, Scene::Height);
    const auto PaintAndAdd = [&Surface, &Output](const TScenePicture& Picture) {
        Picture.Paint(Surface);
        Output.Add(Surface);
    };
    std::future<void> Writing;  // the previous frame being painted and written; its error surfaces at get()
    for (int32_t Frame = 0; Frame < Options.FrameCount; ++Frame) {
        Run.Tick();
        TScenePicture Picture = Run.TakePicture();
        if (Writing.valid()) Writing.get();
        FrameDone(Frame);
        if (Options.ThreadCount > 1)
            Writing = std::async(std::launch::async, [PaintAndAdd, Picture = std::move(Picture)] { PaintAndAdd(Picture); });
        else
            PaintAndAdd(Picture);
    }
    if (Writing.valid()) Writing.get();
    FrameDone(Options.FrameCount);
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
