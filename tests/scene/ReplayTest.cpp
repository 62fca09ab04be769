// SPDX-License-Identifier: MIT
#include "scene/Replay.h"

#include "base/Random.h"
#include "base/Version.h"
#include "scene/FrameCapture.h"
#include "scene/SceneLayout.h"
#include "scene/SceneSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Slider positions the window could stand at: 700 balls share the force pass between two threads.
const TSceneSettings Busy = SettingsFromPositions({700, 20, 30, 50, 50, 5});
// With 300 balls against Busy's 700, the Reset in RecordScript changes the number of balls along
// with the other settings.
const TSceneSettings Calm = SettingsFromPositions({300, 5, 10, 10, 200, 0});

using TFrame = std::vector<uint8_t>;

// The 8-bit frame the window records of Picture.
TFrame FrameOf(const TScenePicture& Picture) {
    // Recorded and played pictures both pass through here, painted in 32 bits and then captured to
    // 8-bit indices, so a difference between two results comes from the pictures and not from the
    // conversion.
    TSurface Surface(Scene::Width, Scene::Height);
    Picture.Paint(Surface);
    const auto Frame = MakeFrame(Scene::Width, Scene::Height);
    CaptureInto(*Frame, Surface);
    const uint8_t* Pixels = Frame->Surface().Indices();
    // A copy, because the frame and its pixels are gone when the function returns.
    return TFrame(Pixels, Pixels + Scene::Width * Scene::Height);
}

// Puts the bytes back into a frame, which is what DigestOf takes. Pixels must hold exactly one
// scene, Width * Height bytes, as FrameOf returns them.
TFrameDigest DigestOfFrame(const TFrame& Pixels) {
    const auto Frame = MakeFrame(Scene::Width, Scene::Height);
    std::memcpy(Frame->Surface().Indices(), Pixels.data(), Pixels.size());
    return DigestOf(*Frame);
}

// What the window does while it records: its steps of the run, each paint recorded as a frame.
class TRecording {
public:
    // The recorder is set up before the first picture is taken, so that this picture is among the
    // recorded steps: a replay whose first frame comes before any picture is refused. Run is held
    // by reference and must outlive the recording.
    TRecording(TSceneRun& Run, uint64_t Seed) : FRun(Run), FRecorder(Run, Seed) { TakePicture(); }

    // Only the latest picture is kept, and Paint shows it as often as it is called.
    void TakePicture() { FPicture.emplace(FRun.TakePicture()); }
    // A timer tick and its paint; a paint the window system folded into the next one records nothing.
    void Tick(bool Painted = true) {
        // The run advances and the picture is replaced even when the paint is left out, so playing
        // has to take such a tick too or all later frames would differ.
        FRun.Tick();
        TakePicture();
        if (Painted) Paint();
    }
    // Takes no new picture: two calls in a row record two equal frames.
    void Paint() {
        Frames.push_back(FrameOf(*FPicture));
        // The recorder gets only the digest; the full pixels stay in Frames for the tests to
        // compare.
        FRecorder.AddFrame(DigestOfFrame(Frames.back()));
    }
    void Reset(const TSceneSettings& Settings) {
        FRun.Reset(Settings);
        TakePicture();
        Paint();
    }
    // A reference into the recorder, valid only while this object lives; RecordScript returns a
    // copy of it.
    const TReplay& Replay() const { return FRecorder.Replay(); }

    std::vector<TFrame> Frames;

private:
    // Declared before the recorder and the picture, and so initialised first, as TakePicture in
    // the constructor needs both the run and the recorder in place.
    TSceneRun& FRun;
    TReplayRecorder FRecorder;
    std::optional<TScenePicture> FPicture;
};

// Record, a few ticks, the heat and the ball count changed, Reset, a paint twice, a tick unpainted, more ticks.
TReplay RecordScript(TSceneRun& Run, std::vector<TFrame>& Frames) {
    // The script makes 14 frames from 11 ticks, numbers the tests below rely on. Frames: 1 at the
    // start, 4 ticks, 1 after the heat, 2 paints of one picture, 1 at Reset, then 3 and 2 ticks.
    // Ticks: 4 + 1 + 1 unpainted + 3 + 2. Whoever changes the script must change those numbers,
    // also in the refusal texts.
    TRecording Recording(Run, 1234);
    Recording.Paint();
    for (int I = 0; I < 4; ++I) Recording.Tick();
    // Starts from Busy whatever the run was made with, so on a run made with Calm the first change
    // replaces all the settings, not just the heat.
    TSceneSettings Settings = Busy;
    Settings.Heat = 3;
    Run.SetSettings(Settings);
    Recording.Tick();
    Settings.BallCount = 650;
    Run.SetSettings(Settings);
    Recording.Tick(false);
    Recording.Paint();
    Recording.Paint();
    Recording.Reset(Calm);
    for (int I = 0; I < 3; ++I) Recording.Tick();
    Run.MarkRestart();
    Recording.Tick();
    Recording.Tick();
    Frames = Recording.Frames;
    return Recording.Replay();
}

