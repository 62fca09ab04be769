// SPDX-License-Identifier: MIT
#pragma once
// One tick and one paint of the swarm and the worm, apart from any window: the main window,
// the screen saver and the movie renderer all run the same steps in the same order.

#include "balls/Balls.h"
#include "gfx/Canvas.h"
#include "worms/Worms.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// The six parameters as values, not slider positions.
struct TSceneSettings {
    int32_t BallCount = 0;
    double SpeedRange = 0;
    int32_t SizeRange = 0;
    double Heat = 0;
    double Damping = 0;
    double GravityConstant = 0;
};

namespace Scene {

// The drawing area of the main window: the box is this wide and high and half their sum deep.
constexpr int32_t Width = 640;
constexpr int32_t Height = 480;
// Milliseconds between ticks once the animation runs.
constexpr int32_t TickInterval = 55;

} // namespace Scene

// What one paint of a run shows, taken out of the run: it paints the same picture on any thread
// while the run goes on to the next tick.
class TScenePicture {
public:
    // The whole surface black, the run's area drawn into it through Zoom (none: the area is the surface).
    void Paint(TSurface& Surface, const TZoom& Zoom = {}) const;
    // Paints the rows from Top to before Bottom alone, as Paint paints them: bands of one surface
    // may be painted at once on different threads.
    void PaintRows(TSurface& Surface, int32_t Top, int32_t Bottom, const TZoom& Zoom = {}) const;
    // Readies PaintBand for bands of a surface that end at the rows Bottoms (at least one, rising,
    // the last the surface's height), the first from row 0, Zoom placing the picture on it: each
    // band learns which circles and balls reach it.
    void SplitIntoBands(std::span<const int32_t> Bottoms, const TZoom& Zoom = {});
    int32_t BandCount() const { return static_cast<int32_t>(FBands.size()); }
    // Band Band of the split, painted as PaintRows paints its rows, going over only the shapes
    // that reach it.
    void PaintBand(TSurface& Surface, int32_t Band) const;

private:
    friend class TSceneRun;
    TScenePicture(const TWorm& Worm, const TRect& Area, bool Blank) : FWorm(Worm), FArea(Area), FBlank(Blank) {}

    // Where a ball's square may reach, a little wider than its rounded rows.
    struct TRowReach {
        double Top;
        double Bottom;
    };
    // Rows of the surface and what reaches them.
    struct TBand {
        int32_t Top;
        int32_t Bottom;
        std::vector<TWormCircle> Circles;
        std::vector<size_t> Balls;  // indices in FBalls, far to near
    };

    // The reach, in the picture's rows, of surface rows Top to Bottom, a row more each way for
    // the rounding of the zoomed edges.
    static TRowReach ReachOfRows(int32_t Top, int32_t Bottom, const TZoom& Zoom);
    bool BallReaches(size_t Ball, const TRowReach& Rows) const {
        return !(FBallReach[Ball].Bottom < Rows.Top || FBallReach[Ball].Top >= Rows.Bottom);
    }
    // Erases rows Top to Bottom and readies Canvas to draw within them; false for a blank picture.
    bool StartRows(TSurface& Surface, TCanvas& Canvas, int32_t Top, int32_t Bottom, const TZoom& Zoom) const;

    const TWorm& FWorm;  // only its pen and brush, which no tick changes
    TRect FArea;
    bool FBlank;
    std::vector<TWormCircle> FCircles;
    // Far to near; shapes rather than whole balls, a fifth of the bytes for the painting thread to read.
    std::vector<TBallShape> FBalls;
    // Beside each ball, kept together so that a band's paint passes over the rest quickly.
    std::vector<TRowReach> FBallReach;
    std::vector<TBand> FBands;
    TZoom FBandZoom;
};

// One step a run takes, as a replay keeps it.
enum class TSceneStep : uint8_t { Reset = 1, SetSettings, MarkRestart, Restart, Advance, TakePicture };

