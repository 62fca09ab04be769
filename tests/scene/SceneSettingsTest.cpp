// SPDX-License-Identifier: MIT
#include "scene/SceneSettings.h"

#include "base/Errors.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Content is the text of the settings file; an empty string means that no file is written.
struct TReadCase {
    const char* Name;
    const char* Content;
    TSliderPositions Expected;
};

void PrintTo(const TReadCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ReadSliderPositionsTest : public testing::TestWithParam<TReadCase> {
protected:
    // Declared first because Folder and FileName are built from it, and members are initialised in
    // declaration order. Each test gets its own fixture object, so no file carries over between
    // cases.
    const TTempFolder Temporary{"scene-settings"};
    const fs::path Folder = Temporary.Path();
    const std::string FileName = (Folder / "tumblewisp.INI").string();
};

TEST_P(ReadSliderPositionsTest, ReadsClampsAndFallsBack) {
    if (*GetParam().Content) std::ofstream(FileName) << GetParam().Content;
    // DesignPositions supplies the fallback for whatever the file does not give.
    EXPECT_EQ(ReadSliderPositions(TIniFile(FileName), DesignPositions()), GetParam().Expected);
}

// Numbers outside a range are clamped to its nearest end: 5000 balls become 2000 and a size of 0
// becomes 1. Missing keys and text such as abc keep the fallback, while 0x10 is read as
// hexadecimal 16.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadSliderPositionsTest,
    testing::Values(
        TReadCase{"NoFile", "", {2, 0, 1, 0, 0, 0}},
        TReadCase{"AllKeys",
                  "[Settings]\nBallCount=1000\nSpeedRange=20\nSizeRange=30\nHeat=50\nDamping=50\nGravConst=5\n",
                  {1000, 20, 30, 50, 50, 5}},
        TReadCase{"AboveAndBelowTheRanges",
                  "[Settings]\nBallCount=5000\nSpeedRange=-4\nSizeRange=0\nHeat=1001\nDamping=99999\nGravConst=101\n",
                  {2000, 0, 1, 1000, 1000, 100}},
        TReadCase{"NotNumbers", "[Settings]\nBallCount=abc\nHeat=\nDamping=0x10\n", {2, 0, 1, 0, 16, 0}},
        TReadCase{"OtherSection", "[Other]\nBallCount=700\n", {2, 0, 1, 0, 0, 0}}),
    [](const testing::TestParamInfo<TReadCase>& Info) { return std::string(Info.param.Name); });

// Count and size pass through unchanged; the others are divided by 10 for speed, 100 for heat,
// 1000 for damping and 10000 for gravity. The comparisons are exact, with no tolerance.
TEST(SettingsFromPositionsTest, ScalesAsTheSlidersDo) {
    const TSceneSettings Settings = SettingsFromPositions({1000, 25, 30, 250, 50, 1});
    EXPECT_EQ(Settings.BallCount, 1000);
    EXPECT_EQ(Settings.SpeedRange, 2.5);
    EXPECT_EQ(Settings.SizeRange, 30);
    EXPECT_EQ(Settings.Heat, 2.5);
    EXPECT_EQ(Settings.Damping, 0.05);
    EXPECT_EQ(Settings.GravityConstant, 0.0001);
}

// Known is the expected return value, false for an option name that is not a slider's. Known and
// Expected are not looked at when Error has text.
struct TOptionCase {
    const char* Name;
    const char* Option;
    const char* Value;
    bool Known;
    TSliderPositions Expected;
    const char* Error;  // empty when the value is taken
};

void PrintTo(const TOptionCase& Case, std::ostream* Out) {
    *Out << Case.Option << ' ' << Case.Value;
}

class ApplySliderOptionTest : public testing::TestWithParam<TOptionCase> {};

TEST_P(ApplySliderOptionTest, SetsOnePositionOrSaysWhy) {
    const TOptionCase& Case = GetParam();
    // Starting from the design positions shows that an option changes its own slider and leaves
    // the other five alone.
    TSliderPositions Positions = DesignPositions();
    if (*Case.Error) {
        try {
            ApplySliderOption(Case.Option, Case.Value, Positions);
            // Reached only if the call returned without throwing; FAIL then ends the test.
            FAIL() << "no error";
        } catch (const Exception& Error) {
            EXPECT_STREQ(Error.what(), Case.Error);
        }
        return;
    }
    // This call must come before the next check, as it is what changes Positions. An unknown
    // option returns false and leaves them as they were.
    EXPECT_EQ(ApplySliderOption(Case.Option, Case.Value, Positions), Case.Known);
    EXPECT_EQ(Positions, Case.Expected);
}

// Unlike the settings file, an option out of range is refused, not clamped: --heat 1001 is an
// error here, whereas Heat=1001 in the file gives 1000.
INSTANTIATE_TEST_SUITE_P(
    Options, ApplySliderOptionTest,
    testing::Values(
        TOptionCase{"Count", "--count", "1000", true, {1000, 0, 1, 0, 0, 0}, ""},
        TOptionCase{"GravityAtTheTop", "--gravity", "100", true, {2, 0, 1, 0, 0, 100}, ""},
        TOptionCase{"NotAnOption", "--colour", "3", false, {2, 0, 1, 0, 0, 0}, ""},
        TOptionCase{"BelowTheRange", "--count", "1", true, {}, "--count takes a whole number from 2 to 2000, not \"1\""},
        TOptionCase{"AboveTheRange", "--heat", "1001", true, {}, "--heat takes a whole number from 0 to 1000, not \"1001\""},
        TOptionCase{"NotANumber", "--size", "big", true, {}, "--size takes a whole number from 1 to 100, not \"big\""},
        TOptionCase{"TrailingText", "--speed", "5x", true, {}, "--speed takes a whole number from 0 to 100, not \"5x\""},
        TOptionCase{"Fraction", "--damping", "0.5", true, {}, "--damping takes a whole number from 0 to 1000, not \"0.5\""},
        TOptionCase{"Empty", "--count", "", true, {}, "--count takes a whole number from 2 to 2000, not \"\""}),
    [](const testing::TestParamInfo<TOptionCase>& Info) { return std::string(Info.param.Name); });

} // namespace
