// SPDX-License-Identifier: MIT
#include "render/Renderer.h"

#include "base/Random.h"
#include "base/WorkerThread.h"
#include "scene/Scene.h"
#include "scene/SceneLayout.h"

#include <algorithm>
#include <array>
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
    std::array<TSurface, 2> Surfaces{TSurface(Layout.BoxWidth, Layout.BoxHeight), TSurface(Layout.BoxWidth, Layout.BoxHeight)};
    // A frame of another size than the box shows its picture scaled, black around it.
    std::optional<TSurface> Scaled;
    if (Layout.BoxWidth != Options.Width || Layout.BoxHeight != Options.Height) Scaled.emplace(Options.Width, Options.Height);
    const auto AddFrame = [&](int32_t Frame) {
        TSurface& Box = Surfaces[static_cast<size_t>(Frame % 2)];
        if (Scaled) {
            const size_t BytesPerLine = sizeof(uint32_t) * static_cast<size_t>(Options.Width);
            ShowScaled(Box, Layout, reinterpret_cast<uint8_t*>(Scaled->Bits() + Layout.Top * Options.Width + Layout.Left),
                       BytesPerLine);
        }
        Output.Add(Scaled ? *Scaled : Box);
        FrameDone(Frame + 1 - Output.FramesPending());
    };
    // With two threads the run's helper paints each frame in bands while this thread writes the one
    // before and ticks the next; it leaves the bands to take its share of the force pass, and this
    // thread paints what is left once its tick is done.
    TWorkerThread* const Helper = Run.Helper();
    std::array<std::optional<TScenePicture>, 2> Pictures;
    std::optional<TWorkerThread::TJob> Painting;  // last: it ends before what it paints goes
    for (int32_t Frame = 0; Frame < Options.FrameCount; ++Frame) {
        Run.Tick();
        TScenePicture& Picture = Pictures[static_cast<size_t>(Frame % 2)].emplace(Run.TakePicture());
        TSurface& Surface = Surfaces[static_cast<size_t>(Frame % 2)];
        if (Painting) Painting->Finish();  // the frame before is on its surface
        Painting.reset();
        if (Helper) {
            const int32_t BandCount = (Surface.Height() + PaintBandHeight - 1) / PaintBandHeight;
            Painting.emplace(Helper->Post(BandCount, [&Picture, &Surface](int32_t Band) {
                Picture.PaintRows(Surface, Band * PaintBandHeight, std::min((Band + 1) * PaintBandHeight, Surface.Height()));
            }));
        } else {
            Picture.Paint(Surface);
        }
        if (Frame > 0) AddFrame(Frame - 1);
    }
    if (Painting) Painting->Finish();
    if (Options.FrameCount > 0) AddFrame(Options.FrameCount - 1);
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
