// SPDX-License-Identifier: MIT
#include "saver/SaverOptions.h"

#include "base/Errors.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Checks how ParseSaverOptions turns arguments, saved slider positions and two environment values
// into options, or into the text of an exception. The environment values come in as parameters, so
// the tests never touch the process's own environment. Tables of rows drive most checks: good rows
// look at the target with its window id or its display server, spelling rows compare whole
// outcomes with one another, and bad rows compare the whole message. The tests share no state that
// changes, so their order does not matter.
struct TGoodRow {
    const char* Name;
    std::vector<std::string> Arguments;
    // Null stands for a variable that is not set; an empty text must count the same, as
    // EmptyEnvironment checks.
    const char* ScreenSaverWindow;
    TTarget Target;
    // 0 unless Target is GivenWindow. The parser refuses 0 as an id, so it cannot be mistaken for
    // a given one.
    unsigned long WindowId;
};

// gtest picks this up by the argument's type, so a failure shows the row's name and not the bytes
// of the struct.
void PrintTo(const TGoodRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class GoodOptionsTest : public testing::TestWithParam<TGoodRow> {};

TEST_P(GoodOptionsTest, NameTheTarget) {
    const TGoodRow& Row = GetParam();
    // No Wayland display is passed here; the rows of ServerOptionsTest cover that choice.
    const TSaverOptions Options = ParseSaverOptions(Row.Arguments, DesignPositions(), Row.ScreenSaverWindow);
    EXPECT_EQ(Options.Target, Row.Target);
    EXPECT_EQ(Options.WindowId, Row.WindowId);
}

// The rows fix an order of precedence: a window from the environment beats --window-id, which
// beats --root whether it stands before or after it. Between --root and --window the later one
// counts. Ids may be decimal or hexadecimal, so 0x2A is 42, and 0x1e00003 and 31457283 are the
// same window written both ways.
INSTANTIATE_TEST_SUITE_P(
    Targets, GoodOptionsTest,
    testing::Values(TGoodRow{"Nothing", {}, nullptr, TTarget::OwnWindow, 0},
                    TGoodRow{"Root", {"-root"}, nullptr, TTarget::Root, 0},
                    TGoodRow{"WindowAfterRoot", {"-root", "-window"}, nullptr, TTarget::OwnWindow, 0},
                    TGoodRow{"DecimalId", {"-window-id", "42"}, nullptr, TTarget::GivenWindow, 42},
                    TGoodRow{"HexId", {"-window-id", "0x2A"}, nullptr, TTarget::GivenWindow, 42},
                    TGoodRow{"IdOverRoot", {"-window-id", "7", "-root"}, nullptr, TTarget::GivenWindow, 7},
                    TGoodRow{"EnvironmentOverId", {"-window-id", "7"}, "0x1e00003", TTarget::GivenWindow, 0x1e00003},
                    TGoodRow{"EnvironmentOverRoot", {"-root"}, "31457283", TTarget::GivenWindow, 31457283},
                    TGoodRow{"EmptyEnvironment", {"-root"}, "", TTarget::Root, 0},
                    // As XScreenSaver 6 writes them, and its settings page's preview adds a window.
                    TGoodRow{"TwoDashRoot", {"--root"}, nullptr, TTarget::Root, 0},
                    TGoodRow{"PreviewOfTheSettingsPage", {"--root", "--window-id", "0x200D83"}, nullptr,
                             TTarget::GivenWindow, 0x200D83},
                    TGoodRow{"WindowIdAfterEquals", {"--window-id=0x2A"}, nullptr, TTarget::GivenWindow, 42},
                    TGoodRow{"TwoDashWindowAfterRoot", {"--root", "--window"}, nullptr, TTarget::OwnWindow, 0}),
    [](const testing::TestParamInfo<TGoodRow>& Info) { return std::string(Info.param.Name); });

// Where the saver draws decides the display server; a window of its own goes where a compositor is named.
struct TServerRow {
    const char* Name;
    std::vector<std::string> Arguments;
    const char* ScreenSaverWindow;
    // Null or empty means that no compositor is named, and a window of the saver's own then goes
    // to X11 unless --wayland asks otherwise.
    const char* WaylandDisplay;
    TTarget Target;
    TServer Server;
};

void PrintTo(const TServerRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class ServerOptionsTest : public testing::TestWithParam<TServerRow> {};

TEST_P(ServerOptionsTest, PickTheDisplayServer) {
    const TServerRow& Row = GetParam();
    const TSaverOptions Options =
        ParseSaverOptions(Row.Arguments, DesignPositions(), Row.ScreenSaverWindow, Row.WaylandDisplay);
    EXPECT_EQ(Options.Target, Row.Target);
    EXPECT_EQ(Options.Server, Row.Server);
}

// Only a window of the saver's own has a choice of server: --x11 or --wayland decides, the later
// one if both are given, and otherwise the named compositor does. Background, overlay and idle
// give Wayland even with no compositor named, while the root and a given window give X11 even with
// one. Of several targets the later counts, but a window from XScreenSaver overrides even
// --background.
INSTANTIATE_TEST_SUITE_P(
    Servers, ServerOptionsTest,
    testing::Values(
        TServerRow{"WindowOnX", {}, nullptr, nullptr, TTarget::OwnWindow, TServer::X11},
        TServerRow{"WindowOnWayland", {}, nullptr, "wayland-1", TTarget::OwnWindow, TServer::Wayland},
        TServerRow{"EmptyWaylandDisplay", {}, nullptr, "", TTarget::OwnWindow, TServer::X11},
        TServerRow{"X11Asked", {"--x11"}, nullptr, "wayland-1", TTarget::OwnWindow, TServer::X11},
        TServerRow{"WaylandAsked", {"--wayland"}, nullptr, nullptr, TTarget::OwnWindow, TServer::Wayland},
        TServerRow{"LastAskedCounts", {"--x11", "--wayland"}, nullptr, nullptr, TTarget::OwnWindow, TServer::Wayland},
        TServerRow{"Background", {"--background"}, nullptr, nullptr, TTarget::Background, TServer::Wayland},
        TServerRow{"OverlayAfterRoot", {"--root", "--overlay"}, nullptr, nullptr, TTarget::Overlay, TServer::Wayland},
        TServerRow{"RootAfterBackground", {"--background", "--root"}, nullptr, "wayland-1", TTarget::Root, TServer::X11},
        TServerRow{"Idle", {"--idle", "300", "--output", "DP-1"}, nullptr, nullptr, TTarget::Idle, TServer::Wayland},
        TServerRow{"XScreenSaverWindowWins", {"--background"}, "0x2A", "wayland-1", TTarget::GivenWindow, TServer::X11}),
    [](const testing::TestParamInfo<TServerRow>& Info) { return std::string(Info.param.Name); });

TEST(SaverOptionsTest, IdleTimeAndOutputAsGiven) {
    // 86400 seconds, a whole day, is the largest idle time the parser takes, so this also checks
    // that the upper end is included.
    const TSaverOptions Options = ParseSaverOptions({"-idle=86400", "--output", "HDMI-A-1"}, DesignPositions(), nullptr);
    EXPECT_EQ(Options.IdleSeconds, 86400);
    EXPECT_EQ(Options.OutputName, "HDMI-A-1");
}

TEST(SaverOptionsTest, SlidersSeedAndFpsOverTheSavedPositions) {
    TSliderPositions Saved = DesignPositions();
    Saved[0] = 700;  // ball count
    Saved[3] = 250;  // heat
    // -fps stands right before -seed to show that a flag does not take the next word as its value.
    const TSaverOptions Options =
        ParseSaverOptions({"-heat", "1000", "-gravity", "0", "-fps", "-seed", "9223372036854775807"}, Saved, nullptr);
    // 700 is the saved ball count, which no option touches; 1000 is the heat given, which replaces
    // the saved 250. Sliders neither saved differently nor given keep their design positions.
    const TSliderPositions Expected{700, 0, 1, 1000, 0, 0};
    EXPECT_EQ(Options.Positions, Expected);
    EXPECT_TRUE(Options.ShowFps);
    // 2^63 - 1, the top of the range that the parser names for a seed. Seed is optional, so this
    // comparison also fails when none was set.
    EXPECT_EQ(Options.Seed, 9223372036854775807u);
}

// Every option as it may be written: one dash or two, a value apart or after "=".
struct TSpellingRow {
    // Without dashes, since Spellings puts them on.
    const char* Name;
    const char* Value;  // null for an option that takes none
};

void PrintTo(const TSpellingRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

// For heat with 250 this gives "-heat" "250", "--heat" "250", "-heat=250" and "--heat=250". The
// one-dash form with its value apart comes first, and the test measures the others against it.
std::vector<std::vector<std::string>> Spellings(const TSpellingRow& Row) {
    const std::string One = std::string("-") + Row.Name;
    const std::string Two = std::string("--") + Row.Name;
    // A flag takes no value, so the forms with "=" are left out; BadOptionsTest checks that they
    // are refused.
    if (!Row.Value) return {{One}, {Two}};
    return {{One, Row.Value}, {Two, Row.Value}, {One + "=" + Row.Value}, {Two + "=" + Row.Value}};
}

// What the options set, to compare one spelling with another.
auto Outcome(const TSaverOptions& Options) {
    // The tuple holds copies, so it stays valid after the temporary options it was made from are
    // gone. OutputName is not among them, so a row for an option that sets only that would seem to
    // change nothing.
    return std::tuple(Options.Positions, Options.Target, Options.WindowId, Options.Server, Options.IdleSeconds,
                      Options.ShowFps, Options.Seed, Options.Help, Options.Version);
}

class SaverSpellingTest : public testing::TestWithParam<TSpellingRow> {};

TEST_P(SaverSpellingTest, EverySpellingSetsTheSame) {
    const auto Written = Spellings(GetParam());
    const auto First = Outcome(ParseSaverOptions(Written[0], DesignPositions(), nullptr));
    // Without this a parser that ignored the option in all its spellings would pass. It also means
    // that a row's value must differ from the design position, and that a flag must change
    // something when given alone.
    EXPECT_NE(First, Outcome(ParseSaverOptions({}, DesignPositions(), nullptr))) << "the option changed nothing";
    for (const auto& Arguments : Written)
        EXPECT_EQ(Outcome(ParseSaverOptions(Arguments, DesignPositions(), nullptr)), First) << Arguments[0];
}

// --x11 and --window have no row because, given alone, they ask for what the parser already picks
// without options. The row for h compares its own spellings with each other, not with those of
// help.
INSTANTIATE_TEST_SUITE_P(
    Options, SaverSpellingTest,
    testing::Values(TSpellingRow{"root", nullptr}, TSpellingRow{"window-id", "0x2A"}, TSpellingRow{"count", "700"},
                    TSpellingRow{"speed", "30"}, TSpellingRow{"size", "20"}, TSpellingRow{"heat", "250"},
                    TSpellingRow{"damping", "40"}, TSpellingRow{"gravity", "5"}, TSpellingRow{"seed", "9"},
                    TSpellingRow{"fps", nullptr}, TSpellingRow{"help", nullptr}, TSpellingRow{"h", nullptr},
                    TSpellingRow{"version", nullptr}, TSpellingRow{"background", nullptr},
                    TSpellingRow{"overlay", nullptr}, TSpellingRow{"idle", "30"}, TSpellingRow{"wayland", nullptr}),
    [](const testing::TestParamInfo<TSpellingRow>& Info) {
        std::string Name = Info.param.Name;
        // gtest allows only letters, digits and underscores in a test's name, so "window-id"
        // becomes "windowid".
        std::erase(Name, '-');
        return Name;
    });

// The help shows every option in one style, two dashes (or -h), and every slider.
TEST(SaverOptionsTest, HelpWritesEveryOptionWithTwoDashes) {
    std::istringstream Lines(SaverUsage());
    std::string Line;
    // Only lines that start with two spaces and a dash count as option lines; the one for -h is
    // let through because it begins with the short form.
    while (std::getline(Lines, Line))
        if (Line.starts_with("  -") && !Line.starts_with("  -h, ")) {
            EXPECT_TRUE(Line.starts_with("  --")) << Line;
        }
    // Going through the slider table means that a slider added there fails this test until the
    // help shows it. The spaces on both sides keep a name from matching inside a longer one.
    for (const TSliderSetting& Slider : SliderSettings)
        EXPECT_NE(SaverUsage().find(std::string("  ") + Slider.Option + " N  "), std::string::npos) << Slider.Option;
}

TEST(SaverOptionsTest, WithoutOptionsTheSavedPositionsStand) {
    // 2000 for the count and 1000 for the heat are the tops of their ranges, so saved positions at
    // the limit must come through unchanged.
    const TSliderPositions Saved{2000, 100, 100, 1000, 1000, 100};
    const TSaverOptions Options = ParseSaverOptions({}, Saved, nullptr);
    EXPECT_EQ(Options.Positions, Saved);
    EXPECT_FALSE(Options.ShowFps);
    // No seed must stay distinct from a seed of 0, which the parser accepts as a number.
    EXPECT_FALSE(Options.Seed.has_value());
}

struct TBadRow {
    const char* Name;
    std::vector<std::string> Arguments;
    const char* ScreenSaverWindow;
    // The whole text of the exception. A known option is named with two dashes even if the row
    // writes one, while the refused word is quoted as written: "-fps=1" gives a message about
    // --fps that quotes "-fps=1".
    const char* Message;
};

void PrintTo(const TBadRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class BadOptionsTest : public testing::TestWithParam<TBadRow> {};

TEST_P(BadOptionsTest, SayWhatTheyTake) {
    const TBadRow& Row = GetParam();
    try {
        ParseSaverOptions(Row.Arguments, DesignPositions(), Row.ScreenSaverWindow);
        // Reached only when the parser throws nothing. FAIL records the failure and returns, so it
        // does not end up in the catch below.
        FAIL() << "accepted";
    } catch (const Exception& Error) {
        // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
        EXPECT_STREQ(Error.what(), Row.Message);
    }
}

// The same rows run through the real program in the window tests.
const TBadRow BadRows[] = {
    {"CountBelowRange", {"-count", "1"}, nullptr, "--count takes a whole number from 2 to 2000, not \"1\""},
    {"CountAboveRange", {"-count", "2001"}, nullptr, "--count takes a whole number from 2 to 2000, not \"2001\""},
    {"HeatNotANumber", {"-heat", "warm"}, nullptr, "--heat takes a whole number from 0 to 1000, not \"warm\""},
    {"SpeedWithFraction", {"-speed", "1.5"}, nullptr, "--speed takes a whole number from 0 to 100, not \"1.5\""},
    {"SizeEmpty", {"-size", ""}, nullptr, "--size takes a whole number from 1 to 100, not \"\""},
    {"DampingNegative", {"-damping", "-1"}, nullptr, "--damping takes a whole number from 0 to 1000, not \"-1\""},
    {"GravityMissing", {"-gravity"}, nullptr, "--gravity needs a value"},
    {"SeedMissing", {"-fps", "-seed"}, nullptr, "--seed needs a value"},
    {"SeedNegative", {"-seed", "-1"}, nullptr, "--seed takes a whole number from 0 to 9223372036854775807, not \"-1\""},
    {"WindowIdMissing", {"-window-id"}, nullptr, "--window-id needs a value"},
    {"WindowIdZero", {"-window-id", "0"}, nullptr,
     "--window-id takes a window id, decimal or hexadecimal after 0x, not \"0\""},
    {"WindowIdHexWithoutPrefix", {"-window-id", "2a"}, nullptr,
     "--window-id takes a window id, decimal or hexadecimal after 0x, not \"2a\""},
    {"WindowIdPrefixOnly", {"-window-id", "0x"}, nullptr,
     "--window-id takes a window id, decimal or hexadecimal after 0x, not \"0x\""},
    {"WindowIdTooLarge", {"-window-id", "0x20000000"}, nullptr,
     "--window-id takes a window id, decimal or hexadecimal after 0x, not \"0x20000000\""},
    {"EnvironmentNotAnId", {}, "junk", "XSCREENSAVER_WINDOW takes a window id, decimal or hexadecimal after 0x, not \"junk\""},
    {"UnknownOption", {"-frobnicate"}, nullptr, "unknown option \"-frobnicate\""},
    {"UnknownTwoDashOption", {"--frobnicate=3"}, nullptr, "unknown option \"--frobnicate=3\""},
    {"ThreeDashes", {"---root"}, nullptr, "unknown option \"---root\""},
    {"DashesAlone", {"--"}, nullptr, "unknown option \"--\""},
    {"DashAlone", {"-"}, nullptr, "unknown option \"-\""},
    {"CapitalLetter", {"--Count", "5"}, nullptr, "unknown option \"--Count\""},
    {"ValueWithoutOption", {"count", "5"}, nullptr, "unknown option \"count\""},
    {"ValueForAFlag", {"--root=yes"}, nullptr, "--root takes no value, not \"--root=yes\""},
    {"ValueForFps", {"-fps=1"}, nullptr, "--fps takes no value, not \"-fps=1\""},
    {"EmptyValueAfterEquals", {"--count="}, nullptr, "--count takes a whole number from 2 to 2000, not \"\""},
    {"BadValueAfterEquals", {"-heat=warm"}, nullptr, "--heat takes a whole number from 0 to 1000, not \"warm\""},
    {"WindowIdAfterEqualsEmpty", {"--window-id="}, nullptr,
     "--window-id takes a window id, decimal or hexadecimal after 0x, not \"\""},
    {"TwoDashSeedMissing", {"--seed"}, nullptr, "--seed needs a value"},
    {"IdleZero", {"--idle", "0"}, nullptr, "--idle takes a whole number from 1 to 86400, not \"0\""},
    {"IdleMissing", {"--idle"}, nullptr, "--idle needs a value"},
    {"WaylandOnTheRoot", {"--wayland", "--root"}, nullptr, "--wayland cannot draw on the root or a given window of X11"},
    {"WaylandInXScreenSaver", {"--wayland"}, "0x2A", "--wayland cannot draw on the root or a given window of X11"},
    {"X11Background", {"--background", "--x11"}, nullptr, "--x11 cannot draw --background, --overlay or --idle"},
    {"OutputOfAWindow", {"--output", "HDMI-A-1"}, nullptr,
     "--output takes effect with --background, --overlay or --idle"},
    {"OutputEmpty", {"--overlay", "--output="}, nullptr, "--output takes the name of an output, such as HDMI-A-1"},
};

// Number rows sit just outside a range where they can: 1 and 2001 for a count of 2 to 2000, 0 for
// an idle time from 1. X keeps the top three bits of an id clear, so 0x20000000, which is 2^29, is
// the first value too large. Other rows refuse pairs that contradict each other, such as --wayland
// with --root, where each option would be fine alone.
INSTANTIATE_TEST_SUITE_P(Rows, BadOptionsTest, testing::ValuesIn(BadRows),
                         [](const testing::TestParamInfo<TBadRow>& Info) { return std::string(Info.param.Name); });

} // namespace
