// SPDX-License-Identifier: MIT
#pragma once
// Writes uncompressed AVI movies through the small set of calls a Video for Windows program makes:
// init, open, create stream, set format, write frames, release stream, release file, exit. The
// handles stand for a TAviMovie, whose errors they give back as AVIERR_ results.

#include "movie/AviMovie.h"

#include <cstdint>
#include <string>

constexpr uint32_t OF_WRITE = 0x0001;
constexpr uint32_t OF_CREATE = 0x1000;

class TAviFile;
class TAviStream;

// A use count: files open only while it is above 0.
void AVIFileInit();
void AVIFileExit();

// Creates FileName anew (Mode OF_CREATE | OF_WRITE). The movie goes to a temporary file in the
// same folder that takes FileName's place only when the file is finished, so an earlier file of
// that name stays whole until then. FileName may be missing, a regular file of the running user
// with its owner's write bit set, or a link to such a file (replaced, the link kept); anything
// else is refused with AVIERR_FILEOPEN. On failure File is null and nothing is created.
int32_t AVIFileOpen(TAviFile*& File, const std::string& FileName, uint32_t Mode);
// The file's one video stream ("vids"), with a positive rate and scale and a frame rectangle that
// fits 16 bits.
int32_t AVIFileCreateStream(TAviFile* File, TAviStream*& Stream, const TAviStreamInfo& Info);
// The stream's format (a BITMAPINFO: header and colour table), at position 0 before the first frame.
int32_t AVIStreamSetFormat(TAviStream* Stream, int32_t Position, const void* Format, int32_t FormatSize);
// Appends one frame of BufferSize bytes; Start is the number of frames written so far. The out
// values (each may be null) are 1 and BufferSize on success, 0 on failure.
int32_t AVIStreamWrite(TAviStream* Stream, int32_t Start, int32_t Samples, const void* Buffer, int32_t BufferSize,
                       uint32_t Flags, int32_t* SamplesWritten, int32_t* BytesWritten);
// Each handle is released once; null is harmless. The file is finished, closed and put in place
// when both its handle and its stream's are released, in either order: a write that failed leaves
// the file with the frames before it. A file released before its format was set, or whose failed
// writes left no frame, holds no movie and replaces nothing. Each returns the references left on
// the handle.
uint32_t AVIStreamRelease(TAviStream* Stream);
uint32_t AVIFileRelease(TAviFile* File);

// Not a Video for Windows call: the file is dropped unfinished when it is released, and nothing
// is put in place, for a writer that gives up (an interrupted render).
void AVIFileAbandon(TAviFile* File);

// Why the last AVIFileOpen, or the release that finished a file, failed on this thread, in the
// system's words ("No space left on device"); empty when it succeeded.
const std::string& AVIFileLastFailure();

// For tests: the largest RIFF part of files opened afterwards.
void SetAviRiffSizeLimit(uint64_t Bytes);
