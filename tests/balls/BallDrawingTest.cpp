// SPDX-License-Identifier: MIT
#include "balls/Balls.h"

#include "base/Errors.h"
#include "base/Random.h"
#include "support/SurfacePixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Checks the order the depth sort leaves balls in, and the pixels that drawing them leaves on a
// small surface. The sort tests mark each ball by size or X, which the sort ignores, so that its
// final place can be read back; ties matter, because the result must equal what the partition in
// QuickSort gives, not just any farthest-first order. The picture tests place balls through a
// fixture, draw once and count or probe pixels. Both halves meet in Draw, which sorts the world
// before painting, so nearer balls land on top.
constexpr TColour Black = 0;

// Balls told apart by their size, which the sort does not look at.
void PlaceAtDepths(TBalls& World, const std::vector<double>& Depths) {
    World.Clear();
    for (size_t I = 0; I < Depths.size(); ++I)
        World.AddBall(MakeVec3(0, 0, Depths[I]), ZeroVec3, 0, 0, static_cast<int32_t>(I));
}

// Size 0 becomes 'a', size 1 'b' and so on. The 30 balls of the longest list end at '~' (126); a
// size above 30 would leave the range of a signed char and upset the comparison of sorted letters.
std::string SizesInOrder(const TBalls& World) {
    std::string Order;
    for (int32_t I = 0; I < World.Count(); ++I) Order += static_cast<char>('a' + World.Items(I).Size());
    return Order;
}

// Equal neighbours pass, since ties have no farther ball. A failed ASSERT leaves only this helper,
// and the calling test runs on.
void ExpectFarthestFirst(const TBalls& World) {
    for (int32_t I = 1; I < World.Count(); ++I)
        ASSERT_GE(World.Items(I - 1).Position().Z, World.Items(I).Position().Z) << "at " << I;
}

TEST(SortByDepth, OrdersAnyArrayFarthestFirstKeepingEveryBall) {
    SeedRandom(99);
    std::vector<double> Random20(20), Ascending(25), Descending(25), FewValues(30);
    for (double& Z : Random20) Z = Random() * 560;
    for (size_t I = 0; I < Ascending.size(); ++I) Ascending[I] = static_cast<double>(I);
    for (size_t I = 0; I < Descending.size(); ++I) Descending[I] = 100.0 - static_cast<double>(I);
    for (double& Z : FewValues) Z = Random(3);
    for (const auto& Depths : {Random20, Ascending, Descending, FewValues, std::vector<double>{42}}) {
        TBalls World;
        PlaceAtDepths(World, Depths);
        // Sizes grow with the index, so this string is already in ascending letter order and only
        // the one taken after the sort needs sorting before the two are compared.
        const std::string Before = SizesInOrder(World);
        World.SortByDepth();
        ExpectFarthestFirst(World);
        std::string After = SizesInOrder(World);
        std::sort(After.begin(), After.end());
        EXPECT_EQ(After, Before) << "a ball was lost or doubled";
    }
}

TEST(SortByDepth, EqualDepthsFollowTheMiddlePivotPartition) {
    // Traced by hand through the partition: swaps from both ends, the pivot followed by index.
    const struct {
        size_t Count;
        const char* Order;
    } Cases[] = {{2, "ba"}, {3, "cba"}, {4, "cdab"}};
    for (const auto& Case : Cases) {
        TBalls World;
        PlaceAtDepths(World, std::vector<double>(Case.Count, 7));
        // With four balls the outer swap turns abcd into dbca and the inner one into dcba; each
        // half is then partitioned again and swapped once, giving cdab. With three, the middle
        // ball meets itself and stays, giving cba.
        World.SortByDepth();
        EXPECT_EQ(SizesInOrder(World), Case.Order);
    }
}

// A list already in order is left alone only where the partition would leave it: equal depths in
// order still go through it, as it may swap them.
TEST(SortByDepth, ListsAlreadyInOrderEndInThePartitionsOrder) {
    const struct {
        const char* Name;
        std::vector<double> Depths;
    } Cases[] = {
        {"StrictlyFarthestFirst", {9, 8, 7, 6, 5, 4, 3}},
        {"TiedPairAtTheFront", {9, 9, 7, 6, 5}},
        {"TiedPairInTheMiddle", {9, 8, 7, 7, 6, 5}},
        {"TiedPairAtTheEnd", {9, 8, 7, 6, 6}},
        {"AllTied", {4, 4, 4, 4, 4}},
        {"OneOutOfPlace", {9, 8, 6, 7, 5}},
    };
    for (const auto& Case : Cases) {
        TBalls Sorted, Partitioned;
        PlaceAtDepths(Sorted, Case.Depths);
        PlaceAtDepths(Partitioned, Case.Depths);
        Sorted.SortByDepth();
        // The reference result: the plain partition over the whole list, both bounds inclusive,
        // swapping the balls themselves. A shortcut in SortByDepth must not show in the order of
        // ties.
        Partitioned.QuickSort(0, Partitioned.Count() - 1, &TBalls::CompareDepth, &TBalls::ExchangeBalls);
        EXPECT_EQ(SizesInOrder(Sorted), SizesInOrder(Partitioned)) << Case.Name;
    }
}

