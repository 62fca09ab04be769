// SPDX-License-Identifier: MIT
#include "base/Errors.h"
#include "support/RecordingApplication.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <QMessageBox>

#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

class TFailingObject : public QObject {
public:
    bool event(QEvent*) override { throw Exception("Could not add frame"); }
};

// The process's address space now, in bytes.
rlim_t AddressSpaceInUse() {
    std::ifstream Status("/proc/self/status");
    std::string Word;
    while (Status >> Word)
        if (Word == "VmSize:") {
            rlim_t KiB = 0;
            Status >> KiB;
            return KiB * 1024;
        }
    return 0;
}

// While it lives, the process may map only Headroom bytes more than it has.
class TAddressSpaceLimit {
public:
    explicit TAddressSpaceLimit(rlim_t Headroom) {
        getrlimit(RLIMIT_AS, &FOld);
        const rlimit Limit{AddressSpaceInUse() + Headroom, FOld.rlim_max};
        setrlimit(RLIMIT_AS, &Limit);
    }
    ~TAddressSpaceLimit() { setrlimit(RLIMIT_AS, &FOld); }

private:
    rlimit FOld{};
};

// Closes the error box as soon as it shows, and counts the boxes closed.
class TBoxCloser : public QObject {
public:
    TBoxCloser() { FTimer = startTimer(20); }
    int Closed = 0;

protected:
    void timerEvent(QTimerEvent*) override {
        if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Box->accept();
            ++Closed;
        }
    }

private:
    int FTimer;
};

} // namespace

class ApplicationTest : public testing::Test {
protected:
    void SetUp() override { App().Errors.clear(); }
    void TearDown() override {
        App().ShowBoxes = false;
        SetMemoryReleaser(nullptr);
    }
};

TEST_F(ApplicationTest, ErrorFromAnEventHandlerIsReportedWithItsText) {
    TFailingObject Receiver;
    QEvent Event(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&Receiver, &Event));
    EXPECT_EQ(App().Errors, QStringList{"Could not add frame"});
}

TEST_F(ApplicationTest, ErrorFromAClickHandlerIsReportedAndTheProgramGoesOn) {
    // Unwinding through Qt's mouse-event frames leaks what they built, which is why our own handlers are guarded.
    if (UnderAddressSanitizer) GTEST_SKIP() << "an error unwinding through Qt's frames leaks their event";
    QPushButton Button("Go");
    int Clicks = 0;
    QObject::connect(&Button, &QPushButton::clicked, [&] {
        ++Clicks;
        throw ERangeError();
    });
    Button.show();
    QTest::mouseClick(&Button, Qt::LeftButton);
    QTest::mouseClick(&Button, Qt::LeftButton);
    EXPECT_EQ(Clicks, 2);
    EXPECT_EQ(App().Errors, (QStringList{"Range check error", "Range check error"}));
}

TEST_F(ApplicationTest, TimerGoesOnTickingAfterAnError) {
    QTimer Timer;
    int Ticks = 0;
    QObject::connect(&Timer, &QTimer::timeout, [&] {
        if (++Ticks == 3) App().quit();
        throw std::runtime_error("tick failed");
    });
    Timer.start(1);
    App().exec();
    EXPECT_EQ(Ticks, 3);
    EXPECT_EQ(App().Errors.size(), 3);
}

TEST_F(ApplicationTest, RunEndsWhenTheMainWindowCloses) {
    QWidget MainWindow;
    QTimer::singleShot(0, &MainWindow, &QWidget::close);
    EXPECT_EQ(App().Run(MainWindow), 0);
}

TEST_F(ApplicationTest, RunEndsAfterTheReportWhenClosingFails) {
    class TFailingClose : public QWidget {
    public:
        TFailingClose() : QWidget(nullptr) {}

    protected:
        void closeEvent(QCloseEvent*) override { throw Exception("Unable to write to x"); }
    } MainWindow;
    QTimer::singleShot(0, &MainWindow, &QWidget::close);
    EXPECT_EQ(App().Run(MainWindow), 0);
    EXPECT_EQ(App().Errors, QStringList{"Unable to write to x"});
}

// Our handlers catch at their own edge: the error is reported and goes no further, not even to
// a caller that is no event loop.
TEST_F(ApplicationTest, GuardedHandlerReportsItsErrorAndRaisesNothing) {
    struct TThrower {
        void Fail() { throw EIntOverflow(); }
    } Thrower;
    EXPECT_NO_THROW(Guarded(&Thrower, &TThrower::Fail)());
    EXPECT_NO_THROW(RunHandler([] { throw 42; }));
    EXPECT_EQ(App().Errors, (QStringList{"Integer overflow", "Unknown error"}));
}

