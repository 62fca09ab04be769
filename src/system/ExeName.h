// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The full file name of the running executable, as the system reports it.
std::string ExecutableFileName();
