// SPDX-License-Identifier: MIT
#pragma once
// The guard that lets only one instance run. The program's paths, which the companions share,
// are system/ProgramFiles.h.

#include <string>

// Takes the named single-instance marker for the rest of the process's life;
// true when another running instance already holds it.
bool IsAlreadyRunning(const std::string& SemaphoreName);
