// SPDX-License-Identifier: MIT
#pragma once
// The application object: the message loop and the one error report.

#include <QApplication>
#include <QPointer>
#include <QString>

#include <functional>

class TApplication : public QApplication {
public:
    TApplication(int& Argc, char** Argv);

    // Shows the main window and runs the message loop until that window closes; nothing else ends it.
    int Run(QWidget& MainWindow);

    // The last net: an error that leaves a handler not run through RunHandler is shown here too.
    bool notify(QObject* Receiver, QEvent* Event) override;

    // Ends the program as a stop signal asks, whatever is on screen: the open boxes close, the main
    // window closes as its close box does, and from then on errors go to standard error, not to a box.
    void EndOnStopSignal();

protected:
    virtual void ShowException(const QString& Text);

private:
    friend void ReportException() noexcept;
    // The executable's name, which titles the error boxes.
    const QString FTitle;
    QPointer<QWidget> FMainWindow;
    bool FShowingError = false;
    // A stop signal came: no one may be there to press OK.
    bool FStopping = false;
};

// Called first when an allocation fails, before the report needs memory for its box: whoever holds
// much memory (the recorded frames) can give some back. It must not raise an error itself.
void SetMemoryReleaser(std::function<void()> Release);

// Reports the error being handled, inside a catch block: its text in a box (on standard error once a
// stop signal has come), and the program goes on.
// For a failed allocation, memory is given back first and the text is one prepared beforehand.
void ReportException() noexcept;

// The same for a handler that runs inside a paint, where no box may open: the report follows
// as soon as the paint is over.
void ReportExceptionLater() noexcept;

// Runs one of our handlers; an error it raises is reported at its edge and never unwinds through
// the window library's frames, which are not written for it.
template <typename THandler>
void RunHandler(THandler&& Handler) noexcept {
    try {
        Handler();
    } catch (...) {
        ReportException();
    }
}

// A slot that runs Object's Handler through RunHandler.
template <typename T>
auto Guarded(T* Object, void (T::*Handler)()) {
    return [Object, Handler] { RunHandler([&] { (Object->*Handler)(); }); };
}
