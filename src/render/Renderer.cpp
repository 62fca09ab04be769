// SPDX-License-Identifier: MIT
#include "render/Renderer.h"

#include "base/Random.h"
#include "base/WorkerThread.h"
#include "scene/FrameCapture.h"
#include "scene/Replay.h"
#include "scene/Scene.h"
#include "scene/SceneLayout.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr int64_t ProgressInterval = 250;  // milliseconds between redraws

int64_t NowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The two frames in flight, one painted while the one before is written, each with its picture,
// its surface and its frame in the output's form. With two threads the run's helper paints a frame
// in bands while this thread writes the one before and ticks the next; the helper leaves the bands
// for its half of the force pass, and this thread takes the bands left whenever it would wait.
class TFramesInFlight {
public:
    TFramesInFlight(const TRenderOptions& Options, const TSceneLayout& Layout, const TZoom& Zoom, TWorkerThread* Helper,
                    TFrameOutput& Output)
        : FLayout(Layout), FZoom(Zoom), FHelper(Helper), FOutput(Output), FForm(Output.Takes()),
          FBandBottoms(PaintBands(Layout.BoxHeight)), FSlots{TSlot(Options, Layout, FForm), TSlot(Options, Layout, FForm)} {
        if (Layout.BoxWidth != Options.Width || Layout.BoxHeight != Options.Height) FScaled.emplace(Options.Width, Options.Height);
        // Frames are captured here: with bands, each as soon as it is painted, on the thread that
        // painted it, while its pixels are still in that thread's cache.
        FCaptureInBands = FForm != TFrameForm::Picture && FHelper && !FScaled;
    }

    // Starts painting Picture as frame Frame, once the frame two before is added.
    void StartPainting(int32_t Frame, TScenePicture Picture) {
        TSlot& Slot = SlotOf(Frame);
        TScenePicture& Painted = Slot.Picture.emplace(std::move(Picture));
        if (!FHelper) return Painted.Paint(Slot.Box, FZoom);
        Painted.SplitIntoBands(FBandBottoms, FZoom);
        Slot.Painting.emplace(FHelper->Post(Painted.BandCount(), [this, &Slot](int32_t Band) { PaintBand(Slot, Band); }));
    }

    // Finishes painting frame Frame and hands it to the output.
    void Add(int32_t Frame) {
        TSlot& Slot = SlotOf(Frame);
        if (Slot.Painting) Slot.Painting->Finish();
        Slot.Painting.reset();
        TSurface& Shown = FScaled ? Scaled(Slot.Box) : Slot.Box;
        if (!FCaptureInBands) Capture(Slot, Shown, 0, Shown.Height());
        switch (FForm) {
        case TFrameForm::Picture: return FOutput.Add(Shown);
        case TFrameForm::Indexed: return FOutput.AddFrame(*Slot.Frame);
        case TFrameForm::Rgb24: return FOutput.AddRgb(Slot.Rgb);
        }
    }

private:
    struct TSlot {
        TSlot(const TRenderOptions& Options, const TSceneLayout& Layout, TFrameForm Form)
            : Box(Layout.BoxWidth, Layout.BoxHeight),
              Frame(Form == TFrameForm::Indexed ? MakeFrame(Options.Width, Options.Height) : nullptr),
              Rgb(Form == TFrameForm::Rgb24 ? 3 * static_cast<size_t>(Options.Width) * static_cast<size_t>(Options.Height) : 0) {}
        std::optional<TScenePicture> Picture;
        TSurface Box;
        std::unique_ptr<TBitmap> Frame;  // an 8-bit frame
        std::vector<uint8_t> Rgb;        // an rgb24 frame
        std::optional<TWorkerThread::TJob> Painting;  // last: it ends before what it paints goes
    };

    TSlot& SlotOf(int32_t Frame) { return FSlots[static_cast<size_t>(Frame % 2)]; }

    void PaintBand(TSlot& Slot, int32_t Band) const {
        const int32_t Top = Band == 0 ? 0 : FBandBottoms[static_cast<size_t>(Band) - 1];
        const int32_t Bottom = FBandBottoms[static_cast<size_t>(Band)];
        Slot.Picture->PaintBand(Slot.Box, Band);
        if (FCaptureInBands) Capture(Slot, Slot.Box, Top, Bottom);
    }

    // Rows Top to before Bottom of Shown into the slot's frame in the output's form.
    void Capture(TSlot& Slot, TSurface& Shown, int32_t Top, int32_t Bottom) const {
        if (FForm == TFrameForm::Indexed) CaptureRows(*Slot.Frame, Shown, Top, Bottom);
        if (FForm == TFrameForm::Rgb24) CaptureRgbRows(Slot.Rgb, Shown, Top, Bottom);
    }