// A run as the window's stands after Ticks ticks.
std::unique_ptr<TSceneRun> WindowRun(int32_t Ticks, const TSceneSettings& Settings = Busy) {
    // A fixed seed makes each call with the same arguments build the same run, so a failing test
    // fails again the same way.
    SeedRandom(99);
    auto Run = std::make_unique<TSceneRun>(Settings, Scene::Width, Scene::Height);
    for (int32_t I = 0; I < Ticks; ++I) Run->Tick();
    return Run;
}

// Plays into a fresh run built from nothing but the stored start state, so anything the state
// fails to keep shows up as a different frame. The thread count is the caller's and not part of
// the replay.
std::vector<TFrame> Played(const TReplay& Replay, int32_t Threads) {
    TSceneRun Run(Replay.Start);
    Run.SetThreadCount(Threads);
    std::vector<TFrame> Frames;
    PlayReplay(Replay, Run, [&](TScenePicture Picture) { Frames.push_back(FrameOf(Picture)); });
    return Frames;
}

// Gives an empty string when nothing was refused, which matches none of the expected texts. Any
// other kind of exception passes through and fails the test.
std::string RefusalOf(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const EReplayRefused& Refusal) {
        return Refusal.what();
    }
    return "";
}

// The parameter is the number of threads, used both to record and to play.
class ReplayTest : public testing::TestWithParam<int32_t> {};

TEST_P(ReplayTest, PlaysTheRecordedFramesBackByteForByte) {
    const auto Run = WindowRun(3);
    Run->SetThreadCount(GetParam());
    std::vector<TFrame> Recorded;
    // The replay goes through its saved bytes and back before it is played, so the file format is
    // tested along with the playing.
    const TReplay Replay = LoadReplay(SaveReplay(RecordScript(*Run, Recorded)));
    ASSERT_EQ(Replay.FrameCount, 14);
    const std::vector<TFrame> Frames = Played(Replay, GetParam());
    ASSERT_EQ(Frames.size(), Recorded.size());
    // Compared inside EXPECT_TRUE so that a failure names the frame instead of printing two frames
    // of 307200 bytes.
    for (size_t I = 0; I < Frames.size(); ++I) EXPECT_TRUE(Frames[I] == Recorded[I]) << "frame " << I + 1;
    // Two neighbouring ticks must differ; if the frames were all alike, the comparison above would
    // prove nothing.
    EXPECT_NE(Recorded[1], Recorded[2]);
}

INSTANTIATE_TEST_SUITE_P(Threads, ReplayTest, testing::Values(1, 2));

TEST(ReplayFileTest, KeepsTheStateTheRecordingStartedFrom) {
    const auto Run = WindowRun(5);
    std::vector<TFrame> Frames;
    const TReplay Saved = RecordScript(*Run, Frames);
    const TReplay Loaded = LoadReplay(SaveReplay(Saved));
    EXPECT_EQ(Loaded.ProgramVersion, TUMBLEWISP_VERSION);
    EXPECT_EQ(Loaded.Start.Seed, 1234u);
    // The ticks before Record are counted in the state, not replayed: WindowRun made 5 of them.
    EXPECT_EQ(Loaded.Start.Ticks, 5);
    EXPECT_EQ(Loaded.Start.Balls, Saved.Start.Balls);
    // The count when the recording started; the script's later changes to 650 and 300 live in the
    // steps.
    EXPECT_EQ(Loaded.Start.Balls.size(), 700u);
    EXPECT_EQ(Loaded.Start.Genes, Saved.Start.Genes);
    EXPECT_EQ(Loaded.Steps, Saved.Steps);
    EXPECT_EQ(Loaded.FirstFrame, DigestOfFrame(Frames.front()));
    EXPECT_EQ(Loaded.LastFrame, DigestOfFrame(Frames.back()));
    // Saving what was loaded gives the same bytes, so no field gets lost or altered on the way,
    // including those not compared above.
    EXPECT_EQ(SaveReplay(Loaded), SaveReplay(Saved));
}

