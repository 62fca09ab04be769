// SPDX-License-Identifier: MIT
#include "render/EncodedOutput.h"

#include "scene/FrameCapture.h"
#include "system/ReplacingFile.h"
#include "system/StopSignals.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int IoBufferSize = 1 << 16;
// Frames made ready for the encoder while it works: enough to ride out its uneven pace, few
// enough to hold little memory at 3840 x 2160.
constexpr size_t QueuedFrames = 4;
// How libvpx's wrapper starts the line that says why, after the line that says what failed.
constexpr std::string_view AdditionalInformation = "Additional information: ";

std::string ErrorText(int Code) {
    char Text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(Code, Text, sizeof Text);
    return Text;
}

// The last error the libraries logged. Their codes say little on their own: a thread libvpx
// could not start comes back as "Invalid data found when processing input", and only its log says
// "Tile encoder thread creation failed".
std::mutex LoggedMutex;
std::string LastLogged;

void KeepLastError(void*, int Level, const char* Format, va_list Arguments) {
    if (Level > AV_LOG_ERROR) return;
    char Line[1024];
    std::vsnprintf(Line, sizeof Line, Format, Arguments);
    std::string_view Text = Line;
    Text.remove_prefix(std::min(Text.find_first_not_of(' '), Text.size()));
    if (Text.starts_with(AdditionalInformation)) Text.remove_prefix(AdditionalInformation.size());
    while (Text.ends_with('\n')) Text.remove_suffix(1);
    const std::lock_guard Lock(LoggedMutex);
    LastLogged = Text;
}

// Why a call of the libraries failed: what they last logged, else what the code Result says.
std::string LibraryReason(int Result) {
    const std::lock_guard Lock(LoggedMutex);
    return LastLogged.empty() ? ErrorText(Result) : LastLogged;
}

struct TFrameFree {
    void operator()(AVFrame* Frame) const { av_frame_free(&Frame); }
};
struct TPacketFree {
    void operator()(AVPacket* Packet) const { av_packet_free(&Packet); }
};
struct TCodecFree {
    void operator()(AVCodecContext* Codec) const { avcodec_free_context(&Codec); }
};
struct TFormatFree {
    void operator()(AVFormatContext* Format) const { avformat_free_context(Format); }
};
struct TIoFree {
    void operator()(AVIOContext* Io) const {
        av_freep(&Io->buffer);
        avio_context_free(&Io);
    }
};
struct TScaleFree {
    void operator()(SwsContext* Scale) const { sws_freeContext(Scale); }
};
using TFramePointer = std::unique_ptr<AVFrame, TFrameFree>;

// FFmpeg's options in its "key=value:key=value" form.
class TDictionary {
public:
    explicit TDictionary(std::string_view Text) { av_dict_parse_string(&FEntries, std::string(Text).c_str(), "=", ":", 0); }
    ~TDictionary() { av_dict_free(&FEntries); }
    TDictionary(const TDictionary&) = delete;
    TDictionary& operator=(const TDictionary&) = delete;
    AVDictionary** Entries() { return &FEntries; }

private:
    AVDictionary* FEntries = nullptr;
};

class TEncodedOutput : public TFrameOutput {
public:
    explicit TEncodedOutput(const TRenderOptions& Options)
        : FFileName(Options.Output), FEncoding(Options.Format->Encoding) {
        const std::string Encoder(FEncoding.Encoder);
        const AVCodec* Codec = avcodec_find_encoder_by_name(Encoder.c_str());
        if (Codec == nullptr) throw CannotWrite(FFileName, "the installed FFmpeg libraries have no " + Encoder + " encoder");
        const AVOutputFormat* Muxer = av_guess_format(std::string(FEncoding.Muxer).c_str(), nullptr, nullptr);
        if (Muxer == nullptr)
            throw CannotWrite(FFileName, "the installed FFmpeg libraries cannot write " + std::string(FEncoding.Muxer));
        try {
            FFile.emplace(FFileName);
        } catch (const EFileNotReplaced& Error) {
            throw CannotWrite(FFileName, Error.Reason());
        }
        OpenEncoder(*Codec, *Muxer, Options);
        OpenMuxer(*Muxer);
        try {
            FWorker = std::thread([this] { Encode(); });
        } catch (const std::system_error& Error) {
            throw Exception("cannot start the encoder's thread: " + Error.code().message());
        }
    }

