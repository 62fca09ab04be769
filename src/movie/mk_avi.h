#pragma once
// A list of equal bitmaps written as an uncompressed movie, one key frame a bitmap.

#include "BitmapList.h"

#include <cstdint>
#include <string>

// Writes Frames to FileName at Rate / Scale frames a second, replacing any file of that name only
// once the new one is complete. A frame that cannot be written raises "Could not add frame", and
// the file in place then holds the frames before it. Any other failure raises "Could not write
// movie <FileName>: <reason>" and leaves an earlier file of that name as it was.
void WriteAviFile(const std::string& FileName, const TBitmapList& Frames, int32_t Rate, int32_t Scale);
