// SPDX-License-Identifier: MIT
#include "scene/Replay.h"

#include "balls/Colours.h"
#include "base/Version.h"
#include "scene/FrameCapture.h"
#include "scene/SceneSettings.h"
#include "system/WholeFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>

#include <xxhash.h>
#include <zstd.h>

namespace {

// Records a scene as its start state and the steps taken from there, and plays it back by
// repeating those steps. TReplayRecorder collects steps and frame digests, SaveReplay packs them
// behind a plain header, LoadReplay checks and unpacks them, and PlayReplay drives a run with
// them, comparing the first and last frames with their digests. Fields carry no tags, so each Put
// function and its Get partner must keep the same order and widths.
static_assert(std::endian::native == std::endian::little, "replays keep their numbers as this machine does: little-endian");

constexpr std::string_view Magic = "TWREPLAY";
// The step that marks a recorded frame: the picture taken last, as it was painted then.
constexpr uint8_t FrameCode = 7;
// Far beyond what a window records (a step takes a few bytes), yet a bound on what a file may ask for.
constexpr size_t LargestBody = size_t{64} << 20;
constexpr off_t LargestFile = off_t{64} << 20;
// The length is stored in one byte, which could say up to 255; loading accepts no more than this.
constexpr size_t LargestVersion = 64;
constexpr uint32_t LargestGeneCount = 1 << 16;
constexpr int32_t LargestBox = 1 << 16;
// As far as a ball may go before the world fetches it back.
constexpr double LargestCoordinate = 1 << 30;

[[noreturn]] void Refuse(const std::string& Why) {
    throw EReplayRefused(Why);
}

[[noreturn]] void Damaged(const std::string& What) {
    Refuse("it is damaged: " + What);
}

// The argument's type decides how many bytes are written, so counts are cast at the call: a bare
// size_t would take eight bytes on a 64-bit machine where the reader expects four.
template <typename T>
void Put(std::string& Out, T Value) {
    static_assert(std::is_arithmetic_v<T>);
    Out.append(reinterpret_cast<const char*>(&Value), sizeof Value);
}

// Reads the numbers of a replay in turn; one that is cut short is damaged.
class TReader {
public:
    // Only a view is kept, here and in what Take returns, so the bytes must outlive both.
    explicit TReader(std::string_view Bytes) : FBytes(Bytes) {}

