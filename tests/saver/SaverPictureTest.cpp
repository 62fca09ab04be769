// SPDX-License-Identifier: MIT
// What the real saver shows is, pixel for pixel, the seeded scene's box as ShowScaled enlarges or
// reduces it into the window, black around: whether the X server enlarges the box (RENDER) or the
// saver does, with shared memory or without.

#include <gtest/gtest.h>

#include "PrivateServer.h"
#include "SaverProcess.h"
#include "base/Random.h"
#include "saver/SaverOptions.h"
#include "scene/Scene.h"
#include "scene/SceneLayout.h"
#include "scene/SceneSettings.h"
// After the test framework: Xlib's macros (None, Status, Bool) would clash with its names.
#include "XTestWindow.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Every slider given, so the scene does not depend on settings found on the machine.
const std::vector<std::string> Seeded = {"--count", "400", "--speed",   "30", "--size",    "20", "--heat",
                                         "50",      "--damping", "50", "--gravity", "5", "--seed", "11"};
// Only guards against a hang: a healthy saver draws within a few ticks.
constexpr auto ShotGuard = 30s;
constexpr auto BetweenLooks = 50ms;
constexpr int LooksForAWholeFrame = 5;
constexpr std::chrono::milliseconds TickInterval(Scene::TickInterval);

struct TServerKind {
    const char* Name;
    std::vector<std::string> Options;
};

struct TWindowCase {
    const char* Name;
    int Width;
    int Height;
    int32_t Enlarge;
    int32_t Reduce;
};

const TServerKind Servers[] = {
    {"Full", {}},
    {"WithoutSharedMemory", {"-extension", "MIT-SHM"}},
    {"WithoutRender", {"-extension", "RENDER"}},
};

const TWindowCase Windows[] = {
    {"Same1280x720", 1280, 720, 1, 1},
    {"Twice1280x960", 1280, 960, 2, 1},
    {"FourTimes3840x2160", 3840, 2160, 4, 1},
    // 643 x 482 box pixels, each 3 x 3: a black column left and right of the picture, a row below.
    {"ThriceWithBorder1931x1447", 1931, 1447, 3, 1},
    {"Quartered200x150", 200, 150, 1, 4},
};

void PrintTo(const TServerKind& Kind, std::ostream* Out) {
    *Out << Kind.Name;
}

void PrintTo(const TWindowCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// Large enough for every window: X reads back only what lies on the screen.
const std::vector<std::string> Screen = {"-screen", "0", "3840x2160x24"};

// Box as ShowScaled puts it where Layout says into Pixels, a window Width pixels wide: the picture's
// part is overwritten, the black around stays.
void ShowInWindow(const TSurface& Box, const TSceneLayout& Layout, std::vector<uint32_t>& Pixels, int Width) {
    auto* Corner = reinterpret_cast<uint8_t*>(Pixels.data() + static_cast<size_t>(Layout.Top) * Width + Layout.Left);
    ShowScaled(Box, Layout, Corner, sizeof(uint32_t) * Width);
}

// The pixels of Shot that differ from Pixels, whose top byte X leaves out. Plain pointers: under the
// sanitizers the tests' own code is unoptimised, and a call per pixel made a 4K case six times slower.
size_t Differences(const std::vector<uint32_t>& Pixels, const TShot& Shot) {
    const uint32_t* Shown = Shot.Pixels.data();
    size_t Count = 0;
    for (const uint32_t *Drawn = Pixels.data(), *End = Drawn + Pixels.size(); Drawn != End; ++Drawn, ++Shown)
        Count += (*Drawn & 0xFFFFFF) != *Shown;
    return Count;
}

struct TMatch {
    int Frame = 0;  // counted from 1; 0 when no frame matched
    size_t FewestDifferences = SIZE_MAX;
};

// The frame of the seeded run, among the first Last, that Shot shows exactly.
TMatch FindFrame(const TShot& Shot, const TSceneSettings& Settings, uint64_t Seed, int Last) {
    const TSceneLayout Layout = LayoutFor(Shot.Width, Shot.Height);
    SeedRandom(Seed);
    TSceneRun Run(Settings, Layout.BoxWidth, Layout.BoxHeight);
    TSurface Box(Layout.BoxWidth, Layout.BoxHeight);
    std::vector<uint32_t> Pixels(Shot.Pixels.size(), 0);
    TMatch Match;
    for (int Frame = 1; Frame <= Last; ++Frame) {
        Run.Tick();
        Run.Paint(Box);
        ShowInWindow(Box, Layout, Pixels, Shot.Width);
        const size_t Differing = Differences(Pixels, Shot);
        Match.FewestDifferences = std::min(Match.FewestDifferences, Differing);
        if (Differing == 0) {
            Match.Frame = Frame;
            break;
        }
    }
    return Match;
}

using TDisplay = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

class SaverPictureTest : public testing::TestWithParam<std::tuple<TServerKind, TWindowCase>> {};

TEST_P(SaverPictureTest, TheWindowShowsTheSeededBoxAsShowScaledMakesIt) {
    const auto& [Kind, Case] = GetParam();
    const TSceneLayout Layout = LayoutFor(Case.Width, Case.Height);
    ASSERT_EQ(Layout.Enlarge, Case.Enlarge);
    ASSERT_EQ(Layout.Reduce, Case.Reduce);
    TPrivateServer Server(With(Kind.Options, Screen));
    if (Server.Name().empty()) GTEST_SKIP() << "could not start a private Xvfb";
    const TDisplay Watcher(XOpenDisplay(Server.Name().c_str()), XCloseDisplay);
    ASSERT_NE(Watcher, nullptr);
    const Window Given = CreateTestWindow(Watcher.get(), Case.Width, Case.Height);

    const std::vector<std::string> Arguments = With(Seeded, {"--window-id", Id(Given)});
    const TSaverOptions Options = ParseSaverOptions(Arguments, DesignPositions(), nullptr);
    const TClock::time_point Started = TClock::now();
    TSaverProcess Saver(Arguments, {{"DISPLAY", Server.Name()}});
    TShot Shot = TakeShot(Watcher.get(), Given);
    while (Shot.LitPixels() == 0 && TClock::now() < Started + ShotGuard) {
        std::this_thread::sleep_for(BetweenLooks);
        Shot = TakeShot(Watcher.get(), Given);
    }
    ASSERT_GT(Shot.LitPixels(), 0) << "nothing drawn";
    // The saver draws at most one frame a tick from its start. A look may fall between the parts
    // of a picture put without shared memory, so a few looks are allowed to find a whole one.
    int Last = 0;
    TMatch Match;
    for (int Look = 0; Look < LooksForAWholeFrame && Match.Frame == 0; ++Look) {
        if (Look > 0) Shot = TakeShot(Watcher.get(), Given);
        Last = static_cast<int>((TClock::now() - Started) / TickInterval) + 2;
        Match = FindFrame(Shot, SettingsFromPositions(Options.Positions), *Options.Seed, Last);
    }
    EXPECT_GT(Match.Frame, 0) << "none of the first " << Last << " frames is shown; the closest differs in "
                              << Match.FewestDifferences << " of " << Shot.Pixels.size() << " pixels";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, SaverPictureTest, testing::Combine(testing::ValuesIn(Servers), testing::ValuesIn(Windows)),
    [](const testing::TestParamInfo<SaverPictureTest::ParamType>& Info) {
        return std::string(std::get<0>(Info.param).Name) + "_" + std::get<1>(Info.param).Name;
    });

} // namespace
