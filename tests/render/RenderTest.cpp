// SPDX-License-Identifier: MIT
#include "RendererProcess.h"

#include "render/FrameOutput.h"
#include "scene/FrameCapture.h"
#include "render/RenderOptions.h"
#include "render/Renderer.h"
#include "scene/Scene.h"

#include "system/IniFile.h"
#include "base/Version.h"

#include "support/FFmpeg.h"
#include "support/SmallDisk.h"
#include "support/TempFolder.h"
#include "support/TestUser.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The renderer copied into a folder of its own, which is the home of every process the tests
// start too: no settings beside it and none saved, so the sliders not given stand at their lowest.
class TPrivateRenderer {
public:
    TPrivateRenderer() : FFolder("render_exe") {
        fs::copy_file(RENDER_EXE, Path());
        setenv("HOME", FFolder.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (FFolder.Path() + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", FFolder.Path().c_str(), 1);
    }
    std::string Path() const { return FFolder.Path() + "/tumblewisp-render"; }

private:
    TTempFolder FFolder;
};

const TPrivateRenderer PrivateRenderer;
const std::string Renderer = PrivateRenderer.Path();
constexpr size_t RgbFrameBytes = 640 * 480 * 3;

// Red, green and blue bytes of every pixel, top row first.
std::string RgbOf(const TSurface& Surface) {
    std::string Bytes;
    Bytes.reserve(static_cast<size_t>(Surface.Width()) * static_cast<size_t>(Surface.Height()) * 3);
    for (int32_t Y = 0; Y < Surface.Height(); ++Y)
        for (int32_t X = 0; X < Surface.Width(); ++X) {
            const TColour Colour = Surface.Pixel(X, Y);
            Bytes += {static_cast<char>(Colour), static_cast<char>(Colour >> 8), static_cast<char>(Colour >> 16)};
        }
    return Bytes;
}

// Each frame as painted and as captured in 8 bits, or as the renderer's rgb24 frames.
struct TCollectedFrames {
    std::vector<std::string> Painted;
    std::vector<std::string> Captured;
    std::vector<std::string> Rgb;
    bool Finished = false;
};

// Takes the pictures and captures them itself, or takes the frames the renderer captures.
class TCollectingOutput : public TFrameOutput {
public:
    explicit TCollectingOutput(TFrameForm Form) : FForm(Form) {}
    TFrameForm Takes() const override { return FForm; }
    void Add(TSurface& Picture) override {
        if (!FCapture) FCapture.emplace(Picture.Width(), Picture.Height());
        Frames.Painted.push_back(RgbOf(Picture));
        Frames.Captured.push_back(RgbOf(FCapture->Capture(Picture).Surface()));
    }
    void AddFrame(const TBitmap& Frame) override { Frames.Captured.push_back(RgbOf(Frame.Surface())); }
    void AddRgb(std::span<const uint8_t> Frame) override { Frames.Rgb.emplace_back(Frame.begin(), Frame.end()); }
    void Finish() override { Frames.Finished = true; }

    TCollectedFrames Frames;

private:
    TFrameForm FForm;
    std::optional<TFrameCapture> FCapture;  // of the first picture's size
};

// The frames the renderer makes for these options (which give a seed) over the slider positions
// Saved, rendered in this process, in the form Form.
TCollectedFrames Collect(const std::vector<std::string>& Arguments, int32_t ThreadCount = 2,
                         const TSliderPositions& Saved = DesignPositions(), TFrameForm Form = TFrameForm::Picture) {
    TRenderOptions Options = ParseRenderOptions(Arguments, Saved);
    Options.ThreadCount = ThreadCount;
    TCollectingOutput Output(Form);
    RenderFrames(Options, *Options.Seed, Output, [](int32_t) {});
    return Output.Frames;
}

std::string Joined(const std::vector<std::string>& Frames) {
    std::string All;
    for (const std::string& Frame : Frames) All += Frame;
    return All;
}

std::vector<std::string> DecodedFrames(const std::vector<std::string>& Arguments, size_t FrameBytes = RgbFrameBytes) {
    TChildProcess Decoder(Arguments);
    std::vector<std::string> Frames;
    std::string Frame(FrameBytes, '\0');
    while (Decoder.Read(Frame.data(), Frame.size())) Frames.push_back(Frame);
    return Frames;
}

struct TRunResult {
    int Status;
    std::string Output;
    std::string Errors;
};

TRunResult RunCommand(const std::vector<std::string>& Command) {
    TChildProcess Child(Command);
    TRunResult Result;
    Result.Output = Child.ReadAll();
    Result.Status = Child.Wait();
    Result.Errors = Child.Errors();
    return Result;
}

TRunResult RunRenderer(const std::vector<std::string>& Arguments) {
    std::vector<std::string> Command{Renderer};
    Command.insert(Command.end(), Arguments.begin(), Arguments.end());
    return RunCommand(Command);
}

// A small scene that shows every part of the picture: balls of many sizes over the worm.
const std::vector<std::string> Small{"--seed", "3", "--frames", "5", "-count", "150", "-size", "30", "-heat", "50",
                                     "-damping", "50", "-gravity", "5"};

std::vector<std::string> With(std::vector<std::string> Arguments, const std::vector<std::string>& More) {
    Arguments.insert(Arguments.end(), More.begin(), More.end());
    return Arguments;
}

class RenderTest : public testing::Test {
protected:
    std::string In(const std::string& Name) const { return (Folder / Name).string(); }
    // Names in the folder, sorted.
    std::vector<std::string> Listing() const {
        std::vector<std::string> Names;
        for (const fs::directory_entry& Entry : fs::directory_iterator(Folder)) Names.push_back(Entry.path().filename());
        std::sort(Names.begin(), Names.end());
        return Names;
    }

    TTempFolder Temporary{"render_test"};
    fs::path Folder = Temporary.Path();
};

// Determinism

TEST_F(RenderTest, SameSeedSettingsAndFrameCountGiveTheSameFileWithOneOrTwoThreads) {
    const std::vector<std::string> Arguments{"--seed", "7", "--frames", "20", "-count", "700", "-size", "30", "-heat", "50"};
    const TRunResult First = RunRenderer(With(Arguments, {In("a.avi")}));
    ASSERT_EQ(First.Status, 0) << First.Errors;
    EXPECT_EQ(First.Errors, "") << "nothing on a standard error that is not a terminal";
    ASSERT_EQ(RunRenderer(With(Arguments, {In("b.avi")})).Status, 0);
    ASSERT_EQ(RunRenderer(With(Arguments, {"--threads", "1", In("c.avi")})).Status, 0);
    const std::string Movie = FileContents(In("a.avi"));
    EXPECT_TRUE(FileContents(In("b.avi")) == Movie);
    EXPECT_TRUE(FileContents(In("c.avi")) == Movie);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.avi", "b.avi", "c.avi"}));
}

// The movies the FFmpeg libraries make hold nothing that changes from run to run either: no random
// ids (WebM's track and segment ids were), dates or versions.
TEST_F(RenderTest, SameSeedGivesTheSameBytesInEveryEncodedMovie) {
    for (const std::string Ending : {".mp4", ".webm", ".gif"}) {
        SCOPED_TRACE(Ending);
        for (const std::string Name : {"a", "b"}) ASSERT_EQ(RunRenderer(With(Small, {In(Name + Ending)})).Status, 0);
        EXPECT_TRUE(FileContents(In("a" + Ending)) == FileContents(In("b" + Ending)));
    }
}

// VP9, encoded as it comes with no look ahead, keeps the frames of a short render at the start of
// a longer one, as the 8-bit outputs do; H.264 looks ahead and does not.
TEST_F(RenderTest, Vp9FramesOfAShortRenderAreTheFirstOfALongerOne) {
    ASSERT_EQ(RunRenderer(With(Small, {In("short.webm")})).Status, 0);
    ASSERT_EQ(RunRenderer(With(Small, {"--frames", "12", In("long.webm")})).Status, 0);
    const std::vector<std::string> Short = DecodedFrames(DecodeArguments(In("short.webm"), "rgb24"));
    const std::vector<std::string> Long = DecodedFrames(DecodeArguments(In("long.webm"), "rgb24"));
    ASSERT_EQ(Short.size(), 5u);
    ASSERT_EQ(Long.size(), 12u);
    EXPECT_TRUE(std::equal(Short.begin(), Short.end(), Long.begin()));
}

// Above 600 balls the force pass runs on two threads; the pictures must not notice.
TEST(RenderFramesTest, FramesAreTheSameWithOneOrTwoThreadsAndAShortRenderIsAPrefixOfALongOne) {
    const std::vector<std::string> Arguments{"--seed", "11", "-count", "700", "-size", "30", "-heat", "50", "-gravity", "5", "x.avi"};
    const TCollectedFrames Long = Collect(With({"--frames", "8"}, Arguments), 2);
    EXPECT_TRUE(Long.Finished);
    ASSERT_EQ(Long.Painted.size(), 8u);
    EXPECT_TRUE(Collect(With({"--frames", "8"}, Arguments), 1).Painted == Long.Painted);
    const TCollectedFrames Short = Collect(With({"--frames", "3"}, Arguments), 2);
    EXPECT_TRUE(std::equal(Short.Painted.begin(), Short.Painted.end(), Long.Painted.begin()));
    EXPECT_FALSE(Long.Painted[1] == Long.Painted[0]) << "the scene moves";
    EXPECT_FALSE(Collect({"--seed", "12", "--frames", "1", "-count", "700", "x.avi"}).Painted[0]
                 == Collect({"--seed", "11", "--frames", "1", "-count", "700", "x.avi"}).Painted[0]);
}

// Two threads capture each band as it is painted; one thread and scaled pictures are captured whole.
TEST(RenderFramesTest, FramesCapturedByTheRendererAreThePicturesCaptured) {
    const std::vector<std::string> Arguments{"--seed", "5", "--frames", "4", "-count", "2000", "-size", "30", "x.avi"};
    for (const std::vector<std::string>& Size : {std::vector<std::string>{}, {"--size", "700x500"}}) {
        const std::vector<std::string> Sized = With(Size, Arguments);
        const TCollectedFrames Pictures = Collect(Sized, 1);
        ASSERT_EQ(Pictures.Captured.size(), 4u);
        for (const int32_t Threads : {1, 2}) {
            SCOPED_TRACE(std::to_string(Threads) + " threads, size " + (Size.empty() ? "as is" : Size[1]));
            EXPECT_TRUE(Collect(Sized, Threads, DesignPositions(), TFrameForm::Indexed).Captured == Pictures.Captured);
            EXPECT_TRUE(Collect(Sized, Threads, DesignPositions(), TFrameForm::Rgb24).Rgb == Pictures.Painted);
        }
    }
}

// Every row of a frame of any height is in one band, and no band is so thin that cutting the
// shapes costs more than sharing it gains, unless the frame itself is.
TEST(RenderFramesTest, PaintBandsCoverTheFrameInBandsOfAtLeastTheSmallestHeight) {
    for (const int32_t Height : {1, 19, 20, 39, 40, 41, 99, 480, 1080, 2160}) {
        const std::vector<int32_t> Bottoms = PaintBands(Height);
        ASSERT_FALSE(Bottoms.empty()) << Height;
        EXPECT_EQ(Bottoms.back(), Height);
        int32_t Top = 0;
        for (const int32_t Bottom : Bottoms) {
            EXPECT_GE(Bottom - Top, std::min(Height, SmallestPaintBand)) << Height << " rows, band ending at " << Bottom;
            Top = Bottom;
        }
    }
}

// The frames of a seed are the same on every build, with the AVX2 or the baseline force pass and
// with or without sanitizers: a change to this digest is a change to every movie ever rendered.
TEST_F(RenderTest, FramesOfAKnownSeedAreTheSameOnEveryBuild) {
    const TRunResult Digest = RunCommand(
        {"sh", "-c",
         Renderer + " --seed 7 --frames 20 -count 700 -size 30 -heat 50 -damping 50 -gravity 5 - | sha256sum"});
    EXPECT_EQ(Digest.Output, "3484d99fd2af8a20ef3b890c380e622368f6c316115f711808de622424d7c40f  -\n");
}

// A drawn seed is printed, and giving it back repeats the run.
TEST_F(RenderTest, SeedDrawnFromTheSystemIsPrintedAndRepeatsTheRun) {
    const TRunResult First = RunRenderer({"--frames", "3", "-count", "50", In("a.avi")});
    ASSERT_EQ(First.Status, 0) << First.Errors;
    const std::string Prefix = "tumblewisp-render: seed ";
    ASSERT_EQ(First.Errors.rfind(Prefix, 0), 0u) << First.Errors;
    const std::string Seed = First.Errors.substr(Prefix.size(), First.Errors.size() - Prefix.size() - 1);
    ASSERT_EQ(RunRenderer({"--seed", Seed, "--frames", "3", "-count", "50", In("b.avi")}).Status, 0);
    EXPECT_TRUE(FileContents(In("a.avi")) == FileContents(In("b.avi")));
}

// What the renderer shows on a terminal: standard error (and the rest) on a pseudo-terminal.
std::string TerminalText(const std::vector<std::string>& Arguments) {
    int Terminal = -1;
    const pid_t Child = forkpty(&Terminal, nullptr, nullptr, nullptr);
    if (Child < 0) return "no pseudo-terminal";
    if (Child == 0) {
        std::vector<char*> Argv{const_cast<char*>(Renderer.c_str())};
        for (const std::string& Argument : Arguments) Argv.push_back(const_cast<char*>(Argument.c_str()));
        Argv.push_back(nullptr);
        execv(Renderer.c_str(), Argv.data());
        _exit(127);
    }
    std::string Text;
    char Block[4096];
    ssize_t Got;
    while ((Got = read(Terminal, Block, sizeof Block)) > 0) Text.append(Block, static_cast<size_t>(Got));
    close(Terminal);
    waitpid(Child, nullptr, 0);
    return Text;
}

// An encoder holds frames back: the line counts a frame once it is in the file, and reaches the
// whole count when the movie is complete.
TEST_F(RenderTest, ProgressLineShowsOnATerminalUnlessQuiet) {
    for (const std::string Movie : {"a.avi", "a.mp4"}) {
        const std::string Shown = TerminalText({"--seed", "1", "--frames", "40", In(Movie)});
        EXPECT_NE(Shown.find("\r40/40 frames, "), std::string::npos) << Shown;
        EXPECT_NE(Shown.find(" frames/s, 0 s left"), std::string::npos) << Shown;
        EXPECT_EQ(TerminalText({"--seed", "1", "--frames", "40", "--quiet", In("b" + Movie.substr(1))}), "");
    }
}

// Help, version, and where the sliders start

TEST_F(RenderTest, HelpAndVersionGoToStandardOutputAndEndWithZero) {
    for (const std::string Option : {"--help", "-help", "-h"}) {
        const TRunResult Help = RunRenderer({Option});
        EXPECT_EQ(Help.Status, 0) << Option;
        EXPECT_TRUE(Help.Output.starts_with("Usage: tumblewisp-render [options] OUTPUT\n")) << Option;
        EXPECT_EQ(Help.Errors, "") << Option;
    }
    for (const std::string Option : {"--version", "-version"}) {
        const TRunResult Version = RunRenderer({Option});
        EXPECT_EQ(Version.Status, 0) << Option;
        EXPECT_EQ(Version.Output, "tumblewisp-render " TUMBLEWISP_VERSION "\n") << Option;
        EXPECT_EQ(Version.Errors, "") << Option;
    }
}

// An install prefix that another user may read but not write, as /usr is, holding a copy of the
// renderer in bin and the first settings installed with it in share/tumblewisp.
class TInstalledRenderer {
public:
    TInstalledRenderer() : FFolder("render_installed") {
        fs::permissions(FFolder.Path(), fs::perms(0755));
        fs::create_directories(FFolder.Path() + "/bin");
        fs::create_directories(FFolder.Path() + "/share/tumblewisp");
        fs::copy_file(RENDER_EXE, Path());
        fs::copy_file(SHIPPED_SETTINGS, FFolder.Path() + "/share/tumblewisp/tumblewisp.INI");
    }
    std::string Path() const { return FFolder.Path() + "/bin/tumblewisp-render"; }

private:
    TTempFolder FFolder;
};

// Without slider options the renderer starts from the settings tumblewisp's window starts from: the
// first settings installed with it, until the user has saved settings of their own.
TEST_F(RenderTest, WithoutSliderOptionsItStartsWhereTheWindowStarts) {
    const TInstalledRenderer Installed;
    const std::vector<std::string> Short{"--seed", "5", "--frames", "2", "-"};
    const TSliderPositions Shipped = ReadSliderPositions(TIniFile(SHIPPED_SETTINGS), DesignPositions());
    ASSERT_EQ(Shipped[0], 1000) << "the lively first settings";
    // An installed copy reads the user's settings folder: a home of its own, with none yet.
    const std::string EmptyHome = (Folder / "empty_home").string();
    fs::create_directories(EmptyHome);
    const TRunResult First = RunCommand(With({"env", "-u", "XDG_CONFIG_HOME", "HOME=" + EmptyHome, Installed.Path()}, Short));
    ASSERT_EQ(First.Status, 0) << First.Errors;
    EXPECT_TRUE(First.Output == Joined(Collect(Short, 2, Shipped).Painted));

    const TTestUser User;
    if (!User.Exists()) GTEST_SKIP() << "useradd is not available or not permitted";
    fs::create_directories(Folder / "config/tumblewisp");
    std::ofstream(Folder / "config/tumblewisp/tumblewisp.INI") << "[Settings]\nBallCount=300\nHeat=900\n";
    fs::permissions(Folder, fs::perms(0755));
    const std::string Home = Folder.string();
    const TRunResult Saved = RunCommand(
        With({"setpriv", "--reuid=" + std::to_string(User.Uid()), "--regid=" + std::to_string(User.Gid()), "--clear-groups",
              "env", "HOME=" + Home, "XDG_CONFIG_HOME=" + Home + "/config", Installed.Path()},
             Short));
    ASSERT_EQ(Saved.Status, 0) << Saved.Errors;
    EXPECT_TRUE(Saved.Output == Joined(Collect(Short, 2, {300, 0, 1, 900, 0, 0}).Painted)) << "the user's own settings";
}

// Run in the build folder, the renderer starts from the settings file there, beside tumblewisp.
TEST_F(RenderTest, InTheBuildFolderItStartsFromTheSettingsBesideTumblewisp) {
    const std::string BuildSettings = (fs::path(RENDER_EXE).parent_path() / "tumblewisp.INI").string();
    ASSERT_TRUE(fs::is_regular_file(BuildSettings)) << "the build puts the first settings in its folder";
    if (ReadSliderPositions(TIniFile(BuildSettings), DesignPositions()) == DesignPositions())
        GTEST_SKIP() << BuildSettings << " holds the positions that no settings give too";
    const std::vector<std::string> Short{"--seed", "5", "--frames", "2", "-"};
    const TRunResult Plain = RunCommand(With({RENDER_EXE}, Short));
    const TRunResult Given = RunCommand(With({RENDER_EXE, "--settings", BuildSettings}, Short));
    ASSERT_EQ(Plain.Status, 0) << Plain.Errors;
    ASSERT_EQ(Given.Status, 0) << Given.Errors;
    EXPECT_TRUE(Plain.Output == Given.Output);
}

// The commands of the README's renderer section, each one line, continuations joined and comments
// left out.
std::vector<std::string> ReadmeRenderCommands() {
    std::ifstream Readme(README_FILE);
    std::string Line;
    while (std::getline(Readme, Line) && !Line.starts_with("## Movies without the window")) {}
    std::vector<std::string> Commands;
    bool Continued = false;
    while (std::getline(Readme, Line) && !Line.starts_with("## ")) {
        if (!Line.starts_with("    ")) {
            if (!Commands.empty()) break;  // the end of the first example block
            continue;
        }
        Line = Line.substr(Line.find_first_not_of(' '));
        if (const size_t Comment = Line.find("  #"); Comment != std::string::npos) Line.erase(Comment);
        Line.erase(Line.find_last_not_of(' ') + 1);
        const bool Continues = Line.ends_with("\\");
        if (Continues) Line.pop_back();
        if (Continued) Commands.back() += " " + Line;
        else Commands.push_back(Line);
        Continued = Continues;
    }
    return Commands;
}

// Frames a command asks of the renderer: its --frames or --seconds, else 10 seconds.
int32_t FramesAsked(const std::string& Command) {
    std::smatch Match;
    if (std::regex_search(Command, Match, std::regex("--frames (\\d+)"))) return std::stoi(Match[1]);
    if (std::regex_search(Command, Match, std::regex("--seconds (\\d+)"))) return std::stoi(Match[1]) * RenderFrameRate;
    return 10 * RenderFrameRate;
}

// Each example of the README, run as written from a checkout whose build folder is build/, makes its
// output with the frames it asks for.
TEST_F(RenderTest, ReadmeExamplesRunAsWritten) {
    const std::vector<std::string> Commands = ReadmeRenderCommands();
    ASSERT_GE(Commands.size(), 3u);
    fs::create_directory_symlink(fs::path(RENDER_EXE).parent_path(), Folder / "build");
    for (const std::string& Command : Commands) {
        SCOPED_TRACE(Command);
        ASSERT_TRUE(Command.starts_with("build/tumblewisp-render ") || Command.find("&& build/tumblewisp-render ") != std::string::npos);
        const TRunResult Result = RunCommand({"sh", "-c", "cd " + Folder.string() + " && " + Command});
        ASSERT_EQ(Result.Status, 0) << Result.Errors;
        std::string Output = Command.substr(Command.find_last_of(' ') + 1);
        std::erase(Output, '\'');
        const int32_t Frames = FramesAsked(Command);
        if (Output.ends_with(".png")) {
            for (int32_t Frame = 1; Frame <= Frames; Frame += Frames - 1)
                EXPECT_TRUE(fs::is_regular_file(Folder / StillImageName(Output, Frame))) << StillImageName(Output, Frame);
            EXPECT_FALSE(fs::exists(Folder / StillImageName(Output, Frames + 1)));
        } else {
            EXPECT_EQ(ProbeVideo(In(Output)).Fields["nb_read_frames"], std::to_string(Frames)) << Output;
        }
    }
}

// Outputs judged by ffprobe and ffmpeg

TEST_F(RenderTest, MovieHoldsEveryFrameAsCapturedAtEighteenFramesASecond) {
    const TRunResult Result = RunRenderer(With(Small, {In("a.avi")}));
    ASSERT_EQ(Result.Status, 0) << Result.Errors;
    const TProbe Probe = ProbeVideo(In("a.avi"));
    EXPECT_EQ(Probe.Errors, "");
    EXPECT_EQ(Probe.Fields.at("codec_name"), "rawvideo");
    EXPECT_EQ(Probe.Fields.at("pix_fmt"), "pal8");
    EXPECT_EQ(Probe.Fields.at("width"), "640");
    EXPECT_EQ(Probe.Fields.at("height"), "480");
    EXPECT_EQ(Probe.Fields.at("r_frame_rate"), "18/1");
    EXPECT_EQ(Probe.Fields.at("nb_read_frames"), "5");
    const std::vector<std::string> Decoded = DecodedFrames(DecodeArguments(In("a.avi"), "rgb24"));
    EXPECT_TRUE(Decoded == Collect(With(Small, {"x.avi"})).Captured);
}

TEST_F(RenderTest, RawRgbFramesAreThePaintedPictures) {
    const TRunResult Result = RunRenderer(With(Small, {"-"}));
    ASSERT_EQ(Result.Status, 0) << Result.Errors;
    EXPECT_TRUE(Result.Output == Joined(Collect(With(Small, {"-"})).Painted));
}

// Each frame goes into the pipe in one write: the renderer does not wait on its reader a few
// pages at a time. A frame of either format leaves the renderer, finished, while nobody reads yet.
TEST_F(RenderTest, RawFramesGoIntoThePipeWholeBeforeTheReaderReads) {
    for (const auto& [Format, FrameBytes] : {std::pair<std::string, size_t>{"rgb24", RgbFrameBytes}, {"pal8", 640 * 480 + 1024}}) {
        SCOPED_TRACE(Format);
        int Pipe[2];
        ASSERT_EQ(pipe2(Pipe, O_CLOEXEC), 0);
        TRendererProcess Renderer(With(Small, {"--frames", "1", "--pixel-format", Format, "-"}), Pipe[1]);
        close(Pipe[1]);
        Renderer.Release();
        const std::optional<int> Status = Renderer.WaitForExit(std::chrono::seconds(20));
        std::string Frame(FrameBytes + 1, '\0');
        const ssize_t Got = read(Pipe[0], Frame.data(), Frame.size());
        close(Pipe[0]);
        ASSERT_TRUE(Status.has_value()) << "still writing into a pipe nobody reads";
        EXPECT_EQ(*Status, 0) << Renderer.Errors();
        EXPECT_EQ(Got, static_cast<ssize_t>(FrameBytes));
    }
}

TEST_F(RenderTest, RawPal8FramesReadByFfmpegAreTheCapturedFrames) {
    std::string Command = Renderer;
    for (const std::string& Argument : With(Small, {"--pixel-format", "pal8", "-"})) Command += " " + Argument;
    Command += " | ffmpeg -v error -f rawvideo -pixel_format pal8 -video_size 640x480 -framerate 18 -i - -f rawvideo "
               "-pix_fmt rgb24 -";
    const std::vector<std::string> Decoded = DecodedFrames({"sh", "-c", Command});
    EXPECT_TRUE(Decoded == Collect(With(Small, {"-"})).Captured);
}

// Each ffmpeg command that --help shows, run as shown with a short render, makes an MP4.
TEST_F(RenderTest, FfmpegCommandsOfTheHelpMakeAPlayableMp4) {
    const TRunResult Help = RunRenderer({"--help"});
    ASSERT_EQ(Help.Status, 0);
    std::istringstream Lines(Help.Output);
    std::string Line;
    int Commands = 0;
    while (std::getline(Lines, Line)) {
        if (Line.find("| ffmpeg") == std::string::npos) continue;
        ++Commands;
        const std::string Start = "tumblewisp-render --seconds 60";
        const std::string End = "out.mp4";
        const size_t At = Line.find(Start);
        ASSERT_NE(At, std::string::npos) << Line;
        ASSERT_TRUE(Line.ends_with(End)) << Line;
        const std::string Movie = In("out" + std::to_string(Commands) + ".mp4");
        const std::string Command = Renderer + " --seed 1 --frames 12 -count 100"
                                    + Line.substr(At + Start.size(), Line.size() - End.size() - At - Start.size())
                                    + "-v error -y " + Movie;
        const TRunResult Result = RunCommand({"sh", "-c", Command});
        ASSERT_EQ(Result.Status, 0) << Command << "\n" << Result.Errors;
        const TProbe Probe = ProbeVideo(Movie);
        EXPECT_EQ(Probe.Errors, "");
        EXPECT_EQ(Probe.Fields.at("nb_read_frames"), "12") << Line;
        EXPECT_EQ(Probe.Fields.at("width"), "640");
        EXPECT_EQ(Probe.Fields.at("r_frame_rate"), "18/1");
    }
    EXPECT_EQ(Commands, 2) << "rgb24 and pal8";
}

TEST_F(RenderTest, StillImagesAreNumberedPalettePngsOfTheCapturedFrames) {
    const TRunResult Result = RunRenderer(With(Small, {"--frames", "3", In("f%03d.png")}));
    ASSERT_EQ(Result.Status, 0) << Result.Errors;
    EXPECT_EQ(Listing(), (std::vector<std::string>{"f001.png", "f002.png", "f003.png"}));
    const TCollectedFrames Expected = Collect(With(Small, {"--frames", "3", "x.avi"}));
    for (int I = 0; I < 3; ++I) {
        const std::string Image = In("f00" + std::to_string(I + 1) + ".png");
        EXPECT_EQ(ProbeVideo(Image).Fields.at("pix_fmt"), "pal8");
        const std::vector<std::string> Decoded = DecodedFrames(DecodeArguments(Image, "rgb24"));
        ASSERT_EQ(Decoded.size(), 1u);
        EXPECT_TRUE(Decoded[0] == Expected.Captured[static_cast<size_t>(I)]) << Image;
    }
}

// Movies the FFmpeg libraries encode, judged by ffprobe and ffmpeg

struct TMovieCase {
    const char* Name;
    const char* Output;
    std::vector<std::string> Size;  // --size and its value, or nothing for 640 x 480
    const char* Codec;
    const char* PixelFormat;  // as ffmpeg decodes it: a GIF comes back in 32 bits
    const char* Width;
    const char* Height;
    // GIF keeps each frame's time in hundredths of a second: 6, 5, 6, ... add up to 18 frames a
    // second, but what ffprobe guesses from five of them is another rate.
    const char* Rate;
};

void PrintTo(const TMovieCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// How long a movie plays, as ffprobe reads it.
double MovieSeconds(const std::string& Movie) {
    const TRunResult Probe = RunCommand({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", Movie});
    return Probe.Status == 0 ? std::stod(Probe.Output) : -1;
}

class RenderMovieTest : public RenderTest, public testing::WithParamInterface<TMovieCase> {};

TEST_P(RenderMovieTest, HoldsEveryFrameAtTheSizeAndEighteenFramesASecond) {
    const TMovieCase& Case = GetParam();
    const TRunResult Result = RunRenderer(With(With(Small, Case.Size), {In(Case.Output)}));
    ASSERT_EQ(Result.Status, 0) << Result.Errors;
    EXPECT_EQ(Result.Errors, "");
    TProbe Probe = ProbeVideo(In(Case.Output));
    EXPECT_EQ(Probe.Errors, "");
    EXPECT_EQ(Probe.Fields["codec_name"], Case.Codec);
    EXPECT_EQ(Probe.Fields["pix_fmt"], Case.PixelFormat);
    EXPECT_EQ(Probe.Fields["width"], Case.Width);
    EXPECT_EQ(Probe.Fields["height"], Case.Height);
    if (Case.Rate) {
        EXPECT_EQ(Probe.Fields["r_frame_rate"], Case.Rate);
    }
    EXPECT_NEAR(MovieSeconds(In(Case.Output)), 5.0 / 18, 0.01);
    EXPECT_EQ(Probe.Fields["nb_read_frames"], "5");
    EXPECT_EQ(Listing(), std::vector<std::string>{Case.Output});
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RenderMovieTest,
    testing::Values(TMovieCase{"H264", "a.mp4", {}, "h264", "yuv420p", "640", "480", "18/1"},
                    TMovieCase{"H264FullHd", "a.mp4", {"--size", "1920x1080"}, "h264", "yuv420p", "1920", "1080", "18/1"},
                    TMovieCase{"Vp9", "a.webm", {}, "vp9", "yuv420p", "640", "480", "18/1"},
                    TMovieCase{"Vp9OddSize", "a.webm", {"--size", "1001x601"}, "vp9", "yuv420p", "1001", "601", "18/1"},
                    TMovieCase{"Gif", "a.gif", {}, "gif", "bgra", "640", "480", nullptr},
                    TMovieCase{"GifSmallest", "a.GIF", {"--size", "320x240"}, "gif", "bgra", "320", "240", nullptr},
                    TMovieCase{"AviAtAnySize", "a.avi", {"--size", "800x600"}, "rawvideo", "pal8", "800", "600", "18/1"}),
    [](const testing::TestParamInfo<TMovieCase>& Info) { return std::string(Info.param.Name); });

// What the MP4 muxer puts at the front when the index comes first.
TEST_F(RenderTest, Mp4HasItsIndexBeforeItsFrames) {
    ASSERT_EQ(RunRenderer(With(Small, {In("a.mp4")})).Status, 0);
    const std::string Movie = FileContents(In("a.mp4"));
    ASSERT_NE(Movie.find("moov"), std::string::npos);
    EXPECT_LT(Movie.find("moov"), Movie.find("mdat"));
}

struct TArea {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    bool operator==(const TArea&) const = default;
};

void PrintTo(const TArea& Area, std::ostream* Out) {
    *Out << Area.Width << "x" << Area.Height << " at " << Area.Left << "," << Area.Top;
}

// The rectangle each image of a GIF covers, from its image descriptors, in order.
std::vector<TArea> GifImageAreas(const std::string& Gif) {
    const auto Byte = [&](size_t At) { return At < Gif.size() ? static_cast<unsigned char>(Gif[At]) : 0x3B; };
    const auto Word = [&](size_t At) { return static_cast<int32_t>(Byte(At) | Byte(At + 1) << 8); };
    const auto ColourTableSize = [&](unsigned char Flags) { return (Flags & 0x80) != 0 ? 3 * (2 << (Flags & 7)) : 0; };
    const auto SkipBlocks = [&](size_t At) {
        while (Byte(At) != 0) At += Byte(At) + 1;
        return At + 1;
    };
    std::vector<TArea> Areas;
    size_t At = 13 + static_cast<size_t>(ColourTableSize(Byte(10)));  // header, screen descriptor, global colours
    while (Byte(At) != 0x3B) {
        if (Byte(At) == 0x21) {  // an extension: its label, then its blocks
            At = SkipBlocks(At + 2);
        } else if (Byte(At) == 0x2C) {
            Areas.push_back({Word(At + 1), Word(At + 3), Word(At + 5), Word(At + 7)});
            At = SkipBlocks(At + 10 + static_cast<size_t>(ColourTableSize(Byte(At + 9))) + 1);  // + LZW code size
        } else {
            ADD_FAILURE() << "not a GIF block at " << At;
            break;
        }
    }
    return Areas;
}

// The smallest rectangle that holds every pixel in which two 640 x 480 frames differ.
TArea ChangedArea(const std::string& Before, const std::string& After) {
    int32_t Left = Scene::Width, Top = Scene::Height, Right = 0, Bottom = 0;
    for (int32_t Y = 0; Y < Scene::Height; ++Y)
        for (int32_t X = 0; X < Scene::Width; ++X) {
            const size_t At = (static_cast<size_t>(Y) * Scene::Width + static_cast<size_t>(X)) * 3;
            if (Before.compare(At, 3, After, At, 3) == 0) continue;
            Left = std::min(Left, X), Right = std::max(Right, X + 1), Top = std::min(Top, Y), Bottom = std::max(Bottom, Y + 1);
        }
    return {Left, Top, Right - Left, Bottom - Top};
}

// A GIF keeps the 8-bit frames exactly, each after the first storing only the rectangle that
// changed, and loops forever (the NETSCAPE2.0 block with a loop count of 0).
TEST_F(RenderTest, GifFramesAreTheMoviesFramesEachOnlyWhatChangedLoopingForever) {
    const std::vector<std::string> Longer = With(Small, {"--frames", "12"});
    ASSERT_EQ(RunRenderer(With(Longer, {In("a.gif")})).Status, 0);
    const std::vector<std::string> Expected = Collect(With(Longer, {"x.avi"})).Captured;
    EXPECT_TRUE(DecodedFrames(DecodeArguments(In("a.gif"), "rgb24")) == Expected);
    const std::string Gif = FileContents(In("a.gif"));
    EXPECT_NE(Gif.find(std::string("NETSCAPE2.0\x03\x01\x00\x00", 15)), std::string::npos);
    const std::vector<TArea> Areas = GifImageAreas(Gif);
    ASSERT_EQ(Areas.size(), 12u);
    EXPECT_EQ(Areas[0], (TArea{0, 0, Scene::Width, Scene::Height}));
    for (size_t Frame = 1; Frame < Areas.size(); ++Frame) {
        EXPECT_EQ(Areas[Frame], ChangedArea(Expected[Frame - 1], Expected[Frame])) << "frame " << Frame + 1;
        EXPECT_LT(Areas[Frame].Width * Areas[Frame].Height, Scene::Width * Scene::Height) << "frame " << Frame + 1;
    }
}

// Mean peak signal-to-noise ratio of Decoded against Expected, in decibels, over every byte.
double Psnr(const std::vector<std::string>& Decoded, const std::vector<std::string>& Expected) {
    double Squares = 0;
    size_t Count = 0;
    for (size_t Frame = 0; Frame < std::min(Decoded.size(), Expected.size()); ++Frame)
        for (size_t I = 0; I < Expected[Frame].size(); ++I) {
            const double Error = static_cast<unsigned char>(Decoded[Frame][I]) - static_cast<unsigned char>(Expected[Frame][I]);
            Squares += Error * Error;
            ++Count;
        }
    return 10 * std::log10(255.0 * 255.0 / (Squares / static_cast<double>(Count)));
}

struct TLossyCase {
    const char* Name;
    std::vector<std::string> Arguments;
    double Floor;  // decibels, a little under what was measured
};

void PrintTo(const TLossyCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class LossyMovieTest : public RenderTest, public testing::WithParamInterface<TLossyCase> {};

// Measured: 28.4 dB for H.264 and 29.1 dB for VP9 at the default quality, 29.7 dB for both at the
// best, which is what yuv420p's half colour resolution leaves of the small saturated squares on black.
TEST_P(LossyMovieTest, FramesComeCloseToThePaintedOnes) {
    std::vector<std::string> Arguments = With(Small, GetParam().Arguments);
    Arguments.back() = In(Arguments.back());
    ASSERT_EQ(RunRenderer(Arguments).Status, 0);
    const std::vector<std::string> Decoded = DecodedFrames(DecodeArguments(Arguments.back(), "rgb24"));
    ASSERT_EQ(Decoded.size(), 5u);
    const double Measured = Psnr(Decoded, Collect(With(Small, {"x.avi"})).Painted);
    RecordProperty("psnr", std::to_string(Measured));
    EXPECT_GE(Measured, GetParam().Floor);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LossyMovieTest,
    testing::Values(TLossyCase{"H264", {"a.mp4"}, 27.5}, TLossyCase{"H264Best", {"--quality", "100", "a.mp4"}, 29.5},
                    TLossyCase{"Vp9", {"a.webm"}, 28}, TLossyCase{"Vp9Best", {"--quality", "100", "a.webm"}, 29.5}),
    [](const testing::TestParamInfo<TLossyCase>& Info) { return std::string(Info.param.Name); });

// An encoder or container the installed libraries lack is refused before the first frame, by name.
TEST_F(RenderTest, EncoderOrMuxerTheLibrariesLackIsRefusedByName) {
    struct TMissingCase {
        TEncoding Encoding;
        std::string Reason;
    };
    for (const TMissingCase& Case :
         {TMissingCase{{"mp4", "libx999", "yuv420p", "", "", "crf", 51, true}, "the installed FFmpeg libraries have no libx999 encoder"},
          TMissingCase{{"mp9", "libx264", "yuv420p", "", "", "crf", 51, true}, "the installed FFmpeg libraries cannot write mp9"}}) {
        const TOutputFormat Format{".mp4", TOutputKind::Encoded, "NAME.mp4", "", "", Case.Encoding};
        TRenderOptions Options = ParseRenderOptions({In("a.mp4")}, DesignPositions());
        Options.Format = &Format;
        try {
            MakeFrameOutput(Options);
            ADD_FAILURE() << "made " << Case.Reason;
        } catch (const Exception& Error) {
            EXPECT_EQ(std::string(Error.what()), "cannot write \"" + In("a.mp4") + "\": " + Case.Reason);
        }
        EXPECT_EQ(Listing(), std::vector<std::string>{});
    }
}

struct TLargeCase {
    const char* Size;
    int32_t Width;
    int32_t Height;
    int32_t Factor;  // the box is 960 x 540, enlarged this many times
};

// Every pixel of a large frame is one pixel of the scene's box, enlarged: whole blocks of one
// colour, never a blurred edge, and the same frames as the renderer paints them in this process.
TEST_F(RenderTest, LargeFramesAreWholeBlocksOfTheScene) {
    for (const TLargeCase& Case : {TLargeCase{"1920x1080", 1920, 1080, 2}, TLargeCase{"3840x2160", 3840, 2160, 4}}) {
        SCOPED_TRACE(Case.Size);
        const std::vector<std::string> Arguments = With(Small, {"--frames", "2", "--size", Case.Size});
        ASSERT_EQ(RunRenderer(With(Arguments, {In("a.avi")})).Status, 0);
        const size_t FrameBytes = static_cast<size_t>(Case.Width) * static_cast<size_t>(Case.Height) * 3;
        const std::vector<std::string> Decoded = DecodedFrames(DecodeArguments(In("a.avi"), "rgb24"), FrameBytes);
        ASSERT_EQ(Decoded.size(), 2u);
        EXPECT_TRUE(Decoded == Collect(With(Arguments, {"x.avi"})).Captured);
        const std::string& Frame = Decoded[1];
        const auto At = [&](int32_t X, int32_t Y) { return Frame.substr((static_cast<size_t>(Y) * Case.Width + X) * 3, 3); };
        int32_t Blocks = 0;
        for (int32_t Y = 0; Y < Case.Height; ++Y)
            for (int32_t X = 0; X < Case.Width; ++X)
                if (At(X, Y) != At(X - X % Case.Factor, Y - Y % Case.Factor)) ++Blocks;
        EXPECT_EQ(Blocks, 0) << "pixels that differ from their block's first";
        EXPECT_NE(Frame.find_first_not_of('\0'), std::string::npos) << "the scene is drawn";
        fs::remove(In("a.avi"));
    }
}

// Bad input: a message and a non-zero exit status

struct TFaultCase {
    const char* Name;
    std::vector<std::string> Arguments;  // "@" stands for the test's folder
    int Status;
    std::string Errors;
};

void PrintTo(const TFaultCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class RenderFaultTest : public RenderTest, public testing::WithParamInterface<TFaultCase> {};

TEST_P(RenderFaultTest, SaysWhatIsWrongAndFails) {
    std::vector<std::string> Arguments;
    for (std::string Argument : GetParam().Arguments) {
        if (const size_t At = Argument.find('@'); At != std::string::npos) Argument.replace(At, 1, Folder.string());
        Arguments.push_back(Argument);
    }
    const TRunResult Result = RunRenderer(Arguments);
    std::string Errors = GetParam().Errors;
    if (const size_t At = Errors.find('@'); At != std::string::npos) Errors.replace(At, 1, Folder.string());
    EXPECT_EQ(Result.Status, GetParam().Status);
    EXPECT_EQ(Result.Errors, Errors);
    EXPECT_EQ(Listing(), std::vector<std::string>{}) << "no file left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RenderFaultTest,
    testing::Values(
        TFaultCase{"UnknownOption", {"--fast", "@/a.avi"}, 2,
                   "tumblewisp-render: unknown option \"--fast\"; see --help\n"},
        TFaultCase{"ValueForAFlag", {"--quiet=no", "@/a.avi"}, 2,
                   "tumblewisp-render: --quiet takes no value, not \"--quiet=no\"; see --help\n"},
        TFaultCase{"OutOfRange", {"-damping", "1001", "@/a.avi"}, 2,
                   "tumblewisp-render: --damping takes a whole number from 0 to 1000, not \"1001\"; see --help\n"},
        TFaultCase{"NotANumber", {"--frames", "ten", "@/a.avi"}, 2,
                   "tumblewisp-render: --frames takes a whole number from 1 to 2147483647, not \"ten\"; see --help\n"},
        TFaultCase{"MissingValue", {"@/a.avi", "--seed"}, 2,
                   "tumblewisp-render: --seed needs a value; see --help\n"},
        TFaultCase{"UnknownEnding", {"@/a.mkv"}, 2,
                   "tumblewisp-render: the output must end in .avi, .mp4, .webm or .gif, end in .png with a %d in the "
                   "name, or be - for standard output: \"@/a.mkv\"; see --help\n"},
        TFaultCase{"OddSizeForH264", {"--size", "1001x600", "@/a.mp4"}, 2,
                   "tumblewisp-render: a .mp4 movie needs an even width and height (libx264 takes no odd sides), not "
                   "1001x600; see --help\n"},
        TFaultCase{"FrameLargerThan4K", {"--size", "7680x4320", "@/a.webm"}, 2,
                   "tumblewisp-render: --size takes a frame size from 320x240 to 3840x2160, or the size variation as a "
                   "whole number, not \"7680x4320\"; see --help\n"},
        TFaultCase{"QualityOfALosslessMovie", {"--quality", "90", "@/a.gif"}, 2,
                   "tumblewisp-render: --quality is for the lossy movies (.mp4 or .webm) only; the others keep every "
                   "pixel; see --help\n"}),
    [](const testing::TestParamInfo<TFaultCase>& Info) { return std::string(Info.param.Name); });

// The renderer started with no signal ignored and a limit on file sizes: a write fails as on a
// full disk, and the renderer itself must keep that from killing it.
TEST_F(RenderTest, FullDiskFailsWithAMessageAndLeavesTheEarlierMovieAlone) {
    std::ofstream(In("a.avi")) << "the earlier movie";
    const std::string Errors = In("errors.txt");
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit Limit{2'000'000, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &Limit);
        if (!freopen(Errors.c_str(), "w", stderr)) _exit(126);
        execl(Renderer.c_str(), Renderer.c_str(), "--seed", "1", "--frames", "50", In("a.avi").c_str(), nullptr);
        _exit(127);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status)) << "killed by signal " << WTERMSIG(Status);
    EXPECT_EQ(WEXITSTATUS(Status), 1);
    EXPECT_EQ(FileContents(Errors), "tumblewisp-render: Could not add frame (frame 7 of \"" + In("a.avi") + "\"): File too large\n");
    EXPECT_EQ(FileContents(In("a.avi")), "the earlier movie");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.avi", "errors.txt"}));
}

struct TSignalCase {
    const char* Name;
    int Signal;
};

void PrintTo(const TSignalCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class RenderSignalTest : public RenderTest, public testing::WithParamInterface<TSignalCase> {};

// Stopped in the middle, however, the renderer leaves the earlier movie as it was and nothing else.
TEST_P(RenderSignalTest, StoppedDuringARenderLeavesTheEarlierMovieAlone) {
    std::ofstream(In("a.avi")) << "the earlier movie";
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        if (!freopen("/dev/null", "w", stderr)) _exit(126);
        execl(Renderer.c_str(), Renderer.c_str(), "--seed", "1", "--frames", "100000", In("a.avi").c_str(), nullptr);
        _exit(127);
    }
    // Until several frames are written, into a file that has no name yet.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto FramesWritten = [&] { return BytesOpenIn(Child, Folder.string()) > 5 * 307'200; };
    while (!FramesWritten() && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(FramesWritten()) << "the render had not started";
    // The unfinished movie is dropped as it is: it never gets a name, not even for a moment.
    const int Watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(Watch, Folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    kill(Child, GetParam().Signal);
    int Status = 0;
    waitpid(Child, &Status, 0);
    char Events[4096];
    EXPECT_LE(read(Watch, Events, sizeof Events), 0) << "a name appeared in the folder";
    close(Watch);
    EXPECT_EQ(FileContents(In("a.avi")), "the earlier movie");
    EXPECT_EQ(Listing(), std::vector<std::string>{"a.avi"});
    if (GetParam().Signal != SIGKILL) {
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, RenderSignalTest,
    testing::Values(TSignalCase{"Kill", SIGKILL}, TSignalCase{"Terminate", SIGTERM},
                    TSignalCase{"Interrupt", SIGINT}, TSignalCase{"HangUp", SIGHUP}),
    [](const testing::TestParamInfo<TSignalCase>& Info) { return std::string(Info.param.Name); });

} // namespace
