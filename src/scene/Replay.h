// SPDX-License-Identifier: MIT
#pragma once
// A replay: a recording kept as its recipe instead of its pixels. It holds the run's state when
// the recording began and every step the run took after it, so the same frames can be made again,
// at any size. The file's layout is described in the renderer's man page.

#include "base/Errors.h"
#include "gfx/Bitmap.h"
#include "scene/Scene.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The replay format this program writes and reads.
constexpr uint16_t ReplayFormat = 1;

// A 128-bit digest of an 8-bit frame's pixels.
struct TFrameDigest {
    uint64_t High = 0;
    uint64_t Low = 0;

    bool operator==(const TFrameDigest&) const = default;
};

// The digest of Frame's palette indices, row after row from the top.
TFrameDigest DigestOf(const TBitmap& Frame);

// A file that is no replay this program can play, or one whose frames it does not reproduce; the
// message says why in one line.
class EReplayRefused : public Exception {
public:
    using Exception::Exception;
};

struct TReplay {
    std::string ProgramVersion;  // of the program that recorded it
    TSceneState Start;
    std::string Steps;  // coded as the file keeps them
    int32_t FrameCount = 0;
    // Of the first and the last recorded frame, as the window captured them.
    TFrameDigest FirstFrame;
    TFrameDigest LastFrame;
};

// The replay as its file holds it.
std::string SaveReplay(const TReplay& Replay);
// The replay in Bytes; anything this program cannot play raises EReplayRefused saying what.
TReplay LoadReplay(std::string_view Bytes);
// The replay in the file FileName, read whole; EReplayRefused saying why when it cannot be read
// or played ("Is a directory").
TReplay ReadReplayFile(const std::string& FileName);

// Keeps the replay of a run while the window records it.
class TReplayRecorder {
public:
    // Seeds Run's random source with Seed and keeps every step it takes from now on.
    TReplayRecorder(TSceneRun& Run, uint64_t Seed);
    ~TReplayRecorder();
    TReplayRecorder(const TReplayRecorder&) = delete;
    TReplayRecorder& operator=(const TReplayRecorder&) = delete;

    // The picture the run took last was recorded, as the frame of Digest.
    void AddFrame(const TFrameDigest& Digest);
    const TReplay& Replay() const { return FReplay; }

private:
    TSceneRun& FRun;
    TReplay FReplay;
};

// Takes the replay's steps on Run, made from its start, and hands the picture of each recorded
// frame to Show, in order. The first and the last frame, painted as the window paints them, must
// match the recording's; a frame that does not raises EReplayRefused naming it.
void PlayReplay(const TReplay& Replay, TSceneRun& Run, const std::function<void(TScenePicture)>& Show);
