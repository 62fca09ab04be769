// SPDX-License-Identifier: MIT
#pragma once
// The request to stop that SIGTERM, SIGINT and SIGHUP make in a program without an event loop,
// for its loops and blocking calls to look at.

// From here on each of the three only sets the request. A blocking call it interrupts fails with
// EINTR rather than resuming, and so does one that began just after the caller last looked: the
// request starts a timer that interrupts it again every tenth of a second.
void CatchStopSignals();
// Whether one of them has come.
bool StopRequested();
