#include "Balls.h"

#include "Errors.h"
#include "Random.h"

#include <algorithm>
#include <cmath>
#include <utility>

const TColour ColourTable[ColourCount] = {
    0x008000FF,  // rose
    0x00FF8080,  // light blue
    0x00FFFFFF,  // white
    0x00555555,  // dark grey
    0x0000FFFF,  // yellow
    0x00FF00FF,  // magenta
    0x00FF0000,  // blue
    0x0000FF00,  // bright green
    0x000000FF,  // red
    0x00FFFFFF,  // white
    0x00008000,  // green
    0x00000080,  // dark red
};

namespace {

constexpr int32_t InitialBallCount = 63;

// Distances below 1 count as this, so close balls push and pull weakly instead of dividing by 0.
constexpr double NearDistance = 0.01;
// Brush indices this far apart or more repel; closer ones attract.
constexpr int32_t RepellingKindGap = 7;
// Mass 0 (size 0) divides as this.
constexpr double MassFloor = 0.1;
constexpr double AccelerationDivisor = 100;
constexpr double HeatFactor = 256;
// A ball the walls cannot bring back within this distance of the origin is put back into the box,
// so its square always fits 32-bit pixel coordinates (a size above 1290 overflows the mass).
constexpr double FarLimit = 1 << 30;
constexpr double DepthShadeScale = 510;
constexpr double DepthShadeDivisor = 1.2;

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

TColour TableColour(int32_t Index) {
    if (Index < 0 || Index >= ColourCount) throw ERangeError();
    return ColourTable[Index];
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

Vec3 TBall::ForceFrom(const TBall& Other, double Strength) const {
    const Vec3 D = MakeVec3(FPosition.X - Other.FPosition.X, FPosition.Y - Other.FPosition.Y,
                            FPosition.Z - Other.FPosition.Z);
    double K = Strength * FMass * Other.FMass;
    double R = std::sqrt(D.X * D.X + D.Y * D.Y + D.Z * D.Z);
    if (R < 1) R = NearDistance;
    K = K / R;
    if (std::abs(FBrushIndex - Other.FBrushIndex) < RepellingKindGap) return MakeVec3(-D.X * K, -D.Y * K, -D.Z * K);
    return MakeVec3(D.X * K, D.Y * K, D.Z * K);
}

namespace {

// Reflects one coordinate at the walls: strictly below the lower wall, or at or above the upper one.
void Bounce(double& P, double& V, double Min, double Max) {
    if (P < Min) {
        P = 2 * Min - P;
        V = -V;
    } else if (P >= Max) {
        P = 2 * Max - P;
        V = -V;
    }
}

} // namespace

void TBall::Move(Box3 Box, double Damping, double Heat, double Gravity) {
    FPosition = AddVec3(FPosition, FVelocity);
    Bounce(FPosition.X, FVelocity.X, Box.Min.X, Box.Max.X);
    Bounce(FPosition.Y, FVelocity.Y, Box.Min.Y, Box.Max.Y);
    Bounce(FPosition.Z, FVelocity.Z, Box.Min.Z, Box.Max.Z);
    BringBackFromFar(Box);

    const double H = Heat * HeatFactor / DivisorMass();
    const double Keep = 1 - Damping;
    // Each component takes its own draw, X first.
    FVelocity.X = Keep * (FVelocity.X + FAcceleration.X / AccelerationDivisor) + H - 2 * H * Random();
    FVelocity.Y = Keep * (FVelocity.Y + FAcceleration.Y / AccelerationDivisor + Gravity) + H - 2 * H * Random();
    FVelocity.Z = Keep * (FVelocity.Z + FAcceleration.Z / AccelerationDivisor) + H - 2 * H * Random();
}

double TBall::DivisorMass() const {
    return FMass >= MassFloor ? FMass : MassFloor;
}

// Without damping, heat lets a ball's speed grow without bound and the walls then fling it ever
// farther out; on an axis where that happened the ball restarts at rest in the box's middle.
void TBall::BringBackFromFar(Box3 Box) {
    const auto Fetch = [](double& P, double& V, double Min, double Max) {
        if (std::abs(P) <= FarLimit) return;  // a NaN fails this test too
        P = Min + (Max - Min) / 2;
        V = 0;
    };
    Fetch(FPosition.X, FVelocity.X, Box.Min.X, Box.Max.X);
    Fetch(FPosition.Y, FVelocity.Y, Box.Min.Y, Box.Max.Y);
    Fetch(FPosition.Z, FVelocity.Z, Box.Min.Z, Box.Max.Z);
}

TRect TBall::Square() const {
    return {RoundToInt32(FPosition.X - FSize), RoundToInt32(FPosition.Y - FSize),
            RoundToInt32(FPosition.X + FSize), RoundToInt32(FPosition.Y + FSize)};
}

void TBall::Draw(TCanvas& Canvas) const {
    const TRect R = IntersectRect(Square(), Canvas.ClipRect());
    if (R.IsEmpty()) return;
    Canvas.SetPenWidth(1);
    Canvas.SetPenColour(ShadeColour(TableColour(FPenIndex), FPosition.Z, DepthShadeScale));
    Canvas.SetBrushColour(ShadeColour(TableColour(FBrushIndex), FPosition.Z, DepthShadeScale));
    Canvas.Rectangle(R);
}

TColour ShadeColour(TColour Colour, double Z, double Scale) {
    const double F = std::clamp((Scale - Z / DepthShadeDivisor) / Scale, 0.0, 1.0);
    const auto Shade = [F](TColour Channel) { return static_cast<TColour>(RoundToInt32((Channel & 0xFF) * F)); };
    return Shade(Colour) | Shade(Colour >> 8) << 8 | Shade(Colour >> 16) << 16;
}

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

void TBalls::Step(TWindow& Window) {
    ComputeForces();
    MoveBalls(Window);
    SortByDepth();
}

// Every force comes from the positions at the start of the step: nothing moves in this pass.
void TBalls::ComputeForces() {
    for (TBall& A : FItems) {
        Vec3 Force = ZeroVec3;
        for (const TBall& B : FItems)
            if (&B != &A) Force = AddVec3(Force, A.ForceFrom(B, FGravityConstant));
        A.FForce = Force;
        const double M = A.DivisorMass();
        A.FAcceleration = MakeVec3(Force.X / M, Force.Y / M, Force.Z / M);
    }
}

void TBalls::MoveBalls(TWindow& Window) {
    const Box3 Box = MakeBox3(ZeroVec3, MakeVec3(FWidth, FHeight, FDepth));
    for (TBall& Ball : FItems) {
        Window.InvalidateRect(Ball.Square());
        Ball.Move(Box, FDamping, FHeat, FGravityConstant);
        Window.InvalidateRect(Ball.Square());
    }
}

void TBalls::SortByDepth() {
    if (FItems.empty()) return;
    QuickSort(0, Count() - 1, &TBalls::CompareDepth, &TBalls::ExchangeBalls);
}

// Hoare-style partition around the middle element, which is followed by index through the swaps;
// the left part by recursion, the right part by the loop, so the depth stays within the count.
void TBalls::QuickSort(int32_t L, int32_t R, TCompare Compare, TExchange Exchange) {
    int32_t I;
    do {
        I = L;
        int32_t J = R;
        int32_t P = L + (R - L) / 2;
        do {
            while ((this->*Compare)(I, P) < 0) ++I;
            while ((this->*Compare)(J, P) > 0) --J;
            if (I <= J) {
                (this->*Exchange)(I, J);
                if (P == I)
                    P = J;
                else if (P == J)
                    P = I;
                ++I;
                --J;
            }
        } while (I <= J);
        if (L < J) QuickSort(L, J, Compare, Exchange);
        L = I;
    } while (I < R);
}

int32_t TBalls::CompareDepth(int32_t I, int32_t J) const {
    const double ZI = FItems[static_cast<size_t>(I)].FPosition.Z;
    const double ZJ = FItems[static_cast<size_t>(J)].FPosition.Z;
    if (ZI < ZJ) return 1;
    if (ZI > ZJ) return -1;
    return 0;
}

void TBalls::ExchangeBalls(int32_t I, int32_t J) {
    std::swap(FItems[static_cast<size_t>(I)], FItems[static_cast<size_t>(J)]);
}

void TBalls::Draw(TCanvas& Canvas) {
    SortByDepth();
    for (const TBall& Ball : FItems) Ball.Draw(Canvas);
}
