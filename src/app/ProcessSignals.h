// SPDX-License-Identifier: MIT
#pragma once
// How the window meets the signals with which a shell or a session asks it to stop.

#include <QSocketNotifier>

#include <memory>

class TApplication;

// While it lives, SIGTERM, SIGINT and SIGHUP (a kill, Ctrl+C, a logout) close the main window as its
// close box does, whatever box is open: the settings are saved when they can be, errors go to
// standard error, and the program ends with 0.
class TCloseOnSignal {
public:
    explicit TCloseOnSignal(TApplication& Application);
    ~TCloseOnSignal();
    TCloseOnSignal(const TCloseOnSignal&) = delete;
    TCloseOnSignal& operator=(const TCloseOnSignal&) = delete;

private:
    std::unique_ptr<QSocketNotifier> FNotifier;
};
