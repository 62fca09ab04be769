// SPDX-License-Identifier: MIT
#include "balls/Balls.h"

#include "gfx/Bitmap.h"
#include "gfx/Canvas.h"
#include "system/MemoryBudget.h"
#include "base/Random.h"
#include "scene/FrameCapture.h"
#include "scene/Scene.h"
#include "worms/Worms.h"
#include "movie/mk_avi.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace {

// The largest settings the window offers for size and speed, in the standard box.
void PopulateLively(TBalls& World, int32_t Count) {
    SeedRandom(1);
    World.FWidth = 640;
    World.FHeight = 480;
    World.FDepth = 560;
    World.FSizeRange = 30;
    World.FSpeedRange = 2;
    World.FHeat = 0.5;
    World.FDamping = 0.05;
    World.FGravityConstant = 0.0005;
    World.Populate(Count);
}

void BM_Step(benchmark::State& State) {
    TBalls World;
    PopulateLively(World, static_cast<int32_t>(State.range(0)));
    for (auto _ : State) World.Step();
}
BENCHMARK(BM_Step)->Arg(2)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// The same step with the force pass kept on the calling thread.
void BM_StepOneThread(benchmark::State& State) {
    TBalls World;
    PopulateLively(World, static_cast<int32_t>(State.range(0)));
    World.SetThreadCount(1);
    for (auto _ : State) World.Step();
}
BENCHMARK(BM_StepOneThread)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// The straightforward step: ForceFrom summed over all ordered pairs, then the moves and the sort.
// The world keeps accelerations to itself, so these are computed and dropped; the cost is the same.
void ReferenceStep(TBalls& World, std::vector<Vec3>& Accelerations) {
    const TBall* Balls = &World.Items(0);  // held contiguously, walked as the old pass walked them
    const size_t N = static_cast<size_t>(World.Count());
    for (size_t I = 0; I < N; ++I) {
        Vec3 Force = ZeroVec3;
        for (size_t J = 0; J < N; ++J)
            if (J != I) Force = AddVec3(Force, Balls[I].ForceFrom(Balls[J], World.FGravityConstant));
        const double M = std::max(Balls[I].Mass(), 0.1);
        Accelerations[I] = MakeVec3(Force.X / M, Force.Y / M, Force.Z / M);
    }
    const Box3 Box = MakeBox3(ZeroVec3, MakeVec3(World.FWidth, World.FHeight, World.FDepth));
    for (int32_t I = 0; I < World.Count(); ++I) World.Items(I).Move(Box, World.FDamping, World.FHeat, World.FGravityConstant);
    World.SortByDepth();
}

void BM_StepReference(benchmark::State& State) {
    TBalls World;
    PopulateLively(World, static_cast<int32_t>(State.range(0)));
    std::vector<Vec3> Accelerations(static_cast<size_t>(World.Count()));
    for (auto _ : State) {
        ReferenceStep(World, Accelerations);
        benchmark::DoNotOptimize(Accelerations.data());
    }
}
BENCHMARK(BM_StepReference)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The worm as the window shows it: 500 genes, circles up to 100 pixels across.
void ShapeLikeTheWindow(TWorm& Worm) {
    Worm.SetWidth(640);
    Worm.SetHeight(480);
    Worm.SetPenColour(0x808080);
    Worm.SetShowPath(false);
    Worm.SetCircleSize(100);
    Worm.SetPenWidth(2);
    Worm.SetMargin(110);
    Worm.SetGeneCount(500);
}

// The drawing area of the window: the lively swarm in motion over the worm.
struct TScene {
    explicit TScene(int32_t Balls) : Canvas(Surface) {
        PopulateLively(World, Balls);
            for (int Step = 0; Step < 10; ++Step) World.Step();  // a swarm in motion, not the start
        ShapeLikeTheWindow(Worm);
    }

    // One paint: background, the worm, then every ball over it.
    void Paint() {
        Surface.Fill(0);
        Worm.Draw(Canvas);
        World.Draw(Canvas);
    }

    TBalls World;
    TWorm Worm;
    TSurface Surface{640, 480};
    TCanvas Canvas;
};

