// SPDX-License-Identifier: MIT
#pragma once
// Limits on what a process may use: writes that fail as on a full disk, threads that cannot start.

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// While it lives, the process's soft limit on Resource is Value; the processes it starts inherit it.
class TResourceLimit {
public:
    TResourceLimit(int Resource, rlim_t Value) : FResource(Resource) {
        getrlimit(FResource, &FOld);
        const rlimit Limit{Value, FOld.rlim_max};
        setrlimit(FResource, &Limit);
    }
    ~TResourceLimit() { setrlimit(FResource, &FOld); }
    TResourceLimit(const TResourceLimit&) = delete;
    TResourceLimit& operator=(const TResourceLimit&) = delete;

private:
    int FResource;
    rlimit FOld{};
};

// While it lives, no file of this process grows past Bytes. The signal that such a write raises
// keeps the disposition that the process gave it: the program ignores it at its start, and so
// does the main of the window tests; a child that runs the real program does not inherit a change.
class TFileSizeLimit : public TResourceLimit {
public:
    explicit TFileSizeLimit(rlim_t Bytes) : TResourceLimit(RLIMIT_FSIZE, Bytes) {}
};

// Runs Body in a child process under the limit and returns its result as the child's exit
// status, or -1 when the child did not exit normally. The child stands for the program, which
// ignores the file-size signal, so that the write fails and Body sees the failure.
inline int RunUnderFileSizeLimit(rlim_t Bytes, const std::function<int()>& Body) {
    const pid_t Child = fork();
    if (Child < 0) return -1;
    if (Child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const TFileSizeLimit Limit(Bytes);
        _exit(Body());
    }
    int Status = 0;
    if (waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status)) return -1;
    return WEXITSTATUS(Status);
}
