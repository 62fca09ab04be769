#pragma once
// A list of equal bitmaps written as an uncompressed movie, one key frame a bitmap.

#include "Bitmap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Owns its bitmaps: clearing or destroying the list frees them.
class TBitmapList {
public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // Raises "Range check error" outside 0 .. Count - 1.
    const TBitmap& Items(int32_t Index) const;
    // Returns the new item's index.
    int32_t Add(std::unique_ptr<TBitmap> Bitmap);
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TBitmap>> FItems;
};

// Writes Frames to FileName at Rate / Scale frames a second, replacing any file of that name.
// A file that cannot be created is skipped without a word; a frame that cannot be written raises
// "Could not add frame", leaving the file closed with the frames before it.
void WriteAviFile(const std::string& FileName, const TBitmapList& Frames, int32_t Rate, int32_t Scale);
