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
constexpr size_t HelpColumn = 22;  // where the outputs' and options' texts start in --help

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

bool IsLossy(const TOutputFormat& Format) {
    return !Format.Encoding.QualityOption.empty();
}

// The movie files' endings, as "A, B or C".
std::string MovieEndings(bool LossyOnly) {
    std::vector<std::string_view> Endings;
    for (const TOutputFormat& Format : OutputFormats)
        if ((Format.Kind == TOutputKind::Avi || Format.Kind == TOutputKind::Encoded) && (!LossyOnly || IsLossy(Format)))
            Endings.push_back(Format.Ending);
    std::string Text;
    for (size_t I = 0; I < Endings.size(); ++I)
        Text += (I == 0 ? "" : I + 1 == Endings.size() ? " or " : ", ") + std::string(Endings[I]);
    return Text;
}

const TOutputFormat& OutputFormatOf(const std::string& Output) {
    for (const TOutputFormat& Format : OutputFormats) {
        if (Format.Kind == TOutputKind::Raw ? Output != Format.Ending : !EndsInAnyCase(Output, Format.Ending)) continue;
        if (Format.Kind == TOutputKind::Png) ParseStillImagePattern(Output);
        return Format;
    }
    throw Exception("the output must end in " + MovieEndings(false)
                    + ", end in .png with a %d in the name, or be - for standard output: \"" + Output + "\"");
}

// --size takes a frame size, WIDTHxHEIGHT, or, as in the saver, the size variation slider's position.
bool IsFrameSize(const std::string& Value) {
    return Value.find_first_not_of("0123456789") != std::string::npos;
}

void ParseFrameSize(const std::string& Value, TRenderOptions& Options) {
    const size_t Cross = Value.find('x');
    const auto Side = [&](const std::string& Text, int32_t Min, int32_t Max, int32_t& Result) {
        if (Text.empty() || Text.size() > 4 || Text.find_first_not_of("0123456789") != std::string::npos) return false;
        Result = std::stoi(Text);
        return Result >= Min && Result <= Max;
    };
    if (Cross == std::string::npos || !Side(Value.substr(0, Cross), SmallestWidth, LargestWidth, Options.Width)
        || !Side(Value.substr(Cross + 1), SmallestHeight, LargestHeight, Options.Height))
        throw Exception("--size takes a frame size from " + std::to_string(SmallestWidth) + "x"
                        + std::to_string(SmallestHeight) + " to " + std::to_string(LargestWidth) + "x"
                        + std::to_string(LargestHeight) + ", or the size variation as a whole number, not \"" + Value
                        + "\"");
}

std::string FrameSizeText(const TRenderOptions& Options) {
    return std::to_string(Options.Width) + "x" + std::to_string(Options.Height);
}

// What the output's encoder cannot take, found before the first frame.
void CheckOutputOptions(const TRenderOptions& Options, bool QualityGiven, bool PixelFormatGiven) {
    const TOutputFormat& Format = *Options.Format;
    if (PixelFormatGiven && Format.Kind != TOutputKind::Raw)
        throw Exception("--pixel-format is for raw frames on standard output (-) only");
    if (QualityGiven && !IsLossy(Format))
        throw Exception("--quality is for the lossy movies (" + MovieEndings(true) + ") only; the others keep every pixel");
    if (Format.Encoding.EvenSides && (Options.Width % 2 != 0 || Options.Height % 2 != 0))
        throw Exception("a " + std::string(Format.Ending) + " movie needs an even width and height (" + std::string(Format.Encoding.Encoder)
                        + " takes no odd sides), not " + FrameSizeText(Options));
}

