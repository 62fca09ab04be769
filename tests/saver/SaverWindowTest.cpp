// The real saver on a real X server, watched from another client as XScreenSaver would.

#include <gtest/gtest.h>

#include "SaverProcess.h"
// After the test framework: Xlib's macros (None, Status, Bool) would clash with its names.
#include "XTestWindow.h"

#include <cstdio>
#include <cstring>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;

// A lively swarm that fills its box quickly; seeded, so a failure can be looked at again.
const std::vector<std::string> Lively = {"-count", "400", "-size", "20", "-speed", "30", "-seed", "11"};
// Enough for several 55 ms ticks even on a busy machine.
constexpr auto SettleTime = 1500ms;
constexpr auto BetweenShots = 600ms;
// Only a guard against a hang; a healthy saver ends within one tick.
constexpr auto ExitGuard = 10s;

std::string Id(Window Shown) {
    char Text[32];
    std::snprintf(Text, sizeof Text, "0x%lx", Shown);
    return Text;
}

std::vector<std::string> With(std::vector<std::string> Arguments, const std::vector<std::string>& More) {
    Arguments.insert(Arguments.end(), More.begin(), More.end());
    return Arguments;
}

void ExpectEndsWithZero(TSaverProcess& Saver, const std::string& What) {
    const auto Ended = Saver.WaitForExit(ExitGuard);
    ASSERT_TRUE(Ended.has_value()) << What << ": still running";
    ASSERT_TRUE(WIFEXITED(*Ended)) << What << ": ended by signal " << WTERMSIG(*Ended);
    EXPECT_EQ(WEXITSTATUS(*Ended), 0) << What;
    EXPECT_EQ(Saver.ErrorOutput(), "") << What;
}

// What a window that shows the swarm looks like: much of it lit, in many colours.
void ExpectSwarm(const TShot& Shot) {
    const int Area = Shot.Width * Shot.Height;
    EXPECT_GT(Shot.LitPixels(), Area / 20) << Shot.Width << "x" << Shot.Height;
    EXPECT_GT(Shot.Colours(), 100u);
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
    std::this_thread::sleep_for(SettleTime);
    const TShot First = TakeShot(FDisplay, Given);
    std::this_thread::sleep_for(BetweenShots);
    const TShot Second = TakeShot(FDisplay, Given);
    ExpectSwarm(First);
    EXPECT_NE(First.Pixels, Second.Pixels);
    // The box is the window's own size: its far quarters hold balls too.
    EXPECT_GT(First.LitPixelsFrom(960, 0), 1000);
    EXPECT_GT(First.LitPixelsFrom(0, 540), 1000);
    Saver.Signal(SIGTERM);
    ExpectEndsWithZero(Saver, "after SIGTERM");
}

TEST_F(SaverWindowTest, EndsWithZeroOnSigint) {
    const Window Given = CreateTestWindow(FDisplay, 320, 240);
    TSaverProcess Saver(With(Lively, {"-window-id", Id(Given)}));
    std::this_thread::sleep_for(SettleTime);
    Saver.Signal(SIGINT);
    ExpectEndsWithZero(Saver, "after SIGINT");
}

TEST_F(SaverWindowTest, TheScreenSaverWindowVariableWinsOverRoot) {
    const Window Given = CreateTestWindow(FDisplay, 400, 300);
    TSaverProcess Saver(With(Lively, {"-root"}), {{"XSCREENSAVER_WINDOW", std::to_string(Given)}});
    std::this_thread::sleep_for(SettleTime);
    ExpectSwarm(TakeShot(FDisplay, Given));
    Saver.Signal(SIGTERM);
    ExpectEndsWithZero(Saver, "after SIGTERM");
}

// Resizes a window as a window manager would and gives the saver time to follow.
void ResizeAndSettle(Display* Display, Window Resized, int Width, int Height) {
    XResizeWindow(Display, Resized, Width, Height);
    XSync(Display, False);
    std::this_thread::sleep_for(SettleTime);
}

