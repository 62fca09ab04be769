// SPDX-License-Identifier: MIT
#pragma once
// An uncompressed AVI movie of one video stream, written frame by frame as it is made.

#include "base/Errors.h"
#include "gfx/Canvas.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The description of a stream, field for field as a Video for Windows program fills it.
struct TAviStreamInfo {
    uint32_t fccType;
    uint32_t fccHandler;
    uint32_t dwFlags;
    uint32_t dwCaps;
    uint16_t wPriority;
    uint16_t wLanguage;
    uint32_t dwScale;
    uint32_t dwRate;  // dwRate / dwScale samples a second
    uint32_t dwStart;
    uint32_t dwLength;  // ignored: the file holds the number of frames written
    uint32_t dwInitialFrames;
    uint32_t dwSuggestedBufferSize;
    uint32_t dwQuality;
    uint32_t dwSampleSize;
    TRect rcFrame;
    uint32_t dwEditCount;
    uint32_t dwFormatChangeCount;
    char szName[64];
};

// A four-character code as it reads in the file: A is the first byte.
constexpr uint32_t FourCC(char A, char B, char C, char D) {
    return static_cast<uint8_t>(A) | static_cast<uint8_t>(B) << 8 | static_cast<uint8_t>(C) << 16
           | static_cast<uint32_t>(static_cast<uint8_t>(D)) << 24;
}

// A key frame, as the file's index marks it.
constexpr uint32_t AVIIF_KEYFRAME = 0x10;

// Results: 0 is success, every failure is negative.
constexpr int32_t AVIERR_OK = 0;
constexpr int32_t AVIERR_NOTINITIALISED = -1;  // AVIFileInit has not been called
constexpr int32_t AVIERR_UNSUPPORTED = -2;     // an open mode, stream type or second stream this writer does not make
constexpr int32_t AVIERR_BADPARAM = -3;        // a missing handle or buffer, a wrong position, a call out of order
constexpr int32_t AVIERR_BADSIZE = -4;         // a size or offset the file's 32-bit fields or its index cannot hold
constexpr int32_t AVIERR_FILEOPEN = -5;        // the system did not create the file
constexpr int32_t AVIERR_FILEWRITE = -6;       // the system refused a write or cut it short

// Where the file is split into RIFF parts: no part is larger.
constexpr uint64_t AviDefaultRiffSizeLimit = uint64_t{1} << 30;

// What the movie refused, in the system's words where the system refused it ("No space left on
// device"); Code is the AVIERR_ result that stands for it.
class EAviError : public Exception {
public:
    EAviError(int32_t Code, const std::string& Reason) : Exception(Reason), FCode(Code) {}
    int32_t Code() const { return FCode; }

private:
    int32_t FCode;
};

class TReplacingFile;

// Where a frame went in the file.
struct TAviFrameEntry {
    uint64_t Offset;  // of the chunk header
    uint32_t Size;
    bool Key;
};

// One RIFF part of the file and the first frame in it.
struct TAviRiffPart {
    uint64_t Offset;
    uint64_t MoviOffset;  // of the 'movi' list's header
    size_t FirstFrame;
};

// Creates FileName anew. The movie goes to a temporary file in the same folder that takes
// FileName's place only when Close finishes it, so an earlier file of that name stays whole until
// then. FileName may be missing, a regular file of the running user with its owner's write bit
// set, or a link to such a file (replaced, the link kept); anything else raises EFileNotReplaced
// and creates nothing. Destroyed before Close, the movie is dropped unfinished.
class TAviMovie {
public:
    explicit TAviMovie(const std::string& FileName, uint64_t RiffSizeLimit = AviDefaultRiffSizeLimit);
    ~TAviMovie();
    TAviMovie(const TAviMovie&) = delete;
    TAviMovie& operator=(const TAviMovie&) = delete;

    // The movie's one video stream ("vids"), with a positive rate and scale and a frame rectangle
    // that fits 16 bits.
    void CreateStream(const TAviStreamInfo& Info);
    // The stream's format (a BITMAPINFO: header and colour table), before the first frame.
    void SetFormat(std::span<const uint8_t> Format);
    // Appends one frame. A write the system refuses raises AVIERR_FILEWRITE; the movie then still
    // holds the frames before it.
    void Write(std::span<const uint8_t> Frame, bool Key);
    size_t FramesWritten() const { return FFrames.size(); }
    // Finishes the movie and puts it in place: a write that failed leaves the frames before it.
    // A movie without a format, or whose failed writes left no frame, holds nothing and replaces
    // nothing. Raises, in the system's words, when no playable file could be put in place.
    void Close();

private:
    size_t FramesIn(size_t Part) const;
    uint64_t TrailerOffset(size_t Part) const;
    uint64_t End() const { return TrailerOffset(FParts.size() - 1); }
    uint64_t PartSizeWith(uint32_t FrameSize) const;
    uint32_t SuggestedBufferSize() const;
    uint32_t MaxBytesPerSecond() const;

    void PutHeaderList(std::vector<uint8_t>& Out) const;
    void PutMainHeader(std::vector<uint8_t>& Out) const;
    void PutStreamHeader(std::vector<uint8_t>& Out) const;
    void PutSuperIndex(std::vector<uint8_t>& Out) const;
    void PutTrailer(std::vector<uint8_t>& Out, size_t Part) const;
    void PutStandardIndex(std::vector<uint8_t>& Out, size_t Part) const;
    void PutOldIndex(std::vector<uint8_t>& Out) const;

    [[noreturn]] void WriteFailed();
    bool StartFirstPart();
    bool StartNextPart();
    bool WriteFrameChunk(std::span<const uint8_t> Frame);
    bool Finish();
    bool WriteLastTrailer();
    void DropLastFrame();
    bool PatchSizesAndHeaders();

    std::unique_ptr<TReplacingFile> FFile;
    int FHandle;
    uint64_t FSizeLimit;
    bool FHasStream = false;
    TAviStreamInfo FInfo{};
    std::vector<uint8_t> FFormat;
    std::vector<TAviRiffPart> FParts;
    std::vector<TAviFrameEntry> FFrames;
    uint32_t FLargestFrame = 0;
    bool FWriteFailed = false;
    uint64_t FFlushStartedAt = 0;  // where the file ended when the last flush was started
    std::vector<uint8_t> FScratch;  // headers on their way to the file, reused so that frames allocate nothing
};
