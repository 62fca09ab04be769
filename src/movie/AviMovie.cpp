// SPDX-License-Identifier: MIT
#include "movie/AviMovie.h"

#include "base/LittleEndian.h"
#include "system/ReplacingFile.h"
#include "system/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include <sys/uio.h>
#include <unistd.h>

// The file, as readers since AVI 1.0 and OpenDML readers both expect it:
//   RIFF 'AVI '  LIST 'hdrl' (avih, LIST 'strl' (strh, strf, indx), LIST 'odml' (dmlh))
//                LIST 'movi' (00db ... ix00)  idx1
//   RIFF 'AVIX'  LIST 'movi' (00db ... ix00)      one more part each time a part reaches the limit
// Every size, count and index entry that depends on the frames is written as a placeholder and
// filled in when the file is released; a part's indexes are written when the next part starts.

namespace {

constexpr uint32_t StreamTypeVideo = FourCC('v', 'i', 'd', 's');
constexpr uint32_t FrameChunkId = FourCC('0', '0', 'd', 'b');  // stream 0, uncompressed frame
constexpr uint32_t AVIF_HASINDEX = 0x10;
constexpr uint32_t AVIF_ISINTERLEAVED = 0x100;
constexpr uint8_t AVI_INDEX_OF_INDEXES = 0;
constexpr uint8_t AVI_INDEX_OF_CHUNKS = 1;
constexpr uint16_t SuperIndexLongsPerEntry = 4;
constexpr uint16_t StandardIndexLongsPerEntry = 2;
constexpr uint32_t DeltaFrameBit = 0x80000000;  // in a standard index entry's size
constexpr uint64_t MicrosecondsPerSecond = 1'000'000;
// Room in the super index for this many parts: 256 GiB at the default limit.
constexpr size_t SuperIndexRoom = 256;
// The frame count and the room that common writers leave for later fields.
constexpr size_t ExtendedHeaderSize = 248;
constexpr uint64_t ChunkHeaderSize = 8;
constexpr uint64_t ListHeaderSize = 12;  // chunk header and list type
constexpr uint64_t SuperIndexHeaderSize = 24;
constexpr uint64_t StandardIndexHeaderSize = 24;
constexpr uint64_t StandardIndexEntrySize = 8;
constexpr uint64_t OldIndexEntrySize = 16;
// Every this many bytes of frames the disk is set to writing them, not left to the closing flush.
constexpr uint64_t FlushStep = 8 << 20;
// The largest part whose size field (which leaves out the chunk header) still fits 32 bits.
constexpr uint64_t LargestRiffSize = UINT32_MAX + ChunkHeaderSize;

using TBytes = std::vector<uint8_t>;

constexpr auto PutU8 = AppendLittleEndian<uint8_t>;
constexpr auto PutU16 = AppendLittleEndian<uint16_t>;
constexpr auto PutU32 = AppendLittleEndian<uint32_t>;
constexpr auto PutU64 = AppendLittleEndian<uint64_t>;

uint64_t PadToEven(uint64_t Size) {
    return Size + (Size & 1);
}

void PutChunkHeader(TBytes& Out, uint32_t Id, uint32_t Size) {
    PutU32(Out, Id);
    PutU32(Out, Size);
}

// Starts a chunk whose size EndChunk fills in; returns where it starts.
size_t BeginChunk(TBytes& Out, uint32_t Id) {
    const size_t Start = Out.size();
    PutChunkHeader(Out, Id, 0);
    return Start;
}

size_t BeginList(TBytes& Out, uint32_t Type) {
    const size_t Start = BeginChunk(Out, FourCC('L', 'I', 'S', 'T'));
    PutU32(Out, Type);
    return Start;
}

void EndChunk(TBytes& Out, size_t Start) {
    const uint64_t Size = Out.size() - Start - ChunkHeaderSize;
    StoreLittleEndian(Out.data() + Start + 4, CheckedCast<uint32_t>(Size));
    Out.resize(Start + ChunkHeaderSize + PadToEven(Size));
}

bool WriteAt(int Handle, uint64_t Offset, TBytes& Bytes) {
    iovec Piece{Bytes.data(), Bytes.size()};
    return WriteAllAt(Handle, Offset, {&Piece, 1});
}

bool PatchU32(int Handle, uint64_t Offset, uint64_t Value) {
    TBytes Bytes;
    PutU32(Bytes, CheckedCast<uint32_t>(Value));
    return WriteAt(Handle, Offset, Bytes);
}

uint64_t MicrosecondsPerFrame(const TAviStreamInfo& Info) {
    return (MicrosecondsPerSecond * Info.dwScale + Info.dwRate / 2) / Info.dwRate;
}

bool FitsInt16(const TRect& Rect) {
    return std::in_range<int16_t>(Rect.Left) && std::in_range<int16_t>(Rect.Top) && std::in_range<int16_t>(Rect.Right)
           && std::in_range<int16_t>(Rect.Bottom);
}

// A standard index and, for the first part, the old index after its 'movi' list.
uint64_t TrailerSize(bool FirstPart, uint64_t FrameCount) {
    const uint64_t StandardIndex = ChunkHeaderSize + StandardIndexHeaderSize + StandardIndexEntrySize * FrameCount;
    return StandardIndex + (FirstPart ? ChunkHeaderSize + OldIndexEntrySize * FrameCount : 0);
}

} // namespace