// Swarms of the largest count, told apart by X: the sort moves each ball once at the end, and
// must still end where swapping the balls themselves through the partition ends.
TEST(SortByDepth, LargeSwarmsEndInThePartitionsOrder) {
    SeedRandom(5);
    const struct {
        const char* Name;
        // Example for the tie across the middle: ball 1000 gets depth 999, so the 999 balls from
        // depth 1999 down to 1001 come first and the tied pair takes places 999 and 1000 of 2000.
        // The far tie lands on 499 and 500, the near one on 1499 and 1500.
        std::function<double(int32_t)> DepthOf;
    } Cases[] = {
        {"Distinct", [](int32_t) { return Random() * 560; }},
        {"ManyTies", [](int32_t) { return static_cast<double>(Random(7)); }},
        {"NearlyInOrder", [](int32_t I) { return 2000.0 - I + Random(3); }},
        {"Reversed", [](int32_t I) { return static_cast<double>(I / 3); }},
        // One tie among distinct depths: in the sorted list's farther half, its nearer half, and
        // either side of its middle.
        {"OneFarTie", [](int32_t I) { return static_cast<double>(I == 1500 ? 1499 : I); }},
        {"OneNearTie", [](int32_t I) { return static_cast<double>(I == 500 ? 499 : I); }},
        {"OneTieAcrossTheMiddle", [](int32_t I) { return static_cast<double>(I == 1000 ? 999 : I); }},
    };
    const auto PlaceOf = [](const TBalls& World) {
        std::vector<double> Places;
        for (int32_t I = 0; I < World.Count(); ++I) Places.push_back(World.Items(I).Position().X);
        return Places;
    };
    for (const auto& Case : Cases) {
        TBalls Sorted, Partitioned;
        Sorted.Clear();
        Partitioned.Clear();
        for (int32_t I = 0; I < 2000; ++I) {
            // DepthOf may draw a random number, so it is called once per ball and the result given
            // to both worlds; a second call would give them different depths.
            const Vec3 Position = MakeVec3(I, 0, Case.DepthOf(I));
            Sorted.AddBall(Position, ZeroVec3, 0, 0, 1);
            Partitioned.AddBall(Position, ZeroVec3, 0, 0, 1);
        }
        Sorted.SortByDepth();
        Partitioned.QuickSort(0, Partitioned.Count() - 1, &TBalls::CompareDepth, &TBalls::ExchangeBalls);
        EXPECT_EQ(PlaceOf(Sorted), PlaceOf(Partitioned)) << Case.Name;
    }
}

TEST(SortByDepth, AnEmptyWorldStaysEmpty) {
    TBalls World;
    PlaceAtDepths(World, {});
    World.SortByDepth();
    EXPECT_EQ(World.Count(), 0);
}

TEST(SortByDepth, SortedArrayOfTheLargestCountStaysSorted) {
    TBalls World;
    World.Clear();
    for (int32_t I = 0; I < 2000; ++I) World.AddBall(MakeVec3(0, 0, 2000 - I), ZeroVec3, 0, 0, 1);
    World.SortByDepth();
    ExpectFarthestFirst(World);
    // The order check alone would also pass if one ball had been copied over others, so both end
    // values are checked too: 2000 - 0 and 2000 - 1999.
    EXPECT_EQ(World.Items(0).Position().Z, 2000);
    EXPECT_EQ(World.Items(1999).Position().Z, 1);
}

TEST(ColourTable, HoldsTheTwelveBallColours) {
    // Balls refer to colours by index, so the order counts as well as the values. Red is the
    // lowest byte. White stands at both 2 and 9.
    const std::vector<TColour> Expected = {0x008000FF, 0x00FF8080, 0x00FFFFFF, 0x00555555,
                                           0x0000FFFF, 0x00FF00FF, 0x00FF0000, 0x0000FF00,
                                           0x000000FF, 0x00FFFFFF, 0x00008000, 0x00000080};
    EXPECT_EQ(std::vector<TColour>(ColourTable, ColourTable + ColourCount), Expected);
}

