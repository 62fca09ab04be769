// SPDX-License-Identifier: MIT
// Test entry for tests that need the application object.

#include "support/RecordingApplication.h"
#include "system/StopSignals.h"

#include <gtest/gtest.h>

int main(int Argc, char** Argv) {
    testing::InitGoogleTest(&Argc, Argv);
    // Windows under test are drawn off-screen: no display needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program does at its start: a write past a file-size limit fails and is reported.
    IgnoreWriteSignals();
    TRecordingApplication Application(Argc, Argv);
    return RUN_ALL_TESTS();
}