TAviMovie::TAviMovie(const std::string& FileName, uint64_t RiffSizeLimit)
    : FFile(std::make_unique<TReplacingFile>(FileName)), FHandle(FFile->Handle()), FSizeLimit(RiffSizeLimit) {}

// Without Close, the temporary file goes with FFile and nothing is put in place.
TAviMovie::~TAviMovie() = default;

void TAviMovie::CreateStream(const TAviStreamInfo& Info) {
    if (FHasStream || Info.fccType != StreamTypeVideo)
        throw EAviError(AVIERR_UNSUPPORTED, "the stream is not the movie's one video stream");
    if (Info.dwRate == 0 || Info.dwScale == 0 || Info.rcFrame.IsEmpty())
        throw EAviError(AVIERR_BADPARAM, "the stream has no rate or no frame");
    if (!FitsInt16(Info.rcFrame) || !std::in_range<uint32_t>(MicrosecondsPerFrame(Info)))
        throw EAviError(AVIERR_BADSIZE, "the stream's frame or rate does not fit the file");
    FInfo = Info;
    FHasStream = true;
}

void TAviMovie::SetFormat(std::span<const uint8_t> Format) {
    // The format goes out with the headers, before the first frame.
    if (!FHasStream || Format.empty() || !FParts.empty())
        throw EAviError(AVIERR_BADPARAM, "the format comes once, before the frames");
    FFormat.assign(Format.begin(), Format.end());
}

void TAviMovie::Write(std::span<const uint8_t> Frame, bool Key) {
    if (FFormat.empty()) throw EAviError(AVIERR_BADPARAM, "the movie has no format");
    if (!std::in_range<uint32_t>(Frame.size())) throw EAviError(AVIERR_BADSIZE, "the frame does not fit the file");
    const auto Size = static_cast<uint32_t>(Frame.size());
    if (FParts.empty() && !StartFirstPart()) WriteFailed();
    if (PartSizeWith(Size) > FSizeLimit && FramesIn(FParts.size() - 1) > 0) {
        if (FParts.size() == SuperIndexRoom) throw EAviError(AVIERR_BADSIZE, "the movie's index is full");
        if (!StartNextPart()) WriteFailed();
    }
    if (PartSizeWith(Size) > LargestRiffSize) throw EAviError(AVIERR_BADSIZE, "the frame does not fit the file");
    const uint64_t Offset = End();
    if (!WriteFrameChunk(Frame)) WriteFailed();
    FFrames.push_back({Offset, Size, Key});
    FLargestFrame = std::max(FLargestFrame, Size);
    if (End() - FFlushStartedAt >= FlushStep) {
        FFile->StartFlush();
        FFlushStartedAt = End();
    }
}

void TAviMovie::WriteFailed() {
    FWriteFailed = true;
    throw EAviError(AVIERR_FILEWRITE, std::system_category().message(errno));
}