// A ball as a replay keeps it: all that the steps to come depend on.
struct TBallState {
    Vec3 Position;
    Vec3 Velocity;
    int32_t BrushIndex;
    int32_t PenIndex;
    int32_t Size;

    bool operator==(const TBallState&) const = default;
};

// All that a run's steps to come depend on, the random source's seed included.
struct TSceneState {
    uint64_t Seed = 0;
    int64_t Ticks = 0;  // taken before, for the record
    int32_t AreaWidth = 0;
    int32_t AreaHeight = 0;
    TSceneSettings Settings;
    // What the world took at its last reset: the box and the variations its next population draws.
    int32_t BoxWidth = 0;
    int32_t BoxHeight = 0;
    int32_t BoxDepth = 0;
    double BallSpeedRange = 0;
    int32_t BallSizeRange = 0;
    bool RestartPending = false;
    std::vector<TBallState> Balls;  // in the world's order, which its sums follow
    std::vector<uint8_t> Genes;
};

// A whole run of the scene, the same for every program: it owns the world and the worm and makes
// the same random draws in the same order from its creation on; the random source is seeded by the caller.
class TSceneRun {
public:
    // The worm and the world as the main window's creation makes them, before any area is known.
    TSceneRun();
    // As the window's creation and first showing: fitted to the area and reset with Settings.
    TSceneRun(const TSceneSettings& Settings, int32_t AreaWidth, int32_t AreaHeight);
    // The run that goes on from State, its random source seeded with State's seed.
    explicit TSceneRun(const TSceneState& State);

    // Seeds the random source with Seed and returns the state the run goes on from.
    TSceneState Reseed(uint64_t Seed);
    // Told each step the run takes from now on, with the settings it took; empty: none.
    using TStepWatcher = std::function<void(TSceneStep Step, const TSceneSettings& Settings)>;
    void WatchSteps(TStepWatcher Watcher) { FWatcher = std::move(Watcher); }
    int64_t Ticks() const { return FTicks; }

    // Fits the worm to the drawing area, with a new genome of 500 genes; the next Reset fits the box.
    void FitArea(int32_t AreaWidth, int32_t AreaHeight);
    // Takes Settings and the area into the world and marks a restart for the next tick.
    void Reset(const TSceneSettings& Settings);
    // The live parameters: heat, damping and gravity act at once, the ball count on the next
    // restart, speed and size variation only through Reset.
    void SetSettings(const TSceneSettings& Settings);
    // Nothing steps or shows until the next tick restarts the world.
    void MarkRestart();
    bool RestartPending() const { return FRestartPending; }

    // As one timer tick: the pending restart, then one animation step.
    void Tick();
    // The tick's restart: a new population, then a new genome.
    void Restart();
    // The tick's animation step: the world (unless a restart is pending), then the worm.
    void Advance();
    // As one paint of the whole area: erased, then the scene drawn.
    void Paint(TSurface& Surface);
    // What Paint would paint now, with the same random draws and the same depth sort.
    TScenePicture TakePicture();

    const TBalls& Balls() const { return FBalls; }
    const TWorm& Worm() const { return FWorm; }
    // How many threads share the force pass; the pictures are the same either way.
    void SetThreadCount(int32_t Count) { FBalls.SetThreadCount(Count); }
    // The second thread that shares the force pass, null with one; between ticks it can take
    // other work, such as painting.
    TWorkerThread* Helper() { return FBalls.Helper(); }

private:
    // Heat, damping and gravity of FSettings into the world.
    void TakeLiveSettings();
    void Watch(TSceneStep Step) const {
        if (FWatcher) FWatcher(Step, FSettings);
    }

    TSceneSettings FSettings;
    int32_t FAreaWidth = 0;
    int32_t FAreaHeight = 0;
    TWorm FWorm;
    TBalls FBalls;
    bool FRestartPending = true;
    int64_t FTicks = 0;
    TStepWatcher FWatcher;
};
