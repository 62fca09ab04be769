// SPDX-License-Identifier: MIT
// tumblewisp-render --replay, run for real on a moment recorded as the window records it.

#include "movie/BitmapList.h"
#include "movie/mk_avi.h"
#include "scene/FrameCapture.h"
#include "scene/Replay.h"
#include "scene/SceneSettings.h"

#include "base/Random.h"
#include "base/Version.h"
#include "support/FFmpeg.h"
#include "support/Files.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Records a short run of the scene in this process, as an AVI and as a replay of the same frames,
// then has the real renderer play the replay and checks what comes out. The suite's set-up drives
// the recording: a tick or a reset paints one frame, whose digest goes to the replay and whose
// pixels go to the movie. The refusal rows spoil a copy of the replay, or the command line, and
// expect one message and no output. The tests of a suite share the recorded moment and only read
// it; each writes into a folder of its own.
constexpr int32_t MovieRate = 18;

// The window's steps while it records: a picture each tick, each paint a frame of the movie and of the replay.
class TWindowRecording {
public:
    // Takes a picture at once, so that FPicture is filled before a paint can need it, but adds no
    // frame: the first comes with the first Tick or Reset. Run must outlive this object, which
    // keeps a reference to it.
    explicit TWindowRecording(TSceneRun& Run) : FRun(Run), FRecorder(Run, 77) { TakePicture(); }

    void Tick() {
        FRun.Tick();
        TakePicture();
        Paint();
    }
    // A reset is a frame of its own, painted before the new scene has ticked. After the ten ticks
    // that the set-up records first, it is frame 11.
    void Reset(const TSceneSettings& Settings) {
        FRun.Reset(Settings);
        TakePicture();
        Paint();
    }
    // As Stop: the movie and the replay beside it.
    void Save(const std::string& Folder) {
        WriteAviFile(Folder + "/tmp.avi", FFrames, MovieRate, 1);
        // The stream is a temporary, so the file is flushed and closed at the end of the statement
        // and can be read as soon as Save returns.
        std::ofstream(Folder + "/tmp.replay", std::ios::binary) << SaveReplay(FRecorder.Replay());
    }
    int32_t FrameCount() const { return FFrames.Count(); }

private:
    void TakePicture() { FPicture.emplace(FRun.TakePicture()); }
    void Paint() {
        TSurface Surface(Scene::Width, Scene::Height);
        FPicture->Paint(Surface);
        auto Frame = MakeFrame(Scene::Width, Scene::Height);
        CaptureInto(*Frame, Surface);
        // The digest must be taken before the next line gives the frame away to the list. Replay
        // and movie gain their frame together here, which keeps their counts equal.
        FRecorder.AddFrame(DigestOf(*Frame));
        FFrames.Add(std::move(Frame));
    }

    TSceneRun& FRun;
    TReplayRecorder FRecorder;
    // Empty only until the constructor's body runs; Paint uses it without a check.
    std::optional<TScenePicture> FPicture;
    TBitmapList FFrames;
};

// Puts Folder in place of each '@': "@/a.avi" with the folder /tmp/x gives "/tmp/x/a.avi". The
// search starts from the beginning again after each replacement, so Folder itself must hold no
// '@', or the loop would not end.
std::string Replaced(std::string Text, const std::string& Folder) {
    for (size_t At; (At = Text.find('@')) != std::string::npos;) Text.replace(At, 1, Folder);
    return Text;
}

struct TRun {
    int Status;
    std::string Errors;
};

TRun RunRenderer(const std::vector<std::string>& Arguments) {
    std::vector<std::string> Command{RENDER_EXE};
    Command.insert(Command.end(), Arguments.begin(), Arguments.end());
    TChildProcess Child(Command);
    // Read to the end before waiting: a child that has filled its output pipe blocks until someone
    // reads it, and so would never exit.
    Child.ReadAll();
    const int Status = Child.Wait();
    return {Status, Child.Errors()};
}

