// Runs the real executable, as a user or a screen-saver host would start it.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Long enough for a started window to show that it stays up.
constexpr auto SettleTime = 1500ms;
// Only a guard against a hang; a healthy start ends in milliseconds.
constexpr auto ExitGuard = 20s;

std::string ReadFile(const std::string& Name) {
    std::ifstream File(Name, std::ios::binary);
    std::stringstream Text;
    Text << File.rdbuf();
    return Text.str();
}

// How a process is started: its arguments after the program's name, variables set (a value) or
// removed (none) on top of this process's environment, and a command that runs the program.
struct TStart {
    std::vector<std::string> Arguments;
    std::map<std::string, std::optional<std::string>> Environment;
    std::vector<std::string> Prefix;
};

class TProcess {
public:
    TProcess(const std::string& Program, const TStart& Start, const std::string& ErrorFile) : FErrorFile(ErrorFile) {
        std::vector<std::string> Command = Start.Prefix;
        Command.push_back(Program);
        Command.insert(Command.end(), Start.Arguments.begin(), Start.Arguments.end());
        std::vector<char*> Argv;
        for (auto& Word : Command) Argv.push_back(Word.data());
        Argv.push_back(nullptr);

        std::map<std::string, std::string> Variables;
        for (char** Entry = environ; *Entry != nullptr; ++Entry) {
            const std::string Text = *Entry;
            const auto Equals = Text.find('=');
            if (Equals != std::string::npos) Variables[Text.substr(0, Equals)] = Text.substr(Equals + 1);
        }
        Variables["QT_QPA_PLATFORM"] = "offscreen";
        for (const auto& [Name, Value] : Start.Environment)
            if (Value)
                Variables[Name] = *Value;
            else
                Variables.erase(Name);
        std::vector<std::string> Lines;
        for (const auto& [Name, Value] : Variables) Lines.push_back(Name + "=" + Value);
        std::vector<char*> Envp;
        for (auto& Line : Lines) Envp.push_back(Line.data());
        Envp.push_back(nullptr);

        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, 2, ErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawnp(&FPid, Argv[0], &Actions, nullptr, Argv.data(), Envp.data()) != 0) FPid = -1;
        posix_spawn_file_actions_destroy(&Actions);
    }
    ~TProcess() {
        if (FPid > 0 && !FExited) Kill();
    }

    pid_t Pid() const { return FPid; }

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

    void Signal(int Number) { kill(FPid, Number); }

    void Kill() {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
        FExited = true;
    }

    // What the process wrote on its standard error so far.
    std::string ErrorOutput() const { return ReadFile(FErrorFile); }

private:
    pid_t FPid = -1;
    bool FExited = false;
    std::string FErrorFile;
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
        char Template[] = "/tmp/tumblewisp-process-XXXXXX";
        ASSERT_NE(mkdtemp(Template), nullptr);
        FFolder = Template;
        fs::copy_file(TUMBLEWISP_EXE, Program());
        fs::create_directory(FFolder + "/run");
        fs::permissions(FFolder + "/run", fs::perms::owner_all);
    }
    void TearDown() override {
        FProcesses.clear();
        fs::remove_all(FFolder);
    }

    std::string Program() const { return FFolder + "/tumblewisp"; }
    std::string SettingsFile() const { return FFolder + "/tumblewisp.INI"; }

    TProcess& Start(TStart How) {
        How.Environment.try_emplace("HOME", FFolder);
        How.Environment.try_emplace("XDG_CONFIG_HOME", FFolder + "/config");
        How.Environment.try_emplace("XDG_RUNTIME_DIR", FFolder + "/run");
        const std::string ErrorFile = FFolder + "/stderr" + std::to_string(FProcesses.size()) + ".txt";
        FProcesses.push_back(std::make_unique<TProcess>(Program(), How, ErrorFile));
        return *FProcesses.back();
    }
    TProcess& Start(std::vector<std::string> Arguments = {}) { return Start(TStart{std::move(Arguments), {}, {}}); }

    static void ExpectEndsAtOnceWithCodeZero(TProcess& Process, const std::string& What) {
        const auto Status = Process.WaitForExit(ExitGuard);
        ASSERT_TRUE(Status.has_value()) << What << " did not end";
        EXPECT_TRUE(WIFEXITED(*Status)) << What << (WIFSIGNALED(*Status) ? " killed by signal " + std::to_string(WTERMSIG(*Status)) : "");
        EXPECT_EQ(WEXITSTATUS(*Status), 0) << What;
    }

    std::string FFolder;
    std::vector<std::unique_ptr<TProcess>> FProcesses;
};

TEST_F(ProcessTest, PreviewRequestsEndWithoutAWindow) {
    const std::vector<std::vector<std::string>> Commands = {{"/p"}, {"-p"}, {"preview"}, {"/P", "1234"}, {"/p:42"}};
    for (const auto& Arguments : Commands) ExpectEndsAtOnceWithCodeZero(Start(Arguments), Describe(Arguments));
}

