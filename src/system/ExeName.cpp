// SPDX-License-Identifier: MIT
#include "system/ExeName.h"

#include <filesystem>

// Resolves the kernel's /proc/self/exe link; a link that cannot be read throws.
std::string ExecutableFileName() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}
