// SPDX-License-Identifier: MIT
#pragma once
// The recorded frames: held compressed in the order they came, expanded one at a time.

#include "gfx/Bitmap.h"

#include <cstdint>
#include <memory>
#include <thread>

struct TPackedFrames;

// Owns its frames: clearing or destroying the list frees them, and clearing hands their memory
// back to the system. A thread of the list's own packs each frame with zstd, in order, so adding
// costs the caller only the hand-over; the pictures Items gives back are those that were added.
class TBitmapList {
public:
    TBitmapList();
    ~TBitmapList();
    TBitmapList(TBitmapList&&) noexcept;

    int32_t Count() const;
    // The frame at Index, expanded into a bitmap the list keeps for the purpose: the reference
    // holds until the next Items or Clear. While the caller uses it, the list's thread expands the
    // frame after it, so walking the list in order waits little. Raises "Range check error"
    // outside 0 .. Count - 1.
    const TBitmap& Items(int32_t Index) const;
    // Returns the new item's index.
    int32_t Add(std::unique_ptr<TBitmap> Bitmap);
    void Clear();
    // The bytes of the frames packed so far.
    int64_t PackedBytes() const;

    // Kept back from recording: an 8 MB stack for the force pass's second thread, should it start
    // during the recording, and 8 MB for the save and the error box after it (they take under 2 MB).
    static constexpr int64_t RecordingReserve = 16 * 1024 * 1024;
    // Whether one more captured frame of FrameBytes pixel bytes fits in Budget bytes of free
    // memory, the reserve kept back.
    static bool NextFrameFits(int64_t Budget, int64_t FrameBytes);

private:
    std::unique_ptr<TPackedFrames> FShared;
    std::jthread FPacker;  // last: it stops and is joined before the frames go
};
