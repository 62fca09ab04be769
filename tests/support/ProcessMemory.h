// SPDX-License-Identifier: MIT
#pragma once
// How much memory this process holds, as the system counts it.

#include <cstdint>
#include <fstream>

#include <unistd.h>

// The bytes of this process's pages that are in memory.
inline int64_t ResidentBytes() {
    std::ifstream Statm("/proc/self/statm");
    int64_t Pages = 0, Resident = 0;
    Statm >> Pages >> Resident;
    return Resident * sysconf(_SC_PAGESIZE);
}