    template <typename T>
    T Get() {
        T Value;
        // The numbers are packed without padding and may lie at any address, so they are copied
        // out rather than read through a cast pointer.
        std::memcpy(&Value, Take(sizeof Value).data(), sizeof Value);
        return Value;
    }
    std::string_view Take(size_t Count) {
        // Checked before anything is consumed: with three bytes left, a four-byte number is
        // refused.
        if (FBytes.size() < Count) Refuse("it is cut short");
        const std::string_view Taken = FBytes.substr(0, Count);
        FBytes.remove_prefix(Count);
        return Taken;
    }
    std::string_view Rest() { return Take(FBytes.size()); }
    bool AtEnd() const { return FBytes.empty(); }

private:
    std::string_view FBytes;
};

void PutDigest(std::string& Out, const TFrameDigest& Digest) {
    Put(Out, Digest.High);
    Put(Out, Digest.Low);
}

TFrameDigest GetDigest(TReader& In) {
    const uint64_t High = In.Get<uint64_t>();
    return {High, In.Get<uint64_t>()};
}

void PutSettings(std::string& Out, const TSceneSettings& Settings) {
    Put(Out, Settings.BallCount);
    Put(Out, Settings.SpeedRange);
    Put(Out, Settings.SizeRange);
    Put(Out, Settings.Heat);
    Put(Out, Settings.Damping);
    Put(Out, Settings.GravityConstant);
}

// Value within what slider Index can stand for; NaN is not.
bool OnSlider(double Value, size_t Index) {
    // Slider limits are in positions, and dividing by Scale gives the setting's own units. With a
    // Max of 50 and a Scale of 10, 5.0 would pass and 5.1 would not.
    const TSliderSetting& Slider = SliderSettings[Index];
    return Value >= Slider.Min / Slider.Scale && Value <= Slider.Max / Slider.Scale;
}

TSceneSettings GetSettings(TReader& In) {
    TSceneSettings Settings;
    Settings.BallCount = In.Get<int32_t>();
    Settings.SpeedRange = In.Get<double>();
    Settings.SizeRange = In.Get<int32_t>();
    Settings.Heat = In.Get<double>();
    Settings.Damping = In.Get<double>();
    Settings.GravityConstant = In.Get<double>();
    // Must follow the order of SliderSettings and have an entry for each of its rows, since the
    // loop below pairs them by index. GetState relies on the same order when it checks against
    // sliders 0, 1 and 2.
    const double Values[] = {double(Settings.BallCount), Settings.SpeedRange, double(Settings.SizeRange),
                             Settings.Heat, Settings.Damping, Settings.GravityConstant};
    for (size_t I = 0; I < SliderSettings.size(); ++I)
        if (!OnSlider(Values[I], I)) Damaged(std::string("its ") + SliderSettings[I].Key + " is out of range");
    return Settings;
}

bool IsCoordinate(double Value) {
    return std::abs(Value) <= LargestCoordinate;  // NaN is not
}

// A ball takes 60 bytes: six doubles, then three 32-bit numbers.
void PutBall(std::string& Out, const TBallState& Ball) {
    for (const Vec3& V : {Ball.Position, Ball.Velocity}) {
        Put(Out, V.X);
        Put(Out, V.Y);
        Put(Out, V.Z);
    }
    Put(Out, Ball.BrushIndex);
    Put(Out, Ball.PenIndex);
    Put(Out, Ball.Size);
}

Vec3 GetVec3(TReader& In) {
    const double X = In.Get<double>();
    const double Y = In.Get<double>();
    const Vec3 V{X, Y, In.Get<double>()};
    // GetBall reads velocities through here too, so they share the bound on positions, and an
    // infinity or NaN is refused in either.
    if (!IsCoordinate(V.X) || !IsCoordinate(V.Y) || !IsCoordinate(V.Z)) Damaged("a ball lies out of bounds");
    return V;
}

TBallState GetBall(TReader& In) {
    TBallState Ball;
    Ball.Position = GetVec3(In);
    Ball.Velocity = GetVec3(In);
    Ball.BrushIndex = In.Get<int32_t>();
    Ball.PenIndex = In.Get<int32_t>();
    Ball.Size = In.Get<int32_t>();
    const auto IsColour = [](int32_t Index) { return Index >= 0 && Index < ColourCount; };
    if (!IsColour(Ball.BrushIndex) || !IsColour(Ball.PenIndex)) Damaged("a ball's colour is out of range");
    // Sizes run from 0 to the size variation.
    if (Ball.Size < 0 || Ball.Size > SliderSettings[2].Max) Damaged("a ball's size is out of range");
    return Ball;
}

// Balls and genes are each preceded by their count, which is how GetState knows where they end.
// The steps that follow the state in the body need none, as they run to its end.
std::string StateBytes(const TSceneState& State) {
    std::string Out;
    Put(Out, State.Seed);
    Put(Out, State.Ticks);
    Put(Out, State.AreaWidth);
    Put(Out, State.AreaHeight);
    PutSettings(Out, State.Settings);
    Put(Out, State.BoxWidth);
    Put(Out, State.BoxHeight);
    Put(Out, State.BoxDepth);
    Put(Out, State.BallSpeedRange);
    Put(Out, State.BallSizeRange);
    Put(Out, uint8_t{State.RestartPending});
    Put(Out, static_cast<uint32_t>(State.Balls.size()));
    for (const TBallState& Ball : State.Balls) PutBall(Out, Ball);
    Put(Out, static_cast<uint32_t>(State.Genes.size()));
    Out.append(State.Genes.begin(), State.Genes.end());
    return Out;
}

TSceneState GetState(TReader& In) {
    TSceneState State;
    State.Seed = In.Get<uint64_t>();
    State.Ticks = In.Get<int64_t>();
    State.AreaWidth = In.Get<int32_t>();
    State.AreaHeight = In.Get<int32_t>();
    // Checked against the scene's own size because RecordedDigest paints and captures at exactly
    // that size.
    if (State.AreaWidth != Scene::Width || State.AreaHeight != Scene::Height) Damaged("its scene is not 640 x 480");
    State.Settings = GetSettings(In);
    State.BoxWidth = In.Get<int32_t>();
    State.BoxHeight = In.Get<int32_t>();
    State.BoxDepth = In.Get<int32_t>();
    for (const int32_t Side : {State.BoxWidth, State.BoxHeight, State.BoxDepth})
        if (Side < 0 || Side > LargestBox) Damaged("its box is out of range");
    State.BallSpeedRange = In.Get<double>();
    State.BallSizeRange = In.Get<int32_t>();
    if (!OnSlider(State.BallSpeedRange, 1) || !OnSlider(State.BallSizeRange, 2)) Damaged("its variations are out of range");
    // Read as a byte and tested before it becomes a bool, so a value such as 2 is reported instead
    // of counting as set.
    const uint8_t Pending = In.Get<uint8_t>();
    if (Pending > 1) Damaged("its restart mark is neither set nor clear");
    State.RestartPending = Pending == 1;
    const uint32_t BallCount = In.Get<uint32_t>();
    // Tested before the loop, so a false count cannot make the list grow. Zero is let through even
    // where the slider's minimum is higher.
    if (!OnSlider(BallCount, 0) && BallCount != 0) Damaged("it holds too many balls");
    for (uint32_t I = 0; I < BallCount; ++I) State.Balls.push_back(GetBall(In));
    const uint32_t GeneCount = In.Get<uint32_t>();
    if (GeneCount > LargestGeneCount) Damaged("its worm is too long");
    const std::string_view Genes = In.Take(GeneCount);
    State.Genes.assign(Genes.begin(), Genes.end());
    return State;
}

// Settings follow the code for these two steps alone; the others are a single byte. ForEachStep
// decides by the same two codes whether to read settings, so a new step that carries them must be
// added in both places.
void PutStep(std::string& Out, TSceneStep Step, const TSceneSettings& Settings) {
    Put(Out, static_cast<uint8_t>(Step));
    if (Step == TSceneStep::Reset || Step == TSceneStep::SetSettings) PutSettings(Out, Settings);
}

// Hands each step of Steps to Take: a run's step with its settings, or FrameCode for a recorded frame.
template <typename TTake>
void ForEachStep(std::string_view Steps, TTake Take) {
    TReader In(Steps);
    while (!In.AtEnd()) {
        const uint8_t Code = In.Get<uint8_t>();
        TSceneSettings Settings;
        // Settings are consumed here even if Take ignores them, or the next byte read would not be
        // a step code. For other steps Take gets default settings. A step without settings must be
        // numbered from 1 to below FrameCode: 0 is refused, and 7 would count as a frame.
        if (Code == static_cast<uint8_t>(TSceneStep::Reset) || Code == static_cast<uint8_t>(TSceneStep::SetSettings))
            Settings = GetSettings(In);
        else if (Code == 0 || Code > FrameCode)
            Damaged("it holds an unknown step");
        Take(Code, Settings);
    }
}

// With zstd's checksum, so that a changed byte is found before the state it would change is played.
std::string Compressed(const std::string& Body) {
    const std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> Context(ZSTD_createCCtx(), ZSTD_freeCCtx);
    if (!Context) throw std::bad_alloc();
    ZSTD_CCtx_setParameter(Context.get(), ZSTD_c_checksumFlag, 1);
    // ZSTD_compressBound gives the worst case, so the output cannot run out of room; the string is
    // cut to the real size afterwards.
    std::string Out(ZSTD_compressBound(Body.size()), '\0');
    const size_t Size = ZSTD_compress2(Context.get(), Out.data(), Out.size(), Body.data(), Body.size());
    if (ZSTD_isError(Size)) throw Exception(std::string("cannot compress the replay: ") + ZSTD_getErrorName(Size));
    Out.resize(Size);
    return Out;
}

std::string Decompressed(std::string_view Packed, uint32_t Size) {
    // Comes before the body is allocated, since a 32-bit size could otherwise ask for almost 4
    // GiB.
    if (Size > LargestBody) Damaged("it claims to be larger than any replay");
    // The frame says its size too: a body that disagrees is not unpacked at all.
    if (ZSTD_getFrameContentSize(Packed.data(), Packed.size()) != Size) Damaged("its compressed part does not unpack");
    std::string Body(Size, '\0');
    const size_t Made = ZSTD_decompress(Body.data(), Body.size(), Packed.data(), Packed.size());
    if (ZSTD_isError(Made) || Made != Size) Damaged("its compressed part does not unpack");
    return Body;
}

// The 640 x 480 frame the window records of Picture.
TFrameDigest RecordedDigest(const TScenePicture& Picture) {
    // Takes the same path as a recording, painting and then the palette copy, because the digest
    // covers palette indices and not the painted pixels.
    TSurface Surface(Scene::Width, Scene::Height);
    Picture.Paint(Surface);
    const auto Frame = MakeFrame(Scene::Width, Scene::Height);
    CaptureInto(*Frame, Surface);
    return DigestOf(*Frame);
}

void CheckFrame(const TReplay& Replay, int32_t Frame, const TScenePicture& Picture) {
    const bool First = Frame == 0;
    // Of 300 frames, numbers 0 and 299 are painted and compared; those between are passed over. In
    // a replay of one frame, frame 0 is both and is held against FirstFrame.
    if (!First && Frame != Replay.FrameCount - 1) return;
    if (RecordedDigest(Picture) == (First ? Replay.FirstFrame : Replay.LastFrame)) return;
    Refuse("its frame " + std::to_string(Frame + 1) + " of " + std::to_string(Replay.FrameCount)
           + " differs from the one recorded (by tumblewisp " + Replay.ProgramVersion
           + "): this build does not make the same frames, or the file was changed");
}

} // namespace

