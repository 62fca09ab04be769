// SPDX-License-Identifier: MIT
#include "worms/Worms.h"

#include "gfx/Canvas.h"
#include "base/Errors.h"
#include "base/Random.h"
#include "support/SurfacePixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The two ends of the int32 range, used to push sizes, spans and radii just past what fits and so
// reach the overflow checks.
constexpr int32_t Int32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t Int32Min = std::numeric_limits<int32_t>::min();

using TPixelPoint = std::pair<int32_t, int32_t>;

// The next draw after Steps on a source seeded with Seed: two equal results mean the same draws were taken.
double NextDrawAfter(uint64_t Seed, const std::function<void()>& Steps) {
    // Reseeding comes first so the result depends only on Seed and what Steps draws, not on
    // earlier tests. Work that should not count, such as building the worm, has to stay outside
    // Steps.
    SeedRandom(Seed);
    Steps();
    return Random();
}

// Stands in for draws whose values do not matter. The range is passed along so a replay makes the
// same calls as the code it is compared with.
void Skip(int32_t Range, int32_t Count) {
    for (int32_t I = 0; I < Count; ++I) Random(Range);
}

// A seed whose first two draws, taken as Mutate takes them for one selected gene, end with D.
uint64_t SeedGivingStepDraw(int32_t StepRange, int32_t D) {
    // The search has no upper limit, so D must lie in 0 to StepRange - 1 or it never ends. It
    // leaves the source two draws past the seed found, so the caller has to seed again with the
    // result.
    for (uint64_t Seed = 1;; ++Seed) {
        SeedRandom(Seed);
        Random(101);
        if (Random(StepRange) == D) return Seed;
    }
}

// SetGeneCount fills the worm with random genes before they are overwritten here, which uses up
// draws. A test that depends on a seed must therefore seed after this call.
void SetGenes(TWorm& Worm, const std::vector<uint8_t>& Genes) {
    Worm.SetGeneCount(static_cast<int32_t>(Genes.size()));
    for (int32_t I = 0; I < Worm.GetGeneCount(); ++I) Worm.SetGene(I, Genes[static_cast<size_t>(I)]);
}

// Returns a copy, so a snapshot taken before Mutate or Randomize still holds the old genes
// afterwards.
std::vector<uint8_t> GenesOf(const TWorm& Worm) {
    std::vector<uint8_t> Genes;
    for (int32_t I = 0; I < Worm.GetGeneCount(); ++I) Genes.push_back(Worm.Gene(I));
    return Genes;
}

// Replays a genome straight from the source, gene 0 first. Random(256) gives 0 to 255, so the cast
// to a byte loses nothing.
std::vector<uint8_t> Draws(int32_t Count) {
    std::vector<uint8_t> Genes;
    for (int32_t I = 0; I < Count; ++I) Genes.push_back(static_cast<uint8_t>(Random(256)));
    return Genes;
}

// Comparing whole pixels keeps tiny errors in the real coordinates from failing a test that
// expects exact points.
std::vector<TPixelPoint> Rounded(const std::vector<TRealPoint>& Points) {
    std::vector<TPixelPoint> Pixels;
    for (const TRealPoint& Point : Points) Pixels.emplace_back(RoundToInt32(Point.X), RoundToInt32(Point.Y));
    return Pixels;
}

// A small worm on a small area, its margin narrow enough that circles near the edge stay visible.
void SetSmallArea(TWorm& Worm) {
    // Leaves an inner area of 56 by 40, from (4, 4) to (60, 44); the expected pixels in the
    // drawing tests follow from these numbers.
    Worm.SetWidth(64);
    Worm.SetHeight(48);
    Worm.SetMargin(4);
}

// The worm as the window sets it up, on an area that is not square so swapped axes show.
class WindowWorm : public ::testing::Test {
protected:
    // Runs before each test of the fixture. The inner area is 640 - 220 = 420 by 480 - 220 = 260.
    // Mutation rate and step are left at their defaults of 50 and 5, which the mutation test below
    // relies on.
    void SetUp() override {
        Worm.SetWidth(640);
        Worm.SetHeight(480);
        Worm.SetPenColour(0x808080);
        Worm.SetBrushColour(0xFFFFFF);
        Worm.SetShowPath(false);
        Worm.SetCircleSize(100);
        Worm.SetPenWidth(2);
        Worm.SetMargin(110);
        Worm.SetGeneCount(500);
    }