// However long the window ran before Record, the replay starts at Record: the same steps, a
// state of the same size, and playing it takes the recorded ticks only.
TEST(ReplayFileTest, ARecordingStartedLateHoldsOnlyWhatFollowsRecord) {
    const auto Early = WindowRun(1, Calm);
    const auto Late = WindowRun(2000, Calm);
    std::vector<TFrame> Frames, LateFrames;
    const TReplay EarlyReplay = RecordScript(*Early, Frames);
    const TReplay LateReplay = RecordScript(*Late, LateFrames);
    EXPECT_EQ(LateReplay.Start.Ticks, 2000);
    // Both runs went through the same script, and the steps hold no absolute tick, so 1 or 2000
    // ticks beforehand make no difference to them.
    EXPECT_EQ(LateReplay.Steps, EarlyReplay.Steps);
    EXPECT_EQ(LateReplay.Start.Balls.size(), EarlyReplay.Start.Balls.size());
    TSceneRun Run(LateReplay.Start);
    PlayReplay(LateReplay, Run, [](TScenePicture) {});
    // The 11 ticks of RecordScript on top of the 2000 the state started with.
    EXPECT_EQ(Run.Ticks() - 2000, 11);
}

// A replay's steps come as the file keeps them: one code each, the settings after a change.
TEST(ReplayFileTest, HundredSliderMovesAndAnHourOfFramesAtTwoThousandBallsTakeLessThanAMegabyte) {
    SeedRandom(3);
    TSceneRun Run(SettingsFromPositions({2000, 100, 100, 1000, 0, 100}), Scene::Width, Scene::Height);
    Run.Tick();
    TReplay Replay;
    Replay.Start = Run.Reseed(1);
    // The recorder lives only inside the lambda and notes the changes made to Run while it does;
    // only its steps are used, with the start state taken above.
    const TReplay WithSettings = [&] {
        TReplayRecorder Recorder(Run, 1);
        for (int I = 0; I < 100; ++I) Run.SetSettings(SettingsFromPositions({2000, 100, 100, 1000 - I, I, 100}));
        return Recorder.Replay();
    }();
    std::string Steps = WithSettings.Steps;
    // The three steps of an ordinary recorded tick: advance, take the picture, and code 7, a
    // recorded frame.
    const char Tick[] = {char(TSceneStep::Advance), char(TSceneStep::TakePicture), 7};
    // 3600 seconds of 18 frames are 64800 frames; at three steps each that adds 194400 bytes
    // before compression.
    const int32_t HourOfFrames = 3600 * 18;
    for (int32_t I = 0; I < HourOfFrames; ++I) Steps.append(Tick, sizeof Tick);
    Replay.Steps = Steps;
    // Has to agree with the frames in the steps, since loading refuses a replay that holds fewer
    // than it claims.
    Replay.FrameCount = HourOfFrames;
    const std::string Bytes = SaveReplay(Replay);
    EXPECT_LT(Bytes.size(), 1u << 20);
    EXPECT_EQ(LoadReplay(Bytes).FrameCount, HourOfFrames);
}

// One way to spoil a saved replay. Name becomes part of the test's name, where GoogleTest takes
// only letters, digits and underscores; Change edits the bytes in place; Refusal is a text that
// the message must contain.
struct TDamage {
    const char* Name;
    std::function<void(std::string&)> Change;
    const char* Refusal;
};

class ReplayDamageTest : public testing::TestWithParam<TDamage> {};

TEST_P(ReplayDamageTest, IsRefusedWithOneLine) {
    const auto Run = WindowRun(2);
    std::vector<TFrame> Frames;
    std::string Bytes = SaveReplay(RecordScript(*Run, Frames));
    GetParam().Change(Bytes);
    // Loading and playing are tried together because some damage shows only in playing: a changed
    // digest is found when its frame is compared.
    const std::string Refusal = RefusalOf([&] {
        const TReplay Replay = LoadReplay(Bytes);
        Played(Replay, 2);
    });
    EXPECT_NE(Refusal.find(GetParam().Refusal), std::string::npos) << Refusal;
    // The message has to stay on one line even when the damaged file puts a line break into its
    // version.
    EXPECT_EQ(Refusal.find('\n'), std::string::npos);
}

