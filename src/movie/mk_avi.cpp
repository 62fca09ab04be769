// SPDX-License-Identifier: MIT
#include "movie/mk_avi.h"

#include "movie/AviFile.h"
#include "system/ReplacingFile.h"

#include <span>
#include <utility>

namespace {

// Turns bitmaps into an uncompressed video stream in two ways: TAviWriter takes frames one at a
// time through a TAviMovie, and WriteAviFile takes a whole list through the AVIFile functions.
// Both build a TDibFrames from the first frame, describe the stream from its header, and then pass
// each frame through its one pixel buffer. Library failures come out as EMovieError. A TAviWriter
// needs Open before Add, and Close to learn whether the finished file was put in place.
constexpr uint32_t streamtypeVIDEO = FourCC('v', 'i', 'd', 's');
constexpr const char* StreamRefused = "the movie format was refused";
constexpr const char* FrameRefused = "Could not add frame";

// The stream of uncompressed frames shaped like the first frame's header.
TAviStreamInfo VideoStreamInfo(int32_t Rate, int32_t Scale, const TBitmapInfoHeader& Header) {
    TAviStreamInfo Info{};
    Info.fccType = streamtypeVIDEO;
    Info.fccHandler = 0;
    // The rate is the fraction dwRate / dwScale: Rate 30000 with Scale 1001 gives about 29.97
    // frames a second.
    Info.dwScale = CheckedCast<uint32_t>(Scale);
    Info.dwRate = CheckedCast<uint32_t>(Rate);
    Info.dwSuggestedBufferSize = Header.biSizeImage;
    Info.rcFrame = {0, 0, Header.biWidth, Header.biHeight};
    return Info;
}

EMovieError SaveError(const std::string& FileName, const std::string& Reason) {
    return EMovieError("Could not write movie " + FileName + ": " + Reason, Reason);
}

// The library and the handles of one movie, released (the movie finished and put in place) and
// closed again however the writing ends.
struct TAviHandles {
    TAviFile* File = nullptr;
    TAviStream* Stream = nullptr;

    TAviHandles() { AVIFileInit(); }
    // The stream goes before the file that holds it, and the library last. After a failed open or
    // stream creation this still runs.
    ~TAviHandles() {
        AVIStreamRelease(Stream);
        AVIFileRelease(File);
        AVIFileExit();
    }
    TAviHandles(const TAviHandles&) = delete;
    TAviHandles& operator=(const TAviHandles&) = delete;
};

}  // namespace

void TAviWriter::Open(const std::string& FileName, const TBitmap& FirstFrame, int32_t Rate, int32_t Scale) {
    // A movie still open is finished, not dropped, and its failure is not reported.
    Release();
    FFileName = FileName;
    try {
        FMovie = std::make_unique<TAviMovie>(FileName);
    } catch (const EFileNotReplaced& Error) {
        throw SaveError(FileName, Error.Reason());
    }
    FFrames.emplace(FirstFrame);
    const TAviStreamInfo Info = VideoStreamInfo(Rate, Scale, FFrames->Header());
    try {
        FMovie->CreateStream(Info);
        FMovie->SetFormat(FFrames->Format());
    } catch (const EAviError&) {
        // With FMovie empty, a later Add reports that the movie is not open and Close does
        // nothing.
        FMovie.reset();
        throw SaveError(FileName, StreamRefused);
    }
}

void TAviWriter::Add(const TBitmap& Frame) {
    if (!FMovie) throw EMovieError(FrameRefused, "the movie is not open");
    try {
        FMovie->Write(FFrames->Bits(Frame), true);
    } catch (const EAviError& Error) {
        throw EMovieError(FrameRefused, Error.what());
    }
}

void TAviWriter::Close() {
    // Moved out first, so that FMovie is empty even when Close throws, and a second Close returns
    // at once.
    const std::unique_ptr<TAviMovie> Movie = std::move(FMovie);
    if (!Movie) return;
    try {
        Movie->Close();
    } catch (const EAviError& Error) {
        throw SaveError(FFileName, Error.what());
    }
}

void TAviWriter::Abandon() noexcept {
    FMovie.reset();
}

void TAviWriter::Release() noexcept {
    try {
        Close();
    } catch (const Exception&) {
        // An error nobody asked for: the file stays as Close left it.
    }
}

void WriteAviFile(const std::string& FileName, const TBitmapList& Frames, int32_t Rate, int32_t Scale) {
    // An empty list has no first frame to take the format from, so no file is touched.
    if (Frames.Count() == 0) return;
    {
        // This block ends before the last check because finishing happens in the destructor, which
        // cannot return an error.
        TAviHandles Avi;
        if (AVIFileOpen(Avi.File, FileName, OF_CREATE | OF_WRITE) != 0) throw SaveError(FileName, AVIFileLastFailure());
        TDibFrames Dib(Frames.Items(0));
        const std::span<const uint8_t> Format = Dib.Format();
        const TAviStreamInfo Info = VideoStreamInfo(Rate, Scale, Dib.Header());
        if (AVIFileCreateStream(Avi.File, Avi.Stream, Info) != 0
            || AVIStreamSetFormat(Avi.Stream, 0, Format.data(), static_cast<int32_t>(Format.size())) != 0)
            throw SaveError(FileName, StreamRefused);
        for (int32_t I = 0; I < Frames.Count(); ++I) {
            const std::span<const uint8_t> Bits = Dib.Bits(Frames.Items(I));
            if (AVIStreamWrite(Avi.Stream, I, 1, Bits.data(), static_cast<int32_t>(Bits.size()), AVIIF_KEYFRAME,
                               nullptr, nullptr)
                != 0)
                throw EMovieError(FrameRefused, "the frame was refused");
        }
    }
    // Releasing the handles finished the movie and put it in place.
    if (!AVIFileLastFailure().empty()) throw SaveError(FileName, AVIFileLastFailure());
}
