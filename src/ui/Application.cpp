// SPDX-License-Identifier: MIT
#include "ui/Application.h"

#include <QDialog>
#include <QIcon>
#include <QMessageBox>
#include <QScopeGuard>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

const char* const UnknownErrorText = "Unknown error";
// The desktop entry's id: the window's class on X11 and its app id on Wayland, so that a dock ties
// the window to its launcher.
const char* const DesktopId = "org.tumblewisp.Tumblewisp";
// The installed icon's sizes, built into the program so that a run from the build folder has them too.
const char* const IconFiles[] = {":/icons/icon-48.png", ":/icons/icon-256.png"};
// Prepared before it is needed: a copy of it needs no memory.
const QString OutOfMemoryText = QStringLiteral("Out of memory");

// Kept untouched and freed when an allocation fails, so that the box can be built; taken again after.
constexpr std::size_t MemoryReserveSize = 8 << 20;
std::unique_ptr<char[]> MemoryReserve;
std::function<void()> MemoryReleaser;

void TakeMemoryReserve() {
    if (!MemoryReserve) MemoryReserve.reset(new (std::nothrow) char[MemoryReserveSize]);
}

void ReleaseMemory() {
    MemoryReserve.reset();
    if (MemoryReleaser) MemoryReleaser();
}

QString ErrorText() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        ReleaseMemory();
        return OutOfMemoryText;
    } catch (const std::exception& Error) {
        return QString::fromLocal8Bit(Error.what());
    } catch (...) {
        return UnknownErrorText;
    }
}

void PrintError(const QString& Text) {
    std::fprintf(stderr, "%s\n", Text.toLocal8Bit().constData());
}

const char* const NoDisplayText = "Tumblewisp cannot open its window: no display is available.\n";

// What the window library said while it started, passed on once it has started.
struct THeldMessage {
    QtMsgType Type;
    std::string Category;
    QString Text;
};
std::vector<THeldMessage> HeldMessages;
QtMessageHandler PreviousHandler = nullptr;

// The library ends the process with an abort when no display can be reached: say so in one line
// instead of its several, and end as every other path does, with 0.
void HoldStartMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
    if (Type == QtFatalMsg) {
        std::fputs(NoDisplayText, stderr);
        std::_Exit(0);
    }
    HeldMessages.push_back({Type, Context.category ? Context.category : "", Text});
}

int HoldStartMessages(int& Argc) {
    PreviousHandler = qInstallMessageHandler(HoldStartMessage);
    return Argc;
}

void PassOnStartMessages() {
    qInstallMessageHandler(PreviousHandler);
    for (const THeldMessage& Message : HeldMessages) {
        const QMessageLogger Logger(nullptr, 0, nullptr, Message.Category.c_str());
        switch (Message.Type) {
        case QtDebugMsg: Logger.debug("%s", qUtf8Printable(Message.Text)); break;
        case QtInfoMsg: Logger.info("%s", qUtf8Printable(Message.Text)); break;
        default: Logger.warning("%s", qUtf8Printable(Message.Text)); break;
        }
    }
    HeldMessages.clear();
}

} // namespace

TApplication::TApplication(int& Argc, char** Argv)
    : QApplication((HoldStartMessages(Argc), Argc), Argv), FTitle(applicationName()) {
    PassOnStartMessages();
    TakeMemoryReserve();
    // The main window's hiding alone ends the loop (Run): no other window's closing counts.
    setQuitOnLastWindowClosed(false);
    // Before the first window exists, which takes its class from the application's name.
    setApplicationName(DesktopId);
    setDesktopFileName(DesktopId);
    QIcon Icon;
    for (const char* File : IconFiles) Icon.addFile(File);
    setWindowIcon(Icon);
}

int TApplication::Run(QWidget& MainWindow) {
    FMainWindow = &MainWindow;
    MainWindow.show();
    // The loop ends when the main window hides on close, whatever other window is still open.
    connect(MainWindow.windowHandle(), &QWindow::visibleChanged, this, [](bool Visible) {
        if (!Visible) QCoreApplication::quit();
    });
    return exec();
}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        ReportException();
    }
    return false;
}

void TApplication::ShowException(const QString& Text) {
    // One box at a time: a timer that fails on every tick would otherwise stack boxes without end.
    if (FShowingError) {
        PrintError(Text);
        return;
    }
    FShowingError = true;
    const auto Shown = qScopeGuard([this] { FShowingError = false; });
    // Owned by the main window whatever has the focus, so that it stays a dialog of this program.
    QMessageBox::critical(FMainWindow, FTitle, Text);
    // A stop signal closed the box, perhaps before anyone read it.
    if (FStopping) PrintError(Text);
}

void TApplication::EndOnStopSignal() {
    FStopping = true;
    // Each box's own loop ends once this handler returns, and the code that opened it goes on.
    for (QWidget* Window : topLevelWidgets())
        if (auto* Box = qobject_cast<QDialog*>(Window); Box != nullptr && Box->isVisible()) Box->reject();
    // A close already under way (a box of its own was open) finishes by itself.
    if (FMainWindow) FMainWindow->close();
}

void SetMemoryReleaser(std::function<void()> Release) {
    MemoryReleaser = std::move(Release);
}

void ReportException() noexcept {
    try {
        const QString Text = ErrorText();
        auto* Application = dynamic_cast<TApplication*>(QCoreApplication::instance());
        if (Application != nullptr && !Application->FStopping)
            Application->ShowException(Text);
        else
            PrintError(Text);
        TakeMemoryReserve();
    } catch (...) {
        // Even the report failed: a fixed line needs nothing more.
        std::fputs("Tumblewisp: an error could not be reported.\n", stderr);
    }
}

void ReportExceptionLater() noexcept {
    try {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [Error = std::current_exception()] { RunHandler([&] { std::rethrow_exception(Error); }); },
            Qt::QueuedConnection);
    } catch (...) {
        ReportException();
    }
}
