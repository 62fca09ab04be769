// SPDX-License-Identifier: MIT
#include "movie/AviFile.h"

#include "system/ReplacingFile.h"

#include <functional>
#include <memory>
#include <utility>

namespace {

// Turns calls on plain handles into calls on a TAviMovie, and the movie's exceptions into result
// codes. AVIFileOpen makes a TAviFile, which owns both the movie and its one TAviStream; each
// handle holds a reference on that file, and the release that drops the last one finishes the
// movie and frees it all. The init count and the size limit are shared by the whole process, the
// failure text is kept per thread.
int32_t InitCount = 0;
uint64_t RiffSizeLimit = AviDefaultRiffSizeLimit;
thread_local std::string LastFailure;

// The movie's result for Call: AVIERR_OK, or the code of the error it raised.
int32_t ResultOf(const std::function<void()>& Call) {
    // Only EAviError becomes a result; another exception, such as a failed allocation, passes
    // through to the caller.
    try {
        Call();
    } catch (const EAviError& Error) {
        return Error.Code();
    }
    return AVIERR_OK;
}

} // namespace

// The movie and the references on it: one for the file's handle and one for its stream's.
class TAviFile {
public:
    explicit TAviFile(const std::string& FileName) : FMovie(FileName, RiffSizeLimit) {}

    TAviMovie& Movie() { return FMovie; }
    int32_t CreateStream(TAviStream*& Stream, const TAviStreamInfo& Info);
    // One reference fewer; the last one finishes the movie, puts it in place and frees this.
    uint32_t Release();
    void Abandon() { FAbandoned = true; }

private:
    TAviMovie FMovie;
    uint32_t FReferences = 1;
    // Owned here, so a stream handle lives as long as the file, even when the file's own handle is
    // released first.
    std::unique_ptr<TAviStream> FStream;
    bool FAbandoned = false;
};

// A handle on the file's one stream.
class TAviStream {
public:
    explicit TAviStream(TAviFile& File) : FFile(File) {}
    TAviFile& File() const { return FFile; }

private:
    TAviFile& FFile;
};

int32_t TAviFile::CreateStream(TAviStream*& Stream, const TAviStreamInfo& Info) {
    // The movie refuses a second stream, so FStream is not replaced under a live handle. A refusal
    // returns before the count changes.
    const int32_t Result = ResultOf([&] { FMovie.CreateStream(Info); });
    if (Result != AVIERR_OK) return Result;
    FStream = std::make_unique<TAviStream>(*this);
    ++FReferences;
    Stream = FStream.get();
    return AVIERR_OK;
}

uint32_t TAviFile::Release() {
    // With a stream created the count is 2: the first release returns 1, the second goes on to
    // finish the movie.
    if (--FReferences > 0) return FReferences;
    LastFailure.clear();
    try {
        // An abandoned movie is destroyed without Close, which drops its temporary file.
        if (!FAbandoned) FMovie.Close();
    } catch (const EAviError& Error) {
        // A release returns a count, not a result, so this text is the only sign of the failure.
        LastFailure = Error.what();
    }
    // Frees the movie and the stream too; no member may be touched after this.
    delete this;
    return 0;
}

void AVIFileInit() {
    ++InitCount;
}

void AVIFileExit() {
    // Stops at 0, since a negative count would swallow a later AVIFileInit.
    if (InitCount > 0) --InitCount;
}

int32_t AVIFileOpen(TAviFile*& File, const std::string& FileName, uint32_t Mode) {
    File = nullptr;
    if (InitCount == 0) return AVIERR_NOTINITIALISED;
    if (Mode != (OF_CREATE | OF_WRITE)) return AVIERR_UNSUPPORTED;
    LastFailure.clear();
    try {
        // When the constructor throws, File keeps the null set above.
        File = new TAviFile(FileName);
    } catch (const EFileNotReplaced& Error) {
        LastFailure = Error.Reason();
        return AVIERR_FILEOPEN;
    }
    return AVIERR_OK;
}

int32_t AVIFileCreateStream(TAviFile* File, TAviStream*& Stream, const TAviStreamInfo& Info) {
    Stream = nullptr;
    if (File == nullptr) return AVIERR_BADPARAM;
    return File->CreateStream(Stream, Info);
}

int32_t AVIStreamSetFormat(TAviStream* Stream, int32_t Position, const void* Format, int32_t FormatSize) {
    if (Stream == nullptr || Position != 0 || Format == nullptr || FormatSize <= 0) return AVIERR_BADPARAM;
    const auto* Bytes = static_cast<const uint8_t*>(Format);
    return ResultOf([&] { Stream->File().Movie().SetFormat({Bytes, static_cast<size_t>(FormatSize)}); });
}

int32_t AVIStreamWrite(TAviStream* Stream, int32_t Start, int32_t Samples, const void* Buffer, int32_t BufferSize,
                       uint32_t Flags, int32_t* SamplesWritten, int32_t* BytesWritten) {
    const int32_t Result = ResultOf([&] {
        // Checked inside the call so that a refusal also sets the out values to 0. The null test
        // must come before Stream is used, and the comparison is by value whatever the signs, so a
        // Start of -1 matches no count.
        if (Stream == nullptr || Samples != 1 || BufferSize < 0 || (Buffer == nullptr && BufferSize > 0)
            || std::cmp_not_equal(Start, Stream->File().Movie().FramesWritten()))
            throw EAviError(AVIERR_BADPARAM, "not the next frame");
        Stream->File().Movie().Write({static_cast<const uint8_t*>(Buffer), static_cast<size_t>(BufferSize)},
                                     (Flags & AVIIF_KEYFRAME) != 0);
    });
    if (SamplesWritten != nullptr) *SamplesWritten = Result == AVIERR_OK ? 1 : 0;
    if (BytesWritten != nullptr) *BytesWritten = Result == AVIERR_OK ? BufferSize : 0;
    return Result;
}

uint32_t AVIStreamRelease(TAviStream* Stream) {
    // This may be the last reference, so Stream must be taken as gone afterwards.
    if (Stream != nullptr) Stream->File().Release();
    return 0;
}

uint32_t AVIFileRelease(TAviFile* File) {
    return File == nullptr ? 0 : File->Release();
}

void AVIFileAbandon(TAviFile* File) {
    if (File != nullptr) File->Abandon();
}

const std::string& AVIFileLastFailure() {
    return LastFailure;
}

void SetAviRiffSizeLimit(uint64_t Bytes) {
    RiffSizeLimit = Bytes;
}
