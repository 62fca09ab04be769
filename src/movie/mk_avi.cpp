#include "movie/mk_avi.h"

#include "movie/AviFile.h"
#include "movie/DIBitmap.h"
#include "base/Errors.h"

#include <vector>

namespace {

constexpr uint32_t streamtypeVIDEO = FourCC('v', 'i', 'd', 's');
constexpr const char* StreamRefused = "the movie format was refused";

// The stream of uncompressed frames shaped like the first frame's header.
TAviStreamInfo VideoStreamInfo(int32_t Rate, int32_t Scale, const TBitmapInfoHeader& Header) {
    TAviStreamInfo Info{};
    Info.fccType = streamtypeVIDEO;
    Info.fccHandler = 0;
    Info.dwScale = CheckedCast<uint32_t>(Scale);
    Info.dwRate = CheckedCast<uint32_t>(Rate);
    Info.dwSuggestedBufferSize = Header.biSizeImage;
    Info.rcFrame = {0, 0, Header.biWidth, Header.biHeight};
    return Info;
}

Exception SaveError(const std::string& FileName, const std::string& Reason) {
    return Exception("Could not write movie " + FileName + ": " + Reason);
}

}  // namespace

void TAviWriter::Open(const std::string& FileName, const TBitmap& FirstFrame, int32_t Rate, int32_t Scale) {
    Release();
    FFileName = FileName;
    AVIFileInit();
    FLibraryOpen = true;
    if (AVIFileOpen(FFile, FileName, OF_CREATE | OF_WRITE) != 0) {
        const std::string Reason = AVIFileLastFailure();
        Release();
        throw SaveError(FileName, Reason);
    }
    // One format buffer and one pixel buffer, sized from the first frame, serve every frame.
    int32_t InfoSize, ColourCount;
    CalcDibSizes(FirstFrame, InfoSize, FImageSize, ColourCount);
    FFormat.assign(static_cast<std::size_t>(InfoSize), 0);
    FBits.assign(static_cast<std::size_t>(FImageSize), 0);
    ExtractDibBits(FirstFrame, FFormat, FBits);
    const TAviStreamInfo Info = VideoStreamInfo(Rate, Scale, LoadBitmapInfoHeader(FFormat));
    if (AVIFileCreateStream(FFile, FStream, Info) != 0 || AVIStreamSetFormat(FStream, 0, FFormat.data(), InfoSize) != 0) {
        Release();
        throw SaveError(FileName, StreamRefused);
    }
}

void TAviWriter::Add(const TBitmap& Frame) {
    // A frame that cannot be copied out goes in as the buffer holds it.
    ExtractDibBits(Frame, FFormat, FBits);
    int32_t SamplesWritten, BytesWritten;
    if (AVIStreamWrite(FStream, FFramesWritten, 1, FBits.data(), FImageSize, AVIIF_KEYFRAME, &SamplesWritten,
                       &BytesWritten)
        != 0)
        throw Exception("Could not add frame");
    ++FFramesWritten;
}

void TAviWriter::Close() {
    const bool Finishing = FFile != nullptr;
    Release();
    // Finishing the file and putting it in place happen as it is released.
    if (Finishing && !AVIFileLastFailure().empty()) throw SaveError(FFileName, AVIFileLastFailure());
}

void TAviWriter::Abandon() noexcept {
    AVIFileAbandon(FFile);
    Release();
}

void TAviWriter::Release() noexcept {
    AVIStreamRelease(FStream);
    FStream = nullptr;
    AVIFileRelease(FFile);
    FFile = nullptr;
    if (FLibraryOpen) AVIFileExit();
    FLibraryOpen = false;
    FFramesWritten = 0;
}

void WriteAviFile(const std::string& FileName, const TBitmapList& Frames, int32_t Rate, int32_t Scale) {
    if (Frames.Count() == 0) return;
    TAviWriter Writer;
    Writer.Open(FileName, Frames.Items(0), Rate, Scale);
    const int32_t Count = Frames.Count();
    for (int32_t I = 0; I < Count; ++I) Writer.Add(Frames.Items(I));
    Writer.Close();
}