void BM_Paint(benchmark::State& State) {
    TScene Scene(static_cast<int32_t>(State.range(0)));
    for (auto _ : State) {
        Scene.Paint();
        benchmark::DoNotOptimize(Scene.Surface.Bits());
    }
}
BENCHMARK(BM_Paint)->Arg(2000)->Unit(benchmark::kMicrosecond);

// One row of a shape, in columns from its box's left edge: pen over [Left, Right), except the
// brush over [HoleLeft, HoleRight).
struct TRing {
    int32_t Left;
    int32_t HoleLeft;
    int32_t HoleRight;
    int32_t Right;
};

constexpr TColour ProbePen = 0x0000FF;
constexpr TColour ProbeBrush = 0x00FF00;

// The rows of one shape as the canvas draws it, read back from a surface of its own.
std::vector<TRing> RingsOf(void (TCanvas::*Shape)(const TRect&), int32_t Width, int32_t Height, int32_t PenWidth) {
    TSurface Probe(Width, Height);
    TCanvas Canvas(Probe);
    Canvas.SetPenWidth(PenWidth);
    Canvas.SetPenColour(ProbePen);
    Canvas.SetBrushColour(ProbeBrush);
    (Canvas.*Shape)({0, 0, Width, Height});
    std::vector<TRing> Rings;
    for (int32_t Y = 0; Y < Height; ++Y) {
        int32_t X = 0;
        const auto SkipOver = [&](TColour Colour) {
            while (X < Width && Probe.Pixel(X, Y) == Colour) ++X;
            return X;
        };
        const int32_t Left = SkipOver(0);
        const int32_t HoleLeft = SkipOver(ProbePen);
        const int32_t HoleRight = SkipOver(ProbeBrush);
        Rings.push_back({Left, HoleLeft, HoleRight, SkipOver(ProbePen)});
    }
    return Rings;
}

// BM_Paint's frame with everything but the stores worked out beforehand: each shape's rows from a
// table per size and its colours as pixels. What is left, the canvas's own fills, is the floor a
// paint is measured against.
class TBareFrame {
public:
    explicit TBareFrame(TScene& Scene) {
        const TRect Whole = Scene.Surface.BoundsRect();
        for (const TWormCircle& Circle : Scene.Worm.Circles())
            Add(&TCanvas::Ellipse, Circle.Bounds, Scene.Worm.PenWidth(), Scene.Worm.PenColour(), Circle.Colour, Scene.Surface);
        Scene.World.SortByDepth();
        TSurface Scratch(Whole.Right, Whole.Bottom);
        TCanvas Colours(Scratch);
        for (int32_t I = 0; I < Scene.World.Count(); ++I) {
            const TBall& Ball = Scene.World.Items(I);
            Ball.Draw(Colours);  // sets the ball's pen and brush
            const TRect Box = IntersectRect(Ball.Square(), Whole);
            if (!Box.IsEmpty()) Add(&TCanvas::Rectangle, Box, 1, Colours.PenColour(), Colours.BrushColour(), Scene.Surface);
        }
    }

    // Whether every shape lies inside a surface of Width × Height, as Fill expects.
    bool FitsInside(int32_t Width, int32_t Height) const {
        return std::all_of(FShapes.begin(), FShapes.end(), [&](const TShape& Shape) {
            return Shape.Left >= 0 && Shape.Top >= 0 && Shape.Left + Shape.Width <= Width &&
                   Shape.Top + static_cast<int32_t>(Shape.Rings->size()) <= Height;
        });
    }

    void Fill(TSurface& Surface) const {
        uint32_t* Bits = Surface.Bits();
        const std::size_t Stride = static_cast<std::size_t>(Surface.Width());
        FillPixels(Bits, Bits + Stride * static_cast<std::size_t>(Surface.Height()), Surface.ValueOf(0));
        for (const TShape& Shape : FShapes) {
            uint32_t* Row = Bits + static_cast<std::size_t>(Shape.Top) * Stride + static_cast<std::size_t>(Shape.Left);
            for (const TRing& Ring : *Shape.Rings) {
                FillPixels(Row + Ring.Left, Row + Ring.HoleLeft, Shape.Pen);
                FillPixels(Row + Ring.HoleLeft, Row + Ring.HoleRight, Shape.Brush);
                FillPixels(Row + Ring.HoleRight, Row + Ring.Right, Shape.Pen);
                Row += Stride;
            }
        }
    }

private:
    // Ellipse or not, width, height, pen width.
    using TShapeKey = std::tuple<bool, int32_t, int32_t, int32_t>;

