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

// Writes Frames to FileName at Rate / Scale frames a second, replacing any file of that name only
// once the new one is complete. A frame that cannot be written raises "Could not add frame", and
// the file in place then holds the frames before it. Any other failure raises "Could not write
// movie <FileName>: <reason>" and leaves an earlier file of that name as it was.
void WriteAviFile(const std::string& FileName, const TBitmapList& Frames, int32_t Rate, int32_t Scale);
