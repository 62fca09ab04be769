// SPDX-License-Identifier: MIT
#include "saver/Saver.h"

#include "base/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>

namespace {

// Runs the saver as one loop on one thread. Each pass handles the output's events, draws a frame
// if one is due, then sleeps in poll until the next is due, the connection has something to read
// or a stop signal arrives. The signals come as a readable descriptor, so a wait and a frame being
// shown can both notice them.
constexpr std::chrono::milliseconds TickInterval(Scene::TickInterval);

// Whether Descriptor has something to read, without waiting.
bool Readable(int Descriptor) {
    pollfd Watched{Descriptor, POLLIN, 0};
    return poll(&Watched, 1, 0) > 0 && (Watched.revents & POLLIN) != 0;
}

} // namespace

int WatchStopSignals() {
    sigset_t Signals;
    sigemptyset(&Signals);
    sigaddset(&Signals, SIGTERM);
    sigaddset(&Signals, SIGINT);
    // Blocking comes first: an unblocked SIGTERM would take its default action and end the process
    // instead of waiting in the descriptor.
    if (pthread_sigmask(SIG_BLOCK, &Signals, nullptr) != 0) throw Exception("cannot block SIGTERM and SIGINT");
    const int Descriptor = signalfd(-1, &Signals, SFD_CLOEXEC);
    if (Descriptor < 0) throw Exception(std::string("cannot watch for SIGTERM and SIGINT: ") + std::strerror(errno));
    return Descriptor;
}

TSaver::TSaver(const TSceneSettings& Settings, bool ShowFps, TXOutput& Output)
    : FScene(Settings, ShowFps), FOutput(Output) {}

int TSaver::Run(int StopSignals) {
    using TClock = std::chrono::steady_clock;
    pollfd Watched[] = {{FOutput.ConnectionFd(), POLLIN, 0}, {StopSignals, POLLIN, 0}};
    TClock::time_point Due = TClock::now();
    while (FOutput.HandleEvents()) {
        if (TClock::now() >= Due) {
            Frame([StopSignals] { return Readable(StopSignals); });
            // A late frame puts the next one off rather than hurrying to catch up.
            Due = std::max(Due + TickInterval, TClock::now());
        }
        // Every frame, however long it took, is followed by a look at the signals.
        const auto Wait = std::chrono::ceil<std::chrono::milliseconds>(Due - TClock::now());
        // The wait is rounded up so that poll doesn't wake just before Due and spin, and is held
        // at 0 or more because a negative timeout would wait without end.
        if (poll(Watched, std::size(Watched), static_cast<int>(std::max<int64_t>(Wait.count(), 0))) < 0 && errno != EINTR)
            throw Exception(std::string("poll failed: ") + std::strerror(errno));
        // Nothing reads the signal from the descriptor, so one that cut a frame short is still
        // seen here.
        if (Watched[1].revents & POLLIN) break;
    }
    return 0;
}

void TSaver::Frame(const TStopCheck& Stopped) {
    const TSceneLayout& Layout = FScene.Tick(FOutput.Width(), FOutput.Height());
    FScene.Paint(FOutput.Box(Layout));
    FOutput.Show(Layout, FScene.Overlay(), Stopped);
}
