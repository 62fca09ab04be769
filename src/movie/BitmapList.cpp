// SPDX-License-Identifier: MIT
#include "movie/BitmapList.h"

#include "base/Errors.h"
#include "system/MemoryBudget.h"

#include <zstd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// zstd's fastest full level: about 15 times smaller on a swarm of 2000 balls, under a
// millisecond a frame; its negative levels and LZ4 keep twice the bytes for little time saved.
constexpr int PackingLevel = 1;
// Captured frames waiting to be packed; past this, adding waits, so a starved packer cannot
// leave whole frames piling up.
constexpr size_t MostWaiting = 8;

// The bytes that hold a surface's pixels: palette indices, or screen pixels.
std::span<uint8_t> PixelBytes(TSurface& Surface) {
    const size_t Pixels = static_cast<size_t>(Surface.Width()) * static_cast<size_t>(Surface.Height());
    if (Surface.Palette()) return {Surface.Indices(), Pixels};
    return {reinterpret_cast<uint8_t*>(Surface.Bits()), Pixels * sizeof(uint32_t)};
}

std::span<const uint8_t> PixelBytes(const TSurface& Surface) {
    return PixelBytes(const_cast<TSurface&>(Surface));
}

using TCompressor = std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)>;
using TDecompressor = std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)>;

// The packed bytes, in Scratch.
std::span<const uint8_t> Pack(const TBitmap& Bitmap, ZSTD_CCtx* Compressor, std::vector<uint8_t>& Scratch) {
    const std::span<const uint8_t> Pixels = PixelBytes(Bitmap.Surface());
    Scratch.resize(ZSTD_compressBound(Pixels.size()));
    const size_t Size = ZSTD_compressCCtx(Compressor, Scratch.data(), Scratch.size(), Pixels.data(), Pixels.size(), PackingLevel);
    if (ZSTD_isError(Size)) throw Exception(ZSTD_getErrorName(Size));
    return {Scratch.data(), Size};
}

void Unpack(std::span<const uint8_t> Packed, TBitmap& Into, ZSTD_DCtx* Decompressor) {
    const std::span<uint8_t> Pixels = PixelBytes(Into.Surface());
    const size_t Size = ZSTD_decompressDCtx(Decompressor, Pixels.data(), Pixels.size(), Packed.data(), Packed.size());
    if (ZSTD_isError(Size)) throw Exception(ZSTD_getErrorName(Size));
    if (Size != Pixels.size()) throw ERangeError();
}

// Gives Bitmap the shape, keeping it when it already has it.
// Palette is the frame's own, null for a format that holds colours.
void Reshape(TBitmap& Bitmap, TPixelFormat Format, const TPalette* Palette, int32_t Width, int32_t Height) {
    if (Bitmap.PixelFormat() == Format && Bitmap.Surface().Palette() == Palette && Bitmap.Width() == Width
        && Bitmap.Height() == Height)
        return;
    if (Palette) Bitmap.SetPalette(*Palette);
    Bitmap.SetPixelFormat(Format);
    Bitmap.SetWidth(Width);
    Bitmap.SetHeight(Height);
}

// Packed frames side by side in blocks mapped from the system: what they hold in memory is their
// bytes, not the heap's gaps around them, and it goes back to the system at once when cleared.
class TPackedStore {
public:
    TPackedStore() = default;
    TPackedStore(const TPackedStore&) = delete;
    TPackedStore& operator=(const TPackedStore&) = delete;
    ~TPackedStore() { Clear(); }

    // A copy of Bytes, kept until Clear; raises std::bad_alloc when the system has no block to give.
    std::span<const uint8_t> Keep(std::span<const uint8_t> Bytes) {
        if (FBlocks.empty() || FBlocks.back().Size - FBlocks.back().Used < Bytes.size()) AddBlock(Bytes.size());
        TBlock& Block = FBlocks.back();
        uint8_t* Copy = Block.Start + Block.Used;
        std::memcpy(Copy, Bytes.data(), Bytes.size());
        Block.Used += Bytes.size();
        return {Copy, Bytes.size()};
    }

    void Clear() {
        for (const TBlock& Block : FBlocks) munmap(Block.Start, Block.Size);
        FBlocks.clear();
    }

private:
    // Pages are taken from the system only as frames are written into them, so the unwritten end
    // of the last block costs address space, not memory.
    static constexpr size_t BlockSize = 1 << 20;

