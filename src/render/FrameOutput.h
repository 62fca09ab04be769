#pragma once
// Where rendered frames go: an AVI movie, numbered PNG images, or raw frames on standard output.

#include "Bitmap.h"
#include "RenderOptions.h"
#include "mk_avi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Takes the painted 32-bit pictures one by one, in order.
class TFrameOutput {
public:
    virtual ~TFrameOutput() = default;
    // Raises an error that names the frame and what failed.
    virtual void Add(TSurface& Picture) = 0;
    // Completes the output; until then no file of the output's name is replaced.
    virtual void Finish() = 0;
};

// The output Options name, by its kind.
std::unique_ptr<TFrameOutput> MakeFrameOutput(const TRenderOptions& Options);

// An 8-bit copy of a picture, made as the window captures a frame while recording.
class TFrameCapture {
public:
    TFrameCapture();
    const TBitmap& Capture(TSurface& Picture);

private:
    TBitmap FFrame;
};

// A file written under a temporary name beside it and renamed into place when complete; a write
// that never completes removes the temporary file and leaves any earlier file of the name alone.
class TFileReplacement {
public:
    explicit TFileReplacement(std::string FileName);
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    const std::string& TemporaryName() const { return FTemporaryName; }
    // Moves the complete file into place; raises an error when the system refuses.
    void Complete();

private:
    std::string FFileName;
    std::string FTemporaryName;
    bool FCompleted = false;
};
