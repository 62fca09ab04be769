// SPDX-License-Identifier: MIT
#include "balls/Balls.h"

#include "base/Errors.h"
#include "base/Random.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <utility>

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
// A row's pairs are summed in this many interleaved partial sums, whatever the vector width.
constexpr int32_t Lanes = 4;
// The rows from n - n / sqrt(2) on hold half the pairs, as row i pairs with the n - 1 - i after it.
constexpr double LaterHalfShare = 0.70710678118654752;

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

// GCC builds the pair kernel twice, for AVX2 machines and for any x86-64, and the loader picks one.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && !defined(TUMBLEWISP_NO_CLONES)
#define PAIR_KERNEL_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define PAIR_KERNEL_CLONES
#endif

// The force pass's arrays as the kernel reads them; Sum* are one half's sums.
struct TPairArrays {
    const double* X;
    const double* Y;
    const double* Z;
    const double* Mass;
    const double* Kind;
    const double* PullMass;
    double* SumX;
    double* SumY;
    double* SumZ;
};

// Entry I against every later entry, each pair once: I takes the force and the later one its
// opposite. Lane L sums the pairs I + 1 + L, I + 1 + L + Lanes, ...; the padding lets the last
// group run whole, and its mass 0 adds only zeros.
[[gnu::always_inline]] inline void SumRow(const TPairArrays& A, ptrdiff_t Count, ptrdiff_t I) {
    double RowX[Lanes] = {}, RowY[Lanes] = {}, RowZ[Lanes] = {};
    const double XI = A.X[I], YI = A.Y[I], ZI = A.Z[I], PullI = A.PullMass[I], KindI = A.Kind[I];
    // The lanes write only sums that no lane reads, and their loop must stay a loop (-O3 would
    // unroll it first) for the vectoriser to run them side by side.
    for (ptrdiff_t J0 = I + 1; J0 < Count; J0 += Lanes) {
#pragma GCC ivdep
#pragma GCC unroll 1
        for (ptrdiff_t L = 0; L < Lanes; ++L) {
            const ptrdiff_t J = J0 + L;
            const double DX = XI - A.X[J], DY = YI - A.Y[J], DZ = ZI - A.Z[J];
            const double R = std::sqrt(DX * DX + DY * DY + DZ * DZ);
            const double K = PullI * A.Mass[J] / (R < 1 ? NearDistance : R);
            const double SignedK = std::abs(KindI - A.Kind[J]) < RepellingKindGap ? -K : K;
            RowX[L] += DX * SignedK;
            RowY[L] += DY * SignedK;
            RowZ[L] += DZ * SignedK;
            A.SumX[J] -= DX * SignedK;
            A.SumY[J] -= DY * SignedK;
            A.SumZ[J] -= DZ * SignedK;
        }
    }
    A.SumX[I] += ((RowX[0] + RowX[1]) + RowX[2]) + RowX[3];
    A.SumY[I] += ((RowY[0] + RowY[1]) + RowY[2]) + RowY[3];
    A.SumZ[I] += ((RowZ[0] + RowZ[1]) + RowZ[2]) + RowZ[3];
}

PAIR_KERNEL_CLONES void SumRows(const TPairArrays& A, int32_t Count, int32_t First, int32_t Last) {
    for (int32_t I = First; I < Last; ++I) SumRow(A, Count, I);
}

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
    // Each component takes its own draw, X first.
    const double X = Random();
    const double Y = Random();
    const double Z = Random();
    MoveWith(Box, Damping, Heat, Gravity, {X, Y, Z});
}

void TBall::MoveWith(Box3 Box, double Damping, double Heat, double Gravity, Vec3 Draws) {
    FPosition = AddVec3(FPosition, FVelocity);
    Bounce(FPosition.X, FVelocity.X, Box.Min.X, Box.Max.X);
    Bounce(FPosition.Y, FVelocity.Y, Box.Min.Y, Box.Max.Y);
    Bounce(FPosition.Z, FVelocity.Z, Box.Min.Z, Box.Max.Z);
    BringBackFromFar(Box);

    const double H = Heat * HeatFactor / DivisorMass();
    const double Keep = 1 - Damping;
    FVelocity.X = Keep * (FVelocity.X + FAcceleration.X / AccelerationDivisor) + H - 2 * H * Draws.X;
    FVelocity.Y = Keep * (FVelocity.Y + FAcceleration.Y / AccelerationDivisor + Gravity) + H - 2 * H * Draws.Y;
    FVelocity.Z = Keep * (FVelocity.Z + FAcceleration.Z / AccelerationDivisor) + H - 2 * H * Draws.Z;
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
    DrawWithin(Canvas, Canvas.ClipRect());
}

