// SPDX-License-Identifier: MIT
// The real renderer under hostile conditions: links planted by another user, outputs it must not
// replace, settings files that are no files, signals while it is blocked, and kills.

#include "RendererProcess.h"

#include "support/DeviceNode.h"
#include "support/FuseFolder.h"
#include "support/LargestSettings.h"
#include "support/ResourceLimits.h"
#include "support/Sanitizers.h"
#include "support/SmallDisk.h"
#include "support/TempFolder.h"
#include "support/TestUser.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Only a guard against a hang: each run here takes well under a second.
constexpr auto RunGuard = 60s;
const std::string Tiny[] = {"--seed", "1", "-count", "20"};

std::vector<std::string> Arguments(std::initializer_list<std::string> More) {
    std::vector<std::string> All(std::begin(Tiny), std::end(Tiny));
    All.insert(All.end(), More);
    return All;
}

struct stat StatusOf(const fs::path& Path) {
    struct stat Status {};
    lstat(Path.c_str(), &Status);
    return Status;
}

std::string ReplaceAll(std::string Text, const std::string& What, const std::string& With) {
    for (size_t At = Text.find(What); At != std::string::npos; At = Text.find(What, At + With.size()))
        Text.replace(At, What.size(), With);
    return Text;
}

bool IsMovie(const fs::path& Path) {
    return FileContents(Path).starts_with("RIFF");
}

// A whole PNG: its signature, and its end chunk last.
bool IsWholeImage(const fs::path& Path) {
    const std::string Bytes = FileContents(Path);
    return Bytes.starts_with("\x89PNG\r\n\x1a\n") && Bytes.ends_with(std::string("IEND\xae\x42\x60\x82", 8));
}

class RenderHostileTest : public testing::Test {
protected:
    std::string In(const std::string& Name) const { return Folder + "/" + Name; }
    std::vector<std::string> Listing() const {
        std::vector<std::string> Names;
        for (const fs::directory_entry& Entry : fs::directory_iterator(Folder)) Names.push_back(Entry.path().filename());
        std::sort(Names.begin(), Names.end());
        return Names;
    }

    const TTempFolder Temporary{"RenderHostileTest"};
    const std::string Folder = Temporary.Path();
};

// Links another user plants in a shared sticky folder, as /tmp is, at names the renderer might
// write through; each leads to a private file of the user who runs the renderer.

struct TPlantCase {
    const char* Name;
    const char* Output;
    std::vector<std::string> Planted;  // "%p" stands for the renderer's process id
    const char* Reason;                // why the render is refused, "" when it goes through
};

