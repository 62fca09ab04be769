// SPDX-License-Identifier: MIT
#include "render/FrameOutput.h"

#include "base/Errors.h"
#include "balls/Colours.h"
#include "render/EncodedOutput.h"
#include "system/ReplacingFile.h"
#include "scene/FrameCapture.h"
#include "system/StopSignals.h"
#include "system/WriteAll.h"
#include "movie/mk_avi.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

namespace {

// Bytes a palette entry takes after each raw pal8 frame: blue, green, red, alpha, as ffmpeg reads it.
constexpr size_t RawPaletteEntrySize = 4;
constexpr size_t RawPaletteEntries = 256;
constexpr uint8_t Opaque = 0xFF;

std::string SystemError(const std::string& What) {
    return What + ": " + std::strerror(errno);
}

std::string FrameText(int32_t Number) {
    return "frame " + std::to_string(Number);
}

// The movie is made before the first frame, so that whatever refuses it refuses it at once.
class TAviOutput : public TFrameOutput {
public:
    explicit TAviOutput(const TRenderOptions& Options) : FFileName(Options.Output) {
        try {
            FWriter.Open(FFileName, *MakeFrame(Options.Width, Options.Height), RenderFrameRate, 1);
        } catch (const EMovieError& Error) {
            throw CannotWrite(FFileName, Error.Reason());
        }
    }
    // An unfinished movie is dropped as it is, with no index written and no name given.
    ~TAviOutput() override { FWriter.Abandon(); }

    TFrameForm Takes() const override { return TFrameForm::Indexed; }

    void AddFrame(const TBitmap& Frame) override {
        try {
            FWriter.Add(Frame);
        } catch (const EMovieError& Error) {
            throw Exception(std::string(Error.what()) + " (" + FrameText(FFramesAdded + 1) + " of \"" + FFileName
                            + "\"): " + Error.Reason());
        }
        ++FFramesAdded;
    }

    void Finish() override { FWriter.Close(); }

private:
    std::string FFileName;
    TAviWriter FWriter;
    int32_t FFramesAdded = 0;
};

// Each image is put in place whole, under its own name, as soon as it is written.
class TPngOutput : public TFrameOutput {
public:
    explicit TPngOutput(const TRenderOptions& Options) : FPattern(Options.Output) {
        const TPalette& Palette = FramePalette();
        for (int32_t I = 0; I < Palette.Count(); ++I) {
            const TRgb Rgb = RgbOf(Palette.Colour(I));
            FColourMap.insert(FColourMap.end(), {Rgb.Red, Rgb.Green, Rgb.Blue});
        }
        // The first name and the last, the longest, are tried before the first frame: their folder
        // and the names' length are what could refuse the images.
        for (const int32_t Number : {1, Options.FrameCount}) Place(StillImageName(FPattern, Number), std::nullopt);
    }

    TFrameForm Takes() const override { return TFrameForm::Indexed; }

    void AddFrame(const TBitmap& Frame) override {
        const std::string FileName = StillImageName(FPattern, ++FFramesAdded);
        Place(FileName, Encode(Frame, FileName));
    }

    void Finish() override {}

private:
    std::string_view Encode(const TBitmap& Frame, const std::string& FileName) {
        png_image Image{};
        Image.version = PNG_IMAGE_VERSION;
        Image.width = static_cast<png_uint_32>(Frame.Width());
        Image.height = static_cast<png_uint_32>(Frame.Height());
        Image.format = PNG_FORMAT_RGB_COLORMAP;
        Image.colormap_entries = static_cast<png_uint_32>(FramePalette().Count());
        Image.flags = PNG_IMAGE_FLAG_FAST;
        FBytes.resize(PNG_IMAGE_PNG_SIZE_MAX(Image));
        png_alloc_size_t Size = FBytes.size();
        if (!png_image_write_to_memory(&Image, FBytes.data(), &Size, 0, Frame.Surface().Indices(), 0, FColourMap.data()))
            throw CannotWrite(FileName, Image.message);
        return {reinterpret_cast<const char*>(FBytes.data()), Size};
    }

    // Puts Bytes in place as the file FileName; without bytes, only raises what would refuse it.
    static void Place(const std::string& FileName, std::optional<std::string_view> Bytes) {
        try {
            TReplacingFile File(FileName);
            if (!Bytes) return;
            File.Write(*Bytes);
            File.Commit();
        } catch (const EFileNotReplaced& Error) {
            throw CannotWrite(FileName, Error.Reason());
        }
    }

