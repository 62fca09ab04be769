// Runs the real executable, as a user or a screen-saver host would start it.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Long enough for a started window to show that it stays up.
constexpr auto SettleTime = 1500ms;
// Only a guard against a hang; a healthy start ends in milliseconds.
constexpr auto ExitGuard = 20s;

class TProcess {
public:
    explicit TProcess(std::vector<std::string> Arguments) {
        Arguments.insert(Arguments.begin(), TUMBLEWISP_EXE);
        std::vector<char*> Argv;
        for (auto& Argument : Arguments) Argv.push_back(Argument.data());
        Argv.push_back(nullptr);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (posix_spawn(&FPid, TUMBLEWISP_EXE, nullptr, nullptr, Argv.data(), environ) != 0) FPid = -1;
    }
    ~TProcess() {
        if (FPid > 0 && !FExited) Kill();
    }

    // The exit status once the process has ended, or nothing while it still runs after Wait.
    std::optional<int> WaitForExit(std::chrono::milliseconds Wait) {
        const auto Deadline = std::chrono::steady_clock::now() + Wait;
        do {
            int Status = 0;
            if (waitpid(FPid, &Status, WNOHANG) == FPid) {
                FExited = true;
                return Status;
            }
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < Deadline);
        return std::nullopt;
    }

    bool StillRunningAfterSettling() { return !WaitForExit(SettleTime).has_value(); }

    void Kill() {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
        FExited = true;
    }

private:
    pid_t FPid = -1;
    bool FExited = false;
};

void ExpectEndsAtOnceWithCodeZero(TProcess& Process, const std::string& What) {
    const auto Status = Process.WaitForExit(ExitGuard);
    ASSERT_TRUE(Status.has_value()) << What << " did not end";
    EXPECT_TRUE(WIFEXITED(*Status)) << What;
    EXPECT_EQ(WEXITSTATUS(*Status), 0) << What;
}

// The started programs get a home, config and runtime folder of their own, so that their
// instance marker meets neither the user's running toy nor another test program's.
class TPrivateHome : public testing::Environment {
public:
    void SetUp() override {
        std::string Template = (std::filesystem::temp_directory_path() / "tumblewisp-home-XXXXXX").string();
        FHome = mkdtemp(Template.data());
        std::filesystem::create_directory(FHome / "runtime");
        std::filesystem::permissions(FHome / "runtime", std::filesystem::perms::owner_all);
        setenv("HOME", FHome.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (FHome / ".config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (FHome / "runtime").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(FHome); }

private:
    std::filesystem::path FHome;
};

const auto* const PrivateHome = testing::AddGlobalTestEnvironment(new TPrivateHome);

std::string Describe(const std::vector<std::string>& Arguments) {
    std::string Text = "tumblewisp";
    for (const auto& Argument : Arguments) Text += " '" + Argument + "'";
    return Text;
}

} // namespace

TEST(Process, PreviewRequestsEndWithoutAWindow) {
    const std::vector<std::vector<std::string>> Commands = {{"/p"}, {"-p"}, {"preview"}, {"/P", "1234"}, {"/p:42"}};
    for (const auto& Arguments : Commands) {
        TProcess Program(Arguments);
        ExpectEndsAtOnceWithCodeZero(Program, Describe(Arguments));
    }
}

TEST(Process, EveryOtherFirstArgumentOpensTheWindow) {
    const std::vector<std::vector<std::string>> Commands = {
        {}, {""}, {"/c"}, {"/C:1234"}, {"-c"}, {"config"}, {"C"}, {"/s"}, {"x"}, {"/"}, {"/s", "/p"}};
    for (const auto& Arguments : Commands) {
        TProcess Program(Arguments);
        EXPECT_TRUE(Program.StillRunningAfterSettling()) << Describe(Arguments);
    }
}

TEST(Process, SecondInstanceEndsAtOnceAndTheFirstGoesOn) {
    TProcess First({});
    ASSERT_TRUE(First.StillRunningAfterSettling());
    for (const auto& Arguments : std::vector<std::vector<std::string>>{{}, {"/c"}, {"/p"}}) {
        TProcess Second(Arguments);
        ExpectEndsAtOnceWithCodeZero(Second, "second " + Describe(Arguments));
    }
    EXPECT_FALSE(First.WaitForExit(0ms).has_value());
}

TEST(Process, KilledInstanceLeavesTheWayFree) {
    TProcess First({});
    ASSERT_TRUE(First.StillRunningAfterSettling());
    First.Kill();
    TProcess Next({});
    EXPECT_TRUE(Next.StillRunningAfterSettling());
}