void TAviMovie::Close() {
    if (FFormat.empty()) return;
    if (!Finish()) throw EAviError(AVIERR_FILEWRITE, std::system_category().message(errno));
    // Failed writes that left no frame at all make nothing worth the earlier file.
    if (FWriteFailed && FFrames.empty()) return;
    try {
        FFile->Commit();
    } catch (const EFileNotReplaced& Error) {
        throw EAviError(AVIERR_FILEWRITE, Error.Reason());
    }
}
size_t TAviMovie::FramesIn(size_t Part) const {
    const size_t Next = Part + 1 < FParts.size() ? FParts[Part + 1].FirstFrame : FFrames.size();
    return Next - FParts[Part].FirstFrame;
}

// Where the part's indexes go: after its last frame.
uint64_t TAviMovie::TrailerOffset(size_t Part) const {
    if (FramesIn(Part) == 0) return FParts[Part].MoviOffset + ListHeaderSize;
    const TAviFrameEntry& Last = FFrames[FParts[Part].FirstFrame + FramesIn(Part) - 1];
    return Last.Offset + ChunkHeaderSize + PadToEven(Last.Size);
}

// The last part's size, indexes included, once a frame of FrameSize is in it.
uint64_t TAviMovie::PartSizeWith(uint32_t FrameSize) const {
    const size_t Part = FParts.size() - 1;
    return End() - FParts[Part].Offset + ChunkHeaderSize + PadToEven(FrameSize)
           + TrailerSize(Part == 0, FramesIn(Part) + 1);
}

uint32_t TAviMovie::SuggestedBufferSize() const {
    return std::max(FInfo.dwSuggestedBufferSize, FLargestFrame);
}

// Rounded up, and at most what the field holds.
uint32_t TAviMovie::MaxBytesPerSecond() const {
    const uint64_t Bytes = (uint64_t{FLargestFrame} * FInfo.dwRate + FInfo.dwScale - 1) / FInfo.dwScale;
    return static_cast<uint32_t>(std::min<uint64_t>(Bytes, UINT32_MAX));
}

void TAviMovie::PutHeaderList(TBytes& Out) const {
    const size_t HeaderList = BeginList(Out, FourCC('h', 'd', 'r', 'l'));
    PutMainHeader(Out);
    const size_t StreamList = BeginList(Out, FourCC('s', 't', 'r', 'l'));
    PutStreamHeader(Out);
    const size_t Format = BeginChunk(Out, FourCC('s', 't', 'r', 'f'));
    Out.insert(Out.end(), FFormat.begin(), FFormat.end());
    EndChunk(Out, Format);
    PutSuperIndex(Out);
    EndChunk(Out, StreamList);
    const size_t ExtendedList = BeginList(Out, FourCC('o', 'd', 'm', 'l'));
    const size_t Extended = BeginChunk(Out, FourCC('d', 'm', 'l', 'h'));
    PutU32(Out, CheckedCast<uint32_t>(FFrames.size()));
    Out.resize(Extended + ChunkHeaderSize + ExtendedHeaderSize);
    EndChunk(Out, Extended);
    EndChunk(Out, ExtendedList);
    EndChunk(Out, HeaderList);
}

void TAviMovie::PutMainHeader(TBytes& Out) const {
    const size_t Start = BeginChunk(Out, FourCC('a', 'v', 'i', 'h'));
    PutU32(Out, static_cast<uint32_t>(MicrosecondsPerFrame(FInfo)));
    PutU32(Out, MaxBytesPerSecond());
    PutU32(Out, 0);  // padding granularity
    PutU32(Out, AVIF_HASINDEX | AVIF_ISINTERLEAVED);
    // Readers that know no OpenDML read only the first part.
    PutU32(Out, CheckedCast<uint32_t>(FParts.size() > 1 ? FParts[1].FirstFrame : FFrames.size()));
    PutU32(Out, FInfo.dwInitialFrames);
    PutU32(Out, 1);  // streams
    PutU32(Out, SuggestedBufferSize());
    PutU32(Out, static_cast<uint32_t>(FInfo.rcFrame.Right - FInfo.rcFrame.Left));
    PutU32(Out, static_cast<uint32_t>(FInfo.rcFrame.Bottom - FInfo.rcFrame.Top));
    for (int i = 0; i < 4; ++i) PutU32(Out, 0);  // reserved
    EndChunk(Out, Start);
}