// Where the header's fields lie: after the 8-byte mark, the format, then the version's length and text.
constexpr size_t FormatAt = 8;
// The format takes the two bytes at 8 and 9 and the version's length the byte at 10, so the text
// begins at 11.
constexpr size_t VersionAt = FormatAt + 3;
// The frame count follows the version's text, so its place depends on the length: a version of 5
// characters puts it at 16. The cast keeps a length above 127 from turning negative.
size_t FrameCountAt(const std::string& Bytes) {
    return VersionAt + static_cast<uint8_t>(Bytes[FormatAt + 2]);
}

// From FrameCountAt on, the header holds 4 bytes of frame count, the two 16-byte digests of the
// first and last frame, and the size of the unpacked body, lowest byte first. So + 4 hits the
// first digest, + 20 the last one, and + 39 the size's highest byte, where 0x7F claims about 2
// gigabytes. Adding 1 to the count turns 14 into 15.
INSTANTIATE_TEST_SUITE_P(
    Damages, ReplayDamageTest,
    testing::Values(
        TDamage{"Empty", [](std::string& B) { B.clear(); }, "it is not a replay"},
        TDamage{"AnotherFile", [](std::string& B) { B.replace(0, 4, "RIFF"); }, "it is not a replay"},
        TDamage{"LaterFormat", [](std::string& B) { B[FormatAt] = 2; }, "it is a replay of format 2, and this program plays format 1 only"},
        TDamage{"VersionOfTwoLines", [](std::string& B) { B[VersionAt + 1] = '\n'; }, "it is damaged: its version is not a version"},
        TDamage{"CutInTheHeader", [](std::string& B) { B.resize(VersionAt + 2); }, "it is cut short"},
        TDamage{"CutInTheBody", [](std::string& B) { B.resize(B.size() - 100); }, "its compressed part does not unpack"},
        TDamage{"ChangedByte", [](std::string& B) { B[B.size() - 200] ^= 0x10; }, "its compressed part does not unpack"},
        TDamage{"MoreFramesClaimed", [](std::string& B) { B[FrameCountAt(B)] += 1; }, "it holds fewer frames than it says"},
        TDamage{"NoFramesClaimed", [](std::string& B) { std::memset(&B[FrameCountAt(B)], 0, 4); }, "it holds no frame"},
        TDamage{"HugeBodyClaimed", [](std::string& B) { B[FrameCountAt(B) + 4 + 32 + 3] = 0x7F; }, "it claims to be larger than any replay"},
        TDamage{"OtherFirstFrame", [](std::string& B) { B[FrameCountAt(B) + 4] ^= 1; }, "its frame 1 of 14 differs from the one recorded (by tumblewisp "},
        TDamage{"OtherLastFrame", [](std::string& B) { B[FrameCountAt(B) + 4 + 16] ^= 1; }, "its frame 14 of 14 differs from the one recorded"}),
    [](const testing::TestParamInfo<TDamage>& Info) { return std::string(Info.param.Name); });

// An edited state, made whole again with its checksum, plays other frames: the first frame tells.
TEST(ReplayFileTest, AnEditedStateIsRefusedAtItsFirstFrame) {
    const auto Run = WindowRun(2);
    std::vector<TFrame> Frames;
    TReplay Replay = RecordScript(*Run, Frames);
    Replay.Start.Genes[250] ^= 0x80;  // the worm turns back halfway
    const std::string Refusal = RefusalOf([&] { Played(LoadReplay(SaveReplay(Replay)), 2); });
    // rfind with position 0 looks only at the start of the message, so the comparison with 0 means
    // "begins with". The version is joined into the literal at compile time.
    EXPECT_EQ(Refusal.rfind("its frame 1 of 14 differs from the one recorded (by tumblewisp " TUMBLEWISP_VERSION
                            "): this build does not make the same frames, or the file was changed", 0),
              0u)
        << Refusal;
}

