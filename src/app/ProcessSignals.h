// SPDX-License-Identifier: MIT
#pragma once
// How the program meets the signals that a shell, a session or a resource limit sends it.

#include <QSocketNotifier>

#include <memory>

class TApplication;

// A write past the file-size limit then fails with an error that the writer reports, instead of
// killing the program in the middle of a save.
void IgnoreFileSizeSignal();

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
