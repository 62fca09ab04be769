// SPDX-License-Identifier: MIT
#include "balls/Balls.h"

#include "base/Errors.h"
#include "base/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <set>

// Checks how a world of balls is built: its defaults, how it is filled, emptied, appended to and
// indexed, how mass follows from size, and in what order random balls are drawn. The SeededBalls
// tests start from one box, one speed and one seed, then call Populate and inspect the balls. The
// random source is reached through free functions rather than through the world, so tests that
// compare draws seed it right before. DrawBallByHand repeats the draws of one ball from the same
// seed, which ties each property to its place in the sequence.
void PrintTo(const Vec3& V, std::ostream* Out) {
    *Out << "(" << V.X << ", " << V.Y << ", " << V.Z << ")";
}

namespace {

constexpr int32_t Int32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t Int32Min = std::numeric_limits<int32_t>::min();

// A world with an uneven box and a non-default speed, so swapped axes or scales show.
class SeededBalls : public ::testing::Test {
protected:
    // The world is constructed before this runs, so its first balls do not reflect these settings;
    // they count only from the next Populate. Seeding comes last, so that each test's own draws
    // start at the same point.
    void SetUp() override {
        World.FWidth = 640;
        World.FHeight = 480;
        World.FDepth = 300;
        World.FSpeedRange = 0.5;
        SeedRandom(20240613);
    }

    TBalls World;
};

// Each range is half-open, as a draw below 1 times the limit stays below it. A limit of 0 would
// fail even for 0, so this does not suit a zero range.
void ExpectWithin(Vec3 V, Vec3 Limit) {
    EXPECT_GE(V.X, 0.0);
    EXPECT_LT(V.X, Limit.X);
    EXPECT_GE(V.Y, 0.0);
    EXPECT_LT(V.Y, Limit.Y);
    EXPECT_GE(V.Z, 0.0);
    EXPECT_LT(V.Z, Limit.Z);
}

TEST(Balls, Vec3HelpersKeepComponentsApart) {
    const Vec3 A = MakeVec3(1, 2, 3);
    EXPECT_EQ(A.X, 1);
    EXPECT_EQ(A.Y, 2);
    EXPECT_EQ(A.Z, 3);
    EXPECT_EQ(AddVec3(A, MakeVec3(10, 20, 30)), MakeVec3(11, 22, 33));
    EXPECT_EQ(AddVec3(A, ZeroVec3), A);
    const Box3 Box = MakeBox3(A, MakeVec3(4, 5, 6));
    EXPECT_EQ(Box.Min, A);
    EXPECT_EQ(Box.Max, MakeVec3(4, 5, 6));
}

TEST(Balls, NewWorldHoldsSixtyThreeBallsAtTheOriginWithDefaults) {
    TBalls World;
    EXPECT_EQ(World.FWidth, 0);
    EXPECT_EQ(World.FHeight, 0);
    EXPECT_EQ(World.FDepth, 0);
    EXPECT_EQ(World.FSpeedRange, 0.1);
    EXPECT_EQ(World.FSizeRange, 8);
    EXPECT_EQ(World.FHeat, 0.001);
    EXPECT_EQ(World.FDamping, 0.05);
    EXPECT_EQ(World.FGravityConstant, 0.02);
    ASSERT_EQ(World.Count(), 63);
    for (int32_t I = 0; I < World.Count(); ++I) {
        // A random coordinate is a draw times the side of the box, and the sides are still 0 here.
        EXPECT_EQ(World.Items(I).Position(), ZeroVec3) << "ball " << I;
        EXPECT_EQ(World.Items(I).Owner(), &World) << "ball " << I;
    }
}

TEST(Balls, PopulateWithNoBallsEmptiesTheWorldAndDrawsNothing) {
    for (const int32_t N : {0, -1, Int32Min}) {
        SCOPED_TRACE(N);
        TBalls World;
        SeedRandom(5);
        World.Populate(N);
        EXPECT_EQ(World.Count(), 0);
        // If Populate had drawn anything, this would be a later number of seed 5 and differ from
        // the first one drawn below.
        const double NextDraw = Random();
        SeedRandom(5);
        EXPECT_EQ(NextDraw, Random());
    }
}

TEST(Balls, PopulateReplacesTheEarlierBalls) {
    TBalls World;
    World.Populate(2000);
    EXPECT_EQ(World.Count(), 2000);
    // Going from many to few tells replacing from appending, which would give 2005, and from
    // keeping the surplus.
    World.Populate(5);
    EXPECT_EQ(World.Count(), 5);
}

TEST(Balls, ClearEmptiesTheWorld) {
    TBalls World;
    World.Clear();
    EXPECT_EQ(World.Count(), 0);
    EXPECT_THROW(World.Items(0), ERangeError);
}

TEST(Balls, AddBallAppendsExactlyTheGivenBall) {
    TBalls World;
    World.AddBall(MakeVec3(1, 2, 3), MakeVec3(4, 5, 6), 3, 7, 5);
    // The 63 balls of the new world stay and the added one goes to the end, at index 63. Brush 3
    // and pen 7 differ so that a swap shows.
    ASSERT_EQ(World.Count(), 64);
    const TBall& Ball = World.Items(63);
    EXPECT_EQ(Ball.Owner(), &World);
    EXPECT_EQ(Ball.Position(), MakeVec3(1, 2, 3));
    EXPECT_EQ(Ball.Velocity(), MakeVec3(4, 5, 6));
    EXPECT_EQ(Ball.BrushIndex(), 3);
    EXPECT_EQ(Ball.PenIndex(), 7);
    EXPECT_EQ(Ball.Size(), 5);
    EXPECT_EQ(Ball.Mass(), 125.0);
    EXPECT_EQ(Ball.Force(), ZeroVec3);
    EXPECT_EQ(Ball.Acceleration(), ZeroVec3);
}

TEST(Balls, ItemsOutsideTheListRaiseRangeError) {
    TBalls World;
    // The const and the non-const Items are separate calls to check, so both are tried with each
    // index.
    const TBalls& ConstWorld = World;
    // Count() is the first index past the end and -1 the last before the start, so both borders
    // are tested at their nearest miss.
    for (const int32_t I : {-1, World.Count(), Int32Min, Int32Max}) {
        SCOPED_TRACE(I);
        EXPECT_THROW(World.Items(I), ERangeError);
        EXPECT_THROW(ConstWorld.Items(I), ERangeError);
    }
}

TEST(Ball, MassIsTheCubeOfTheSize) {
    TBalls World;
    // 1290 is the largest size whose cube, 2146689000, fits below 2147483647. Doubles hold all
    // these cubes exactly, so plain equality will do.
    const struct {
        int32_t Size;
        double Mass;
    } Cases[] = {{0, 0}, {1, 1}, {8, 512}, {100, 1000000}, {1290, 2146689000}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Size);
        EXPECT_EQ(TBall(World, ZeroVec3, ZeroVec3, 0, 0, Case.Size).Mass(), Case.Mass);
    }
}