    struct TShape {
        int32_t Left;
        int32_t Top;
        int32_t Width;
        uint32_t Pen;
        uint32_t Brush;
        const std::vector<TRing>* Rings;
    };

    void Add(void (TCanvas::*Shape)(const TRect&), const TRect& Box, int32_t PenWidth, TColour Pen, TColour Brush, const TSurface& Surface) {
        const int32_t Width = Box.Right - Box.Left;
        const int32_t Height = Box.Bottom - Box.Top;
        auto [Found, Added] = FRings.try_emplace({Shape == &TCanvas::Ellipse, Width, Height, PenWidth});
        if (Added) Found->second = RingsOf(Shape, Width, Height, PenWidth);
        FShapes.push_back({Box.Left, Box.Top, Width, Surface.ValueOf(Pen), Surface.ValueOf(Brush), &Found->second});
    }

    std::map<TShapeKey, std::vector<TRing>> FRings;
    std::vector<TShape> FShapes;
};

void BM_PaintBareSpans(benchmark::State& State) {
    TScene Scene(static_cast<int32_t>(State.range(0)));
    // The same worm colours for the paint and the bare frame: both draw them from the same seed.
    SeedRandom(5);
    Scene.Paint();
    SeedRandom(5);
    const TBareFrame Frame(Scene);
    TSurface Surface(640, 480);
    if (!Frame.FitsInside(Surface.Width(), Surface.Height())) return State.SkipWithError("a shape crosses the frame's edge");
    Frame.Fill(Surface);
    if (!std::equal(Surface.Bits(), Surface.Bits() + 640 * 480, Scene.Surface.Bits()))
        return State.SkipWithError("the bare fill draws another frame than the paint");
    for (auto _ : State) {
        Frame.Fill(Surface);
        benchmark::DoNotOptimize(Surface.Bits());
    }
}
BENCHMARK(BM_PaintBareSpans)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The window's frame capture: a new 8-bit bitmap of the drawing area, the picture copied into it.
std::unique_ptr<TBitmap> CaptureFrame(TSurface& Screen) {
    auto Frame = MakeFrame(640, 480);
    CaptureInto(*Frame, Screen);
    return Frame;
}

void BM_Capture(benchmark::State& State) {
    TScene Scene(2000);
    Scene.Paint();
    for (auto _ : State) benchmark::DoNotOptimize(CaptureFrame(Scene.Surface));
}
BENCHMARK(BM_Capture)->Unit(benchmark::kMicrosecond);

// Screens of a running scene, painted one tick apart, for frames that differ as a recording's do.
struct TRecordedScreens {
    TRecordedScreens(int32_t Balls, int32_t SizeRange, int32_t Count) {
        SeedRandom(1);
        TSceneRun Run({Balls, 2, SizeRange, 0.5, 0.05, 0.0005}, 640, 480);
        for (int Warm = 0; Warm < 10; ++Warm) Run.Tick();  // a swarm in motion, not the start
        for (int32_t I = 0; I < Count; ++I) {
            Run.Tick();
            Screens.push_back(std::make_unique<TSurface>(640, 480));
            Run.Paint(*Screens.back());
        }
    }

    TSurface& Screen(int64_t Frame) { return *Screens[static_cast<size_t>(Frame) % Screens.size()]; }

    std::vector<std::unique_ptr<TSurface>> Screens;
};

