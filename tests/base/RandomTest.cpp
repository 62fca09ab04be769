// SPDX-License-Identifier: MIT
#include "base/Random.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Random, SameSeedGivesSameDraws) {
    SeedRandom(42);
    const std::vector<double> First{Random(), Random(), static_cast<double>(Random(1000))};
    SeedRandom(42);
    const std::vector<double> Second{Random(), Random(), static_cast<double>(Random(1000))};
    EXPECT_EQ(First, Second);
}

TEST(Random, WholeNumbersCoverTheRangeAndStayInside) {
    SeedRandom(1);
    std::vector<int> Seen(12);
    for (int i = 0; i < 12000; ++i) {
        const int32_t Draw = Random(12);
        ASSERT_GE(Draw, 0);
        ASSERT_LT(Draw, 12);
        ++Seen[Draw];
    }
    for (int Count : Seen) EXPECT_NEAR(Count, 1000, 150);
}

TEST(Random, EmptyOrNegativeRangeGivesZero) {
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-5), 0);
    EXPECT_EQ(Random(1), 0);
}

TEST(Random, RealsLieInHalfOpenUnitInterval) {
    SeedRandom(7);
    double Sum = 0;
    for (int i = 0; i < 10000; ++i) {
        const double Draw = Random();
        ASSERT_GE(Draw, 0.0);
        ASSERT_LT(Draw, 1.0);
        Sum += Draw;
    }
    EXPECT_NEAR(Sum / 10000, 0.5, 0.02);
}

// Two stretches of one run drawn apart, the second from a stream, and the source going on after
// the stream: the same numbers as the run drawn in one piece, with skips of whole blocks of the
// generator's state and of none.
TEST(Random, AStreamDrawsTheStretchAfterTheSkippedDraws) {
    for (const int First : {0, 5, 312, 3000}) {
        SeedRandom(11);
        std::vector<double> InOnePiece(static_cast<size_t>(First) + 20);
        for (double& Draw : InOnePiece) Draw = Random();
        SeedRandom(11);
        TRandomStream Second = RandomDrawsAfter(static_cast<uint64_t>(First));
        std::vector<double> Apart;
        for (int I = 0; I < First; ++I) Apart.push_back(Random());
        for (int I = 0; I < 10; ++I) Apart.push_back(Second.Next());
        ContinueRandomFrom(Second);
        for (int I = 0; I < 10; ++I) Apart.push_back(Random());
        EXPECT_EQ(Apart, InOnePiece) << First << " skipped";
    }
}
