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

// A run of draws taken from the source to be drawn elsewhere, as the source would have drawn them:
// each thread can skip to its own stretch of the run and draw it.
class TRandomStream {
public:
    // As Random().
    double Next();
    // As Count draws of Random(), without working the numbers out.
    void Skip(uint64_t Count);

private:
    friend TRandomStream TakeRandomDraws(uint64_t Count);
    std::mt19937_64 FEngine;
};

// The source's next Count draws of Random(), which it then skips.
TRandomStream TakeRandomDraws(uint64_t Count);