    TWorm Worm;
};

TEST(Gene, StartsEmptyAndKeepsItsGenesWhenSetToTheSameSize) {
    TGene Genes;
    EXPECT_EQ(Genes.Size(), 0);
    Genes.SetSize(3);
    ASSERT_EQ(Genes.Size(), 3);
    Genes.SetItem(0, 7);
    Genes.SetItem(1, 255);
    Genes.SetItem(2, 0);
    // Setting the size already held must not clear or redraw anything. TWorm::SetGeneCount differs
    // here: it draws new genes even when the count stays the same.
    Genes.SetSize(3);
    EXPECT_EQ(Genes.GetItem(0), 7);
    EXPECT_EQ(Genes.GetItem(1), 255);
    EXPECT_EQ(Genes.GetItem(2), 0);
    Genes.SetSize(0);
    EXPECT_EQ(Genes.Size(), 0);
}

TEST(Gene, NegativeSizeRaisesRangeErrorAndKeepsTheGenes) {
    TGene Genes;
    Genes.SetSize(2);
    Genes.SetItem(1, 42);
    // Both ends of the negative range are tried in turn on the same object, so the second round
    // also shows that the first failure left it usable.
    for (const int32_t N : {-1, Int32Min}) {
        SCOPED_TRACE(N);
        EXPECT_THROW(Genes.SetSize(N), ERangeError);
        ASSERT_EQ(Genes.Size(), 2);
        EXPECT_EQ(Genes.GetItem(1), 42);
    }
}

// A new worm has no area until its width and height are set, yet it already holds 120 genes.
TEST(Worm, NewWormHasTheDefaults) {
    TWorm Worm;
    EXPECT_EQ(Worm.Width(), 0);
    EXPECT_EQ(Worm.Height(), 0);
    EXPECT_EQ(Worm.GetGeneCount(), 120);
    EXPECT_EQ(Worm.Margin(), 10);
    EXPECT_EQ(Worm.PenColour(), 0u);
    EXPECT_EQ(Worm.BrushColour(), 0u);
    EXPECT_EQ(Worm.MutationRate(), 50);
    EXPECT_EQ(Worm.MutationStep(), 5);
    EXPECT_TRUE(Worm.ShowPath());
    EXPECT_EQ(Worm.CircleSize(), 2);
    EXPECT_EQ(Worm.PenWidth(), 0);
}

TEST(Worm, ConstructionDrawsTheGenomeTwiceAndKeepsTheSecond) {
    std::vector<uint8_t> Genes;
    // The worm is built inside the steps so its constructor's draws fall between the seeding and
    // the final draw. That makes 240 draws in all: 120 that are overwritten and 120 that stay.
    const double AfterConstruction = NextDrawAfter(9, [&] { Genes = GenesOf(TWorm()); });
    std::vector<uint8_t> SecondGenome;
    const double AfterReplay = NextDrawAfter(9, [&] {
        // Passes over the first genome; the replay then takes the next 120 values as the one that
        // remains.
        Skip(256, 120);
        SecondGenome = Draws(120);
    });
    EXPECT_EQ(AfterConstruction, AfterReplay);
    EXPECT_EQ(Genes, SecondGenome);
}

TEST(Worm, EachSetterWritesOnlyItsOwnPropertyAndDrawsNothing) {
    TWorm Worm;
    const std::vector<uint8_t> Genes = GenesOf(Worm);
    // The values differ from the defaults and, apart from a few shared bits, from one another, so
    // a setter writing to the wrong property shows up below. A negative width and the largest
    // circle size are stored as given; trouble with such values is raised only when a path or
    // radius is computed.
    const auto SetAll = [&] {
        Worm.SetWidth(-3);
        Worm.SetHeight(700);
        Worm.SetMargin(255);
        Worm.SetPenColour(0x0000FF);
        Worm.SetBrushColour(0xFF0000);
        Worm.SetMutationRate(7);
        Worm.SetMutationStep(200);
        Worm.SetShowPath(false);
        Worm.SetCircleSize(Int32Max);
        Worm.SetPenWidth(9);
    };
    // Twice: storing the value already held changes nothing.
    EXPECT_EQ(NextDrawAfter(4, [&] { SetAll(); SetAll(); }), NextDrawAfter(4, [] {}));
    EXPECT_EQ(Worm.Width(), -3);
    EXPECT_EQ(Worm.Height(), 700);
    EXPECT_EQ(Worm.Margin(), 255);
    EXPECT_EQ(Worm.PenColour(), 0x0000FFu);
    EXPECT_EQ(Worm.BrushColour(), 0xFF0000u);
    EXPECT_EQ(Worm.MutationRate(), 7);
    EXPECT_EQ(Worm.MutationStep(), 200);
    EXPECT_FALSE(Worm.ShowPath());
    EXPECT_EQ(Worm.CircleSize(), Int32Max);
    EXPECT_EQ(Worm.PenWidth(), 9);
    // Changing the mutation settings or the area must leave the genome alone; only the count,
    // Randomize, Mutate and SetGene touch it in these tests.
    EXPECT_EQ(GenesOf(Worm), Genes);
}

