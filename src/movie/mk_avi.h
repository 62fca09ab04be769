#pragma once
// A list of equal bitmaps written as an uncompressed movie, one key frame a bitmap.

#include "BitmapList.h"

#include <cstdint>
#include <string>

// Writes Frames to FileName at Rate / Scale frames a second, replacing any file of that name.
// A file that cannot be created is skipped without a word; a frame that cannot be written raises
// "Could not add frame", leaving the file closed with the frames before it.
void WriteAviFile(const std::string& FileName, const TBitmapList& Frames, int32_t Rate, int32_t Scale);
