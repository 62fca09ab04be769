#include "RenderOptions.h"

#include "CommandLine.h"
#include "Errors.h"
#include "IniFile.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

namespace {

constexpr int32_t MaxThreadCount = 2;

// Where the number goes in a still-image name: the % and the length of "%d" or "%0Nd" (N of one or
// two digits); npos when none.
std::pair<size_t, size_t> NumberField(const std::string& Pattern) {
    for (size_t At = Pattern.find('%'); At != std::string::npos; At = Pattern.find('%', At + 1)) {
        size_t End = At + 1;
        while (End < Pattern.size() && std::isdigit(static_cast<unsigned char>(Pattern[End]))) ++End;
        const size_t Width = End - At - 1;
        if (End < Pattern.size() && Pattern[End] == 'd' && (Width == 0 || (Pattern[At + 1] == '0' && Width <= 3)))
            return {At, End + 1 - At};
    }
    return {std::string::npos, 0};
}

TOutputKind OutputKindOf(const std::string& Output) {
    if (Output == "-") return TOutputKind::Raw;
    if (Output.ends_with(".avi")) return TOutputKind::Avi;
    if (Output.ends_with(".png")) {
        if (NumberField(Output).first == std::string::npos)
            throw Exception("a still-image name needs a %d for the frame number: \"" + Output + "\"");
        return TOutputKind::Png;
    }
    throw Exception("the output must end in .avi, end in .png with a %d in the name, or be - for standard output: \""
                    + Output + "\"");
}

TSliderPositions PositionsFromFile(const std::string& FileName) {
    // The settings file class reads a missing file as an empty one; a file the user names must exist.
    if (!std::ifstream(FileName)) throw Exception("cannot read settings file \"" + FileName + "\": " + std::strerror(errno));
    return ReadSliderPositions(TIniFile(FileName), DesignPositions());
}

} // namespace

TRenderOptions ParseRenderOptions(const std::vector<std::string>& Arguments, const TSliderPositions& Saved) {
    TRenderOptions Options;
    Options.Positions = Saved;
    std::optional<TSliderPositions> FilePositions;
    TSliderPositions Given{};
    std::array<bool, SliderSettings.size()> IsGiven{};
    bool PixelFormatGiven = false;
    std::vector<std::string> Outputs;
    TCommandLine Line(Arguments);
    while (!Line.AtEnd()) {
        const std::string Argument = Line.Next();
        if (!Line.IsOption()) {
            Outputs.push_back(Argument);
        } else if (Argument == "--help" || Argument == "--h") {
            Options.Help = true;
        } else if (Argument == "--version") {
            Options.Version = true;
        } else if (Argument == "--quiet") {
            Options.Quiet = true;
        } else if (Argument == "--settings") {
            FilePositions = PositionsFromFile(Line.Value());
        } else if (Argument == "--seed") {
            Options.Seed = static_cast<uint64_t>(ParseWholeNumber(Argument, Line.Value(), 0, INT64_MAX));
        } else if (Argument == "--frames" || Argument == "--seconds") {  // the last one counts
            const int64_t PerUnit = Argument == "--frames" ? 1 : RenderFrameRate;
            Options.FrameCount =
                static_cast<int32_t>(ParseWholeNumber(Argument, Line.Value(), 1, INT32_MAX / PerUnit) * PerUnit);
        } else if (Argument == "--pixel-format") {
            const std::string Value = Line.Value();
            if (Value != "rgb24" && Value != "pal8")
                throw Exception("--pixel-format takes rgb24 or pal8, not \"" + Value + "\"");
            Options.RawFormat = Value == "rgb24" ? TRawFormat::Rgb24 : TRawFormat::Pal8;
            PixelFormatGiven = true;
        } else if (Argument == "--threads") {
            Options.ThreadCount = static_cast<int32_t>(ParseWholeNumber(Argument, Line.Value(), 1, MaxThreadCount));
        } else if (const std::optional<size_t> Slider = SliderOf(Argument)) {
            ApplySliderOption(Argument, Line.Value(), Given);
            IsGiven[*Slider] = true;
        } else {
            Line.RefuseUnknown();
        }
    }
    if (Options.Help || Options.Version) return Options;

    // A slider option wins over the settings file, wherever it stands.
    if (FilePositions) Options.Positions = *FilePositions;
    for (size_t I = 0; I < SliderSettings.size(); ++I)
        if (IsGiven[I]) Options.Positions[I] = Given[I];

    if (Outputs.size() != 1) throw Exception(Outputs.empty() ? "no output given" : "more than one output given");
    Options.Output = Outputs[0];
    Options.Kind = OutputKindOf(Options.Output);
    if (PixelFormatGiven && Options.Kind != TOutputKind::Raw)
        throw Exception("--pixel-format is for raw frames on standard output (-) only");
    return Options;
}

std::string StillImageName(const std::string& Pattern, int32_t Number) {
    const auto [At, Length] = NumberField(Pattern);
    const int Digits = Length > 2 ? std::stoi(Pattern.substr(At + 1, Length - 2)) : 0;
    std::string Text = std::to_string(Number);
    if (std::cmp_less(Text.size(), Digits)) Text.insert(0, static_cast<size_t>(Digits) - Text.size(), '0');
    return Pattern.substr(0, At) + Text + Pattern.substr(At + Length);
}

std::string RenderUsage() {
    return R"(Usage: tumblewisp-render [options] OUTPUT

Renders the swarm and the worm as the main window shows them, tick after tick, as
fast as the machine allows, at 18 frames a second of movie.

OUTPUT
  NAME.avi            an uncompressed 8-bit AVI movie, as the window records
  NAME%d.png          numbered palette PNG images, from 1 (%04d pads to 4 digits)
  -                   raw frames on standard output, for a pipe

Options
  --seed N            seed of the random source (default: drawn from the system
                      and printed, so that the run can be repeated)
  --frames N          render N frames
  --seconds S         render S seconds of movie (default 10)
  --settings FILE     slider positions from a settings file the window wrote
)" + SliderOptionsHelp() + R"(  --pixel-format F    raw frames as rgb24 (default) or pal8 (each frame followed
                      by its 256-entry palette, 4 bytes an entry: B, G, R, A)
  --threads N         1 or 2 (default) threads; the frames are the same either way
  --quiet             no progress line on standard error
  -h, --help          this text
  --version           the version

Options take one dash or two, and a value after a space or after "=".
Slider options take the settings file's whole numbers and win over --settings;
without either, the sliders stand where tumblewisp's window starts: at the
settings it saved, else at the first settings installed with it.
The same seed, settings and frame count give the same bytes on every run.

A movie for sharing, through ffmpeg:
  tumblewisp-render --seconds 60 - | ffmpeg -f rawvideo -pixel_format rgb24 -video_size 640x480 -framerate 18 -i - -pix_fmt yuv420p out.mp4
  tumblewisp-render --seconds 60 --pixel-format pal8 - | ffmpeg -f rawvideo -pixel_format pal8 -video_size 640x480 -framerate 18 -i - -pix_fmt yuv420p out.mp4
)";
}