// The values are changed before saving, so the file around them is whole and only the checks of
// the values themselves can refuse it.
TEST(ReplayFileTest, ValuesNoWindowMakesAreRefused) {
    const auto Run = WindowRun(2);
    std::vector<TFrame> Frames;
    const TReplay Good = RecordScript(*Run, Frames);
    // Each change breaks one rule. 2001 balls are one more than the 2000 that the test of the
    // hour-long replay loads. Where a frame step is put first, the frame count grows with it, so
    // that the missing picture is what gets reported.
    const std::vector<std::pair<std::function<void(TReplay&)>, std::string>> Cases = {
        {[](TReplay& R) { R.Start.Balls[3].BrushIndex = 200; }, "a ball's colour is out of range"},
        {[](TReplay& R) { R.Start.Balls[3].Position.Y = std::nan(""); }, "a ball lies out of bounds"},
        {[](TReplay& R) { R.Start.Balls[3].Size = 5000; }, "a ball's size is out of range"},
        {[](TReplay& R) { R.Start.Settings.Heat = 1e300; }, "its Heat is out of range"},
        {[](TReplay& R) { R.Start.Settings.BallCount = 1 << 30; }, "its BallCount is out of range"},
        {[](TReplay& R) { R.Start.AreaWidth = 6000; }, "its scene is not 640 x 480"},
        {[](TReplay& R) { R.Start.Balls.resize(2001, R.Start.Balls[0]); }, "it holds too many balls"},
        {[](TReplay& R) { R.Steps += char(9); }, "it holds an unknown step"},
        {[](TReplay& R) { R.Steps.insert(0, 1, char(7)); ++R.FrameCount; }, "a frame comes before any picture"},
    };
    for (const auto& [Change, Expected] : Cases) {
        TReplay Replay = Good;
        Change(Replay);
        // LoadReplay alone must refuse, before a run is built from such values, and here the whole
        // message is compared, not a part of it.
        EXPECT_EQ(RefusalOf([&] { LoadReplay(SaveReplay(Replay)); }), "it is damaged: " + Expected);
    }
}

// A scene of balls only, or of the worm only, laid out by hand.
TSceneState HandMadeScene(std::vector<TBallState> Balls, int32_t GeneCount) {
    // The settings are Calm's, but the balls and genes are the caller's, whose numbers need not
    // match them. The tests paint such a scene without a tick, so everything stays where it was
    // put.
    TSceneState State;
    State.AreaWidth = Scene::Width;
    State.AreaHeight = Scene::Height;
    State.Settings = Calm;
    State.Balls = std::move(Balls);
    State.Genes.assign(static_cast<size_t>(GeneCount), 40);
    return State;
}

TColour PixelAt(const TSurface& Surface, int32_t X, int32_t Y) {
    return Surface.Pixel(X, Y);
}

class ZoomedPaintTest : public testing::TestWithParam<int32_t> {};

// Each square drawn again at K times its position and size, its outline K pixels wide.
TEST_P(ZoomedPaintTest, SquaresLieAtTheirScaledEdges) {
    const int32_t K = GetParam();
    // The second ball lies between whole pixels on purpose: its square is rounded in scene units
    // first and scaled afterwards, so its edges still fall on multiples of K.
    const std::vector<TBallState> Balls = {{{100, 100, 0}, {}, 1, 5, 10}, {{400.4, 300.6, 0}, {}, 3, 7, 6}};
    TSceneRun Run(HandMadeScene(Balls, 0));
    const TScenePicture Picture = Run.TakePicture();
    TSurface Surface(Scene::Width * K, Scene::Height * K);
    // The surface is exactly K times the scene, so the zoom is K and no bars shift the positions.
    Picture.Paint(Surface, ZoomFor(Surface.Width(), Surface.Height()));
    for (int32_t I = 0; I < Run.Balls().Count(); ++I) {
        const TBall& Ball = Run.Balls().Items(I);
        // Right and Bottom are exclusive. With Left at 90 and K = 3, column 269 is black, 270 to
        // 272 are outline and 273 is fill.
        const TRect Square = Ball.Square();
        const TColour Pen = Surface.Pixel(Square.Left * K, Square.Top * K);
        const TColour Brush = Surface.Pixel(Square.Left * K + K, Square.Top * K + K);
        // If pen and brush were equal, or the pen black, the checks below could not tell outline,
        // fill and background apart.
        EXPECT_NE(Pen, Brush);
        EXPECT_NE(Pen, 0u);
        // Outside the edges black, the outline K wide, then the fill.
        const int32_t Middle = (Square.Top + Square.Bottom) / 2 * K;
        EXPECT_EQ(PixelAt(Surface, Square.Left * K - 1, Middle), 0u);
        for (int32_t X = 0; X < K; ++X) EXPECT_EQ(PixelAt(Surface, Square.Left * K + X, Middle), Pen) << X;
        EXPECT_EQ(PixelAt(Surface, Square.Left * K + K, Middle), Brush);
        EXPECT_EQ(PixelAt(Surface, Square.Right * K - 1, Middle), Pen);
        EXPECT_EQ(PixelAt(Surface, Square.Right * K, Middle), 0u);
        EXPECT_EQ(PixelAt(Surface, Square.Left * K + K, Square.Bottom * K - 1), Pen);
        EXPECT_EQ(PixelAt(Surface, Square.Left * K + K, Square.Bottom * K), 0u);
    }
}

