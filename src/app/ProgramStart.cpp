// SPDX-License-Identifier: MIT
#include "app/ProgramStart.h"

#include "ui/Application.h"
#include "ui/FrmMain.h"
#include "app/Globals.h"
#include "system/ProgramFiles.h"
#include "system/MemoryBudget.h"
#include "system/StopSignals.h"
#include "app/ProcessSignals.h"
#include "app/RaiseOnRequest.h"
#include "system/RaiseChannel.h"
#include "scene/CommandLine.h"

#include <cstdio>

namespace {

const char* const InstanceName = "Tumblewisp";
const char* const AlreadyRunningText = "Tumblewisp is already running.\n";
const char* const NotBroughtForwardText = "Tumblewisp is already running; its window could not be brought forward.\n";

bool StartsWith(const std::string& Text, const std::string& Prefix) {
    return Text.compare(0, Prefix.size(), Prefix) == 0;
}

// Names the files of this very copy: where they are depends on where it is installed.
std::string Usage() {
    return R"(Usage: tumblewisp [/c | /s | /p]
       tumblewisp --help | --version

Opens a window where a swarm of coloured squares attract and repel each other
in a 3-D box beside a mutating worm. Sliders set the physics; Record and Stop
save what the window shows as a movie. Only one instance runs at a time: a
second start brings its window forward.

Only the first argument is read:
  /c, /s, none        open the window, as any other argument does
  /p                  end at once without a window (a screen saver's preview
                      request; so do -p and any word beginning with p)
  --help              this text
  --version           the version
The screen saver's switches may be written in any letter case.

Files of this copy:
  settings            )" + GetIniFileName() + R"(
  movie               )" + JoinPath({GetMovieFolder(), MovieFileName}) + R"(
  its replay          )" + JoinPath({GetMovieFolder(), ReplayFileName}) + R"(, for tumblewisp-render --replay

More in the manual page: man tumblewisp
)";
}

} // namespace

std::string UpperCaseAscii(std::string Text) {
    for (char& Letter : Text)
        if (Letter >= 'a' && Letter <= 'z') Letter = static_cast<char>(Letter - 'a' + 'A');
    return Text;
}

bool IsPreviewRequest(const std::string& UpperFirstArgument) {
    const std::string& A = UpperFirstArgument;
    if (StartsWith(A, "/C") || StartsWith(A, "-C") || StartsWith(A, "C") || A.empty()) return false;
    return StartsWith(A, "/P") || StartsWith(A, "-P") || StartsWith(A, "P");
}

std::optional<std::string> InformationAsked(const std::string& FirstArgument) {
    if (FirstArgument == "--help") return Usage();
    if (FirstArgument == "--version") return VersionText("tumblewisp");
    return {};
}

int RunProgram(int Argc, char** Argv) {
    // Before the instance check: help and version need no display and answer while the window runs.
    if (const auto Information = InformationAsked(Argc > 1 ? Argv[1] : "")) {
        std::fputs(Information->c_str(), stdout);
        return 0;
    }
    IgnoreWriteSignals();
    UseOneHeap();
    if (IsAlreadyRunning(InstanceName)) {
        const auto Channel = RaiseChannelName(InstanceName);
        const bool BroughtForward = Channel && SendRaiseRequest(*Channel);
        std::fputs(BroughtForward ? AlreadyRunningText : NotBroughtForwardText, stderr);
        return 0;
    }
    const std::string FirstArgument = UpperCaseAscii(Argc > 1 ? Argv[1] : "");
    // Decided before the application object exists, so a preview needs no display.
    if (IsPreviewRequest(FirstArgument)) return 0;
    // Qt would act on options of its own further on (-platform, -reverse, -stylesheet): it gets the name alone.
    int QtArgc = 1;
    char* QtArgv[] = {Argc > 0 ? Argv[0] : const_cast<char*>(InstanceName), nullptr};
    TApplication Application(QtArgc, QtArgv);
    // Heap pages that a failed allocation's handler freed go back to the system before the box is built.
    SetMemoryReleaser(ReleaseFreeMemory);
    TFormBalls FormBalls;
    const TCloseOnSignal CloseOnSignal(Application);
    const TRaiseOnRequest RaiseOnRequest(FormBalls, RaiseChannelName(InstanceName));
    Application.Run(FormBalls);
    return 0;
}
