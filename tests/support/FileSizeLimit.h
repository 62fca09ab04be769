#pragma once
// Writes that fail as on a full disk: files may not grow past a limit.

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// While it lives, no file of this process grows past Bytes; such a write fails instead of
// killing the process.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t Bytes) {
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &FOld);
        const rlimit Limit{Bytes, FOld.rlim_max};
        setrlimit(RLIMIT_FSIZE, &Limit);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit FOld{};
    void (*FOldHandler)(int);
};

// Runs Body in a child process under the limit and returns its result as the child's exit
// status, or -1 when the child did not exit normally.
inline int RunUnderFileSizeLimit(rlim_t Bytes, const std::function<int()>& Body) {
    const pid_t Child = fork();
    if (Child < 0) return -1;
    if (Child == 0) {
        const TFileSizeLimit Limit(Bytes);
        _exit(Body());
    }
    int Status = 0;
    if (waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status)) return -1;
    return WEXITSTATUS(Status);
}
