// SPDX-License-Identifier: MIT
#include "app/ProgramStart.h"

// Passes the arguments on unchanged; the process ends with RunProgram's result.
int main(int Argc, char** Argv) {
    return RunProgram(Argc, Argv);
}
