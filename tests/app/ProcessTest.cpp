// SPDX-License-Identifier: MIT
// Runs the real executable, as a user or a screen-saver host would start it.

#include "base/Version.h"
#include "support/ChildProcess.h"
#include "support/FileEvents.h"
#include "support/Files.h"
#include "support/LocalSockets.h"
#include "support/TempFolder.h"
#include "support/TestUser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <poll.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Only a guard against a hang, generous for a busy machine; a healthy start ends in milliseconds.
constexpr auto ExitGuard = 20s;
const char* const SettingsName = "tumblewisp.INI";
const std::string AlreadyRunningLine = "Tumblewisp is already running.\n";
const std::string NotBroughtForwardLine = "Tumblewisp is already running; its window could not be brought forward.\n";

// How a process is started: its arguments after the program's name, variables set (a value) or
// removed (none) on top of this process's environment, a command that runs the program, and
// whether its standard error is a pipe whose reader is gone.
struct TStart {
    std::vector<std::string> Arguments;
    std::map<std::string, std::optional<std::string>> Environment;
    std::vector<std::string> Prefix;
    bool ErrorOutputUnread = false;
};

class TProcess {
public:
    TProcess(const std::string& Program, const TStart& Start, const std::string& OutputFile, const std::string& ErrorFile)
        : FOutputFile(OutputFile), FErrorFile(ErrorFile), FSettingsOpens(fs::path(Program).parent_path().string(), SettingsName, IN_OPEN) {
        std::vector<std::string> Command = Start.Prefix;
        Command.push_back(Program);
        Command.insert(Command.end(), Start.Arguments.begin(), Start.Arguments.end());
        const std::vector<char*> Argv = ExecPointers(Command);
        auto Changes = Start.Environment;
        Changes.try_emplace("QT_QPA_PLATFORM", "offscreen");
        std::vector<std::string> Lines = ChildEnvironment(Changes);
        const std::vector<char*> Envp = ExecPointers(Lines);

        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, 1, OutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int Unread[2] = {-1, -1};
        if (Start.ErrorOutputUnread && pipe2(Unread, O_CLOEXEC) == 0) {
            close(Unread[0]);
            posix_spawn_file_actions_adddup2(&Actions, Unread[1], 2);
        } else {
            posix_spawn_file_actions_addopen(&Actions, 2, ErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        if (posix_spawnp(&FPid, Argv[0], &Actions, nullptr, Argv.data(), Envp.data()) != 0) FPid = -1;
        posix_spawn_file_actions_destroy(&Actions);
        if (Unread[1] >= 0) close(Unread[1]);
    }
    ~TProcess() {
        if (FPid > 0 && !FExited) Kill();
    }

    pid_t Pid() const { return FPid; }

    // The exit status once the process has ended, or nothing while it still runs after Wait.
    std::optional<int> WaitForExit(std::chrono::milliseconds Wait) {
        if (FExited) return FStatus;
        const std::optional<int> Status = WaitForChild(FPid, Wait);
        if (Status) {
            FExited = true;
            FStatus = *Status;
        }
        return Status;
    }

    // Waits until the program has opened its settings file Opens times in all (the first as its
    // window shows) while still running; false when it ends first or the guard runs out.
    bool WaitForSettingsOpens(int Opens) {
        const auto Deadline = std::chrono::steady_clock::now() + ExitGuard;
        while (FSettingsOpens.Count(20ms) < Opens)
            if (WaitForExit(0ms) || std::chrono::steady_clock::now() >= Deadline) return false;
        return !WaitForExit(0ms).has_value();
    }
    // True once the program has shown its window, and still runs.
    bool ReachesItsWindow() { return WaitForSettingsOpens(1); }

    void Signal(int Number) { kill(FPid, Number); }

    void Kill() {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
        FExited = true;
    }

    // What the process wrote on its standard output and standard error so far.
    std::string Output() const { return FileContents(FOutputFile); }
    std::string ErrorOutput() const { return FileContents(FErrorFile); }

private:
    pid_t FPid = -1;
    bool FExited = false;
    int FStatus = 0;
    std::string FOutputFile;
    std::string FErrorFile;
    // The program reads the settings file as its window shows, and again as it saves.
    TFileEvents FSettingsOpens;
};

void WriteFile(const std::string& Name, const std::string& Text) {
    std::ofstream(Name, std::ios::binary) << Text;
}

std::string Describe(const std::vector<std::string>& Arguments) {
    std::string Text = "tumblewisp";
    for (const auto& Argument : Arguments) Text += " '" + Argument + "'";
    return Text;
}

} // namespace

// Each test has a folder of its own: the program's copy lives there, with its settings beside it,
// and the folder is the home folder of every process the test starts.
class ProcessTest : public testing::Test {
protected:
    void SetUp() override {
        FFolder = FTemporary.Path();
        fs::copy_file(TUMBLEWISP_EXE, Program());
        // Read as the window shows, which is how the tests see that it did.
        WriteFile(SettingsFile(), "[Settings]\n");
        fs::create_directory(FFolder + "/run");
        fs::permissions(FFolder + "/run", fs::perms::owner_all);
    }
    void TearDown() override {
        FProcesses.clear();
    }

