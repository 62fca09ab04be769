#include "mk_avi.h"

#include "AviFile.h"
#include "DIBitmap.h"
#include "Errors.h"

#include <memory>
#include <vector>

namespace {

constexpr uint32_t streamtypeVIDEO = FourCC('v', 'i', 'd', 's');
constexpr const char* StreamRefused = "the movie format was refused";

// Keeps the movie library open for one write; it closes last, on every way out.
class TAviLibraryUse {
public:
    TAviLibraryUse() { AVIFileInit(); }
    ~TAviLibraryUse() { AVIFileExit(); }
    TAviLibraryUse(const TAviLibraryUse&) = delete;
    TAviLibraryUse& operator=(const TAviLibraryUse&) = delete;
};

using TFileUse = std::unique_ptr<TAviFile, decltype(&AVIFileRelease)>;
using TStreamUse = std::unique_ptr<TAviStream, decltype(&AVIStreamRelease)>;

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

namespace {

// Opens, fills and releases the file; the release that puts it in place happens on the way out.
void WriteMovieFile(const std::string& FileName, const TBitmapList& Frames, int32_t Rate, int32_t Scale) {
    TAviFile* OpenedFile = nullptr;
    if (AVIFileOpen(OpenedFile, FileName, OF_CREATE | OF_WRITE) != 0) throw SaveError(FileName, AVIFileLastFailure());
    const TFileUse File(OpenedFile, AVIFileRelease);

    // One format buffer and one pixel buffer, sized from the first frame, serve every frame.
    int32_t InfoSize, ImageSize, ColourCount;
    CalcDibSizes(Frames.Items(0), InfoSize, ImageSize, ColourCount);
    std::vector<uint8_t> Format(static_cast<std::size_t>(InfoSize));
    std::vector<uint8_t> Bits(static_cast<std::size_t>(ImageSize));
    ExtractDibBits(Frames.Items(0), Format, Bits);
    const TAviStreamInfo Info = VideoStreamInfo(Rate, Scale, LoadBitmapInfoHeader(Format));

    TAviStream* CreatedStream = nullptr;
    if (AVIFileCreateStream(File.get(), CreatedStream, Info) != 0) throw SaveError(FileName, StreamRefused);
    const TStreamUse Stream(CreatedStream, AVIStreamRelease);
    if (AVIStreamSetFormat(Stream.get(), 0, Format.data(), InfoSize) != 0) throw SaveError(FileName, StreamRefused);
    const int32_t Count = Frames.Count();
    for (int32_t I = 0; I < Count; ++I) {
        // A frame that cannot be copied out goes in as the buffer holds it.
        ExtractDibBits(Frames.Items(I), Format, Bits);
        int32_t SamplesWritten, BytesWritten;
        if (AVIStreamWrite(Stream.get(), I, 1, Bits.data(), ImageSize, AVIIF_KEYFRAME, &SamplesWritten, &BytesWritten) != 0)
            throw Exception("Could not add frame");
    }
}

}  // namespace

void WriteAviFile(const std::string& FileName, const TBitmapList& Frames, int32_t Rate, int32_t Scale) {
    if (Frames.Count() == 0) return;
    const TAviLibraryUse Library;
    WriteMovieFile(FileName, Frames, Rate, Scale);
    // Finishing the file and putting it in place come last, when it is released.
    if (!AVIFileLastFailure().empty()) throw SaveError(FileName, AVIFileLastFailure());
}
