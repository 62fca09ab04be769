#pragma once
// A window that can be told which of its parts to repaint.

#include "gfx/Canvas.h"

class TWindow {
public:
    // Marks Rect for repainting, its background erased first.
    virtual void InvalidateRect(const TRect& Rect) = 0;

protected:
    ~TWindow() = default;
};
