#include "SceneSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace {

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
    void SetUp() override { fs::create_directories(Folder); }
    void TearDown() override { fs::remove_all(Folder); }

    const fs::path Folder = fs::temp_directory_path() / ("scene-settings-" + std::to_string(getpid()));
    const std::string FileName = (Folder / "tumblewisp.INI").string();
};

TEST_P(ReadSliderPositionsTest, ReadsClampsAndFallsBack) {
    if (*GetParam().Content) std::ofstream(FileName) << GetParam().Content;
    EXPECT_EQ(ReadSliderPositions(TIniFile(FileName), DesignPositions()), GetParam().Expected);
}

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

TEST(SettingsFromPositionsTest, ScalesAsTheSlidersDo) {
    const TSceneSettings Settings = SettingsFromPositions({1000, 25, 30, 250, 50, 1});
    EXPECT_EQ(Settings.BallCount, 1000);
    EXPECT_EQ(Settings.SpeedRange, 2.5);
    EXPECT_EQ(Settings.SizeRange, 30);
    EXPECT_EQ(Settings.Heat, 2.5);
    EXPECT_EQ(Settings.Damping, 0.05);
    EXPECT_EQ(Settings.GravityConstant, 0.0001);
}

} // namespace
