// SPDX-License-Identifier: MIT
#include "render/RenderOptions.h"

#include "scene/CommandLine.h"
#include "base/Errors.h"
#include "system/IniFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace {

constexpr int32_t MaxThreadCount = 2;

constexpr size_t LargestPadding = 2;  // digits of N in %Nd and %0Nd

// A still-image name split at its frame number: the text on each side, each %% made a %, and the
// digits the number is padded to with zeros. The number is %d, or %Nd or %0Nd (the same, as
// ffmpeg reads such names); raises an error that says what is wrong with the name.
struct TStillImagePattern {
    std::string Before;
    std::string After;
    int Digits = 0;
};

TStillImagePattern ParseStillImagePattern(const std::string& Pattern) {
    TStillImagePattern Parsed;
    bool HasNumber = false;
    for (size_t At = 0; At < Pattern.size(); ++At) {
        std::string& Text = HasNumber ? Parsed.After : Parsed.Before;
        if (Pattern[At] != '%') {
            Text += Pattern[At];
        } else if (Pattern.compare(At, 2, "%%") == 0) {
            Text += '%';
            ++At;
        } else {
            const size_t Start = At + 1 + (Pattern.compare(At + 1, 1, "0") == 0);
            const size_t End = Pattern.find_first_not_of("0123456789", Start);
            if (End == std::string::npos || Pattern[End] != 'd' || End - Start > LargestPadding)
                throw Exception("a % in a still-image name starts %d, %Nd or %0Nd (N up to 99), or %% for a percent sign: \""
                                + Pattern + "\"");
            if (HasNumber) throw Exception("a still-image name takes one %d for the frame number: \"" + Pattern + "\"");
            HasNumber = true;
            Parsed.Digits = End > Start ? std::stoi(Pattern.substr(Start, End - Start)) : 0;
            At = End;
        }
    }
    if (!HasNumber) throw Exception("a still-image name needs a %d for the frame number: \"" + Pattern + "\"");
    return Parsed;
}

bool EndsInAnyCase(const std::string& Text, std::string_view Ending) {
    return Text.size() >= Ending.size()
           && std::equal(Ending.begin(), Ending.end(), Text.end() - static_cast<std::ptrdiff_t>(Ending.size()),
                         [](char A, char B) { return A == std::tolower(static_cast<unsigned char>(B)); });
}

TOutputKind OutputKindOf(const std::string& Output) {
    if (Output == "-") return TOutputKind::Raw;
    if (EndsInAnyCase(Output, ".avi")) return TOutputKind::Avi;
    if (EndsInAnyCase(Output, ".png")) {
        ParseStillImagePattern(Output);
        return TOutputKind::Png;
    }
    throw Exception("the output must end in .avi, end in .png with a %d in the name, or be - for standard output: \""
                    + Output + "\"");
}

// Read as the window reads its own: only a regular file of modest size, never waiting on a FIFO.
TSliderPositions PositionsFromFile(const std::string& FileName) {
    const TIniFile Settings(FileName);
    if (!Settings.ReadFailure().empty())
        throw Exception("cannot read settings file \"" + FileName + "\": " + Settings.ReadFailure());
    return ReadSliderPositions(Settings, DesignPositions());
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
    const TStillImagePattern Parsed = ParseStillImagePattern(Pattern);
    std::string Text = std::to_string(Number);
    if (std::cmp_less(Text.size(), Parsed.Digits)) Text.insert(0, static_cast<size_t>(Parsed.Digits) - Text.size(), '0');
    return Parsed.Before + Text + Parsed.After;
}

std::string RenderUsage() {
    return R"(Usage: tumblewisp-render [options] OUTPUT

Renders the swarm and the worm as the main window shows them, tick after tick, as
fast as the machine allows, at 18 frames a second of movie.

OUTPUT
  NAME.avi            an uncompressed 8-bit AVI movie, as the window records
  NAME%d.png          numbered palette PNG images, from 1; %04d (or %4d) pads
                      the number with zeros to 4 digits; %% is a percent sign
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