TEST(Ball, SizeWhoseCubeLeavesInt32RaisesIntOverflow) {
    TBalls World;
    // 1291 cubed is 2151685171, already past 2147483647.
    for (const int32_t Size : {1291, 2000, Int32Max}) {
        SCOPED_TRACE(Size);
        EXPECT_THROW(TBall(World, ZeroVec3, ZeroVec3, 0, 0, Size), EIntOverflow);
        EXPECT_THROW(World.AddBall(ZeroVec3, ZeroVec3, 0, 0, Size), EIntOverflow);
        // The ball must be refused before the list grows, so the count stays at that of a new
        // world.
        EXPECT_EQ(World.Count(), 63);
    }
}

TEST_F(SeededBalls, EveryRandomBallLiesWithinTheSettings) {
    World.Populate(2000);
    ASSERT_EQ(World.Count(), 2000);
    const Vec3 Box = MakeVec3(World.FWidth, World.FHeight, World.FDepth);
    const Vec3 Speed = MakeVec3(World.FSpeedRange, World.FSpeedRange, World.FSpeedRange);
    // Ordered sets, so begin and rbegin give the lowest and highest value seen. Twelve distinct
    // values running from 0 to 11 leave no gap.
    std::set<int32_t> Brushes, Pens, Sizes;
    bool BrushDiffersFromPen = false;
    for (int32_t I = 0; I < World.Count(); ++I) {
        SCOPED_TRACE(I);
        const TBall& Ball = World.Items(I);
        EXPECT_EQ(Ball.Owner(), &World);
        Brushes.insert(Ball.BrushIndex());
        Pens.insert(Ball.PenIndex());
        Sizes.insert(Ball.Size());
        // One draw used for both colours would pass the range checks but never set this.
        BrushDiffersFromPen |= Ball.BrushIndex() != Ball.PenIndex();
        EXPECT_EQ(Ball.Mass(), static_cast<double>(Ball.Size()) * Ball.Size() * Ball.Size());
        ExpectWithin(Ball.Velocity(), Speed);
        ExpectWithin(Ball.Position(), Box);
    }
    // Every colour turns up, and no other index does.
    EXPECT_EQ(Brushes.size(), 12u);
    EXPECT_EQ(*Brushes.begin(), 0);
    EXPECT_EQ(*Brushes.rbegin(), 11);
    EXPECT_EQ(Pens.size(), 12u);
    EXPECT_EQ(*Pens.begin(), 0);
    EXPECT_EQ(*Pens.rbegin(), 11);
    EXPECT_EQ(*Sizes.begin(), 0);
    // Only the bound is checked, as the top size is rare: with a range of 8 all three size draws
    // must hit their maximum, 1 chance in 9 * 9 * 9 = 729.
    EXPECT_LE(*Sizes.rbegin(), World.FSizeRange);
    EXPECT_TRUE(BrushDiffersFromPen);
}

