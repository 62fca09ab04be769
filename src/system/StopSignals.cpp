// SPDX-License-Identifier: MIT
#include "system/StopSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <sys/time.h>

namespace {

constexpr suseconds_t InterruptInterval = 100'000;  // microseconds
// Atomic, not only sig_atomic_t: threads other than the one the signal lands on read it too.
std::atomic<bool> Requested = false;
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");

void Request(int) {
    const int SavedErrno = errno;
    Requested = true;
    const itimerval Repeating{{0, InterruptInterval}, {0, InterruptInterval}};
    setitimer(ITIMER_REAL, &Repeating, nullptr);
    errno = SavedErrno;
}

// Its only work is to interrupt.
void Interrupt(int) {}

// Without SA_RESTART: the interrupted call returns.
void Handle(int Signal, void (*Handler)(int)) {
    struct sigaction Action {};
    Action.sa_handler = Handler;
    sigemptyset(&Action.sa_mask);
    sigaction(Signal, &Action, nullptr);
}

} // namespace

void IgnoreWriteSignals() {
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

void CatchStopSignals() {
    Handle(SIGALRM, Interrupt);
    for (const int Signal : StopSignalNumbers) Handle(Signal, Request);
}

bool StopRequested() {
    return Requested;
}
