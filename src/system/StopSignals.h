// SPDX-License-Identifier: MIT
#pragma once
// The signals every program here meets alike, and the request to stop that SIGTERM, SIGINT and
// SIGHUP make in a program without an event loop, for its loops and blocking calls to look at.

#include <csignal>

// The signals that ask a program to stop: a kill, Ctrl+C in the terminal, a logout.
inline constexpr int StopSignalNumbers[] = {SIGTERM, SIGINT, SIGHUP};

// Set up by each program as it starts: a write past a file-size limit or into a closed pipe then
// fails with an error that the writer reports, instead of killing the program.
void IgnoreWriteSignals();

// From here on each of the three only sets the request. A blocking call it interrupts fails with
// EINTR rather than resuming, and so does one that began just after the caller last looked: the
// request starts a timer that interrupts it again every tenth of a second.
void CatchStopSignals();
// Whether one of them has come.
bool StopRequested();