TEST_F(SeededBalls, ZeroSizeRangeGivesMasslessPoints) {
    // The first size draw is then Random(1), which can only give 0, and the two that follow are
    // bounded by it.
    World.FSizeRange = 0;
    World.Populate(500);
    for (int32_t I = 0; I < World.Count(); ++I) {
        EXPECT_EQ(World.Items(I).Size(), 0) << "ball " << I;
        EXPECT_EQ(World.Items(I).Mass(), 0.0) << "ball " << I;
    }
}

TEST_F(SeededBalls, ZeroSpeedRangeGivesBallsAtRest) {
    World.FSpeedRange = 0;
    World.Populate(500);
    for (int32_t I = 0; I < World.Count(); ++I)
        EXPECT_EQ(World.Items(I).Velocity(), ZeroVec3) << "ball " << I;
}

TEST_F(SeededBalls, SizeRangeAtTheTopOfInt32RaisesIntOverflow) {
    // The first size draw takes the range plus 1 as its bound, which no longer fits; a single ball
    // is enough to raise the error.
    World.FSizeRange = Int32Max;
    EXPECT_THROW(World.Populate(1), EIntOverflow);
}

struct DrawnBall {
    int32_t BrushIndex;
    int32_t PenIndex;
    int32_t Size;
    Vec3 Velocity;
    Vec3 Position;
};

// The draws of one ball, one by one in the order the world makes them.
DrawnBall DrawBallByHand(const TBalls& World) {
    DrawnBall Ball{};
    Ball.BrushIndex = Random(12);
    Ball.PenIndex = Random(12);
    // Each draw bounds the next, so small sizes are favoured: if R1 is 10 and R2 comes out as 4,
    // the size lies in 0 to 4.
    const int32_t R1 = Random(World.FSizeRange + 1);
    const int32_t R2 = Random(R1 + 1);
    Ball.Size = Random(R2 + 1);
    // One statement per component fixes the order. As arguments of a single call the draws could
    // happen in any order the compiler picks.
    Ball.Velocity.X = Random() * World.FSpeedRange;
    Ball.Velocity.Y = Random() * World.FSpeedRange;
    Ball.Velocity.Z = Random() * World.FSpeedRange;
    Ball.Position.X = Random() * World.FWidth;
    Ball.Position.Y = Random() * World.FHeight;
    Ball.Position.Z = Random() * World.FDepth;
    return Ball;
}

TEST_F(SeededBalls, PopulateDrawsInAFixedOrder) {
    World.FSizeRange = 40;
    SeedRandom(99);
    World.Populate(2);
    SeedRandom(99);
    // The second ball shows that nothing is drawn between balls, since one extra draw would shift
    // all its values.
    for (int32_t I = 0; I < 2; ++I) {
        SCOPED_TRACE(I);
        const DrawnBall Expected = DrawBallByHand(World);
        const TBall& Ball = World.Items(I);
        EXPECT_EQ(Ball.BrushIndex(), Expected.BrushIndex);
        EXPECT_EQ(Ball.PenIndex(), Expected.PenIndex);
        EXPECT_EQ(Ball.Size(), Expected.Size);
        EXPECT_EQ(Ball.Velocity(), Expected.Velocity);
        EXPECT_EQ(Ball.Position(), Expected.Position);
    }
}

} // namespace
