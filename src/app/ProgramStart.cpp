// SPDX-License-Identifier: MIT
#include "app/ProgramStart.h"

#include "app/Application.h"
#include "ui/FrmMain.h"
#include "app/Globals.h"
#include "system/MemoryBudget.h"
#include "app/ProcessSignals.h"
#include "app/RaiseOnRequest.h"
#include "system/RaiseChannel.h"

#include <cstdio>

namespace {

const char* const InstanceName = "Tumblewisp";
const char* const AlreadyRunningText = "Tumblewisp is already running.\n";
const char* const NotBroughtForwardText = "Tumblewisp is already running; its window could not be brought forward.\n";

bool StartsWith(const std::string& Text, const std::string& Prefix) {
    return Text.compare(0, Prefix.size(), Prefix) == 0;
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

int RunProgram(int Argc, char** Argv) {
    IgnoreFileSizeSignal();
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