    // An unfinished movie is dropped: the encoder stops and the file never takes the name.
    ~TEncodedOutput() override {
        {
            const std::lock_guard Lock(FMutex);
            FAbandoned = true;
        }
        FWork.notify_one();
        if (FWorker.joinable()) FWorker.join();
        // A muxer with no clean-up of its own (GIF's) frees the frame it holds back only in its
        // trailer, which then goes into the dropped file.
        if (!FTrailerWritten && FFormat->oformat->deinit == nullptr) av_write_trailer(FFormat.get());
    }

    // An encoder of 8-bit pictures (GIF's) takes the frames as they are.
    TFrameForm Takes() const override { return FCodec->pix_fmt == AV_PIX_FMT_PAL8 ? TFrameForm::Indexed : TFrameForm::Picture; }

    void Add(TSurface& Picture) override {
        Queue([&](AVFrame& Frame) { PutConverted(Picture, Frame); });
    }

    void AddFrame(const TBitmap& Frame) override {
        Queue([&](AVFrame& Into) { PutIndicesAndPalette(Frame, Into); });
    }

    int32_t FramesPending() const override { return FFramesAdded - FFramesWritten; }

    void Finish() override {
        {
            const std::lock_guard Lock(FMutex);
            FEnded = true;
        }
        FWork.notify_one();
        FWorker.join();
        if (FFailure) std::rethrow_exception(FFailure);
        FTrailerWritten = true;
        Check(av_write_trailer(FFormat.get()));
        avio_flush(FIo.get());
        Check(FIo->error);
        try {
            FFile->Commit();
        } catch (const EFileNotReplaced& Error) {
            throw CannotWrite(FFileName, Error.Reason());
        }
    }

private:
    // A new frame in the encoder's format, filled by Fill, queued for the encoding thread.
    template <typename TFill>
    void Queue(TFill Fill) {
        TFramePointer Frame(av_frame_alloc());
        if (Frame == nullptr) throw Exception("out of memory");
        Frame->format = FCodec->pix_fmt;
        Frame->width = FCodec->width;
        Frame->height = FCodec->height;
        if (av_frame_get_buffer(Frame.get(), 0) < 0) throw Exception("out of memory");
        Fill(*Frame);
        Frame->pts = FFramesAdded++;
        std::unique_lock Lock(FMutex);
        FRoom.wait(Lock, [&] { return FQueue.size() < QueuedFrames || FFailure; });
        if (FFailure) std::rethrow_exception(FFailure);
        FQueue.push_back(std::move(Frame));
        FWork.notify_one();
    }