// The last, largest circle of the worm: its outline K times the worm's pen of 2 pixels.
TEST_P(ZoomedPaintTest, CirclesKeepTheirShapeAndTheirPenGrows) {
    const int32_t K = GetParam();
    // No balls, so nothing can cover the worm's outline at the places read below.
    TSceneRun Run(HandMadeScene({}, 500));
    const TScenePicture Picture = Run.TakePicture();
    TSurface Surface(Scene::Width * K, Scene::Height * K);
    Picture.Paint(Surface, ZoomFor(Surface.Width(), Surface.Height()));
    const TWorm& Worm = Run.Worm();
    const int32_t Last = Worm.GetGeneCount() - 1;
    const TRealPoint Centre = Worm.Path()[static_cast<size_t>(Last)];
    const int32_t Radius = Worm.CircleRadius(Last);
    const int32_t X = RoundToInt32(Centre.X), Y = RoundToInt32(Centre.Y);
    // The worm grows to the right and down: there no earlier circle covers the last one's edge.
    const int32_t Right = (X + Radius) * K, Row = Y * K;
    // Centre plus radius is exclusive, like a square's Right: the outline ends one column before
    // it.
    EXPECT_EQ(PixelAt(Surface, Right, Row), 0u);
    // The pen's 2 scene pixels become 2 * K columns, six at K = 3, and the check after the loop
    // shows that the outline is no wider.
    for (int32_t Column = Right - 2 * K; Column < Right; ++Column) EXPECT_EQ(PixelAt(Surface, Column, Row), 0x808080u) << Column;
    EXPECT_NE(PixelAt(Surface, Right - 2 * K - 1, Row), 0x808080u);
    // Round: its lowest row as far below the centre as its rightmost column lies beside it.
    const int32_t Bottom = (Y + Radius) * K;
    EXPECT_EQ(PixelAt(Surface, X * K, Bottom - 1), 0x808080u);
    EXPECT_EQ(PixelAt(Surface, X * K, Bottom), 0u);
}

INSTANTIATE_TEST_SUITE_P(Scales, ZoomedPaintTest, testing::Values(1, 2, 3));

TEST(ZoomedPaintTest, AtScaleOneThePaintIsTheWindows) {
    const auto Run = WindowRun(4);
    const TScenePicture Picture = Run->TakePicture();
    TSurface Plain(Scene::Width, Scene::Height), Zoomed(Scene::Width, Scene::Height);
    Picture.Paint(Plain);
    Picture.Paint(Zoomed, ZoomFor(Scene::Width, Scene::Height));
    // Compares the whole surface at once, 4 bytes for each of its pixels.
    EXPECT_TRUE(std::memcmp(Plain.Bits(), Zoomed.Bits(), sizeof(uint32_t) * Scene::Width * Scene::Height) == 0);
}

TEST(ZoomedPaintTest, AWideFrameHoldsTheWholeSceneCentredBetweenBlackBars) {
    const TZoom Zoom = ZoomFor(1920, 1080);
    // The smaller of 1920 / 640 = 3 and 1080 / 480 = 2.25, so that the whole height fits. 2.25 is
    // exact in binary, which allows the plain comparison.
    EXPECT_EQ(Zoom.Factor, 2.25);
    // The scene becomes 640 * 2.25 = 1440 wide, leaving 480 columns, 240 on each side: it spans
    // 240 to 1680, the right edge exclusive.
    EXPECT_EQ(Zoom.Of({0, 0, Scene::Width, Scene::Height}), (TRect{240, 0, 1680, 1080}));
    const auto Run = WindowRun(4);
    TSurface Surface(1920, 1080);
    TCanvas(Surface).Rectangle({0, 0, 1920, 1080});  // left over from an earlier paint
    Run->TakePicture().Paint(Surface, Zoom);
    // Reads the two bar columns that touch the scene, 239 and 1680, in every seventh row.
    for (int32_t Y = 0; Y < 1080; Y += 7) {
        EXPECT_EQ(PixelAt(Surface, 239, Y), 0u);
        EXPECT_EQ(PixelAt(Surface, 1680, Y), 0u);
    }
}

} // namespace
