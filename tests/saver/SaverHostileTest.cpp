// SPDX-License-Identifier: MIT
// The real saver in windows any client can make: huge, thin, input-only. It stays within a few
// hundred MB and ends within a second of SIGTERM, however long a frame takes.

#include <gtest/gtest.h>

#include "PrivateServer.h"
#include "SaverProcess.h"
// After the test framework: Xlib's macros (None, Status, Bool) would clash with its names.
#include "XTestWindow.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::vector<std::string> Lively = {"-count", "400", "-size", "20", "-speed", "30", "-seed", "11"};
// Only a guard against a hang: the first frame shows within a second or two.
constexpr auto DrawGuard = 60s;
// What XScreenSaver waits for before it kills a hack.
constexpr auto EndWithin = 1s;
// The picture is at most an 8K screen's 133 MB and the box 38 MB; this leaves room for the rest.
constexpr int64_t PeakBound = int64_t{400} << 20;

std::vector<std::string> With(std::vector<std::string> Arguments, const std::vector<std::string>& More) {
    Arguments.insert(Arguments.end(), More.begin(), More.end());
    return Arguments;
}

std::string Id(Window Shown) {
    char Text[32];
    std::snprintf(Text, sizeof Text, "0x%lx", Shown);
    return Text;
}

// The most resident memory the process has held, in bytes ("VmHWM:" of its status).
int64_t PeakMemory(pid_t Process) {
    std::ifstream Report("/proc/" + std::to_string(Process) + "/status");
    std::string Word;
    int64_t KiB = 0;
    while (Report >> Word)
        if (Word == "VmHWM:" && Report >> KiB) return KiB * 1024;
    return 0;
}

// Lit pixels in the screen's rectangle at X, Y, as another client sees them.
int LitPixels(Display* Display, int X, int Y, int Width, int Height) {
    XImage* Image = XGetImage(Display, DefaultRootWindow(Display), X, Y, Width, Height, AllPlanes, ZPixmap);
    if (!Image) return 0;
    int Lit = 0;
    for (int Row = 0; Row < Height; ++Row)
        for (int Column = 0; Column < Width; ++Column) Lit += (XGetPixel(Image, Column, Row) & 0xFFFFFF) != 0;
    XDestroyImage(Image);
    return Lit;
}