// Capturing into the frame list, packing included: a thousand frames a round, then cleared.
void CaptureHeld(benchmark::State& State) {
    TRecordedScreens Recording(2000, 30, 20);
    TBitmapList Frames;
    int64_t Frame = 0;
    for (auto _ : State) {
        Frames.Add(CaptureFrame(Recording.Screen(Frame++)));
        if (Frames.Count() == 1000) {
            State.PauseTiming();
            Frames.Clear();
            State.ResumeTiming();
        }
    }
    Frames.Clear();  // the last frames' packing is counted too
}

// The window's thread alone: the capture and the hand-over.
void BM_CaptureHeld(benchmark::State& State) {
    CaptureHeld(State);
}
BENCHMARK(BM_CaptureHeld)->Unit(benchmark::kMicrosecond);

// Every thread's time: the capture and the packing.
void BM_CaptureHeldAllThreads(benchmark::State& State) {
    CaptureHeld(State);
}
BENCHMARK(BM_CaptureHeldAllThreads)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The recording's memory guard reads this before every capture.
void BM_AvailableMemory(benchmark::State& State) {
    for (auto _ : State) benchmark::DoNotOptimize(AvailableMemory());
}
BENCHMARK(BM_AvailableMemory)->Unit(benchmark::kMicrosecond);

int64_t ResidentBytes() {
    std::ifstream Statm("/proc/self/statm");
    int64_t Pages = 0, Resident = 0;
    Statm >> Pages >> Resident;
    return Resident * sysconf(_SC_PAGESIZE);
}

// Memory that holding 300 more captured frames takes, per frame, against the 307,200 bytes of their
// pixels and against their packed bytes: a sparse swarm (63 balls), a typical one (2000) and a
// dense one (2000, size variation 100). The first 50 frames are held before the count starts, so
// that what a recording takes once (frames in flight, the packer's buffers) is not spread over them.
void BM_HoldFrames(benchmark::State& State) {
    SeedRandom(1);
    TSceneRun Run({static_cast<int32_t>(State.range(0)), 2, static_cast<int32_t>(State.range(1)), 0.5, 0.05, 0.0005}, 640, 480);
    TSurface Screen(640, 480);
    TBitmapList Frames;
    const auto Hold = [&](int32_t Count) {
        for (int32_t I = 0; I < Count; ++I) {
            Run.Tick();
            Run.Paint(Screen);
            Frames.Add(CaptureFrame(Screen));
        }
        Frames.Items(Frames.Count() - 1);  // every frame packed
    };
    for (int Warm = 0; Warm < 10; ++Warm) Run.Tick();  // a swarm in motion, not the start
    for (auto _ : State) {
        Hold(50);
        const int64_t Before = ResidentBytes();
        const int64_t PackedBefore = Frames.PackedBytes();
        Hold(300);
        const double PerFrame = static_cast<double>(ResidentBytes() - Before) / 300.0;
        const double PackedPerFrame = static_cast<double>(Frames.PackedBytes() - PackedBefore) / 300.0;
        State.counters["bytes_per_frame"] = PerFrame;
        State.counters["of_plain"] = PerFrame / (640 * 480);
        State.counters["packed_per_frame"] = PackedPerFrame;
        State.counters["of_packed"] = PerFrame / PackedPerFrame;
        Frames.Clear();
    }
}
BENCHMARK(BM_HoldFrames)->Args({63, 30})->Args({2000, 30})->Args({2000, 100})->Iterations(1)->Unit(benchmark::kMillisecond);

// Saving a recording of N frames as the window does; the disk's pace counts, so wall time is reported.
void BM_WriteMovie(benchmark::State& State) {
    TRecordedScreens Recording(2000, 30, 20);
    TBitmapList Frames;
    for (int64_t I = 0; I < State.range(0); ++I) Frames.Add(CaptureFrame(Recording.Screen(I)));
    char Folder[] = "/tmp/tumblewisp-bench.XXXXXX";
    if (mkdtemp(Folder) == nullptr) return State.SkipWithError("no temporary folder");
    const std::string Movie = std::string(Folder) + "/tmp.avi";
    for (auto _ : State) WriteAviFile(Movie, Frames, 18, 1);
    State.SetBytesProcessed(State.iterations() * State.range(0) * 640 * 480);
    std::filesystem::remove_all(Folder);
}
BENCHMARK(BM_WriteMovie)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
