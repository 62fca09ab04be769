// SPDX-License-Identifier: MIT
#include "system/ReplacingFile.h"

#include "support/DeviceNode.h"
#include "support/SmallDisk.h"
#include "support/TestUser.h"
#include "support/TempFolder.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Both texts have the same length, so a file's size would not tell them apart; the tests compare
// the content.
const std::string OldContent = "old content\n";
const std::string NewContent = "new content\n";

void WriteRaw(const std::string& Path, const std::string& Content) {
    std::ofstream(Path, std::ios::binary) << Content;
}

struct stat StatusOf(const std::string& Path) {
    // lstat looks at a link itself and not at what it leads to. Zeroed first, so a name that does
    // not exist gives a status of zeros.
    struct stat Status {};
    lstat(Path.c_str(), &Status);
    return Status;
}

// Writes NewContent over Target in one go; returns the refusal's reason, or "" when it went through.
std::string Replace(const std::string& Target) {
    try {
        // Lives inside the try block, so it is destroyed before the reason is returned. Callers
        // that then list the folder see what is left after its cleanup.
        TReplacingFile File(Target);
        File.Write(NewContent);
        File.Commit();
    } catch (const EFileNotReplaced& Error) {
        return Error.Reason();
    }
    return "";
}

class ReplacingFileTest : public testing::Test {
protected:
    // The order matters: Folder is taken from Temporary and Target from Folder, and the temporary
    // folder is the last of them to be destroyed.
    const TTempFolder Temporary{"ReplacingFileTest"};
    const std::string Folder = Temporary.Path();
    const std::string Target = Folder + "/settings.ini";
};

// What lies at the target before the write.
struct TargetCase {
    std::string Name;
    // Sets up the target before the write. Either argument may go unused.
    std::function<void(const std::string& Folder, const std::string& Target)> Prepare;
    std::string Reason;  // "" when the write goes through
};

