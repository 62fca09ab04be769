#pragma once
// The application object: the message loop and the error report at its top.

#include <QApplication>

class TApplication : public QApplication {
public:
    TApplication(int& Argc, char** Argv);

    // Shows the main window and runs the message loop until that window closes.
    int Run(QWidget& MainWindow);

    // Any error that leaves an event handler is shown here, and the program goes on.
    bool notify(QObject* Receiver, QEvent* Event) override;

protected:
    virtual void ShowException(const QString& Text);
};
