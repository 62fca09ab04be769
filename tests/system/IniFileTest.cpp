// SPDX-License-Identifier: MIT
#include "system/IniFile.h"

#include "support/DeviceNode.h"
#include "base/Errors.h"
#include "support/FileEvents.h"
#include "support/ResourceLimits.h"
#include "support/SmallDisk.h"
#include "support/TestUser.h"
#include "support/TempFolder.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// Exercises TIniFile on real files: reading integers, rewriting single lines, and refusing files
// that must not be replaced. Most tests put exact bytes on disk with WriteRaw, act through a
// TIniFile, then compare the value read, the whole file or the error text. Tables of cases drive
// the parsing, rewriting, unreadable-file and link tests. Steps that might block, give up root or
// run under a size limit happen in a child process, which reports back through the Child... exit
// codes. After a refusal the tests also look at what is left in the folder, so a stray file fails
// them too.
constexpr int32_t Default = -77;
constexpr int32_t Written = 10;
// These travel as exit statuses, so they must stay within 0 to 255 and differ from one another.
// RunWithDeadline keeps -1 for a child that did not end by itself.
constexpr int ChildThrewExpectedError = 0;
constexpr int ChildDidNotThrow = 1;
constexpr int ChildThrewWrongMessage = 2;
constexpr int ChildReadWrongValue = 3;

void WriteRaw(const std::string& Path, const std::string& Content) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file, so the next line of a test already sees the content. The string is written by its
    // length, so NUL bytes in a case reach the disk.
    std::ofstream(Path, std::ios::binary) << Content;
}

// The error of a refused write: the file and why it was refused.
std::string Refusal(const std::string& FileName, const std::string& Reason) {
    return "Unable to write to " + FileName + ": " + Reason;
}

// Turns the outcome of a write into text, so that one comparison with Refusal checks both that it
// threw and why. A write that goes through gives "no error", which the children test for
// separately.
std::string WriteErrorOf(TIniFile& Ini, const std::string& Section, const std::string& Key, int32_t Value) {
    try {
        Ini.WriteInteger(Section, Key, Value);
    } catch (const Exception& Error) {
        return Error.what();
    }
    return "no error";
}

class IniFileTest : public testing::Test {
protected:
    // Members are initialised in the order they are declared: Folder copies the path from here and
    // Settings is built from Folder, so this one has to stay first.
    const TTempFolder Temporary{"IniFileTest"};
    const std::string Folder = Temporary.Path();
    // Only a path: nothing exists there until a test creates it, which lets tests start from a
    // missing file, a folder or a link.
    const std::string Settings = Folder + "/settings.ini";
};

