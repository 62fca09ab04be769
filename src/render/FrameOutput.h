// SPDX-License-Identifier: MIT
#pragma once
// Where rendered frames go: a movie, numbered PNG images, or raw frames on standard output.

#include "gfx/Bitmap.h"
#include "gfx/Canvas.h"
#include "render/RenderOptions.h"

#include "base/Errors.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// What an output takes of each painted frame. The renderer captures the 8-bit and the rgb24 frames
// as it paints, band by band.
enum class TFrameForm {
    Picture,  // the 32-bit picture, by Add
    Indexed,  // its 8-bit frame on the frame palette, as CaptureInto makes it, by AddFrame
    Rgb24,    // its red, green and blue bytes, top row first, as CaptureRgbRows makes them, by AddRgb
};

// Takes the painted frames one by one, in order, in the form it names. Every file goes in place as
// ReplacingFile.h says: whole, and only over the user's own writable file or a link to one.
class TFrameOutput {
public:
    // Destroyed before Finish, the output is abandoned: a movie is dropped unfinished and replaces
    // nothing; images already in place stay.
    virtual ~TFrameOutput() = default;
    virtual TFrameForm Takes() const = 0;
    // Take a frame of the output's size in its form; raise an error that names what failed.
    virtual void Add(TSurface& Picture);
    virtual void AddFrame(const TBitmap& Frame);
    virtual void AddRgb(std::span<const uint8_t> Frame);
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
