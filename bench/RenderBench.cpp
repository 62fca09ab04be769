// SPDX-License-Identifier: MIT
// The renderer's stages one by one, and whole renders to each kind of output, in frames a second;
// the movies also in megabytes a minute, beside raw frames piped into the ffmpeg program.

#include "render/FrameOutput.h"
#include "scene/FrameCapture.h"
#include "base/Random.h"
#include "render/RenderOptions.h"
#include "render/Renderer.h"
#include "scene/Replay.h"
#include "scene/Scene.h"
#include "movie/mk_avi.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int32_t FramesARender = 90;
// Long enough that a render's fixed costs, above all the movie's flush to disk as it is closed
// (about 30 ms here), weigh little beside its frames: the two threads' speed-up is measured on it.
constexpr int32_t FramesALongRender = 360;

// Size variation 30, heat 0.5, damping 0.05, gravity 0.0005, speed variation 1.
TRenderOptions Lively(int64_t BallCount) {
    TRenderOptions Options;
    Options.Positions = {static_cast<int32_t>(BallCount), 10, 30, 50, 50, 5};
    Options.Seed = 1;
    Options.FrameCount = FramesARender;
    return Options;
}

// A run some ticks in, so that the swarm is in motion.
struct TRunningScene {
    explicit TRunningScene(int64_t BallCount) : Run((SeedRandom(1), SettingsFromPositions(Lively(BallCount).Positions)), Scene::Width, Scene::Height) {
        for (int Tick = 0; Tick < 10; ++Tick) Run.Tick();
    }
    TSceneRun Run;
    TSurface Picture{Scene::Width, Scene::Height};
};

void BM_RenderTick(benchmark::State& State) {
    TRunningScene Scene(State.range(0));
    for (auto _ : State) Scene.Run.Tick();
}
BENCHMARK(BM_RenderTick)->Arg(63)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// The tick's work on one thread: its share of the per-frame work that two cores can at best halve,
// with the paint, capture and write below beside the one- and two-thread renders of BM_RenderAvi.
void BM_RenderTickOneThread(benchmark::State& State) {
    TRunningScene Scene(State.range(0));
    Scene.Run.SetThreadCount(1);
    for (auto _ : State) Scene.Run.Tick();
}
BENCHMARK(BM_RenderTickOneThread)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_RenderPaint(benchmark::State& State) {
    TRunningScene Scene(State.range(0));
    for (auto _ : State) {
        Scene.Run.Paint(Scene.Picture);
        benchmark::DoNotOptimize(Scene.Picture.Bits());
    }
}
BENCHMARK(BM_RenderPaint)->Arg(63)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// The same paint band by band, as the renderer shares it out: what the bands cost beyond it.
void BM_RenderPaintInBands(benchmark::State& State) {
    TRunningScene Scene(State.range(0));
    TScenePicture Picture = Scene.Run.TakePicture();
    for (auto _ : State) {
        Picture.SplitIntoBands(PaintBands(Scene.Picture.Height()));
        for (int32_t Band = 0; Band < Picture.BandCount(); ++Band) Picture.PaintBand(Scene.Picture, Band);
        benchmark::DoNotOptimize(Scene.Picture.Bits());
    }
}
BENCHMARK(BM_RenderPaintInBands)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_RenderCapture(benchmark::State& State) {
    TRunningScene Scene(2000);
    Scene.Run.Paint(Scene.Picture);
    TFrameCapture Capture;
    for (auto _ : State) benchmark::DoNotOptimize(&Capture.Capture(Scene.Picture));
}
BENCHMARK(BM_RenderCapture)->Unit(benchmark::kMicrosecond);

// The same picture as the red, green and blue bytes of a raw rgb24 frame.
void BM_RenderCaptureRgb(benchmark::State& State) {
    TRunningScene Scene(2000);
    Scene.Run.Paint(Scene.Picture);
    std::vector<uint8_t> Frame(3 * static_cast<size_t>(Scene::Width) * Scene::Height);
    for (auto _ : State) {
        CaptureRgbRows(Frame, Scene.Picture, 0, Scene::Height);
        benchmark::DoNotOptimize(Frame.data());
    }
}
BENCHMARK(BM_RenderCaptureRgb)->Unit(benchmark::kMicrosecond);