void TAviMovie::PutStreamHeader(TBytes& Out) const {
    const size_t Start = BeginChunk(Out, FourCC('s', 't', 'r', 'h'));
    PutU32(Out, FInfo.fccType);
    PutU32(Out, FInfo.fccHandler);
    PutU32(Out, FInfo.dwFlags);
    PutU16(Out, FInfo.wPriority);
    PutU16(Out, FInfo.wLanguage);
    PutU32(Out, FInfo.dwInitialFrames);
    PutU32(Out, FInfo.dwScale);
    PutU32(Out, FInfo.dwRate);
    PutU32(Out, FInfo.dwStart);
    PutU32(Out, CheckedCast<uint32_t>(FFrames.size()));
    PutU32(Out, SuggestedBufferSize());
    PutU32(Out, FInfo.dwQuality);
    PutU32(Out, FInfo.dwSampleSize);
    for (const int32_t Edge : {FInfo.rcFrame.Left, FInfo.rcFrame.Top, FInfo.rcFrame.Right, FInfo.rcFrame.Bottom})
        PutU16(Out, static_cast<uint16_t>(Edge));
    EndChunk(Out, Start);
}

// One entry a part: where its standard index is, its size and the frames it covers.
void TAviMovie::PutSuperIndex(TBytes& Out) const {
    const size_t Start = BeginChunk(Out, FourCC('i', 'n', 'd', 'x'));
    PutU16(Out, SuperIndexLongsPerEntry);
    PutU8(Out, 0);  // sub type
    PutU8(Out, AVI_INDEX_OF_INDEXES);
    PutU32(Out, CheckedCast<uint32_t>(FParts.size()));
    PutU32(Out, FrameChunkId);
    for (int i = 0; i < 3; ++i) PutU32(Out, 0);  // reserved
    for (size_t Part = 0; Part < FParts.size(); ++Part) {
        PutU64(Out, TrailerOffset(Part));
        PutU32(Out, CheckedCast<uint32_t>(TrailerSize(false, FramesIn(Part))));
        PutU32(Out, CheckedCast<uint32_t>(FramesIn(Part)));
    }
    Out.resize(Start + ChunkHeaderSize + SuperIndexHeaderSize + SuperIndexRoom * 4 * SuperIndexLongsPerEntry);
    EndChunk(Out, Start);
}

void TAviMovie::PutTrailer(TBytes& Out, size_t Part) const {
    PutStandardIndex(Out, Part);
    if (Part == 0) PutOldIndex(Out);
}

// Offsets count from the part's start and point at the frames' data.
void TAviMovie::PutStandardIndex(TBytes& Out, size_t Part) const {
    const TAviRiffPart& Base = FParts[Part];
    const size_t Start = BeginChunk(Out, FourCC('i', 'x', '0', '0'));
    PutU16(Out, StandardIndexLongsPerEntry);
    PutU8(Out, 0);  // sub type
    PutU8(Out, AVI_INDEX_OF_CHUNKS);
    PutU32(Out, CheckedCast<uint32_t>(FramesIn(Part)));
    PutU32(Out, FrameChunkId);
    PutU64(Out, Base.Offset);
    PutU32(Out, 0);  // reserved
    for (size_t i = Base.FirstFrame; i < Base.FirstFrame + FramesIn(Part); ++i) {
        PutU32(Out, CheckedCast<uint32_t>(FFrames[i].Offset + ChunkHeaderSize - Base.Offset));
        PutU32(Out, FFrames[i].Size | (FFrames[i].Key ? 0 : DeltaFrameBit));
    }
    EndChunk(Out, Start);
}

// Offsets count from the 'movi' code of the first part's list and point at the chunk headers.
void TAviMovie::PutOldIndex(TBytes& Out) const {
    const uint64_t Movi = FParts[0].MoviOffset + ChunkHeaderSize;
    const size_t Start = BeginChunk(Out, FourCC('i', 'd', 'x', '1'));
    for (size_t i = 0; i < FramesIn(0); ++i) {
        PutU32(Out, FrameChunkId);
        PutU32(Out, FFrames[i].Key ? AVIIF_KEYFRAME : 0);
        PutU32(Out, CheckedCast<uint32_t>(FFrames[i].Offset - Movi));
        PutU32(Out, FFrames[i].Size);
    }
    EndChunk(Out, Start);
}

