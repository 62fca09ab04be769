// SPDX-License-Identifier: MIT
#pragma once
// The real tumblewisp-render in a child process that the test can watch and signal, with a
// private home and its error output kept for the test to read.

#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "support/TestUser.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class TRendererProcess {
public:
    // The process waits before it runs the renderer until Release, so that the test knows its id
    // first. Its standard output goes to Output, or to /dev/null when that is -1. Run as the user As,
    // it runs a copy of the renderer in its home, which that user owns.
    explicit TRendererProcess(const std::vector<std::string>& Arguments, int Output = -1, const TTestUser* As = nullptr)
        : FErrors(std::tmpfile()) {
        std::vector<std::string> Texts{As ? CopyFor(*As) : RENDER_EXE};
        Texts.insert(Texts.end(), Arguments.begin(), Arguments.end());
        const std::vector<char*> Argv = ExecPointers(Texts);
        std::vector<std::string> Variables = ChildEnvironment({{"HOME", FHome.Path()},
                                                               {"XDG_CONFIG_HOME", FHome.Path() + "/config"},
                                                               {"XDG_RUNTIME_DIR", FHome.Path() + "/runtime"}});
        const std::vector<char*> Environment = ExecPointers(Variables);
        int Hold[2];
        if (FErrors == nullptr || pipe2(Hold, O_CLOEXEC) != 0) return;
        FPid = fork();
        if (FPid == 0) {
            dup2(Output >= 0 ? Output : open("/dev/null", O_WRONLY), STDOUT_FILENO);
            dup2(fileno(FErrors), STDERR_FILENO);
            close(Hold[1]);
            if (As && (setgroups(0, nullptr) != 0 || setgid(As->Gid()) != 0 || setuid(As->Uid()) != 0)) _exit(126);
            char Byte;
            while (read(Hold[0], &Byte, 1) < 0 && errno == EINTR) {}
            execve(Argv[0], Argv.data(), Environment.data());
            _exit(127);
        }
        close(Hold[0]);
        FHold = Hold[1];
    }
    ~TRendererProcess() {
        Release();
        if (FPid > 0 && !FStatus) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
        if (FErrors != nullptr) std::fclose(FErrors);
    }
    TRendererProcess(const TRendererProcess&) = delete;
    TRendererProcess& operator=(const TRendererProcess&) = delete;

    pid_t Pid() const { return FPid; }
    void Release() {
        if (FHold >= 0) close(FHold);
        FHold = -1;
    }
    void Signal(int Number) const { kill(FPid, Number); }

    // The wait status once the process has ended; nothing while it still runs after Limit.
    std::optional<int> WaitForExit(std::chrono::milliseconds Limit) {
        if (!FStatus && FPid > 0) FStatus = WaitForChild(FPid, Limit, &FUsage);
        return FStatus;
    }
    // The most memory it held, in bytes, once it has ended.
    int64_t PeakMemory() const { return int64_t{FUsage.ru_maxrss} * 1024; }

    // What it wrote to its error output so far.
    std::string Errors() const {
        std::string Text;
        if (FErrors == nullptr) return "no error file";
        std::rewind(FErrors);
        for (int C; (C = std::fgetc(FErrors)) != EOF;) Text.push_back(static_cast<char>(C));
        return Text;
    }

private:
    std::string CopyFor(const TTestUser& User) const {
        const std::string Copy = FHome.Path() + "/tumblewisp-render";
        std::filesystem::copy_file(RENDER_EXE, Copy);
        // The user's own home, as a real user's is.
        if (chown(FHome.Path().c_str(), User.Uid(), User.Gid()) != 0) throw std::runtime_error("cannot give the home to the user");
        return Copy;
    }

    TTempFolder FHome{"render-home"};
    std::FILE* FErrors;
    pid_t FPid = -1;
    int FHold = -1;
    std::optional<int> FStatus;
    rusage FUsage{};
};

// What Process has written into the files it holds open in Folder, named or not yet named.
inline uintmax_t BytesOpenIn(pid_t Process, const std::string& Folder) {
    uintmax_t Bytes = 0;
    std::error_code Gone;
    for (const std::filesystem::directory_entry& Entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(Process) + "/fd", Gone)) {
        struct stat Status {};
        if (std::filesystem::read_symlink(Entry.path(), Gone).string().starts_with(Folder) && stat(Entry.path().c_str(), &Status) == 0)
            Bytes += static_cast<uintmax_t>(Status.st_size);
    }
    return Bytes;
}

// The exit status of a process that ended by exit, or a text that says it did not.
inline std::string ExitText(const std::optional<int>& Status) {
    if (!Status) return "still running";
    if (WIFSIGNALED(*Status)) return "killed by signal " + std::to_string(WTERMSIG(*Status));
    return "exit " + std::to_string(WEXITSTATUS(*Status));
}
