#pragma once
// The application object: the message loop and the one error report.

#include <QApplication>

class TApplication : public QApplication {
public:
    TApplication(int& Argc, char** Argv);

    // Shows the main window and runs the message loop until that window closes.
    int Run(QWidget& MainWindow);

    // The last net: an error that leaves a handler not run through RunHandler is shown here too.
    bool notify(QObject* Receiver, QEvent* Event) override;

protected:
    virtual void ShowException(const QString& Text);

private:
    friend void ReportException() noexcept;
};

// Reports the error being handled, inside a catch block: its text in a box, and the program goes on.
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