void PrintTo(const TPlantCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class PlantedLinkTest : public RenderHostileTest, public testing::WithParamInterface<TPlantCase> {};

TEST_P(PlantedLinkTest, TheVictimsFileIsNeverWritten) {
    const TTestUser Planter;
    if (!Planter.Exists()) GTEST_SKIP() << "useradd is not available or not permitted";
    const std::string Shared = In("shared");
    const std::string Notes = In("private/notes.txt");
    fs::create_directories(In("private"));
    fs::create_directories(Shared);
    ASSERT_EQ(chmod(Shared.c_str(), 01777), 0);
    std::ofstream(Notes) << "the victim's notes\n";
    ASSERT_EQ(chmod(Notes.c_str(), 0600), 0);
    const struct stat NotesBefore = StatusOf(Notes);

    TRendererProcess Renderer(Arguments({"--frames", "2", Shared + "/" + GetParam().Output}));
    std::vector<std::string> Planted;
    for (const std::string& Name : GetParam().Planted) {
        Planted.push_back(Shared + "/" + ReplaceAll(Name, "%p", std::to_string(Renderer.Pid())));
        ASSERT_EQ(symlink(Notes.c_str(), Planted.back().c_str()), 0);
        ASSERT_EQ(lchown(Planted.back().c_str(), Planter.Uid(), Planter.Gid()), 0);
    }
    Renderer.Release();
    const auto Status = Renderer.WaitForExit(RunGuard);

    const std::string Reason = GetParam().Reason;
    if (Reason.empty()) {
        EXPECT_EQ(ExitText(Status), "exit 0") << Renderer.Errors();
    } else {
        EXPECT_EQ(ExitText(Status), "exit 1");
        EXPECT_EQ(Renderer.Errors(), "tumblewisp-render: cannot write \"" + Planted[0] + "\": " + Reason + "\n");
    }
    EXPECT_TRUE(FileContents(Notes) == "the victim's notes\n") << "the notes were overwritten";
    const struct stat NotesAfter = StatusOf(Notes);
    EXPECT_EQ(NotesAfter.st_ino, NotesBefore.st_ino);
    EXPECT_EQ(NotesAfter.st_mode, NotesBefore.st_mode);
    for (const std::string& Link : Planted) {
        EXPECT_TRUE(fs::is_symlink(Link)) << Link;
        EXPECT_EQ(StatusOf(Link).st_uid, Planter.Uid()) << Link;
    }
    for (const fs::directory_entry& Entry : fs::directory_iterator(Shared)) {
        if (Entry.is_symlink()) continue;
        EXPECT_EQ(StatusOf(Entry.path()).st_uid, geteuid()) << Entry.path();
        EXPECT_TRUE(IsMovie(Entry.path()) || IsWholeImage(Entry.path())) << Entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, PlantedLinkTest,
    testing::Values(TPlantCase{"AtTheMoviesTemporaryName", "out.avi", {"out.avi.%p.part"}, ""},
                    TPlantCase{"AtTheImagesTemporaryNames", "out%d.png", {"out1.png.%p.part", "out2.png.%p.part"}, ""},
                    TPlantCase{"AtTheMoviesName", "out.avi", {"out.avi"}, "Owned by another user"},
                    TPlantCase{"AtTheFirstImagesName", "out%d.png", {"out1.png"}, "Owned by another user"}),
    [](const testing::TestParamInfo<TPlantCase>& Info) { return std::string(Info.param.Name); });

// Another user's link to a folder of the victim's, planted in a shared sticky folder at the first
// or the second part of the output's name: the renderer, run by the victim, refuses the name before
// the first frame, whatever the system's own protection of such links, and writes nothing anywhere.

struct TFolderLinkCase {
    const char* Name;
    const char* Output;  // in the shared folder
};

void PrintTo(const TFolderLinkCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class PlantedFolderLinkTest : public RenderHostileTest, public testing::WithParamInterface<TFolderLinkCase> {};

TEST_P(PlantedFolderLinkTest, IsRefusedAndTheVictimsMovieStaysAsItWas) {
    const TTestUser Victim("v");
    const TTestUser Planter("p");
    if (!Victim.Exists() || !Planter.Exists()) GTEST_SKIP() << "useradd is not available or not permitted";
    ASSERT_EQ(chmod(Folder.c_str(), 0755), 0);
    const std::string Videos = In("victim/videos");
    const std::string Holiday = Videos + "/holiday.mp4";
    fs::create_directories(Videos);
    std::ofstream(Holiday) << "the victim's holiday";
    for (const std::string& Own : {In("victim"), Videos, Holiday}) ASSERT_EQ(chown(Own.c_str(), Victim.Uid(), Victim.Gid()), 0);
    const std::string Shared = In("shared");
    const std::string Project = Shared + "/project";
    fs::create_directories(Project);
    ASSERT_EQ(chmod(Shared.c_str(), 01777), 0);
    ASSERT_EQ(chown(Project.c_str(), Planter.Uid(), Planter.Gid()), 0);
    ASSERT_EQ(chmod(Project.c_str(), 01777), 0);
    for (const std::string& Link : {Shared + "/clips", Project + "/clips"}) {
        ASSERT_EQ(symlink(Videos.c_str(), Link.c_str()), 0);
        ASSERT_EQ(lchown(Link.c_str(), Planter.Uid(), Planter.Gid()), 0);
    }
    const struct stat Before = StatusOf(Holiday);

    const std::string Output = Shared + "/" + GetParam().Output;
    TRendererProcess Renderer(Arguments({"--frames", "2", Output}), -1, &Victim);
    Renderer.Release();
    EXPECT_EQ(ExitText(Renderer.WaitForExit(RunGuard)), "exit 1");
    EXPECT_EQ(Renderer.Errors(), "tumblewisp-render: cannot write \"" + Output + "\": Owned by another user\n");
    EXPECT_TRUE(FileContents(Holiday) == "the victim's holiday") << "the victim's movie was replaced";
    EXPECT_EQ(StatusOf(Holiday).st_ino, Before.st_ino);
    EXPECT_EQ(NamesIn(Videos), std::set<std::string>{"holiday.mp4"});
    EXPECT_EQ(NamesIn(Shared), (std::set<std::string>{"clips", "project"}));
    EXPECT_EQ(NamesIn(Project), std::set<std::string>{"clips"});
}

INSTANTIATE_TEST_SUITE_P(
    Depths, PlantedFolderLinkTest,
    testing::Values(TFolderLinkCase{"AtTheFirstFolder", "clips/holiday.mp4"},
                    TFolderLinkCase{"AtTheSecondFolder", "project/clips/holiday.mp4"}),
    [](const testing::TestParamInfo<TFolderLinkCase>& Info) { return std::string(Info.param.Name); });

// What already lies at the output's name: only the user's own writable file, or a link to one,
// is replaced, and a link keeps leading to the new file.

struct TExistingCase {
    const char* Name;
    const char* Output;
    const char* Existing;  // the name the output's first file takes
    std::function<void(const std::string& Path)> Prepare;
    const char* Reason;  // "" when the render goes through
};

void PrintTo(const TExistingCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ExistingOutputTest : public RenderHostileTest, public testing::WithParamInterface<TExistingCase> {};

void ReadOnlyFile(const std::string& Path) {
    std::ofstream(Path) << "earlier";
    chmod(Path.c_str(), 0444);
}

void Fifo(const std::string& Path) {
    mkfifo(Path.c_str(), 0644);
}

void LinkToOwnFile(const std::string& Path) {
    std::ofstream(Path + ".real") << "earlier";
    fs::create_symlink(fs::path(Path).filename().string() + ".real", Path);
}

TEST_P(ExistingOutputTest, OnlyTheUsersOwnWritableFileIsReplaced) {
    const std::string Existing = In(GetParam().Existing);
    GetParam().Prepare(Existing);
    const struct stat Before = StatusOf(Existing);
    TRendererProcess Renderer(Arguments({"--frames", "2", In(GetParam().Output)}));
    Renderer.Release();
    const auto Status = Renderer.WaitForExit(RunGuard);
    const struct stat After = StatusOf(Existing);
    EXPECT_EQ(After.st_mode, Before.st_mode) << "the same kind of file, with the same mode";
    const std::string Reason = GetParam().Reason;
    if (Reason.empty()) {
        EXPECT_EQ(ExitText(Status), "exit 0") << Renderer.Errors();
        EXPECT_TRUE(IsMovie(Existing + ".real") || IsWholeImage(Existing + ".real")) << "the link's file is the new one";
        return;
    }
    EXPECT_EQ(ExitText(Status), "exit 1");
    EXPECT_EQ(Renderer.Errors(), "tumblewisp-render: cannot write \"" + Existing + "\": " + Reason + "\n");
    EXPECT_EQ(After.st_ino, Before.st_ino);
    if (S_ISREG(After.st_mode)) {
        EXPECT_EQ(FileContents(Existing), "earlier");
    }
    EXPECT_EQ(Listing(), std::vector<std::string>{GetParam().Existing}) << "nothing else is left";
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ExistingOutputTest,
    testing::Values(TExistingCase{"ReadOnlyMovie", "ro.avi", "ro.avi", ReadOnlyFile, "Read-only file"},
                    TExistingCase{"FifoAsMovie", "fifo.avi", "fifo.avi", Fifo, "Not a regular file"},
                    TExistingCase{"LinkToOwnMovie", "link.avi", "link.avi", LinkToOwnFile, ""},
                    TExistingCase{"ReadOnlyImage", "ro%d.png", "ro1.png", ReadOnlyFile, "Read-only file"},
                    TExistingCase{"FifoAsImage", "fifo%d.png", "fifo1.png", Fifo, "Not a regular file"},
                    TExistingCase{"LinkToOwnImage", "link%d.png", "link1.png", LinkToOwnFile, ""}),
    [](const testing::TestParamInfo<TExistingCase>& Info) { return std::string(Info.param.Name); });

struct TThreadLimitCase {
    const char* Name;
    const char* Output;
    rlim_t Threads;       // the user's limit, this thread included
    bool EncoderThreads;  // the failure needs an encoder that takes more than one processor
    const char* Message;  // "@" stands for the output's path
};

void PrintTo(const TThreadLimitCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ThreadLimitTest : public RenderHostileTest, public testing::WithParamInterface<TThreadLimitCase> {};

TEST_P(ThreadLimitTest, MessageNamesWhatTheSystemRefused) {
    if (UnderAddressSanitizer) GTEST_SKIP() << "LeakSanitizer needs a thread of its own at exit, which the limit refuses";
    if (GetParam().EncoderThreads && std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: the encoder takes no threads";
    const TTestUser User;
    if (!User.Exists()) GTEST_SKIP() << "useradd is not available or not permitted";
    ASSERT_EQ(chown(Folder.c_str(), User.Uid(), User.Gid()), 0);
    const std::string Output = In(GetParam().Output);
    std::optional<TRendererProcess> Renderer;
    {
        // The user's processes started meanwhile inherit it; root, which this process is, does not feel it.
        const TResourceLimit Limit(RLIMIT_NPROC, GetParam().Threads);
        Renderer.emplace(Arguments({"--frames", "3", Output}), -1, &User);
    }
    Renderer->Release();
    EXPECT_EQ(ExitText(Renderer->WaitForExit(RunGuard)), "exit 1");
    EXPECT_EQ(Renderer->Errors(), "tumblewisp-render: " + ReplaceAll(GetParam().Message, "@", Output) + "\n");
    EXPECT_EQ(Listing(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Threads, ThreadLimitTest,
    testing::Values(TThreadLimitCase{"RendersSecondThread", "a.avi", 1, false,
                                     "cannot start the render's second thread (--threads 1 needs none): Resource temporarily unavailable"},
                    TThreadLimitCase{"EncodersThread", "a.gif", 1, false, "cannot start the encoder's thread: Resource temporarily unavailable"},
                    TThreadLimitCase{"H264EncoderStart", "a.mp4", 2, true,
                                     "cannot write \"@\": libx264 could not start: Generic error in an external library"},
                    TThreadLimitCase{"Vp9EncoderTiles", "a.webm", 3, true,
                                     "cannot write \"@\": libvpx-vp9 could not encode: Tile encoder thread creation failed"}),
    [](const testing::TestParamInfo<TThreadLimitCase>& Info) { return std::string(Info.param.Name); });

// Runs the renderer to its end; a run still going after Patience gets SIGTERM and a second to end.
std::optional<int> RunPatiently(TRendererProcess& Renderer, std::chrono::milliseconds Patience) {
    Renderer.Release();
    if (const auto Status = Renderer.WaitForExit(Patience)) return Status;
    Renderer.Signal(SIGTERM);
    return Renderer.WaitForExit(1s);
}

// A settings file that cannot be read as one is refused at once, before a frame is rendered:
// nothing is read from a FIFO or a device, and a FIFO without a writer does not hold it up.

struct TSettingsCase {
    const char* Name;
    std::function<void(const std::string& Path)> Prepare;
    const char* Reason;
};

void PrintTo(const TSettingsCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

void FortyMegabytes(const std::string& Path) {
    std::ofstream{Path};
    fs::resize_file(Path, 40 << 20);
}

class SettingsFileTest : public RenderHostileTest, public testing::WithParamInterface<TSettingsCase> {};

TEST_P(SettingsFileTest, ThatIsNoSettingsFileIsABadCommandLine) {
    const std::string Settings = In("settings");
    GetParam().Prepare(Settings);
    TRendererProcess Renderer(Arguments({"--frames", "2", "--settings", Settings, In("a.avi")}));
    EXPECT_EQ(ExitText(RunPatiently(Renderer, 3s)), "exit 2");
    EXPECT_EQ(Renderer.Errors(), "tumblewisp-render: cannot read settings file \"" + Settings + "\": "
                                     + GetParam().Reason + "; see --help\n");
    EXPECT_FALSE(fs::exists(In("a.avi")));
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFileTest,
    testing::Values(TSettingsCase{"Missing", [](const std::string&) {}, "No such file or directory"},
                    TSettingsCase{"Folder", [](const std::string& P) { fs::create_directory(P); }, "Is a directory"},
                    TSettingsCase{"FifoWithoutWriter", Fifo, "Not a regular file"},
                    TSettingsCase{"Device", [](const std::string& P) { MakeZeroDevice(P); }, "Not a regular file"},
                    TSettingsCase{"FortyMegabytes", FortyMegabytes, "File too large"}),
    [](const testing::TestParamInfo<TSettingsCase>& Info) { return std::string(Info.param.Name); });

// The largest settings file read, in its costliest form, costs the renderer a few times its size
// beside its own 30 MB: a string for each line took it past a gigabyte.
TEST_F(RenderHostileTest, TheLargestSettingsFileOfEmptyLinesCostsAFewTimesItsSize) {
    constexpr int64_t PeakBound = int64_t{256} << 20;
    const std::string Settings = In("settings");
    WriteLargestSettingsOfEmptyLines(Settings);
    TRendererProcess Renderer(Arguments({"--frames", "2", "--settings", Settings, "-"}));
    EXPECT_EQ(ExitText(RunPatiently(Renderer, RunGuard)), "exit 0") << Renderer.Errors();
    EXPECT_LE(Renderer.PeakMemory(), PeakBound) << "peak memory in MB: " << (Renderer.PeakMemory() >> 20);
}

// What can be known before the first frame is refused before it, however long the render would
// take: the message names the output, and nothing is left.

struct TRefusalCase {
    const char* Name;
    std::string Output;
    std::string Named;  // the file the message names
    const char* Reason;
};

void PrintTo(const TRefusalCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class RefusalTest : public RenderHostileTest, public testing::WithParamInterface<TRefusalCase> {};

// 248 letters, the number and ".png": frame 1 000 000's name is 259 bytes, past the limit of 255.
const std::string LongPrefix(248, 'f');

TEST_P(RefusalTest, ComesBeforeTheRender) {
    fs::create_directory(In("taken.avi"));
    const auto Start = std::chrono::steady_clock::now();
    TRendererProcess Renderer(Arguments({"--frames", "1000000", In(GetParam().Output)}));
    const std::string Status = ExitText(RunPatiently(Renderer, 20s));
    const std::chrono::duration<double> Took = std::chrono::steady_clock::now() - Start;
    RecordProperty("seconds", std::to_string(Took.count()));
    EXPECT_EQ(Status, "exit 1");
    EXPECT_EQ(Renderer.Errors(), "tumblewisp-render: cannot write \"" + In(GetParam().Named) + "\": " + GetParam().Reason + "\n");
    EXPECT_EQ(Listing(), std::vector<std::string>{"taken.avi"});
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, RefusalTest,
    testing::Values(TRefusalCase{"MissingFolder", "missing/a.avi", "missing/a.avi", "No such file or directory"},
                    TRefusalCase{"FolderInPlaceOfTheMovie", "taken.avi", "taken.avi", "Is a directory"},
                    TRefusalCase{"MissingFolderForImages", "missing/%d.png", "missing/1.png", "No such file or directory"},
                    TRefusalCase{"MovieNameTooLong", std::string(252, 'm') + ".avi", std::string(252, 'm') + ".avi",
                                 "File name too long"},
                    TRefusalCase{"LastImageNameTooLong", LongPrefix + "%d.png", LongPrefix + "1000000.png",
                                 "File name too long"}),
    [](const testing::TestParamInfo<TRefusalCase>& Info) { return std::string(Info.param.Name); });

TEST_F(RenderHostileTest, ReadOnlyFolderIsRefusedBeforeTheRender) {
    const std::string ReadOnly = In("read-only");
    fs::create_directory(ReadOnly);
    TSmallDisk Disk(ReadOnly, 64 * 1024);
    if (!Disk.Mounted() || mount(nullptr, ReadOnly.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "cannot mount a read-only tmpfs here";
    for (const std::string Output : {"a.avi", "%d.png"}) {
        TRendererProcess Renderer(Arguments({"--frames", "1000000", ReadOnly + "/" + Output}));
        EXPECT_EQ(ExitText(RunPatiently(Renderer, 20s)), "exit 1");
        EXPECT_EQ(Renderer.Errors(), "tumblewisp-render: cannot write \"" + ReadOnly + "/"
                                         + ReplaceAll(Output, "%d", "1") + "\": Read-only file system\n");
    }
}

// A movie's name up to the longest the file system takes is the name it gets: nothing the
// renderer adds to it for its own use may push it past that.
TEST_F(RenderHostileTest, MoviesWithLongNamesAreWritten) {
    for (const size_t Length : {240, 255}) {
        const std::string Name = std::string(Length - 4, 'm') + ".avi";
        TRendererProcess Renderer(Arguments({"--frames", "2", In(Name)}));
        Renderer.Release();
        EXPECT_EQ(ExitText(Renderer.WaitForExit(RunGuard)), "exit 0") << Renderer.Errors();
        EXPECT_EQ(Listing(), std::vector<std::string>{Name});
        EXPECT_TRUE(IsMovie(In(Name)));
        fs::remove(In(Name));
    }
}

// Raw frames into a pipe whose reader reads nothing: the renderer blocks in a write, and an
// ending signal still ends it at once.

struct TSignalCase {
    const char* Name;
    int Signal;
};

void PrintTo(const TSignalCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class BlockedSignalTest : public RenderHostileTest, public testing::WithParamInterface<TSignalCase> {};

TEST_P(BlockedSignalTest, EndsWithinASecondWhileBlockedOnAFullPipe) {
    int Pipe[2];
    ASSERT_EQ(pipe2(Pipe, O_CLOEXEC), 0);
    TRendererProcess Renderer(Arguments({"--frames", "100", "-"}), Pipe[1]);
    close(Pipe[1]);
    Renderer.Release();
    // The renderer may enlarge the pipe as it starts: full is full at the pipe's size of the moment.
    const auto Deadline = std::chrono::steady_clock::now() + RunGuard;
    int Held = 0;
    int Capacity = 0;
    const auto Full = [&] {
        Capacity = fcntl(Pipe[0], F_GETPIPE_SZ);
        return ioctl(Pipe[0], FIONREAD, &Held) == 0 && Held == Capacity;
    };
    while (!Full() && std::chrono::steady_clock::now() < Deadline) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(Held, Capacity) << "the pipe never filled";
    Renderer.Signal(GetParam().Signal);
    const auto Status = Renderer.WaitForExit(1s);
    close(Pipe[0]);
    EXPECT_EQ(ExitText(Status), "exit 1");
    EXPECT_TRUE(Renderer.Errors().starts_with("tumblewisp-render: interrupted")) << Renderer.Errors();
}

INSTANTIATE_TEST_SUITE_P(
    Signals, BlockedSignalTest,
    testing::Values(TSignalCase{"Terminate", SIGTERM}, TSignalCase{"Interrupt", SIGINT}, TSignalCase{"HangUp", SIGHUP}),
    [](const testing::TestParamInfo<TSignalCase>& Info) { return std::string(Info.param.Name); });

// A disk that fills during the render: one line that says so, and the earlier movie as it was.
TEST_F(RenderHostileTest, FullDiskLeavesTheEarlierMovieOfEachFormat) {
    const std::string Small = In("small-disk");
    fs::create_directory(Small);
    const TSmallDisk Disk(Small, 256 * 1024);
    if (!Disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    for (const std::string Output : {"a.mp4", "a.webm", "a.gif"}) {
        SCOPED_TRACE(Output);
        const std::string Movie = Small + "/" + Output;
        std::ofstream(Movie) << "the earlier movie";
        TRendererProcess Renderer(Arguments({"-count", "2000", "--frames", "200", Movie}));
        EXPECT_EQ(ExitText(RunPatiently(Renderer, RunGuard)), "exit 1");
        EXPECT_EQ(Renderer.Errors(), "tumblewisp-render: cannot write \"" + Movie + "\": No space left on device\n");
        EXPECT_EQ(FileContents(Movie), "the earlier movie");
        std::vector<std::string> Names;
        for (const fs::directory_entry& Entry : fs::directory_iterator(Small)) Names.push_back(Entry.path().filename());
        EXPECT_EQ(Names, std::vector<std::string>{Output});
        fs::remove(Movie);
    }
}

// Raw frames into a pipe that nobody reads any more.
TEST_F(RenderHostileTest, BrokenPipeEndsTheRenderWithOneLine) {
    int Pipe[2];
    ASSERT_EQ(pipe2(Pipe, O_CLOEXEC), 0);
    close(Pipe[0]);
    TRendererProcess Renderer(Arguments({"--frames", "10", "-"}), Pipe[1]);
    close(Pipe[1]);
    EXPECT_EQ(ExitText(RunPatiently(Renderer, RunGuard)), "exit 1");
    EXPECT_EQ(Renderer.Errors(), "tumblewisp-render: cannot write frame 1 to standard output: Broken pipe\n");
}

// Stopped while the encoder works, the renderer drops the unfinished movie and keeps the earlier one.
TEST_F(RenderHostileTest, StoppedEncodedMovieLeavesTheEarlierOne) {
    for (const std::string Output : {"a.mp4", "a.webm", "a.gif"}) {
        SCOPED_TRACE(Output);
        std::ofstream(In(Output)) << "the earlier movie";
        TRendererProcess Renderer(Arguments({"--frames", "100000", In(Output)}));
        Renderer.Release();
        const auto Deadline = std::chrono::steady_clock::now() + RunGuard;
        while (BytesOpenIn(Renderer.Pid(), Folder) < 100'000 && std::chrono::steady_clock::now() < Deadline)
            std::this_thread::sleep_for(5ms);
        Renderer.Signal(SIGTERM);
        EXPECT_EQ(ExitText(Renderer.WaitForExit(RunGuard)), "exit 1");
        EXPECT_TRUE(Renderer.Errors().starts_with("tumblewisp-render: interrupted after ")) << Renderer.Errors();
        EXPECT_EQ(FileContents(In(Output)), "the earlier movie");
        EXPECT_EQ(Listing(), std::vector<std::string>{Output});
        fs::remove(In(Output));
    }
}

// Waits until Process has written Bytes into the files it holds open in Folder.
bool WaitForBytes(pid_t Process, const std::string& Folder, uintmax_t Bytes) {
    const auto Deadline = std::chrono::steady_clock::now() + RunGuard;
    while (BytesOpenIn(Process, Folder) < Bytes) {
        if (std::chrono::steady_clock::now() > Deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// On a file system without unnamed files the unfinished movie has a name from the start. A run
// killed there leaves it under a name that says whose it is, and the next run in that folder removes
// it; it leaves alone the one a live run writes and another user's file of such a name.
TEST_F(RenderHostileTest, PartialMovieOfAKilledRunIsRemovedByTheNextRun) {
    const TTestUser Other;
    if (!Other.Exists()) GTEST_SKIP() << "useradd is not available or not permitted";
    fs::create_directories(In("backing"));
    fs::create_directories(In("movies"));
    const TFuseFolder Movies(In("backing"), In("movies"));
    if (!Movies.Mounted()) GTEST_SKIP() << "cannot mount a FUSE folder here (bindfs, /dev/fuse)";
    const auto PartialsOf = [&](const std::string& Movie) {
        const std::regex Partial("\\." + Movie + "\\.tumblewisp-partial-[A-Za-z0-9]{10}");
        std::set<std::string> Found;
        for (const std::string& Name : NamesIn(In("movies")))
            if (std::regex_match(Name, Partial)) Found.insert(Name);
        return Found;
    };

    TRendererProcess Killed(Arguments({"--frames", "100000", In("movies/killed.avi")}));
    Killed.Release();
    ASSERT_TRUE(WaitForBytes(Killed.Pid(), In("movies"), 100'000));
    Killed.Signal(SIGKILL);
    ASSERT_EQ(ExitText(Killed.WaitForExit(RunGuard)), "killed by signal 9");
    ASSERT_EQ(PartialsOf("killed.avi").size(), 1u) << "named as ours: " << testing::PrintToString(NamesIn(In("movies")));
    TRendererProcess Live(Arguments({"--frames", "100000", In("movies/live.avi")}));
    Live.Release();
    ASSERT_TRUE(WaitForBytes(Live.Pid(), In("movies"), 100'000));
    const std::set<std::string> LivePartial = PartialsOf("live.avi");
    const std::string Foreign = In("movies/.foreign.avi.tumblewisp-partial-0123456789");
    std::ofstream(Foreign) << "another user's";
    ASSERT_EQ(chown(Foreign.c_str(), Other.Uid(), Other.Gid()), 0);

    TRendererProcess Next(Arguments({"--frames", "2", In("movies/next.avi")}));
    Next.Release();
    EXPECT_EQ(ExitText(Next.WaitForExit(RunGuard)), "exit 0") << Next.Errors();
    EXPECT_EQ(PartialsOf("killed.avi"), std::set<std::string>{}) << "the killed run's partial movie is removed";
    EXPECT_EQ(PartialsOf("live.avi"), LivePartial) << "the live run's is kept";
    EXPECT_EQ(FileContents(Foreign), "another user's");
    EXPECT_TRUE(IsMovie(In("movies/next.avi")));
    Live.Signal(SIGTERM);
    EXPECT_EQ(ExitText(Live.WaitForExit(RunGuard)), "exit 1");
}

// Killed at any moment while it writes images, the renderer leaves only whole images behind.
TEST_F(RenderHostileTest, KilledWhileWritingImagesLeavesOnlyWholeImages) {
    for (size_t Kill = 1; Kill <= 12; ++Kill) {
        SCOPED_TRACE("killed after " + std::to_string(Kill) + " images");
        TRendererProcess Renderer(Arguments({"--frames", "100000", In("f%d.png")}));
        Renderer.Release();
        const auto Deadline = std::chrono::steady_clock::now() + RunGuard;
        while (Listing().size() < Kill && std::chrono::steady_clock::now() < Deadline) std::this_thread::sleep_for(1ms);
        Renderer.Signal(SIGKILL);
        EXPECT_EQ(ExitText(Renderer.WaitForExit(RunGuard)), "killed by signal 9");
        for (const std::string& Name : Listing()) {
            EXPECT_TRUE(Name.starts_with("f") && Name.ends_with(".png") && Name.find_first_not_of("0123456789", 1) == Name.size() - 4) << Name;
            EXPECT_TRUE(IsWholeImage(In(Name))) << Name;
            fs::remove(In(Name));
        }
    }
}

} // namespace
