// SPDX-License-Identifier: MIT
#pragma once
// Device nodes of the test's own, made in its folder: stand-ins for /dev/null and /dev/zero that a
// faulty writer may replace without harming the system's. Making them needs root.

#include <string>

#include <sys/stat.h>
#include <sys/sysmacros.h>

inline bool MakeNullDevice(const std::string& Path) {
    return mknod(Path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

inline bool MakeZeroDevice(const std::string& Path) {
    return mknod(Path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
}