// Frame data, packet by packet, as the file holds it.
std::string FrameData(const std::string& Movie) {
    // With "-c copy" ffmpeg hashes the stored packets without decoding them. Each line of framemd5
    // also holds the packet's times and size, so equal texts mean equal bytes at equal times.
    TChildProcess Hasher({"ffmpeg", "-v", "error", "-i", Movie, "-map", "0:v", "-c", "copy", "-f", "framemd5", "-"});
    std::string Lines;
    std::istringstream Output(Hasher.ReadAll());
    // Lines that begin with '#' are the header; without them one line is left for each frame,
    // which is what the test counts.
    for (std::string Line; std::getline(Output, Line);)
        if (!Line.starts_with('#')) Lines += Line + "\n";
    return Lines;
}

class ReplayRenderTest : public testing::Test {
protected:
    // Record, ticks, the heat moved, Reset with more balls, more ticks, Stop: made once for all tests.
    static void SetUpTestSuite() {
        // gtest calls this once for each suite, and ReplayRefusalTest inherits it, so that suite
        // records a moment anew into the same static members.
        Moment = new TTempFolder("replay_moment");
        // Seeded before the run is made, so that what is drawn from this generator comes out the
        // same each time.
        SeedRandom(5);
        TSceneRun Run(SettingsFromPositions({400, 20, 20, 50, 50, 5}), Scene::Width, Scene::Height);
        // These 30 ticks are not recorded, so the replay has to start from a scene already in
        // motion.
        for (int I = 0; I < 30; ++I) Run.Tick();
        TWindowRecording Recording(Run);
        for (int I = 0; I < 6; ++I) Recording.Tick();
        // This goes to the run and not through Recording, so it adds no frame; the change can
        // first show in the next tick's.
        Run.SetSettings(SettingsFromPositions({400, 20, 20, 300, 50, 5}));
        for (int I = 0; I < 4; ++I) Recording.Tick();
        Recording.Reset(SettingsFromPositions({650, 30, 25, 50, 100, 10}));
        for (int I = 0; I < 8; ++I) Recording.Tick();
        Recording.Save(Moment->Path());
        // 6 + 4 ticks, one reset and 8 ticks make 19 frames. Differs spells that number out, so a
        // change to these steps must change that text too.
        Frames = Recording.FrameCount();
    }
    static void TearDownTestSuite() { delete Moment; }

    static std::string InMoment(const std::string& Name) { return Moment->Path() + "/" + Name; }
    std::string Out(const std::string& Name) const { return Output.Path() + "/" + Name; }

    static TTempFolder* Moment;
    static int32_t Frames;
    // gtest makes a new fixture object for each test, so each starts with a new folder; the
    // refusals rely on that when they compare the names in it.
    TTempFolder Output{"replay_output"};
};

TTempFolder* ReplayRenderTest::Moment = nullptr;
int32_t ReplayRenderTest::Frames = 0;

TEST_F(ReplayRenderTest, AnAviOfTheReplayHoldsTheRecordedFramesByteForByte) {
    const std::string Recorded = FrameData(InMoment("tmp.avi"));
    // Guards the comparison below: if ffmpeg listed nothing for either file, two empty texts would
    // be equal.
    ASSERT_EQ(std::count(Recorded.begin(), Recorded.end(), '\n'), Frames);
    // The second round writes over the a.avi of the first. Both must equal the recording, so the
    // number of threads may not change a byte.
    for (const std::string Threads : {"1", "2"}) {
        const TRun Run = RunRenderer({"--replay", InMoment("tmp.replay"), "--threads", Threads, Out("a.avi")});
        ASSERT_EQ(Run.Status, 0) << Run.Errors;
        EXPECT_EQ(Run.Errors, "") << "no seed is drawn for a replay";
        EXPECT_EQ(FrameData(Out("a.avi")), Recorded) << Threads << " threads";
    }
}

