// SPDX-License-Identifier: MIT
#include "render/Renderer.h"

#include "base/Random.h"
#include "base/WorkerThread.h"
#include "scene/Scene.h"
#include "scene/SceneLayout.h"

#include <chrono>
#include <cstdio>
#include <optional>

namespace {

constexpr int64_t ProgressInterval = 250;  // milliseconds between redraws

int64_t NowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void RenderFrames(const TRenderOptions& Options, uint64_t Seed, TFrameOutput& Output, const TFrameDone& FrameDone) {
    SeedRandom(Seed);
    const TSceneLayout Layout = LayoutFor(Options.Width, Options.Height);
    TSceneRun Run(SettingsFromPositions(Options.Positions), Layout.BoxWidth, Layout.BoxHeight);
    Run.SetThreadCount(Options.ThreadCount);
    TSurface Box(Layout.BoxWidth, Layout.BoxHeight);
    // A frame of another size than the box shows its picture scaled, black around it.
    std::optional<TSurface> Scaled;
    if (Layout.BoxWidth != Options.Width || Layout.BoxHeight != Options.Height) Scaled.emplace(Options.Width, Options.Height);
    const auto PaintAndAdd = [&](const TScenePicture& Picture, int32_t Frame) {
        Picture.Paint(Box);
        if (Scaled) {
            const size_t BytesPerLine = sizeof(uint32_t) * static_cast<size_t>(Options.Width);
            ShowScaled(Box, Layout, reinterpret_cast<uint8_t*>(Scaled->Bits() + Layout.Top * Options.Width + Layout.Left),
                       BytesPerLine);
        }
        Output.Add(Scaled ? *Scaled : Box);
        FrameDone(Frame + 1 - Output.FramesPending());
    };
    // With two threads a painter made once paints and writes each frame while this thread ticks
    // the next; made after what it uses, it ends before any of it goes.
    std::optional<TWorkerThread> Painter;
    if (Options.ThreadCount > 1) Painter.emplace();
    for (int32_t Frame = 0; Frame < Options.FrameCount; ++Frame) {
        Run.Tick();
        TScenePicture Picture = Run.TakePicture();
        if (!Painter) {
            PaintAndAdd(Picture, Frame);
            continue;
        }
        Painter->Wait();  // the frame before is written; its errors surface here
        Painter->Start([&PaintAndAdd, Frame, Picture = std::move(Picture)] { PaintAndAdd(Picture, Frame); });
    }
    if (Painter) Painter->Wait();
    Output.Finish();
    FrameDone(Options.FrameCount);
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
