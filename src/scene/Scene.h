#pragma once
// One tick and one paint of the swarm and the worm, apart from any window: the main window,
// the screen saver and the movie renderer all run the same steps in the same order.

#include "balls/Balls.h"
#include "gfx/Canvas.h"
#include "gfx/Window.h"
#include "worms/Worms.h"

#include <cstdint>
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

// The worm's look in the window; a new genome of 500 genes comes with it.
void ApplyWormSettings(TWorm& Worm, int32_t AreaWidth, int32_t AreaHeight);
// Pushes the parameters and the drawing area's size into the world.
void ResetWorld(TBalls& Balls, const TSceneSettings& Settings, int32_t AreaWidth, int32_t AreaHeight);
// The tick that finds a restart marked: a new population, then a new genome.
void Restart(TBalls& Balls, TWorm& Worm, int32_t BallCount);
// One animation step: the world (unless a restart is pending), then the worm.
void Advance(TBalls& Balls, TWorm& Worm, bool RestartPending, TWindow& Window);
// Fills Rect black, as the panel under the drawing area shows wherever nothing is drawn.
void EraseBackground(TSurface& Surface, const TRect& Rect);
// The worm, then the balls over it; nothing while a restart is pending.
void Draw(TCanvas& Canvas, const TWorm& Worm, TBalls& Balls, bool RestartPending);

} // namespace Scene

// What one paint of a run shows, taken out of the run: it paints the same picture on any thread
// while the run goes on to the next tick.
class TScenePicture {
public:
    void Paint(TSurface& Surface) const;

private:
    friend class TSceneRun;
    TScenePicture(const TWorm& Worm, bool Blank) : FWorm(Worm), FBlank(Blank) {}

    const TWorm& FWorm;  // only its pen and brush, which no tick changes
    bool FBlank;
    std::vector<TWormCircle> FCircles;
    std::vector<TBall> FBalls;  // far to near
};

// A whole run of the scene for a program without the main window: it owns the world and the
// worm and makes the same random draws in the same order as the window does from its creation.
class TSceneRun {
public:
    // As the window's creation and first showing; the random source is seeded by the caller.
    TSceneRun(const TSceneSettings& Settings, int32_t AreaWidth, int32_t AreaHeight);

    // As one timer tick: the pending restart on the first, then one animation step.
    void Tick();
    // As one paint of the whole area: erased, then the scene drawn.
    void Paint(TSurface& Surface);
    // What Paint would paint now, with the same random draws and the same depth sort.
    TScenePicture TakePicture();

    const TBalls& Balls() const { return FBalls; }
    const TWorm& Worm() const { return FWorm; }
    // How many threads share the force pass; the pictures are the same either way.
    void SetThreadCount(int32_t Count) { FBalls.SetThreadCount(Count); }

private:
    // Every paint redraws the whole area, so invalidations have nothing to add.
    class TWholeArea : public TWindow {
    public:
        void InvalidateRect(const TRect&) override {}
    };

    TSceneSettings FSettings;
    TWorm FWorm;
    TBalls FBalls;
    bool FRestartPending = true;
    TWholeArea FWindow;
};
