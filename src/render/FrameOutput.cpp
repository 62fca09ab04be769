#include "FrameOutput.h"

#include "Errors.h"
#include "Palette.h"
#include "Scene.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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

class TAviOutput : public TFrameOutput {
public:
    explicit TAviOutput(const std::string& FileName) : FFileName(FileName), FReplacement(FileName) {}

    void Add(TSurface& Picture) override {
        const TBitmap& Frame = FCapture.Capture(Picture);
        if (FFramesAdded == 0) Open(Frame);
        try {
            FWriter.Add(Frame);
        } catch (const Exception& Error) {
            throw Exception(SystemError(std::string(Error.what()) + " (" + FrameText(FFramesAdded + 1) + " of \""
                                        + FFileName + "\")"));
        }
        ++FFramesAdded;
    }

    void Finish() override {
        FWriter.Close();
        FReplacement.Complete();
    }

private:
    void Open(const TBitmap& FirstFrame) {
        try {
            FWriter.Open(FReplacement.TemporaryName(), FirstFrame, RenderFrameRate, 1);
        } catch (const Exception&) {
            throw Exception(SystemError("cannot create \"" + FFileName + "\""));
        }
    }

    std::string FFileName;
    TFileReplacement FReplacement;
    TAviWriter FWriter;  // closed before the replacement removes or renames its file
    TFrameCapture FCapture;
    int32_t FFramesAdded = 0;
};

class TPngOutput : public TFrameOutput {
public:
    explicit TPngOutput(const std::string& Pattern) : FPattern(Pattern) {
        const TPalette& Palette = FramePalette();
        for (int32_t I = 0; I < Palette.Count(); ++I) {
            const TColour Colour = Palette.Colour(I);
            FColourMap.insert(FColourMap.end(), {static_cast<uint8_t>(Colour), static_cast<uint8_t>(Colour >> 8),
                                                 static_cast<uint8_t>(Colour >> 16)});
        }
    }

    void Add(TSurface& Picture) override {
        const TBitmap& Frame = FCapture.Capture(Picture);
        const std::string FileName = StillImageName(FPattern, ++FFramesAdded);
        TFileReplacement Replacement(FileName);
        png_image Image{};
        Image.version = PNG_IMAGE_VERSION;
        Image.width = static_cast<png_uint_32>(Frame.Width());
        Image.height = static_cast<png_uint_32>(Frame.Height());
        Image.format = PNG_FORMAT_RGB_COLORMAP;
        Image.colormap_entries = static_cast<png_uint_32>(FramePalette().Count());
        Image.flags = PNG_IMAGE_FLAG_FAST;
        if (!png_image_write_to_file(&Image, Replacement.TemporaryName().c_str(), 0, Frame.Surface().Indices(), 0,
                                     FColourMap.data()))
            throw Exception("cannot write \"" + FileName + "\": " + Image.message);
        Replacement.Complete();
    }

    void Finish() override {}

private:
    std::string FPattern;
    std::vector<uint8_t> FColourMap;  // red, green, blue of each palette entry
    TFrameCapture FCapture;
    int32_t FFramesAdded = 0;
};

class TRawOutput : public TFrameOutput {
public:
    explicit TRawOutput(TRawFormat Format) : FFormat(Format) {
        if (isatty(STDOUT_FILENO)) throw Exception("raw frames go to a pipe, not to a terminal; see --help");
    }

    void Add(TSurface& Picture) override {
        FBytes.clear();
        if (FFormat == TRawFormat::Rgb24)
            PutRgb(Picture);
        else
            PutIndicesAndPalette(FCapture.Capture(Picture));
        ++FFramesAdded;
        if (!WriteAll(FBytes)) throw Exception(SystemError("cannot write " + FrameText(FFramesAdded) + " to standard output"));
    }

    void Finish() override {}

private:
    // The screen pixels 0xFFRRGGBB as red, green and blue bytes, top row first.
    void PutRgb(const TSurface& Picture) {
        const size_t Count = static_cast<size_t>(Picture.Width()) * static_cast<size_t>(Picture.Height());
        FBytes.resize(Count * 3);
        const uint32_t* Pixel = Picture.Bits();
        for (size_t I = 0; I < Count; ++I) {
            FBytes[3 * I] = static_cast<uint8_t>(Pixel[I] >> 16);
            FBytes[3 * I + 1] = static_cast<uint8_t>(Pixel[I] >> 8);
            FBytes[3 * I + 2] = static_cast<uint8_t>(Pixel[I]);
        }
    }

    void PutIndicesAndPalette(const TBitmap& Frame) {
        const TSurface& Surface = Frame.Surface();
        const uint8_t* Indices = Surface.Indices();
        FBytes.assign(Indices, Indices + static_cast<size_t>(Surface.Width()) * static_cast<size_t>(Surface.Height()));
        const TPalette& Palette = *Surface.Palette();
        for (size_t I = 0; I < RawPaletteEntries; ++I) {
            const TColour Colour = std::cmp_less(I, Palette.Count()) ? Palette.Colour(static_cast<int32_t>(I)) : 0;
            FBytes.insert(FBytes.end(), {static_cast<uint8_t>(Colour >> 16), static_cast<uint8_t>(Colour >> 8),
                                         static_cast<uint8_t>(Colour), Opaque});
        }
    }

    static bool WriteAll(const std::vector<uint8_t>& Bytes) {
        size_t Done = 0;
        while (Done < Bytes.size()) {
            const ssize_t Written = write(STDOUT_FILENO, Bytes.data() + Done, Bytes.size() - Done);
            if (Written < 0 && errno == EINTR) continue;
            if (Written <= 0) return false;
            Done += static_cast<size_t>(Written);
        }
        return true;
    }

    TRawFormat FFormat;
    std::vector<uint8_t> FBytes;
    TFrameCapture FCapture;
    int32_t FFramesAdded = 0;
};

} // namespace

std::unique_ptr<TFrameOutput> MakeFrameOutput(const TRenderOptions& Options) {
    switch (Options.Kind) {
    case TOutputKind::Avi: return std::make_unique<TAviOutput>(Options.Output);
    case TOutputKind::Png: return std::make_unique<TPngOutput>(Options.Output);
    case TOutputKind::Raw: return std::make_unique<TRawOutput>(Options.RawFormat);
    }
    return nullptr;
}

TFrameCapture::TFrameCapture() {
    FFrame.SetPixelFormat(TPixelFormat::pf8bit);
    FFrame.SetWidth(Scene::Width);
    FFrame.SetHeight(Scene::Height);
}

const TBitmap& TFrameCapture::Capture(TSurface& Picture) {
    const TCanvas Source(Picture);
    const TRect Whole{0, 0, Picture.Width(), Picture.Height()};
    FFrame.Canvas().CopyRect({0, 0, FFrame.Width(), FFrame.Height()}, Source, Whole);
    return FFrame;
}

TFileReplacement::TFileReplacement(std::string FileName)
    : FFileName(std::move(FileName)), FTemporaryName(FFileName + "." + std::to_string(getpid()) + ".part") {}

TFileReplacement::~TFileReplacement() {
    if (!FCompleted) std::remove(FTemporaryName.c_str());
}

void TFileReplacement::Complete() {
    if (std::rename(FTemporaryName.c_str(), FFileName.c_str()) != 0)
        throw Exception(SystemError("cannot replace \"" + FFileName + "\""));
    FCompleted = true;
}