TEST_F(SaverWindowTest, FollowsAResizeBothWays) {
    const Window Given = CreateTestWindow(FDisplay, 640, 480);
    TSaverProcess Saver(With(Lively, {"-window-id", Id(Given)}));
    std::this_thread::sleep_for(SettleTime);
    ResizeAndSettle(FDisplay, Given, 1500, 1000);
    const TShot Larger = TakeShot(FDisplay, Given);
    ASSERT_EQ(Larger.Width, 1500);
    ExpectSwarm(Larger);
    EXPECT_GT(Larger.LitPixelsFrom(640, 480), 5000) << "nothing drawn beyond the old size";

    ResizeAndSettle(FDisplay, Given, 200, 150);
    ExpectSwarm(TakeShot(FDisplay, Given));
    Saver.Signal(SIGTERM);
    ExpectEndsWithZero(Saver, "after SIGTERM");
}

TEST_F(SaverWindowTest, EndsWithZeroWhenItsWindowIsDestroyed) {
    const Window Given = CreateTestWindow(FDisplay, 640, 480);
    TSaverProcess Saver(With(Lively, {"-window-id", Id(Given)}));
    std::this_thread::sleep_for(SettleTime);
    XDestroyWindow(FDisplay, Given);
    XSync(FDisplay, False);
    ExpectEndsWithZero(Saver, "after the window was destroyed");
}

TEST_F(SaverWindowTest, DrawsOnTheRootWindow) {
    TSaverProcess Saver(With(Lively, {"-root"}));
    std::this_thread::sleep_for(SettleTime);
    const Window Root = DefaultRootWindow(FDisplay);
    const TShot First = TakeShot(FDisplay, Root);
    std::this_thread::sleep_for(BetweenShots);
    ExpectSwarm(First);
    EXPECT_NE(First.Pixels, TakeShot(FDisplay, Root).Pixels);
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

TEST_F(SaverWindowTest, WithoutATargetOpensAWindowOfItsOwn) {
    TSaverProcess Saver(Lively);
    std::this_thread::sleep_for(SettleTime);
    const Window Own = FindWindowNamed(FDisplay, "tumblewisp-saver");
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
    std::this_thread::sleep_for(SettleTime);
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
        TFailureRow{"BadScreenSaverWindow", {}, {{"XSCREENSAVER_WINDOW", "0xZZ"}},
                    "XSCREENSAVER_WINDOW takes a window id, decimal or hexadecimal after 0x, not \"0xZZ\""},
        TFailureRow{"NoSuchWindow", {"-window-id", "0x1fffffff"}, {}, "there is no window 0x1fffffff"},
        TFailureRow{"NoDisplay", {"-root"}, {{"DISPLAY", ""}}, "cannot open display \"\""}),
    [](const testing::TestParamInfo<TFailureRow>& Info) { return std::string(Info.param.Name); });

// A private X server that the test can take away; DISPLAY's number once it is ready.
class TPrivateServer {
public:
    TPrivateServer() {
        int Ready[2];
        if (pipe(Ready) != 0) return;
        const std::string Fd = std::to_string(Ready[1]);
        char* const Argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>(Fd.c_str()),
                              const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
        if (posix_spawnp(&FPid, "Xvfb", nullptr, nullptr, Argv, environ) != 0) FPid = -1;
        close(Ready[1]);
        char Number[16] = {};
        if (FPid > 0 && read(Ready[0], Number, sizeof Number - 1) > 0) FDisplay = ":" + std::string(Number, std::strcspn(Number, "\n"));
        close(Ready[0]);
    }
    ~TPrivateServer() { Stop(); }

    const std::string& Name() const { return FDisplay; }
    void Stop() {
        if (FPid <= 0) return;
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

private:
    pid_t FPid = -1;
    std::string FDisplay;
};

TEST(SaverServerTest, AServerThatGoesAwayEndsItWithAMessageNotACrash) {
    TPrivateServer Server;
    if (Server.Name().empty()) GTEST_SKIP() << "could not start a private Xvfb";
    TSaverProcess Saver(With(Lively, {"-root"}), {{"DISPLAY", Server.Name()}});
    std::this_thread::sleep_for(SettleTime);
    Server.Stop();
    const auto Ended = Saver.WaitForExit(ExitGuard);
    ASSERT_TRUE(Ended.has_value()) << "still running";
    ASSERT_TRUE(WIFEXITED(*Ended)) << "ended by signal " << WTERMSIG(*Ended);
    EXPECT_EQ(WEXITSTATUS(*Ended), 1);
    EXPECT_EQ(Saver.ErrorOutput(), "tumblewisp-saver: lost the connection to the X server\n");
}

} // namespace
