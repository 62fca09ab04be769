// XScreenSaver's settings page for the saver offers exactly the sliders the saver accepts.

#include "SceneSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

struct TPageSlider {
    int32_t Low;
    int32_t High;
    int32_t Default;
};

// The page's sliders by the option their "arg" passes.
std::map<std::string, TPageSlider> PageSliders() {
    std::ifstream File(SAVER_XML);
    std::stringstream Text;
    Text << File.rdbuf();
    const std::string Page = Text.str();
    const std::regex Number(R"re(<number\b[^>]*\barg="(-\w+) %"[^>]*\blow="(\d+)"[^>]*\bhigh="(\d+)"[^>]*\bdefault="(\d+)")re");
    std::map<std::string, TPageSlider> Sliders;
    for (auto It = std::sregex_iterator(Page.begin(), Page.end(), Number); It != std::sregex_iterator(); ++It)
        Sliders[(*It)[1]] = {std::stoi((*It)[2]), std::stoi((*It)[3]), std::stoi((*It)[4])};
    return Sliders;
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

} // namespace
