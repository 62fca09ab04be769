// SPDX-License-Identifier: MIT
#pragma once
// How the program meets the signals that a shell, a session or a resource limit sends it.

#include <QSocketNotifier>

#include <memory>

class QWidget;

// A write past the file-size limit then fails with an error that the writer reports, instead of
// killing the program in the middle of a save.
void IgnoreFileSizeSignal();

// While it lives, SIGTERM, SIGINT and SIGHUP (a kill, Ctrl+C, a logout) close the window as its
// close box does: the settings are saved and the program ends with 0.
class TCloseOnSignal {
public:
    explicit TCloseOnSignal(QWidget& Window);
    ~TCloseOnSignal();
    TCloseOnSignal(const TCloseOnSignal&) = delete;
    TCloseOnSignal& operator=(const TCloseOnSignal&) = delete;

private:
    std::unique_ptr<QSocketNotifier> FNotifier;
};
