// SPDX-License-Identifier: MIT
#include "base/Random.h"

#include <random>

namespace {

std::mt19937_64& Generator() {
    static std::mt19937_64 Engine;
    return Engine;
}

} // namespace

void SeedRandom() {
    std::random_device Entropy;
    std::seed_seq Seeds{Entropy(), Entropy(), Entropy(), Entropy(), Entropy(), Entropy(), Entropy(), Entropy()};
    Generator().seed(Seeds);
}

void SeedRandom(uint64_t Seed) {
    Generator().seed(Seed);
}

uint64_t SystemSeed() {
    std::random_device Source;
    const uint64_t Seed = uint64_t{Source()} << 32 | Source();
    return Seed & INT64_MAX;
}

int32_t Random(int32_t N) {
    if (N <= 0) return 0;
    // Reject the top end of the 64-bit range so that every remainder is equally likely.
    const uint64_t Range = static_cast<uint64_t>(N);
    const uint64_t Excess = (0 - Range) % Range;  // 2^64 mod Range
    uint64_t Draw;
    do Draw = Generator()();
    while (Draw > UINT64_MAX - Excess);
    return static_cast<int32_t>(Draw % Range);
}

namespace {

// The top 53 bits make every double of the form k / 2^53 equally likely.
double UnitDraw(std::mt19937_64& Engine) {
    return static_cast<double>(Engine() >> 11) * 0x1.0p-53;
}

} // namespace

double Random() {
    return UnitDraw(Generator());
}

double TRandomStream::Next() {
    return UnitDraw(FEngine);
}

TRandomStream RandomDrawsAfter(uint64_t Skipped) {
    TRandomStream Draws;
    Draws.FEngine = Generator();
    Draws.FEngine.discard(Skipped);
    return Draws;
}

void ContinueRandomFrom(const TRandomStream& Stream) {
    Generator() = Stream.FEngine;
}
