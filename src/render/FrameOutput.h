// SPDX-License-Identifier: MIT
#pragma once
// Where rendered frames go: a movie, numbered PNG images, or raw frames on standard output.

#include "gfx/Bitmap.h"
#include "gfx/Canvas.h"
#include "render/RenderOptions.h"

#include "base/Errors.h"

#include <cstdint>
#include <memory>
#include <string>

// Takes the painted frames one by one, in order: the 32-bit pictures, or for an output that keeps
// nothing else, their 8-bit frames. Every file goes in place as ReplacingFile.h says: whole, and
// only over the user's own writable file or a link to one.
class TFrameOutput {
public:
    // Destroyed before Finish, the output is abandoned: a movie is dropped unfinished and replaces
    // nothing; images already in place stay.
    virtual ~TFrameOutput() = default;
    // Whether the output takes 8-bit frames on the frame palette, as CaptureInto makes them, by
    // AddFrame, rather than pictures by Add: the renderer then captures them as it paints.
    virtual bool TakesFrames() const = 0;
    // Take a picture or a frame of the output's size; raise an error that names what failed.
    virtual void Add(TSurface& Picture);
    virtual void AddFrame(const TBitmap& Frame);
    // Frames added that are not yet in the output: those an encoder still holds.
    virtual int32_t FramesPending() const { return 0; }
    // Completes the output; until then no movie of the output's name is replaced.
    virtual void Finish() = 0;
};

// The error of an output that cannot be made or written.
Exception CannotWrite(const std::string& FileName, const std::string& Reason);

// The output Options name, by its kind. What can be known to refuse it before the first frame
// (a folder in the way or missing, a folder that cannot be written, a name too long) raises
// "cannot write "NAME": reason" here.
std::unique_ptr<TFrameOutput> MakeFrameOutput(const TRenderOptions& Options);
