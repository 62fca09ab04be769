// SPDX-License-Identifier: MIT
#include "system/InstanceMarker.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A marker of each test's own, so that neither a running toy nor a parallel test is disturbed.
std::string TestMarkerName() {
    // current_test_info() is null outside a running test, so this may only be called from a test
    // or its fixture's SetUp and TearDown.
    return std::string("TumblewispTest.") + testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A child process that takes the marker, tells the parent through a pipe, then waits to be killed.
pid_t StartHolder(const std::string& Name) {
    int Ready[2];
    if (pipe(Ready) != 0) return -1;
    const pid_t Child = fork();
    // A child, because the tests need a holder that is another process and can be killed.
    if (Child == 0) {
        TInstanceMarker Marker(Name);
        const char Taken = Marker.Valid() && !Marker.AlreadyExisted() ? 'y' : 'n';
        // Written only after the marker was tried for, so once the parent has read the byte the
        // outcome is settled and no sleep is needed.
        if (write(Ready[1], &Taken, 1) != 1) _exit(1);
        // Keeps Marker alive, and with it the hold, until a signal ends the process.
        pause();
        _exit(0);
    }
    // The parent must drop its own writing end: otherwise a child that died without a word would
    // leave the read below waiting forever. Now the read returns 0 and the holder counts as
    // failed.
    close(Ready[1]);
    char Taken = 0;
    const bool Ok = read(Ready[0], &Taken, 1) == 1 && Taken == 'y';
    close(Ready[0]);
    return Ok ? Child : -1;
}

void Kill(pid_t Child) {
    // SIGKILL runs no destructors, so whatever frees the marker afterwards is the system's doing
    // and not the class's.
    kill(Child, SIGKILL);
    // Waits until the child has really ended, so a caller may test for the release right away.
    waitpid(Child, nullptr, 0);
}

} // namespace

// Each test runs with a home folder of its own, as HOME names it.
class InstanceMarkerTest : public testing::Test {
protected:
    void SetUp() override {
        if (const char* Old = std::getenv("HOME")) FOldHome = Old;
        FHome = FTemporary.Path();
        // Children forked later inherit this, so holder and second taker look in the same folder.
        setenv("HOME", FHome.c_str(), 1);
    }
    void TearDown() override {
        if (FOldHome)
            setenv("HOME", FOldHome->c_str(), 1);
        else
            unsetenv("HOME");
    }

    std::string MarkerFile() const { return FHome + "/." + TestMarkerName() + ".lock"; }

    // mkdtemp makes the folder with mode 0700, so it passes the check that others cannot write to
    // the home.
    TTempFolder FTemporary{"tumblewisp-home"};
    std::string FHome;
    // Empty means that HOME was not set at all, which TearDown restores by removing it and not by
    // setting an empty string.
    std::optional<std::string> FOldHome;
};

TEST_F(InstanceMarkerTest, FirstTakerFindsItFree) {
    const TInstanceMarker Marker(TestMarkerName());
    EXPECT_TRUE(Marker.Valid());
    EXPECT_FALSE(Marker.AlreadyExisted());
}

TEST_F(InstanceMarkerTest, SecondTakerLearnsItExistsAndKeepsItsHandle) {
    const pid_t Holder = StartHolder(TestMarkerName());
    // Stops the test on -1, which must never reach Kill: kill(-1, SIGKILL) signals every process
    // the caller may signal.
    ASSERT_GT(Holder, 0);
    const TInstanceMarker Second(TestMarkerName());
    EXPECT_TRUE(Second.Valid());
    EXPECT_TRUE(Second.AlreadyExisted());
    Kill(Holder);
}

TEST_F(InstanceMarkerTest, IsReleasedWhenTheHolderIsKilled) {
    const pid_t Holder = StartHolder(TestMarkerName());
    ASSERT_GT(Holder, 0);
    Kill(Holder);
    const TInstanceMarker Next(TestMarkerName());
    EXPECT_TRUE(Next.Valid());
    EXPECT_FALSE(Next.AlreadyExisted());
}

TEST_F(InstanceMarkerTest, IsReleasedWhenTheHolderClosesIt) {
    { const TInstanceMarker First(TestMarkerName()); }
    const TInstanceMarker Next(TestMarkerName());
    EXPECT_FALSE(Next.AlreadyExisted());
}

TEST_F(InstanceMarkerTest, DifferentNamesDoNotMeet) {
    // Still held while Second is made, so the two would meet if the name were ignored.
    const TInstanceMarker First(TestMarkerName() + "A");
    const TInstanceMarker Second(TestMarkerName() + "B");
    EXPECT_FALSE(Second.AlreadyExisted());
}

TEST_F(InstanceMarkerTest, LivesInTheHomeFolderThatHomeNames) {
    const TInstanceMarker Marker(TestMarkerName());
    EXPECT_TRUE(Marker.Valid());
    EXPECT_EQ(InstanceMarkerFolder(), FHome);
    EXPECT_TRUE(fs::is_regular_file(MarkerFile()));
    // Not in the desktop session's runtime folder, which a login without a desktop lacks.
    EXPECT_FALSE(fs::exists("/run/user/" + std::to_string(getuid()) + "/." + TestMarkerName() + ".lock"));
}

TEST_F(InstanceMarkerTest, HoldersWithTheSameHomeMeetWhateverElseDiffers) {
    const pid_t Holder = StartHolder(TestMarkerName());
    ASSERT_GT(Holder, 0);
    // Another session of the user: no desktop runtime folder named, other variables.
    setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
    const TInstanceMarker Second(TestMarkerName());
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(Second.AlreadyExisted());
    Kill(Holder);
}

TEST_F(InstanceMarkerTest, WithoutHomeThePasswordEntrysHomeIsUsed) {
    unsetenv("HOME");
    const passwd* Entry = getpwuid(getuid());
    ASSERT_NE(Entry, nullptr);
    struct stat Info;
    // Mirrors the rule for a usable home: no write bit for group or others. Mode 0755 passes,
    // while 0775 leaves 0020 and no folder is expected.
    const bool Private = stat(Entry->pw_dir, &Info) == 0 && (Info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    if (Private)
        EXPECT_EQ(InstanceMarkerFolder(), std::string(Entry->pw_dir));
    else
        EXPECT_FALSE(InstanceMarkerFolder().has_value());
    // An empty HOME must count as unset, not as a path that begins at the root.
    setenv("HOME", "", 1);
    if (Private) {
        EXPECT_EQ(InstanceMarkerFolder(), std::string(Entry->pw_dir));
    }
}

TEST_F(InstanceMarkerTest, AHomeOthersCanWriteMakesNoMarkerAndRefusesNothing) {
    chmod(FHome.c_str(), 0777);
    const TInstanceMarker Marker(TestMarkerName());
    EXPECT_FALSE(Marker.Valid());
    // With no marker the answer must be "not there yet", or a caller would take it for a running
    // instance.
    EXPECT_FALSE(Marker.AlreadyExisted());
    EXPECT_FALSE(fs::exists(MarkerFile()));
}
