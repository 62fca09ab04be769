// SPDX-License-Identifier: MIT
// XScreenSaver's settings page for the saver and both companions' man pages show exactly the
// options the programs accept, in one style, with texts that fit the settings window.

#include "scene/SceneSettings.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// XScreenSaver 6 shows each paragraph of a page's description on one line; past about 110
// characters (in its default font) one widens the settings window beyond its own width.
constexpr size_t LongestParagraph = 100;

struct TPageSlider {
    int32_t Low;
    int32_t High;
    int32_t Default;
};

// The page's sliders by the option their "arg" passes.
std::map<std::string, TPageSlider> PageSliders() {
    const std::string Page = FileContents(SAVER_XML);
    const std::regex Number(R"re(<number\b[^>]*\barg="(--[\w-]+) %"[^>]*\blow="(\d+)"[^>]*\bhigh="(\d+)"[^>]*\bdefault="(\d+)")re");
    std::map<std::string, TPageSlider> Sliders;
    for (auto It = std::sregex_iterator(Page.begin(), Page.end(), Number); It != std::sregex_iterator(); ++It)
        Sliders[(*It)[1]] = {std::stoi((*It)[2]), std::stoi((*It)[3]), std::stoi((*It)[4])};
    return Sliders;
}

// Every match of Pattern's first group in Text.
std::vector<std::string> Matches(const std::string& Text, const std::string& Pattern) {
    const std::regex Expression(Pattern);
    std::vector<std::string> Found;
    for (auto It = std::sregex_iterator(Text.begin(), Text.end(), Expression); It != std::sregex_iterator(); ++It)
        Found.push_back((*It)[1]);
    return Found;
}

TEST(SettingsPageTest, EachSliderHasTheOptionsRangeAndItsLowestPositionAsDefault) {
    const auto Sliders = PageSliders();
    ASSERT_EQ(Sliders.size(), SliderSettings.size());
    for (const TSliderSetting& Setting : SliderSettings) {
        SCOPED_TRACE(Setting.Option);
        ASSERT_TRUE(Sliders.contains(Setting.Option));
        const TPageSlider& Slider = Sliders.at(Setting.Option);
        EXPECT_EQ(Slider.Low, Setting.Min);
        EXPECT_EQ(Slider.High, Setting.Max);
        // XScreenSaver leaves a slider at its default off the command line: the saved value stands.
        EXPECT_EQ(Slider.Default, Setting.Min);
    }
}

// XScreenSaver 6 writes its hacks' options with two dashes, on its pages and in the command lines it starts.
TEST(SettingsPageTest, EveryOptionHasTwoDashes) {
    const auto Options = Matches(FileContents(SAVER_XML), R"re(\barg(?:-set|-unset)?="([^"]*)")re");
    ASSERT_EQ(Options.size(), SliderSettings.size() + 2) << "the sliders, --root and --fps";
    for (const std::string& Option : Options) EXPECT_TRUE(Option.starts_with("--")) << Option;
}

TEST(SettingsPageTest, EachParagraphOfTheDescriptionFitsTheSettingsWindow) {
    const auto Descriptions = Matches(FileContents(SAVER_XML), R"re(<_description>([^<]*)</_description>)re");
    ASSERT_EQ(Descriptions.size(), 1u);
    std::istringstream Lines(Descriptions[0]);
    std::string Line;
    std::string Paragraph;
    // Lines of a paragraph join with a space, as the settings page shows them.
    const auto EndParagraph = [&] {
        EXPECT_LE(Paragraph.size(), LongestParagraph) << Paragraph;
        Paragraph.clear();
    };
    while (std::getline(Lines, Line)) {
        Line = std::regex_replace(Line, std::regex("^\\s+|\\s+$"), "");
        if (Line.empty()) EndParagraph();
        else Paragraph += (Paragraph.empty() ? "" : " ") + Line;
    }
    EndParagraph();
}

// The options that head the entries (.TP) of a man page's OPTIONS section, as roff writes them ("\-\-count").
std::vector<std::string> ManPageOptions(const char* Page) {
    const std::string Text = FileContents(Page);
    const size_t Start = Text.find(".SH OPTIONS\n");
    const size_t End = Text.find(".SH ", Start + 1);
    return Matches(Text.substr(Start, End - Start), R"re(\n\.TP\n\.B[IR]? (\S+))re");
}

TEST(ManPagesTest, ListEverySliderOptionAndEveryOptionWithTwoDashes) {
    for (const char* Page : {SAVER_MAN, RENDER_MAN}) {
        SCOPED_TRACE(Page);
        const auto Heads = ManPageOptions(Page);
        ASSERT_FALSE(Heads.empty());
        for (const std::string& Head : Heads) {
            if (!Head.starts_with("\\-")) continue;
            EXPECT_TRUE(Head.starts_with("\\-\\-") || Head == "\\-h") << Head;
        }
        for (const TSliderSetting& Setting : SliderSettings) {
            const std::string Option = std::regex_replace(Setting.Option, std::regex("-"), "\\-");
            EXPECT_NE(std::find(Heads.begin(), Heads.end(), Option), Heads.end()) << Setting.Option;
        }
    }
}

} // namespace
