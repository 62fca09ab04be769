// SPDX-License-Identifier: MIT
#pragma once
// The render loop: the seeded scene, tick after tick, each painted frame handed to an output.

#include "render/FrameOutput.h"
#include "render/RenderOptions.h"
#include "scene/Replay.h"

#include <cstdint>
#include <functional>
#include <vector>

constexpr int32_t SmallestPaintBand = 20;
// The bands a frame Height rows high is painted in, as the rows they end at. The helper takes them
// from the top, the thread that ticks from the bottom whenever it would wait. Every band more costs
// the paint (sixteen bands of 30 rows took a sixth longer than the whole picture on one thread), so
// the first bands are large; they shrink towards the bottom, each a quarter of the rows left but
// at least SmallestPaintBand, so that the two threads end together.
std::vector<int32_t> PaintBands(int32_t Height);

// Called after each frame with the number of frames in the output so far, and once more when it is complete.
using TFrameDone = std::function<void(int32_t FramesDone)>;

// Renders Options.FrameCount frames of the scene seeded with Seed into Output, then finishes it.
// The scene fills frames of Options.Width x Options.Height as the saver fills a window of that size.
// With two threads each frame is painted (and captured, for an output of 8-bit frames) in bands
// that both threads share during the next tick, and written while the frame after it is painted;
// the frames are the same.
void RenderFrames(const TRenderOptions& Options, uint64_t Seed, TFrameOutput& Output, const TFrameDone& FrameDone);
// Renders the frames of Replay into Output as RenderFrames does, the recorded scene drawn again as
// large as fits whole in frames of Options.Width x Options.Height; a replay whose first or last
// frame comes out other than recorded raises EReplayRefused, and the output is then abandoned.
void RenderReplay(const TRenderOptions& Options, const TReplay& Replay, TFrameOutput& Output, const TFrameDone& FrameDone);
// Plays Replay through without painting but for the frames it checks, telling FrameDone of each:
// for outputs that cannot be taken back, before their first frame.
void CheckReplay(const TReplay& Replay, int32_t ThreadCount, const TFrameDone& FrameDone);

// Frames done, frames a second and the time left, redrawn in place on a terminal at most a few
// times a second.
class TProgressLine {
public:
    explicit TProgressLine(int32_t FrameCount);
    void Show(int32_t FramesDone);
    // Ends the line, so that what follows starts on its own.
    ~TProgressLine();

private:
    int32_t FFrameCount;
    int64_t FStart;
    int64_t FLastShown = 0;
    bool FShown = false;
};