TEST(Worm, SetGeneCountDrawsEveryGeneAnew) {
    const struct {
        std::string Name;
        int32_t From;
        int32_t To;
    } Cases[] = {
        {"same count", 120, 120},
        {"more genes", 120, 200},
        {"fewer genes", 120, 3},
        {"from none", 0, 5},
        {"to none", 120, 0},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TWorm Worm;
        // Brings the worm to its starting count before the measured part, since this call draws
        // genes of its own.
        Worm.SetGeneCount(Case.From);
        std::vector<uint8_t> Expected;
        const double AfterReplay = NextDrawAfter(11, [&] { Expected = Draws(Case.To); });
        // The equal next draw shows that exactly Case.To values were taken. Going from 120 to 200
        // thus draws 200, not just the 80 added genes.
        EXPECT_EQ(NextDrawAfter(11, [&] { Worm.SetGeneCount(Case.To); }), AfterReplay);
        EXPECT_EQ(Worm.GetGeneCount(), Case.To);
        EXPECT_EQ(GenesOf(Worm), Expected);
    }
}

TEST(Worm, NegativeGeneCountRaisesRangeErrorAndKeepsTheGenome) {
    TWorm Worm;
    const std::vector<uint8_t> Genes = GenesOf(Worm);
    // The error has to come before any gene is drawn into place, so a failed call leaves the old
    // count and values.
    EXPECT_THROW(Worm.SetGeneCount(-1), ERangeError);
    EXPECT_EQ(GenesOf(Worm), Genes);
}

TEST(Worm, RandomizeDrawsOneValuePerGeneInOrder) {
    TWorm Worm;
    Worm.SetGeneCount(500);
    std::vector<uint8_t> Expected;
    const double AfterReplay = NextDrawAfter(12, [&] { Expected = Draws(500); });
    // Matching both the next draw and the genes pins down the number of draws and their order: the
    // first value goes to gene 0, the last to gene 499.
    EXPECT_EQ(NextDrawAfter(12, [&] { Worm.Randomize(); }), AfterReplay);
    EXPECT_EQ(GenesOf(Worm), Expected);
}

TEST(Worm, WithoutGenesNothingIsDrawnFromTheSource) {
    TWorm Worm;
    Worm.SetGeneCount(0);
    EXPECT_EQ(NextDrawAfter(13, [&] {
                  Worm.Randomize();
                  Worm.Mutate();
              }),
              NextDrawAfter(13, [] {}));
    // A chain of no steps still has its starting point, placed at the default margin of 10 even
    // though the area is 0 by 0.
    EXPECT_EQ(Rounded(Worm.Path()), std::vector<TPixelPoint>({{10, 10}}));
}

// The new gene is gene + step - D, modulo 256. With step 5: 254 + 5 - 0 = 259 becomes 3, 2 + 5 -
// 10 = -3 becomes 253, 100 + 5 - 5 stays 100, and 50 + 5 - 7 gives 48.
TEST(Worm, MutateMovesASelectedGeneByStepLessTheDrawWrappingAround) {
    const struct {
        std::string Name;
        uint8_t Gene;
        int32_t D;
        uint8_t Expected;
    } Cases[] = {
        {"up past 255", 254, 0, 3},
        {"down past 0", 2, 10, 253},
        {"middle draw keeps the gene", 100, 5, 100},
        {"inside the range", 50, 7, 48},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TWorm Worm;
        SetGenes(Worm, {Case.Gene});
        // The selection draw is at most 100, so a rate of 101 selects the gene whatever the seed.
        Worm.SetMutationRate(101);
        Worm.SetMutationStep(5);
        // Seeding comes last because SetGenes draws too. The range of 11 is 2 * 5 + 1, one value
        // for each change from -5 to 5.
        SeedRandom(SeedGivingStepDraw(11, Case.D));
        Worm.Mutate();
        EXPECT_EQ(Worm.Gene(0), Case.Expected);
    }
}