void PrintTo(const TargetCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ReplacingFileTargetTest : public ReplacingFileTest, public testing::WithParamInterface<TargetCase> {};

// A refused target keeps its type, owner, mode and content, and nothing new appears beside it.
TEST_P(ReplacingFileTargetTest, ReplacesOnlyWhatTheRulesAllow) {
    GetParam().Prepare(Folder, Target);
    // An ASSERT that fails in Prepare leaves only that lambda. Without this check the test would
    // go on with a target that was not set up.
    if (HasFatalFailure()) return;
    const std::set<std::string> NamesBefore = NamesIn(Folder);
    // For a link this is the link's own status, so the comparisons below show that the link was
    // kept, not just its file.
    const struct stat Before = StatusOf(Target);
    // is_regular_file follows links, so a linked file's content is compared as well. A fifo is
    // never opened here: reading one without a writer would block.
    const std::string ContentBefore = fs::is_regular_file(Target) ? FileContents(Target) : "";

    EXPECT_EQ(Replace(Target), GetParam().Reason);

    const struct stat After = StatusOf(Target);
    if (GetParam().Reason.empty()) {
        EXPECT_EQ(FileContents(Target), NewContent);
        // A write through a link changes the file behind it. The link must still be a link, not a
        // regular file renamed over it.
        if (S_ISLNK(Before.st_mode)) {
            EXPECT_TRUE(S_ISLNK(After.st_mode));
        }
        return;
    }
    EXPECT_EQ(NamesIn(Folder), NamesBefore);
    EXPECT_EQ(After.st_mode, Before.st_mode);
    EXPECT_EQ(After.st_uid, Before.st_uid);
    // The same inode means that the file was not exchanged for a copy with equal mode and owner.
    EXPECT_EQ(After.st_ino, Before.st_ino);
    if (fs::is_regular_file(Target)) {
        EXPECT_EQ(FileContents(Target), ContentBefore);
    }
}

// The reasons are compared word for word. A read-only file is refused although renaming over it
// needs only write permission in the folder, so the file's mode has to be checked on its own;
// through a link, the mode of the linked file counts.
INSTANTIATE_TEST_SUITE_P(Targets, ReplacingFileTargetTest, testing::ValuesIn(std::vector<TargetCase>{
    {"Missing", [](const std::string&, const std::string&) {}, ""},
    {"OwnFile", [](const std::string&, const std::string& T) { WriteRaw(T, OldContent); }, ""},
    {"LinkToOwnFile",
     [](const std::string& F, const std::string& T) {
         WriteRaw(F + "/real.ini", OldContent);
         // A relative link is resolved from the folder it lies in, not from the current one.
         fs::create_symlink("real.ini", T);
     },
     ""},
    {"Directory", [](const std::string&, const std::string& T) { fs::create_directory(T); }, "Is a directory"},
    {"Fifo", [](const std::string&, const std::string& T) { mkfifo(T.c_str(), 0644); }, "Not a regular file"},
    {"LinkToDevice",
     [](const std::string& F, const std::string& T) {
         ASSERT_TRUE(MakeNullDevice(F + "/null"));
         fs::create_symlink("null", T);
     },
     "Not a regular file"},
    {"LinkToDirectory", [](const std::string& F, const std::string& T) { fs::create_symlink(F, T); },
     "Is a directory"},
    {"DanglingLink", [](const std::string&, const std::string& T) { fs::create_symlink("nowhere.ini", T); },
     "No such file or directory"},
    {"ReadOnlyFile",
     [](const std::string&, const std::string& T) {
         WriteRaw(T, OldContent);
         chmod(T.c_str(), 0444);
     },
     "Read-only file"},
    {"LinkToReadOnlyFile",
     [](const std::string& F, const std::string& T) {
         WriteRaw(F + "/real.ini", OldContent);
         chmod((F + "/real.ini").c_str(), 0444);
         fs::create_symlink("real.ini", T);
     },
     "Read-only file"},
}), [](const testing::TestParamInfo<TargetCase>& Info) { return Info.param.Name; });

TEST_F(ReplacingFileTest, DanglingLinkDoesNotCreateItsTarget) {
    fs::create_symlink("nowhere.ini", Target);
    EXPECT_EQ(Replace(Target), "No such file or directory");
    // Just the link's own name is left: neither nowhere.ini nor a temporary file was made.
    EXPECT_EQ(NamesIn(Folder), std::set<std::string>{"settings.ini"});
}

TEST_F(ReplacingFileTest, LinkIsKeptAndItsFileReplaced) {
    const std::string Real = Folder + "/real.ini";
    WriteRaw(Real, OldContent);
    fs::create_symlink("real.ini", Target);
    EXPECT_EQ(Replace(Target), "");
    EXPECT_TRUE(fs::is_symlink(Target));
    EXPECT_EQ(FileContents(Real), NewContent);
    // The new file took the place of real.ini, and no third name was left in the folder.
    EXPECT_EQ(NamesIn(Folder), (std::set<std::string>{"real.ini", "settings.ini"}));
}

TEST_F(ReplacingFileTest, NewFileKeepsTheOldOnesModeAndGroup) {
    // A bare number that needs no entry in the group database. Giving a file to a group one is not
    // in takes privileges, and without them the ASSERT below ends the test.
    constexpr gid_t OtherGroup = 4321;
    WriteRaw(Target, OldContent);
    ASSERT_EQ(chown(Target.c_str(), static_cast<uid_t>(-1), OtherGroup), 0);
    // 0604 is not a mode that a new file gets from a usual umask, so finding it afterwards means
    // that it was copied from the old file.
    ASSERT_EQ(chmod(Target.c_str(), 0604), 0);
    const struct stat Before = StatusOf(Target);
    EXPECT_EQ(Replace(Target), "");
    const struct stat After = StatusOf(Target);
    EXPECT_NE(After.st_ino, Before.st_ino) << "a new file, renamed over the old";
    EXPECT_EQ(After.st_mode, Before.st_mode);
    EXPECT_EQ(After.st_uid, Before.st_uid);
    EXPECT_EQ(After.st_gid, OtherGroup);
}

TEST_F(ReplacingFileTest, NothingChangesUntilCommitAndNothingIsLeftWithoutIt) {
    WriteRaw(Target, OldContent);
    {
        // The object leaves its block without Commit, so the new content must go with it and the
        // old file stay as it was.
        TReplacingFile File(Target);
        File.Write(NewContent);
        EXPECT_EQ(FileContents(Target), OldContent);
        EXPECT_EQ(NamesIn(Folder), std::set<std::string>{"settings.ini"}) << "the new file has no name yet";
    }
    EXPECT_EQ(FileContents(Target), OldContent);
    EXPECT_EQ(NamesIn(Folder), std::set<std::string>{"settings.ini"});
}

// Files of another user, made real with a user created for the test.
class ReplacingFileOwnerTest : public ReplacingFileTest {
protected:
    void SetUp() override {
        ReplacingFileTest::SetUp();
        // Skipping in SetUp also keeps the test's body from running, so the tests below can rely
        // on User and Foreign.
        if (!User.Exists()) GTEST_SKIP() << "useradd is not available or not permitted";
        Foreign = Folder + "/foreign.ini";
        WriteRaw(Foreign, OldContent);
        ASSERT_EQ(chown(Foreign.c_str(), User.Uid(), User.Gid()), 0);
        // Everyone may write the file, so its permission bits are no reason to refuse it. Only the
        // owner is left as one.
        ASSERT_EQ(chmod(Foreign.c_str(), 0666), 0);
    }

    TTestUser User;
    std::string Foreign;
};

TEST_F(ReplacingFileOwnerTest, AnotherUsersFileIsRefusedEvenWhenAllMayWriteIt) {
    for (const bool ThroughLink : {false, true}) {
        SCOPED_TRACE(ThroughLink ? "through a link" : "named directly");
        const std::string Name = ThroughLink ? Target : Foreign;
        // The link is made in the second round only; in the first the file is named directly and
        // Target does not exist yet.
        if (ThroughLink) fs::create_symlink("foreign.ini", Target);
        EXPECT_EQ(Replace(Name), "Owned by another user");
        const struct stat After = StatusOf(Foreign);
        EXPECT_EQ(After.st_uid, User.Uid());
        // The mask drops the bits for the kind of file, leaving the permissions to compare with
        // 0666.
        EXPECT_EQ(After.st_mode & 07777, 0666u);
        EXPECT_EQ(FileContents(Foreign), OldContent);
    }
}

// A link another user made may lead anywhere, even to the user's own file: it is not followed,
// on its own or as a step in a chain of the user's links.
TEST_F(ReplacingFileOwnerTest, AnotherUsersLinkIsNotFollowedToTheUsersOwnFile) {
    const std::string Own = Folder + "/own.ini";
    WriteRaw(Own, OldContent);
    const std::string Planted = Folder + "/planted.ini";
    fs::create_symlink(Own, Planted);
    // lchown changes the link itself. chown would follow it and give own.ini away, and the case
    // would then be about another user's file.
    ASSERT_EQ(lchown(Planted.c_str(), User.Uid(), User.Gid()), 0);
    // Makes a chain: the user's settings.ini leads to the other user's planted.ini, which leads to
    // the user's own.ini. The check must hold at each step, not just for the first link or the
    // final file.
    fs::create_symlink("planted.ini", Target);
    for (const std::string& Name : {Planted, Target}) {
        EXPECT_EQ(Replace(Name), "Owned by another user") << Name;
        EXPECT_EQ(FileContents(Own), OldContent);
        EXPECT_TRUE(fs::is_symlink(Name));
    }
}

// A shared sticky folder, as /tmp is, where the other user made a folder of the same kind and
// planted links to a folder of the user's own, at the first and the second part of the name: no
// such link is followed, alone or as a step of the user's own link, while the user's own link in
// the same place is.
TEST_F(ReplacingFileOwnerTest, AnotherUsersFolderLinkInASharedFolderIsNotFollowed) {
    const std::string Own = Folder + "/own";
    const std::string Shared = Folder + "/shared";
    fs::create_directory(Own);
    WriteRaw(Own + "/clip.avi", OldContent);
    fs::create_directories(Shared + "/project");
    // Set after the folder is made, as the umask would take the write bits for others from a new
    // one.
    ASSERT_EQ(chmod(Shared.c_str(), 01777), 0);
    ASSERT_EQ(chown((Shared + "/project").c_str(), User.Uid(), User.Gid()), 0);
    ASSERT_EQ(chmod((Shared + "/project").c_str(), 01777), 0);
    for (const std::string& Link : {Shared + "/clips", Shared + "/project/clips"}) {
        fs::create_symlink(Own, Link);
        ASSERT_EQ(lchown(Link.c_str(), User.Uid(), User.Gid()), 0);
    }
    // The link itself is the user's own, but the name it holds passes through the other user's
    // link at project/clips.
    fs::create_symlink("shared/project/clips/clip.avi", Folder + "/through.avi");
    for (const std::string& Name : {Shared + "/clips/clip.avi", Shared + "/project/clips/clip.avi", Folder + "/through.avi"}) {
        EXPECT_EQ(Replace(Name), "Owned by another user") << Name;
        EXPECT_EQ(FileContents(Own + "/clip.avi"), OldContent) << Name;
        // Own is where a followed link would have led, so a temporary file left there would show
        // up as a second name.
        EXPECT_EQ(NamesIn(Own), std::set<std::string>{"clip.avi"}) << Name;
    }
    // The counterpart: same shared folder, same destination, but the link is the user's own. It is
    // followed, so the refusals above are due to the links' owner and not to the sticky folder.
    fs::create_symlink("../own", Shared + "/mine");
    EXPECT_EQ(Replace(Shared + "/mine/clip.avi"), "");
    EXPECT_EQ(FileContents(Own + "/clip.avi"), NewContent);
    EXPECT_EQ(NamesIn(Shared), (std::set<std::string>{"clips", "mine", "project"}));
}

// The longest name the file system takes needs nothing longer for the temporary file.
TEST_F(ReplacingFileTest, TargetWithTheLongestNameIsReplaced) {
    // 255 bytes is the limit for one name on the usual Linux file systems. A temporary name made
    // by adding a suffix to the target's would go beyond it and fail.
    const std::string Longest = Folder + "/" + std::string(255, 'x');
    WriteRaw(Longest, OldContent);
    EXPECT_EQ(Replace(Longest), "");
    EXPECT_EQ(FileContents(Longest), NewContent);
    EXPECT_EQ(NamesIn(Folder), std::set<std::string>{std::string(255, 'x')});
}

// Writes fail as the folder's file system fills up: the old file stays whole.
class ReplacingFileFullDiskTest : public ReplacingFileTest {
protected:
    void SetUp() override {
        ReplacingFileTest::SetUp();
        // Laid over the fixture's folder, so Target and any new file beside it share these 64 KiB.
        Disk = std::make_unique<TSmallDisk>(Folder, 64 * 1024);
        if (!Disk->Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    }
    void TearDown() override {
        // Let go here, while the folder below it still exists; Temporary is destroyed only after
        // TearDown. After a skip there is nothing mounted, and this runs all the same.
        Disk.reset();
        ReplacingFileTest::TearDown();
    }

    std::unique_ptr<TSmallDisk> Disk;
};

TEST_F(ReplacingFileFullDiskTest, FailedWriteKeepsTheOldFileAndLeavesNothing) {
    // Written before the disk is filled, since there would be no room for it afterwards.
    WriteRaw(Target, OldContent);
    ASSERT_TRUE(Disk->Fill());
    EXPECT_EQ(Replace(Target), "No space left on device");
    EXPECT_EQ(FileContents(Target), OldContent);
    // "filler" is the file that took up the space; no part of the new file stays beside it.
    EXPECT_EQ(NamesIn(Folder), (std::set<std::string>{"filler", "settings.ini"}));
}

TEST_F(ReplacingFileFullDiskTest, ContentLargerThanTheDiskIsRefusedInTheWrite) {
    WriteRaw(Target, OldContent);
    // Declared outside the try block, so it still exists at the last check: the old content must
    // be whole even before the failed object is gone.
    TReplacingFile File(Target);
    try {
        // 128 KiB is twice what the disk holds, so the error has to come from Write itself. Commit
        // is never called here.
        File.Write(std::string(128 * 1024, 'x'));
        ADD_FAILURE() << "the write did not fail";
    } catch (const EFileNotReplaced& Error) {
        EXPECT_EQ(Error.Reason(), "No space left on device");
        // The message puts the full name of the target before the reason, while Reason() gives the
        // reason alone.
        EXPECT_EQ(std::string(Error.what()), Target + ": No space left on device");
    }
    EXPECT_EQ(FileContents(Target), OldContent);
}

} // namespace
