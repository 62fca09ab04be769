// SPDX-License-Identifier: MIT
#include "render/RenderOptions.h"

#include "base/Errors.h"
#include "system/IniFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace {

// The --threads row passes this to Whole as its upper bound; the row's help and manual texts spell
// out "1 or 2" by hand, so they change with it.
constexpr int32_t MaxThreadCount = 2;

// Two digits keep N at 99 or below, so the std::stoi on it cannot overflow. The error text below
// says "up to 99" by hand and has to follow this value.
constexpr size_t LargestPadding = 2;  // digits of N in %Nd and %0Nd

// A still-image name split at its frame number: the text on each side, each %% made a %, and the
// digits the number is padded to with zeros. The number is %d, or %Nd or %0Nd (the same, as
// ffmpeg reads such names); raises an error that says what is wrong with the name.
struct TStillImagePattern {
    std::string Before;
    std::string After;
    // 0 means no padding, which is what a plain %d gives.
    int Digits = 0;
};

// Walks the name once, adding text to Before until the number is met and to After from then on.
// "a%%b%04d.png" gives Before "a%b", Digits 4 and After ".png".
TStillImagePattern ParseStillImagePattern(const std::string& Pattern) {
    TStillImagePattern Parsed;
    bool HasNumber = false;
    for (size_t At = 0; At < Pattern.size(); ++At) {
        // Chosen again on each round, because HasNumber may have changed since the last one.
        std::string& Text = HasNumber ? Parsed.After : Parsed.Before;
        if (Pattern[At] != '%') {
            Text += Pattern[At];
        } else if (Pattern.compare(At, 2, "%%") == 0) {
            Text += '%';
            // Steps over the second % so that it does not start a number of its own: "%%d" is the
            // plain text "%d", not a frame number.
            ++At;
        } else {
            // The comparison adds 1 when a 0 follows the %, so Start is the first digit of N. In
            // "%04d" at position 0, Start is 2 and End is 3; in "%4d" they are 1 and 2. A % that
            // ends the name is no trouble: compare accepts a position equal to the size and finds
            // no 0 there.
            const size_t Start = At + 1 + (Pattern.compare(At + 1, 1, "0") == 0);
            const size_t End = Pattern.find_first_not_of("0123456789", Start);
            // The npos test has to come first, since Pattern[End] may be read only when End lies
            // inside the name. A name that stops after the % or its digits is refused by it.
            if (End == std::string::npos || Pattern[End] != 'd' || End - Start > LargestPadding)
                throw Exception("a % in a still-image name starts %d, %Nd or %0Nd (N up to 99), or %% for a percent sign: \""
                                + Pattern + "\"");
            if (HasNumber) throw Exception("a still-image name takes one %d for the frame number: \"" + Pattern + "\"");
            HasNumber = true;
            // %d and %0d leave no digits between Start and End, and std::stoi would throw its own
            // error on an empty string.
            Parsed.Digits = End > Start ? std::stoi(Pattern.substr(Start, End - Start)) : 0;
            // Leaves At on the d; the loop's own step then moves past it.
            At = End;
        }
    }
    // An escaped percent does not count as the number, so "100%%.png" is refused just like
    // "a.png".
    if (!HasNumber) throw Exception("a still-image name needs a %d for the frame number: \"" + Pattern + "\"");
    return Parsed;
}

// Only Text is lowered, so Ending must be lower case already, as the endings in OutputFormats are.
// The cast to unsigned char is needed because std::tolower is undefined for negative char values,
// which bytes outside ASCII can be.
bool EndsInAnyCase(const std::string& Text, std::string_view Ending) {
    // The length is tested first; with a Text shorter than Ending the iterator below would point
    // before its start.
    return Text.size() >= Ending.size()
           && std::equal(Ending.begin(), Ending.end(), Text.end() - static_cast<std::ptrdiff_t>(Ending.size()),
                         [](char A, char B) { return A == std::tolower(static_cast<unsigned char>(B)); });
}

// A row counts as lossy when its encoder has a quality option. Rows without an encoding leave that
// empty and GIF sets it empty, which leaves .mp4 and .webm.
bool IsLossy(const TOutputFormat& Format) {
    return !Format.Encoding.QualityOption.empty();
}