    std::string Program() const { return FFolder + "/tumblewisp"; }
    std::string SettingsFile() const { return FFolder + "/tumblewisp.INI"; }

    TProcess& Start(TStart How) {
        How.Environment.try_emplace("HOME", FFolder);
        How.Environment.try_emplace("XDG_CONFIG_HOME", FFolder + "/config");
        How.Environment.try_emplace("XDG_RUNTIME_DIR", FFolder + "/run");
        // Where the runtime folder is made when none is named.
        How.Environment.try_emplace("TMPDIR", FFolder);
        const std::string Number = std::to_string(FProcesses.size());
        FProcesses.push_back(std::make_unique<TProcess>(Program(), How, FFolder + "/stdout" + Number + ".txt",
                                                        FFolder + "/stderr" + Number + ".txt"));
        return *FProcesses.back();
    }
    TProcess& Start(std::vector<std::string> Arguments = {}) { return Start(TStart{std::move(Arguments), {}, {}}); }

    static void ExpectEndsAtOnceWithCodeZero(TProcess& Process, const std::string& What) {
        const auto Status = Process.WaitForExit(ExitGuard);
        ASSERT_TRUE(Status.has_value()) << What << " did not end";
        EXPECT_TRUE(WIFEXITED(*Status)) << What << (WIFSIGNALED(*Status) ? " killed by signal " + std::to_string(WTERMSIG(*Status)) : "");
        EXPECT_EQ(WEXITSTATUS(*Status), 0) << What;
    }

