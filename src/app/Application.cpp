#include "Application.h"

#include <QMessageBox>
#include <QWindow>

#include <exception>

TApplication::TApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

int TApplication::Run(QWidget& MainWindow) {
    MainWindow.show();
    // Qt does not count a tool window as the last window: end the loop when it hides on close.
    connect(MainWindow.windowHandle(), &QWindow::visibleChanged, this, [](bool Visible) {
        if (!Visible) QCoreApplication::quit();
    });
    return exec();
}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception& Error) {
        ShowException(QString::fromLocal8Bit(Error.what()));
    }
    return false;
}

void TApplication::ShowException(const QString& Text) {
    QMessageBox::critical(activeWindow(), applicationName(), Text);
}
