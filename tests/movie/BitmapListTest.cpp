// SPDX-License-Identifier: MIT
#include "movie/BitmapList.h"
#include "balls/Colours.h"

#include "movie/DIBitmap.h"
#include "base/Errors.h"
#include "base/Random.h"
#include "support/RiffTree.h"
#include "scene/Scene.h"
#include "movie/mk_avi.h"
#include "support/Sanitizers.h"
#include "support/TempFolder.h"
#include "support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>


namespace fs = std::filesystem;

namespace {

// Stores bitmaps in a TBitmapList and checks that they come back pixel for pixel, reach a movie
// file unchanged, keep their own shape, and give their memory back when cleared. Frame makers feed
// the recordings, which run through one parameterised fixture: it takes each frame's DIB bits
// first, then hands the bitmap to the list, and later reads are compared with those bits by index.
// A separate table checks the budget arithmetic that decides whether another frame fits.
std::unique_ptr<TBitmap> NewBitmap(TPixelFormat Format, int32_t Width = Scene::Width, int32_t Height = Scene::Height) {
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->SetPalette(FramePalette());
    Bitmap->SetPixelFormat(Format);
    Bitmap->SetWidth(Width);
    Bitmap->SetHeight(Height);
    return Bitmap;
}

// Every pixel a random palette index: nothing to compress.
std::unique_ptr<TBitmap> RandomFrame(uint32_t Seed) {
    auto Bitmap = NewBitmap(TPixelFormat::pf8bit);
    std::mt19937 Bytes(Seed);
    TSurface& Surface = Bitmap->Surface();
    // Keeps the low byte of each 32-bit draw. The standard fixes the output of mt19937, so a given
    // seed yields the same frame on every platform.
    for (int32_t I = 0; I < Surface.Width() * Surface.Height(); ++I) Surface.Indices()[I] = static_cast<uint8_t>(Bytes());
    return Bitmap;
}

// Frames of the swarm as the window captures them: painted, then copied into an 8-bit bitmap.
std::vector<std::unique_ptr<TBitmap>> SwarmFrames(int32_t Balls, int32_t SizeRange, int32_t Count) {
    // Seeding comes before the run is built, so whatever it draws from this generator repeats from
    // one call to the next.
    SeedRandom(7);
    TSceneRun Run({Balls, 2, SizeRange, 0.5, 0.05, 0.0005}, Scene::Width, Scene::Height);
    TSurface Screen(Scene::Width, Scene::Height);
    TCanvas ScreenCanvas(Screen);
    std::vector<std::unique_ptr<TBitmap>> Frames;
    for (int32_t I = 0; I < Count; ++I) {
        Run.Tick();
        Run.Paint(Screen);
        // Screen is reused for every tick, so each picture needs a bitmap of its own, whose
        // ownership then passes to the returned vector.
        auto Frame = NewBitmap(TPixelFormat::pf8bit);
        Frame->Canvas().CopyRect(Screen.BoundsRect(), ScreenCanvas, Screen.BoundsRect());
        Frames.push_back(std::move(Frame));
    }
    return Frames;
}

struct TRecording {
    const char* Name;
    // A function rather than the frames themselves: the test library copies its parameters and a
    // vector of unique_ptr cannot be copied. It also puts off the painting until a test asks for
    // it.
    std::function<std::vector<std::unique_ptr<TBitmap>>()> Frames;
};

// Found by the test library through argument-dependent lookup; without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const TRecording& Recording, std::ostream* Out) {
    *Out << Recording.Name;
}

// The frame as a movie holds it: its rows bottom-up.
std::string DibBits(const TBitmap& Frame) {
    int32_t InfoSize, ImageSize, ColourCount;
    CalcDibSizes(Frame, InfoSize, ImageSize, ColourCount);
    std::vector<uint8_t> Format(static_cast<size_t>(InfoSize)), Bits(static_cast<size_t>(ImageSize));
    // An ASSERT cannot be used in a function that returns a value, so a failed extraction is
    // recorded here and the caller still gets a string to compare.
    EXPECT_TRUE(ExtractDibBits(Frame, Format, Bits));
    return {Bits.begin(), Bits.end()};
}