// The movie files' endings, as "A, B or C".
std::string MovieEndings(bool LossyOnly) {
    std::vector<std::string_view> Endings;
    // PNG and raw outputs are left out because they are not movies; the message in OutputFormatOf
    // describes those two in its own words.
    for (const TOutputFormat& Format : OutputFormats)
        if ((Format.Kind == TOutputKind::Avi || Format.Kind == TOutputKind::Encoded) && (!LossyOnly || IsLossy(Format)))
            Endings.push_back(Format.Ending);
    std::string Text;
    // The first ending takes no separator, the last takes " or " and those between take a comma:
    // ".avi, .mp4, .webm or .gif" for all movies, ".mp4 or .webm" for the lossy ones.
    for (size_t I = 0; I < Endings.size(); ++I)
        Text += (I == 0 ? "" : I + 1 == Endings.size() ? " or " : ", ") + std::string(Endings[I]);
    return Text;
}

// The result refers to a row of the constant table, so a pointer to it stays valid for the whole
// run.
const TOutputFormat& OutputFormatOf(const std::string& Output) {
    for (const TOutputFormat& Format : OutputFormats) {
        // "-" must be the whole name, while the other endings are matched at the name's end. A
        // file called "movie-" is therefore not taken for standard output.
        if (Format.Kind == TOutputKind::Raw ? Output != Format.Ending : !EndsInAnyCase(Output, Format.Ending)) continue;
        // Called for its errors alone; the parsed parts are dropped. A faulty still-image name is
        // thus refused while the command line is read, and StillImageName parses the same name
        // again for each image.
        if (Format.Kind == TOutputKind::Png) ParseStillImagePattern(Output);
        return Format;
    }
    throw Exception("the output must end in " + MovieEndings(false)
                    + ", end in .png with a %d in the name, or be - for standard output: \"" + Output + "\"");
}

// --size takes a frame size, WIDTHxHEIGHT, or, as in the saver, the size variation slider's position.
bool IsFrameSize(const std::string& Value) {
    // Anything besides digits makes it a frame size, so "1920x1080" and a mistyped "64O" go to
    // ParseFrameSize, whose message names both readings. "50", or an empty value, goes to the
    // slider.
    return Value.find_first_not_of("0123456789") != std::string::npos;
}

void ParseFrameSize(const std::string& Value, TRenderOptions& Options) {
    const size_t Cross = Value.find('x');
    const auto Side = [&](const std::string& Text, int32_t Min, int32_t Max, int32_t& Result) {
        // Four digits at most keep std::stoi in range. The digit test also refuses a second x, as
        // in "640x480x2", where the height's text would be "480x2".
        if (Text.empty() || Text.size() > 4 || Text.find_first_not_of("0123456789") != std::string::npos) return false;
        Result = std::stoi(Text);
        return Result >= Min && Result <= Max;
    };
    // The test for a missing x must stay first: npos + 1 wraps to 0, and the whole value would
    // then be read as the height. Width may already be stored when the height is refused, but the
    // exception discards the options.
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
    // Format must be set by now. The two flags are passed in because Options alone cannot tell a
    // default from the same value given by the user.
    const TOutputFormat& Format = *Options.Format;
    if (PixelFormatGiven && Format.Kind != TOutputKind::Raw)
        throw Exception("--pixel-format is for raw frames on standard output (-) only");
    if (QualityGiven && !IsLossy(Format))
        throw Exception("--quality is for the lossy movies (" + MovieEndings(true) + ") only; the others keep every pixel");
    // A 641x480 frame is refused for .mp4 but accepted for .webm, whose row does not ask for even
    // sides.
    if (Format.Encoding.EvenSides && (Options.Width % 2 != 0 || Options.Height % 2 != 0))
        throw Exception("a " + std::string(Format.Ending) + " movie needs an even width and height (" + std::string(Format.Encoding.Encoder)
                        + " takes no odd sides), not " + FrameSizeText(Options));
}

// The outputs' lines of --help, from the table.
std::string OutputsHelp() {
    std::string Text;
    // Follows the table's order, so a new row appears in the help without a change here.
    for (const TOutputFormat& Format : OutputFormats) Text += HelpEntry(Format.Usage, Format.Help);
    return Text;
}

