// SPDX-License-Identifier: MIT
#include "system/StopSignals.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <sys/time.h>

namespace {

constexpr suseconds_t InterruptInterval = 100'000;  // microseconds
volatile std::sig_atomic_t Requested = 0;

void Request(int) {
    const int SavedErrno = errno;
    Requested = 1;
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

void CatchStopSignals() {
    Handle(SIGALRM, Interrupt);
    for (const int Signal : {SIGTERM, SIGINT, SIGHUP}) Handle(Signal, Request);
}

bool StopRequested() {
    return Requested != 0;
}
