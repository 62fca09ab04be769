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

class TAviFile;
class TAviStream;

// Writes a movie one frame at a time, in the format of the frame it was opened with: the movie
// library stays open from Open until Close, which finishing twice or the destructor makes harmless.
class TAviWriter {
public:
    TAviWriter() = default;
    ~TAviWriter() { Close(); }
    TAviWriter(const TAviWriter&) = delete;
    TAviWriter& operator=(const TAviWriter&) = delete;

    // Creates FileName, replacing any file of that name, with one stream shaped like FirstFrame at
    // Rate / Scale frames a second. False, with everything released again, when the file, the
    // stream or the format cannot be made.
    bool Open(const std::string& FileName, const TBitmap& FirstFrame, int32_t Rate, int32_t Scale);
    // Appends Frame as a key frame; raises "Could not add frame" when it cannot be written. A frame
    // of another shape goes in as the buffer last held.
    void Add(const TBitmap& Frame);
    // Finishes and closes the file, then the library.
    void Close();

private:
    bool FLibraryOpen = false;
    TAviFile* FFile = nullptr;
    TAviStream* FStream = nullptr;
    int32_t FImageSize = 0;
    int32_t FFramesWritten = 0;
    std::vector<uint8_t> FFormat;
    std::vector<uint8_t> FBits;
};

// Writes Frames to FileName at Rate / Scale frames a second, replacing any file of that name.
// A file that cannot be created is skipped without a word; a frame that cannot be written raises
// "Could not add frame", leaving the file closed with the frames before it.
void WriteAviFile(const std::string& FileName, const TBitmapList& Frames, int32_t Rate, int32_t Scale);
