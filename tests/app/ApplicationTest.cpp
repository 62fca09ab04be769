#include "Errors.h"
#include "RecordingApplication.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

class TFailingObject : public QObject {
public:
    bool event(QEvent*) override { throw Exception("Could not add frame"); }
};

} // namespace

class ApplicationTest : public testing::Test {
protected:
    void SetUp() override { App().Errors.clear(); }
};

TEST_F(ApplicationTest, ErrorFromAnEventHandlerIsReportedWithItsText) {
    TFailingObject Receiver;
    QEvent Event(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&Receiver, &Event));
    EXPECT_EQ(App().Errors, QStringList{"Could not add frame"});
}

TEST_F(ApplicationTest, ErrorFromAClickHandlerIsReportedAndTheProgramGoesOn) {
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

TEST_F(ApplicationTest, RunEndsWhenTheMainToolWindowCloses) {
    QWidget MainWindow(nullptr, Qt::Tool);
    QTimer::singleShot(0, &MainWindow, &QWidget::close);
    EXPECT_EQ(App().Run(MainWindow), 0);
}

TEST_F(ApplicationTest, RunEndsAfterTheReportWhenClosingFails) {
    class TFailingClose : public QWidget {
    public:
        TFailingClose() : QWidget(nullptr, Qt::Tool) {}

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
