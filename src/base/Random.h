// SPDX-License-Identifier: MIT
#pragma once
// The one random source that the whole program draws from.

#include <cstdint>
#include <random>

// Seeds the source from the system's entropy.
void SeedRandom();
// Seeds the source with a fixed value, so that a run can be repeated.
void SeedRandom(uint64_t Seed);
// A seed drawn from the system's entropy, below 2^63 so that it fits any signed 64-bit option.
uint64_t SystemSeed();

// A uniform whole number in [0, N); 0 when N is 0 or less.
int32_t Random(int32_t N);
// A uniform real number in [0, 1).
double Random();

// A copy of the source, to draw a stretch of its run elsewhere (on another thread) as the source
// would have drawn it.
class TRandomStream {
public:
    // As Random().
    double Next();

private:
    friend TRandomStream RandomDrawsAfter(uint64_t Skipped);
    friend void ContinueRandomFrom(const TRandomStream& Stream);
    std::mt19937_64 FEngine;
};

// The draws of Random() the source will make after the next Skipped, which it does not make now.
TRandomStream RandomDrawsAfter(uint64_t Skipped);
// The source goes on where Stream stands.
void ContinueRandomFrom(const TRandomStream& Stream);
