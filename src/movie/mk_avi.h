// SPDX-License-Identifier: MIT
#pragma once
// A list of equal bitmaps written as an uncompressed movie, one key frame a bitmap.

#include "base/Errors.h"
#include "movie/AviMovie.h"
#include "movie/BitmapList.h"
#include "movie/DIBitmap.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A movie that could not be written or a frame that could not be added; Reason says why, in the
// system's words where the system refused it.
class EMovieError : public Exception {
public:
    EMovieError(const std::string& Message, const std::string& Reason) : Exception(Message), FReason(Reason) {}
    const std::string& Reason() const { return FReason; }

private:
    std::string FReason;
};

// Writes a movie one frame at a time, in the format of the frame it was opened with. The file
// replaces any of its name only once it is finished, by Close or, after an error, the destructor.
class TAviWriter {
public:
    TAviWriter() = default;
    ~TAviWriter() { Release(); }
    TAviWriter(const TAviWriter&) = delete;
    TAviWriter& operator=(const TAviWriter&) = delete;

    // Starts FileName with one stream shaped like FirstFrame at Rate / Scale frames a second;
    // raises "Could not write movie <FileName>: <reason>" when the file or stream cannot be made.
    void Open(const std::string& FileName, const TBitmap& FirstFrame, int32_t Rate, int32_t Scale);
    // Appends Frame as a key frame; raises "Could not add frame" when it cannot be written. A frame
    // of another shape goes in as the buffer last held.
    void Add(const TBitmap& Frame);
    // Finishes the file and puts it in place; raises "Could not write movie ..." when that fails.
    void Close();
    // Drops the unfinished file: nothing is put in place, and an earlier file of its name stays as
    // it was. Harmless after Close.
    void Abandon() noexcept;

private:
    // Finishes the movie, if one is open, without a word on failure.
    void Release() noexcept;

    std::string FFileName;
    std::unique_ptr<TAviMovie> FMovie;
    std::optional<TDibFrames> FFrames;
};

// Writes Frames to FileName at Rate / Scale frames a second, replacing any file of that name only
// once the new one is complete. A frame that cannot be written raises "Could not add frame", and
// the file in place then holds the frames before it. Any other failure raises "Could not write
// movie <FileName>: <reason>" and leaves an earlier file of that name as it was.
void WriteAviFile(const std::string& FileName, const TBitmapList& Frames, int32_t Rate, int32_t Scale);