    TTempFolder FTemporary{"tumblewisp-process"};
    std::string FFolder;
    std::vector<std::unique_ptr<TProcess>> FProcesses;
};

TEST_F(ProcessTest, PreviewRequestsEndWithoutAWindow) {
    const std::vector<std::vector<std::string>> Commands = {
        {"/p"}, {"-p"}, {"preview"}, {"/P", "1234"}, {"/p:42"}, {"/p", "--help"}};
    for (const auto& Arguments : Commands) {
        TProcess& Program = Start(Arguments);
        ExpectEndsAtOnceWithCodeZero(Program, Describe(Arguments));
        EXPECT_EQ(Program.Output() + Program.ErrorOutput(), "") << Describe(Arguments);
    }
}

TEST_F(ProcessTest, EveryOtherFirstArgumentOpensTheWindow) {
    const std::vector<std::vector<std::string>> Commands = {
        {}, {""}, {"/c"}, {"/C:1234"}, {"-c"}, {"config"}, {"C"}, {"/s"}, {"x"}, {"/"}, {"/s", "/p"},
        {"/s", "--help"}, {"--HELP"}, {"-version"}};
    for (const auto& Arguments : Commands) {
        TProcess& Program = Start(Arguments);
        EXPECT_TRUE(Program.ReachesItsWindow()) << Describe(Arguments);
        Program.Kill();
    }
}

// Only the first argument is read: options that the window library would take are ignored.
TEST_F(ProcessTest, WindowLibraryOptionsAfterTheSwitchChangeNothing) {
    const std::vector<std::vector<std::string>> Commands = {
        {"/s", "-platform", "nowhere"}, {"/c", "-platform", "xcb"}, {"/s", "-stylesheet", "/nonexistent.qss"}};
    for (const auto& Arguments : Commands) {
        TProcess& Program = Start(Arguments);
        EXPECT_TRUE(Program.ReachesItsWindow()) << Describe(Arguments);
        Program.Kill();
        EXPECT_EQ(Program.ErrorOutput().find("nonexistent.qss"), std::string::npos) << Program.ErrorOutput();
    }
}

// Help and version as every program gives them: on standard output, with no display, no marker
// taken and nothing else said, also while the window runs.
TEST_F(ProcessTest, HelpAndVersionArePrintedWithoutADisplay) {
    const std::map<std::string, std::optional<std::string>> NoDisplay = {
        {"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
    const auto Help = [&](const std::string& Text) {
        for (const std::string& Named : {std::string("Usage: tumblewisp"), std::string("/c"), std::string("/s"),
                                         std::string("/p"), SettingsFile(), FFolder + "/tmp.avi",
                                         std::string("man tumblewisp")})
            EXPECT_NE(Text.find(Named), std::string::npos) << "the help does not name " << Named << ":\n" << Text;
    };
    const auto Version = [](const std::string& Text) { EXPECT_EQ(Text, "tumblewisp " TUMBLEWISP_VERSION "\n"); };
    const std::pair<std::vector<std::string>, std::function<void(const std::string&)>> Cases[] = {
        {{"--help"}, Help}, {{"--help", "/s"}, Help}, {{"--version"}, Version}};
    for (const auto& [Arguments, Check] : Cases) {
        TProcess& Program = Start(TStart{Arguments, NoDisplay, {}});
        ExpectEndsAtOnceWithCodeZero(Program, Describe(Arguments));
        Check(Program.Output());
        EXPECT_EQ(Program.ErrorOutput(), "") << Describe(Arguments);
    }
    EXPECT_FALSE(fs::exists(FFolder + "/.Tumblewisp.lock")) << "help or version took the instance marker";
    TProcess& Window = Start();
    ASSERT_TRUE(Window.ReachesItsWindow());
    for (const auto& [Arguments, Check] : Cases) {
        TProcess& Program = Start(TStart{Arguments, NoDisplay, {}});
        ExpectEndsAtOnceWithCodeZero(Program, Describe(Arguments) + " while the window runs");
        Check(Program.Output());
        EXPECT_EQ(Program.ErrorOutput(), "") << Describe(Arguments) << " while the window runs";
    }
}

TEST_F(ProcessTest, WithoutADisplayOneLineSaysSoAndTheProgramEndsWithZero) {
    struct TCase {
        const char* Name;
        std::map<std::string, std::optional<std::string>> Environment;
    };
    const TCase Cases[] = {
        {"no display named", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}},
        {"a display that is not there", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":987"}, {"WAYLAND_DISPLAY", std::nullopt}}},
    };
    for (const TCase& Case : Cases) {
        TProcess& Program = Start(TStart{{}, Case.Environment, {}});
        ExpectEndsAtOnceWithCodeZero(Program, Case.Name);
        EXPECT_EQ(Program.ErrorOutput(), "Tumblewisp cannot open its window: no display is available.\n") << Case.Name;
    }
}

TEST_F(ProcessTest, SecondInstanceEndsAtOnceAndTheFirstGoesOn) {
    TProcess& First = Start();
    ASSERT_TRUE(First.ReachesItsWindow());
    for (const auto& Arguments : std::vector<std::vector<std::string>>{{}, {"/c"}, {"/p"}})
        ExpectEndsAtOnceWithCodeZero(Start(Arguments), "second " + Describe(Arguments));
    EXPECT_FALSE(First.WaitForExit(0ms).has_value());
}

