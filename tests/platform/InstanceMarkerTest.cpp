/*
 * Checks that a named marker reads as taken while a holder lives, and as free once the holder
 * closes it or dies. Tests that need another process as holder fork one, wait for its byte on a
 * pipe, and only then take the marker themselves. The same name must be used on both sides, so it
 * is built from the running test's name.
 */
#include "InstanceMarker.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A marker of each test's own, so that neither a running toy nor a parallel test is disturbed.
std::string TestMarkerName() {
    return std::string("TumblewispTest.") + testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A child process that takes the marker, tells the parent through a pipe, then waits to be killed.
pid_t StartHolder(const std::string& Name) {
    int Ready[2];
    if (pipe(Ready) != 0) return -1;
    const pid_t Child = fork();
    if (Child == 0) {
        TInstanceMarker Marker(Name);
        const char Taken = Marker.Valid() && !Marker.AlreadyExisted() ? 'y' : 'n';
        if (write(Ready[1], &Taken, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    // With the parent's write end closed, a child that dies before writing gives read() an end of
    // file, so it returns 0 instead of blocking.
    close(Ready[1]);
    char Taken = 0;
    const bool Ok = read(Ready[0], &Taken, 1) == 1 && Taken == 'y';
    close(Ready[0]);
    return Ok ? Child : -1;
}

void Kill(pid_t Child) {
    // SIGKILL runs no destructor in the child, and waitpid returns only after it has ended.
    kill(Child, SIGKILL);
    waitpid(Child, nullptr, 0);
}

} // namespace

TEST(InstanceMarker, FirstTakerFindsItFree) {
    const TInstanceMarker Marker(TestMarkerName());
    EXPECT_TRUE(Marker.Valid());
    EXPECT_FALSE(Marker.AlreadyExisted());
}

TEST(InstanceMarker, SecondTakerLearnsItExistsAndKeepsItsHandle) {
    const pid_t Holder = StartHolder(TestMarkerName());
    // Stops before Kill could get -1, which kill() takes as every process it may signal.
    ASSERT_GT(Holder, 0);
    const TInstanceMarker Second(TestMarkerName());
    EXPECT_TRUE(Second.Valid());
    EXPECT_TRUE(Second.AlreadyExisted());
    Kill(Holder);
}

TEST(InstanceMarker, IsReleasedWhenTheHolderIsKilled) {
    const pid_t Holder = StartHolder(TestMarkerName());
    ASSERT_GT(Holder, 0);
    Kill(Holder);
    const TInstanceMarker Next(TestMarkerName());
    EXPECT_TRUE(Next.Valid());
    EXPECT_FALSE(Next.AlreadyExisted());
}

TEST(InstanceMarker, IsReleasedWhenTheHolderClosesIt) {
    { const TInstanceMarker First(TestMarkerName()); }
    const TInstanceMarker Next(TestMarkerName());
    EXPECT_FALSE(Next.AlreadyExisted());
}

TEST(InstanceMarker, DifferentNamesDoNotMeet) {
    const TInstanceMarker First(TestMarkerName() + "A");
    const TInstanceMarker Second(TestMarkerName() + "B");
    EXPECT_FALSE(Second.AlreadyExisted());
}