class HeldRecordingTest : public testing::TestWithParam<TRecording> {
protected:
    // The frames' pictures as they were added, and the list holding them.
    void Hold() {
        for (std::unique_ptr<TBitmap>& Frame : GetParam().Frames()) {
            // The bits must be taken before the next line, which gives the bitmap away.
            Expected.push_back(DibBits(*Frame));
            Frames.Add(std::move(Frame));
        }
    }

    // Expected[I] belongs to Frames.Items(I); Hold keeps the two in step by adding to both in each
    // pass.
    std::vector<std::string> Expected;
    TBitmapList Frames;
};

TEST_P(HeldRecordingTest, EveryFrameComesBackAsItWasAddedInAnyOrder) {
    Hold();
    // Stops the test on a wrong count, since the loops below would otherwise index past the end of
    // Expected.
    ASSERT_EQ(Frames.Count(), static_cast<int32_t>(Expected.size()));
    // Starting from the last frame means it is read before any earlier one has been; the forward
    // pass then reads every frame a second time. EXPECT_TRUE on a comparison keeps whole pictures
    // out of the failure message.
    for (int32_t I = Frames.Count() - 1; I >= 0; --I) EXPECT_TRUE(DibBits(Frames.Items(I)) == Expected[I]) << "frame " << I;
    for (int32_t I = 0; I < Frames.Count(); ++I) EXPECT_TRUE(DibBits(Frames.Items(I)) == Expected[I]) << "frame " << I;
}

// The movie's frame chunks are the pictures as captured, byte for byte.
TEST_P(HeldRecordingTest, MovieHoldsTheCapturedPicturesByteForByte) {
    Hold();
    const TTempFolder Temporary{"bitmap_list_test"};
    const std::string Movie = Temporary.Path() + "/movie.avi";
    WriteAviFile(Movie, Frames, 18, 1);
    const TRiffFile File = ReadRiffFile(Movie);
    ASSERT_EQ(File.Faults, std::vector<std::string>{});
    const TRiffChunk* Samples = FindChunk(File.Forms.at(0), "movi");
    ASSERT_TRUE(Samples);
    std::vector<std::string> Written;
    for (const TRiffChunk& Chunk : Samples->Children)
        if (Chunk.Name() == "00db") Written.push_back(Chunk.Data);
    ASSERT_EQ(Written.size(), Expected.size());
    for (size_t I = 0; I < Expected.size(); ++I) EXPECT_TRUE(Written[I] == Expected[I]) << "frame " << I;
}

INSTANTIATE_TEST_SUITE_P(Recordings, HeldRecordingTest,
    testing::Values(
        TRecording{"AllBlack", [] {
            std::vector<std::unique_ptr<TBitmap>> Frames;
            for (int I = 0; I < 3; ++I) Frames.push_back(NewBitmap(TPixelFormat::pf8bit));
            return Frames;
        }},
        TRecording{"RandomBytes", [] {
            std::vector<std::unique_ptr<TBitmap>> Frames;
            for (uint32_t Seed = 1; Seed <= 3; ++Seed) Frames.push_back(RandomFrame(Seed));
            return Frames;
        }},
        TRecording{"BlackRandomBlack", [] {
            // An untouched frame returns after a random one, so the third picture equals the first
            // but not its direct neighbour.
            std::vector<std::unique_ptr<TBitmap>> Frames;
            Frames.push_back(NewBitmap(TPixelFormat::pf8bit));
            Frames.push_back(RandomFrame(9));
            Frames.push_back(NewBitmap(TPixelFormat::pf8bit));
            return Frames;
        }},
        TRecording{"Swarm63", [] { return SwarmFrames(63, 30, 12); }},
        TRecording{"Swarm2000", [] { return SwarmFrames(2000, 30, 30); }},
        TRecording{"DenseSwarm2000", [] { return SwarmFrames(2000, 100, 12); }}),
    [](const testing::TestParamInfo<TRecording>& Info) { return std::string(Info.param.Name); });

