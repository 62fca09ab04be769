// SPDX-License-Identifier: MIT
#pragma once
// Writing the whole of a buffer, however many calls the system takes for it.

#include <cstdint>
#include <span>

#include <sys/uio.h>

// Each writes all it is given, again after a signal that interrupts it, unless that signal asked
// to stop (see StopSignals.h). False, with errno telling why, when the system refuses, takes nothing
// (ENOSPC: the disk has no room left), or a stop request breaks the writing off, whether its signal
// interrupted a call or came while a call was cut short.

// Bytes where the file stands.
bool WriteAll(int Handle, std::span<const uint8_t> Bytes);
// Pieces one after another from Offset on, in as few calls as the system takes; Pieces is used up.
bool WriteAllAt(int Handle, uint64_t Offset, std::span<iovec> Pieces);
