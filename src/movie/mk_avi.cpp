#include "mk_avi.h"

#include "AviFile.h"
#include "DIBitmap.h"
#include "Errors.h"

namespace {

constexpr uint32_t streamtypeVIDEO = FourCC('v', 'i', 'd', 's');

// The stream of uncompressed frames shaped like the first frame's header.
TAviStreamInfo VideoStreamInfo(int32_t Rate, int32_t Scale, const TBitmapInfoHeader& Header) {
    TAviStreamInfo Info{};
    Info.fccType = streamtypeVIDEO;
    Info.fccHandler = 0;
    Info.dwScale = static_cast<uint32_t>(Scale);
    Info.dwRate = static_cast<uint32_t>(Rate);
    Info.dwSuggestedBufferSize = Header.biSizeImage;
    Info.rcFrame = {0, 0, Header.biWidth, Header.biHeight};
    return Info;
}

}  // namespace

const TBitmap& TBitmapList::Items(int32_t Index) const {
    if (Index < 0 || Index >= Count()) throw ERangeError();
    return *FItems[static_cast<std::size_t>(Index)];
}

int32_t TBitmapList::Add(std::unique_ptr<TBitmap> Bitmap) {
    FItems.push_back(std::move(Bitmap));
    return Count() - 1;
}

bool TAviWriter::Open(const std::string& FileName, const TBitmap& FirstFrame, int32_t Rate, int32_t Scale) {
    Close();
    AVIFileInit();
    FLibraryOpen = true;
    if (AVIFileOpen(FFile, FileName, OF_CREATE | OF_WRITE) != 0) {
        Close();
        return false;
    }
    // One format buffer and one pixel buffer, sized from the first frame, serve every frame.
    int32_t InfoSize, ColourCount;
    CalcDibSizes(FirstFrame, InfoSize, FImageSize, ColourCount);
    FFormat.assign(static_cast<std::size_t>(InfoSize), 0);
    FBits.assign(static_cast<std::size_t>(FImageSize), 0);
    ExtractDibBits(FirstFrame, FFormat, FBits);
    const TAviStreamInfo Info = VideoStreamInfo(Rate, Scale, LoadBitmapInfoHeader(FFormat));
    if (AVIFileCreateStream(FFile, FStream, Info) != 0 || AVIStreamSetFormat(FStream, 0, FFormat.data(), InfoSize) != 0) {
        Close();
        return false;
    }
    return true;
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

// The stream, the file, then the library, each only when it was obtained.
void TAviWriter::Close() {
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
    if (!Writer.Open(FileName, Frames.Items(0), Rate, Scale)) return;
    const int32_t Count = Frames.Count();
    for (int32_t I = 0; I < Count; ++I) Writer.Add(Frames.Items(I));
}
