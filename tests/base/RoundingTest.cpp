// SPDX-License-Identifier: MIT
#include "base/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

// Every rounding the pictures depend on must stay the library's nearbyint, bit for bit.
void ExpectAsNearbyint(double Value) {
    // The cast is defined only if the rounded value fits, so callers must stay within int32.
    // Hexfloat prints the exact value, which decimal digits might hide.
    ASSERT_EQ(RoundToInt32(Value), static_cast<int32_t>(std::nearbyint(Value))) << std::hexfloat << Value;
}

}  // namespace

TEST(RoundToInt32, RoundsAsNearbyintWithHalvesToEven) {
    // Besides ties these hold the doubles next to them: adding 0.5 to 0.49999999999999994 gives
    // 1.0, so rounding by floor(x + 0.5) would return 1 instead of 0.
    const std::vector<double> Values = {0.0, -0.0, 0.3, -0.3, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 2.4999999999999996,
                                        -2.5000000000000004, 0.49999999999999994, -0.49999999999999994,
                                        1e-300, -1e-300, 123456.5, -123457.5, 2147483647.4, -2147483648.4,
                                        2147483646.5, -2147483647.5};
    for (const double Value : Values) {
        ExpectAsNearbyint(Value);
        // One step off a tie the answer may change: 2.5 gives 2, the next double above it 3.
        ExpectAsNearbyint(std::nextafter(Value, 1e10));
        ExpectAsNearbyint(std::nextafter(Value, -1e10));
    }
    // Coordinates, sizes and colour channels as a paint rounds them, and their halves.
    std::mt19937_64 Draws(7);
    std::uniform_real_distribution<double> Coordinates(-5000, 5000);
    for (int I = 0; I < 100000; ++I) {
        const double Value = Coordinates(Draws);
        ExpectAsNearbyint(Value);
        // Random values hardly ever hit a tie, so one is made from each: 12.3 leads to 12.5.
        ExpectAsNearbyint(std::floor(Value) + 0.5);
    }
}

TEST(RoundToInt32, WhatDoesNotFitThirtyTwoBitsIsARangeError) {
    const double Infinity = std::numeric_limits<double>::infinity();
    // The first value ties to the even 2147483648, one too many; the second rounds to -2147483649.
    for (const double Value : {2147483647.5, -2147483648.75, 4503599627370496.0, -4503599627370497.0, 1e300,
                               Infinity, -Infinity, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(RoundToInt32(Value), ERangeError) << Value;
    EXPECT_EQ(RoundToInt32(-2147483648.5), INT32_MIN) << "half way down to the even neighbour, which fits";
}