    struct TBlock {
        uint8_t* Start;
        size_t Size;
        size_t Used;
    };

    void AddBlock(size_t AtLeast) {
        const size_t Page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t Size = std::max(BlockSize, (AtLeast + Page - 1) / Page * Page);
        FBlocks.reserve(FBlocks.size() + 1);
        void* Start = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (Start == MAP_FAILED) throw std::bad_alloc();
        FBlocks.push_back({static_cast<uint8_t*>(Start), Size, 0});
    }

    std::vector<TBlock> FBlocks;
};

} // namespace

struct THeldFrame {
    std::unique_ptr<TBitmap> Captured;  // until packed; for good if packing failed
    TPixelFormat Format;
    const TPalette* Palette;
    int32_t Width;
    int32_t Height;
    std::span<const uint8_t> Packed;  // in the list's store
};

// What the list and its packing thread share.
struct TPackedFrames {
    std::mutex Lock;
    std::condition_variable_any Changed;
    std::deque<THeldFrame> Frames;  // a deque: adding moves no frame the packing thread holds
    size_t PackedCount = 0;     // the frames before it are final
    TPackedStore Store;         // grown by the packing thread alone, cleared once it has nothing to pack
    int64_t PackedBytes = 0;
    std::unique_ptr<TBitmap> Expanded = std::make_unique<TBitmap>();  // what Items gave out
    int32_t ExpandedIndex = -1;
    std::unique_ptr<TBitmap> Ahead = std::make_unique<TBitmap>();  // the packing thread's
    int32_t AheadIndex = -1;  // the frame Ahead holds whole
    int32_t Wanted = -1;      // the frame to expand into Ahead
    bool Expanding = false;
    std::exception_ptr ExpandFailure;
};

namespace {

void PackNext(TPackedFrames& Shared, std::unique_lock<std::mutex>& Lock, ZSTD_CCtx* Compressor,
              std::vector<uint8_t>& Scratch) {
    THeldFrame& Frame = Shared.Frames[Shared.PackedCount];
    Lock.unlock();
    std::span<const uint8_t> Packed;
    bool Done = false;
    try {
        if (!Compressor) throw std::bad_alloc();
        Packed = Shared.Store.Keep(Pack(*Frame.Captured, Compressor, Scratch));
        Done = true;
    } catch (const std::exception&) {
        // Memory ran short: the frame stays as captured, nothing is lost, and the recording's
        // memory guard stops it before long.
    }
    Lock.lock();
    if (Done) {
        Frame.Packed = Packed;
        Frame.Captured.reset();
        Shared.PackedBytes += static_cast<int64_t>(Packed.size());
    }
    ++Shared.PackedCount;
}

void ExpandAhead(TPackedFrames& Shared, std::unique_lock<std::mutex>& Lock, ZSTD_DCtx* Decompressor) {
    const int32_t Index = Shared.Wanted;
    const THeldFrame& Frame = Shared.Frames[static_cast<size_t>(Index)];
    Shared.AheadIndex = -1;
    Shared.Expanding = true;
    Lock.unlock();
    std::exception_ptr Failure;
    try {
        if (!Decompressor) throw std::bad_alloc();
        Reshape(*Shared.Ahead, Frame.Format, Frame.Palette, Frame.Width, Frame.Height);
        Unpack(Frame.Packed, *Shared.Ahead, Decompressor);
    } catch (...) {
        Failure = std::current_exception();
    }
    Lock.lock();
    Shared.Expanding = false;
    Shared.AheadIndex = Index;
    Shared.ExpandFailure = Failure;
}

// The packing thread: expands the frame wanted, otherwise packs the next one.
void PackInOrder(std::stop_token Stop, TPackedFrames& Shared) {
    const TCompressor Compressor(ZSTD_createCCtx(), ZSTD_freeCCtx);
    const TDecompressor Decompressor(ZSTD_createDCtx(), ZSTD_freeDCtx);
    std::vector<uint8_t> Scratch;
    std::unique_lock Lock(Shared.Lock);
    const auto ExpansionWanted = [&] { return Shared.Wanted >= 0 && Shared.Wanted != Shared.AheadIndex; };
    while (Shared.Changed.wait(Lock, Stop, [&] { return ExpansionWanted() || Shared.PackedCount < Shared.Frames.size(); })) {
        if (ExpansionWanted())
            ExpandAhead(Shared, Lock, Decompressor.get());
        else
            PackNext(Shared, Lock, Compressor.get(), Scratch);
        Shared.Changed.notify_all();
    }
}

void WaitUntilPacked(TPackedFrames& Shared, std::unique_lock<std::mutex>& Lock, size_t Count) {
    Shared.Changed.wait(Lock, [&] { return Shared.PackedCount >= Count; });
}

} // namespace