// Hashes the indices alone, neither the size nor the palette, so digests are comparable only
// between 8-bit frames of one size and palette, as MakeFrame gives them.
TFrameDigest DigestOf(const TBitmap& Frame) {
    const TSurface& Pixels = Frame.Surface();
    const XXH128_hash_t Hash =
        XXH3_128bits(Pixels.Indices(), static_cast<size_t>(Pixels.Width()) * static_cast<size_t>(Pixels.Height()));
    return {Hash.high64, Hash.low64};
}

std::string SaveReplay(const TReplay& Replay) {
    // The body's unpacked size goes into the plain header below, where the loader can judge it
    // before unpacking.
    const std::string Body = StateBytes(Replay.Start) + Replay.Steps;
    std::string Out(Magic);
    Put(Out, ReplayFormat);
    Put(Out, static_cast<uint8_t>(Replay.ProgramVersion.size()));
    Out += Replay.ProgramVersion;
    Put(Out, Replay.FrameCount);
    PutDigest(Out, Replay.FirstFrame);
    PutDigest(Out, Replay.LastFrame);
    Put(Out, static_cast<uint32_t>(Body.size()));
    return Out + Compressed(Body);
}

TReplay LoadReplay(std::string_view Bytes) {
    if (!Bytes.starts_with(Magic)) Refuse("it is not a replay");
    TReader In(Bytes.substr(Magic.size()));
    // Read before any other field, so that a replay of another format is named as such rather than
    // reported as damaged.
    const uint16_t Format = In.Get<uint16_t>();
    if (Format != ReplayFormat)
        Refuse("it is a replay of format " + std::to_string(Format) + ", and this program plays format "
               + std::to_string(ReplayFormat) + " only");
    TReplay Replay;
    // The length byte is read first, then that many characters.
    Replay.ProgramVersion = In.Take(In.Get<uint8_t>());
    // It is named in messages of one line.
    const auto IsText = [](char C) { return C >= ' ' && C <= '~'; };
    if (Replay.ProgramVersion.size() > LargestVersion || !std::all_of(Replay.ProgramVersion.begin(), Replay.ProgramVersion.end(), IsText))
        Damaged("its version is not a version");
    Replay.FrameCount = In.Get<int32_t>();
    if (Replay.FrameCount < 1) Damaged("it holds no frame");
    Replay.FirstFrame = GetDigest(In);
    Replay.LastFrame = GetDigest(In);
    const uint32_t BodySize = In.Get<uint32_t>();
    const std::string Body = Decompressed(In.Rest(), BodySize);
    TReader BodyIn(Body);
    Replay.Start = GetState(BodyIn);
    Replay.Steps = BodyIn.Rest();
    // The steps are walked once without a run. Unknown codes, settings out of range and frames
    // without a picture thus come to light before playing starts, and PlayReplay can use its
    // picture without a test.
    int32_t Frames = 0;
    bool Pictured = false;
    ForEachStep(Replay.Steps, [&](uint8_t Code, const TSceneSettings&) {
        Pictured = Pictured || Code == static_cast<uint8_t>(TSceneStep::TakePicture);
        if (Code != FrameCode) return;
        if (!Pictured) Damaged("a frame comes before any picture");
        // Stops at the first frame too many: with a count of 2, the third frame code is refused
        // without reading on.
        if (++Frames > Replay.FrameCount) Damaged("it holds more frames than it says");
    });
    if (Frames != Replay.FrameCount) Damaged("it holds fewer frames than it says");
    return Replay;
}