// One 8-bit frame into a movie file, as the renderer adds each frame.
void BM_RenderWrite(benchmark::State& State) {
    TRunningScene Scene(2000);
    Scene.Run.Paint(Scene.Picture);
    TFrameCapture Capture;
    const TBitmap& Frame = Capture.Capture(Scene.Picture);
    const fs::path Movie = fs::temp_directory_path() / ("render_bench_" + std::to_string(getpid()) + ".avi");
    TAviWriter Writer;
    Writer.Open(Movie.string(), Frame, RenderFrameRate, 1);
    for (auto _ : State) Writer.Add(Frame);
    Writer.Close();
    fs::remove(Movie);
}
BENCHMARK(BM_RenderWrite)->Unit(benchmark::kMicrosecond);

// Standard output sent to Handle while it lives, for raw frames.
class TStdoutTo {
public:
    explicit TStdoutTo(int Handle) : FSaved(dup(STDOUT_FILENO)) {
        std::fflush(stdout);  // the report so far goes where it was meant to
        dup2(Handle, STDOUT_FILENO);
    }
    ~TStdoutTo() {
        dup2(FSaved, STDOUT_FILENO);
        close(FSaved);
    }
    TStdoutTo(const TStdoutTo&) = delete;
    TStdoutTo& operator=(const TStdoutTo&) = delete;

private:
    int FSaved;
};

// Standard output sent to /dev/null while it lives.
class TQuietStdout {
public:
    TQuietStdout() : FNull(open("/dev/null", O_WRONLY)), FTo(FNull) {}
    ~TQuietStdout() { close(FNull); }

private:
    int FNull;
    TStdoutTo FTo;
};

// A whole render of FrameCount frames of Arguments' output (a file name is made one in a folder
// of the benchmark's), at range(0) balls on range(1) threads; counts frames a second and, for a
// file, its megabytes a minute of movie.
void RenderTo(benchmark::State& State, std::vector<std::string> Arguments, int32_t FrameCount = FramesARender) {
    const fs::path Folder = fs::temp_directory_path() / ("render_bench_" + std::to_string(getpid()));
    fs::create_directories(Folder);
    std::string& Output = Arguments.back();
    if (Output != "-") Output = (Folder / Output).string();
    TRenderOptions Options = ParseRenderOptions(Arguments, Lively(State.range(0)).Positions);
    Options.FrameCount = FrameCount;
    Options.ThreadCount = static_cast<int32_t>(State.range(1));
    for (auto _ : State) {
        const TQuietStdout Quiet;
        const auto Sink = MakeFrameOutput(Options);
        RenderFrames(Options, 1, *Sink, [](int32_t) {});
    }
    State.counters["fps"] = benchmark::Counter(static_cast<double>(FrameCount) * static_cast<double>(State.iterations()),
                                               benchmark::Counter::kIsRate);
    if (fs::is_regular_file(Output))
        State.counters["MB/min"] = static_cast<double>(fs::file_size(Output)) / 1e6 * 60 * RenderFrameRate / FrameCount;
    fs::remove_all(Folder);
}

