// SPDX-License-Identifier: MIT
#pragma once
// The worm: a byte genome walked as a chain of unit steps and drawn as a row of growing circles.

#include "gfx/Canvas.h"

#include <cstdint>
#include <memory>
#include <vector>

// The genes in order; gene g is the direction g / 256 of a full turn.
class TGene {
public:
    TGene() = default;
    TGene(const TGene&) = delete;
    TGene& operator=(const TGene&) = delete;

    int32_t Size() const { return FSize; }
    // A new size frees the genes and takes a block whose contents are not set; the same size keeps them.
    void SetSize(int32_t N);
    // I runs from 0 to Size - 1; callers stay inside.
    uint8_t GetItem(int32_t I) const { return FData[I]; }
    void SetItem(int32_t I, uint8_t Value) { FData[I] = Value; }

private:
    std::unique_ptr<uint8_t[]> FData;  // no block while FSize is 0
    int32_t FSize = 0;
};

struct TRealPoint {
    double X;
    double Y;
};

constexpr TRealPoint MakePoint(double X, double Y) {
    return {X, Y};
}

// One circle of the chain as the worm paints it.
struct TWormCircle {
    TRect Bounds;
    TColour Colour;
};

class TWorm {
public:
    // 120 random genes and the default look.
    TWorm();
    virtual ~TWorm() = default;
    TWorm(const TWorm&) = delete;
    TWorm& operator=(const TWorm&) = delete;

    // The area, from the canvas origin, that the path is fitted into.
    int32_t Width() const { return FWidth; }
    void SetWidth(int32_t Value) { FWidth = Value; }
    int32_t Height() const { return FHeight; }
    void SetHeight(int32_t Value) { FHeight = Value; }

    int32_t GetGeneCount() const { return FGenes.Size(); }
    // Draws every gene anew, also when N is the current count.
    void SetGeneCount(int32_t N);
    uint8_t Gene(int32_t I) const { return FGenes.GetItem(I); }
    void SetGene(int32_t I, uint8_t Value) { FGenes.SetItem(I, Value); }

    // Blank border kept inside each edge of the area.
    uint8_t Margin() const { return FMargin; }
    void SetMargin(uint8_t Value) { FMargin = Value; }
    TColour PenColour() const { return FPenColour; }
    void SetPenColour(TColour Value) { FPenColour = Value; }
    // Stays in force only when no circle is drawn: each circle sets its own fill.
    TColour BrushColour() const { return FBrushColour; }
    void SetBrushColour(TColour Value) { FBrushColour = Value; }
    // A gene mutates when a draw from [0, 101) is below it.
    uint8_t MutationRate() const { return FMutationRate; }
    void SetMutationRate(uint8_t Value) { FMutationRate = Value; }
    // A mutating gene moves by up to this much either way, wrapping around.
    uint8_t MutationStep() const { return FMutationStep; }
    void SetMutationStep(uint8_t Value) { FMutationStep = Value; }
    bool ShowPath() const { return FShowPath; }
    void SetShowPath(bool Value) { FShowPath = Value; }
    // Diameter the circles grow towards at the end of the path.
    int32_t CircleSize() const { return FCircleSize; }
    void SetCircleSize(int32_t Value) { FCircleSize = Value; }
    int32_t PenWidth() const { return FPenWidth; }
    void SetPenWidth(int32_t Value) { FPenWidth = Value; }

    void Randomize();
    void Mutate();

    // The GeneCount + 1 points of the chain, fitted into the area less the margin.
    std::vector<TRealPoint> Path() const;
    // Radius of the circle at point K, growing with K.
    int32_t CircleRadius(int32_t K) const;
    // The path line when shown, then a circle in a fresh random colour at every inner point.
    virtual void Draw(TCanvas& Canvas) const;
    // The circles Draw paints, in order, their colours drawn from the random source as Draw draws
    // them; painted later with DrawCircles, they show what Draw shows without the path line.
    std::vector<TWormCircle> Circles() const;
    // The circles over the canvas in the worm's pen. Reads only the pen and brush settings.
    void DrawCircles(TCanvas& Canvas, const std::vector<TWormCircle>& Circles) const;

private:
    struct TExtents {
        double MinX;
        double MaxX;
        double MinY;
        double MaxY;
    };

    TExtents BuildPath(std::vector<TRealPoint>& Points) const;
    void FitPath(std::vector<TRealPoint>& Points, const TExtents& Extents) const;
    void DrawLine(TCanvas& Canvas, const std::vector<TRealPoint>& Points) const;
    std::vector<TWormCircle> CirclesAlong(const std::vector<TRealPoint>& Points) const;

    // Zero until the constructor sets the defaults through the setters.
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    TGene FGenes;
    uint8_t FMargin = 0;
    TColour FPenColour = 0;
    TColour FBrushColour = 0;
    uint8_t FMutationRate = 0;
    uint8_t FMutationStep = 0;
    bool FShowPath = false;
    int32_t FCircleSize = 0;
    int32_t FPenWidth = 0;
};