// Read as the window reads its own: only a regular file of modest size, never waiting on a FIFO.
TSliderPositions PositionsFromFile(const std::string& FileName) {
    const TIniFile Settings(FileName);
    // A failed read is found as text in Settings, so it has to be checked before any position is
    // taken.
    if (!Settings.ReadFailure().empty())
        throw Exception("cannot read settings file \"" + FileName + "\": " + Settings.ReadFailure());
    // The positions the caller saved play no part here; DesignPositions goes in beside the file.
    return ReadSliderPositions(Settings, DesignPositions());
}

} // namespace

// The command line as it is read, before the settings file and the slider options are weighed.
struct TRenderCommand {
    TRenderOptions Options;
    // Held apart until all arguments are read, so that the order of --settings and the slider
    // options does not matter.
    std::optional<TSliderPositions> FilePositions;
    TSliderPositions Given{};
    // Given[I] counts only where IsGiven[I] is true.
    std::array<bool, SliderSettings.size()> IsGiven{};
    bool PixelFormatGiven = false;
    bool QualityGiven = false;
    std::string SceneOption;  // the first option given that sets the run, which a replay keeps
    // All of them are kept, so that a second output can be refused rather than silently replace
    // the first.
    std::vector<std::string> Outputs;

    void SetsRun(const std::string& Option) {
        // The first name stays, for the error beside --replay: "--seed 1 --frames 5 --replay FILE"
        // complains of --seed.
        if (SceneOption.empty()) SceneOption = Option;
    }
    void SetSlider(const TOptionValue& Value) {
        ApplySliderOption(Value.Option, Value.Text, Given);
        // SliderOf's result is used without a test, so Value.Option must be the name of a slider
        // option.
        IsGiven[*SliderOf(Value.Option)] = true;
        SetsRun(Value.Option);
    }
};