void BM_RenderAvi(benchmark::State& State) {
    RenderTo(State, {"movie.avi"});
}
BENCHMARK(BM_RenderAvi)->ArgsProduct({{63, 500, 2000, 8000}, {1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();

// FramesARender frames recorded at range(0) balls after range(1) ticks, as the window records them.
TReplay RecordedAfter(int64_t BallCount, int64_t TicksBefore) {
    TRunningScene Scene(BallCount);
    for (int64_t Tick = 0; Tick < TicksBefore; ++Tick) Scene.Run.Tick();
    TReplayRecorder Recorder(Scene.Run, 1);
    const auto Frame = MakeFrame(Scene::Width, Scene::Height);
    for (int32_t I = 0; I < FramesARender; ++I) {
        Scene.Run.Tick();
        Scene.Run.TakePicture().Paint(Scene.Picture);
        CaptureInto(*Frame, Scene.Picture);
        Recorder.AddFrame(DigestOf(*Frame));
    }
    return Recorder.Replay();
}

// A replay's render into an AVI, beside BM_RenderAvi's of as many fresh frames: the ticks the
// window took before Record cost it nothing.
void BM_RenderReplayAvi(benchmark::State& State) {
    const TReplay Replay = RecordedAfter(State.range(0), State.range(1));
    const fs::path Folder = fs::temp_directory_path() / ("render_bench_" + std::to_string(getpid()));
    fs::create_directories(Folder);
    TRenderOptions Options = ParseRenderOptions({"--replay", "r", (Folder / "replay.avi").string()}, Lively(State.range(0)).Positions);
    Options.FrameCount = Replay.FrameCount;
    for (auto _ : State) {
        const auto Sink = MakeFrameOutput(Options);
        RenderReplay(Options, Replay, *Sink, [](int32_t) {});
    }
    State.counters["fps"] = benchmark::Counter(static_cast<double>(FramesARender) * static_cast<double>(State.iterations()),
                                               benchmark::Counter::kIsRate);
    fs::remove_all(Folder);
}
BENCHMARK(BM_RenderReplayAvi)->ArgsProduct({{1000}, {0, 3000}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderAviLong(benchmark::State& State) {
    RenderTo(State, {"movie.avi"}, FramesALongRender);
}
BENCHMARK(BM_RenderAviLong)->ArgsProduct({{2000}, {1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderRawRgb24(benchmark::State& State) {
    RenderTo(State, {"-"});
}
BENCHMARK(BM_RenderRawRgb24)->ArgsProduct({{63, 500, 2000, 8000}, {2}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderRawPal8(benchmark::State& State) {
    RenderTo(State, {"--pixel-format", "pal8", "-"});
}
BENCHMARK(BM_RenderRawPal8)->ArgsProduct({{63, 500, 2000, 8000}, {2}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderPng(benchmark::State& State) {
    RenderTo(State, {"frame%d.png"});
}
BENCHMARK(BM_RenderPng)->ArgsProduct({{63, 500, 2000, 8000}, {2}})->Unit(benchmark::kMillisecond)->UseRealTime();

// Each movie format at two frame sizes, 2000 balls, two threads.
void BM_RenderMovie(benchmark::State& State, const std::string& Output, const std::string& Size) {
    RenderTo(State, {"--size", Size, Output});
}
constexpr int64_t MovieBalls = 2000;
#define MOVIE_BENCHMARK(Name, Output, Size)                                                                        \
    BENCHMARK_CAPTURE(BM_RenderMovie, Name, Output, Size)->Args({MovieBalls, 2})->Unit(benchmark::kMillisecond)->UseRealTime()
MOVIE_BENCHMARK(avi_640x480, "movie.avi", "640x480");
MOVIE_BENCHMARK(mp4_640x480, "movie.mp4", "640x480");
MOVIE_BENCHMARK(webm_640x480, "movie.webm", "640x480");
MOVIE_BENCHMARK(gif_640x480, "movie.gif", "640x480");
MOVIE_BENCHMARK(avi_1920x1080, "movie.avi", "1920x1080");
MOVIE_BENCHMARK(mp4_1920x1080, "movie.mp4", "1920x1080");
MOVIE_BENCHMARK(webm_1920x1080, "movie.webm", "1920x1080");
MOVIE_BENCHMARK(gif_1920x1080, "movie.gif", "1920x1080");

// The way to an MP4 before the renderer wrote one: raw frames piped into the ffmpeg program, as
// --help shows it, timed until ffmpeg has written the movie.
void BM_RenderPipedToFfmpeg(benchmark::State& State, const std::string& Size) {
    const fs::path Movie = fs::temp_directory_path() / ("render_bench_" + std::to_string(getpid()) + ".mp4");
    const std::string Command = "ffmpeg -v error -y -f rawvideo -pixel_format rgb24 -video_size " + Size
                                + " -framerate 18 -i - -pix_fmt yuv420p " + Movie.string();
    TRenderOptions Options = ParseRenderOptions({"--size", Size, "-"}, Lively(MovieBalls).Positions);
    Options.FrameCount = FramesARender;
    for (auto _ : State) {
        std::FILE* Ffmpeg = popen(Command.c_str(), "w");
        if (Ffmpeg == nullptr) {
            State.SkipWithError("no ffmpeg");
            return;
        }
        {
            const TStdoutTo Pipe(fileno(Ffmpeg));
            const auto Sink = MakeFrameOutput(Options);
            RenderFrames(Options, 1, *Sink, [](int32_t) {});
        }
        if (pclose(Ffmpeg) != 0) State.SkipWithError("ffmpeg failed");
    }
    State.counters["fps"] = benchmark::Counter(static_cast<double>(FramesARender) * static_cast<double>(State.iterations()),
                                               benchmark::Counter::kIsRate);
    State.counters["MB/min"] = static_cast<double>(fs::file_size(Movie)) / 1e6 * 60 * RenderFrameRate / FramesARender;
    fs::remove(Movie);
}
BENCHMARK_CAPTURE(BM_RenderPipedToFfmpeg, 640x480, "640x480")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderPipedToFfmpeg, 1920x1080, "1920x1080")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
