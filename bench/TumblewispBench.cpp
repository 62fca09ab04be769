#include "Balls.h"

#include "Bitmap.h"
#include "Canvas.h"
#include "Random.h"
#include "Window.h"
#include "Worms.h"
#include "mk_avi.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Invalidation is the window's business; here it costs nothing.
class TNoWindow : public TWindow {
public:
    void InvalidateRect(const TRect&) override {}
};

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
    TNoWindow Window;
    for (auto _ : State) World.Step(Window);
}
BENCHMARK(BM_Step)->Arg(2)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// The same step with the force pass kept on the calling thread.
void BM_StepOneThread(benchmark::State& State) {
    TBalls World;
    PopulateLively(World, static_cast<int32_t>(State.range(0)));
    World.SetThreadCount(1);
    TNoWindow Window;
    for (auto _ : State) World.Step(Window);
}
BENCHMARK(BM_StepOneThread)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// The straightforward step: ForceFrom summed over all ordered pairs, then the moves and the sort.
// The world keeps accelerations to itself, so these are computed and dropped; the cost is the same.
void ReferenceStep(TBalls& World, TWindow& Window, std::vector<Vec3>& Accelerations) {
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
    for (int32_t I = 0; I < World.Count(); ++I) {
        TBall& Ball = World.Items(I);
        Window.InvalidateRect(Ball.Square());
        Ball.Move(Box, World.FDamping, World.FHeat, World.FGravityConstant);
        Window.InvalidateRect(Ball.Square());
    }
    World.SortByDepth();
}

void BM_StepReference(benchmark::State& State) {
    TBalls World;
    PopulateLively(World, static_cast<int32_t>(State.range(0)));
    TNoWindow Window;
    std::vector<Vec3> Accelerations(static_cast<size_t>(World.Count()));
    for (auto _ : State) {
        ReferenceStep(World, Window, Accelerations);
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
        TNoWindow Window;
        for (int Step = 0; Step < 10; ++Step) World.Step(Window);  // a swarm in motion, not the start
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

// The window's frame capture: a new 8-bit bitmap of the drawing area, the picture copied into it.
std::unique_ptr<TBitmap> CaptureFrame(const TCanvas& Screen) {
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->SetPixelFormat(TPixelFormat::pf8bit);
    Bitmap->SetWidth(640);
    Bitmap->SetHeight(480);
    Bitmap->Canvas().CopyRect({0, 0, 640, 480}, Screen, {0, 0, 640, 480});
    return Bitmap;
}

void BM_Capture(benchmark::State& State) {
    TScene Scene(2000);
    Scene.Paint();
    for (auto _ : State) benchmark::DoNotOptimize(CaptureFrame(Scene.Canvas));
}
BENCHMARK(BM_Capture)->Unit(benchmark::kMicrosecond);

int64_t ResidentBytes() {
    std::ifstream Statm("/proc/self/statm");
    int64_t Pages = 0, Resident = 0;
    Statm >> Pages >> Resident;
    return Resident * sysconf(_SC_PAGESIZE);
}

// Memory that holding N captured frames takes, per frame: 307,200 bytes of pixels and the rest.
void BM_HoldFrames(benchmark::State& State) {
    TScene Scene(2000);
    Scene.Paint();
    CaptureFrame(Scene.Canvas);  // the palette's table, built once
    for (auto _ : State) {
        const int64_t Before = ResidentBytes();
        TBitmapList Frames;
        for (int64_t I = 0; I < State.range(0); ++I) Frames.Add(CaptureFrame(Scene.Canvas));
        State.counters["bytes_per_frame"] = static_cast<double>(ResidentBytes() - Before) / static_cast<double>(State.range(0));
    }
}
BENCHMARK(BM_HoldFrames)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Saving a recording of N frames as the window does; the disk's pace counts, so wall time is reported.
void BM_WriteMovie(benchmark::State& State) {
    TScene Scene(2000);
    Scene.Paint();
    TBitmapList Frames;
    for (int64_t I = 0; I < State.range(0); ++I) Frames.Add(CaptureFrame(Scene.Canvas));
    char Folder[] = "/tmp/tumblewisp-bench.XXXXXX";
    if (mkdtemp(Folder) == nullptr) return State.SkipWithError("no temporary folder");
    const std::string Movie = std::string(Folder) + "/tmp.avi";
    for (auto _ : State) WriteAviFile(Movie, Frames, 18, 1);
    State.SetBytesProcessed(State.iterations() * State.range(0) * 640 * 480);
    std::filesystem::remove_all(Folder);
}
BENCHMARK(BM_WriteMovie)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