    void OpenEncoder(const AVCodec& Codec, const AVOutputFormat& Muxer, const TRenderOptions& Options) {
        FCodec.reset(avcodec_alloc_context3(&Codec));
        if (FCodec == nullptr) throw Exception("out of memory");
        FCodec->width = Options.Width;
        FCodec->height = Options.Height;
        FCodec->time_base = {1, RenderFrameRate};
        FCodec->framerate = {RenderFrameRate, 1};
        FCodec->pix_fmt = av_get_pix_fmt(std::string(FEncoding.PixelFormat).c_str());
        FCodec->thread_count = 0;  // as many as the encoder finds useful
        if ((Muxer.flags & AVFMT_GLOBALHEADER) != 0) FCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        TDictionary Settings(FEncoding.EncoderOptions);
        if (!FEncoding.QualityOption.empty()) {
            // The colours as the conversion below computes them, so that players turn them back alike.
            FCodec->color_range = AVCOL_RANGE_MPEG;
            FCodec->colorspace = AVCOL_SPC_SMPTE170M;
            FCodec->color_primaries = AVCOL_PRI_SMPTE170M;
            FCodec->color_trc = AVCOL_TRC_SMPTE170M;
            const int32_t Value = (FEncoding.WorstQuality * (BestQuality - Options.Quality) + BestQuality / 2) / BestQuality;
            av_dict_set_int(Settings.Entries(), std::string(FEncoding.QualityOption).c_str(), Value, 0);
            FScale.reset(sws_getContext(Options.Width, Options.Height, AV_PIX_FMT_RGB32, Options.Width, Options.Height,
                                        FCodec->pix_fmt, SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
            if (FScale == nullptr) throw CannotWrite(FFileName, "no conversion to " + std::string(FEncoding.PixelFormat));
        }
        const int Result = avcodec_open2(FCodec.get(), &Codec, Settings.Entries());
        if (Result < 0) throw CannotWrite(FFileName, std::string(FEncoding.Encoder) + " could not start: " + LibraryReason(Result));
    }

    // The muxer writes through FFile, seeking as it needs.
    void OpenMuxer(const AVOutputFormat& Muxer) {
        AVFormatContext* Format = nullptr;
        if (avformat_alloc_output_context2(&Format, &Muxer, nullptr, nullptr) < 0) throw Exception("out of memory");
        FFormat.reset(Format);
        AVStream* Stream = avformat_new_stream(Format, nullptr);
        auto* Buffer = static_cast<unsigned char*>(av_malloc(IoBufferSize));
        if (Stream == nullptr || Buffer == nullptr) throw Exception("out of memory");
        FIo.reset(avio_alloc_context(Buffer, IoBufferSize, 1, this, nullptr, &WritePacket, &Seek));
        if (FIo == nullptr) {
            av_free(Buffer);
            throw Exception("out of memory");
        }
        avcodec_parameters_from_context(Stream->codecpar, FCodec.get());
        Stream->time_base = FCodec->time_base;
        Stream->avg_frame_rate = FCodec->framerate;
        Format->pb = FIo.get();
        // Bit-exact: no random ids (WebM's track and segment ids), dates or library versions, so
        // that the same run gives the same bytes.
        Format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
        // The MP4 muxer reads the file back to put its index first, opening it by this name.
        Format->url = av_strdup(("/proc/self/fd/" + std::to_string(FFile->Handle())).c_str());
        TDictionary Settings(FEncoding.MuxerOptions);
        Check(avformat_write_header(Format, Settings.Entries()));
    }

    // The frame in 8 bits and the palette it is kept in. A colour the palette holds twice is given
    // by its first index: FFmpeg's GIF encoder, merging the palette's twins, turns the others black.
    static void PutIndicesAndPalette(const TBitmap& Bitmap, AVFrame& Frame) {
        const TSurface& Surface = Bitmap.Surface();
        const TPalette& Palette = *Surface.Palette();
        auto* Colours = reinterpret_cast<uint32_t*>(Frame.data[1]);
        std::array<uint8_t, AVPALETTE_COUNT> First{};
        for (int32_t I = 0; I < AVPALETTE_COUNT; ++I) {
            const TColour Colour = I < Palette.Count() ? Palette.Colour(I) : 0;
            // FFmpeg's palette entries are pixels, 0xAARRGGBB.
            Colours[I] = PixelOf(Colour);
            First[static_cast<size_t>(I)] = static_cast<uint8_t>(std::find(Colours, Colours + I, Colours[I]) - Colours);
        }
        for (int32_t Y = 0; Y < Surface.Height(); ++Y) {
            const uint8_t* Source = Surface.Indices() + static_cast<size_t>(Y) * static_cast<size_t>(Surface.Width());
            uint8_t* Dest = Frame.data[0] + static_cast<ptrdiff_t>(Y) * Frame.linesize[0];
            for (int32_t X = 0; X < Surface.Width(); ++X) Dest[X] = First[Source[X]];
        }
    }

    void PutConverted(const TSurface& Picture, AVFrame& Frame) const {
        const uint8_t* Planes[] = {reinterpret_cast<const uint8_t*>(Picture.Bits())};
        const int Strides[] = {Picture.Width() * static_cast<int>(sizeof(uint32_t))};
        sws_scale(FScale.get(), Planes, Strides, 0, Picture.Height(), Frame.data, Frame.linesize);
    }

    // On the encoder's thread: each frame in turn, then what the encoder still holds.
    void Encode() {
        try {
            while (const TFramePointer Frame = Next()) Send(Frame.get());
            if (!Abandoned()) Send(nullptr);
        } catch (...) {
            const std::lock_guard Lock(FMutex);
            FFailure = std::current_exception();
        }
        FRoom.notify_one();
    }

    // The next frame; none once the frames have ended or the output is abandoned.
    TFramePointer Next() {
        std::unique_lock Lock(FMutex);
        FWork.wait(Lock, [&] { return !FQueue.empty() || FEnded || FAbandoned; });
        if (FAbandoned || FQueue.empty()) return nullptr;
        TFramePointer Frame = std::move(FQueue.front());
        FQueue.pop_front();
        FRoom.notify_one();
        return Frame;
    }

    bool Abandoned() {
        const std::lock_guard Lock(FMutex);
        return FAbandoned;
    }

    // Encodes Frame (none: the end) and writes every packet the encoder has ready.
    void Send(const AVFrame* Frame) {
        const std::string Encoding = std::string(FEncoding.Encoder) + " could not encode: ";
        Check(avcodec_send_frame(FCodec.get(), Frame), Encoding);
        const std::unique_ptr<AVPacket, TPacketFree> Packet(av_packet_alloc());
        if (Packet == nullptr) throw Exception("out of memory");
        AVStream* Stream = FFormat->streams[0];
        for (;;) {
            const int Result = avcodec_receive_packet(FCodec.get(), Packet.get());
            if (Result == AVERROR(EAGAIN) || Result == AVERROR_EOF) return;
            Check(Result, Encoding);
            if (StopRequested()) throw Exception("interrupted");
            av_packet_rescale_ts(Packet.get(), FCodec->time_base, Stream->time_base);
            Packet->stream_index = Stream->index;
            Check(av_interleaved_write_frame(FFormat.get(), Packet.get()));
            if (FFramesWritten < FFramesAdded) ++FFramesWritten;
        }
    }

    // Raises for a failed call of the libraries, made while Doing, with the file's own reason when a
    // write failed.
    void Check(int Result, const std::string& Doing = "") const {
        if (Result >= 0) return;
        throw CannotWrite(FFileName, FWriteFailure.empty() ? Doing + LibraryReason(Result) : FWriteFailure);
    }

    static int WritePacket(void* Opaque, uint8_t* Bytes, int Size) {
        auto* Self = static_cast<TEncodedOutput*>(Opaque);
        try {
            Self->FFile->Write({reinterpret_cast<const char*>(Bytes), static_cast<size_t>(Size)});
        } catch (const EFileNotReplaced& Error) {
            Self->FWriteFailure = Error.Reason();
            return AVERROR(EIO);
        }
        return Size;
    }

    static int64_t Seek(void* Opaque, int64_t Offset, int Whence) {
        const int Handle = static_cast<TEncodedOutput*>(Opaque)->FFile->Handle();
        if ((Whence & AVSEEK_SIZE) != 0) {
            struct stat Status {};
            return fstat(Handle, &Status) == 0 ? Status.st_size : AVERROR(errno);
        }
        const off_t At = lseek(Handle, Offset, Whence & ~AVSEEK_FORCE);
        return At < 0 ? AVERROR(errno) : At;
    }

    std::string FFileName;
    TEncoding FEncoding;
    std::optional<TReplacingFile> FFile;
    std::string FWriteFailure;  // why the last write failed, in the system's words
    std::unique_ptr<AVCodecContext, TCodecFree> FCodec;
    std::unique_ptr<AVIOContext, TIoFree> FIo;
    std::unique_ptr<AVFormatContext, TFormatFree> FFormat;  // writes through FIo
    std::unique_ptr<SwsContext, TScaleFree> FScale;
    bool FTrailerWritten = false;
    std::atomic<int32_t> FFramesAdded = 0;
    std::atomic<int32_t> FFramesWritten = 0;

    // Frames handed to the encoder's thread, and how it ended.
    std::mutex FMutex;
    std::condition_variable FWork;  // a frame, the end, or abandonment
    std::condition_variable FRoom;  // room in the queue, or a failure
    std::deque<TFramePointer> FQueue;
    bool FEnded = false;
    bool FAbandoned = false;
    std::exception_ptr FFailure;
    std::thread FWorker;  // last: it stops before everything it uses goes
};

} // namespace

std::unique_ptr<TFrameOutput> MakeEncodedOutput(const TRenderOptions& Options) {
    // The libraries say nothing on their own: a failure is the one line the renderer reports.
    av_log_set_callback(KeepLastError);
    return std::make_unique<TEncodedOutput>(Options);
}
