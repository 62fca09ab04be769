// SPDX-License-Identifier: MIT
#pragma once
// The world of balls: where they are, how they move, and how they are drawn on a canvas.

#include "balls/Colours.h"
#include "base/Random.h"
#include "base/WorkerThread.h"
#include "gfx/Canvas.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// From this many balls on, a second thread shares the step's phases; below, handing it half the
// pairs costs more than it saves (measured on two cores).
constexpr int32_t ParallelForceCount = 600;

// Colour darkened with depth: unchanged at Z 0, black from Z = Scale * 1.2 on.
TColour ShadeColour(TColour Colour, double Z, double Scale);

// X grows right, Y grows down, Z is the depth growing away from the viewer.
struct Vec3 {
    double X;
    double Y;
    double Z;

    bool operator==(const Vec3&) const = default;
};

constexpr Vec3 ZeroVec3{0, 0, 0};

constexpr Vec3 MakeVec3(double X, double Y, double Z) {
    return {X, Y, Z};
}

constexpr Vec3 AddVec3(Vec3 A, Vec3 B) {
    return {A.X + B.X, A.Y + B.Y, A.Z + B.Z};
}

struct Box3 {
    Vec3 Min;
    Vec3 Max;
};

constexpr Box3 MakeBox3(Vec3 Min, Vec3 Max) {
    return {Min, Max};
}

class TBalls;

// What a paint needs of a ball: its square on screen and its colours at its depth.
struct TBallShape {
    TRect Square;
    TColour Pen;
    TColour Brush;

    // The square as far as it lies inside Area, outlined where Area cuts it, of which the canvas
    // shows only what lies inside its clip rectangle; Area is in the canvas's drawing coordinates.
    void DrawWithin(TCanvas& Canvas, const TRect& Area) const;
};

// One ball; its brush index is also its kind. Indices, size and mass are fixed at birth.
class TBall {
public:
    TBall(TBalls& Owner, Vec3 Position, Vec3 Velocity, int32_t BrushIndex, int32_t PenIndex, int32_t Size);

    TBalls* Owner() const { return FOwner; }
    int32_t BrushIndex() const { return FBrushIndex; }
    int32_t PenIndex() const { return FPenIndex; }
    int32_t Size() const { return FSize; }
    double Mass() const { return FMass; }
    Vec3 Position() const { return FPosition; }
    Vec3 Velocity() const { return FVelocity; }
    Vec3 Force() const { return FForce; }
    Vec3 Acceleration() const { return FAcceleration; }

    // The pull (or push) that Other exerts on this ball.
    Vec3 ForceFrom(const TBall& Other, double Strength) const;
    // One step of motion: bounce off the box's walls, then damping, pull and jitter.
    void Move(Box3 Box, double Damping, double Heat, double Gravity);
    // The same with the jitter's three draws, as Move makes them, made beforehand.
    void MoveWith(Box3 Box, double Damping, double Heat, double Gravity, Vec3 Draws);
    // The square that shows the ball on screen.
    TRect Square() const;
    TBallShape Shape() const;
    // The square as far as it lies inside the canvas's clip rectangle, outlined where it is cut.
    void Draw(TCanvas& Canvas) const;
    // The same square as far as it lies inside Area, outlined where Area cuts it, of which the
    // canvas shows only what lies inside its clip rectangle: one band of a paint of Area. Area is
    // in the canvas's drawing coordinates, which its zoom places on the surface.
    void DrawWithin(TCanvas& Canvas, const TRect& Area) const;

private:
    friend class TBalls;

    double DivisorMass() const;
    TBallShape ShapeOf(const TRect& Shown) const;
    void BringBackFromFar(Box3 Box);

    TBalls* FOwner;
    int32_t FBrushIndex;
    int32_t FPenIndex;
    int32_t FSize;  // half the side, in pixels, of the square that shows the ball
    double FMass;
    Vec3 FPosition;
    Vec3 FVelocity;
    Vec3 FForce;
    Vec3 FAcceleration;
};

// The balls and the box they live in; balls point back at it, so it stays where it is.
class TBalls {
public:
    TBalls();
    virtual ~TBalls();
    TBalls(const TBalls&) = delete;
    TBalls& operator=(const TBalls&) = delete;

    int32_t Count() const;
    const TBall& Items(int32_t I) const;
    TBall& Items(int32_t I);