void TBall::DrawWithin(TCanvas& Canvas, const TRect& Area) const {
    const TRect Shown = Square();
    // The colours are worked out only for a square the canvas shows.
    if (Canvas.Reaches(IntersectRect(Shown, Area))) ShapeOf(Shown).DrawWithin(Canvas, Area);
}

TBallShape TBall::Shape() const {
    return ShapeOf(Square());
}

TBallShape TBall::ShapeOf(const TRect& Shown) const {
    return {Shown, ShadeColour(TableColour(FPenIndex), FPosition.Z, DepthShadeScale),
            ShadeColour(TableColour(FBrushIndex), FPosition.Z, DepthShadeScale)};
}

void TBallShape::DrawWithin(TCanvas& Canvas, const TRect& Area) const {
    const TRect R = IntersectRect(Square, Area);
    if (!Canvas.Reaches(R)) return;
    Canvas.SetPenWidth(1);
    Canvas.SetPenColour(Pen);
    Canvas.SetBrushColour(Brush);
    Canvas.Rectangle(R);
}

TColour ShadeColour(TColour Colour, double Z, double Scale) {
    const double F = std::clamp((Scale - Z / DepthShadeDivisor) / Scale, 0.0, 1.0);
    const auto Shade = [F](uint8_t Channel) { return static_cast<uint8_t>(RoundToInt32(Channel * F)); };
    const TRgb Full = RgbOf(Colour);
    return ColourOf({Shade(Full.Red), Shade(Full.Green), Shade(Full.Blue)});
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
    const TBall& Ball = FItems.emplace_back(*this, Position, Velocity, BrushIndex, PenIndex, Size);
    if (Ball.FMass != 0) ++FEntryCount;
}