namespace {

// Both --frames and --seconds write FrameCount, so the later one counts. The limit is divided by
// PerUnit to keep the product within int32_t: at 18 frames a second it is 119304647 seconds, or
// 2147483646 frames.
void SetFrameCount(TRenderCommand& Command, const TOptionValue& Value, int64_t PerUnit) {
    Command.Options.FrameCount = static_cast<int32_t>(Value.Whole(1, INT32_MAX / PerUnit) * PerUnit);
    Command.SetsRun(Value.Option);
}

// One table serves both ReadOptions and the help text. Checks between options wait for
// ParseRenderOptions, because options may come in any order.
const TOptionRow<TRenderCommand> RenderRows[] = {
    {"--replay", "FILE",
     [](TRenderCommand& Command, const TOptionValue& Value) {
         // An empty Replay means that no replay was asked for, so an empty name would otherwise
         // pass unnoticed.
         if (Value.Text.empty()) throw Exception("--replay takes the name of a replay file");
         Command.Options.Replay = Value.Text;
     },
     R"(render the frames of a replay the window recorded (Stop
writes tmp.replay beside tmp.avi): exactly those frames, the
scene drawn again as large as fits whole at --size; takes
none of the options that set the run (--seed, --frames,
--seconds, --settings and the slider options))",
     R"(render the frames of a replay that the window recorded: its
.B Stop
writes
.I tmp.replay
beside
.IR tmp.avi .
Exactly the recorded frames are rendered, in any output; at 640 \(mu 480 into an AVI they
are the frames of the
.I tmp.avi
written with it, byte for byte.
With
.B \-\-size
the recorded 640 \(mu 480 scene is drawn again at the frame's resolution, as large as
fits whole and centred, black bars beside or above it: every square at its scaled place
and size, every circle at its scaled diameter and pen.
A replay keeps its own run:
.BR \-\-seed ,
.BR \-\-frames ,
.BR \-\-seconds ,
.B \-\-settings
and the slider options are refused beside it.
See
.BR "REPLAY FILES" .)",
     "Options\n"},
    {"--seed", "N",
     [](TRenderCommand& Command, const TOptionValue& Value) {
         // The range starts at 0, so the cast to unsigned keeps the value.
         Command.Options.Seed = static_cast<uint64_t>(Value.Whole(0, INT64_MAX));
         Command.SetsRun(Value.Option);
     },
     "seed of the random source (default: drawn from the system\nand printed, so that the run can be repeated)",
     R"(seed of the random source, 0 to 9223372036854775807.
Without it a seed is drawn from the system and printed on standard error.)"},
    {"--frames", "N", [](TRenderCommand& Command, const TOptionValue& Value) { SetFrameCount(Command, Value, 1); },
     "render N frames", R"(render
.I N
frames.)"},
    {"--seconds", "S",
     [](TRenderCommand& Command, const TOptionValue& Value) { SetFrameCount(Command, Value, RenderFrameRate); },
     "render S seconds of movie (default 10)", R"(render
.I S
seconds of movie (18 frames each); 10 seconds without either option.
The last of
.B \-\-frames
and
.B \-\-seconds
counts.)"},
    {"--size", "WxH",
     [](TRenderCommand& Command, const TOptionValue& Value) {
         // Only the slider reading marks the run as set: "--size 1280x960" goes with --replay,
         // "--size 50" does not.
         if (IsFrameSize(Value.Text))
             ParseFrameSize(Value.Text, Command.Options);
         else
             Command.SetSlider(Value);
     },
     R"(frame size, from 320x240 to 3840x2160 (default 640x480):
the scene takes the frame's shape at about 640x480 and is
enlarged or reduced by a whole factor, squares kept sharp)",
     R"(the frame size, from
.B 320x240
to
.BR 3840x2160 ;
.B 640x480
without it.
The scene takes the frame's shape at about 640 \(mu 480 pixels and is enlarged by a
whole factor (or, below 640 \(mu 480, reduced by one, each pixel the mean of its block),
exactly as
.BR tumblewisp-saver (6)
fits a window: squares stay sharp, nothing is stretched, and a frame that is no whole
multiple keeps a black strip of less than the factor.
1920x1080 is a 960 \(mu 540 scene enlarged twice, 3840x2160 the same scene four times.
A whole number instead of
.IR W x H
is the size variation, as below.)"},
    {"--quality", "Q",
     [](TRenderCommand& Command, const TOptionValue& Value) {
         Command.Options.Quality = static_cast<int32_t>(Value.Whole(0, BestQuality));
         // Without this, "--quality 55" would look the same as the default, and CheckOutputOptions
         // could not refuse it for a GIF.
         Command.QualityGiven = true;
     },
     R"(of the lossy movies (.mp4 or .webm), 0 (smallest) to 100
(best; default 55); the others take none: raw rgb24
frames hold every pixel as painted, GIF, AVI, PNG and
raw pal8 frames each colour as the nearest of the 256)",
     R"(the quality of the lossy movies, MP4 and WebM, from 0 (smallest) to 100 (best); 55
without it.
It is the encoder's constant-quality setting (CRF) on one scale: H.264's CRF is
51 \(mu (100 \(mi
.IR Q )
/ 100 (55 gives 23, x264's own default), VP9's 63 \(mu (100 \(mi
.IR Q )
/ 100 (55 gives 28), both rounded.
MP4 and WebM encode the painted colours.
The GIF, AVI, PNG and raw outputs refuse
.BR \-\-quality :
raw
.B rgb24
frames hold every pixel as painted; GIF, AVI, PNG and raw
.B pal8
frames are 8-bit, as the window records, and hold each painted colour as the
nearest of the toy's 256.)"},
    {"--settings", "FILE",
     [](TRenderCommand& Command, const TOptionValue& Value) {
         // The file is read at once, and a second --settings replaces the first one's positions as
         // a whole.
         Command.FilePositions = PositionsFromFile(Value.Text);
         Command.SetsRun(Value.Option);
     },
     "slider positions from a settings file the window wrote",
     "the six slider positions from a settings file the window wrote."},
    {"", "N", [](TRenderCommand& Command, const TOptionValue& Value) { Command.SetSlider(Value); }, "", ""},
    {"--pixel-format", "F",
     [](TRenderCommand& Command, const TOptionValue& Value) {
         // This test must come before the choice below, which takes whatever is not rgb24 as pal8.
         if (Value.Text != "rgb24" && Value.Text != "pal8")
             throw Exception("--pixel-format takes rgb24 or pal8, not \"" + Value.Text + "\"");
         Command.Options.RawFormat = Value.Text == "rgb24" ? TRawFormat::Rgb24 : TRawFormat::Pal8;
         Command.PixelFormatGiven = true;
     },
     "raw frames as rgb24 (default) or pal8 (each frame followed\nby its 256-entry palette, 4 bytes an entry: B, G, R, A)",
     R"(.B rgb24
(the default) or
.B pal8
for raw frames.)"},
    {"--threads", "N",
     [](TRenderCommand& Command, const TOptionValue& Value) {
         Command.Options.ThreadCount = static_cast<int32_t>(Value.Whole(1, MaxThreadCount));
     },
     "1 or 2 (default) threads; the frames are the same either way",
     "1 or 2 (the default) threads; the frames are the same either way."},
    {"--quiet", "", [](TRenderCommand& Command, const TOptionValue&) { Command.Options.Quiet = true; },
     "no progress line on standard error", R"(no progress line.
A progress line (frames done, frames a second, time left) is shown on standard error
only when it is a terminal.)"},
    {"-h, --help", "", [](TRenderCommand& Command, const TOptionValue&) { Command.Options.Help = true; }, "this text",
     "print a summary of the options, with the ffmpeg commands below, on standard output."},
    {"--version", "", [](TRenderCommand& Command, const TOptionValue&) { Command.Options.Version = true; },
     "the version", "print the program's name and version on standard output."},
};

} // namespace

// The span looks into a static table, so callers may keep it.
std::span<const TOptionRow<TRenderCommand>> RenderOptionRows() {
    return RenderRows;
}

// Reads all arguments first and weighs them against each other afterwards. Slider positions come
// in three layers: Saved at the bottom, the settings file over it, single slider options on top.
// With 3 saved, 5 in the file and 7 on the command line, the slider stands at 7.
TRenderOptions ParseRenderOptions(const std::vector<std::string>& Arguments, const TSliderPositions& Saved) {
    TRenderCommand Command;
    Command.Options.Positions = Saved;
    ReadOptions(Arguments, RenderOptionRows(), Command,
                [](TRenderCommand& Into, const std::string& Output) { Into.Outputs.push_back(Output); });
    TRenderOptions& Options = Command.Options;
    // Returns before the output is looked at, so --help needs none. Format has not been set on
    // this path, so a caller must test Help and Version before using it.
    if (Options.Help || Options.Version) return Options;
    if (!Options.Replay.empty() && !Command.SceneOption.empty())
        throw Exception(Command.SceneOption + " does not go with --replay: the replay keeps its own run");

    // A slider option wins over the settings file, wherever it stands.
    if (Command.FilePositions) Options.Positions = *Command.FilePositions;
    // Goes slider by slider, so one option leaves the other positions as the file or Saved set
    // them.
    for (size_t I = 0; I < SliderSettings.size(); ++I)
        if (Command.IsGiven[I]) Options.Positions[I] = Command.Given[I];

    if (Command.Outputs.size() != 1)
        throw Exception(Command.Outputs.empty() ? "no output given" : "more than one output given");
    Options.Output = Command.Outputs[0];
    Options.Format = &OutputFormatOf(Options.Output);
    // Has to follow the line that sets Format, which it dereferences, and the reading of all
    // arguments, since --size may stand after the output's name.
    CheckOutputOptions(Options, Command.QualityGiven, Command.PixelFormatGiven);
    return Options;
}

std::string StillImageName(const std::string& Pattern, int32_t Number) {
    const TStillImagePattern Parsed = ParseStillImagePattern(Pattern);
    std::string Text = std::to_string(Number);
    // Zeros are added only up to the width: with %04d, 12 becomes "0012" and 12345 stays whole.
    // std::cmp_less compares the unsigned size with the signed Digits without a sign conversion.
    if (std::cmp_less(Text.size(), Parsed.Digits)) Text.insert(0, static_cast<size_t>(Parsed.Digits) - Text.size(), '0');
    return Parsed.Before + Text + Parsed.After;
}

// The output and option sections come from their tables. The text around them is fixed, including
// the 18 frames a second and the 640x480 in the ffmpeg commands, so it must be changed by hand
// along with those defaults.
std::string RenderUsage() {
    return R"(Usage: tumblewisp-render [options] OUTPUT

Renders the swarm and the worm as the main window shows them, tick after tick, as
fast as the machine allows, at 18 frames a second of movie.

OUTPUT, by its name
)" + OutputsHelp() + R"(
)" + OptionsHelp(RenderOptionRows()) + R"(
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