// The second draw has the range 2 * step + 1: 11 for step 5, 1 for step 0 and 511 for step 255.
// Step 0 still takes it although the result can only be 0, so the source moves on while the genes
// stay.
TEST(Worm, MutateTakesTheSelectionDrawAndASecondOnlyForSelectedGenes) {
    const struct {
        std::string Name;
        uint8_t Rate;
        uint8_t Step;
        std::function<void()> DrawsPerGene;
        bool GenesKept;
    } Cases[] = {
        {"rate 0 selects nothing", 0, 5, [] { Random(101); }, true},
        {"rate 101 selects every gene", 101, 5, [] { Random(101); Random(11); }, false},
        {"rate 255 selects every gene", 255, 5, [] { Random(101); Random(11); }, false},
        {"step 0 keeps selected genes", 101, 0, [] { Random(101); Random(1); }, true},
        {"widest step", 255, 255, [] { Random(101); Random(511); }, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TWorm Worm;
        Worm.SetGeneCount(300);
        Worm.SetMutationRate(Case.Rate);
        Worm.SetMutationStep(Case.Step);
        const std::vector<uint8_t> Before = GenesOf(Worm);
        // The selection and step draws alternate gene by gene. Drawing all selections first would
        // use as many values but assign them differently.
        const double AfterReplay = NextDrawAfter(14, [&] {
            for (int32_t I = 0; I < 300; ++I) Case.DrawsPerGene();
        });
        EXPECT_EQ(NextDrawAfter(14, [&] { Worm.Mutate(); }), AfterReplay);
        // Whether a gene changes depends on the draws and not on its old value, so the fixed seed
        // gives the same answer on each run although the starting genes are not seeded.
        EXPECT_EQ(GenesOf(Worm) == Before, Case.GenesKept);
    }
}

TEST(Worm, MutateSelectsAGeneOnlyWhenTheDrawIsBelowTheRate) {
    // Looks up the selection draw that seed 15 gives, so the rate can be put exactly on it and
    // then one above it.
    SeedRandom(15);
    const int32_t Selection = Random(101);
    // Guarantees that Selection + 1 is at most 101 and fits the byte that holds the rate.
    ASSERT_LT(Selection, 101);
    TWorm Worm;
    Worm.SetGeneCount(1);
    Worm.SetMutationRate(static_cast<uint8_t>(Selection));
    // A rate equal to the draw does not select, so only one value is taken. One higher selects,
    // and the step draw follows with the default step of 5.
    EXPECT_EQ(NextDrawAfter(15, [&] { Worm.Mutate(); }), NextDrawAfter(15, [] { Random(101); }));
    Worm.SetMutationRate(static_cast<uint8_t>(Selection + 1));
    EXPECT_EQ(NextDrawAfter(15, [&] { Worm.Mutate(); }), NextDrawAfter(15, [] { Random(101); Random(11); }));
}

TEST_F(WindowWorm, MutateChangesGenesByUpToTheStepEitherWay) {
    SeedRandom(16);
    std::set<int32_t> Changes;
    // Twenty rounds over 500 genes give 10000 chances, enough for each of the eleven changes to
    // turn up. Zero comes both from unselected genes and from the middle step draw.
    for (int32_t Round = 0; Round < 20; ++Round) {
        const std::vector<uint8_t> Before = GenesOf(Worm);
        Worm.Mutate();
        // The added 256 + 128 keeps the left side of % positive, since C++ gives the remainder the
        // sign of the dividend. From 254 to 3: -251 + 384 = 133, less 128 is 5. From 2 to 253: 251
        // + 384 = 635, modulo 256 is 123, less 128 is -5.
        for (int32_t I = 0; I < Worm.GetGeneCount(); ++I) {
            // The change taken the short way round the circle of 256 directions.
            const int32_t Change = (Worm.Gene(I) - Before[static_cast<size_t>(I)] + 256 + 128) % 256 - 128;
            Changes.insert(Change);
        }
    }
    EXPECT_EQ(Changes, std::set<int32_t>({-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5}));
}

// Gene 0 steps down, 64 right, 128 up and 192 left. Both axes are divided by the wider span, then
// multiplied by their own inner size. For {64, 64, 0} the spans are 2 and 1, so a step is 420 / 2
// = 210 across but 260 / 2 = 130 down. With a 0 by 0 area the inner size is -20, hence steps of
// -5.
TEST(Worm, PathIsFittedIntoTheAreaLessTheMargin) {
    const struct {
        std::string Name;
        std::vector<uint8_t> Genes;
        int32_t Width;
        int32_t Height;
        uint8_t Margin;
        std::vector<TPixelPoint> Expected;
    } Cases[] = {
        {"no genes: one point at the margin", {}, 640, 480, 110, {{110, 110}}},
        {"one step down", {0}, 640, 480, 110, {{110, 110}, {110, 370}}},
        {"down then right", {0, 64}, 640, 480, 110, {{110, 110}, {110, 370}, {530, 370}}},
        {"left then up", {192, 128}, 640, 480, 110, {{530, 370}, {110, 370}, {110, 110}}},
        {"straight down", {0, 0, 0, 0}, 640, 480, 110,
         {{110, 110}, {110, 175}, {110, 240}, {110, 305}, {110, 370}}},
        {"straight right", {64, 64, 64, 64}, 640, 480, 110,
         {{110, 110}, {215, 110}, {320, 110}, {425, 110}, {530, 110}}},
        {"down and up again", {0, 128, 0, 128}, 640, 480, 110,
         {{110, 110}, {110, 370}, {110, 110}, {110, 370}, {110, 110}}},
        {"wider axis sets the scale of both", {64, 64, 0}, 640, 480, 110,
         {{110, 110}, {320, 110}, {530, 110}, {530, 240}}},
        {"area smaller than its margins mirrors the chain", {0, 0, 0, 0}, 0, 0, 10,
         {{10, 10}, {10, 5}, {10, 0}, {10, -5}, {10, -10}}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TWorm Worm;
        SetGenes(Worm, Case.Genes);
        Worm.SetWidth(Case.Width);
        Worm.SetHeight(Case.Height);
        Worm.SetMargin(Case.Margin);
        EXPECT_EQ(Rounded(Worm.Path()), Case.Expected);
    }
}

TEST(Worm, PathOfRandomGenomesFillsTheInnerAreaAlongItsWiderAxis) {
    // The areas cover a wide one, a tall one, one without a margin, and one whose inner area is a
    // single unit, 21 - 20 = 1.
    const struct {
        int32_t Width;
        int32_t Height;
        uint8_t Margin;
    } Areas[] = {{640, 480, 110}, {300, 900, 20}, {100, 100, 0}, {21, 21, 10}};
    SeedRandom(17);
    for (const auto& Area : Areas) {
        // Long enough that the chain spans at least one step, so the scale is its wider span.
        for (const int32_t Count : {7, 120, 500}) {
            SCOPED_TRACE(testing::Message() << Area.Width << " x " << Area.Height << ", " << Count << " genes");
            TWorm Worm;
            Worm.SetGeneCount(Count);
            Worm.SetWidth(Area.Width);
            Worm.SetHeight(Area.Height);
            Worm.SetMargin(Area.Margin);
            const double Left = Area.Margin, Top = Area.Margin;
            const double Right = Area.Width - Area.Margin, Bottom = Area.Height - Area.Margin;
            // Each minimum starts at the far edge and each maximum at the near one, so the first
            // points replace them.
            double MinX = Right, MaxX = Left, MinY = Bottom, MaxY = Top;
            const std::vector<TRealPoint> Points = Worm.Path();
            ASSERT_EQ(Points.size(), static_cast<size_t>(Count + 1));
            for (const TRealPoint& Point : Points) {
                MinX = std::min(MinX, Point.X);
                MaxX = std::max(MaxX, Point.X);
                MinY = std::min(MinY, Point.Y);
                MaxY = std::max(MaxY, Point.Y);
            }
            // These comparisons are exact on purpose: the smallest coordinate must land on the
            // margin itself, and one axis must reach its far edge without rounding error.
            EXPECT_EQ(MinX, Left);
            EXPECT_EQ(MinY, Top);
            EXPECT_LE(MaxX, Right);
            EXPECT_LE(MaxY, Bottom);
            // Which axis is the wider depends on the random genome, so either may be the one that
            // fills its side.
            EXPECT_TRUE(MaxX == Right || MaxY == Bottom);
        }
    }
}

TEST(Worm, InnerSizeOutsideInt32RaisesIntOverflow) {
    TWorm Worm;
    // The setter takes the value; the error appears in Path, where twice the margin of 10 is
    // subtracted.
    Worm.SetWidth(Int32Min);
    EXPECT_THROW(Worm.Path(), EIntOverflow);
    // Puts the width back in range so that only the height can raise the next error. Int32Min + 19
    // - 20 is one below the range, the nearest value that fails.
    Worm.SetWidth(640);
    Worm.SetHeight(Int32Min + 19);
    EXPECT_THROW(Worm.Path(), EIntOverflow);
}

// The radius is size * k / (2 * genes). With 500 genes and size 100, k = 15 gives 1.5 and k = 25
// gives 2.5, both rounded to 2, while k = 35 gives 3.5 and goes to 4. In the last case 2147483647
// / 6 is about 357913941.2.
TEST(Worm, CircleRadiusRoundsHalvesToEven) {
    const struct {
        int32_t Genes;
        int32_t CircleSize;
        int32_t K;
        int32_t Radius;
    } Cases[] = {
        {500, 100, 1, 0},   {500, 100, 5, 0},    {500, 100, 6, 1},  {500, 100, 14, 1},
        {500, 100, 15, 2},  {500, 100, 25, 2},   {500, 100, 35, 4}, {500, 100, 499, 50},
        {2, 10, 1, 2},      {2, 6, 1, 2},        {2, 2, 1, 0},      {3, Int32Max, 1, 357913941},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Genes << " genes, size " << Case.CircleSize << ", k " << Case.K);
        TWorm Worm;
        Worm.SetGeneCount(Case.Genes);
        Worm.SetCircleSize(Case.CircleSize);
        EXPECT_EQ(Worm.CircleRadius(Case.K), Case.Radius);
    }
}

TEST(Worm, CircleSizeWhoseProductLeavesInt32RaisesIntOverflow) {
    TWorm Worm;
    Worm.SetGeneCount(3);
    Worm.SetCircleSize(Int32Max);
    // The radius itself, about 715827882, would fit. It is the product 2 * 2147483647 that leaves
    // the range, and that raises the error before the division.
    EXPECT_THROW(Worm.CircleRadius(2), EIntOverflow);
}

TEST(Worm, DrawTakesThreeDrawsPerInnerPoint) {
    for (const int32_t Count : {0, 1, 2, 3, 120}) {
        SCOPED_TRACE(testing::Message() << Count << " genes");
        TWorm Worm;
        SetSmallArea(Worm);
        Worm.SetGeneCount(Count);
        TSurface Surface(64, 48);
        TCanvas Canvas(Surface);
        // A worm of Count genes has Count + 1 points, and the first and last get no circle. The
        // max covers the worm without genes, where Count - 1 would be -1. For 120 genes this makes
        // 119 circles and 357 draws.
        const int32_t Circles = std::max(Count - 1, 0);
        EXPECT_EQ(NextDrawAfter(21, [&] { Worm.Draw(Canvas); }), NextDrawAfter(21, [&] { Skip(256, 3 * Circles); }));
    }
}

TEST(Worm, DrawFillsTheCircleWithBlueGreenRedDrawnInThatOrder) {
    TWorm Worm;
    SetSmallArea(Worm);
    // Half a step right and down, then back up: the one circle sits in the middle of the area.
    SetGenes(Worm, {32, 96});
    // The only circle has k = 1 of 2 genes, so its radius is 20 * 1 / 4 = 5, large enough for the
    // centre to show the fill inside a pen 3 wide.
    Worm.SetCircleSize(20);
    Worm.SetPenColour(0x0000FF);
    Worm.SetPenWidth(3);
    Worm.SetBrushColour(0xFFFFFF);
    TSurface Surface(64, 48);
    TCanvas Canvas(Surface);
    SeedRandom(22);
    Worm.Draw(Canvas);
    // Seeds again to replay the three draws Draw has just made.
    SeedRandom(22);
    // Each draw is its own statement because C++ does not fix the order in which the operands of |
    // are evaluated. Red takes the lowest byte and blue the highest of the three.
    const TColour Blue = Random(256);
    const TColour Green = Random(256);
    const TColour Red = Random(256);
    const TColour Fill = Red | Green << 8 | Blue << 16;
    EXPECT_EQ(Rounded(Worm.Path())[1], TPixelPoint(32, 24));
    // The path line is on by default and passes through this point, so finding the fill here also
    // shows that the circle is painted over the line.
    EXPECT_EQ(Surface.Pixel(32, 24), Fill);
    // The canvas keeps the last circle's fill as its brush, not the white set on the worm.
    EXPECT_EQ(Canvas.BrushColour(), Fill);
    EXPECT_EQ(Canvas.PenColour(), 0x0000FFu);
    EXPECT_EQ(Canvas.PenWidth(), 3);
}

// Draw hands the worm's pen and brush to the canvas even when it paints nothing. With circles the
// brush would end up as a random fill. One gene is tried only without the path, since its line
// would light pixels.
TEST(Worm, DrawWithoutInnerPointsLeavesTheBrushAndMarksNoPixel) {
    const struct {
        std::string Name;
        std::vector<uint8_t> Genes;
        bool ShowPath;
    } Cases[] = {
        {"no genes", {}, false},
        {"no genes with the path: a move, no line", {}, true},
        {"one gene", {0}, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TWorm Worm;
        SetSmallArea(Worm);
        SetGenes(Worm, Case.Genes);
        Worm.SetShowPath(Case.ShowPath);
        Worm.SetPenColour(0x00FF00);
        Worm.SetPenWidth(2);
        Worm.SetBrushColour(0x123456);
        TSurface Surface(64, 48);
        TCanvas Canvas(Surface);
        Worm.Draw(Canvas);
        EXPECT_EQ(CountLitPixels(Surface), 0);
        EXPECT_EQ(Canvas.BrushColour(), 0x123456u);
        EXPECT_EQ(Canvas.PenColour(), 0x00FF00u);
        EXPECT_EQ(Canvas.PenWidth(), 2);
    }
}

TEST(Worm, PathLineRunsFromTheFirstPointToTheLastWhenShown) {
    for (const bool ShowPath : {true, false}) {
        SCOPED_TRACE(ShowPath);
        TWorm Worm;
        SetSmallArea(Worm);
        // One step right gives a line but no inner point, so no circle covers the pixels counted
        // below.
        SetGenes(Worm, {64});
        Worm.SetShowPath(ShowPath);
        Worm.SetPenColour(0x00FF00);
        Worm.SetPenWidth(1);
        TSurface Surface(64, 48);
        TCanvas Canvas(Surface);
        Worm.Draw(Canvas);
        if (!ShowPath) {
            EXPECT_EQ(CountLitPixels(Surface), 0);
            continue;
        }
        // From (4, 4) up to the end point (60, 4), which the canvas leaves out.
        EXPECT_EQ(CountLitPixels(Surface), 56);
        for (int32_t X = 4; X < 60; ++X) EXPECT_EQ(Surface.Pixel(X, 4), 0x00FF00u) << "x " << X;
    }
}

TEST_F(WindowWorm, LastCircleIsCentredAtTheLastInnerPointWithAPenRing) {
    TSurface Surface(640, 480);
    TCanvas Canvas(Surface);
    SeedRandom(23);
    Worm.Draw(Canvas);
    // With 500 genes the points run from 0 to 500, and 499 is the last inner one. It is painted
    // last, so no other circle hides it. Its radius is 100 * 499 / 1000 = 49.9, rounded to 50.
    const TPixelPoint Centre = Rounded(Worm.Path())[499];
    const int32_t X = Centre.first, Y = Centre.second;
    // The brush left on the canvas is the fill of that last circle, which saves replaying 499
    // triples of draws.
    const TColour Fill = Canvas.BrushColour();
    // If the random fill matched the pen, the ring and the inside could not be told apart.
    ASSERT_NE(Fill, 0x808080u);
    // Radius 50 and a pen 2 wide: the ring takes the two outermost pixels of the bounding box on every side.
    EXPECT_EQ(Surface.Pixel(X, Y), Fill);
    // The box runs from X - 50 to X + 49, its right and bottom edges left out, so the offsets
    // differ by one between the sides. The margin of 110 exceeds the radius, which keeps these
    // pixels on the surface.
    for (const TPixelPoint& Ring : {TPixelPoint(X - 50, Y), TPixelPoint(X - 49, Y), TPixelPoint(X + 49, Y),
                                    TPixelPoint(X + 48, Y), TPixelPoint(X, Y - 50), TPixelPoint(X, Y + 49)})
        EXPECT_EQ(Surface.Pixel(Ring.first, Ring.second), 0x808080u) << Ring.first << ", " << Ring.second;
    for (const TPixelPoint& Inside : {TPixelPoint(X - 48, Y), TPixelPoint(X + 47, Y), TPixelPoint(X, Y - 48),
                                      TPixelPoint(X, Y + 47)})
        EXPECT_EQ(Surface.Pixel(Inside.first, Inside.second), Fill) << Inside.first << ", " << Inside.second;
}

// Taken now and painted later, the circles show what Draw shows, and the source is left where
// Draw leaves it.
TEST_F(WindowWorm, CirclesPaintedLaterShowWhatDrawShows) {
    TSurface Drawn(640, 480), Later(640, 480);
    TCanvas DrawnCanvas(Drawn), LaterCanvas(Later);
    const double AfterDraw = NextDrawAfter(31, [&] { Worm.Draw(DrawnCanvas); });
    std::vector<TWormCircle> Circles;
    // The colours are drawn while the circles are collected, so both calls start from the same
    // seed and must leave the source at the same place.
    EXPECT_EQ(NextDrawAfter(31, [&] { Circles = Worm.Circles(); }), AfterDraw);
    EXPECT_EQ(Circles.size(), 499u);
    Worm.DrawCircles(LaterCanvas, Circles);
    // Compares whole surfaces pixel by pixel, so a difference in order, colour or position
    // anywhere shows, not just at chosen points.
    EXPECT_TRUE(std::equal(Drawn.Bits(), Drawn.Bits() + 640 * 480, Later.Bits()));
    EXPECT_EQ(LaterCanvas.BrushColour(), DrawnCanvas.BrushColour());
    EXPECT_EQ(LaterCanvas.PenColour(), DrawnCanvas.PenColour());
    EXPECT_EQ(LaterCanvas.PenWidth(), DrawnCanvas.PenWidth());
}

TEST(Worm, DrawOnAnAreaSmallerThanItsMarginsRaisesNothing) {
    // Only the surface changes size. The worm keeps its default area of 0 by 0 and margin of 10,
    // so its chain is mirrored and partly has negative coordinates, which the canvas must accept.
    for (const int32_t Size : {0, 8, 640}) {
        SCOPED_TRACE(Size);
        TWorm Worm;
        TSurface Surface(Size, Size);
        TCanvas Canvas(Surface);
        EXPECT_NO_THROW(Worm.Draw(Canvas));
    }
}

// The first case fails at k = 2, where Int32Max is doubled. In the others the radius is 4 * 1 / 4
// = 1 and the circle's centre lies at Int32Max or Int32Min, so its box goes one past the range.
TEST(Worm, DrawingOutsideInt32RaisesIntOverflow) {
    const struct {
        std::string Name;
        std::vector<uint8_t> Genes;
        int32_t Width;
        int32_t CircleSize;
    } Cases[] = {
        {"circle size times k", {0, 0, 0}, 64, Int32Max},
        // One step right and back: the circle sits on the far edge of the area.
        {"right edge plus radius", {64, 192}, Int32Max, 4},
        {"mirrored left edge less radius", {64, 192}, Int32Min, 4},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TWorm Worm;
        SetGenes(Worm, Case.Genes);
        Worm.SetWidth(Case.Width);
        Worm.SetHeight(48);
        // Without a margin the inner size equals the width and stays in range, so the error comes
        // from the circle and not from Path.
        Worm.SetMargin(0);
        Worm.SetCircleSize(Case.CircleSize);
        TSurface Surface(64, 48);
        TCanvas Canvas(Surface);
        EXPECT_THROW(Worm.Draw(Canvas), EIntOverflow);
    }
}

} // namespace