// Name becomes part of the test's name, so it must be unique in its table and hold only letters,
// digits and underscores.
struct ReadCase {
    std::string Name;
    std::string Content;
    std::string Section;
    std::string Key;
    int32_t Expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the bytes of the struct.
void PrintTo(const ReadCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class IniFileReadTest : public IniFileTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(IniFileReadTest, FindsValueOrGivesDefault) {
    WriteRaw(Settings, GetParam().Content);
    const TIniFile Ini(Settings);
    // No case stores Default (-77) in its content, so getting it back shows that the value was
    // rejected or not found.
    EXPECT_EQ(Ini.ReadInteger(GetParam().Section, GetParam().Key, Default), GetParam().Expected);
}

// Sign, then prefix, then digits: -0x10 is -16, and $3E8 is 3*256 + 14*16 + 8 = 1000. The range is
// checked after the sign, so -$80000000 is INT32_MIN while 0x80000000, which is 2147483648, gives
// Default. The two 64-bit cases would come out as -1 and 1 if the arithmetic wrapped. Only the
// first section of a name is searched, even when the key stands in a later one. Contents with NUL
// bytes need the s suffix, since a plain literal would end at the first NUL; in "1\0002" the
// escape takes three octal digits and leaves the 2.
INSTANTIATE_TEST_SUITE_P(Contents, IniFileReadTest, testing::ValuesIn(std::vector<ReadCase>{
    {"Decimal", "[Game]\nBalls=12\n", "Game", "Balls", 12},
    {"Negative", "[Game]\nBalls=-5\n", "Game", "Balls", -5},
    {"ExplicitPlus", "[Game]\nBalls=+7\n", "Game", "Balls", 7},
    {"LeadingZeros", "[Game]\nBalls=007\n", "Game", "Balls", 7},
    {"HexWith0x", "[Game]\nBalls=0x7D0\n", "Game", "Balls", 2000},
    {"HexWith0XLowerDigits", "[Game]\nBalls=0X7d0\n", "Game", "Balls", 2000},
    {"HexWithDollar", "[Game]\nBalls=$3E8\n", "Game", "Balls", 1000},
    {"NegativeHex", "[Game]\nBalls=-0x10\n", "Game", "Balls", -16},
    {"Largest", "[Game]\nBalls=2147483647\n", "Game", "Balls", 2147483647},
    {"Smallest", "[Game]\nBalls=-2147483648\n", "Game", "Balls", INT32_MIN},
    {"SmallestHex", "[Game]\nBalls=-$80000000\n", "Game", "Balls", INT32_MIN},
    {"OneAboveLargest", "[Game]\nBalls=2147483648\n", "Game", "Balls", Default},
    {"OneBelowSmallest", "[Game]\nBalls=-2147483649\n", "Game", "Balls", Default},
    {"HexAboveLargest", "[Game]\nBalls=0x80000000\n", "Game", "Balls", Default},
    {"FarTooLarge", "[Game]\nBalls=99999999999999999999\n", "Game", "Balls", Default},
    {"AllOnes64Bits", "[Game]\nBalls=0xFFFFFFFFFFFFFFFF\n", "Game", "Balls", Default},
    {"NegatedAllOnes64Bits", "[Game]\nBalls=-18446744073709551615\n", "Game", "Balls", Default},
    {"Letters", "[Game]\nBalls=abc\n", "Game", "Balls", Default},
    {"EmptyValue", "[Game]\nBalls=\n", "Game", "Balls", Default},
    {"TrailingLetters", "[Game]\nBalls=12abc\n", "Game", "Balls", Default},
    {"Fraction", "[Game]\nBalls=1.5\n", "Game", "Balls", Default},
    {"BarePrefix0x", "[Game]\nBalls=0x\n", "Game", "Balls", Default},
    {"BareDollar", "[Game]\nBalls=$\n", "Game", "Balls", Default},
    {"TwoSigns", "[Game]\nBalls=+-5\n", "Game", "Balls", Default},
    {"SignAfterPrefix", "[Game]\nBalls=0x-5\n", "Game", "Balls", Default},
    {"BlankInsideNumber", "[Game]\nBalls=1 2\n", "Game", "Balls", Default},
    {"SecondEqualsSignIsPartOfValue", "[Game]\nBalls=4=5\n", "Game", "Balls", Default},
    {"NulInsideValue", "[Game]\nBalls=1\0002\n"s, "Game", "Balls", Default},
    {"SpacesAroundValue", "[Game]\nBalls=  250  \n", "Game", "Balls", 250},
    {"TabsAroundValue", "[Game]\nBalls=\t250\t\n", "Game", "Balls", 250},
    {"BlanksAroundKeyAndSection", "  [ Game ]  \n\t Balls \t=5\n", "Game", "Balls", 5},
    {"DoubleQuotes", "[Game]\nBalls=\"42\"\n", "Game", "Balls", 42},
    {"SingleQuotesInsideBlanks", "[Game]\nBalls= '42' \n", "Game", "Balls", 42},
    {"MismatchedQuotes", "[Game]\nBalls=\"42'\n", "Game", "Balls", Default},
    {"OnlyOnePairOfQuotesRemoved", "[Game]\nBalls=\"'42'\"\n", "Game", "Balls", Default},
    {"SectionNameInOtherCase", "[GAME]\nBalls=3\n", "game", "Balls", 3},
    {"KeyNameInOtherCase", "[Game]\nBALLS=3\n", "Game", "balls", 3},
    {"FirstOfDuplicateKeys", "[Game]\nBalls=1\nballs=2\n", "Game", "Balls", 1},
    {"FirstOfDuplicateSections", "[Game]\nBalls=1\n[game]\nBalls=2\n", "Game", "Balls", 1},
    {"KeyOnlyInLaterDuplicateSection", "[Game]\nSpeed=1\n[Game]\nBalls=2\n", "Game", "Balls", Default},
    {"KeyOnlyInOtherSection", "[Other]\nBalls=5\n[Game]\nSpeed=1\n", "Game", "Balls", Default},
    {"KeyBeforeAnySection", "Balls=5\n[Game]\n", "Game", "Balls", Default},
    {"SectionEndsAtNextSection", "[Game]\n[Other]\nBalls=5\n", "Game", "Balls", Default},
    {"MissingSection", "[Other]\nBalls=5\n", "Game", "Balls", Default},
    {"CrLfEndings", "[Game]\r\nBalls=9\r\n", "Game", "Balls", 9},
    {"MixedEndings", "[Game]\r\nSpeed=1\nBalls=9\r\n", "Game", "Balls", 9},
    {"NoFinalNewline", "[Game]\nBalls=9", "Game", "Balls", 9},
    {"CarriageReturnWithoutLineFeedAtTheEnd", "[Game]\nBalls=9\r", "Game", "Balls", 9},
    {"CommentsAndJunkLines", "; top\n[Game]\nnot a key\n# hash\n\nBalls=4\n", "Game", "Balls", 4},
    {"EmptyFile", "", "Game", "Balls", Default},
    {"BinaryJunkWithoutNewlines", "\xff\xfe\0\0[Game\x80\xc3("s, "Game", "Balls", Default},
    {"ValidLinesAfterBinaryJunk", "\xff\0\x80\xc3(\n[Game]\nBalls=6\n"s, "Game", "Balls", 6},
    {"Utf8MarkBeforeFirstSection", "\xEF\xBB\xBF[Game]\nBalls=12\n", "Game", "Balls", 12},
    {"Utf8MarkOnlyAtTheStart", "[Other]\n\xEF\xBB\xBF[Game]\nBalls=12\n", "Game", "Balls", Default},
}), [](const testing::TestParamInfo<ReadCase>& Info) { return Info.param.Name; });

// The reader and the writer agree on a last line cut after its carriage return: the value reads
// the same before and after another key is written after it.
TEST_F(IniFileTest, CarriageReturnAtTheVeryEndReadsTheSameBeforeAndAfterAWrite) {
    // The lone carriage return must not count as part of the value, or 04 would fail to parse and
    // give Default. Writing Heat then puts a line after it, which must not change the result.
    WriteRaw(Settings, "[Settings]\nGravConst=04\r");
    TIniFile Ini(Settings);
    EXPECT_EQ(Ini.ReadInteger("Settings", "GravConst", Default), 4);
    Ini.WriteInteger("Settings", "Heat", 5);
    EXPECT_EQ(Ini.ReadInteger("Settings", "GravConst", Default), 4);
    // Ini answers after its own write, while a fresh object parses what is on disk; the two must
    // agree.
    EXPECT_EQ(TIniFile(Settings).ReadInteger("Settings", "GravConst", Default), 4);
    EXPECT_EQ(TIniFile(Settings).ReadInteger("Settings", "Heat", Default), 5);
}

TEST_F(IniFileTest, MissingFileOrDirectoryGivesDefault) {
    EXPECT_EQ(TIniFile(Settings).ReadInteger("Game", "Balls", Default), Default);
    EXPECT_EQ(TIniFile(Settings).ReadFailure(), "No such file or directory");
    // Something that exists but cannot be read as a file is a different failure from a missing
    // one, yet the reader gets the default without an exception in both.
    fs::create_directory(Settings);
    EXPECT_EQ(TIniFile(Settings).ReadInteger("Game", "Balls", Default), Default);
}

TEST_F(IniFileTest, FileReadWholeHasNoReadFailure) {
    WriteRaw(Settings, "[Game]\nBalls=6\n");
    EXPECT_EQ(TIniFile(Settings).ReadFailure(), "");
}

// Runs Body in a child that an alarm ends, since a read that blocks would hang the start; returns
// the child's exit status, or -1 when it did not end by itself.
int RunWithDeadline(const std::function<int()>& Body) {
    constexpr unsigned Seconds = 10;
    const pid_t Child = fork();
    if (Child < 0) return -1;
    // The alarm is set in the child, where SIGALRM's default action ends the process. The parent
    // then finds that it did not exit normally and returns -1.
    if (Child == 0) {
        alarm(Seconds);
        // _exit keeps the child from returning into the test runner, where its copy of the fixture
        // would remove the folder the parent still has to check. It also leaves output buffered
        // before the fork unflushed, so nothing is printed twice.
        _exit(Body());
    }
    int Status = 0;
    if (waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status)) return -1;
    return WEXITSTATUS(Status);
}

// Anything but a regular file of modest size is neither read nor replaced.
struct UnreadableCase {
    std::string Name;
    // Puts the object under test at the Settings path before any TIniFile opens it.
    std::function<void(const std::string& Settings)> Prepare;
    // Expected twice: as the text of ReadFailure() and as the reason inside the error of a refused
    // write.
    std::string Failure;
};

void PrintTo(const UnreadableCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class IniFileUnreadableTest : public IniFileTest, public testing::WithParamInterface<UnreadableCase> {};

TEST_P(IniFileUnreadableTest, GivesDefaultsAtOnceAndIsNotReplaced) {
    GetParam().Prepare(Settings);
    // A failed ASSERT inside Prepare only leaves that lambda, so the test has to stop here by
    // itself.
    if (HasFatalFailure()) return;
    struct stat Before {};
    // lstat looks at a link itself and not at its target, so a link replaced by a regular file
    // would show up in the comparison below.
    lstat(Settings.c_str(), &Before);
    // Opening a FIFO that has no writer can block, and a read of an endless device never reaches
    // an end, so the first contact with the file happens under the deadline.
    const int Outcome = RunWithDeadline([&] {
        TIniFile Ini(Settings);
        // The read comes first because a default here shows that nothing was taken from the file;
        // the write that follows must then refuse instead of building a new file from nothing.
        if (Ini.ReadInteger("Game", "Balls", Default) != Default) return ChildReadWrongValue;
        const std::string Error = WriteErrorOf(Ini, "Game", "Balls", Written);
        if (Error == "no error") return ChildDidNotThrow;
        return Error == Refusal(Settings, GetParam().Failure) ? ChildThrewExpectedError : ChildThrewWrongMessage;
    });
    // This has to be an ASSERT: the next line opens the same path in the test process itself, with
    // no deadline, and may only run once the child has shown that opening it returns.
    ASSERT_EQ(Outcome, ChildThrewExpectedError)
        << "-1: hung or crashed, 1: wrote, 2: another error, 3: read a wrong value";
    EXPECT_EQ(TIniFile(Settings).ReadFailure(), GetParam().Failure);
    struct stat After {};
    lstat(Settings.c_str(), &After);
    // Replacing a file by renaming a new one over it gives the path another inode, even when the
    // content is the same. The mode compared next includes the file type as well as the
    // permissions.
    EXPECT_EQ(After.st_ino, Before.st_ino);
    EXPECT_EQ(After.st_mode, Before.st_mode);
    EXPECT_EQ(After.st_size, Before.st_size);
}

INSTANTIATE_TEST_SUITE_P(Kinds, IniFileUnreadableTest, testing::ValuesIn(std::vector<UnreadableCase>{
    {"Fifo", [](const std::string& S) { mkfifo(S.c_str(), 0644); }, "Not a regular file"},
    {"LinkToEndlessDevice",
     [](const std::string& S) {
         ASSERT_TRUE(MakeZeroDevice(S + ".zero"));
         fs::create_symlink(S + ".zero", S);
     },
     "Not a regular file"},
    {"Directory", [](const std::string& S) { fs::create_directory(S); }, "Is a directory"},
    // Past the size limit: rewriting it from what was read would lose the rest.
    {"LargerThan32MiB",
     [](const std::string& S) {
         // A valid value at the very start: a reader that parsed just the first part of the
         // oversized file would return 6 and fail the check for Default.
         WriteRaw(S, "[Game]\nBalls=6\n");
         // Grows the file to 33554433 bytes, one past 32 MiB. The added part reads as zeros and
         // need not be written out, so the case stays quick.
         fs::resize_file(S, (32 << 20) + 1);
     },
     "File too large"},
}), [](const testing::TestParamInfo<UnreadableCase>& Info) { return Info.param.Name; });

TEST_F(IniFileTest, HugeJunkFileIsReadUpToTheValueAtItsEnd) {
    // 20971520 bytes, large but below the 32 MiB limit, so the file must be read to its end.
    constexpr size_t JunkSize = 20 * 1024 * 1024;
    // A fixed seed makes the junk the same on each run with the same library, so a failure can be
    // repeated.
    std::mt19937 Generator(1);
    std::uniform_int_distribution<int> Byte(0, 255);
    std::string Content(JunkSize, '\0');
    for (char& C : Content) C = static_cast<char>(Byte(Generator));
    // The leading newline ends the last junk line; without it [Game] would stand in the middle of
    // that line and not be a section header.
    Content += "\n[Game]\nBalls=6\n";
    WriteRaw(Settings, Content);
    EXPECT_EQ(TIniFile(Settings).ReadInteger("Game", "Balls", Default), 6);
}

// Before and After are the complete bytes of the file, so a change to any other line, line ending
// or blank line fails the case.
struct WriteCase {
    std::string Name;
    std::string Before;
    std::string After;
};

void PrintTo(const WriteCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class IniFileWriteTest : public IniFileTest, public testing::WithParamInterface<WriteCase> {};

// Every case writes Balls=10 under [Game].
TEST_P(IniFileWriteTest, ChangesOnlyTheOneLine) {
    WriteRaw(Settings, GetParam().Before);
    TIniFile Ini(Settings);
    Ini.WriteInteger("Game", "Balls", Written);
    EXPECT_EQ(FileContents(Settings), GetParam().After);
    // The object that wrote must see its own change; the next line checks the same through a new
    // object that reads the file.
    EXPECT_EQ(Ini.ReadInteger("Game", "Balls", Default), Written);
    EXPECT_EQ(TIniFile(Settings).ReadInteger("Game", "Balls", Default), Written);
}

// Several values written at once leave the file that writing them one by one leaves, with one
// replacement of the file in place of one each.
TEST_P(IniFileWriteTest, SeveralValuesAtOnceLeaveWhatOneByOneLeavesInOneReplacement) {
    // "speed" names the same key as "Speed", so the list sets one key twice: 2 first, then 4, and
    // the last one wins. "New" stands in none of the cases, so a line is added in each of them.
    const TIniFile::TIntegers Values = {{"Balls", Written}, {"Speed", 2}, {"New", -1}, {"speed", 4}};
    const std::string OneByOne = Folder + "/one-by-one.ini";
    WriteRaw(OneByOne, GetParam().Before);
    TIniFile Separately(OneByOne);
    // This file is the reference for the batch below, so the After column of the table plays no
    // part in this test.
    for (const auto& [Key, Value] : Values) Separately.WriteInteger("Game", Key, Value);
    WriteRaw(Settings, GetParam().Before);
    // Watching starts after the raw content is in place and before the batch is written, so that
    // only the batch falls into the count.
    TFileEvents Replacements(Folder, "settings.ini", FileReplaced);
    TIniFile Ini(Settings);
    Ini.WriteIntegers("Game", Values);
    EXPECT_EQ(Replacements.Count(), 1);
    EXPECT_EQ(FileContents(Settings), FileContents(OneByOne));
    EXPECT_EQ(Ini.ReadInteger("Game", "Balls", Default), Written);
    EXPECT_EQ(Ini.ReadInteger("Game", "Speed", Default), 4);
    EXPECT_EQ(Ini.ReadInteger("Game", "New", Default), -1);
}

// A replaced line is written anew as Key=Value, dropping blanks and quotes, but keeps its line
// ending or the lack of one: a last line "Balls=3" becomes "Balls=10" with no newline. A new key
// goes after the last line of the section that is not blank, comments included, so it lands below
// "; note" and above the empty lines. If the file's last line was unterminated, that line is ended
// first and the new one gets an ending too. Added lines use CR LF where the file does.
INSTANTIATE_TEST_SUITE_P(Contents, IniFileWriteTest, testing::ValuesIn(std::vector<WriteCase>{
    {"ReplacesValueKeepingCommentsSectionsAndOrder",
     "; top\n[Game]\nSpeed=2\nBalls=3\n; note\n\n[Other]\nBalls=1\n",
     "; top\n[Game]\nSpeed=2\nBalls=10\n; note\n\n[Other]\nBalls=1\n"},
    {"ReplacedLineTakesCallersSpelling", "[game]\n  BALLS = \"3\"  \n", "[game]\nBalls=10\n"},
    {"ReplacedLineKeepsCrLf", "[Game]\r\nBalls=3\r\nSpeed=2", "[Game]\r\nBalls=10\r\nSpeed=2"},
    {"ReplacedLastLineStaysUnterminated", "[Game]\nBalls=3", "[Game]\nBalls=10"},
    {"ReplacesFirstOfDuplicateKeys", "[Game]\nBalls=1\nBalls=2\n", "[Game]\nBalls=10\nBalls=2\n"},
    {"NewKeyFollowsLastFilledLineOfSection",
     "[Game]\nSpeed=1\n; note\n\n\n[Other]\nX=2\n",
     "[Game]\nSpeed=1\n; note\nBalls=10\n\n\n[Other]\nX=2\n"},
    {"NewKeyInEmptySection", "[Game]\n\n[Other]\n", "[Game]\nBalls=10\n\n[Other]\n"},
    {"NewKeyAfterUnterminatedLastLine", "[Game]\nSpeed=1", "[Game]\nSpeed=1\nBalls=10\n"},
    {"NewKeyUsesCrLf", "[Game]\r\nSpeed=1\r\n", "[Game]\r\nSpeed=1\r\nBalls=10\r\n"},
    {"NewKeyGoesToFirstDuplicateSection",
     "[Game]\nSpeed=1\n[Game]\nX=2\n",
     "[Game]\nSpeed=1\nBalls=10\n[Game]\nX=2\n"},
    {"SameKeyInOtherSectionIsLeftAlone",
     "[Other]\nBalls=1\n[Game]\nSpeed=1\n",
     "[Other]\nBalls=1\n[Game]\nSpeed=1\nBalls=10\n"},
    {"MissingSectionIsAppended", "[Other]\nX=1\n", "[Other]\nX=1\n[Game]\nBalls=10\n"},
    {"MissingSectionAfterUnterminatedLastLine", "[Other]\nX=1", "[Other]\nX=1\n[Game]\nBalls=10\n"},
    {"MissingSectionUsesCrLf", "[Other]\r\nX=1\r\n", "[Other]\r\nX=1\r\n[Game]\r\nBalls=10\r\n"},
    {"EmptyFile", "", "[Game]\nBalls=10\n"},
    {"Utf8MarkKept", "\xEF\xBB\xBF[Game]\r\nBalls=3\r\n", "\xEF\xBB\xBF[Game]\r\nBalls=10\r\n"},
    {"Utf8MarkKeptWhenTheSectionIsAppended",
     "\xEF\xBB\xBF[Other]\nX=1\n",
     "\xEF\xBB\xBF[Other]\nX=1\n[Game]\nBalls=10\n"},
    {"Utf8MarkAlone", "\xEF\xBB\xBF", "\xEF\xBB\xBF[Game]\nBalls=10\n"},
    {"JunkKeptByteForByte",
     "\xff\0\x80junk\r\n[Game]\nBalls=1\n\xc3(\n"s,
     "\xff\0\x80junk\r\n[Game]\nBalls=10\n\xc3(\n"s},
}), [](const testing::TestParamInfo<WriteCase>& Info) { return Info.param.Name; });

TEST_F(IniFileTest, WriteCreatesMissingFile) {
    TIniFile Ini(Settings);
    // INT32_MIN has no positive counterpart in int32_t, so formatting it by negating first would
    // overflow.
    Ini.WriteInteger("Game", "Balls", INT32_MIN);
    EXPECT_EQ(FileContents(Settings), "[Game]\nBalls=-2147483648\n");
}

TEST_F(IniFileTest, LaterWritesSeeEarlierOnes) {
    TIniFile Ini(Settings);
    Ini.WriteInteger("Game", "Balls", 1);
    Ini.WriteInteger("Game", "Speed", 2);
    Ini.WriteInteger("Window", "Left", 3);
    // Section and key match without regard to case, so this replaces the first line in place: the
    // header keeps its spelling [Game], while the key takes the caller's "balls".
    Ini.WriteInteger("game", "balls", 4);
    EXPECT_EQ(FileContents(Settings), "[Game]\nballs=4\nSpeed=2\n[Window]\nLeft=3\n");
}

TEST_F(IniFileTest, WriteKeepsPermissions) {
    // With a usual umask of 022 a new file asked for as 0666 ends up as 0644, so the last mode
    // survives only if it is set explicitly. Each mode lets the owner write, which the next
    // round's WriteRaw relies on.
    for (const auto Mode : {fs::perms(0600), fs::perms(0640), fs::perms(0666)}) {
        WriteRaw(Settings, "[Game]\nBalls=1\n");
        fs::permissions(Settings, Mode);
        TIniFile(Settings).WriteInteger("Game", "Balls", Written);
        EXPECT_EQ(fs::status(Settings).permissions(), Mode) << "mode " << std::oct << static_cast<int>(Mode);
    }
}

TEST_F(IniFileTest, WriteGoesThroughSymlinkToItsTarget) {
    const std::string Target = Folder + "/target.ini";
    WriteRaw(Target, "[Game]\nBalls=1\n");
    fs::create_symlink(Target, Settings);
    TIniFile(Settings).WriteInteger("Game", "Balls", Written);
    // Renaming a new file over Settings itself would turn the link into a regular file and leave
    // the target with its old value.
    EXPECT_TRUE(fs::is_symlink(Settings));
    EXPECT_EQ(FileContents(Target), "[Game]\nBalls=10\n");
}

TEST_F(IniFileTest, DirectoryInPlaceOfFileIsRefused) {
    fs::create_directory(Settings);
    TIniFile Ini(Settings);
    EXPECT_EQ(WriteErrorOf(Ini, "Game", "Balls", Written), Refusal(Settings, "Is a directory"));
    EXPECT_TRUE(fs::is_empty(Settings));
    // The folder's listing would also show a temporary file left behind by the refused write.
    EXPECT_EQ(NamesIn(Folder), std::set<std::string>{"settings.ini"});
}

TEST_F(IniFileTest, MissingFolderIsRefused) {
    const std::string Path = Folder + "/missing/settings.ini";
    // Constructing the object on an impossible path does not throw; the problem surfaces at the
    // write.
    TIniFile Ini(Path);
    EXPECT_EQ(WriteErrorOf(Ini, "Game", "Balls", Written), Refusal(Path, "No such file or directory"));
    EXPECT_FALSE(fs::exists(Folder + "/missing"));
}

struct LinkCase {
    std::string Name;
    std::string LinkTo;  // relative to the folder
    std::string Reason;
};

void PrintTo(const LinkCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class IniFileLinkTest : public IniFileTest, public testing::WithParamInterface<LinkCase> {};

// A link is written through only to a regular file of the running user; nothing else changes.
TEST_P(IniFileLinkTest, LinkToAnythingButOwnRegularFileIsRefused) {
    // Made for each case and not just for "Device", which is why "null" stands in the expected
    // listing below.
    ASSERT_TRUE(MakeNullDevice(Folder + "/null"));
    fs::create_symlink(GetParam().LinkTo, Settings);
    // status() follows the link, so for the dangling one this is "not found". Finding the same
    // type afterwards shows that the write did not create the target.
    const fs::file_type TargetType = fs::status(Settings).type();
    TIniFile Ini(Settings);
    EXPECT_EQ(WriteErrorOf(Ini, "Game", "Balls", Written), Refusal(Settings, GetParam().Reason));
    EXPECT_TRUE(fs::is_symlink(Settings));
    EXPECT_EQ(fs::status(Settings).type(), TargetType);
    EXPECT_EQ(NamesIn(Folder), (std::set<std::string>{"null", "settings.ini"}));
}

// The targets are resolved from the folder that holds the link, so "." is the temporary folder
// itself.
INSTANTIATE_TEST_SUITE_P(Targets, IniFileLinkTest, testing::ValuesIn(std::vector<LinkCase>{
    {"Dangling", "created.ini", "No such file or directory"},
    {"Device", "null", "Not a regular file"},
    {"Folder", ".", "Is a directory"},
}), [](const testing::TestParamInfo<LinkCase>& Info) { return Info.param.Name; });

TEST_F(IniFileTest, LinkToAnotherUsersFileIsRefusedAndTheFileKept) {
    const TTestUser User;
    if (!User.Exists()) GTEST_SKIP() << "useradd is not available or not permitted";
    const std::string Foreign = Folder + "/foreign.ini";
    const std::string Before = "[Other]\nX=1\n";
    WriteRaw(Foreign, Before);
    // Giving a file away needs root, and it comes after WriteRaw so that the content is written
    // while the file is still the runner's own.
    ASSERT_EQ(chown(Foreign.c_str(), User.Uid(), User.Gid()), 0);
    fs::create_symlink(Foreign, Settings);
    TIniFile Ini(Settings);
    EXPECT_EQ(WriteErrorOf(Ini, "Game", "Balls", Written), Refusal(Settings, "Owned by another user"));
    struct stat After {};
    ASSERT_EQ(stat(Foreign.c_str(), &After), 0);
    // A replacement made by this process would belong to the process's user, so the owner is
    // checked as well as the content.
    EXPECT_EQ(After.st_uid, User.Uid());
    EXPECT_EQ(FileContents(Foreign), Before);
}

// Root may write into any folder, so the folder's own rule is tried as a user created for the test.
TEST_F(IniFileTest, ReadOnlyFolderIsRefusedForAnOrdinaryUser) {
    const TTestUser User;
    if (!User.Exists()) GTEST_SKIP() << "useradd is not available or not permitted";
    const std::string Before = "[Game]\nBalls=1\n";
    WriteRaw(Settings, Before);
    ASSERT_EQ(chown(Settings.c_str(), User.Uid(), User.Gid()), 0);
    ASSERT_EQ(chown(Folder.c_str(), User.Uid(), User.Gid()), 0);
    // The user owns both the file and the folder, so the missing write permission on the folder is
    // what is left to refuse the write.
    ASSERT_EQ(chmod(Folder.c_str(), 0555), 0);
    const int Outcome = RunWithDeadline([&] {
        // The group goes first: after setuid the process no longer has the right to change it.
        // Root cannot be regained afterwards, so this must happen in the child. If either call
        // fails, the child reports an error code and does not go on as root.
        if (setgid(User.Gid()) != 0 || setuid(User.Uid()) != 0) return ChildThrewWrongMessage;
        TIniFile Ini(Settings);
        if (Ini.ReadInteger("Game", "Balls", Default) != 1) return ChildReadWrongValue;
        const std::string Error = WriteErrorOf(Ini, "Game", "Balls", Written);
        if (Error == "no error") return ChildDidNotThrow;
        return Error == Refusal(Settings, "Permission denied") ? ChildThrewExpectedError : ChildThrewWrongMessage;
    });
    EXPECT_EQ(Outcome, ChildThrewExpectedError) << "1: wrote, 2: another error, 3: read a wrong value";
    EXPECT_EQ(FileContents(Settings), Before);
    EXPECT_EQ(NamesIn(Folder), std::set<std::string>{"settings.ini"});
}

// A disk too small for the new file: the old one stays, every section of it.
TEST_F(IniFileTest, FullDiskKeepsTheOldFileWhole) {
    // Mounted before the file is written, since a mount hides what the folder held before. The
    // 65536 bytes are 16 pages of 4096. As a local it is unmounted before the fixture removes the
    // folder.
    const TSmallDisk Disk(Folder, 64 * 1024);
    if (!Disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    const std::string Before = "[Other]\nX=1\n[Game]\nBalls=1\n";
    WriteRaw(Settings, Before);
    TIniFile Ini(Settings);
    // Filled only after the old file is on the disk, so that the file itself fits and just its
    // replacement finds no room.
    ASSERT_TRUE(Disk.Fill());
    EXPECT_EQ(WriteErrorOf(Ini, "Game", "Balls", Written), Refusal(Settings, "No space left on device"));
    EXPECT_EQ(FileContents(Settings), Before);
    EXPECT_EQ(NamesIn(Folder), (std::set<std::string>{"filler", "settings.ini"}));
}

TEST_F(IniFileTest, ReadOnlyFileIsRefusedEvenForRoot) {
    const std::string Before = "; keep\n[Game]\nBalls=1\n";
    WriteRaw(Settings, Before);
    // Root is not held back by permission bits, so opening the file for writing would succeed; the
    // refusal has to come from looking at the mode.
    fs::permissions(Settings, fs::perms(0444));
    TIniFile Ini(Settings);
    EXPECT_EQ(WriteErrorOf(Ini, "Game", "Balls", Written), Refusal(Settings, "Read-only file"));
    EXPECT_EQ(FileContents(Settings), Before);
    EXPECT_EQ(fs::status(Settings).permissions(), fs::perms(0444));
}

TEST_F(IniFileTest, FailedWriteKeepsEarlierWritesOnDiskAndInMemory) {
    TIniFile Ini(Settings);
    Ini.WriteInteger("Game", "Balls", 1);
    fs::permissions(Settings, fs::perms(0444));
    EXPECT_EQ(WriteErrorOf(Ini, "Game", "Balls", 2), Refusal(Settings, "Read-only file"));
    EXPECT_EQ(WriteErrorOf(Ini, "Game", "Speed", 3), Refusal(Settings, "Read-only file"));
    // The batch would change one key and add another, so a partial result would show in either of
    // the reads below.
    EXPECT_THROW(Ini.WriteIntegers("Game", {{"Speed", 3}, {"Balls", 2}}), Exception);
    EXPECT_EQ(FileContents(Settings), "[Game]\nBalls=1\n");
    // Still 1 and not 2: a value whose write failed must not stay in memory, or the object and the
    // file would disagree.
    EXPECT_EQ(Ini.ReadInteger("Game", "Balls", Default), 1);
    EXPECT_EQ(Ini.ReadInteger("Game", "Speed", Default), Default);
}

// Runs the write in a child whose file-size limit is below the file's size, as a full disk would.
TEST_F(IniFileTest, FileSizeLimitIsRefusedAndLeavesFileWhole) {
    constexpr rlim_t SizeLimit = 16 * 1024;
    // 7 + 8 + 65536 + 1 = 65552 bytes, four times the limit of 16384 and more. The semicolons form
    // one comment line, which a rewrite has to carry along, so the new file cannot fit.
    const std::string Before = "[Game]\nBalls=1\n" + std::string(4 * SizeLimit, ';') + "\n";
    WriteRaw(Settings, Before);
    TIniFile Ini(Settings);

    const int Outcome = RunUnderFileSizeLimit(SizeLimit, [&] {
        const std::string Error = WriteErrorOf(Ini, "Game", "Balls", Written);
        if (Error == "no error") return ChildDidNotThrow;
        // The same words as for a file past the 32 MiB limit, but here they are the system's text
        // for a write beyond the process's file-size limit.
        return Error == Refusal(Settings, "File too large") ? ChildThrewExpectedError : ChildThrewWrongMessage;
    });
    EXPECT_EQ(Outcome, ChildThrewExpectedError);
    EXPECT_EQ(FileContents(Settings), Before);
    EXPECT_EQ(NamesIn(Folder), std::set<std::string>{"settings.ini"});
}

} // namespace
