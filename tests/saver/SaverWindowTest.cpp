// SPDX-License-Identifier: MIT
// The real saver on a real X server, watched from another client as XScreenSaver would.

#include <gtest/gtest.h>

#include "PrivateServer.h"
#include "SaverProcess.h"
#include "base/Version.h"
#include "support/LargestSettings.h"
#include "support/TempFolder.h"
// After the test framework: Xlib's macros (None, Status, Bool) would clash with its names.
#include "XTestWindow.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;

// A lively swarm that fills its box quickly; seeded, so a failure can be looked at again.
const std::vector<std::string> Lively = {"-count", "400", "-size", "20", "-speed", "30", "-seed", "11"};
// Only guards against a hang, generous for a busy machine: a healthy saver draws within a few
// ticks and ends within one.
constexpr auto ShotGuard = 30s;
constexpr auto ExitGuard = 10s;
constexpr auto BetweenLooks = 50ms;

void ExpectEndsWithZero(TSaverProcess& Saver, const std::string& What, std::chrono::milliseconds Within = ExitGuard) {
    const auto Ended = Saver.WaitForExit(Within);
    ASSERT_TRUE(Ended.has_value()) << What << ": still running";
    ASSERT_TRUE(WIFEXITED(*Ended)) << What << ": ended by signal " << WTERMSIG(*Ended);
    EXPECT_EQ(WEXITSTATUS(*Ended), 0) << What;
    EXPECT_EQ(Saver.ErrorOutput(), "") << What;
}

// What a window that shows the swarm looks like: much of it lit, in many colours, down to its
// bottom rows (without shared memory a picture arrives in strips from the top, and a look may come
// between two).
bool IsSwarm(const TShot& Shot) {
    return Shot.LitPixels() > Shot.Width * Shot.Height / 20 && Shot.Colours() > 100
           && Shot.LitPixelsFrom(0, Shot.Height * 4 / 5) > 0;
}

void ExpectSwarm(const TShot& Shot) {
    EXPECT_TRUE(IsSwarm(Shot)) << Shot.Width << "x" << Shot.Height << ": " << Shot.LitPixels() << " lit pixels in "
                               << Shot.Colours() << " colours";
}

// Shots of Shown until one passes Check or the guard runs out: the last one.
TShot WaitForShot(Display* Display, Window Shown, const std::function<bool(const TShot&)>& Check) {
    const auto Deadline = std::chrono::steady_clock::now() + ShotGuard;
    TShot Shot = TakeShot(Display, Shown);
    while (!Check(Shot) && std::chrono::steady_clock::now() < Deadline) {
        std::this_thread::sleep_for(BetweenLooks);
        Shot = TakeShot(Display, Shown);
    }
    return Shot;
}

TShot WaitForSwarm(Display* Display, Window Shown) {
    return WaitForShot(Display, Shown, IsSwarm);
}

// The next picture that differs from Earlier: the saver goes on drawing.
TShot WaitForChange(Display* Display, Window Shown, const TShot& Earlier) {
    return WaitForShot(Display, Shown, [&](const TShot& Shot) { return Shot.Pixels != Earlier.Pixels; });
}