// Waits until the middle of the screen shows the saver's swarm, watching the saver's memory on
// the way; false when it never showed. Peak is the most the saver held meanwhile.
bool AwaitSwarm(Display* Display, const TSaverProcess& Saver, int64_t& Peak) {
    const int Width = DisplayWidth(Display, DefaultScreen(Display)) / 4;
    const int Height = DisplayHeight(Display, DefaultScreen(Display)) / 4;
    const auto Deadline = std::chrono::steady_clock::now() + DrawGuard;
    while (std::chrono::steady_clock::now() < Deadline) {
        Peak = std::max(Peak, PeakMemory(Saver.Pid()));
        if (Peak > PeakBound) return false;
        if (LitPixels(Display, Width * 3 / 2, Height * 3 / 2, Width, Height) > Width * Height / 100) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

void ExpectEndsWithinASecondOfSigterm(TSaverProcess& Saver) {
    Saver.Signal(SIGTERM);
    const auto Ended = Saver.WaitForExit(EndWithin);
    ASSERT_TRUE(Ended.has_value()) << "still running a second after SIGTERM";
    ASSERT_TRUE(WIFEXITED(*Ended)) << "ended by signal " << WTERMSIG(*Ended);
    EXPECT_EQ(WEXITSTATUS(*Ended), 0);
    EXPECT_EQ(Saver.ErrorOutput(), "");
}

class SaverHostileTest : public testing::Test {
protected:
    void SetUp() override {
        FDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(FDisplay, nullptr) << "these tests run under xvfb-run";
    }
    void TearDown() override {
        if (FDisplay) XCloseDisplay(FDisplay);
    }

    Display* FDisplay = nullptr;
};

struct THugeWindow {
    const char* Name;
    int Width;
    int Height;
};

void PrintTo(const THugeWindow& Window, std::ostream* Out) {
    *Out << Window.Name;
}

class HugeWindowTest : public SaverHostileTest, public testing::WithParamInterface<THugeWindow> {};

// The window lies with its middle on the middle of the screen, where its picture shows.
TEST_P(HugeWindowTest, StaysWithinAFewHundredMegabytesAndEndsOnSigterm) {
    const int Screen = DefaultScreen(FDisplay);
    const Window Huge = XCreateSimpleWindow(
        FDisplay, RootWindow(FDisplay, Screen), (DisplayWidth(FDisplay, Screen) - GetParam().Width) / 2,
        (DisplayHeight(FDisplay, Screen) - GetParam().Height) / 2, GetParam().Width, GetParam().Height, 0,
        BlackPixel(FDisplay, Screen), BlackPixel(FDisplay, Screen));
    XMapWindow(FDisplay, Huge);
    XSync(FDisplay, False);
    TSaverProcess Saver(With(Lively, {"-window-id", Id(Huge)}));
    int64_t Peak = 0;
    const bool Shown = AwaitSwarm(FDisplay, Saver, Peak);
    RecordProperty("peak_megabytes", std::to_string(Peak >> 20));
    EXPECT_LE(Peak, PeakBound) << "peak memory in MB: " << (Peak >> 20);
    ASSERT_TRUE(Shown) << "the swarm never showed";
    ExpectEndsWithinASecondOfSigterm(Saver);
}

INSTANTIATE_TEST_SUITE_P(Windows, HugeWindowTest,
                         testing::Values(THugeWindow{"Largest", 32767, 32767}, THugeWindow{"TallAndThin", 91, 32767},
                                         THugeWindow{"WideAndLow", 32000, 400}),
                         [](const testing::TestParamInfo<THugeWindow>& Info) { return std::string(Info.param.Name); });

// An 8K screen's root takes the saver longer than a tick for each frame.
TEST(SaverLargeScreenTest, EndsWithinASecondOfSigtermOnAnEightKRoot) {
    TPrivateServer Server({"-screen", "0", "7680x4320x24"});
    if (Server.Name().empty()) GTEST_SKIP() << "could not start a private Xvfb";
    Display* const Watcher = XOpenDisplay(Server.Name().c_str());
    ASSERT_NE(Watcher, nullptr);
    TSaverProcess Saver(With(Lively, {"-root"}), {{"DISPLAY", Server.Name()}});
    int64_t Peak = 0;
    EXPECT_TRUE(AwaitSwarm(Watcher, Saver, Peak)) << "the swarm never showed";
    ExpectEndsWithinASecondOfSigterm(Saver);
    XCloseDisplay(Watcher);
}

TEST_F(SaverHostileTest, AnInputOnlyWindowIsRefusedForWhatItIs) {
    const Window InputOnlyWindow = XCreateWindow(FDisplay, DefaultRootWindow(FDisplay), 0, 0, 200, 150, 0, 0, InputOnly,
                                                 CopyFromParent, 0, nullptr);
    XMapWindow(FDisplay, InputOnlyWindow);
    XSync(FDisplay, False);
    TSaverProcess Saver({"-window-id", Id(InputOnlyWindow)});
    const auto Ended = Saver.WaitForExit(DrawGuard);
    ASSERT_TRUE(Ended.has_value()) << "still running";
    ASSERT_TRUE(WIFEXITED(*Ended)) << "ended by signal " << WTERMSIG(*Ended);
    EXPECT_EQ(WEXITSTATUS(*Ended), 1);
    EXPECT_EQ(Saver.ErrorOutput(),
              "tumblewisp-saver: window " + Id(InputOnlyWindow) + " is an input-only window: it shows no picture\n");
}

} // namespace
