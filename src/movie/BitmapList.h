#pragma once
// The recorded frames: held compressed in the order they came, expanded one at a time.

#include "Bitmap.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Owns its frames: clearing or destroying the list frees them, and clearing hands their memory
// back to the system. A thread of the list's own packs each frame with zstd, in order, so adding
// costs the caller only the hand-over; the pictures Items gives back are those that were added.
class TBitmapList {
public:
    TBitmapList();

    int32_t Count() const;
    // The frame at Index, expanded into one bitmap the list keeps for the purpose: the reference
    // holds until the next Items or Clear. Raises "Range check error" outside 0 .. Count - 1.
    const TBitmap& Items(int32_t Index) const;
    // Returns the new item's index.
    int32_t Add(std::unique_ptr<TBitmap> Bitmap);
    void Clear();

    // Kept back from recording: the save (the expanded frame, the writer's two buffers, its index),
    // the error box that may follow, and a second 8 MB stack for the force pass's thread.
    static constexpr int64_t RecordingReserve = 32 * 1024 * 1024;
    // Whether one more captured frame of FrameBytes pixel bytes fits in Budget bytes of free
    // memory, the reserve kept back.
    static bool NextFrameFits(int64_t Budget, int64_t FrameBytes);

private:
    struct TFrame {
        std::unique_ptr<TBitmap> Captured;  // until packed; for good if packing failed
        TPixelFormat Format;
        int32_t Width;
        int32_t Height;
        std::vector<uint8_t> Packed;
    };

    // What the list and its packing thread share.
    struct TShared {
        std::mutex Lock;
        std::condition_variable_any Changed;
        std::deque<TFrame> Frames;  // a deque: adding moves no frame the packer holds
        size_t PackedCount = 0;     // the frames before it are final
        std::unique_ptr<TBitmap> Expanded = std::make_unique<TBitmap>();
        int32_t ExpandedIndex = -1;
    };

    static void PackInOrder(std::stop_token Stop, TShared& Shared);
    void WaitUntilPacked(std::unique_lock<std::mutex>& Lock, size_t Count) const;

    std::unique_ptr<TShared> FShared;
    std::jthread FPacker;  // last: it stops and is joined before the frames go
};