TEST_F(ProcessTest, SecondInstanceSaysInOneLineThatTheToyIsRunning) {
    TProcess& First = Start();
    ASSERT_TRUE(First.ReachesItsWindow());
    for (const auto& Arguments : std::vector<std::vector<std::string>>{{}, {"/p"}}) {
        TProcess& Second = Start(Arguments);
        ExpectEndsAtOnceWithCodeZero(Second, "second " + Describe(Arguments));
        EXPECT_EQ(Second.ErrorOutput(), AlreadyRunningLine) << Describe(Arguments);
    }
}

// Nor is a second start killed by SIGPIPE when no one reads its standard error: its line is lost,
// and it ends with 0 all the same.
TEST_F(ProcessTest, SecondInstanceEndsWithZeroWhenNoOneReadsItsErrorOutput) {
    TProcess& First = Start();
    ASSERT_TRUE(First.ReachesItsWindow());
    ExpectEndsAtOnceWithCodeZero(Start(TStart{{}, {}, {}, true}), "second start, its standard error unread");
}

// The running instance's channel gone, or taken by something else: a second start still ends at
// once, says in one line whether it handed its request on, and the first goes on.
TEST_F(ProcessTest, SecondInstanceEndsAtOnceWhateverHoldsTheChannel) {
    TProcess& First = Start();
    ASSERT_TRUE(First.ReachesItsWindow());
    const std::string Channel = FFolder + "/run/Tumblewisp.socket";
    ASSERT_TRUE(fs::is_socket(Channel)) << "the running instance listens on no channel";
    const TTestUser Other;
    // What holds the name: a listener that accepts nothing, and a connection waiting in its queue.
    struct THeld {
        TSocket Listener;
        TSocket Waiting;
    };
    struct TCase {
        const char* Name;
        std::function<THeld()> Hold;
        std::string Said;
    };
    const TCase Cases[] = {
        {"nothing", [] { return THeld(); }, NotBroughtForwardLine},
        {"a plain file", [&] { std::ofstream(Channel) << "raise\n"; return THeld(); }, NotBroughtForwardLine},
        {"a socket of junk", [&] { return THeld{BoundSocket(Channel), TSocket()}; }, NotBroughtForwardLine},
        // Only the user's own processes can listen in the private folder: the request was handed to
        // one of them, and no answer comes back to say what it did with it.
        {"a socket nobody accepts on", [&] {
             THeld Held{BoundSocket(Channel), TSocket()};
             listen(Held.Listener.Handle(), 4);
             return Held;
         }, AlreadyRunningLine},
        {"a socket whose queue is full", [&] {
             THeld Held{BoundSocket(Channel), TSocket()};
             listen(Held.Listener.Handle(), 0);
             Held.Waiting = ConnectTo(Channel);
             return Held;
         }, NotBroughtForwardLine},
        {"a socket of another user", [&] {
             THeld Held{BoundSocket(Channel), TSocket()};
             if (Other.Exists()) {
                 EXPECT_TRUE(ListenAsUser(Held.Listener, Other.Uid(), Other.Gid(), 4));
             }
             return Held;
         }, NotBroughtForwardLine},
    };
    for (const TCase& Case : Cases) {
        fs::remove_all(Channel);
        const THeld Held = Case.Hold();
        TProcess& Second = Start();
        ExpectEndsAtOnceWithCodeZero(Second, Case.Name);
        EXPECT_EQ(Second.ErrorOutput(), Case.Said) << Case.Name;
    }
    EXPECT_FALSE(First.WaitForExit(0ms).has_value());
}

