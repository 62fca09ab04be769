// SPDX-License-Identifier: MIT
#include "scene/Scene.h"

#include "base/Random.h"
#include "scene/SceneLayout.h"
#include "support/SurfacePixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

const TSceneSettings Lively{500, 2, 30, 0.5, 0.05, 0.0005};

// The pictures of a seeded run, one per tick.
std::vector<std::vector<uint32_t>> Pictures(uint64_t Seed, int32_t Ticks, int32_t Threads = 2) {
    SeedRandom(Seed);
    TSceneRun Run(Lively, Scene::Width, Scene::Height);
    Run.SetThreadCount(Threads);
    TSurface Surface(Scene::Width, Scene::Height);
    std::vector<std::vector<uint32_t>> Result;
    for (int32_t I = 0; I < Ticks; ++I) {
        Run.Tick();
        Run.Paint(Surface);
        const auto* Bits = Surface.Bits();
        Result.emplace_back(Bits, Bits + Surface.Width() * Surface.Height());
    }
    return Result;
}

TEST(SceneRunTest, BeforeTheFirstTickNothingIsDrawn) {
    SeedRandom(1);
    TSceneRun Run(Lively, Scene::Width, Scene::Height);
    TSurface Surface(Scene::Width, Scene::Height);
    TCanvas(Surface).Rectangle({0, 0, 50, 50});  // left over from an earlier paint
    Run.Paint(Surface);
    EXPECT_EQ(CountLitPixels(Surface), 0);
}

TEST(SceneRunTest, TheFirstTickPopulatesWithTheSettings) {
    SeedRandom(1);
    TSceneRun Run(Lively, Scene::Width, Scene::Height);
    Run.Tick();
    EXPECT_EQ(Run.Balls().Count(), Lively.BallCount);
    EXPECT_EQ(Run.Balls().FDepth, 560);
    EXPECT_EQ(Run.Balls().FHeat, Lively.Heat);
    EXPECT_EQ(Run.Worm().GetGeneCount(), 500);
    TSurface Surface(Scene::Width, Scene::Height);
    Run.Paint(Surface);
    EXPECT_GT(CountLitPixels(Surface), 10000);
}

TEST(SceneRunTest, TheSameSeedPaintsTheSamePictures) {
    const auto First = Pictures(7, 5);
    EXPECT_EQ(First, Pictures(7, 5));
    EXPECT_EQ(First, Pictures(7, 5, 1));
    EXPECT_NE(First, Pictures(8, 5));
}

TEST(SceneRunTest, TheWorldMovesFromTickToTick) {
    const auto Shots = Pictures(3, 3);
    EXPECT_NE(Shots[1], Shots[2]);
}

// A picture taken after each tick and painted only after the next one, or twice, shows what a
// paint at its own tick shows.
TEST(SceneRunTest, PicturesPaintedLaterOrAgainShowTheirOwnTick) {
    SeedRandom(9);
    TSceneRun Run(Lively, Scene::Width, Scene::Height);
    TSurface Surface(Scene::Width, Scene::Height);
    std::vector<std::vector<uint32_t>> Later;
    std::optional<TScenePicture> Previous;
    for (int32_t I = 0; I < 6; ++I) {
        Run.Tick();
        if (Previous) {
            Previous->Paint(Surface);
            const auto* Bits = Surface.Bits();
            Later.emplace_back(Bits, Bits + Surface.Width() * Surface.Height());
            Previous->Paint(Surface);
            EXPECT_TRUE(std::equal(Later.back().begin(), Later.back().end(), Bits));
        }
        Previous.emplace(Run.TakePicture());
    }
    EXPECT_TRUE(Later == Pictures(9, 5));
}

// Bands of any height, painted in any order over a picture left from another tick, make the
// picture painted whole: a ball cut by a band's edge is not outlined there, and big balls (size
// variation 100) reach across several bands and beyond the area's edges.
TEST(SceneRunTest, APicturePaintedInBandsIsThePicturePaintedWhole) {
    SeedRandom(4);
    TSceneRun Run({800, 3, 100, 0.5, 0.05, 0.0005}, Scene::Width, Scene::Height);
    TSurface Whole(Scene::Width, Scene::Height);
    TSurface Banded(Scene::Width, Scene::Height);
    for (int32_t I = 0; I < 3; ++I) Run.Tick();
    Run.Paint(Banded);
    Run.Tick();
    const TScenePicture Picture = Run.TakePicture();
    Picture.Paint(Whole);
    for (const int32_t BandHeight : {1, 7, 30, 64, 479, 480}) {
        for (int32_t Top = (Scene::Height - 1) / BandHeight * BandHeight; Top >= 0; Top -= BandHeight)
            Picture.PaintRows(Banded, Top, std::min(Top + BandHeight, Scene::Height));
        EXPECT_TRUE(std::equal(Whole.Bits(), Whole.Bits() + Scene::Width * Scene::Height, Banded.Bits()))
            << "bands of " << BandHeight << " rows";
    }
}

// A split picture's bands, each going over only the shapes that reach it, make the picture
// painted whole too, on surfaces the picture is enlarged into and placed within (the renderer's
// replays), where a band's edge falls inside a zoomed square or circle.
TEST(SceneRunTest, APictureSplitIntoBandsIsThePicturePaintedWhole) {
    SeedRandom(6);
    TSceneRun Run({800, 3, 100, 0.5, 0.05, 0.0005}, Scene::Width, Scene::Height);
    for (int32_t I = 0; I < 4; ++I) Run.Tick();
    TScenePicture Picture = Run.TakePicture();
    const struct {
        int32_t Width;
        int32_t Height;
    } Surfaces[] = {{Scene::Width, Scene::Height}, {1280, 960}, {1000, 700}, {700, 1500}};
    for (const auto& Size : Surfaces) {
        const TZoom Zoom = ZoomFor(Size.Width, Size.Height);
        TSurface Whole(Size.Width, Size.Height);
        TSurface Banded(Size.Width, Size.Height);
        Picture.Paint(Whole, Zoom);
        Run.Paint(Banded);  // another tick's picture underneath
        std::vector<std::vector<int32_t>> Splits;
        for (const int32_t BandHeight : {1, 7, 30, 64, Size.Height - 1, Size.Height}) {
            Splits.emplace_back();
            for (int32_t Top = 0; Top < Size.Height; Top += BandHeight)
                Splits.back().push_back(std::min(Top + BandHeight, Size.Height));
        }
        Splits.push_back({Size.Height / 3, Size.Height / 3 + 1, Size.Height - 2, Size.Height});  // uneven, one of a single row
        for (const std::vector<int32_t>& Bottoms : Splits) {
            Picture.SplitIntoBands(Bottoms, Zoom);
            for (int32_t Band = Picture.BandCount() - 1; Band >= 0; --Band) Picture.PaintBand(Banded, Band);
            EXPECT_TRUE(std::equal(Whole.Bits(), Whole.Bits() + Size.Width * Size.Height, Banded.Bits()))
                << Size.Width << " x " << Size.Height << ", " << Bottoms.size() << " bands, the first ending at row " << Bottoms[0];
        }
    }
}

TEST(SceneRunTest, AreaOfAnotherSizeSetsTheBox) {
    SeedRandom(2);
    TSceneRun Run(Lively, 200, 150);
    Run.Tick();
    EXPECT_EQ(Run.Balls().FWidth, 200);
    EXPECT_EQ(Run.Balls().FDepth, 175);
    EXPECT_EQ(Run.Worm().Width(), 200);
}

} // namespace