TEST_F(ApplicationTest, GuardedSlotOfADirectlyEmittedSignalReportsItsError) {
    QPushButton Button("Go");
    struct TForm {
        int Clicks = 0;
        void ButtonClick() {
            ++Clicks;
            throw Exception("Could not add frame");
        }
    } Form;
    QObject::connect(&Button, &QPushButton::clicked, &Button, Guarded(&Form, &TForm::ButtonClick));
    // click() emits the signal at once, without an event that notify would see.
    EXPECT_NO_THROW(Button.click());
    EXPECT_NO_THROW(Button.click());
    EXPECT_EQ(Form.Clicks, 2);
    EXPECT_EQ(App().Errors, (QStringList{"Could not add frame", "Could not add frame"}));
}

// The mouse event that Qt builds for the click is freed as usual: nothing unwinds through Qt's
// frames (a sanitizer build shows the leak that an error reaching notify leaves).
TEST_F(ApplicationTest, GuardedClickHandlerReportsItsErrorAndQtFinishesTheClick) {
    QPushButton Button("Go");
    struct TForm {
        void ButtonClick() { throw ERangeError(); }
    } Form;
    QObject::connect(&Button, &QPushButton::clicked, &Button, Guarded(&Form, &TForm::ButtonClick));
    Button.show();
    QTest::mouseClick(&Button, Qt::LeftButton);
    EXPECT_FALSE(Button.isDown()) << "the button was left pressed";
    EXPECT_EQ(App().Errors, QStringList{"Range check error"});
}

TEST_F(ApplicationTest, ErrorInsideAPaintIsReportedOnceThePaintIsOver) {
    try {
        throw ERangeError();
    } catch (...) {
        ReportExceptionLater();
    }
    EXPECT_TRUE(App().Errors.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(App().Errors, QStringList{"Range check error"});
}

TEST_F(ApplicationTest, FailedAllocationIsReportedAfterMemoryIsGivenBackAndTheProgramGoesOn) {
    int ErrorsWhenReleased = -1;
    SetMemoryReleaser([&] { ErrorsWhenReleased = static_cast<int>(App().Errors.size()); });
    QTimer Timer;
    int Ticks = 0;
    QObject::connect(&Timer, &QTimer::timeout, &Timer, [&] {
        RunHandler([&] {
            if (++Ticks == 2) App().quit();
            throw std::bad_alloc();
        });
    });
    Timer.start(1);
    App().exec();
    EXPECT_EQ(Ticks, 2);
    EXPECT_EQ(App().Errors, (QStringList{"Out of memory", "Out of memory"}));
    EXPECT_EQ(ErrorsWhenReleased, 1) << "the memory is given back before each report";
}

// The memory stays taken while the box is built, as when recorded frames fill it: the box still
// shows, and the program goes on.
TEST_F(ApplicationTest, BoxOfAFailedAllocationShowsWhileMemoryIsExhausted) {
    if (UnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory takes more address space than any limit leaves";
    App().ShowBoxes = true;
    const TBoxCloser Closer;
    std::vector<std::unique_ptr<char[]>> Hoard;
    {
        const TAddressSpaceLimit Limit(64 << 20);
        RunHandler([&] {
            for (;;) Hoard.emplace_back(new char[64 << 10]);
        });
        EXPECT_EQ(App().Errors, QStringList{"Out of memory"});
        EXPECT_EQ(Closer.Closed, 1);
        Hoard.clear();
    }
    RunHandler([] { throw ERangeError(); });
    EXPECT_EQ(Closer.Closed, 2) << "the next error shows its box too";
}

// Another program has the focus when the error comes (a timer's, a paint's): no window of ours is
// active. Closing the box must not end the program.
TEST_F(ApplicationTest, ClosingAnErrorBoxLeavesTheProgramRunningWhateverHasTheFocus) {
    QWidget MainWindow;
    App().ShowBoxes = true;
    const TBoxCloser Closer;
    bool RanOn = false;
    QTimer::singleShot(50, &MainWindow, [] {
        QApplication::setActiveWindow(nullptr);
        RunHandler([] { throw Exception("Could not add frame"); });
    });
    QTimer::singleShot(500, &MainWindow, [&] {
        RanOn = true;
        MainWindow.close();
    });
    EXPECT_EQ(App().Run(MainWindow), 0);
    EXPECT_EQ(Closer.Closed, 1);
    EXPECT_TRUE(RanOn) << "the program ended when the box closed";
}