// The outputs' lines of --help, from the table.
std::string OutputsHelp() {
    std::string Text;
    for (const TOutputFormat& Format : OutputFormats) {
        std::string Line = "  " + std::string(Format.Usage);
        Line.resize(HelpColumn, ' ');
        for (const char C : Format.Help) Line += C == '\n' ? "\n" + std::string(HelpColumn, ' ') : std::string(1, C);
        Text += Line + "\n";
    }
    return Text;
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
    bool QualityGiven = false;
    std::string SceneOption;  // the first option given that sets the run, which a replay keeps
    std::vector<std::string> Outputs;
    const auto SetsRun = [&](const std::string& Option) {
        if (SceneOption.empty()) SceneOption = Option;
    };
    const auto ApplySlider = [&](const std::string& Option, const std::string& Value) {
        ApplySliderOption(Option, Value, Given);
        IsGiven[*SliderOf(Option)] = true;
        SetsRun(Option);
    };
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
        } else if (Argument == "--replay") {
            Options.Replay = Line.Value();
            if (Options.Replay.empty()) throw Exception("--replay takes the name of a replay file");
        } else if (Argument == "--settings") {
            FilePositions = PositionsFromFile(Line.Value());
            SetsRun(Argument);
        } else if (Argument == "--seed") {
            Options.Seed = static_cast<uint64_t>(ParseWholeNumber(Argument, Line.Value(), 0, INT64_MAX));
            SetsRun(Argument);
        } else if (Argument == "--frames" || Argument == "--seconds") {  // the last one counts
            const int64_t PerUnit = Argument == "--frames" ? 1 : RenderFrameRate;
            Options.FrameCount =
                static_cast<int32_t>(ParseWholeNumber(Argument, Line.Value(), 1, INT32_MAX / PerUnit) * PerUnit);
            SetsRun(Argument);
        } else if (Argument == "--pixel-format") {
            const std::string Value = Line.Value();
            if (Value != "rgb24" && Value != "pal8")
                throw Exception("--pixel-format takes rgb24 or pal8, not \"" + Value + "\"");
            Options.RawFormat = Value == "rgb24" ? TRawFormat::Rgb24 : TRawFormat::Pal8;
            PixelFormatGiven = true;
        } else if (Argument == "--size") {
            const std::string Value = Line.Value();
            if (IsFrameSize(Value))
                ParseFrameSize(Value, Options);
            else
                ApplySlider(Argument, Value);
        } else if (Argument == "--quality") {
            Options.Quality = static_cast<int32_t>(ParseWholeNumber(Argument, Line.Value(), 0, BestQuality));
            QualityGiven = true;
        } else if (Argument == "--threads") {
            Options.ThreadCount = static_cast<int32_t>(ParseWholeNumber(Argument, Line.Value(), 1, MaxThreadCount));
        } else if (SliderOf(Argument)) {
            ApplySlider(Argument, Line.Value());
        } else {
            Line.RefuseUnknown();
        }
    }
    if (Options.Help || Options.Version) return Options;
    if (!Options.Replay.empty() && !SceneOption.empty())
        throw Exception(SceneOption + " does not go with --replay: the replay keeps its own run");

    // A slider option wins over the settings file, wherever it stands.
    if (FilePositions) Options.Positions = *FilePositions;
    for (size_t I = 0; I < SliderSettings.size(); ++I)
        if (IsGiven[I]) Options.Positions[I] = Given[I];

    if (Outputs.size() != 1) throw Exception(Outputs.empty() ? "no output given" : "more than one output given");
    Options.Output = Outputs[0];
    Options.Format = &OutputFormatOf(Options.Output);
    CheckOutputOptions(Options, QualityGiven, PixelFormatGiven);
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

OUTPUT, by its name
)" + OutputsHelp() + R"(
Options
  --replay FILE       render the frames of a replay the window recorded (Stop
                      writes tmp.replay beside tmp.avi): exactly those frames, the
                      scene drawn again as large as fits whole at --size; takes
                      none of the options that set the run (--seed, --frames,
                      --seconds, --settings and the slider options)
  --seed N            seed of the random source (default: drawn from the system
                      and printed, so that the run can be repeated)
  --frames N          render N frames
  --seconds S         render S seconds of movie (default 10)
  --size WxH          frame size, from 320x240 to 3840x2160 (default 640x480):
                      the scene takes the frame's shape at about 640x480 and is
                      enlarged or reduced by a whole factor, squares kept sharp
  --quality Q         of the lossy movies ()" + MovieEndings(true) + R"(), 0 (smallest) to 100
                      (best; default )" + std::to_string(DefaultQuality) + R"(); the others take none: raw rgb24
                      frames hold every pixel as painted, GIF, AVI, PNG and
                      raw pal8 frames each colour as the nearest of the 256
  --settings FILE     slider positions from a settings file the window wrote
)" + SliderOptionsHelp() + R"(  --pixel-format F    raw frames as rgb24 (default) or pal8 (each frame followed
                      by its 256-entry palette, 4 bytes an entry: B, G, R, A)
  --threads N         1 or 2 (default) threads; the frames are the same either way
  --quiet             no progress line on standard error
  -h, --help          this text
  --version           the version

Options take one dash or two, and a value after a space or after "=".
--size takes a frame size (1920x1080) or, as in tumblewisp-saver, the size
variation (a whole number).
Slider options take the settings file's whole numbers and win over --settings;
without either, the sliders stand where tumblewisp's window starts: at the
settings it saved, else at the first settings installed with it.
The same seed, settings, size and frame count give the same bytes on every run on
one machine (an MP4 or WebM movie also changes with its number of processors, and
every FFmpeg-made movie with the FFmpeg libraries). Frame k of a short render is
frame k of a longer one, except in an MP4: H.264 looks ahead at the frames to come.

A clip to share:
  tumblewisp-render --seconds 10 clip.gif
  tumblewisp-render --seconds 30 --size 1920x1080 clip.mp4

Raw frames for another program, here ffmpeg:
  tumblewisp-render --seconds 60 - | ffmpeg -f rawvideo -pixel_format rgb24 -video_size 640x480 -framerate 18 -i - -pix_fmt yuv420p out.mp4
  tumblewisp-render --seconds 60 --pixel-format pal8 - | ffmpeg -f rawvideo -pixel_format pal8 -video_size 640x480 -framerate 18 -i - -pix_fmt yuv420p out.mp4
)";
}