TEST_F(ProcessTest, EveryOtherFirstArgumentOpensTheWindow) {
    const std::vector<std::vector<std::string>> Commands = {
        {}, {""}, {"/c"}, {"/C:1234"}, {"-c"}, {"config"}, {"C"}, {"/s"}, {"x"}, {"/"}, {"/s", "/p"}};
    for (const auto& Arguments : Commands) {
        TProcess& Program = Start(Arguments);
        EXPECT_TRUE(Program.StillRunningAfterSettling()) << Describe(Arguments);
        Program.Kill();
    }
}

// Only the first argument is read: options that the window library would take are ignored.
TEST_F(ProcessTest, WindowLibraryOptionsAfterTheSwitchChangeNothing) {
    const std::vector<std::vector<std::string>> Commands = {
        {"/s", "-platform", "nowhere"}, {"/c", "-platform", "xcb"}, {"/s", "-stylesheet", "/nonexistent.qss"}};
    for (const auto& Arguments : Commands) {
        TProcess& Program = Start(Arguments);
        EXPECT_TRUE(Program.StillRunningAfterSettling()) << Describe(Arguments);
        Program.Kill();
        EXPECT_EQ(Program.ErrorOutput().find("nonexistent.qss"), std::string::npos) << Program.ErrorOutput();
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
    ASSERT_TRUE(First.StillRunningAfterSettling());
    for (const auto& Arguments : std::vector<std::vector<std::string>>{{}, {"/c"}, {"/p"}})
        ExpectEndsAtOnceWithCodeZero(Start(Arguments), "second " + Describe(Arguments));
    EXPECT_FALSE(First.WaitForExit(0ms).has_value());
}

TEST_F(ProcessTest, SecondInstanceSaysInOneLineThatTheToyIsRunning) {
    TProcess& First = Start();
    ASSERT_TRUE(First.StillRunningAfterSettling());
    for (const auto& Arguments : std::vector<std::vector<std::string>>{{}, {"/p"}}) {
        TProcess& Second = Start(Arguments);
        ExpectEndsAtOnceWithCodeZero(Second, "second " + Describe(Arguments));
        EXPECT_EQ(Second.ErrorOutput(), "Tumblewisp is already running.\n") << Describe(Arguments);
    }
}

TEST_F(ProcessTest, KilledInstanceLeavesTheWayFree) {
    TProcess& First = Start();
    ASSERT_TRUE(First.StillRunningAfterSettling());
    First.Kill();
    EXPECT_TRUE(Start().StillRunningAfterSettling());
}

// The marker lives in the home folder: a start with the same home meets the running instance
// whether or not the desktop's runtime folder is named, and one with another home does not.
TEST_F(ProcessTest, TheHomeFolderDecidesWhichInstancesMeet) {
    TProcess& First = Start(TStart{{}, {{"XDG_RUNTIME_DIR", std::nullopt}}, {}});
    ASSERT_TRUE(First.StillRunningAfterSettling());
    EXPECT_TRUE(fs::exists(FFolder + "/.Tumblewisp.lock"));
    ExpectEndsAtOnceWithCodeZero(Start(TStart{{}, {{"XDG_RUNTIME_DIR", "/run/user/" + std::to_string(getuid())}}, {}}),
                                 "second with the same home");
    char Template[] = "/tmp/tumblewisp-other-home-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    TProcess& Other = Start(TStart{{}, {{"HOME", Template}}, {}});
    EXPECT_TRUE(Other.StillRunningAfterSettling()) << "another home is another user's";
    Other.Kill();
    fs::remove_all(Template);
}

// A kill, Ctrl+C in the terminal and a logout close the window as its close box does.
TEST_F(ProcessTest, EndingSignalsSaveTheSettingsAndEndWithZero) {
    const std::pair<int, const char*> Signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [Number, Name] : Signals) {
        WriteFile(SettingsFile(), "[Settings]\nHeat=250\n");
        TProcess& Program = Start();
        ASSERT_TRUE(Program.StillRunningAfterSettling()) << Name;
        Program.Signal(Number);
        ExpectEndsAtOnceWithCodeZero(Program, Name);
        EXPECT_EQ(ReadFile(SettingsFile()),
                  "[Settings]\nHeat=250\nBallCount=2\nSpeedRange=0\nSizeRange=1\nDamping=0\nGravConst=0\n")
            << Name;
    }
}

// Under a file-size limit the settings cannot be written: the program, as shipped, reports that
// and stays (its error box open) instead of being killed by SIGXFSZ.
TEST_F(ProcessTest, AFileSizeLimitFailsTheSaveWithoutKillingTheProgram) {
    WriteFile(SettingsFile(), "[Settings]\nHeat=250\n");
    TProcess& Program = Start(TStart{{}, {}, {"prlimit", "--fsize=8", "--"}});
    ASSERT_TRUE(Program.StillRunningAfterSettling());
    Program.Signal(SIGTERM);
    const auto Status = Program.WaitForExit(SettleTime);
    if (Status) {
        EXPECT_FALSE(WIFSIGNALED(*Status)) << "killed by signal " << WTERMSIG(*Status);
    }
}