// The scene fills the frame's height, 2.25 times its recorded size, between black bars of 240 columns.
TEST_F(ReplayRenderTest, AWideFrameDrawsTheSceneAgainBetweenBlackBars) {
    for (const std::string Name : {"moment.mp4", "moment.gif"}) {
        const TRun Run = RunRenderer({"--replay", InMoment("tmp.replay"), "--size", "1920x1080", Out(Name)});
        ASSERT_EQ(Run.Status, 0) << Run.Errors;
        const TProbe Probe = ProbeVideo(Out(Name));
        EXPECT_EQ(Probe.Fields.at("width"), "1920");
        EXPECT_EQ(Probe.Fields.at("height"), "1080");
        EXPECT_EQ(Probe.Fields.at("nb_read_frames"), std::to_string(Frames)) << Name;
    }
    TChildProcess Decoder(DecodeArguments(Out("moment.gif"), "rgb24"));
    std::string Frame(size_t{1920} * 1080 * 3, '\0');
    // Each read overwrites the one before, so Frame ends up with the last picture, and a GIF with
    // too few frames fails here.
    for (int32_t I = 0; I < Frames; ++I) ASSERT_TRUE(Decoder.Read(Frame.data(), Frame.size()));
    std::set<std::string> SceneColours;
    for (size_t Y = 0; Y < 1080; ++Y) {
        const std::string Row = Frame.substr(Y * 1920 * 3, 1920 * 3);
        EXPECT_EQ(Row.substr(0, 240 * 3), std::string(240 * 3, '\0')) << "row " << Y;
        EXPECT_EQ(Row.substr(1680 * 3), std::string(240 * 3, '\0')) << "row " << Y;
        // The scene has 1920 - 2 x 240 = 1440 columns, from 240 up to 1680; one in three gives 480
        // samples a row.
        for (size_t X = 240; X < 1680; X += 3) SceneColours.insert(Row.substr(X * 3, 3));
    }
    // A blank or plain scene would give a single colour.
    EXPECT_GT(SceneColours.size(), 20u);
}

struct TRefusal {
    const char* Name;
    std::function<void(const std::string& Replay)> Damage;  // done to a copy of the replay
    std::vector<std::string> Arguments;                      // "@" stands for the output folder
    std::string Errors;                                      // "@" too
};

class ReplayRefusalTest : public ReplayRenderTest, public testing::WithParamInterface<TRefusal> {};

// gtest finds this by the argument's type and prints the row's name in a failure instead of its
// raw bytes.
void PrintTo(const TRefusal& Refusal, std::ostream* Out) {
    *Out << Refusal.Name;
}

// Each refusal is one line and status 2, and leaves the output folder as it was: empty but for the copy.
TEST_P(ReplayRefusalTest, SaysWhyInOneLineAndWritesNothing) {
    const std::string Replay = Out("r.replay");
    fs::copy_file(InMoment("tmp.replay"), Replay);
    GetParam().Damage(Replay);
    std::vector<std::string> Arguments;
    for (const std::string& Argument : GetParam().Arguments) Arguments.push_back(Replaced(Argument, Output.Path()));
    const TRun Run = RunRenderer(Arguments);
    EXPECT_EQ(Run.Status, 2);
    EXPECT_EQ(Run.Errors, Replaced(GetParam().Errors, Output.Path()));
    // For LastFrameInImages, which fails at frame 19, this means that none of the 18 images before
    // it may stay behind.
    EXPECT_EQ(NamesIn(Output.Path()), std::set<std::string>{"r.replay"});
}

// Change may alter the length as well, as NotAReplay does, because the file is written anew from
// its start.
void Rewrite(const std::string& Path, const std::function<void(std::string&)>& Change) {
    std::string Bytes = FileContents(Path);
    Change(Bytes);
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Bytes;
}

// The last frame's digest, after the mark, the format, the version and the frame count.
void ChangeLastDigest(std::string& Bytes) {
    // Bytes[10] holds the version's length, so for a version of 5 characters the index is 8 + 2 +
    // 1 + 5 + 4 + 16 = 36. The cast keeps a length above 127 from turning negative where char is
    // signed. Only one bit flips and the header stays whole, so the replay still plays up to its
    // last frame.
    Bytes[8 + 2 + 1 + static_cast<uint8_t>(Bytes[10]) + 4 + 16] ^= 1;
}

