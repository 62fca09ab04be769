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
