// SPDX-License-Identifier: MIT
#include "saver/Saver.h"

#include "base/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>

namespace {

constexpr std::chrono::milliseconds TickInterval(Scene::TickInterval);
constexpr std::chrono::seconds FpsPeriod(1);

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
    if (pthread_sigmask(SIG_BLOCK, &Signals, nullptr) != 0) throw Exception("cannot block SIGTERM and SIGINT");
    const int Descriptor = signalfd(-1, &Signals, SFD_CLOEXEC);
    if (Descriptor < 0) throw Exception(std::string("cannot watch for SIGTERM and SIGINT: ") + std::strerror(errno));
    return Descriptor;
}

TSaver::TSaver(const TSceneSettings& Settings, bool ShowFps, TXOutput& Output)
    : FSettings(Settings), FShowFps(ShowFps), FOutput(Output) {}

int TSaver::Run(int StopSignals) {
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
        if (poll(Watched, std::size(Watched), static_cast<int>(std::max<int64_t>(Wait.count(), 0))) < 0 && errno != EINTR)
            throw Exception(std::string("poll failed: ") + std::strerror(errno));
        if (Watched[1].revents & POLLIN) break;
    }
    return 0;
}

void TSaver::Frame(const TStopCheck& Stopped) {
    if (FOutput.Width() != FWindowWidth || FOutput.Height() != FWindowHeight) Fit();
    FRun->Tick();
    FRun->Paint(FOutput.Box(FLayout));
    FOutput.Show(FLayout, FShowFps ? FpsText() : std::string(), Stopped);
}

void TSaver::Fit() {
    FWindowWidth = FOutput.Width();
    FWindowHeight = FOutput.Height();
    const TSceneLayout Layout = LayoutFor(FWindowWidth, FWindowHeight);
    const bool SameBox = FRun && Layout.BoxWidth == FLayout.BoxWidth && Layout.BoxHeight == FLayout.BoxHeight;
    FLayout = Layout;
    if (SameBox) return;
    // The balls' places and the worm's fit belong to the old box.
    FRun = std::make_unique<TSceneRun>(FSettings, FLayout.BoxWidth, FLayout.BoxHeight);
    // A frame takes a small part of a tick on one core: a second thread would only add the cost
    // of handing it half the force pass.
    FRun->SetThreadCount(1);
}

std::string TSaver::FpsText() {
    ++FFpsFrames;
    const TClock::time_point Now = TClock::now();
    const std::chrono::duration<double> Elapsed = Now - FFpsStart;
    if (Elapsed >= FpsPeriod) {
        char Text[32];
        std::snprintf(Text, sizeof Text, "FPS: %.1f", FFpsFrames / Elapsed.count());
        FFpsText = Text;
        FFpsStart = Now;
        FFpsFrames = 0;
    }
    return FFpsText;
}