TReplay ReadReplayFile(const std::string& FileName) {
    std::string Failure;
    const std::optional<std::string> Bytes = ReadWholeFile(FileName, LargestFile, Failure);
    if (!Bytes) Refuse(Failure);
    // An empty result may still come with a reason in Failure, which then takes precedence over
    // "it is empty".
    if (Bytes->empty()) Refuse(Failure.empty() ? "it is empty" : Failure);
    return LoadReplay(*Bytes);
}

TReplayRecorder::TReplayRecorder(TSceneRun& Run, uint64_t Seed) : FRun(Run) {
    FReplay.ProgramVersion = TUMBLEWISP_VERSION;
    FReplay.Start = Run.Reseed(Seed);
    // Watching starts once Reseed has returned the start state, so Steps holds only what follows
    // it. The callback keeps this recorder's address, so the recorder must stay in place while it
    // watches.
    Run.WatchSteps([this](TSceneStep Step, const TSceneSettings& Settings) { PutStep(FReplay.Steps, Step, Settings); });
}

TReplayRecorder::~TReplayRecorder() {
    // The run would otherwise go on calling into a recorder that is gone. It is held by reference
    // and must outlive the recorder.
    FRun.WatchSteps({});
}

// Belongs after the run's TakePicture step: the frame code refers to the latest picture, and
// LoadReplay refuses a frame that has none before it. LastFrame is overwritten each time, so after
// a single frame both digests are equal.
void TReplayRecorder::AddFrame(const TFrameDigest& Digest) {
    Put(FReplay.Steps, FrameCode);
    if (FReplay.FrameCount == 0) FReplay.FirstFrame = Digest;
    FReplay.LastFrame = Digest;
    ++FReplay.FrameCount;
}