bool TAviMovie::StartFirstPart() {
    FScratch.clear();
    PutChunkHeader(FScratch, FourCC('R', 'I', 'F', 'F'), 0);
    PutU32(FScratch, FourCC('A', 'V', 'I', ' '));
    PutHeaderList(FScratch);
    const uint64_t MoviOffset = FScratch.size();
    PutChunkHeader(FScratch, FourCC('L', 'I', 'S', 'T'), 0);
    PutU32(FScratch, FourCC('m', 'o', 'v', 'i'));
    if (!WriteAt(FHandle, 0, FScratch)) return false;
    FParts.push_back({0, MoviOffset, 0});
    return true;
}

// Closes the last part with its indexes and opens an 'AVIX' part after it.
bool TAviMovie::StartNextPart() {
    FScratch.clear();
    PutTrailer(FScratch, FParts.size() - 1);
    const uint64_t Offset = End() + FScratch.size();
    PutChunkHeader(FScratch, FourCC('R', 'I', 'F', 'F'), 0);
    PutU32(FScratch, FourCC('A', 'V', 'I', 'X'));
    PutChunkHeader(FScratch, FourCC('L', 'I', 'S', 'T'), 0);
    PutU32(FScratch, FourCC('m', 'o', 'v', 'i'));
    if (!WriteAt(FHandle, End(), FScratch)) return false;
    FParts.push_back({Offset, Offset + ListHeaderSize, FFrames.size()});
    return true;
}

// Header, frame and pad byte in one call, the frame straight from the caller's buffer.
bool TAviMovie::WriteFrameChunk(std::span<const uint8_t> Frame) {
    static const uint8_t PadByte = 0;
    const auto Size = static_cast<uint32_t>(Frame.size());
    FScratch.clear();
    PutChunkHeader(FScratch, FrameChunkId, Size);
    iovec Pieces[] = {{FScratch.data(), FScratch.size()},
                      {const_cast<uint8_t*>(Frame.data()), Size},
                      {const_cast<uint8_t*>(&PadByte), PadToEven(Size) - Size}};
    return WriteAllAt(FHandle, End(), Pieces);
}

// Cuts off what a failed write left, writes the last part's indexes (when they do not fit, the
// last frames give way for them), then fills in the placeholders. False, with errno telling why,
// when no playable file could be made.
bool TAviMovie::Finish() {
    if (FParts.empty() && !StartFirstPart()) return false;
    while (FParts.size() > 1 && FramesIn(FParts.size() - 1) == 0) FParts.pop_back();
    while (!WriteLastTrailer()) {
        if (FFrames.empty()) return false;
        DropLastFrame();
    }
    return PatchSizesAndHeaders();
}

bool TAviMovie::WriteLastTrailer() {
    FScratch.clear();
    PutTrailer(FScratch, FParts.size() - 1);
    return ftruncate(FHandle, CheckedCast<off_t>(End())) == 0 && WriteAt(FHandle, End(), FScratch);
}

// A part other than the first goes with its last frame.
void TAviMovie::DropLastFrame() {
    FFrames.pop_back();
    if (FParts.size() > 1 && FramesIn(FParts.size() - 1) == 0) FParts.pop_back();
}

// Stops at the first write that fails: nothing after it could mend the file.
bool TAviMovie::PatchSizesAndHeaders() {
    for (size_t Part = 0; Part < FParts.size(); ++Part) {
        const TAviRiffPart& P = FParts[Part];
        const uint64_t PartEnd = TrailerOffset(Part) + TrailerSize(Part == 0, FramesIn(Part));
        const uint64_t MoviEnd = TrailerOffset(Part) + TrailerSize(false, FramesIn(Part));
        if (!PatchU32(FHandle, P.Offset + 4, PartEnd - P.Offset - ChunkHeaderSize)
            || !PatchU32(FHandle, P.MoviOffset + 4, MoviEnd - P.MoviOffset - ChunkHeaderSize))
            return false;
    }
    FScratch.clear();
    PutHeaderList(FScratch);
    return WriteAt(FHandle, ListHeaderSize, FScratch);
}

