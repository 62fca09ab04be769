// SPDX-License-Identifier: MIT
#include "balls/Balls.h"

#include "base/Errors.h"
#include "base/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The straightforward sum over all others, and per component the sum of its terms' magnitudes:
// the terms cancel, so rounding is measured against the latter.
struct TReferenceForce {
    Vec3 Force;
    Vec3 Scale;
};

TReferenceForce ReferenceForce(const TBalls& World, int32_t I) {
    TReferenceForce Sum{ZeroVec3, ZeroVec3};
    for (int32_t J = 0; J < World.Count(); ++J) {
        if (J == I) continue;
        const Vec3 Term = World.Items(I).ForceFrom(World.Items(J), World.FGravityConstant);
        Sum.Force = AddVec3(Sum.Force, Term);
        Sum.Scale = AddVec3(Sum.Scale, MakeVec3(std::abs(Term.X), std::abs(Term.Y), std::abs(Term.Z)));
    }
    return Sum;
}

constexpr double RoundingShare = 1e-13;

void ExpectClose(Vec3 Actual, Vec3 Expected, Vec3 Scale) {
    EXPECT_LE(std::abs(Actual.X - Expected.X), RoundingShare * Scale.X) << Actual.X << " vs " << Expected.X;
    EXPECT_LE(std::abs(Actual.Y - Expected.Y), RoundingShare * Scale.Y) << Actual.Y << " vs " << Expected.Y;
    EXPECT_LE(std::abs(Actual.Z - Expected.Z), RoundingShare * Scale.Z) << Actual.Z << " vs " << Expected.Z;
}

// Also tells +0 from -0 and one NaN from another.
bool SameBits(Vec3 A, Vec3 B) {
    const auto Bits = [](double D) { return std::bit_cast<uint64_t>(D); };
    return Bits(A.X) == Bits(B.X) && Bits(A.Y) == Bits(B.Y) && Bits(A.Z) == Bits(B.Z);
}

void Place(TBalls& World, Vec3 Position, int32_t Kind, int32_t Size) {
    World.AddBall(Position, ZeroVec3, Kind, Kind, Size);
}

// Random balls in the standard box, of sizes up to 30 as the window allows; about 3 in 10 are of size 0.
void PopulateSwarm(TBalls& World, int32_t Count, uint64_t Seed) {
    World.FWidth = 640;
    World.FHeight = 480;
    World.FDepth = 560;
    World.FSizeRange = 30;
    SeedRandom(Seed);
    World.Populate(Count);
}

// A swarm large enough for the second thread, heated and pulled so that its steps move it.
void PopulateLivelySwarm(TBalls& World, uint64_t Seed) {
    PopulateSwarm(World, 1500, Seed);
    World.FHeat = 0.5;
    World.FGravityConstant = 0.0005;
}

int32_t MassiveCount(const TBalls& World) {
    int32_t Count = 0;
    for (int32_t I = 0; I < World.Count(); ++I) Count += World.Items(I).Mass() != 0;
    return Count;
}

// Invalidation is not what these tests look at.
struct TWorldCase {
    std::string Name;
    double Strength;
    std::function<void(TBalls&)> Fill;
};

