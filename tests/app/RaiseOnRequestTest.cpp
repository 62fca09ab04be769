// SPDX-License-Identifier: MIT
#include "app/RaiseOnRequest.h"
#include "system/RaiseChannel.h"
#include "support/LocalSockets.h"
#include "support/TempFolder.h"
#include "support/TestUser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Only a guard against a hang, generous for a busy machine.
const int Limit = 10000;  // ms

bool IsActive(const QWidget& Window) {
    return QApplication::activeWindow() == &Window && !Window.isMinimized();
}

// A connection of user Uid that sends the request and waits for the other end to close it; true
// when it was closed.
bool RequestAsUser(const std::string& Name, uid_t Uid, gid_t Gid) {
    const pid_t Child = fork();
    if (Child == 0) {
        if (setgid(Gid) != 0 || setuid(Uid) != 0) _exit(2);
        const TSocket Connection = ConnectTo(Name);
        if (!Connection.Valid()) _exit(3);
        SendAndEnd(Connection, RaiseRequest);
        pollfd Closed{Connection.Handle(), POLLIN, 0};
        _exit(poll(&Closed, 1, Limit) == 1 && PeerClosed(Connection) ? 0 : 1);
    }
    int Status = -1;
    const bool Ended = QTest::qWaitFor([&] { return waitpid(Child, &Status, WNOHANG) == Child; }, 2 * Limit);
    return Ended && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

} // namespace

// The window to bring forward, and another one that is active at the start of each case.
class RaiseOnRequestTest : public testing::Test {
protected:
    void SetUp() override {
        FName = FRuntime.Path() + "/Tumblewisp.socket";
        FWindow.show();
        ActivateOther();
    }

    void ActivateOther() {
        FOther.show();
        FOther.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return IsActive(FOther); }, Limit));
    }
    bool WindowComesForward() {
        return QTest::qWaitFor([&] { return IsActive(FWindow); }, Limit);
    }
    // Sends Bytes on a connection of its own, ends it, and waits until the listener has closed it.
    bool SentAndClosed(const std::string& Bytes) {
        const TSocket Connection = ConnectTo(FName);
        if (!Connection.Valid()) return false;
        SendAndEnd(Connection, Bytes);
        return QTest::qWaitFor([&] { return PeerClosed(Connection); }, Limit);
    }
    // True when the window stayed where it was once every event so far has been handled.
    bool WindowStayedBehind() {
        QCoreApplication::processEvents();
        return IsActive(FOther);
    }

    TTempFolder FRuntime{"tumblewisp-runtime"};
    std::string FName;
    QWidget FWindow;
    QWidget FOther;
};

TEST_F(RaiseOnRequestTest, TheRequestBringsTheWindowForward) {
    const TRaiseOnRequest Listener(FWindow, FName);
    const std::pair<const char*, std::function<void()>> Cases[] = {
        {"behind another window", [] {}},
        {"minimised", [&] { FWindow.showMinimized(); }},
    };
    for (const auto& [Name, Prepare] : Cases) {
        Prepare();
        ASSERT_TRUE(SendRaiseRequest(FName)) << Name;
        EXPECT_TRUE(WindowComesForward()) << Name;
        ActivateOther();
    }
}

TEST_F(RaiseOnRequestTest, NothingButTheOneRequestMovesTheWindow) {
    const TRaiseOnRequest Listener(FWindow, FName);
    const std::pair<const char*, std::string> Cases[] = {
        {"nothing at all", ""},
        {"junk", "\x01\xff junk \n"},
        {"half the request", RaiseRequest.substr(0, 3)},
        {"the request in capitals", "RAISE\n"},
        {"the request and more", RaiseRequest + "x"},
        {"the request twice", RaiseRequest + RaiseRequest},
        {"a huge message", std::string(4 << 20, 'r')},
        {"a huge message after the request", RaiseRequest + std::string(4 << 20, 'r')},
    };
    for (const auto& [Name, Bytes] : Cases) {
        ASSERT_TRUE(SentAndClosed(Bytes)) << Name;
        EXPECT_TRUE(WindowStayedBehind()) << Name;
    }
    ASSERT_TRUE(SendRaiseRequest(FName));
    EXPECT_TRUE(WindowComesForward()) << "the listener stopped answering";
}

// A connection that sends nothing, or the request without ending it, neither stalls the program
// nor is served, and is closed after a while.
TEST_F(RaiseOnRequestTest, AConnectionThatNeverEndsStallsNothingAndIsClosed) {
    const TRaiseOnRequest Listener(FWindow, FName);
    const TSocket Silent = ConnectTo(FName);
    const TSocket Unended = ConnectTo(FName);
    ASSERT_TRUE(Silent.Valid() && Unended.Valid());
    send(Unended.Handle(), RaiseRequest.data(), RaiseRequest.size(), MSG_NOSIGNAL);
    EXPECT_TRUE(QTest::qWaitFor([&] { return PeerClosed(Silent) && PeerClosed(Unended); }, Limit));
    EXPECT_TRUE(WindowStayedBehind());

    const TSocket Waiting = ConnectTo(FName);
    ASSERT_TRUE(SendRaiseRequest(FName));
    EXPECT_TRUE(WindowComesForward()) << "a waiting connection held up the request";
}

// Made real with a user of its own, who may reach the socket once the folder and the socket are
// opened to everyone.
TEST_F(RaiseOnRequestTest, AnotherUsersRequestIsClosedUnread) {
    const TTestUser Other;
    if (!Other.Exists()) GTEST_SKIP() << "only root can create the test's user";
    const TRaiseOnRequest Listener(FWindow, FName);
    chmod(FRuntime.Path().c_str(), 0755);
    chmod(FName.c_str(), 0777);
    EXPECT_TRUE(RequestAsUser(FName, Other.Uid(), Other.Gid())) << "the connection was not closed";
    EXPECT_TRUE(WindowStayedBehind());
}

// The instance that starts holds the single-instance marker: what it finds at the name was left by
// one that was killed, or is junk.
TEST_F(RaiseOnRequestTest, WhatIsLeftAtTheNameMakesWayOrLeavesTheProgramWithoutAChannel) {
    const struct {
        const char* Name;
        std::function<void()> Leave;
        bool Listens;
    } Cases[] = {
        {"nothing", [] {}, true},
        {"the socket of a killed instance", [&] { BoundSocket(FName); }, true},
        {"a plain file", [&] { std::ofstream(FName) << "junk"; }, true},
        {"a folder", [&] { fs::create_directories(FName + "/inside"); }, false},
    };
    for (const auto& Case : Cases) {
        Case.Leave();
        const TRaiseOnRequest Listener(FWindow, FName);
        EXPECT_EQ(SendRaiseRequest(FName), Case.Listens) << Case.Name;
        if (Case.Listens) {
            EXPECT_TRUE(WindowComesForward()) << Case.Name;
        }
        ActivateOther();
        fs::remove_all(FName);
    }
}