void TBalls::Clear() {
    // Last to first: the reverse of the order the balls came in.
    while (!FItems.empty()) FItems.pop_back();
    FEntryCount = 0;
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

// The phases as ComputeForces, MoveBalls and SortByDepth make them, each shared by both threads;
// each half of the balls stays with one thread from phase to phase. The second half's draws for
// the moves are made ready beside its half of the pairs, on the thread that then moves it.
void TBalls::Step() {
    SizeForceScratch();
    ShareHalves([this](int32_t Half) { GatherHalf(Half); });
    ShareHalves([this](int32_t Half) {
        SumPairHalf(Half);
        if (Half == 1) PrepareSecondHalfDraws();
    });
    FDepthOrder.resize(FItems.size());
    ShareHalves([this](int32_t Half) {
        ScatterHalf(Half);
        MoveHalf(Half);
        FillDepthOrder(Half);
    });
    FinishDraws();
    SortDepthOrder();
}

// Every force comes from the positions at the start of the step: nothing moves in this pass.
// ForceFrom summed over all others up to rounding: each pair is evaluated once, and the order of
// the sums depends on the balls alone, not on the thread count or the instruction set.
void TBalls::ComputeForces() {
    SizeForceScratch();
    ShareHalves([this](int32_t Half) { GatherHalf(Half); });
    ShareHalves([this](int32_t Half) { SumPairHalf(Half); });
    ShareHalves([this](int32_t Half) { ScatterHalf(Half); });
}

// Both halves on both threads for a swarm large enough, else one after the other here.
void TBalls::ShareHalves(const std::function<void(int32_t Half)>& DoHalf) {
    if (Sharing()) {
        Helper()->Share(2, DoHalf);
    } else {
        DoHalf(0);
        DoHalf(1);
    }
}

bool TBalls::Sharing() const {
    return FThreadCount > 1 && Count() >= ParallelForceCount;
}

void TBalls::SetThreadCount(int32_t Count) {
    if (Count < 1 || Count > 2) throw ERangeError();
    FThreadCount = Count;
}

TWorkerThread* TBalls::Helper() {
    if (FThreadCount == 1) return nullptr;
    if (!FHelper) FHelper = std::make_unique<TWorkerThread>();
    return FHelper.get();
}

// One entry per ball of nonzero mass, then zeros up to whole groups of lanes.
void TBalls::SizeForceScratch() {
    TForceScratch& S = FScratch;
    S.Entry.resize(FItems.size());
    for (auto* V : {&S.X, &S.Y, &S.Z, &S.Mass, &S.Kind, &S.PullMass}) {
        V->resize(static_cast<size_t>(FEntryCount));
        V->resize(static_cast<size_t>(FEntryCount) + Lanes - 1, 0.0);
    }
}

// Balls of mass 0 are left out: every pair term they take part in is a zero. The entries follow
// the balls' order: the first half's from the first entry on, the second half's back from the
// last, so that neither half waits to learn where the other ends.
void TBalls::GatherHalf(int32_t Half) {
    TForceScratch& S = FScratch;
    const TPlaces Places = HalfOf(Half);
    // Gives ball I entry E, if it has mass; says whether it took it.
    const auto Gather = [&](size_t I, size_t E) {
        const TBall& Ball = FItems[I];
        if (Ball.FMass == 0) {
            S.Entry[I] = NoEntry;
            return false;
        }
        S.Entry[I] = static_cast<int32_t>(E);
        S.X[E] = Ball.FPosition.X;
        S.Y[E] = Ball.FPosition.Y;
        S.Z[E] = Ball.FPosition.Z;
        S.Mass[E] = Ball.FMass;
        S.Kind[E] = Ball.FBrushIndex;
        S.PullMass[E] = FGravityConstant * Ball.FMass;
        return true;
    };
    if (Half == 0) {
        size_t Next = 0;
        for (size_t I = Places.Begin; I < Places.End; ++I) Next += Gather(I, Next);
    } else {
        size_t Next = static_cast<size_t>(FEntryCount);
        for (size_t I = Places.End; I-- > Places.Begin;) Next -= Gather(I, Next - 1);
    }
}

// Half 0 takes the rows before the split, half 1 the rest; each sums into its own arrays.
// Each half clears its own sums, on the thread that adds to them: cleared by the other, every line
// of them would first have to come over from that thread's cache.
void TBalls::SumPairHalf(int32_t Half) {
    TForceScratch& S = FScratch;
    for (auto* V : {&S.SumX[Half], &S.SumY[Half], &S.SumZ[Half]}) V->assign(S.X.size(), 0.0);
    const int32_t N = FEntryCount;
    const int32_t Split = N - static_cast<int32_t>(N * LaterHalfShare);
    const TPairArrays Arrays = {S.X.data(), S.Y.data(), S.Z.data(), S.Mass.data(), S.Kind.data(),
                                S.PullMass.data(), S.SumX[Half].data(), S.SumY[Half].data(),
                                S.SumZ[Half].data()};
    SumRows(Arrays, N, Half == 0 ? 0 : Split, Half == 0 ? Split : N);
}

// The balls of one half (as MoveHalf splits them) take up their forces from both halves' sums.
void TBalls::ScatterHalf(int32_t Half) {
    const TForceScratch& S = FScratch;
    const TPlaces Places = HalfOf(Half);
    for (size_t I = Places.Begin; I < Places.End; ++I) {
        TBall& Ball = FItems[I];
        const int32_t E = S.Entry[I];
        Ball.FForce = E == NoEntry ? ZeroVec3
                                   : MakeVec3(S.SumX[0][E] + S.SumX[1][E], S.SumY[0][E] + S.SumY[1][E],
                                              S.SumZ[0][E] + S.SumZ[1][E]);
        const double M = Ball.DivisorMass();
        Ball.FAcceleration = MakeVec3(Ball.FForce.X / M, Ball.FForce.Y / M, Ball.FForce.Z / M);
    }
}

void TBalls::MoveBalls() {
    PrepareSecondHalfDraws();
    MoveHalf(0);
    MoveHalf(1);
    FinishDraws();
}

// Each ball draws three numbers as it moves, in the balls' order: X, Y and Z of the first ball,
// then of the next. Halves moved side by side each draw their own stretch: the first half from the
// source, the second from a copy of it skipped past the first half's draws.
void TBalls::PrepareSecondHalfDraws() {
    FSecondHalfDraws.reset();
    if (Sharing()) FSecondHalfDraws = RandomDrawsAfter(3 * HalfOf(0).End);
}

void TBalls::MoveHalf(int32_t Half) {
    const Box3 Box = MakeBox3(ZeroVec3, MakeVec3(FWidth, FHeight, FDepth));
    const TPlaces Places = HalfOf(Half);
    TRandomStream* const OwnDraws = Half == 1 && FSecondHalfDraws ? &*FSecondHalfDraws : nullptr;
    for (size_t I = Places.Begin; I < Places.End; ++I) {
        if (!OwnDraws) {
            FItems[I].Move(Box, FDamping, FHeat, FGravityConstant);
            continue;
        }
        const double X = OwnDraws->Next();
        const double Y = OwnDraws->Next();
        const double Z = OwnDraws->Next();
        FItems[I].MoveWith(Box, FDamping, FHeat, FGravityConstant, {X, Y, Z});
    }
}

// The source goes on after the second half's draws, where drawing all the moves' in order leaves it.
void TBalls::FinishDraws() {
    if (FSecondHalfDraws) ContinueRandomFrom(*FSecondHalfDraws);
}

TBalls::TPlaces TBalls::HalfOf(int32_t Half) const {
    const size_t Middle = FItems.size() / 2;
    return Half == 0 ? TPlaces{0, Middle} : TPlaces{Middle, FItems.size()};
}

namespace {

// A Hoare-style partition of [L, R] around its middle element, which is followed by index through
// the swaps; [L, J] and [I, R] are then left to sort, apart.
struct TParts {
    int32_t J;
    int32_t I;
};
template <typename TCompareAt, typename TExchangeAt>
TParts PartitionAroundMiddle(int32_t L, int32_t R, const TCompareAt& Compare, const TExchangeAt& Exchange) {
    int32_t I = L;
    int32_t J = R;
    int32_t P = L + (R - L) / 2;
    do {
        while (Compare(I, P) < 0) ++I;
        while (Compare(J, P) > 0) --J;
        if (I <= J) {
            Exchange(I, J);
            if (P == I)
                P = J;
            else if (P == J)
                P = I;
            ++I;
            --J;
        }
    } while (I <= J);
    return {J, I};
}

// The left part by recursion, the right part by the loop, so the depth stays within the count.
template <typename TCompareAt, typename TExchangeAt>
void MiddlePivotSort(int32_t L, int32_t R, const TCompareAt& Compare, const TExchangeAt& Exchange) {
    TParts Parts;
    do {
        Parts = PartitionAroundMiddle(L, R, Compare, Exchange);
        if (L < Parts.J) MiddlePivotSort(L, Parts.J, Compare, Exchange);
        L = Parts.I;
    } while (Parts.I < R);
}

// Farthest first: -1 when depth A comes before depth B, 1 when after, 0 when tied.
int32_t CompareDepths(double A, double B) {
    if (A < B) return 1;
    if (A > B) return -1;
    return 0;
}

// Depth order: whether A comes strictly before B, farthest first.
constexpr auto Farther = [](const auto& A, const auto& B) { return A.Depth > B.Depth; };

// On such a list every partition meets at its pivot and swaps nothing; equal depths are not
// skipped, as the partition may swap them.
template <typename TOrder>
bool StrictlyFarthestFirst(const TOrder& Order) {
    return std::adjacent_find(Order.begin(), Order.end(), std::not_fn(Farther)) == Order.end();
}

// The front of the merge of two runs sorted farthest first, as far as Out reaches; A's depth comes
// first on a tie.
template <typename TRun>
void MergeFromFronts(const TRun& A, const TRun& B, const TRun& Out) {
    size_t I = 0, J = 0;
    for (auto& Next : Out) Next = J == B.size() || (I < A.size() && !Farther(B[J], A[I])) ? A[I++] : B[J++];
}

// The back of the same merge, as far as Out reaches back from the end.
template <typename TRun>
void MergeFromBacks(const TRun& A, const TRun& B, const TRun& Out) {
    size_t I = A.size(), J = B.size();
    for (auto Next = Out.rbegin(); Next != Out.rend(); ++Next)
        *Next = J == 0 || (I > 0 && Farther(B[J - 1], A[I - 1])) ? A[--I] : B[--J];
}

} // namespace

// The order QuickSort makes with CompareDepth and ExchangeBalls. Where no two depths tie, that is
// the one order from farthest to nearest, which any sort finds: the two threads each sort half the
// depths, then each merges one end of the two halves and moves those balls into place. Tied depths
// are left to the quicksort itself, as their order is its own.
void TBalls::SortByDepth() {
    FDepthOrder.resize(FItems.size());
    FillDepthOrder(0);
    FillDepthOrder(1);
    SortDepthOrder();
}

void TBalls::SortDepthOrder() {
    if (FItems.empty() || StrictlyFarthestFirst(FDepthOrder)) return;  // as the quicksort would leave it
    if (FSortedItems.size() != FItems.size()) FSortedItems = FItems;
    if (!MergeSortDepths()) QuickSortDepths();
    FItems.swap(FSortedItems);
}

// The depths of one half of the balls, with their places.
void TBalls::FillDepthOrder(int32_t Half) {
    const TPlaces Places = HalfOf(Half);
    for (size_t I = Places.Begin; I < Places.End; ++I) FDepthOrder[I] = {FItems[I].FPosition.Z, static_cast<int32_t>(I)};
}

// Sorts the depth order's halves, merges them into FSortedOrder and moves the balls into
// FSortedItems by it; false where two depths tie, and the order is then not the quicksort's.
bool TBalls::MergeSortDepths() {
    const std::span<TDepthPlace> Halves[2] = {HalfSpan(FDepthOrder, 0), HalfSpan(FDepthOrder, 1)};
    ShareHalves([&](int32_t Half) { std::sort(Halves[Half].begin(), Halves[Half].end(), Farther); });
    FSortedOrder.resize(FDepthOrder.size());
    bool Strict[2];
    ShareHalves([&](int32_t Half) {
        const std::span<TDepthPlace> Merged = HalfSpan(FSortedOrder, Half);
        if (Half == 0)
            MergeFromFronts(Halves[0], Halves[1], Merged);
        else
            MergeFromBacks(Halves[0], Halves[1], Merged);
        Strict[Half] = StrictlyFarthestFirst(Merged);
        PlaceInOrder(Half);
    });
    const size_t Middle = HalfOf(1).Begin;
    return Strict[0] && Strict[1] && Farther(FSortedOrder[Middle - 1], FSortedOrder[Middle]);
}

// The partition of QuickSort over the depths and places alone, so that each ball moves once at the
// end, not at every swap. After the first partition its two parts are sorted apart, one by each thread.
void TBalls::QuickSortDepths() {
    // From the balls' own order again: the merge sorted the halves in place.
    FillDepthOrder(0);
    FillDepthOrder(1);
    std::vector<TDepthPlace>& Order = FDepthOrder;
    const auto At = [&Order](int32_t I) -> TDepthPlace& { return Order[static_cast<size_t>(I)]; };
    const auto Compare = [&](int32_t I, int32_t J) { return CompareDepths(At(I).Depth, At(J).Depth); };
    const auto Exchange = [&](int32_t I, int32_t J) { std::swap(At(I), At(J)); };
    const int32_t Last = Count() - 1;
    const TParts Parts = PartitionAroundMiddle(0, Last, Compare, Exchange);
    ShareHalves([&](int32_t Half) {
        if (Half == 0 && 0 < Parts.J) MiddlePivotSort(0, Parts.J, Compare, Exchange);
        if (Half == 1 && Parts.I < Last) MiddlePivotSort(Parts.I, Last, Compare, Exchange);
    });
    FSortedOrder.swap(FDepthOrder);
    ShareHalves([this](int32_t Half) { PlaceInOrder(Half); });
}

// The balls of one half of FSortedOrder's places into FSortedItems.
void TBalls::PlaceInOrder(int32_t Half) {
    const TPlaces Places = HalfOf(Half);
    for (size_t K = Places.Begin; K < Places.End; ++K)
        FSortedItems[K] = FItems[static_cast<size_t>(FSortedOrder[K].Place)];
}

void TBalls::QuickSort(int32_t L, int32_t R, TCompare Compare, TExchange Exchange) {
    MiddlePivotSort(L, R, [&](int32_t I, int32_t J) { return (this->*Compare)(I, J); },
                    [&](int32_t I, int32_t J) { (this->*Exchange)(I, J); });
}

int32_t TBalls::CompareDepth(int32_t I, int32_t J) const {
    return CompareDepths(FItems[static_cast<size_t>(I)].FPosition.Z, FItems[static_cast<size_t>(J)].FPosition.Z);
}

void TBalls::ExchangeBalls(int32_t I, int32_t J) {
    std::swap(FItems[static_cast<size_t>(I)], FItems[static_cast<size_t>(J)]);
}

void TBalls::Draw(TCanvas& Canvas) {
    SortByDepth();
    for (const TBall& Ball : FItems) Ball.Draw(Canvas);
}

void TBalls::ForEachBall(const std::function<void(const TBall& Ball, size_t Place)>& Do) {
    ShareHalves([&](int32_t Half) {
        const TPlaces Places = HalfOf(Half);
        for (size_t I = Places.Begin; I < Places.End; ++I) Do(FItems[I], I);
    });
}