class SaverWindowTest : public testing::Test {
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

TEST_F(SaverWindowTest, DrawsAMovingSwarmThatFillsAGivenWindow) {
    const Window Given = CreateTestWindow(FDisplay, 1280, 720);
    TSaverProcess Saver(With(Lively, {"-window-id", Id(Given)}));
    ASSERT_TRUE(Saver.Started());
    const TShot First = WaitForSwarm(FDisplay, Given);
    ExpectSwarm(First);
    EXPECT_NE(First.Pixels, WaitForChange(FDisplay, Given, First).Pixels);
    // The box is the window's own size: its far quarters hold balls too.
    EXPECT_GT(First.LitPixelsFrom(960, 0), 1000);
    EXPECT_GT(First.LitPixelsFrom(0, 540), 1000);
    Saver.Signal(SIGTERM);
    ExpectEndsWithZero(Saver, "after SIGTERM");
}

TEST_F(SaverWindowTest, EndsWithZeroOnSigint) {
    const Window Given = CreateTestWindow(FDisplay, 320, 240);
    TSaverProcess Saver(With(Lively, {"-window-id", Id(Given)}));
    ExpectSwarm(WaitForSwarm(FDisplay, Given));
    Saver.Signal(SIGINT);
    ExpectEndsWithZero(Saver, "after SIGINT");
}

TEST_F(SaverWindowTest, TheScreenSaverWindowVariableWinsOverRoot) {
    const Window Given = CreateTestWindow(FDisplay, 400, 300);
    TSaverProcess Saver(With(Lively, {"-root"}), {{"XSCREENSAVER_WINDOW", std::to_string(Given)}});
    ExpectSwarm(WaitForSwarm(FDisplay, Given));
    Saver.Signal(SIGTERM);
    ExpectEndsWithZero(Saver, "after SIGTERM");
}

// Resizes a window as a window manager would.
void Resize(Display* Display, Window Resized, int Width, int Height) {
    XResizeWindow(Display, Resized, Width, Height);
    XSync(Display, False);
}

TEST_F(SaverWindowTest, FollowsAResizeBothWays) {
    const Window Given = CreateTestWindow(FDisplay, 640, 480);
    TSaverProcess Saver(With(Lively, {"-window-id", Id(Given)}));
    ExpectSwarm(WaitForSwarm(FDisplay, Given));
    Resize(FDisplay, Given, 1500, 1000);
    // A new swarm in the larger box reaches past the old size.
    const TShot Larger = WaitForShot(FDisplay, Given, [](const TShot& Shot) {
        return IsSwarm(Shot) && Shot.LitPixelsFrom(640, 480) > 5000;
    });
    ASSERT_EQ(Larger.Width, 1500);
    ExpectSwarm(Larger);
    EXPECT_GT(Larger.LitPixelsFrom(640, 480), 5000) << "nothing drawn beyond the old size";

    Resize(FDisplay, Given, 200, 150);
    // The first new picture may have been drawn before the saver heard of the resize, and a look
    // may catch a picture half put: after two new pictures, the next whole one.
    WaitForChange(FDisplay, Given, WaitForChange(FDisplay, Given, TakeShot(FDisplay, Given)));
    const TShot Smaller = WaitForSwarm(FDisplay, Given);
    EXPECT_EQ(Smaller.Width, 200);
    ExpectSwarm(Smaller);
    Saver.Signal(SIGTERM);
    ExpectEndsWithZero(Saver, "after SIGTERM");
}

TEST_F(SaverWindowTest, EndsWithZeroWhenItsWindowIsDestroyed) {
    const Window Given = CreateTestWindow(FDisplay, 640, 480);
    TSaverProcess Saver(With(Lively, {"-window-id", Id(Given)}));
    ExpectSwarm(WaitForSwarm(FDisplay, Given));
    XDestroyWindow(FDisplay, Given);
    XSync(FDisplay, False);
    ExpectEndsWithZero(Saver, "after the window was destroyed");
}

TEST_F(SaverWindowTest, DrawsOnTheRootWindow) {
    TSaverProcess Saver(With(Lively, {"-root"}));
    const Window Root = DefaultRootWindow(FDisplay);
    const TShot First = WaitForSwarm(FDisplay, Root);
    ExpectSwarm(First);
    EXPECT_NE(First.Pixels, WaitForChange(FDisplay, Root, First).Pixels);
    Saver.Signal(SIGTERM);
    ExpectEndsWithZero(Saver, "after SIGTERM");
}

// The top-level window whose name is Name, or 0.
Window FindWindowNamed(Display* Display, const char* Name) {
    Window Root, Parent, *Children = nullptr;
    unsigned int Count = 0;
    XQueryTree(Display, DefaultRootWindow(Display), &Root, &Parent, &Children, &Count);
    Window Found = 0;
    for (unsigned int I = 0; I < Count && !Found; ++I) {
        char* Title = nullptr;
        if (XFetchName(Display, Children[I], &Title) && Title) {
            if (std::string(Title) == Name) Found = Children[I];
            XFree(Title);
        }
    }
    if (Children) XFree(Children);
    return Found;
}

bool IsOnScreen(Display* Display, Window Shown) {
    XWindowAttributes Attributes;
    return XGetWindowAttributes(Display, Shown, &Attributes) && Attributes.map_state == IsViewable;
}

// The saver's own window once it shows the swarm, or 0 when none came. The saver names its window
// before it maps it, and a window not yet mapped has no picture to take.
Window WaitForOwnWindow(Display* Display) {
    const auto Deadline = std::chrono::steady_clock::now() + ShotGuard;
    Window Own = FindWindowNamed(Display, "tumblewisp-saver");
    while (!(Own && IsOnScreen(Display, Own)) && std::chrono::steady_clock::now() < Deadline) {
        std::this_thread::sleep_for(BetweenLooks);
        Own = FindWindowNamed(Display, "tumblewisp-saver");
    }
    if (!Own || !IsOnScreen(Display, Own)) return 0;
    WaitForSwarm(Display, Own);
    return Own;
}

TEST_F(SaverWindowTest, WithoutATargetOpensAWindowOfItsOwn) {
    TSaverProcess Saver(Lively);
    const Window Own = WaitForOwnWindow(FDisplay);
    ASSERT_NE(Own, 0u);
    const TShot Shot = TakeShot(FDisplay, Own);
    EXPECT_EQ(Shot.Width, 640);
    EXPECT_EQ(Shot.Height, 480);
    ExpectSwarm(Shot);
    Saver.Signal(SIGTERM);
    ExpectEndsWithZero(Saver, "after SIGTERM");
}

TEST_F(SaverWindowTest, LeavesKeyboardAndMouseToOthers) {
    TSaverProcess Saver(Lively);
    ASSERT_NE(WaitForOwnWindow(FDisplay), 0u);
    const Window Root = DefaultRootWindow(FDisplay);
    EXPECT_EQ(XGrabKeyboard(FDisplay, Root, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    EXPECT_EQ(XGrabPointer(FDisplay, Root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime),
              GrabSuccess);
    XUngrabPointer(FDisplay, CurrentTime);
    XUngrabKeyboard(FDisplay, CurrentTime);
    Saver.Signal(SIGTERM);
    ExpectEndsWithZero(Saver, "after SIGTERM");
}

struct TFailureRow {
    const char* Name;
    std::vector<std::string> Arguments;
    std::map<std::string, std::string> Changes;
    const char* Message;
};

void PrintTo(const TFailureRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class SaverFailureTest : public testing::TestWithParam<TFailureRow> {};

TEST_P(SaverFailureTest, SaysWhyOnStandardErrorAndEndsWithOne) {
    TSaverProcess Saver(GetParam().Arguments, GetParam().Changes);
    const auto Ended = Saver.WaitForExit(ExitGuard);
    ASSERT_TRUE(Ended.has_value()) << "still running";
    ASSERT_TRUE(WIFEXITED(*Ended)) << "ended by signal " << WTERMSIG(*Ended);
    EXPECT_EQ(WEXITSTATUS(*Ended), 1);
    EXPECT_EQ(Saver.ErrorOutput(), std::string("tumblewisp-saver: ") + GetParam().Message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SaverFailureTest,
    testing::Values(
        TFailureRow{"CountOutOfRange", {"-count", "5000"}, {}, "--count takes a whole number from 2 to 2000, not \"5000\""},
        TFailureRow{"HeatNotANumber", {"-heat", "hot"}, {}, "--heat takes a whole number from 0 to 1000, not \"hot\""},
        TFailureRow{"GravityMissing", {"-root", "-gravity"}, {}, "--gravity needs a value"},
        TFailureRow{"UnknownOption", {"-install"}, {}, "unknown option \"-install\""},
        TFailureRow{"CountAfterEqualsOutOfRange", {"--count=5000"}, {}, "--count takes a whole number from 2 to 2000, not \"5000\""},
        TFailureRow{"ValueForRoot", {"--root=1"}, {}, "--root takes no value, not \"--root=1\""},
        TFailureRow{"BadScreenSaverWindow", {}, {{"XSCREENSAVER_WINDOW", "0xZZ"}},
                    "XSCREENSAVER_WINDOW takes a window id, decimal or hexadecimal after 0x, not \"0xZZ\""},
        TFailureRow{"NoSuchWindow", {"-window-id", "0x1fffffff"}, {}, "there is no window 0x1fffffff"},
        TFailureRow{"NoDisplay", {"-root"}, {{"DISPLAY", ""}}, "cannot open display \"\""}),
    [](const testing::TestParamInfo<TFailureRow>& Info) { return std::string(Info.param.Name); });

// What a person asking the saver for help or its version sees: on standard output, status 0, no display needed.
TEST(SaverAnswersTest, HelpAndVersionGoToStandardOutputAndEndWithZero) {
    const std::pair<std::vector<std::string>, std::string> Rows[] = {
        {{"--help"}, "Usage: tumblewisp-saver [options]\n"},
        {{"-help"}, "Usage: tumblewisp-saver [options]\n"},
        {{"-h"}, "Usage: tumblewisp-saver [options]\n"},
        {{"--root", "--version"}, "tumblewisp-saver " TUMBLEWISP_VERSION "\n"},
        {{"-version"}, "tumblewisp-saver " TUMBLEWISP_VERSION "\n"},
    };
    for (const auto& [Arguments, Start] : Rows) {
        TSaverProcess Saver(Arguments, {{"DISPLAY", ""}});
        const auto Ended = Saver.WaitForExit(ExitGuard);
        ASSERT_TRUE(Ended.has_value()) << Arguments[0] << ": still running";
        EXPECT_TRUE(WIFEXITED(*Ended) && WEXITSTATUS(*Ended) == 0) << Arguments[0];
        EXPECT_TRUE(Saver.Output().starts_with(Start)) << Arguments[0] << ": " << Saver.Output();
        EXPECT_EQ(Saver.ErrorOutput(), "") << Arguments[0];
    }
}

TEST(SaverServerTest, AServerThatGoesAwayEndsItWithAMessageNotACrash) {
    TPrivateServer Server;
    if (Server.Name().empty()) GTEST_SKIP() << "could not start a private Xvfb";
    TSaverProcess Saver(With(Lively, {"-root"}), {{"DISPLAY", Server.Name()}});
    // Drawing, seen over a connection of the test's own that is closed before the server goes.
    Display* Watcher = XOpenDisplay(Server.Name().c_str());
    ASSERT_NE(Watcher, nullptr);
    ExpectSwarm(WaitForSwarm(Watcher, DefaultRootWindow(Watcher)));
    XCloseDisplay(Watcher);
    Server.Stop();
    const auto Ended = Saver.WaitForExit(ExitGuard);
    ASSERT_TRUE(Ended.has_value()) << "still running";
    ASSERT_TRUE(WIFEXITED(*Ended)) << "ended by signal " << WTERMSIG(*Ended);
    EXPECT_EQ(WEXITSTATUS(*Ended), 1);
    EXPECT_EQ(Saver.ErrorOutput(), "tumblewisp-saver: lost the connection to the X server\n");
}

// Windows any client can make, huge or thin: the saver stays within a few hundred MB and ends
// within a second of SIGTERM, however long a frame takes.

// What XScreenSaver waits for before it kills a hack.
constexpr auto EndWithin = 1s;
// The picture is at most an 8K screen's 133 MB and the box 38 MB; this leaves room for the rest.
constexpr int64_t PeakBound = int64_t{400} << 20;

// The most resident memory the process has held, in bytes ("VmHWM:" of its status).
int64_t PeakMemory(pid_t Process) {
    std::ifstream Report("/proc/" + std::to_string(Process) + "/status");
    std::string Word;
    int64_t KiB = 0;
    while (Report >> Word)
        if (Word == "VmHWM:" && Report >> KiB) return KiB * 1024;
    return 0;
}

// Lit pixels in the middle sixteenth of the screen, as another client sees them: a whole
// screenshot of an 8K screen would take too long to look at often.
int LitPixelsInTheMiddle(Display* Display) {
    const int Width = DisplayWidth(Display, DefaultScreen(Display)) / 4;
    const int Height = DisplayHeight(Display, DefaultScreen(Display)) / 4;
    XImage* Image =
        XGetImage(Display, DefaultRootWindow(Display), Width * 3 / 2, Height * 3 / 2, Width, Height, AllPlanes, ZPixmap);
    if (!Image) return 0;
    int Lit = 0;
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) Lit += (XGetPixel(Image, X, Y) & 0xFFFFFF) != 0;
    XDestroyImage(Image);
    return Lit;
}

// Waits until the middle of the screen shows the saver's swarm, watching the saver's memory on
// the way; false when it never showed. Peak is the most the saver held meanwhile.
bool AwaitSwarmInTheMiddle(Display* Display, const TSaverProcess& Saver, int64_t& Peak) {
    const int Area = DisplayWidth(Display, DefaultScreen(Display)) * DisplayHeight(Display, DefaultScreen(Display)) / 16;
    const auto Deadline = std::chrono::steady_clock::now() + ShotGuard;
    while (std::chrono::steady_clock::now() < Deadline) {
        Peak = std::max(Peak, PeakMemory(Saver.Pid()));
        if (Peak > PeakBound) return false;
        if (LitPixelsInTheMiddle(Display) > Area / 100) return true;
        std::this_thread::sleep_for(BetweenLooks);
    }
    return false;
}

struct THugeWindow {
    const char* Name;
    int Width;
    int Height;
};

void PrintTo(const THugeWindow& Window, std::ostream* Out) {
    *Out << Window.Name;
}

class HugeWindowTest : public SaverWindowTest, public testing::WithParamInterface<THugeWindow> {};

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
    const bool Shown = AwaitSwarmInTheMiddle(FDisplay, Saver, Peak);
    RecordProperty("peak_megabytes", std::to_string(Peak >> 20));
    EXPECT_LE(Peak, PeakBound) << "peak memory in MB: " << (Peak >> 20);
    ASSERT_TRUE(Shown) << "the swarm never showed";
    Saver.Signal(SIGTERM);
    ExpectEndsWithZero(Saver, "a second after SIGTERM", EndWithin);
}

INSTANTIATE_TEST_SUITE_P(Windows, HugeWindowTest,
                         testing::Values(THugeWindow{"Largest", 32767, 32767}, THugeWindow{"TallAndThin", 91, 32767},
                                         THugeWindow{"WideAndLow", 32000, 400}),
                         [](const testing::TestParamInfo<THugeWindow>& Info) { return std::string(Info.param.Name); });

// The largest settings file read, in its costliest form, keeps the saver within its 200 MB: a string
// for each line took it past a gigabyte.
TEST_F(SaverWindowTest, TheLargestSettingsFileKeepsItWithinItsBound) {
    constexpr int64_t Promised = int64_t{200} << 20;
    const TTempFolder Folder("saver-settings");
    const std::string Settings = Folder.Path() + "/tumblewisp.INI";
    WriteLargestSettingsOfEmptyLines(Settings);
    const Window Given = CreateTestWindow(FDisplay, 320, 240);
    TSaverProcess Saver(With(Lively, {"-window-id", Id(Given)}), {}, Settings);
    ExpectSwarm(WaitForSwarm(FDisplay, Given));
    const int64_t Peak = PeakMemory(Saver.Pid());
    EXPECT_LE(Peak, Promised) << "peak memory in MB: " << (Peak >> 20);
    Saver.Signal(SIGTERM);
    ExpectEndsWithZero(Saver, "after SIGTERM");
}

// An 8K screen's root takes the saver longer than a tick for each frame on a slow machine.
TEST(SaverLargeScreenTest, EndsWithinASecondOfSigtermOnAnEightKRoot) {
    TPrivateServer Server({"-screen", "0", "7680x4320x24"});
    if (Server.Name().empty()) GTEST_SKIP() << "could not start a private Xvfb";
    Display* const Watcher = XOpenDisplay(Server.Name().c_str());
    ASSERT_NE(Watcher, nullptr);
    TSaverProcess Saver(With(Lively, {"-root"}), {{"DISPLAY", Server.Name()}});
    int64_t Peak = 0;
    EXPECT_TRUE(AwaitSwarmInTheMiddle(Watcher, Saver, Peak)) << "the swarm never showed";
    Saver.Signal(SIGTERM);
    ExpectEndsWithZero(Saver, "a second after SIGTERM", EndWithin);
    XCloseDisplay(Watcher);
}

// A server without shared memory and RENDER is sent the whole enlarged picture through its socket:
// on a large screen the saver's first frame, which also makes its picture and blackens a screen
// around it, is its longest.
struct TBareScreen {
    const char* Name;
    const char* Size;
};

void PrintTo(const TBareScreen& Screen, std::ostream* Out) {
    *Out << Screen.Name;
}

// Measured from the signal; a busy machine gets half a second more than the saver's promise.
constexpr auto EndWithinOnABusyMachine = 1500ms;

// Waits until the saver has chosen the root window's events, which it does just before its first
// frame; false when it never did.
bool AwaitFirstFrame(Display* Watcher, TSaverProcess& Saver) {
    const auto Deadline = std::chrono::steady_clock::now() + ShotGuard;
    XWindowAttributes Attributes{};
    while (std::chrono::steady_clock::now() < Deadline && !Saver.WaitForExit(0ms)) {
        if (XGetWindowAttributes(Watcher, DefaultRootWindow(Watcher), &Attributes)
            && (Attributes.all_event_masks & StructureNotifyMask) != 0)
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

class SaverBareServerTest : public testing::TestWithParam<TBareScreen> {};

TEST_P(SaverBareServerTest, EndsWithinASecondOfSigtermDuringItsFirstFrame) {
    TPrivateServer Server({"-screen", "0", std::string(GetParam().Size) + "x24", "-extension", "MIT-SHM",
                           "-extension", "RENDER"});
    if (Server.Name().empty()) GTEST_SKIP() << "could not start a private Xvfb";
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> Watcher(XOpenDisplay(Server.Name().c_str()),
                                                                     XCloseDisplay);
    ASSERT_NE(Watcher, nullptr);
    TSaverProcess Saver(With(Lively, {"-root"}), {{"DISPLAY", Server.Name()}});
    ASSERT_TRUE(AwaitFirstFrame(Watcher.get(), Saver)) << "never came to its first frame: " << Saver.ErrorOutput();
    const auto Signalled = std::chrono::steady_clock::now();
    Saver.Signal(SIGTERM);
    Saver.WaitForExit(EndWithinOnABusyMachine);
    RecordProperty("milliseconds_to_end", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                             std::chrono::steady_clock::now() - Signalled)
                                                             .count()));
    ExpectEndsWithZero(Saver, "1.5 s after SIGTERM", 0ms);
}

// An 8K screen, and one wider than the saver draws, whose sides it blackens: at Xvfb's largest
// width, but not its largest height, whose gigabyte of screen alone would take a busy machine seconds.
INSTANTIATE_TEST_SUITE_P(Screens, SaverBareServerTest,
                         testing::Values(TBareScreen{"EightK", "7680x4320"}, TBareScreen{"Widest", "16384x4320"}),
                         [](const testing::TestParamInfo<TBareScreen>& Info) { return std::string(Info.param.Name); });

TEST_F(SaverWindowTest, AnInputOnlyWindowIsRefusedForWhatItIs) {
    const Window InputOnlyWindow = XCreateWindow(FDisplay, DefaultRootWindow(FDisplay), 0, 0, 200, 150, 0, 0, InputOnly,
                                                 CopyFromParent, 0, nullptr);
    XMapWindow(FDisplay, InputOnlyWindow);
    XSync(FDisplay, False);
    TSaverProcess Saver({"-window-id", Id(InputOnlyWindow)});
    const auto Ended = Saver.WaitForExit(ExitGuard);
    ASSERT_TRUE(Ended.has_value()) << "still running";
    ASSERT_TRUE(WIFEXITED(*Ended)) << "ended by signal " << WTERMSIG(*Ended);
    EXPECT_EQ(WEXITSTATUS(*Ended), 1);
    EXPECT_EQ(Saver.ErrorOutput(),
              "tumblewisp-saver: window " + Id(InputOnlyWindow) + " is an input-only window: it shows no picture\n");
}

} // namespace