    std::string FPattern;
    std::vector<uint8_t> FColourMap;  // red, green, blue of each palette entry
    std::vector<uint8_t> FBytes;      // the encoded image
    int32_t FFramesAdded = 0;
};

class TRawOutput : public TFrameOutput {
public:
    explicit TRawOutput(const TRenderOptions& Options) : FFormat(Options.RawFormat) {
        if (isatty(STDOUT_FILENO)) throw Exception("raw frames go to a pipe, not to a terminal; see --help");
        // A pipe that holds a whole frame takes it in one write, not in turns with its reader a
        // few pages at a time; anything else, or a frame above the system's largest pipe, keeps
        // the size it has.
        const size_t Pixels = static_cast<size_t>(Options.Width) * static_cast<size_t>(Options.Height);
        const size_t FrameBytes = FFormat == TRawFormat::Rgb24 ? 3 * Pixels : Pixels + RawPaletteEntries * RawPaletteEntrySize;
        if (FrameBytes <= static_cast<size_t>(std::numeric_limits<int>::max()))
            fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(FrameBytes));
    }

    // rgb24 takes the screen's own colours; pal8 the frames.
    TFrameForm Takes() const override { return FFormat == TRawFormat::Rgb24 ? TFrameForm::Rgb24 : TFrameForm::Indexed; }

    void AddRgb(std::span<const uint8_t> Frame) override { Write(Frame); }

    void AddFrame(const TBitmap& Frame) override {
        FBytes.clear();
        PutIndicesAndPalette(Frame);
        Write(FBytes);
    }

    void Finish() override {}

private:
    void Write(std::span<const uint8_t> Bytes) {
        ++FFramesAdded;
        if (!WriteFrame(Bytes)) throw Exception(SystemError("cannot write " + FrameText(FFramesAdded) + " to standard output"));
    }

    void PutIndicesAndPalette(const TBitmap& Frame) {
        const TSurface& Surface = Frame.Surface();
        const uint8_t* Indices = Surface.Indices();
        FBytes.assign(Indices, Indices + static_cast<size_t>(Surface.Width()) * static_cast<size_t>(Surface.Height()));
        const TPalette& Palette = *Surface.Palette();
        for (size_t I = 0; I < RawPaletteEntries; ++I) {
            const TRgb Rgb = RgbOf(std::cmp_less(I, Palette.Count()) ? Palette.Colour(static_cast<int32_t>(I)) : 0);
            FBytes.insert(FBytes.end(), {Rgb.Blue, Rgb.Green, Rgb.Red, Opaque});
        }
    }

    // False, with errno telling why, when a write fails or a stop signal breaks it off, even one
    // that came as the frame's last bytes went.
    static bool WriteFrame(std::span<const uint8_t> Bytes) {
        if (!WriteAll(STDOUT_FILENO, Bytes)) return false;
        if (!StopRequested()) return true;
        errno = EINTR;
        return false;
    }

    TRawFormat FFormat;
    std::vector<uint8_t> FBytes;  // a pal8 frame
    int32_t FFramesAdded = 0;
};

} // namespace

// Each output overrides the one of these that the form it takes calls for.
void TFrameOutput::Add(TSurface&) {
    throw std::logic_error("this output takes no pictures");
}

void TFrameOutput::AddFrame(const TBitmap&) {
    throw std::logic_error("this output takes no 8-bit frames");
}

void TFrameOutput::AddRgb(std::span<const uint8_t>) {
    throw std::logic_error("this output takes no rgb24 frames");
}

Exception CannotWrite(const std::string& FileName, const std::string& Reason) {
    return Exception("cannot write \"" + FileName + "\": " + Reason);
}

std::unique_ptr<TFrameOutput> MakeFrameOutput(const TRenderOptions& Options) {
    switch (Options.Format->Kind) {
    case TOutputKind::Avi: return std::make_unique<TAviOutput>(Options);
    case TOutputKind::Png: return std::make_unique<TPngOutput>(Options);
    case TOutputKind::Raw: return std::make_unique<TRawOutput>(Options);
    case TOutputKind::Encoded: return MakeEncodedOutput(Options);
    }
    return nullptr;
}