const std::string Differs = "tumblewisp-render: cannot play replay \"@/r.replay\": its frame 19 of 19 differs from the "
                            "one recorded (by tumblewisp " TUMBLEWISP_VERSION
                            "): this build does not make the same frames, or the file was changed\n";

// The last five rows leave the file whole and add an option that a replay rules out, before or
// after --replay; the message names it with two dashes even where the row writes one.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ReplayRefusalTest,
    testing::Values(
        TRefusal{"ChangedByte", [](const std::string& R) { Rewrite(R, [](std::string& B) { B[B.size() / 2] ^= 4; }); },
                 {"--replay", "@/r.replay", "@/a.avi"},
                 "tumblewisp-render: cannot play replay \"@/r.replay\": it is damaged: its compressed part does not unpack\n"},
        TRefusal{"LaterFormat", [](const std::string& R) { Rewrite(R, [](std::string& B) { B[8] = 2; }); },
                 {"--replay", "@/r.replay", "@/a.avi"},
                 "tumblewisp-render: cannot play replay \"@/r.replay\": it is a replay of format 2, and this program "
                 "plays format 1 only\n"},
        TRefusal{"Truncated", [](const std::string& R) { fs::resize_file(R, 20); }, {"--replay", "@/r.replay", "@/a.mp4"},
                 "tumblewisp-render: cannot play replay \"@/r.replay\": it is cut short\n"},
        TRefusal{"NotAReplay", [](const std::string& R) { Rewrite(R, [](std::string& B) { B = "[Settings]\n"; }); },
                 {"--replay", "@/r.replay", "@/a.gif"}, "tumblewisp-render: cannot play replay \"@/r.replay\": it is not a replay\n"},
        TRefusal{"AFolder", [](const std::string&) {}, {"--replay", "@", "@/a.avi"},
                 "tumblewisp-render: cannot play replay \"@\": Is a directory\n"},
        TRefusal{"Missing", [](const std::string&) {}, {"--replay", "@/none.replay", "@/a.avi"},
                 "tumblewisp-render: cannot play replay \"@/none.replay\": No such file or directory\n"},
        TRefusal{"LastFrameInAMovie", [](const std::string& R) { Rewrite(R, ChangeLastDigest); },
                 {"--replay", "@/r.replay", "@/a.avi"}, Differs},
        TRefusal{"LastFrameInImages", [](const std::string& R) { Rewrite(R, ChangeLastDigest); },
                 {"--replay", "@/r.replay", "@/f%d.png"}, Differs},
        TRefusal{"WithASeed", [](const std::string&) {}, {"--replay", "@/r.replay", "--seed", "3", "@/a.avi"},
                 "tumblewisp-render: --seed does not go with --replay: the replay keeps its own run; see --help\n"},
        TRefusal{"WithASlider", [](const std::string&) {}, {"--count", "30", "--replay=@/r.replay", "@/a.avi"},
                 "tumblewisp-render: --count does not go with --replay: the replay keeps its own run; see --help\n"},
        TRefusal{"WithASizeVariation", [](const std::string&) {}, {"--replay", "@/r.replay", "-size", "30", "@/a.avi"},
                 "tumblewisp-render: --size does not go with --replay: the replay keeps its own run; see --help\n"},
        TRefusal{"WithALength", [](const std::string&) {}, {"--replay", "@/r.replay", "--seconds", "3", "@/a.avi"},
                 "tumblewisp-render: --seconds does not go with --replay: the replay keeps its own run; see --help\n"},
        TRefusal{"WithSettings", [](const std::string&) {}, {"--settings", "@/r.replay", "--replay", "@/r.replay", "@/a.avi"},
                 "tumblewisp-render: --settings does not go with --replay: the replay keeps its own run; see --help\n"}),
    [](const testing::TestParamInfo<TRefusal>& Info) { return std::string(Info.param.Name); });

} // namespace