    void AddBall(Vec3 Position, Vec3 Velocity, int32_t BrushIndex, int32_t PenIndex, int32_t Size);
    void Clear();
    // Replaces every ball with N random ones inside the box.
    void Populate(int32_t N);

    // One step of the whole world, in its three phases: ComputeForces, MoveBalls, SortByDepth.
    void Step();
    // The forces phase: every ball's force and acceleration from the positions as they are now.
    void ComputeForces();
    // The moves phase: every ball moves once, from the forces of the phase before.
    void MoveBalls();
    // How many threads, 1 or 2, share the force pass of a large swarm (2 unless set); the forces
    // come out the same, bit for bit, either way, which is what tests set it for.
    void SetThreadCount(int32_t Count);
    // The second thread that shares the force pass, made on first use; null with one thread.
    // Between steps others may share their own jobs with it.
    TWorkerThread* Helper();

    using TCompare = int32_t (TBalls::*)(int32_t I, int32_t J) const;
    using TExchange = void (TBalls::*)(int32_t I, int32_t J);
    // The depth sort phase, also the order of drawing: farthest ball first, nearest last. A list
    // already strictly in that order is left as it is, as the sort would leave it.
    void SortByDepth();
    void QuickSort(int32_t L, int32_t R, TCompare Compare, TExchange Exchange);
    int32_t CompareDepth(int32_t I, int32_t J) const;
    void ExchangeBalls(int32_t I, int32_t J);

    void Draw(TCanvas& Canvas);
    // Do for every ball and its place, on both threads for a swarm large enough: each thread's
    // half of the balls is the half it moved.
    void ForEachBall(const std::function<void(const TBall& Ball, size_t Place)>& Do);

private:
    // The force pass's arrays: one entry per ball of nonzero mass, then padding of mass 0 up to
    // whole groups of lanes. Kept between steps, so a step allocates nothing once they have grown.
    struct TForceScratch {
        std::vector<int32_t> Entry;  // each ball's entry, NoEntry for mass 0
        std::vector<double> X, Y, Z, Mass, Kind;
        std::vector<double> PullMass;  // strength times mass: the factor on the row side of a pair
        // Sums of the two halves of the pairs, kept apart and added in a fixed order at the end.
        std::vector<double> SumX[2], SumY[2], SumZ[2];
    };

    static constexpr int32_t NoEntry = -1;

    // A ball's depth and its place in FItems, for the depth sort.
    struct TDepthPlace {
        double Depth;
        int32_t Place;
    };

    void AddRandomBall();
    void ShareHalves(const std::function<void(int32_t Half)>& DoHalf);
    bool Sharing() const;
    void SizeForceScratch();
    void GatherHalf(int32_t Half);
    void SumPairHalf(int32_t Half);
    void PrepareSecondHalfDraws();
    void MoveHalf(int32_t Half);
    void FinishDraws();
    void ScatterHalf(int32_t Half);
    // The balls of one half, by place: the first half of FItems, or the rest.
    struct TPlaces {
        size_t Begin;
        size_t End;
    };
    TPlaces HalfOf(int32_t Half) const;
    template <typename T>
    std::span<T> HalfSpan(std::vector<T>& Items, int32_t Half) const {
        const TPlaces Places = HalfOf(Half);
        return {Items.data() + Places.Begin, Items.data() + Places.End};
    }
    void FillDepthOrder(int32_t Half);
    // The depth sort of the order filled in.
    void SortDepthOrder();
    bool MergeSortDepths();
    void QuickSortDepths();
    void PlaceInOrder(int32_t Half);

    // Held by value and contiguously, so that a pass over all balls walks plain memory.
    std::vector<TBall> FItems;
    TForceScratch FScratch;
    int32_t FEntryCount = 0;  // the balls of nonzero mass
    std::optional<TRandomStream> FSecondHalfDraws;  // for moves shared between the threads
    // The depth sort's arrays, kept between steps.
    std::vector<TDepthPlace> FDepthOrder;
    std::vector<TDepthPlace> FSortedOrder;
    std::vector<TBall> FSortedItems;
    int32_t FThreadCount = 2;
    std::unique_ptr<TWorkerThread> FHelper;

public:
    // Settings written from outside; the world only reads them.
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FDepth = 0;
    double FSpeedRange = 0.1;
    int32_t FSizeRange = 8;
    double FHeat = 0.001;
    double FDamping = 0.05;
    double FGravityConstant = 0.02;
};
