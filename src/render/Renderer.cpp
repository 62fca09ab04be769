// SPDX-License-Identifier: MIT
#include "render/Renderer.h"

#include "base/Random.h"
#include "base/WorkerThread.h"
#include "scene/FrameCapture.h"
#include "scene/Scene.h"
#include "scene/SceneLayout.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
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
    // With two threads the run's helper paints each frame in bands while this thread writes the one
    // before and ticks the next; the helper leaves the bands for its half of the force pass, and this
    // thread takes the bands left whenever it would wait.
    TWorkerThread* const Helper = Run.Helper();
    // An output of 8-bit frames gets them captured here: with bands, each as soon as it is painted,
    // on the thread that painted it.
    const bool TakesFrames = Output.TakesFrames();
    const bool CaptureInBands = TakesFrames && Helper && !Scaled;
    std::array<std::unique_ptr<TBitmap>, 2> Frames;
    if (TakesFrames)
        for (auto& Frame : Frames) Frame = MakeFrame(Options.Width, Options.Height);
    std::array<std::optional<TScenePicture>, 2> Pictures;
    std::array<std::optional<TWorkerThread::TJob>, 2> Paintings;  // after what they paint, so they end first
    const auto StartPainting = [&](int32_t Frame) {
        const size_t Slot = static_cast<size_t>(Frame % 2);
        const TScenePicture& Picture = *Pictures[Slot];
        TSurface& Box = Surfaces[Slot];
        if (!Helper) return Picture.Paint(Box);
        TBitmap* const Captured = CaptureInBands ? Frames[Slot].get() : nullptr;
        const int32_t BandCount = (Box.Height() + PaintBandHeight - 1) / PaintBandHeight;
        Paintings[Slot].emplace(Helper->Post(BandCount, [&Picture, &Box, Captured](int32_t Band) {
            const int32_t Top = Band * PaintBandHeight;
            const int32_t Bottom = std::min(Top + PaintBandHeight, Box.Height());
            Picture.PaintRows(Box, Top, Bottom);
            if (Captured) CaptureRows(*Captured, Box, Top, Bottom);
        }));
    };
    const auto AddFrame = [&](int32_t Frame) {
        const size_t Slot = static_cast<size_t>(Frame % 2);
        if (Paintings[Slot]) Paintings[Slot]->Finish();
        Paintings[Slot].reset();
        TSurface& Box = Surfaces[Slot];
        if (Scaled) {
            const size_t BytesPerLine = sizeof(uint32_t) * static_cast<size_t>(Options.Width);
            ShowScaled(Box, Layout, reinterpret_cast<uint8_t*>(Scaled->Bits() + Layout.Top * Options.Width + Layout.Left),
                       BytesPerLine);
        }
        TSurface& Shown = Scaled ? *Scaled : Box;
        if (!TakesFrames) {
            Output.Add(Shown);
        } else {
            if (!CaptureInBands) CaptureInto(*Frames[Slot], Shown);
            Output.AddFrame(*Frames[Slot]);
        }
        FrameDone(Frame + 1 - Output.FramesPending());
    };
    for (int32_t Frame = 0; Frame < Options.FrameCount; ++Frame) {
        Run.Tick();
        Pictures[static_cast<size_t>(Frame % 2)].emplace(Run.TakePicture());
        StartPainting(Frame);
        if (Frame > 0) AddFrame(Frame - 1);
    }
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