void PrintTo(const TWorldCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

const std::vector<TWorldCase> WorldCases = {
    {"OneBall", 0.02, [](TBalls& W) { Place(W, {10, 20, 30}, 3, 5); }},
    {"TwoBalls", 0.02,
     [](TBalls& W) {
         Place(W, {10, 20, 30}, 3, 2);
         Place(W, {13.5, 14, 31}, 5, 5);
     }},
    {"ThreeBallsAttractingAndRepelling", 0.0005,
     [](TBalls& W) {
         Place(W, {100, 100, 100}, 0, 3);
         Place(W, {140, 90, 120}, 7, 4);
         Place(W, {90, 130, 80}, 3, 6);
     }},
    {"MassZeroAmongOthers", 0.02,
     [](TBalls& W) {
         Place(W, {50, 60, 70}, 0, 0);
         Place(W, {52, 61, 75}, 4, 3);
         Place(W, {52, 61, 75}, 9, 0);  // on top of a heavy one
         Place(W, {40, 80, 60}, 11, 2);
         Place(W, {51, 60, 70}, 2, 0);
         Place(W, {45, 66, 71}, 6, 1);
     }},
    {"CoincidentBalls", 0.01,
     [](TBalls& W) {
         for (int32_t Kind : {0, 7, 2, 2}) Place(W, {200, 150, 300}, Kind, Kind + 1);
         Place(W, {210, 150, 300}, 5, 2);
         Place(W, {200, 140, 290}, 11, 3);
     }},
    {"CloserThanOneAndExactlyOne", 0.01,
     [](TBalls& W) {
         Place(W, {300, 200, 100}, 1, 2);
         Place(W, {300.3, 200, 100}, 1, 3);
         Place(W, {300, 200.999, 100}, 9, 2);
         Place(W, {300, 200, 101}, 4, 1);
         Place(W, {299, 200, 100}, 10, 4);
     }},
    {"EveryPairOfKinds", 0.0005,
     [](TBalls& W) {
         SeedRandom(12);
         for (int32_t Copy = 0; Copy < 2; ++Copy)
             for (int32_t Kind = 0; Kind < ColourCount; ++Kind)
                 Place(W, {Random() * 40, Random() * 40, Random() * 40}, Kind, 1 + Random(4));
     }},
    {"RandomSwarmOf700", 0.0005, [](TBalls& W) { PopulateSwarm(W, 700, 31); }},
    {"SwarmSharedByTwoThreads", 0.0005,
     [](TBalls& W) {
         PopulateSwarm(W, 1500, 32);
         ASSERT_GE(MassiveCount(W), ParallelForceCount);
     }},
};

class ForcePass : public ::testing::TestWithParam<TWorldCase> {};

TEST_P(ForcePass, MatchesForceFromSummedOverTheOthers) {
    const TWorldCase& Case = GetParam();
    TBalls World;
    World.Clear();
    World.FGravityConstant = Case.Strength;
    Case.Fill(World);
    std::vector<TReferenceForce> Expected;
    for (int32_t I = 0; I < World.Count(); ++I) Expected.push_back(ReferenceForce(World, I));

    World.ComputeForces();
    for (int32_t I = 0; I < World.Count(); ++I) {
        SCOPED_TRACE("ball " + std::to_string(I));
        const TBall& Ball = World.Items(I);
        ExpectClose(Ball.Force(), Expected[I].Force, Expected[I].Scale);
        const double M = std::max(Ball.Mass(), 0.1);
        const auto PerMass = [M](Vec3 V) { return MakeVec3(V.X / M, V.Y / M, V.Z / M); };
        ExpectClose(Ball.Acceleration(), PerMass(Expected[I].Force), PerMass(Expected[I].Scale));
        if (Ball.Mass() != 0) continue;
        // Its pair terms are signed zeros, and a sum from +0 of zeros stays +0.
        EXPECT_TRUE(SameBits(Expected[I].Force, ZeroVec3));
        EXPECT_TRUE(SameBits(Ball.Force(), ZeroVec3));
        EXPECT_TRUE(SameBits(Ball.Acceleration(), ZeroVec3));
    }
}

INSTANTIATE_TEST_SUITE_P(Balls, ForcePass, ::testing::ValuesIn(WorldCases),
                         [](const auto& Info) { return Info.param.Name; });

// Two worlds from one seed, one stepping on one thread and one on two: every step the same bits.
TEST(BallForceThreads, OneAndTwoThreadsRunTheSameBitForBit) {
    TBalls One;
    TBalls Two;
    for (TBalls* World : {&One, &Two}) PopulateLivelySwarm(*World, 77);
    ASSERT_GE(MassiveCount(Two), ParallelForceCount) << "the second thread would not start";
    One.SetThreadCount(1);
    for (int Step = 0; Step < 4; ++Step) {
        SeedRandom(100 + Step);
        One.Step();
        SeedRandom(100 + Step);
        Two.Step();
        for (int32_t I = 0; I < One.Count(); ++I) {
            const TBall& A = One.Items(I);
            const TBall& B = Two.Items(I);
            ASSERT_TRUE(SameBits(A.Force(), B.Force())) << "step " << Step << " ball " << I;
            ASSERT_TRUE(SameBits(A.Position(), B.Position())) << "step " << Step << " ball " << I;
            ASSERT_TRUE(SameBits(A.Velocity(), B.Velocity())) << "step " << Step << " ball " << I;
        }
    }
}

// A step shares its phases between the threads, each half of the moves drawing its own numbers:
// on either thread count it must leave the balls, and the random source, as its three phases one
// after the other do.
TEST(BallForceThreads, AStepIsItsThreePhasesBitForBit) {
    for (const int32_t Threads : {1, 2}) {
        TBalls Stepped;
        TBalls Phased;
        for (TBalls* World : {&Stepped, &Phased}) {
            PopulateLivelySwarm(*World, 78);
            World->SetThreadCount(Threads);
        }
        for (int Step = 0; Step < 3; ++Step) {
            SeedRandom(200 + Step);
            Stepped.Step();
            const double NextDrawStepped = Random();
            SeedRandom(200 + Step);
            Phased.ComputeForces();
            Phased.MoveBalls();
            Phased.SortByDepth();
            ASSERT_EQ(Random(), NextDrawStepped) << Threads << " threads, step " << Step;
            for (int32_t I = 0; I < Stepped.Count(); ++I) {
                const TBall& A = Stepped.Items(I);
                const TBall& B = Phased.Items(I);
                ASSERT_TRUE(SameBits(A.Position(), B.Position())) << Threads << " threads, step " << Step << " ball " << I;
                ASSERT_TRUE(SameBits(A.Velocity(), B.Velocity())) << Threads << " threads, step " << Step << " ball " << I;
            }
        }
    }
}

// A replay is the seed and settings of a run, checked against digests of its frames: recordings
// made before keep replaying only while a seeded run repeats to the bit, on one thread or two. A
// change to the order of any sum, draw or sort changes this digest of a lively swarm's six steps.
TEST(BallForceThreads, ASeededRunRepeatsTheRunsRecordedBefore) {
    constexpr uint64_t RecordedDigest = 0x8917e7ff2bc9935b;
    for (const int32_t Threads : {1, 2}) {
        TBalls World;
        PopulateLivelySwarm(World, 35);
        World.SetThreadCount(Threads);
        for (int Step = 0; Step < 6; ++Step) World.Step();
        uint64_t Digest = 14695981039346656037u;  // FNV-1a over every ball's position and velocity
        const auto Add = [&Digest](double Value) {
            const auto Bits = std::bit_cast<uint64_t>(Value);
            for (int Byte = 0; Byte < 8; ++Byte) Digest = (Digest ^ ((Bits >> (8 * Byte)) & 0xff)) * 1099511628211u;
        };
        for (int32_t I = 0; I < World.Count(); ++I) {
            const Vec3 P = World.Items(I).Position(), V = World.Items(I).Velocity();
            for (const double Value : {P.X, P.Y, P.Z, V.X, V.Y, V.Z}) Add(Value);
        }
        EXPECT_EQ(Digest, RecordedDigest) << Threads << " threads";
    }
}

TEST(BallForceThreads, ThreadCountIsOneOrTwo) {
    TBalls World;
    for (const int32_t Count : {0, 3, -1}) EXPECT_THROW(World.SetThreadCount(Count), ERangeError) << Count;
    EXPECT_NO_THROW(World.SetThreadCount(1));
    EXPECT_NO_THROW(World.SetThreadCount(2));
}

} // namespace
