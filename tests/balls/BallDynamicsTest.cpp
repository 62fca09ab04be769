// SPDX-License-Identifier: MIT
#include "balls/Balls.h"

#include "base/Random.h"
#include "support/SurfacePixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Checks how balls move: the force between a pair, the walls, the velocity update with its
// damping, pull and random jitter, and the order in which a step does its work. Most tests start
// from a world with every influence switched off and turn on just what they examine, so expected
// values can be worked out by hand. Where jitter is involved, a test seeds the generator, draws
// the numbers itself, seeds it again and lets the balls use the same ones. The last tests push
// balls far outside the box, where positions must remain finite and drawable.
void PrintTo(const Vec3& V, std::ostream* Out);

namespace {

// Same measures as the world set up below, so a direct call of Move and a whole Step meet the same
// walls.
const Box3 StandardBox = MakeBox3(ZeroVec3, MakeVec3(640, 480, 560));

// A world in the standard box with no heat, damping or pull unless a test sets them.
class QuietWorld : public ::testing::Test {
protected:
    void SetUp() override {
        World.Clear();
        World.FWidth = 640;
        World.FHeight = 480;
        World.FDepth = 560;
        World.FHeat = 0;
        World.FDamping = 0;
        // One constant serves as both the strength of the force between balls and the downward
        // pull, so a test that sets it gets both.
        World.FGravityConstant = 0;
        SeedRandom(7);
    }

    // Kind goes in as brush and pen alike, which lets tests recognise a ball by its BrushIndex.
    // That is needed with several balls at one depth, as a Step sorts the list and may change
    // their places.
    TBall& Add(Vec3 Position, Vec3 Velocity = ZeroVec3, int32_t Kind = 0, int32_t Size = 1) {
        World.AddBall(Position, Velocity, Kind, Kind, Size);
        return World.Items(World.Count() - 1);
    }

