// SPDX-License-Identifier: MIT
#pragma once
// Where rendered frames go: an AVI movie, numbered PNG images, or raw frames on standard output.

#include "gfx/Canvas.h"
#include "render/RenderOptions.h"

#include <memory>

// Takes the painted 32-bit pictures one by one, in order. Every file goes in place as
// ReplacingFile.h says: whole, and only over the user's own writable file or a link to one.
class TFrameOutput {
public:
    // Destroyed before Finish, the output is abandoned: a movie is dropped unfinished and replaces
    // nothing; images already in place stay.
    virtual ~TFrameOutput() = default;
    // Raises an error that names the frame and what failed.
    virtual void Add(TSurface& Picture) = 0;
    // Completes the output; until then no movie of the output's name is replaced.
    virtual void Finish() = 0;
};

// The output Options name, by its kind. What can be known to refuse it before the first frame
// (a folder in the way or missing, a folder that cannot be written, a name too long) raises
// "cannot write "NAME": reason" here.
std::unique_ptr<TFrameOutput> MakeFrameOutput(const TRenderOptions& Options);
