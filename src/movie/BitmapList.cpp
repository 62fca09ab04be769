#include "BitmapList.h"

#include "Errors.h"
#include "MemoryBudget.h"

#include <zstd.h>

#include <cstring>
#include <span>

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

std::vector<uint8_t> Pack(const TBitmap& Bitmap, ZSTD_CCtx* Compressor, std::vector<uint8_t>& Scratch) {
    const std::span<const uint8_t> Pixels = PixelBytes(Bitmap.Surface());
    Scratch.resize(ZSTD_compressBound(Pixels.size()));
    const size_t Size = ZSTD_compressCCtx(Compressor, Scratch.data(), Scratch.size(), Pixels.data(), Pixels.size(), PackingLevel);
    if (ZSTD_isError(Size)) throw Exception(ZSTD_getErrorName(Size));
    return {Scratch.begin(), Scratch.begin() + static_cast<std::ptrdiff_t>(Size)};
}

void Unpack(const std::vector<uint8_t>& Packed, TBitmap& Into) {
    const std::span<uint8_t> Pixels = PixelBytes(Into.Surface());
    const size_t Size = ZSTD_decompress(Pixels.data(), Pixels.size(), Packed.data(), Packed.size());
    if (ZSTD_isError(Size)) throw Exception(ZSTD_getErrorName(Size));
    if (Size != Pixels.size()) throw ERangeError();
}

// Gives Bitmap the shape, keeping it when it already has it.
void Reshape(TBitmap& Bitmap, TPixelFormat Format, int32_t Width, int32_t Height) {
    if (Bitmap.PixelFormat() == Format && Bitmap.Width() == Width && Bitmap.Height() == Height) return;
    Bitmap.SetPixelFormat(Format);
    Bitmap.SetWidth(Width);
    Bitmap.SetHeight(Height);
}

} // namespace

TBitmapList::TBitmapList()
    : FShared(std::make_unique<TShared>()), FPacker(PackInOrder, std::ref(*FShared)) {}

void TBitmapList::PackInOrder(std::stop_token Stop, TShared& Shared) {
    const TCompressor Compressor(ZSTD_createCCtx(), ZSTD_freeCCtx);
    std::vector<uint8_t> Scratch;
    std::unique_lock Lock(Shared.Lock);
    while (Shared.Changed.wait(Lock, Stop, [&] { return Shared.PackedCount < Shared.Frames.size(); })) {
        TFrame& Frame = Shared.Frames[Shared.PackedCount];
        Lock.unlock();
        std::vector<uint8_t> Packed;
        bool Done = false;
        try {
            if (!Compressor) throw std::bad_alloc();
            Packed = Pack(*Frame.Captured, Compressor.get(), Scratch);
            Done = true;
        } catch (const std::exception&) {
            // Memory ran short: the frame stays as captured, nothing is lost, and the recording's
            // memory guard stops it before long.
        }
        Lock.lock();
        if (Done) {
            Frame.Packed = std::move(Packed);
            Frame.Captured.reset();
        }
        ++Shared.PackedCount;
        Shared.Changed.notify_all();
    }
}

void TBitmapList::WaitUntilPacked(std::unique_lock<std::mutex>& Lock, size_t Count) const {
    FShared->Changed.wait(Lock, [&] { return FShared->PackedCount >= Count; });
}

int32_t TBitmapList::Count() const {
    const std::lock_guard Lock(FShared->Lock);
    return static_cast<int32_t>(FShared->Frames.size());
}

const TBitmap& TBitmapList::Items(int32_t Index) const {
    std::unique_lock Lock(FShared->Lock);
    if (Index < 0 || static_cast<size_t>(Index) >= FShared->Frames.size()) throw ERangeError();
    WaitUntilPacked(Lock, static_cast<size_t>(Index) + 1);
    const TFrame& Frame = FShared->Frames[static_cast<size_t>(Index)];
    if (Frame.Captured) return *Frame.Captured;
    TBitmap& Expanded = *FShared->Expanded;
    if (FShared->ExpandedIndex != Index) {
        FShared->ExpandedIndex = -1;  // until the frame is whole
        Reshape(Expanded, Frame.Format, Frame.Width, Frame.Height);
        Unpack(Frame.Packed, Expanded);
        FShared->ExpandedIndex = Index;
    }
    return Expanded;
}

int32_t TBitmapList::Add(std::unique_ptr<TBitmap> Bitmap) {
    std::unique_lock Lock(FShared->Lock);
    FShared->Changed.wait(Lock, [&] { return FShared->Frames.size() - FShared->PackedCount < MostWaiting; });
    const TPixelFormat Format = Bitmap->PixelFormat();
    const int32_t Width = Bitmap->Width(), Height = Bitmap->Height();
    FShared->Frames.push_back({std::move(Bitmap), Format, Width, Height, {}});
    FShared->Changed.notify_all();
    return static_cast<int32_t>(FShared->Frames.size()) - 1;
}

void TBitmapList::Clear() {
    {
        std::unique_lock Lock(FShared->Lock);
        WaitUntilPacked(Lock, FShared->Frames.size());
        FShared->Frames.clear();
        FShared->PackedCount = 0;
        FShared->ExpandedIndex = -1;
    }
    ReleaseFreeMemory();
}

bool TBitmapList::NextFrameFits(int64_t Budget, int64_t FrameBytes) {
    const int64_t PackedAtMost = static_cast<int64_t>(ZSTD_compressBound(static_cast<size_t>(FrameBytes)));
    return Budget - RecordingReserve >= FrameBytes + PackedAtMost;
}