    TBalls World;
};

struct TForceCase {
    std::string Name;
    Vec3 A;
    Vec3 B;
    int32_t KindA;
    int32_t KindB;
    int32_t SizeA;
    int32_t SizeB;
    Vec3 Expected;  // the force B exerts on A with strength 0.01
};

// GoogleTest finds this by argument type and names the case in its messages; without it the struct
// would be shown as raw bytes.
void PrintTo(const TForceCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// The force does not fade with distance: its size is strength times both masses, and mass is the
// cube of the size. Sizes 2 and 1 give 0.01 * 8 * 1 = 0.08, split along (3, 4) / 5 into 0.048 and
// 0.064. Below distance 1 the offset is divided by 0.01 instead: 0.5 / 0.01 * 0.01 = 0.5. Kinds up
// to six apart attract, from seven on they repel.
const std::vector<TForceCase> ForceCases = {
    {"NearKindsAttractAtTheStrength", {0, 0, 0}, {10, 0, 0}, 3, 5, 1, 1, {0.01, 0, 0}},
    {"KindsSixApartAttract", {0, 0, 0}, {10, 0, 0}, 0, 6, 1, 1, {0.01, 0, 0}},
    {"EqualKindsAttract", {0, 0, 0}, {0, -10, 0}, 11, 11, 1, 1, {0, -0.01, 0}},
    {"KindsSevenApartRepel", {0, 0, 0}, {10, 0, 0}, 0, 7, 1, 1, {-0.01, 0, 0}},
    {"KindsFarApartRepelEitherWay", {0, 0, 0}, {0, 0, 10}, 11, 0, 1, 1, {0, 0, -0.01}},
    {"MagnitudeIsTheProductOfMasses", {0, 0, 0}, {3, 4, 0}, 2, 2, 2, 1, {0.048, 0.064, 0}},
    {"DistanceOneIsNotReplaced", {0, 0, 0}, {1, 0, 0}, 2, 2, 1, 1, {0.01, 0, 0}},
    {"BelowOneCountsAsOneHundredth", {0, 0, 0}, {0.5, 0, 0}, 3, 5, 1, 1, {0.5, 0, 0}},
    {"CoincidentBallsExertNothing", {5, 5, 5}, {5, 5, 5}, 3, 5, 1, 1, {0, 0, 0}},
    {"SizeZeroFeelsNothing", {0, 0, 0}, {10, 0, 0}, 3, 5, 0, 4, {0, 0, 0}},
    {"SizeZeroExertsNothing", {0, 0, 0}, {10, 0, 0}, 3, 5, 4, 0, {0, 0, 0}},
};

class ForceFrom : public QuietWorld, public ::testing::WithParamInterface<TForceCase> {};

TEST_P(ForceFrom, FollowsThePairLaw) {
    const TForceCase& Case = GetParam();
    // The pen is 0 for both balls, so only the brush can supply the kinds that decide between
    // attraction and repulsion.
    World.AddBall(Case.A, ZeroVec3, Case.KindA, 0, Case.SizeA);
    World.AddBall(Case.B, ZeroVec3, Case.KindB, 0, Case.SizeB);
    const Vec3 OnA = World.Items(0).ForceFrom(World.Items(1), 0.01);
    const Vec3 OnB = World.Items(1).ForceFrom(World.Items(0), 0.01);
    // The tolerance allows for rounding in the division by the distance. The comparison of the two
    // directions below has none, as one must be the exact negation of the other.
    EXPECT_NEAR(OnA.X, Case.Expected.X, 1e-15);
    EXPECT_NEAR(OnA.Y, Case.Expected.Y, 1e-15);
    EXPECT_NEAR(OnA.Z, Case.Expected.Z, 1e-15);
    // Equal and opposite.
    EXPECT_EQ(OnB.X, -OnA.X);
    EXPECT_EQ(OnB.Y, -OnA.Y);
    EXPECT_EQ(OnB.Z, -OnA.Z);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Balls, ForceFrom, ::testing::ValuesIn(ForceCases),
                         [](const auto& Info) { return Info.param.Name; });

struct TWallCase {
    std::string Name;
    Vec3 Position;
    Vec3 Velocity;
    Vec3 ExpectedPosition;
    Vec3 ExpectedVelocity;
};

void PrintTo(const TWallCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// A ball moves first and is then mirrored at the wall it passed: 639.5 + 1 = 640.5 becomes 2 * 640
// - 640.5 = 639.5. Reaching the upper wall exactly already turns the speed, reaching 0 exactly
// does not. There is one reflection per axis and step, so -1990 becomes 1990 and remains beyond
// 640.
const std::vector<TWallCase> WallCases = {
    {"OverTheRightWallComesBack", {639.5, 10, 10}, {1, 0, 0}, {639.5, 10, 10}, {-1, 0, 0}},
    {"UnderTheLeftWallComesBack", {0.5, 10, 10}, {-1, 0, 0}, {0.5, 10, 10}, {1, 0, 0}},
    {"LandingOnTheUpperWallBounces", {639, 10, 10}, {1, 0, 0}, {640, 10, 10}, {-1, 0, 0}},
    {"LandingOnTheLowerWallStays", {1, 10, 10}, {-1, 0, 0}, {0, 10, 10}, {-1, 0, 0}},
    {"FloorBouncesY", {10, 479, 10}, {0, 3, 0}, {10, 478, 10}, {0, -3, 0}},
    {"BackWallBouncesZ", {10, 10, 559}, {0, 0, 2}, {10, 10, 559}, {0, 0, -2}},
    {"CornerBouncesEachAxisOnce", {0.5, 0.5, 0.5}, {-1, -1, -1}, {0.5, 0.5, 0.5}, {1, 1, 1}},
    {"FarOvershootStaysOutside", {10, 10, 10}, {-2000, 0, 0}, {1990, 10, 10}, {2000, 0, 0}},
};

class Walls : public QuietWorld, public ::testing::WithParamInterface<TWallCase> {};

TEST_P(Walls, ReflectOncePerAxis) {
    const TWallCase& Case = GetParam();
    TBall& Ball = Add(Case.Position, Case.Velocity);
    Ball.Move(StandardBox, 0, 0, 0);
    EXPECT_EQ(Ball.Position(), Case.ExpectedPosition);
    EXPECT_EQ(Ball.Velocity(), Case.ExpectedVelocity);
}

INSTANTIATE_TEST_SUITE_P(Balls, Walls, ::testing::ValuesIn(WallCases),
                         [](const auto& Info) { return Info.param.Name; });

TEST_F(QuietWorld, GravityAloneAddsToVerticalSpeedEveryStep) {
    const double G = 0.0005;
    World.FGravityConstant = G;
    TBall& Ball = Add({320, 100, 280}, {0.25, 0, -0.5});
    for (int Step = 1; Step <= 10; ++Step) {
        World.Step();
        EXPECT_NEAR(World.Items(0).Velocity().Y, Step * G, 1e-15);
    }
    EXPECT_EQ(Ball.Velocity().X, 0.25);
    EXPECT_EQ(Ball.Velocity().Z, -0.5);
    // The downward pull goes straight into the velocity; acceleration holds only what other balls
    // cause, and here there are none.
    EXPECT_EQ(Ball.Acceleration(), ZeroVec3);
}

TEST_F(QuietWorld, FullDampingLeavesOnlyTheJitter) {
    TBall& Ball = Add({320, 240, 280}, {5, 6, 7}, 0, 2);
    // After the box come damping, heat and pull. Damping 1 multiplies the old speed and the pull
    // by zero, so neither 5, 6, 7 nor 0.3 survives.
    Ball.Move(StandardBox, 1, 0, 0.3);
    EXPECT_EQ(Ball.Velocity(), ZeroVec3);

    SeedRandom(11);
    const double H = 0.5 * 256 / 8;  // mass of size 2
    // Separate declarators are evaluated from left to right, which fixes the draws as X, Y, Z. As
    // arguments of one call their order would be unspecified.
    const double U1 = Random(), U2 = Random(), U3 = Random();
    SeedRandom(11);
    Ball.Move(StandardBox, 1, 0.5, 0.3);
    // H is 16 here, so a draw of 0.25 gives 16 - 2 * 16 * 0.25 = 8.
    EXPECT_EQ(Ball.Velocity(), MakeVec3(H - 2 * H * U1, H - 2 * H * U2, H - 2 * H * U3));
}

TEST_F(QuietWorld, VelocityUpdateDampsAccelerationAndPullThenJittersXYZInOrder) {
    World.FDamping = 0.25;
    World.FHeat = 0.01;
    World.FGravityConstant = 0.5;
    Add({100, 100, 100}, {1, 2, 3}, 3);
    Add({110, 100, 100}, ZeroVec3, 5);
    SeedRandom(3);
    std::vector<double> U(6);
    for (double& Draw : U) Draw = Random();
    // The seventh number: if the step uses exactly six, the generator must deliver this one next.
    const double Next = Random();
    SeedRandom(3);
    World.Step();

    const double H = 0.01 * 256;
    // The pull of the other ball is 0.5, an acceleration of 0.5 for mass 1.
    const TBall& First = World.Items(0).BrushIndex() == 3 ? World.Items(0) : World.Items(1);
    // Only a hundredth of the acceleration enters the velocity, 0.5 * 0.01 = 0.005, while the pull
    // on Y counts in full. Damping scales that sum, and the jitter is added afterwards, undamped.
    EXPECT_DOUBLE_EQ(First.Velocity().X, 0.75 * (1 + 0.005) + H - 2 * H * U[0]);
    EXPECT_DOUBLE_EQ(First.Velocity().Y, 0.75 * (2 + 0.5) + H - 2 * H * U[1]);
    EXPECT_DOUBLE_EQ(First.Velocity().Z, 0.75 * 3 + H - 2 * H * U[2]);
    const TBall& Second = World.Items(0).BrushIndex() == 5 ? World.Items(0) : World.Items(1);
    EXPECT_DOUBLE_EQ(Second.Velocity().X, 0.75 * -0.005 + H - 2 * H * U[3]);
    EXPECT_DOUBLE_EQ(Second.Velocity().Y, 0.75 * 0.5 + H - 2 * H * U[4]);
    EXPECT_DOUBLE_EQ(Second.Velocity().Z, H - 2 * H * U[5]);
    EXPECT_EQ(Random(), Next) << "three draws per ball";
}

TEST_F(QuietWorld, SizeZeroJittersWithTheMassFloor) {
    // Jitter is divided by mass, and size 0 would make that zero; the floor of 0.1 keeps the
    // result finite.
    TBall& Ball = Add({320, 240, 280}, ZeroVec3, 0, 0);
    SeedRandom(4);
    const double U1 = Random();
    SeedRandom(4);
    Ball.Move(StandardBox, 0, 0.5, 0);
    EXPECT_DOUBLE_EQ(Ball.Velocity().X, 1280 - 2 * 1280 * U1);  // 0.5 * 256 / 0.1
}

TEST_F(QuietWorld, StepMovesTwoNearKindsTowardsEachOther) {
    World.FGravityConstant = 0.01;
    Add({100, 100, 100}, ZeroVec3, 3);
    Add({110, 100, 100}, ZeroVec3, 5);
    World.Step();
    // Same depth: the sort may swap them, so find each by its kind.
    for (int32_t I = 0; I < 2; ++I) {
        const TBall& Ball = World.Items(I);
        const double TowardsOther = Ball.BrushIndex() == 3 ? 1 : -1;
        EXPECT_NEAR(Ball.Acceleration().X, 0.01 * TowardsOther, 1e-15);
        EXPECT_NEAR(Ball.Velocity().X, 0.0001 * TowardsOther, 1e-15);
        EXPECT_DOUBLE_EQ(Ball.Velocity().Y, 0.01);  // the same constant pulls down
    }
}

TEST_F(QuietWorld, ForcesComeFromPositionsAtTheStartOfTheStep) {
    World.FGravityConstant = 0.01;
    // Fast balls that would cross if the first one moved before the second felt it.
    Add({100, 100, 100}, {50, 0, 0}, 3);
    // Were the first ball moved early, it would stand at 150, to the right of this one at 120, and
    // the force would change sign.
    Add({120, 100, 100}, {-50, 0, 0}, 5);
    World.Step();
    for (int32_t I = 0; I < 2; ++I) {
        const TBall& Ball = World.Items(I);
        EXPECT_NEAR(Ball.Force().X, Ball.BrushIndex() == 3 ? 0.01 : -0.01, 1e-15);
    }
}

TEST_F(QuietWorld, StepCarriesEachBallsSquareFromItsOldPlaceToItsNew) {
    Add({100.4, 50.6, 300}, {10, 0, 0}, 0, 3);
    Add({200, 60, 200}, {0, -4, 0}, 0, 1);
    std::vector<TRect> Squares = {World.Items(0).Square(), World.Items(1).Square()};
    World.Step();
    // Depths 300 and 200 do not change in this step, so each index still means the same ball after
    // the sort. Inserting at 1 puts each new square right behind its old one.
    Squares.insert(Squares.begin() + 1, World.Items(0).Square());
    Squares.push_back(World.Items(1).Square());
    const std::vector<TRect> Expected = {
        {97, 48, 103, 54}, {107, 48, 113, 54},  // 47.6 rounds to 48, 53.6 to 54
        {199, 59, 201, 61}, {199, 55, 201, 57},
    };
    EXPECT_EQ(Squares, Expected);
}

TEST_F(QuietWorld, EmptyAndSingleBallWorldsStepQuietly) {
    World.Step();
    EXPECT_EQ(World.Count(), 0);
    Add({10, 10, 10}, {1, 1, 1});
    World.Step();
    EXPECT_EQ(World.Items(0).Force(), ZeroVec3);
    EXPECT_EQ(World.Items(0).Position(), MakeVec3(11, 11, 11));
}

TEST_F(QuietWorld, StepLeavesTheBallsFarthestFirst) {
    World.FHeat = 0.05;
    World.FGravityConstant = 0.001;
    World.FSizeRange = 30;
    World.Populate(300);
    for (int Step = 0; Step < 5; ++Step) {
        // Heat changes depths in every step, so the order can hold here only if the sort comes
        // after the moves.
        World.Step();
        for (int32_t I = 1; I < World.Count(); ++I)
            ASSERT_GE(World.Items(I - 1).Position().Z, World.Items(I).Position().Z) << "step " << Step;
    }
}

// A ball that the walls cannot bring back goes to the middle of the box, at rest on that axis.
TEST_F(QuietWorld, RunawayBallIsBroughtBackToTheMiddle) {
    // Each axis is judged alone: X ends near -3e9 even after its reflection and is reset, whereas
    // Y has not moved and keeps its 240.
    TBall& Ball = Add({320, 240, 280}, {3e9, 0, -2e9}, 0, 100);
    Ball.Move(StandardBox, 0, 0, 0);
    EXPECT_EQ(Ball.Position(), MakeVec3(320, 240, 280));
    EXPECT_EQ(Ball.Velocity(), ZeroVec3);

    // X is NaN from the start, Y becomes NaN through its speed and Z is infinite. Comparisons with
    // NaN are false, so a bare "greater than the limit" test would let it through.
    TBall& Lost = Add({NAN, 240, INFINITY}, {1, NAN, 0});
    Lost.Move(StandardBox, 0, 0, 0);
    EXPECT_EQ(Lost.Position(), MakeVec3(320, 240, 280));
    EXPECT_EQ(Lost.Velocity(), ZeroVec3);
}

TEST_F(QuietWorld, BallJustInsideTheFarLimitKeepsGoing) {
    TBall& Ball = Add({320, 240, 280}, {-1073741000, 0, 0}, 0, 100);
    Ball.Move(StandardBox, 0, 0, 0);
    // 320 - 1073741000 = -1073740680, mirrored at 0. That is 1144 below 1 << 30, so the ball is
    // kept and its square's edges still fit 32-bit integers.
    EXPECT_EQ(Ball.Position().X, 1073740680);  // reflected at the left wall
    EXPECT_EQ(Ball.Velocity().X, 1073741000);
    EXPECT_EQ(Ball.Square().Right, 1073740780);
}

// Without damping, hot light balls speed up without bound and fly off; the rest must go on.
TEST(BallsLongRun, ExtremeSettingsKeepEveryBallFiniteAndDrawable) {
    SeedRandom(2026);
    TBalls World;
    World.FWidth = 640;
    World.FHeight = 480;
    World.FDepth = 560;
    World.FSizeRange = 30;
    World.FSpeedRange = 2;
    World.Populate(2000);
    // Set after the balls are made. For mass 1 the jitter reaches 10 * 256 = 2560 per axis and
    // step, and without damping it accumulates.
    World.FHeat = 10;
    World.FDamping = 0;
    World.FGravityConstant = 0.01;
    TSurface Surface(640, 480);
    TCanvas Canvas(Surface);
    double FastestSpeed = 0;
    for (int Step = 0; Step < 2000; ++Step) {
        ASSERT_NO_THROW(World.Step()) << "step " << Step;
        for (int32_t I = 0; I < World.Count(); ++I) {
            const TBall& Ball = World.Items(I);
            // This also catches NaN, for which the comparison is false.
            for (const double C : {Ball.Position().X, Ball.Position().Y, Ball.Position().Z})
                ASSERT_LE(std::abs(C), 1 << 30) << "step " << Step << " ball " << I;
            for (const double C : {Ball.Velocity().X, Ball.Velocity().Y, Ball.Velocity().Z}) {
                ASSERT_TRUE(std::isfinite(C)) << "step " << Step << " ball " << I;
                FastestSpeed = std::max(FastestSpeed, std::abs(C));
            }
        }
    }
    // Guards the test itself: if no ball became fast, the limits above would not have been tried.
    EXPECT_GT(FastestSpeed, 1e6) << "the run should have flung balls far out";
    Surface.Fill(0);
    ASSERT_NO_THROW(World.Draw(Canvas));
    EXPECT_GT(CountLitPixels(Surface), 1000);
}

} // namespace
