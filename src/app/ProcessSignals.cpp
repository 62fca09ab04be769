// SPDX-License-Identifier: MIT
#include "app/ProcessSignals.h"

#include "system/StopSignals.h"
#include "ui/Application.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A signal handler may do next to nothing: it writes a byte that the event loop then reads.
int SignalPipe[2] = {-1, -1};

void NoteSignal(int) {
    const int SavedErrno = errno;
    const char Byte = 0;
    [[maybe_unused]] const ssize_t Written = write(SignalPipe[1], &Byte, 1);
    errno = SavedErrno;
}

void DrainSignalPipe() {
    char Bytes[64];
    while (read(SignalPipe[0], Bytes, sizeof Bytes) > 0) {
    }
}

} // namespace

TCloseOnSignal::TCloseOnSignal(TApplication& Application) {
    // Without the pipe the signals keep their default action.
    if (pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    FNotifier = std::make_unique<QSocketNotifier>(SignalPipe[0], QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, &Application, [&Application] {
        DrainSignalPipe();
        RunHandler([&Application] { Application.EndOnStopSignal(); });
    });
    struct sigaction Action {};
    Action.sa_handler = NoteSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (const int Signal : StopSignalNumbers) sigaction(Signal, &Action, nullptr);
}

TCloseOnSignal::~TCloseOnSignal() {
    if (!FNotifier) return;
    for (const int Signal : StopSignalNumbers) std::signal(Signal, SIG_DFL);
    FNotifier.reset();
    close(SignalPipe[0]);
    close(SignalPipe[1]);
    SignalPipe[0] = SignalPipe[1] = -1;
}
