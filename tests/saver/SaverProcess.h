// SPDX-License-Identifier: MIT
#pragma once
// The real tumblewisp-saver, started as XScreenSaver starts a hack, with a private home and its
// output and error output kept for the test to read.

#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/TempFolder.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Arguments followed by More.
inline std::vector<std::string> With(std::vector<std::string> Arguments, const std::vector<std::string>& More) {
    Arguments.insert(Arguments.end(), More.begin(), More.end());
    return Arguments;
}

class TSaverProcess {
public:
    // Changes maps variables to new values; an empty value removes the variable. A copy of
    // Settings, when named, lies beside the program as the settings it starts from.
    explicit TSaverProcess(std::vector<std::string> Arguments, std::map<std::string, std::string> Changes = {},
                           const std::string& Settings = "") {
        Changes.try_emplace("HOME", FHome);
        Changes.try_emplace("XDG_CONFIG_HOME", FHome + "/config");
        Changes.try_emplace("XDG_RUNTIME_DIR", FHome + "/runtime");
        std::map<std::string, std::optional<std::string>> Variables;
        for (const auto& [Name, Value] : Changes)
            Variables[Name] = Value.empty() ? std::nullopt : std::optional<std::string>(Value);
        std::vector<std::string> Environment = ChildEnvironment(Variables);

        // A copy alone in the test's folder: unless Settings are named, no settings beside it, so
        // the options given and the sliders' lowest positions are all that count.
        const std::string Program = FHome + "/tumblewisp-saver";
        std::filesystem::copy_file(SAVER_EXE, Program);
        if (!Settings.empty()) std::filesystem::copy_file(Settings, FHome + "/tumblewisp.INI");
        Arguments.insert(Arguments.begin(), Program);
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, OutputFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, ErrorFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        const std::vector<char*> Argv = ExecPointers(Arguments);
        const std::vector<char*> Envp = ExecPointers(Environment);
        if (posix_spawn(&FPid, Program.c_str(), &Actions, nullptr, Argv.data(), Envp.data()) != 0) FPid = -1;
        posix_spawn_file_actions_destroy(&Actions);
    }

    ~TSaverProcess() {
        if (FPid > 0 && !FStatus) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
    }

    bool Started() const { return FPid > 0; }
    pid_t Pid() const { return FPid; }
    void Signal(int Number) { kill(FPid, Number); }

    // The wait status once the process has ended; nothing while it still runs after Wait.
    std::optional<int> WaitForExit(std::chrono::milliseconds Wait) {
        if (!FStatus) FStatus = WaitForChild(FPid, Wait);
        return FStatus;
    }

    std::string Output() const { return FileContents(OutputFile()); }
    std::string ErrorOutput() const { return FileContents(ErrorFile()); }

private:
    std::string OutputFile() const { return FHome + "/stdout"; }
    std::string ErrorFile() const { return FHome + "/stderr"; }

    TTempFolder FTemporary{"saver-test"};
    std::string FHome = FTemporary.Path();
    pid_t FPid = -1;
    std::optional<int> FStatus;
};
