// SPDX-License-Identifier: MIT
#pragma once
// A small file read whole, as the programs read the files a user names or keeps.

#include <optional>
#include <string>

#include <sys/types.h>

// A missing file reads as empty. Anything but a regular file of at most Largest bytes gives
// nothing, without blocking: a FIFO or a device is never read. Failure says why it was not read
// ("No such file or directory" beside the empty text of a missing one).
std::optional<std::string> ReadWholeFile(const std::string& Path, off_t Largest, std::string& Failure);