// Replay.Start is not applied here, so Run must already stand at that state. Steps are expected to
// have passed LoadReplay's checks.
void PlayReplay(const TReplay& Replay, TSceneRun& Run, const std::function<void(TScenePicture)>& Show) {
    std::optional<TScenePicture> Picture;
    int32_t Frame = 0;
    ForEachStep(Replay.Steps, [&](uint8_t Code, const TSceneSettings& Settings) {
        switch (Code) {
        case static_cast<uint8_t>(TSceneStep::Reset): Run.Reset(Settings); break;
        case static_cast<uint8_t>(TSceneStep::SetSettings): Run.SetSettings(Settings); break;
        case static_cast<uint8_t>(TSceneStep::MarkRestart): Run.MarkRestart(); break;
        case static_cast<uint8_t>(TSceneStep::Restart): Run.Restart(); break;
        case static_cast<uint8_t>(TSceneStep::Advance): Run.Advance(); break;
        case static_cast<uint8_t>(TSceneStep::TakePicture): Picture.emplace(Run.TakePicture()); break;
        default:
            // Only FrameCode comes this far. The check goes first, so a differing frame throws
            // before it is shown. Two frame codes in a row show the same picture twice.
            CheckFrame(Replay, Frame, *Picture);
            Show(*Picture);
            ++Frame;
        }
    });
}