TBitmapList::TBitmapList()
    : FShared(std::make_unique<TPackedFrames>()), FPacker(PackInOrder, std::ref(*FShared)) {}

TBitmapList::~TBitmapList() = default;

TBitmapList::TBitmapList(TBitmapList&&) noexcept = default;

int32_t TBitmapList::Count() const {
    const std::lock_guard Lock(FShared->Lock);
    return static_cast<int32_t>(FShared->Frames.size());
}

const TBitmap& TBitmapList::Items(int32_t Index) const {
    TPackedFrames& Shared = *FShared;
    std::unique_lock Lock(Shared.Lock);
    if (Index < 0 || static_cast<size_t>(Index) >= Shared.Frames.size()) throw ERangeError();
    WaitUntilPacked(Shared, Lock, static_cast<size_t>(Index) + 1);
    const THeldFrame& Frame = Shared.Frames[static_cast<size_t>(Index)];
    if (Frame.Captured) return *Frame.Captured;
    if (Shared.ExpandedIndex != Index) {
        Shared.Wanted = Index;
        Shared.Changed.notify_all();
        Shared.Changed.wait(Lock, [&] { return Shared.AheadIndex == Index; });
        Shared.AheadIndex = -1;
        if (Shared.ExpandFailure) std::rethrow_exception(std::exchange(Shared.ExpandFailure, nullptr));
        std::swap(Shared.Expanded, Shared.Ahead);
        Shared.ExpandedIndex = Index;
    }
    // The next frame is expanded while the caller uses this one.
    const size_t Next = static_cast<size_t>(Index) + 1;
    const bool NextPacked = Next < Shared.PackedCount && !Shared.Frames[Next].Captured;
    Shared.Wanted = NextPacked ? static_cast<int32_t>(Next) : -1;
    Shared.Changed.notify_all();
    return *Shared.Expanded;
}

int32_t TBitmapList::Add(std::unique_ptr<TBitmap> Bitmap) {
    std::unique_lock Lock(FShared->Lock);
    FShared->Changed.wait(Lock, [&] { return FShared->Frames.size() - FShared->PackedCount < MostWaiting; });
    const TPixelFormat Format = Bitmap->PixelFormat();
    const TPalette* Palette = Bitmap->Surface().Palette();
    const int32_t Width = Bitmap->Width(), Height = Bitmap->Height();
    FShared->Frames.push_back({std::move(Bitmap), Format, Palette, Width, Height, {}});
    FShared->Changed.notify_all();
    return static_cast<int32_t>(FShared->Frames.size()) - 1;
}

void TBitmapList::Clear() {
    {
        std::unique_lock Lock(FShared->Lock);
        WaitUntilPacked(*FShared, Lock, FShared->Frames.size());
        FShared->Wanted = -1;
        FShared->Changed.wait(Lock, [&] { return !FShared->Expanding; });
        FShared->Frames.clear();
        FShared->Store.Clear();
        FShared->PackedBytes = 0;
        FShared->PackedCount = 0;
        FShared->ExpandedIndex = -1;
        FShared->AheadIndex = -1;
        FShared->ExpandFailure = nullptr;
    }
    ReleaseFreeMemory();
}

int64_t TBitmapList::PackedBytes() const {
    const std::lock_guard Lock(FShared->Lock);
    return FShared->PackedBytes;
}

bool TBitmapList::NextFrameFits(int64_t Budget, int64_t FrameBytes) {
    const int64_t PackedAtMost = static_cast<int64_t>(ZSTD_compressBound(static_cast<size_t>(FrameBytes)));
    return Budget - RecordingReserve >= FrameBytes + PackedAtMost;
}