    // A frame of another size than the box shows its picture scaled, black around it.
    TSurface& Scaled(const TSurface& Box) {
        const size_t BytesPerLine = sizeof(uint32_t) * static_cast<size_t>(FScaled->Width());
        ShowScaled(Box, FLayout, reinterpret_cast<uint8_t*>(FScaled->Bits() + FLayout.Top * FScaled->Width() + FLayout.Left),
                   BytesPerLine);
        return *FScaled;
    }

    const TSceneLayout FLayout;
    const TZoom FZoom;
    TWorkerThread* const FHelper;
    TFrameOutput& FOutput;
    const TFrameForm FForm;
    const std::vector<int32_t> FBandBottoms;
    std::optional<TSurface> FScaled;
    bool FCaptureInBands = false;
    std::array<TSlot, 2> FSlots;  // last: their paintings end before the rest goes
};

// The run's second thread, started here: a system that refuses it is told apart from a failed output.
TWorkerThread* StartHelper(TSceneRun& Run) {
    try {
        return Run.Helper();
    } catch (const std::system_error& Error) {
        throw Exception("cannot start the render's second thread (--threads 1 needs none): " + Error.code().message());
    }
}

// Paints and adds each picture that Make shows, a frame each, then finishes the output.
using TShow = std::function<void(TScenePicture)>;
void RenderPictures(const TRenderOptions& Options, const TSceneLayout& Layout, const TZoom& Zoom, TSceneRun& Run,
                    TFrameOutput& Output, const TFrameDone& FrameDone, const std::function<void(const TShow&)>& Make) {
    Run.SetThreadCount(Options.ThreadCount);
    TFramesInFlight Frames(Options, Layout, Zoom, StartHelper(Run), Output);
    const auto AddFrame = [&](int32_t Frame) {
        Frames.Add(Frame);
        FrameDone(Frame + 1 - Output.FramesPending());
    };
    int32_t Frame = 0;
    Make([&](TScenePicture Picture) {
        Frames.StartPainting(Frame, std::move(Picture));
        if (Frame > 0) AddFrame(Frame - 1);
        ++Frame;
    });
    if (Frame > 0) AddFrame(Frame - 1);
    Output.Finish();
    FrameDone(Frame);
}

} // namespace

std::vector<int32_t> PaintBands(int32_t Height) {
    std::vector<int32_t> Bottoms;
    for (int32_t Top = 0; Top < Height;) {
        const int32_t Left = Height - Top;
        const int32_t Band = std::max(Left / 4, SmallestPaintBand);
        // Too few rows left for two bands: they go in this one.
        Top = Left - Band < SmallestPaintBand ? Height : Top + Band;
        Bottoms.push_back(Top);
    }
    return Bottoms;
}

void RenderFrames(const TRenderOptions& Options, uint64_t Seed, TFrameOutput& Output, const TFrameDone& FrameDone) {
    SeedRandom(Seed);
    const TSceneLayout Layout = LayoutFor(Options.Width, Options.Height);
    TSceneRun Run(SettingsFromPositions(Options.Positions), Layout.BoxWidth, Layout.BoxHeight);
    RenderPictures(Options, Layout, {}, Run, Output, FrameDone, [&](const TShow& Show) {
        for (int32_t Frame = 0; Frame < Options.FrameCount; ++Frame) {
            Run.Tick();
            Show(Run.TakePicture());
        }
    });
}

void RenderReplay(const TRenderOptions& Options, const TReplay& Replay, TFrameOutput& Output, const TFrameDone& FrameDone) {
    TSceneRun Run(Replay.Start);
    // The frame is the box: the recorded scene is drawn into it larger, not enlarged afterwards.
    const TSceneLayout Layout{.BoxWidth = Options.Width, .BoxHeight = Options.Height};
    RenderPictures(Options, Layout, ZoomFor(Options.Width, Options.Height), Run, Output, FrameDone,
                   [&](const TShow& Show) { PlayReplay(Replay, Run, Show); });
}

void CheckReplay(const TReplay& Replay, int32_t ThreadCount, const TFrameDone& FrameDone) {
    TSceneRun Run(Replay.Start);
    Run.SetThreadCount(ThreadCount);
    int32_t Frames = 0;
    PlayReplay(Replay, Run, [&](TScenePicture) { FrameDone(++Frames); });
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
