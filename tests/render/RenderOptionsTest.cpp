// SPDX-License-Identifier: MIT
#include "render/RenderOptions.h"

#include "base/Errors.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>


namespace fs = std::filesystem;

namespace {

// The options over the sliders' design positions, as a window that never saved would start.
TRenderOptions Parse(const std::vector<std::string>& Arguments) {
    // Passing the design positions explicitly keeps these tests off any settings a user has saved,
    // so a slider that no argument sets comes out at a known value.
    return ParseRenderOptions(Arguments, DesignPositions());
}

// One accepted command line and the five things it must set. The test reads the expected output
// name from the last argument, so every row has to put the output last.
struct TGoodCase {
    const char* Name;
    std::vector<std::string> Arguments;
    TSliderPositions Positions;
    int32_t FrameCount;
    // The lower-case ending as the format's own row spells it, not as the argument does: "A.AVI"
    // expects ".avi". For raw frames the ending is "-".
    const char* Ending;  // of the output's row
    TRawFormat RawFormat;
};

// GoogleTest finds this by argument-dependent lookup when it describes a parameter. Without it, a
// failing case would be shown as a dump of the struct's bytes.
void PrintTo(const TGoodCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// Sizes out of range and sizes badly written share one message, because the same option also
// accepts a plain number. 319x240 is one column too narrow and "1920x" lacks a height, yet both
// give this text with only the quoted value changed.
std::string BadFrameSize(const std::string& Value) {
    return "--size takes a frame size from 320x240 to 3840x2160, or the size variation as a whole number, not \"" + Value + "\"";
}

class GoodRenderOptionsTest : public testing::TestWithParam<TGoodCase> {};

TEST_P(GoodRenderOptionsTest, GiveTheRenderAsked) {
    const TGoodCase& Case = GetParam();
    const TRenderOptions Options = Parse(Case.Arguments);
    // Compares all six sliders, so a row that sets one also proves that the other five stayed at
    // their design values.
    EXPECT_EQ(Options.Positions, Case.Positions);
    EXPECT_EQ(Options.FrameCount, Case.FrameCount);
    EXPECT_EQ(Options.Format->Ending, Case.Ending);
    // Checked for movies and images too: there the raw format must stay at its default, Rgb24.
    EXPECT_EQ(Options.RawFormat, Case.RawFormat);
    // The name must come through exactly as typed, with its capitals and % signs, even where the
    // ending was matched without regard to case.
    EXPECT_EQ(Options.Output, Case.Arguments.back());
}

// In the order count, speed, size, heat, damping, gravity. Written out as numbers instead of
// calling DesignPositions(), so a change to the design values makes these tests fail rather than
// pass along with it.
constexpr TSliderPositions Design{2, 0, 1, 0, 0, 0};

// Without a length the expected count is 180 frames, 10 seconds at 18 a second, and --seconds 20
// gives 20 * 18 = 360. When both lengths are given the later one replaces the earlier: --frames 7
// and then --seconds 2 gives 36, not 7 and not 43. The function at the end names each test after
// its row, so row names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Options, GoodRenderOptionsTest,
    testing::Values(
        TGoodCase{"OutputAlone", {"a.avi"}, Design, 180, ".avi", TRawFormat::Rgb24},
        TGoodCase{"Frames", {"--frames", "7", "a.avi"}, Design, 7, ".avi", TRawFormat::Rgb24},
        TGoodCase{"SecondsAtEighteenFrames", {"--seconds", "20", "a.avi"}, Design, 360, ".avi", TRawFormat::Rgb24},
        TGoodCase{"EverySlider",
                  {"-count", "2000", "-speed", "10", "-size", "30", "-heat", "50", "-damping", "50", "-gravity", "5", "a.avi"},
                  {2000, 10, 30, 50, 50, 5}, 180, ".avi", TRawFormat::Rgb24},
        TGoodCase{"LastLengthCounts", {"--frames", "7", "--seconds", "2", "a.avi"}, Design, 36, ".avi", TRawFormat::Rgb24},
        TGoodCase{"RawRgb", {"-"}, Design, 180, "-", TRawFormat::Rgb24},
        TGoodCase{"RawPal8", {"--pixel-format", "pal8", "-"}, Design, 180, "-", TRawFormat::Pal8},
        TGoodCase{"StillImages", {"--frames", "3", "out/frame%d.png"}, Design, 3, ".png", TRawFormat::Rgb24},
        TGoodCase{"PaddedStillImages", {"frame%04d.png"}, Design, 180, ".png", TRawFormat::Rgb24},
        TGoodCase{"PaddedAsFfmpegReadsThem", {"frame%4d.png"}, Design, 180, ".png", TRawFormat::Rgb24},
        TGoodCase{"PercentSignsBesideTheNumber", {"100%%/f%d.png"}, Design, 180, ".png", TRawFormat::Rgb24},
        TGoodCase{"CapitalImageEnding", {"frame%d.PNG"}, Design, 180, ".png", TRawFormat::Rgb24},
        TGoodCase{"CapitalMovieEnding", {"A.AVI"}, Design, 180, ".avi", TRawFormat::Rgb24},
        TGoodCase{"H264", {"a.mp4"}, Design, 180, ".mp4", TRawFormat::Rgb24},
        TGoodCase{"Vp9", {"a.webm"}, Design, 180, ".webm", TRawFormat::Rgb24},
        TGoodCase{"Gif", {"a.gif"}, Design, 180, ".gif", TRawFormat::Rgb24},
        TGoodCase{"CapitalGif", {"A.GIF"}, Design, 180, ".gif", TRawFormat::Rgb24},
        TGoodCase{"SizeVariationStillASlider", {"--size", "30", "a.mp4"}, {2, 0, 30, 0, 0, 0}, 180, ".mp4", TRawFormat::Rgb24}),
    [](const testing::TestParamInfo<TGoodCase>& Info) { return std::string(Info.param.Name); });

struct TBadCase {
    const char* Name;
    std::vector<std::string> Arguments;
    // The whole text of the error, compared exactly, so any rewording in the parser has to be
    // repeated here. A std::string, since some rows build it with a helper.
    std::string Message;
};

void PrintTo(const TBadCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// Used where a % is followed by something that is neither %% nor a number of an accepted width: a
// width of 123 in "f%0123d.png", a letter in "f%s%d.png", a dot in "f%d%.png". One good %d
// elsewhere in the name does not excuse the bad one.
std::string BadPercent(const std::string& Pattern) {
    return "a % in a still-image name starts %d, %Nd or %0Nd (N up to 99), or %% for a percent sign: \"" + Pattern + "\"";
}

class BadRenderOptionsTest : public testing::TestWithParam<TBadCase> {};

TEST_P(BadRenderOptionsTest, RaiseAnErrorThatNamesTheFault) {
    try {
        Parse(GetParam().Arguments);
        // Reached only if Parse returns normally. An error of a type other than Exception passes
        // the handler below, and GoogleTest then reports it as a failure of the test.
        FAIL() << "no error";
    } catch (const Exception& Error) {
        EXPECT_EQ(Error.what(), GetParam().Message);
    }
}

// Known options are named with two dashes however they were typed, so "-count=many" is reported as
// --count, while unknown ones are quoted as written. The limit for --seconds follows from the one
// for frames: 2147483647 / 18 rounds down to 119304647, and one second more would give 2147483664
// frames, too many for an int32_t. Rows with the output first show that a fault after it is still
// found.
INSTANTIATE_TEST_SUITE_P(
    Options, BadRenderOptionsTest,
    testing::Values(
        TBadCase{"UnknownOption", {"--colour", "red", "a.avi"}, "unknown option \"--colour\""},
        TBadCase{"UnknownOptionLast", {"a.avi", "--fast"}, "unknown option \"--fast\""},
        TBadCase{"UnknownOneDashOption", {"-fast", "a.avi"}, "unknown option \"-fast\""},
        TBadCase{"ThreeDashes", {"---seed", "1", "a.avi"}, "unknown option \"---seed\""},
        TBadCase{"ValueForAFlag", {"--quiet=yes", "a.avi"}, "--quiet takes no value, not \"--quiet=yes\""},
        TBadCase{"ValueForHelp", {"-help=1"}, "--help takes no value, not \"-help=1\""},
        TBadCase{"EmptyValueAfterEquals", {"--frames=", "a.avi"}, "--frames takes a whole number from 1 to 2147483647, not \"\""},
        TBadCase{"BadSliderAfterEquals", {"-count=many", "a.avi"}, "--count takes a whole number from 2 to 2000, not \"many\""},
        TBadCase{"SettingsMissingValue", {"a.avi", "-settings"}, "--settings needs a value"},
        TBadCase{"SliderOutOfRange", {"-count", "2001", "a.avi"}, "--count takes a whole number from 2 to 2000, not \"2001\""},
        TBadCase{"SliderNotANumber", {"-heat", "warm", "a.avi"}, "--heat takes a whole number from 0 to 1000, not \"warm\""},
        TBadCase{"SeedNotANumber", {"--seed", "7x", "a.avi"},
                 "--seed takes a whole number from 0 to 9223372036854775807, not \"7x\""},
        TBadCase{"NegativeSeed", {"--seed", "-1", "a.avi"},
                 "--seed takes a whole number from 0 to 9223372036854775807, not \"-1\""},
        TBadCase{"NoFrames", {"--frames", "0", "a.avi"}, "--frames takes a whole number from 1 to 2147483647, not \"0\""},
        TBadCase{"TooManySeconds", {"--seconds", "200000000", "a.avi"},
                 "--seconds takes a whole number from 1 to 119304647, not \"200000000\""},
        TBadCase{"MissingValue", {"a.avi", "--frames"}, "--frames needs a value"},
        TBadCase{"MissingSliderValue", {"a.avi", "-size"}, "--size needs a value"},
        TBadCase{"ThreeThreads", {"--threads", "3", "a.avi"}, "--threads takes a whole number from 1 to 2, not \"3\""},
        TBadCase{"UnknownPixelFormat", {"--pixel-format", "yuv420p", "-"}, "--pixel-format takes rgb24 or pal8, not \"yuv420p\""},
        TBadCase{"PixelFormatOfAMovie", {"--pixel-format", "pal8", "a.avi"},
                 "--pixel-format is for raw frames on standard output (-) only"},
        TBadCase{"NoOutput", {"--frames", "3"}, "no output given"},
        TBadCase{"TwoOutputs", {"a.avi", "b.avi"}, "more than one output given"},
        TBadCase{"UnknownKind", {"a.mkv"},
                 "the output must end in .avi, .mp4, .webm or .gif, end in .png with a %d in the name, or be - for "
                 "standard output: \"a.mkv\""},
        TBadCase{"OddWidthForH264", {"--size", "641x480", "a.mp4"},
                 "a .mp4 movie needs an even width and height (libx264 takes no odd sides), not 641x480"},
        TBadCase{"OddHeightForH264", {"--size", "640x481", "a.mp4"},
                 "a .mp4 movie needs an even width and height (libx264 takes no odd sides), not 640x481"},
        TBadCase{"FrameTooSmall", {"--size", "319x240", "a.avi"}, BadFrameSize("319x240")},
        TBadCase{"FrameTooLarge", {"--size", "3840x2161", "a.avi"}, BadFrameSize("3840x2161")},
        TBadCase{"FrameSizeWithoutHeight", {"--size", "1920x", "a.avi"}, BadFrameSize("1920x")},
        TBadCase{"FrameSizeWithCapitalCross", {"--size", "1920X1080", "a.avi"}, BadFrameSize("1920X1080")},
        TBadCase{"FrameSizeNegative", {"--size", "-640x480", "a.avi"}, BadFrameSize("-640x480")},
        TBadCase{"QualityOfAGif", {"--quality", "80", "a.gif"},
                 "--quality is for the lossy movies (.mp4 or .webm) only; the others keep every pixel"},
        TBadCase{"QualityOfRawFrames", {"--quality", "80", "-"},
                 "--quality is for the lossy movies (.mp4 or .webm) only; the others keep every pixel"},
        TBadCase{"QualityAboveTheBest", {"--quality", "101", "a.mp4"}, "--quality takes a whole number from 0 to 100, not \"101\""},
        TBadCase{"StillImageWithoutNumber", {"frame.png"}, "a still-image name needs a %d for the frame number: \"frame.png\""},
        TBadCase{"PercentSignWithoutNumber", {"a%%d.png"}, "a still-image name needs a %d for the frame number: \"a%%d.png\""},
        TBadCase{"TwoNumbers", {"a%d%d.png"}, "a still-image name takes one %d for the frame number: \"a%d%d.png\""},
        TBadCase{"StillImageNumberTooWide", {"f%0123d.png"}, BadPercent("f%0123d.png")},
        TBadCase{"PercentBeforeALetter", {"f%s%d.png"}, BadPercent("f%s%d.png")},
        TBadCase{"PercentBeforeADot", {"f%d%.png"}, BadPercent("f%d%.png")},
        TBadCase{"MissingSettingsFile", {"--settings", "/nonexistent/x.ini", "a.avi"},
                 "cannot read settings file \"/nonexistent/x.ini\": No such file or directory"}),
    [](const testing::TestParamInfo<TBadCase>& Info) { return std::string(Info.param.Name); });

// --size takes a frame size in any spelling, and a whole number is still the size variation.
TEST(RenderOptionsTest, SizeTakesAFrameSizeOrTheSizeVariation) {
    struct TSizeCase {
        std::vector<std::string> Arguments;
        int32_t Width;
        int32_t Height;
        // Expected at index 2 of the positions. It stays at the design value 1 when --size was
        // given only a frame size.
        int32_t SizeVariation;
    };
    // 320x240 and 3840x2160 show that both limits are themselves allowed. The row with two size
    // options shows that the meanings do not replace each other: the frame stays 320x240 while the
    // variation becomes 40. An odd size such as 1001x601 is accepted for .webm, though .mp4
    // refuses odd sides.
    for (const TSizeCase& Case : {TSizeCase{{"a.avi"}, 640, 480, 1}, TSizeCase{{"--size", "1920x1080", "a.mp4"}, 1920, 1080, 1},
                                  TSizeCase{{"-size=3840x2160", "a.webm"}, 3840, 2160, 1},
                                  TSizeCase{{"--size", "320x240", "-size", "40", "a.gif"}, 320, 240, 40},
                                  TSizeCase{{"--size=1001x601", "a.webm"}, 1001, 601, 1}}) {
        const TRenderOptions Options = Parse(Case.Arguments);
        EXPECT_EQ(Options.Width, Case.Width) << Case.Arguments[1];
        EXPECT_EQ(Options.Height, Case.Height) << Case.Arguments[1];
        EXPECT_EQ(Options.Positions[2], Case.SizeVariation) << Case.Arguments[1];
    }
}

// Any other command line without an output raises "no output given", so these calls would throw if
// the parser looked for the output before considering the two flags.
TEST(RenderOptionsTest, HelpAndVersionNeedNoOutput) {
    EXPECT_TRUE(Parse({"--help"}).Help);
    EXPECT_TRUE(Parse({"-h"}).Help);
    EXPECT_TRUE(Parse({"--version"}).Version);
    EXPECT_TRUE(Parse({"-version"}).Version);
}

// The help shows every option in one style, two dashes (or -h), and every slider.
TEST(RenderOptionsTest, HelpWritesEveryOptionWithTwoDashes) {
    std::istringstream Lines(RenderUsage());
    std::string Line;
    // Looks only at lines that begin an option, two spaces and then a dash; wrapped descriptions
    // and headings are passed over. The two exceptions are the -h line and the line for a lone
    // "-".
    while (std::getline(Lines, Line))
        if (Line.starts_with("  -") && !Line.starts_with("  -h, ") && !Line.starts_with("  -  ")) {
            EXPECT_TRUE(Line.starts_with("  --")) << Line;
        }
    // The spaces on both sides are part of the search: the option must be followed by " N" and
    // then at least two spaces, so a mention in running text does not count as its entry.
    for (const TSliderSetting& Slider : SliderSettings)
        EXPECT_NE(RenderUsage().find(std::string("  ") + Slider.Option + " N  "), std::string::npos) << Slider.Option;
}

// Every option as it may be written: one dash or two, a value apart or after "=".
struct TSpellingCase {
    // Without dashes; Spellings adds them.
    const char* Name;
    const char* Value;  // null for an option that takes none
    // Must be an output that accepts the option: pixel-format needs "-" and quality a lossy movie,
    // or parsing would raise an error instead of giving a result to compare.
    const char* Output;
};

void PrintTo(const TSpellingCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// For seed and 7 this gives "-seed 7", "--seed 7", "-seed=7" and "--seed=7", each followed by the
// output. The caller takes the first as the reference for the rest.
std::vector<std::vector<std::string>> Spellings(const TSpellingCase& Case) {
    const std::string One = std::string("-") + Case.Name;
    const std::string Two = std::string("--") + Case.Name;
    // A flag has only two spellings, since "--quiet=yes" is an error. Returning here also keeps
    // the null Value out of the string joins below.
    if (!Case.Value) return {{One, Case.Output}, {Two, Case.Output}};
    return {{One, Case.Value, Case.Output},
            {Two, Case.Value, Case.Output},
            {One + "=" + Case.Value, Case.Output},
            {Two + "=" + Case.Value, Case.Output}};
}

// What the options set, to compare one spelling with another.
auto Outcome(const TRenderOptions& Options) {
    // std::tuple copies the fields, which matters because callers pass a temporary that is gone
    // after the statement; std::tie would leave dangling references. Format is compared as a
    // pointer, that is, as the same format row. A new option's field has to be added here, or its
    // row in the spelling test would seem to change nothing.
    return std::tuple(Options.Positions, Options.Seed, Options.FrameCount, Options.Format, Options.Width, Options.Height,
                      Options.Quality, Options.RawFormat, Options.ThreadCount, Options.Quiet, Options.Help, Options.Version);
}

class RenderSpellingTest : public testing::TestWithParam<TSpellingCase> {};

TEST_P(RenderSpellingTest, EverySpellingSetsTheSame) {
    const auto Written = Spellings(GetParam());
    const auto First = Outcome(Parse(Written[0]));
    // Guards against an empty success: if every spelling were ignored, all outcomes would still be
    // equal. Each row therefore needs a value that differs from the default, as 2 seconds (36
    // frames) differs from 180 frames.
    EXPECT_NE(First, Outcome(Parse({GetParam().Output}))) << "the option changed nothing";
    for (const auto& Arguments : Written) EXPECT_EQ(Outcome(Parse(Arguments)), First) << Arguments[0];
}

INSTANTIATE_TEST_SUITE_P(
    Options, RenderSpellingTest,
    testing::Values(TSpellingCase{"seed", "7", "a.avi"}, TSpellingCase{"frames", "9", "a.avi"},
                    TSpellingCase{"seconds", "2", "a.avi"}, TSpellingCase{"count", "700", "a.avi"},
                    TSpellingCase{"speed", "30", "a.avi"}, TSpellingCase{"size", "20", "a.avi"},
                    TSpellingCase{"heat", "250", "a.avi"}, TSpellingCase{"damping", "40", "a.avi"},
                    TSpellingCase{"gravity", "5", "a.avi"}, TSpellingCase{"pixel-format", "pal8", "-"},
                    TSpellingCase{"threads", "1", "a.avi"}, TSpellingCase{"quality", "80", "a.mp4"}, TSpellingCase{"quiet", nullptr, "a.avi"},
                    TSpellingCase{"help", nullptr, "a.avi"}, TSpellingCase{"version", nullptr, "a.avi"}),
    [](const testing::TestParamInfo<TSpellingCase>& Info) {
        std::string Name = Info.param.Name;
        // GoogleTest allows no dash in a test name, so "pixel-format" becomes "pixelformat".
        std::erase(Name, '-');
        return Name;
    });

// The positions the window starts from stand where neither the file nor an option sets them.
TEST(RenderOptionsTest, WithoutSlidersTheWindowsStartingPositionsStand) {
    // Differs from the design positions in all six places, so falling back to those for even one
    // slider would show.
    const TSliderPositions Saved{1000, 20, 15, 50, 20, 20};
    EXPECT_EQ(ParseRenderOptions({"a.avi"}, Saved).Positions, Saved);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(ParseRenderOptions({"--count", "300", "a.avi"}, Saved).Positions, (TSliderPositions{300, 20, 15, 50, 20, 20}));
}

// The file gives every slider; an option on the command line wins over it, before or after.
TEST(RenderOptionsTest, SliderOptionsWinOverTheSettingsFile) {
    const TTempFolder Temporary{"render_options"};
    const fs::path File = fs::path(Temporary.Path()) / "settings.ini";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the parser opens it.
    std::ofstream(File) << "[Settings]\nBallCount=500\nSpeedRange=20\nSizeRange=40\nHeat=60\nDamping=70\nGravConst=9000\n";
    const TSliderPositions Saved{1000, 20, 15, 50, 20, 20};
    // GravConst=9000 comes out as 100: too large a value in the file is brought into range,
    // whereas on the command line it would be an error. The count of 500 in place of 1000 shows
    // that the file wins over the saved positions.
    EXPECT_EQ(ParseRenderOptions({"--settings", File.string(), "a.avi"}, Saved).Positions,
              (TSliderPositions{500, 20, 40, 60, 70, 100}));
    // Heat is 5 although the file, named later, says 60. Applying the arguments strictly from left
    // to right would give 60 here.
    EXPECT_EQ(ParseRenderOptions({"-heat", "5", "--settings=" + File.string(), "a.avi"}, Saved).Positions,
              (TSliderPositions{500, 20, 40, 5, 70, 100}));
}

// A pattern, the frame number to put in it, and the file name that must result.
struct TNameCase {
    const char* Pattern;
    int32_t Number;
    const char* Name;
};

TEST(RenderOptionsTest, StillImageNamesCarryTheFrameNumber) {
    // The width is a minimum, so %02d with 123 keeps all three digits. Padding is with zeros even
    // when the 0 is left out: %5d with 7 gives 00007, where printf would pad with spaces. Each %%
    // becomes one %, so "%%%d%%.png" with 5 reads as %%, %d, %% and gives "%5%.png". The ending
    // keeps its capitals.
    for (const TNameCase& Case : {TNameCase{"f%d.png", 1, "f1.png"}, TNameCase{"f%d.png", 120, "f120.png"},
                                  TNameCase{"%04d.png", 7, "0007.png"}, TNameCase{"%02d.png", 123, "123.png"},
                                  TNameCase{"a%%b/%d.png", 3, "a%b/3.png"}, TNameCase{"%%%d%%.png", 5, "%5%.png"},
                                  TNameCase{"%5d.png", 7, "00007.png"}, TNameCase{"%d.PNG", 12, "12.PNG"}})
        EXPECT_EQ(StillImageName(Case.Pattern, Case.Number), Case.Name) << Case.Pattern;
}

} // namespace
