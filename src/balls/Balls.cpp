#include "Balls.h"

#include "Errors.h"
#include "Random.h"

#include <utility>

namespace {

constexpr int32_t InitialBallCount = 63;

// Mass goes with the volume; the product is checked so that an absurd size fails loudly.
double MassOf(int32_t Size) {
    return static_cast<double>(CheckedMul(CheckedMul(Size, Size), Size));
}

// Three nested draws make small balls common and large ones rare.
int32_t RandomSize(int32_t SizeRange) {
    const int32_t R1 = Random(CheckedAdd<int32_t>(SizeRange, 1));
    const int32_t R2 = Random(CheckedAdd<int32_t>(R1, 1));
    return Random(CheckedAdd<int32_t>(R2, 1));
}

// Separate statements fix the order of draws to X, Y, Z.
Vec3 RandomVec3(double ScaleX, double ScaleY, double ScaleZ) {
    const double X = Random() * ScaleX;
    const double Y = Random() * ScaleY;
    const double Z = Random() * ScaleZ;
    return MakeVec3(X, Y, Z);
}

} // namespace

TBall::TBall(TBalls& Owner, Vec3 Position, Vec3 Velocity, int32_t BrushIndex, int32_t PenIndex, int32_t Size)
    : FOwner(&Owner),
      FBrushIndex(BrushIndex),
      FPenIndex(PenIndex),
      FSize(Size),
      FMass(MassOf(Size)),
      FPosition(Position),
      FVelocity(Velocity),
      FForce(ZeroVec3),
      FAcceleration(ZeroVec3) {}

TBalls::TBalls() {
    Populate(InitialBallCount);
}

TBalls::~TBalls() {
    Clear();
}

int32_t TBalls::Count() const {
    return CheckedCast<int32_t>(FItems.size());
}

const TBall& TBalls::Items(int32_t I) const {
    if (I < 0 || I >= Count()) throw ERangeError();
    return FItems[static_cast<size_t>(I)];
}

TBall& TBalls::Items(int32_t I) {
    return const_cast<TBall&>(std::as_const(*this).Items(I));
}

void TBalls::AddBall(Vec3 Position, Vec3 Velocity, int32_t BrushIndex, int32_t PenIndex, int32_t Size) {
    FItems.emplace_back(*this, Position, Velocity, BrushIndex, PenIndex, Size);
}

void TBalls::Clear() {
    // Last to first: the reverse of the order the balls came in.
    while (!FItems.empty()) FItems.pop_back();
}

void TBalls::Populate(int32_t N) {
    Clear();
    if (N <= 0) return;
    FItems.reserve(static_cast<size_t>(N));
    for (int32_t I = 0; I < N; ++I) AddRandomBall();
}

void TBalls::AddRandomBall() {
    // The order of draws is part of the behaviour: a seeded run must repeat exactly.
    const int32_t BrushIndex = Random(ColourCount);
    const int32_t PenIndex = Random(ColourCount);
    const int32_t Size = RandomSize(FSizeRange);
    const Vec3 Velocity = RandomVec3(FSpeedRange, FSpeedRange, FSpeedRange);
    const Vec3 Position = RandomVec3(FWidth, FHeight, FDepth);
    AddBall(Position, Velocity, BrushIndex, PenIndex, Size);
}