// Without a runtime folder named, the instances meet in runtime-USER of the temporary folder. One
// that someone planted there is refused and left as it was: the second start then says that it could
// not bring the window forward.
TEST_F(ProcessTest, WithoutARuntimeFolderNamedTheSecondStartStillReachesTheFirst) {
    const TTestUser Other;
    const std::string Fallback = fs::canonical(FFolder).string() + "/runtime-" + getpwuid(geteuid())->pw_name;
    const auto PlantFolder = [&](fs::perms Mode) {
        fs::create_directory(Fallback);
        fs::permissions(Fallback, Mode);
    };
    struct TCase {
        const char* Name;
        std::function<void()> Plant;
        std::string Said;
    };
    const TCase Cases[] = {
        {"nothing there", [] {}, AlreadyRunningLine},
        {"a folder of another user", [&] {
             PlantFolder(fs::perms::owner_all);
             ASSERT_EQ(chown(Fallback.c_str(), Other.Uid(), Other.Gid()), 0);
         }, NotBroughtForwardLine},
        {"a folder others may read", [&] { PlantFolder(fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read); },
         NotBroughtForwardLine},
    };
    const TStart Unnamed{{}, {{"XDG_RUNTIME_DIR", std::nullopt}}, {}};
    for (const TCase& Case : Cases) {
        if (!Other.Exists() && std::string(Case.Name) == "a folder of another user") continue;
        fs::remove_all(Fallback);
        Case.Plant();
        TProcess& First = Start(Unnamed);
        ASSERT_TRUE(First.ReachesItsWindow()) << Case.Name;
        TProcess& Second = Start(Unnamed);
        ExpectEndsAtOnceWithCodeZero(Second, Case.Name);
        EXPECT_EQ(Second.ErrorOutput(), Case.Said) << Case.Name;
        if (Case.Said == NotBroughtForwardLine) {
            EXPECT_TRUE(fs::is_empty(Fallback)) << Case.Name << ": something was made in the planted folder";
        }
        First.Kill();
    }
}

TEST_F(ProcessTest, KilledInstanceLeavesTheWayFree) {
    TProcess& First = Start();
    ASSERT_TRUE(First.ReachesItsWindow());
    First.Kill();
    EXPECT_TRUE(Start().ReachesItsWindow());
}

// The marker lives in the home folder: a start with the same home meets the running instance
// whether or not the desktop's runtime folder is named, and one with another home does not.
TEST_F(ProcessTest, TheHomeFolderDecidesWhichInstancesMeet) {
    TProcess& First = Start(TStart{{}, {{"XDG_RUNTIME_DIR", std::nullopt}}, {}});
    ASSERT_TRUE(First.ReachesItsWindow());
    EXPECT_TRUE(fs::exists(FFolder + "/.Tumblewisp.lock"));
    ExpectEndsAtOnceWithCodeZero(Start(TStart{{}, {{"XDG_RUNTIME_DIR", "/run/user/" + std::to_string(getuid())}}, {}}),
                                 "second with the same home");
    const TTempFolder OtherHome{"tumblewisp-other-home"};
    TProcess& Other = Start(TStart{{}, {{"HOME", OtherHome.Path()}}, {}});
    EXPECT_TRUE(Other.ReachesItsWindow()) << "another home is another user's";
    Other.Kill();
}

// A kill, Ctrl+C in the terminal and a logout close the window as its close box does.
TEST_F(ProcessTest, EndingSignalsSaveTheSettingsAndEndWithZero) {
    const std::pair<int, const char*> Signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [Number, Name] : Signals) {
        WriteFile(SettingsFile(), "[Settings]\nHeat=250\n");
        TProcess& Program = Start();
        ASSERT_TRUE(Program.ReachesItsWindow()) << Name;
        Program.Signal(Number);
        ExpectEndsAtOnceWithCodeZero(Program, Name);
        EXPECT_EQ(FileContents(SettingsFile()),
                  "[Settings]\nHeat=250\nBallCount=2\nSpeedRange=0\nSizeRange=1\nDamping=0\nGravConst=0\n")
            << Name;
    }
}

// Under a file-size limit the settings cannot be written: the program, as shipped, reports that
// (on standard error, as a stop signal started the save) and ends with 0 instead of being killed
// by SIGXFSZ.
TEST_F(ProcessTest, AFileSizeLimitFailsTheSaveWithoutKillingTheProgram) {
    WriteFile(SettingsFile(), "[Settings]\nHeat=250\n");
    TProcess& Program = Start(TStart{{}, {}, {"prlimit", "--fsize=8", "--"}});
    ASSERT_TRUE(Program.ReachesItsWindow());
    Program.Signal(SIGTERM);
    ExpectEndsAtOnceWithCodeZero(Program, "SIGTERM under a file-size limit");
}