TEST(BitmapListTest, FramesOfOtherShapesComeBackInTheirOwnShape) {
    TBitmapList Frames;
    auto Deep = NewBitmap(TPixelFormat::pf32bit, 5, 3);
    Deep->Canvas().SetPenColour(0x123456);
    Deep->Canvas().SetBrushColour(0x123456);
    // Pen and brush share a colour, so outline and fill are alike. Right and bottom edges are
    // exclusive: columns 1 to 3 and rows 1 to 2 are painted, leaving row 0 and columns 0 and 4
    // untouched, so a shifted or flipped picture would differ.
    Deep->Canvas().Rectangle({1, 1, 4, 3});
    const std::string DeepBits = DibBits(*Deep);
    Frames.Add(NewBitmap(TPixelFormat::pf8bit));
    Frames.Add(std::move(Deep));
    Frames.Add(NewBitmap(TPixelFormat::pf1bit, 10, 3));

    EXPECT_EQ(Frames.Items(1).PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(Frames.Items(1).Width(), 5);
    EXPECT_EQ(DibBits(Frames.Items(1)), DeepBits);
    EXPECT_EQ(Frames.Items(2).PixelFormat(), TPixelFormat::pf1bit);
    EXPECT_EQ(Frames.Items(2).Width(), 10);
    EXPECT_EQ(Frames.Items(0).Width(), Scene::Width);
}

// Incompressible frames hold the most: once cleared, the process is no larger than before.
TEST(BitmapListTest, ClearingHandsTheFramesMemoryBack) {
    if (UnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine";
    TBitmapList Frames;
    // One frame is added and cleared before measuring, so that memory claimed once on first use is
    // already counted in Before.
    Frames.Add(RandomFrame(1));
    Frames.Clear();
    const int64_t Before = ResidentBytes();
    for (uint32_t Seed = 0; Seed < 200; ++Seed) Frames.Add(RandomFrame(Seed));
    EXPECT_EQ(Frames.Count(), 200);
    // 200 frames of 307,200 bytes are 61,440,000 bytes; the bound of 60,000,000 sits just below.
    // It proves that the frames really occupied memory, without which the check after clearing
    // would mean little.
    EXPECT_GT(ResidentBytes() - Before, 200 * 300'000);
    Frames.Clear();
    EXPECT_EQ(Frames.Count(), 0);
    // Allows 4,194,304 bytes of leftovers, less than 14 of the 200 frames. Resident size is
    // measured, so freed memory has to go back to the system and not merely to the allocator.
    EXPECT_LT(ResidentBytes() - Before, 4 * 1024 * 1024);
}

struct TBudgetCase {
    const char* Name;
    // Signed and 64 bits wide: the cases run from 8 GiB down to one MiB below zero.
    int64_t Budget;
    bool Fits;
};

void PrintTo(const TBudgetCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class NextFrameFitsTest : public testing::TestWithParam<TBudgetCase> {};

// A frame of 307,200 bytes needs itself and room to pack it, over the reserve.
TEST_P(NextFrameFitsTest, OneMoreFrameNeedsItselfItsPackingAndTheReserve) {
    EXPECT_EQ(TBitmapList::NextFrameFits(GetParam().Budget, 307'200), GetParam().Fits);
}

// Two frames of 310,000 bytes make 620,000 over the reserve, 5,600 more than twice 307,200, which
// leaves a little for packing overhead. With only 307,200 over the reserve there is no room to
// pack, so the answer is no.
INSTANTIATE_TEST_SUITE_P(Budgets, NextFrameFitsTest,
    testing::Values(TBudgetCase{"Plenty", int64_t{8} << 30, true},
                    TBudgetCase{"ReserveAndTwoFrames", TBitmapList::RecordingReserve + 2 * 310'000, true},
                    TBudgetCase{"ReserveAndOneFrame", TBitmapList::RecordingReserve + 307'200, false},
                    TBudgetCase{"ReserveOnly", TBitmapList::RecordingReserve, false},
                    TBudgetCase{"Nothing", 0, false},
                    TBudgetCase{"Overdrawn", -(int64_t{1} << 20), false}),
    [](const testing::TestParamInfo<TBudgetCase>& Info) { return std::string(Info.param.Name); });

} // namespace