TEST(ShadeColour, DarkensWithDepthRoundingHalvesToEven) {
    // The expected values fit a factor of 1 - Z / 612, where 612 is 1.2 * 510. At 306 it is one
    // half: 255 gives 127.5 and rounds to 128 (0x80), 85 gives 42.5 and rounds to 42 (0x2A).
    // Beyond 612 the colour stays black, and a negative Z does not brighten it.
    const struct {
        TColour Colour;
        double Z;
        TColour Expected;
    } Cases[] = {
        {0x000000FF, 0, 0x000000FF},    {0x008000FF, 0, 0x008000FF},
        {0x000000FF, 306, 0x00000080},  {0x00555555, 306, 0x002A2A2A},
        {0x008000FF, 306, 0x00400080},  {0x00FF8080, 306, 0x00804040},
        {0x000000FF, 560, 0x00000016},  {0x00FFFFFF, 612, Black},
        {0x00FFFFFF, 5000, Black},      {0x00FF00FF, -50, 0x00FF00FF},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(ShadeColour(Case.Colour, Case.Z, 510), Case.Expected) << std::hex << Case.Colour << " at " << Case.Z;
}

// A small canvas and a world to draw on it.
class BallPicture : public ::testing::Test {
protected:
    void SetUp() override { World.Clear(); }

    void Add(Vec3 Position, int32_t Brush, int32_t Pen, int32_t Size) {
        World.AddBall(Position, ZeroVec3, Brush, Pen, Size);
    }

    int32_t CountOf(TColour Colour) const { return CountPixels(Surface, Colour); }

    TBalls World;
    // Must stay declared before Canvas, which is built from it: members are initialised in the
    // order of their declaration.
    TSurface Surface{20, 20};
    TCanvas Canvas{Surface};
};

TEST_F(BallPicture, SizeZeroDrawsNothing) {
    Add({10, 10, 0}, 2, 2, 0);
    World.Draw(Canvas);
    EXPECT_EQ(CountOf(Black), 400);
}

TEST_F(BallPicture, SizeOneShowsOnlyItsPenColourOnTwoByTwoPixels) {
    Add({10.4, 10.6, 0}, 2, 8, 1);  // corners 9.4, 9.6, 11.4, 11.6 round to 9, 10, 11, 12
    World.Draw(Canvas);
    // The right and bottom edges are exclusive, so the square is 2 by 2 pixels and its one-pixel
    // border leaves no room for the brush.
    EXPECT_EQ(CountOf(ColourTable[8]), 4);
    for (const auto& [X, Y] : {std::pair{9, 10}, {10, 10}, {9, 11}, {10, 11}}) EXPECT_EQ(Surface.Pixel(X, Y), ColourTable[8]);
}

TEST_F(BallPicture, SquareHasPenBorderAroundBrushShadedByDepth) {
    Add({10, 10, 306}, 0, 8, 3);
    Canvas.SetPenWidth(2);  // what the worm leaves behind
    World.Draw(Canvas);
    // Size 3 around 10 spans 7 to 13 with 13 excluded: 6 * 6 = 36 pixels, of which 4 * 4 = 16 lie
    // inside the border and 20 on it. A pen width left at 2 would change both counts.
    EXPECT_EQ(CountOf(0x00400080), 16) << "inside, rose halved";
    EXPECT_EQ(CountOf(0x00000080), 20) << "one-pixel border, red halved";
    EXPECT_EQ(Surface.Pixel(7, 7), 0x00000080u);
    EXPECT_EQ(Surface.Pixel(8, 8), 0x00400080u);
    EXPECT_EQ(Surface.Pixel(13, 13), Black);
}

TEST_F(BallPicture, BallOverTheClipEdgeIsOutlinedAlongIt) {
    Canvas.SetClipRect({0, 0, 12, 20});
    Add({11, 10, 0}, 2, 8, 3);  // square 8..14 reaches past the clip edge at 12
    World.Draw(Canvas);
    // The border follows the visible part of the square: column 11 would be brush colour if the
    // square were outlined first and then cut at 12.
    for (int32_t Y = 7; Y < 13; ++Y) EXPECT_EQ(Surface.Pixel(11, Y), ColourTable[8]) << Y;
    EXPECT_EQ(Surface.Pixel(12, 10), Black);
    EXPECT_EQ(Surface.Pixel(10, 10), ColourTable[2]);
}

TEST_F(BallPicture, ColourIndexOutsideTheTableIsARangeError) {
    for (const auto& [Brush, Pen] : {std::pair{12, 0}, {0, -1}}) {
        // Start afresh, or the ball of the previous pair would still be in the world and could
        // throw in place of this one. The table ends at index 11, so 12 is the first value past
        // it.
        World.Clear();
        Add({10, 10, 0}, Brush, Pen, 3);
        EXPECT_THROW(World.Draw(Canvas), ERangeError);
    }
}

TEST_F(BallPicture, BallOutsideTheClipIsNotDrawn) {
    Canvas.SetClipRect({0, 0, 5, 5});
    Add({10, 10, 0}, 2, 8, 3);
    World.Draw(Canvas);
    EXPECT_EQ(CountOf(Black), 400);
}

TEST_F(BallPicture, NearerBallsCoverFartherOnesWhateverTheArrayOrder) {
    Add({10, 10, 0}, 4, 4, 4);    // near, yellow
    Add({12, 12, 100}, 7, 7, 4);  // far, green
    World.Draw(Canvas);
    // The near square covers 6 to 13 and the far one 8 to 15, so they share pixel 11 while 15
    // belongs to the far ball alone.
    EXPECT_EQ(Surface.Pixel(11, 11), ColourTable[4]);
    EXPECT_EQ(Surface.Pixel(15, 15), ShadeColour(ColourTable[7], 100, 510));
    EXPECT_EQ(World.Items(0).BrushIndex(), 7) << "drawing sorts the world";
}

} // namespace
