#include "Balls.h"

#include "Canvas.h"
#include "Random.h"
#include "Window.h"
#include "Worms.h"

#include <benchmark/benchmark.h>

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
BENCHMARK(BM_Step)->Arg(2)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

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

// One paint of the drawing area: background, the worm, then every ball over it.
void BM_Paint(benchmark::State& State) {
    TBalls World;
    PopulateLively(World, static_cast<int32_t>(State.range(0)));
    TNoWindow Window;
    for (int Step = 0; Step < 10; ++Step) World.Step(Window);  // a swarm in motion, not the start
    TWorm Worm;
    ShapeLikeTheWindow(Worm);
    TSurface Surface(640, 480);
    TCanvas Canvas(Surface);
    for (auto _ : State) {
        Surface.Fill(0);
        Worm.Draw(Canvas);
        World.Draw(Canvas);
        benchmark::DoNotOptimize(Surface.Bits());
    }
}
BENCHMARK(BM_Paint)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace
