// SPDX-License-Identifier: MIT
#include "movie/AviFile.h"

#include "support/DeviceNode.h"
#include "support/FFmpeg.h"
#include "support/ResourceLimits.h"
#include "support/RiffTree.h"
#include "support/SmallDisk.h"
#include "support/TestUser.h"
#include "support/Files.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Writes AVI movies through the AVIFile calls and checks the result in two independent ways: a
// walk over the RIFF chunks, and ffprobe and ffmpeg reading the same file. Pixels and palette are
// computed from position and frame number, so the checks recompute what a frame must hold instead
// of storing it. A movie goes through open, stream, format and frames numbered from 0, then
// release, which finishes the file and puts it in place. The fixture gives each test a folder of
// its own and resets the part size limit, which the whole process shares. Further tests cover
// refused calls, full disks, a killed writer and names that must not be overwritten.
constexpr uint32_t Rate = 18;
constexpr uint32_t Scale = 1;
constexpr uint32_t MicrosecondsPerFrame = 55556;  // 1,000,000 / 18, rounded
constexpr int32_t ColourCount = 256;
constexpr uint8_t RowPadFill = 0xEE;  // the caller's row padding, which no picture shows
// A 640 × 480 frame takes 307,200 bytes, so three make 921,600 and a fourth would pass the limit.
constexpr uint32_t SmallPartLimit = 1'000'000;  // three 640 × 480 frames a part

// Every colour differs from every other, and red from blue, so that a swapped channel shows.
struct TRgb {
    uint8_t R, G, B;
};

// The factor 37 is odd, so green takes a different value for each of the 256 indexes, as red and
// blue do. Index 10 gives red 10, green 381 - 256 = 125 and blue 245.
TRgb PaletteColour(int32_t Index) {
    return {static_cast<uint8_t>(Index), static_cast<uint8_t>(Index * 37 + 11), static_cast<uint8_t>(255 - Index)};
}

// A picture with no symmetry, different in every frame; frames 256 apart differ too.
uint8_t PixelIndex(int32_t X, int32_t Y, int32_t Frame) {
    // The last term tells frames 256 apart: 5 * 256 is 0 in a byte, so without it frame 256 would
    // look just like frame 0; with it each pixel is 7 higher.
    return static_cast<uint8_t>(X + 3 * Y + 5 * Frame + 7 * (Frame >> 8));
}

int32_t RowBytes(int32_t Width) {
    // Rounds up to a multiple of 4: a width of 3 takes 4 bytes a row, while 640 stays 640.
    return (Width + 3) / 4 * 4;
}

// For 3 × 2 this is 4 * 2 = 8, the size passed as a plain 8 in the calls with small frames below.
int32_t ImageSize(int32_t Width, int32_t Height) {
    return RowBytes(Width) * Height;
}

// Appends the lowest byte first, whatever the byte order of the machine: 40 in 4 bytes becomes 28
// 00 00 00 in hex. Bytes may be at most 8, the width of Value.
void PutLe(std::vector<uint8_t>& Out, uint64_t Value, int Bytes) {
    for (int i = 0; i < Bytes; ++i) Out.push_back(static_cast<uint8_t>(Value >> (8 * i)));
}

// The BITMAPINFO the recorder passes: a 40-byte header and 256 colours as blue, green, red, 0.
std::vector<uint8_t> BitmapInfo(int32_t Width, int32_t Height) {
    std::vector<uint8_t> Info;
    PutLe(Info, 40, 4);
    PutLe(Info, static_cast<uint32_t>(Width), 4);
    // A positive height means that the rows are stored bottom-up, which is how DibFrame lays them
    // out.
    PutLe(Info, static_cast<uint32_t>(Height), 4);
    PutLe(Info, 1, 2);  // planes
    PutLe(Info, 8, 2);  // bits a pixel
    PutLe(Info, 0, 4);  // BI_RGB
    PutLe(Info, static_cast<uint32_t>(ImageSize(Width, Height)), 4);
    // Eight bytes fill two 4-byte fields at once, the horizontal and the vertical resolution.
    PutLe(Info, 0, 8);  // pixels a metre
    PutLe(Info, ColourCount, 4);
    PutLe(Info, 0, 4);
    for (int32_t i = 0; i < ColourCount; ++i) {
        const TRgb Colour = PaletteColour(i);
        // With four bytes a colour the table takes 1,024 bytes, so the whole format comes to
        // 1,064.
        Info.insert(Info.end(), {Colour.B, Colour.G, Colour.R, 0});
    }
    return Info;
}

// Rows bottom-up, each padded to 4 bytes, as a DIB holds them.
std::vector<uint8_t> DibFrame(int32_t Width, int32_t Height, int32_t Frame) {
    // The whole buffer starts as padding and the loop overwrites the picture part. At width 3 the
    // fourth byte of each row keeps the fill value, and the file must hold that byte unchanged
    // too.
    std::vector<uint8_t> Bits(static_cast<size_t>(ImageSize(Width, Height)), RowPadFill);
    // Picture row 0 goes into the last stored row: in a 3 × 2 frame, pixel (0, 0) lands at (2 - 1
    // - 0) * 4 + 0 = 4.
    for (int32_t Y = 0; Y < Height; ++Y)
        for (int32_t X = 0; X < Width; ++X)
            Bits[static_cast<size_t>((Height - 1 - Y) * RowBytes(Width) + X)] = PixelIndex(X, Y, Frame);
    return Bits;
}

// Empty when ffmpeg's rgb24 picture (rows top-down) shows the frame's colours, else the first difference.
std::string FirstDifference(const std::string& Rgb, int32_t Width, int32_t Height, int32_t Frame) {
    for (int32_t Y = 0; Y < Height; ++Y)
        for (int32_t X = 0; X < Width; ++X) {
            const TRgb Want = PaletteColour(PixelIndex(X, Y, Frame));
            // The rgb24 rows have no padding, so the position follows from Width and not from
            // RowBytes: pixel (1, 1) at width 3 starts at byte 3 * (3 + 1) = 12. Rgb must hold 3 *
            // Width * Height bytes.
            const size_t At = 3 * static_cast<size_t>(Y * Width + X);
            const TRgb Got{static_cast<uint8_t>(Rgb[At]), static_cast<uint8_t>(Rgb[At + 1]),
                           static_cast<uint8_t>(Rgb[At + 2])};
            if (Got.R != Want.R || Got.G != Want.G || Got.B != Want.B)
                return "frame " + std::to_string(Frame) + " pixel (" + std::to_string(X) + ", " + std::to_string(Y)
                       + "): got " + std::to_string(Got.R) + "," + std::to_string(Got.G) + "," + std::to_string(Got.B)
                       + ", want " + std::to_string(Want.R) + "," + std::to_string(Want.G) + ","
                       + std::to_string(Want.B);
        }
    return "";
}

// The stream description as the recorder fills it.
TAviStreamInfo VideoInfo(int32_t Width, int32_t Height) {
    // The empty braces initialise the fields that are not set below, so none holds a random value.
    TAviStreamInfo Info{};
    Info.fccType = FourCC('v', 'i', 'd', 's');
    Info.dwScale = Scale;
    Info.dwRate = Rate;
    Info.dwSuggestedBufferSize = static_cast<uint32_t>(ImageSize(Width, Height));
    // Left, top, right and bottom: with the origin at 0, the last two are the width and the
    // height.
    Info.rcFrame = {0, 0, Width, Height};
    return Info;
}

// Describes both the movie to write and the movie to expect. Frames may be 0.
struct TMovieShape {
    int32_t Width;
    int32_t Height;
    int32_t Frames;
};

// An open file with its stream and format set, the way the recorder sets them up.
struct TOpenMovie {
    TAviFile* File = nullptr;
    TAviStream* Stream = nullptr;
    int32_t Width = 0;
    int32_t Height = 0;

    // Stops at the first call that returns anything but zero and passes that code on. File and
    // Stream keep what was made until then, so Release must follow a failed Open as well.
    int32_t Open(const std::string& Path, int32_t NewWidth, int32_t NewHeight) {
        Width = NewWidth;
        Height = NewHeight;
        if (const int32_t Result = AVIFileOpen(File, Path, OF_CREATE | OF_WRITE)) return Result;
        if (const int32_t Result = AVIFileCreateStream(File, Stream, VideoInfo(Width, Height))) return Result;
        const std::vector<uint8_t> Format = BitmapInfo(Width, Height);
        return AVIStreamSetFormat(Stream, 0, Format.data(), static_cast<int32_t>(Format.size()));
    }
    int32_t WriteFrame(int32_t Frame) {
        // The frame number is also the stream position, and the writer refuses a position that is
        // not the next free one.
        const std::vector<uint8_t> Bits = DibFrame(Width, Height, Frame);
        return AVIStreamWrite(Stream, Frame, 1, Bits.data(), static_cast<int32_t>(Bits.size()), AVIIF_KEYFRAME, nullptr,
                              nullptr);
    }
    // Returns how many frames went in before the first refusal.
    int32_t WriteFrames(int32_t Count) {
        for (int32_t Frame = 0; Frame < Count; ++Frame)
            if (WriteFrame(Frame) != AVIERR_OK) return Frame;
        return Count;
    }
    // Also runs after a failed Open, when either pointer may still be null. Clearing the pointers
    // keeps a released object from being used again through this struct.
    void Release() {
        AVIStreamRelease(Stream);
        AVIFileRelease(File);
        Stream = nullptr;
        File = nullptr;
    }
};

// Open, stream, format, frames and release, as the recorder calls them: returns the frames written,
// or -1 when the setup failed.
int32_t WriteMovie(const std::string& Path, const TMovieShape& Shape) {
    TOpenMovie Movie;
    int32_t Written = -1;
    // The count is taken before Release finishes the file, so it can be higher than the number of
    // frames the file ends up with. In the case NoRoomForTheIndexes below, three frames go in and
    // two are kept.
    if (Movie.Open(Path, Shape.Width, Shape.Height) == AVIERR_OK) Written = Movie.WriteFrames(Shape.Frames);
    Movie.Release();
    return Written;
}

// Keeps the order of the chunks in the file, so comparing the result checks order as well as
// presence.
std::vector<std::string> ChunkNames(const TRiffChunk& Parent) {
    std::vector<std::string> Names;
    for (const TRiffChunk& Child : Parent.Children) Names.push_back(Child.Name());
    return Names;
}

// Walks the file the way a strict player reads it: every size, the headers, the counts and the three
// indexes. With KeepFrames it also compares every frame's bytes with what was written.
void ExpectWellFormedMovie(const std::string& Path, const TMovieShape& Shape, size_t Parts, bool KeepFrames = true) {
    const uint32_t FrameSize = static_cast<uint32_t>(ImageSize(Shape.Width, Shape.Height));
    // Without KeepFrames the limit is one byte below a frame, which leaves the pictures out of
    // memory while the smaller header and index chunks are still read. The checks below need the
    // data of those.
    const TRiffFile File = ReadRiffFile(Path, KeepFrames ? UINT64_MAX : FrameSize - 1);
    EXPECT_EQ(File.Faults, std::vector<std::string>{});
    ASSERT_EQ(File.Forms.size(), Parts);
    EXPECT_EQ(File.Forms.back().End(), File.FileSize) << "stray bytes after the last part";

    // These point into File, which must stay alive and unchanged to the end of the function.
    // FrameChunks runs on across the parts, so its index is the frame number in the whole movie.
    std::vector<const TRiffChunk*> FrameChunks;
    std::vector<const TRiffChunk*> StandardIndexes;
    std::vector<size_t> PartFrames;
    for (size_t Part = 0; Part < Parts; ++Part) {
        const TRiffChunk& Form = File.Forms[Part];
        SCOPED_TRACE("part " + std::to_string(Part));
        EXPECT_EQ(RiffIdText(Form.Id), "RIFF");
        EXPECT_EQ(Form.Name(), Part == 0 ? "AVI " : "AVIX");
        // The first part alone carries the headers and the old index; a later part has just its
        // 'movi' list.
        const std::vector<std::string> Expected =
            Part == 0 ? std::vector<std::string>{"hdrl", "movi", "idx1"} : std::vector<std::string>{"movi"};
        EXPECT_EQ(ChunkNames(Form), Expected);
        const TRiffChunk* Movi = FindChunk(Form, "movi");
        ASSERT_NE(Movi, nullptr);
        ASSERT_FALSE(Movi->Children.empty());
        // The last child of 'movi' is the part's standard index and the ones before it are frames.
        // A movie without frames still has that index, so the list is not empty and Count is 0.
        const size_t Count = Movi->Children.size() - 1;
        PartFrames.push_back(Count);
        for (size_t i = 0; i < Count; ++i) FrameChunks.push_back(&Movi->Children[i]);
        StandardIndexes.push_back(&Movi->Children.back());
        EXPECT_EQ(Movi->Children.back().Name(), "ix00");
    }
    ASSERT_EQ(FrameChunks.size(), static_cast<size_t>(Shape.Frames));
    for (size_t Frame = 0; Frame < FrameChunks.size(); ++Frame) {
        const TRiffChunk& Chunk = *FrameChunks[Frame];
        SCOPED_TRACE("frame " + std::to_string(Frame));
        EXPECT_EQ(Chunk.Name(), "00db");
        EXPECT_EQ(Chunk.Size, FrameSize);
        if (KeepFrames) {
            // The frame number goes on counting across parts, so a frame stored in the wrong part
            // or order shows as a difference.
            const std::vector<uint8_t> Bits = DibFrame(Shape.Width, Shape.Height, static_cast<int32_t>(Frame));
            EXPECT_EQ(Chunk.Data, std::string(Bits.begin(), Bits.end()));
        }
    }

    // The standard index of each part points at the data of its frames.
    size_t FirstFrame = 0;
    // Each index has a 24-byte head and 8 bytes an entry, an offset and a size: three frames take
    // 24 + 24 = 48 bytes.
    for (size_t Part = 0; Part < Parts; ++Part) {
        SCOPED_TRACE("ix00 of part " + std::to_string(Part));
        const std::string& Index = StandardIndexes[Part]->Data;
        ASSERT_EQ(Index.size(), 24 + 8 * PartFrames[Part]);
        EXPECT_EQ(Le16(Index, 0), 2);  // longs an entry
        EXPECT_EQ(Index[2], 0);
        EXPECT_EQ(Index[3], 1);  // an index of chunks
        EXPECT_EQ(Le32(Index, 4), PartFrames[Part]);
        EXPECT_EQ(RiffIdText(Le32(Index, 8)), "00db");
        // Entries hold 32-bit offsets from this 64-bit base, which lets an index point at frames
        // beyond 4 GiB.
        const uint64_t Base = Le64(Index, 12);
        for (size_t i = 0; i < PartFrames[Part]; ++i) {
            // Adding 8 skips the chunk's code and size, because this index points at the picture
            // itself and not at its header.
            EXPECT_EQ(Base + Le32(Index, 24 + 8 * i), FrameChunks[FirstFrame + i]->Offset + 8) << "entry " << i;
            // The top bit of the size would mark a frame that is not a key frame, so equality with
            // the plain size checks both.
            EXPECT_EQ(Le32(Index, 28 + 8 * i), FrameSize) << "entry " << i << ", a key frame";
        }
        FirstFrame += PartFrames[Part];
    }

    // The old index covers the first part, counting from the 'movi' code.
    const TRiffChunk& First = File.Forms[0];
    const TRiffChunk* OldIndex = FindChunk(First, "idx1");
    ASSERT_NE(OldIndex, nullptr);
    ASSERT_EQ(OldIndex->Data.size(), 16 * PartFrames[0]);
    // Offset is where the list's header starts; 8 bytes on, after 'LIST' and the size, stands the
    // code 'movi'. The first frame follows those 4 letters, so its entry holds 4.
    const uint64_t MoviCode = FindChunk(First, "movi")->Offset + 8;
    for (size_t i = 0; i < PartFrames[0]; ++i) {
        SCOPED_TRACE("idx1 entry " + std::to_string(i));
        EXPECT_EQ(RiffIdText(Le32(OldIndex->Data, 16 * i)), "00db");
        EXPECT_EQ(Le32(OldIndex->Data, 16 * i + 4), AVIIF_KEYFRAME);
        // Unlike the standard index, this one points at the chunk's header, so nothing is added
        // for it.
        EXPECT_EQ(Le32(OldIndex->Data, 16 * i + 8), FrameChunks[i]->Offset - MoviCode);
        EXPECT_EQ(Le32(OldIndex->Data, 16 * i + 12), FrameSize);
    }

    EXPECT_EQ(ChunkNames(*FindChunk(First, "hdrl")), (std::vector<std::string>{"avih", "strl", "odml"}));
    EXPECT_EQ(ChunkNames(*FindChunk(First, "hdrl/strl")), (std::vector<std::string>{"strh", "strf", "indx"}));
    const TRiffChunk* Main = FindChunk(First, "hdrl/avih");
    ASSERT_NE(Main, nullptr);
    ASSERT_EQ(Main->Size, 56u);
    EXPECT_EQ(Le32(Main->Data, 0), MicrosecondsPerFrame);
    EXPECT_EQ(Le32(Main->Data, 12) & 0x10, 0x10u) << "AVIF_HASINDEX";
    // The main header counts the first part alone, for players that know nothing of later parts.
    // The length in 'strh' and the count in 'dmlh' cover the whole movie.
    EXPECT_EQ(Le32(Main->Data, 16), PartFrames[0]) << "frames of the first part";
    EXPECT_EQ(Le32(Main->Data, 24), 1u) << "streams";
    // The main header may suggest more than a frame, while the stream header below must give the
    // frame size exactly.
    EXPECT_GE(Le32(Main->Data, 28), FrameSize) << "suggested buffer size";
    EXPECT_EQ(Le32(Main->Data, 32), static_cast<uint32_t>(Shape.Width));
    EXPECT_EQ(Le32(Main->Data, 36), static_cast<uint32_t>(Shape.Height));

    const TRiffChunk* Stream = FindChunk(First, "hdrl/strl/strh");
    ASSERT_NE(Stream, nullptr);
    ASSERT_EQ(Stream->Size, 56u);
    EXPECT_EQ(RiffIdText(Le32(Stream->Data, 0)), "vids");
    EXPECT_EQ(Le32(Stream->Data, 4), 0u) << "no compressor";
    EXPECT_EQ(Le32(Stream->Data, 20), Scale);
    EXPECT_EQ(Le32(Stream->Data, 24), Rate);
    EXPECT_EQ(Le32(Stream->Data, 32), static_cast<uint32_t>(Shape.Frames)) << "length";
    EXPECT_EQ(Le32(Stream->Data, 36), FrameSize) << "suggested buffer size";
    // The rectangle is stored here as four 16-bit numbers, although the caller passes wider ones.
    // That is why the writer has to refuse a frame 32,768 wide.
    EXPECT_EQ((std::vector<uint16_t>{Le16(Stream->Data, 48), Le16(Stream->Data, 50), Le16(Stream->Data, 52),
                                     Le16(Stream->Data, 54)}),
              (std::vector<uint16_t>{0, 0, static_cast<uint16_t>(Shape.Width), static_cast<uint16_t>(Shape.Height)}));

    const std::vector<uint8_t> Format = BitmapInfo(Shape.Width, Shape.Height);
    EXPECT_EQ(FindChunk(First, "hdrl/strl/strf")->Data, std::string(Format.begin(), Format.end()));

    // The super index holds one entry a part: its standard index and the frames it covers.
    const std::string& Super = FindChunk(First, "hdrl/strl/indx")->Data;
    // The chunk may be larger than its entries need, because it can hold room for parts that were
    // never written. Four parts use 24 + 64 = 88 bytes of it.
    ASSERT_GE(Super.size(), 24 + 16 * Parts);
    EXPECT_EQ(Le16(Super, 0), 4);  // longs an entry
    EXPECT_EQ(Super[3], 0);        // an index of indexes
    EXPECT_EQ(Le32(Super, 4), Parts);
    EXPECT_EQ(RiffIdText(Le32(Super, 8)), "00db");
    // An entry takes 16 bytes: 8 for the position of the part's index, 4 for its size and 4 for
    // its number of frames.
    for (size_t Part = 0; Part < Parts; ++Part) {
        SCOPED_TRACE("indx entry " + std::to_string(Part));
        EXPECT_EQ(Le64(Super, 24 + 16 * Part), StandardIndexes[Part]->Offset);
        // The size counts the index chunk's own 8-byte header, which the chunk's declared size
        // leaves out.
        EXPECT_EQ(Le32(Super, 32 + 16 * Part), StandardIndexes[Part]->Size + 8);
        EXPECT_EQ(Le32(Super, 36 + 16 * Part), PartFrames[Part]);
    }
    const TRiffChunk* Extended = FindChunk(First, "hdrl/odml/dmlh");
    ASSERT_NE(Extended, nullptr);
    EXPECT_EQ(Le32(Extended->Data, 0), static_cast<uint32_t>(Shape.Frames)) << "frames of all parts";
}

// What ffprobe sees: one pal8 video stream of the shape at 18 frames a second, every frame readable.
void ExpectProbeShows(const std::string& Path, const TMovieShape& Shape) {
    const TProbe Probe = ProbeVideo(Path);
    EXPECT_EQ(Probe.Status, 0);
    EXPECT_EQ(Probe.Errors, "");
    // ffprobe gives no count for a stream without frames.
    const std::string Frames = Shape.Frames == 0 ? "N/A" : std::to_string(Shape.Frames);
    // The first frame count comes from the headers and the second from reading the stream, so a
    // header that promises more than the file holds shows here. Comparing whole maps also catches
    // a field that is absent.
    EXPECT_EQ(Probe.Fields, (std::map<std::string, std::string>{{"codec_name", "rawvideo"},
                                                                {"codec_type", "video"},
                                                                {"width", std::to_string(Shape.Width)},
                                                                {"height", std::to_string(Shape.Height)},
                                                                {"pix_fmt", "pal8"},
                                                                {"r_frame_rate", "18/1"},
                                                                {"nb_frames", Frames},
                                                                {"nb_read_frames", Frames},
                                                                {"nb_streams", "1"}}));
}

// ffmpeg decodes every frame to the colours written, one frame at a time, and no frame more.
void ExpectFfmpegDecodes(const std::string& Path, const TMovieShape& Shape) {
    TChildProcess Decoder(DecodeArguments(Path, "rgb24"));
    // The one buffer is reused for each frame, so even the movie of more than 1 GiB needs little
    // memory here.
    std::string Rgb(3 * static_cast<size_t>(Shape.Width * Shape.Height), '\0');
    for (int32_t Frame = 0; Frame < Shape.Frames; ++Frame) {
        ASSERT_TRUE(Decoder.Read(Rgb.data(), Rgb.size())) << "output ends before frame " << Frame;
        const std::string Difference = FirstDifference(Rgb, Shape.Width, Shape.Height, Frame);
        // Stops at the first wrong frame; a movie with shifted data would otherwise report a
        // failure for each frame after it.
        ASSERT_EQ(Difference, "");
    }
    // One more byte must not arrive. This read also takes the output to its end before Wait asks
    // for the exit status.
    char Extra;
    EXPECT_FALSE(Decoder.Read(&Extra, 1)) << "more than " << Shape.Frames << " frames";
    EXPECT_EQ(Decoder.Wait(), 0);
    EXPECT_EQ(Decoder.Errors(), "");
}

// A set makes the comparison independent of the order in which the folder lists its entries.
// Hidden names are listed too, so a leftover working file would show.
std::set<std::string> NamesIn(const std::string& Folder) {
    std::set<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(Folder)) Names.insert(Entry.path().filename());
    return Names;
}

// Gives each test an empty folder, the path of a movie in it that does not exist yet, and one use
// of the library.
class AviFileTest : public testing::Test {
protected:
    void SetUp() override {
        Folder = Temporary.Path();
        Movie = Folder + "/tmp.avi";
        AVIFileInit();
    }
    void TearDown() override {
        AVIFileExit();
        // The limit outlives the test that set it, so without this line a later test in the same
        // process would split its movie in unexpected places.
        SetAviRiffSizeLimit(AviDefaultRiffSizeLimit);
    }

    TTempFolder Temporary{"AviFileTest"};
    std::string Folder;
    std::string Movie;
};

// Parts is what the walk must find for this shape under this limit.
struct MovieCase {
    std::string Name;
    TMovieShape Shape;
    uint64_t RiffSizeLimit;
    size_t Parts;
};

// GoogleTest finds this by argument type and prints the name when a case fails; without it the
// message would show the raw bytes of the struct. It has to stay in the same namespace as the
// struct.
void PrintTo(const MovieCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class AviFileMovieTest : public AviFileTest, public testing::WithParamInterface<MovieCase> {};

TEST_P(AviFileMovieTest, FfmpegPlaysEveryFrameOfAWellFormedFile) {
    const MovieCase& Case = GetParam();
    // Has to come before the movie is written, since the writer decides about parts as frames
    // arrive.
    SetAviRiffSizeLimit(Case.RiffSizeLimit);
    ASSERT_EQ(WriteMovie(Movie, Case.Shape), Case.Shape.Frames);
    ExpectWellFormedMovie(Movie, Case.Shape, Case.Parts);
    ExpectProbeShows(Movie, Case.Shape);
    ExpectFfmpegDecodes(Movie, Case.Shape);
}

// Ten frames at three a part make 3 + 3 + 3 + 1, so four parts. A limit of 1 byte is below the
// size of one frame, yet a part still takes one, which gives six parts for six frames. A movie
// without frames still has its first part.
INSTANTIATE_TEST_SUITE_P(Shapes, AviFileMovieTest, testing::ValuesIn(std::vector<MovieCase>{
    {"Vga", {640, 480, 5}, AviDefaultRiffSizeLimit, 1},
    {"OddWidthRowsPaddedToFourBytes", {3, 2, 4}, AviDefaultRiffSizeLimit, 1},
    {"NoFrames", {3, 2, 0}, AviDefaultRiffSizeLimit, 1},
    {"SplitIntoParts", {640, 480, 10}, SmallPartLimit, 4},
    {"OnePartAFrame", {3, 2, 6}, 1, 6},
}), [](const testing::TestParamInfo<MovieCase>& Info) { return Info.param.Name; });

// The first movie holds over 3,000,000 bytes of pictures and the second 16. Anything left of the
// first would show as a larger file and as stray bytes after the last part.
TEST_F(AviFileTest, ReplacesLongerEarlierFileCompletely) {
    ASSERT_EQ(WriteMovie(Movie, {640, 480, 10}), 10);
    const uintmax_t LongerSize = fs::file_size(Movie);
    ASSERT_EQ(WriteMovie(Movie, {3, 2, 2}), 2);
    EXPECT_LT(fs::file_size(Movie), LongerSize);
    ExpectWellFormedMovie(Movie, {3, 2, 2}, 1);
    ExpectProbeShows(Movie, {3, 2, 2});
}

// Releasing the file first leaves it open for the stream, which finishes it.
TEST_F(AviFileTest, FileStaysOpenUntilItsStreamIsReleased) {
    TOpenMovie Open;
    ASSERT_EQ(Open.Open(Movie, 3, 2), AVIERR_OK);
    ASSERT_EQ(Open.WriteFrames(2), 2);
    // The call returns the number of uses left: the 1 is the stream's own hold on the file. The
    // stream's release then returns 0 and finishes the movie.
    EXPECT_EQ(AVIFileRelease(Open.File), 1u);
    EXPECT_EQ(Open.WriteFrame(2), AVIERR_OK);
    EXPECT_EQ(AVIStreamRelease(Open.Stream), 0u);
    // Both pointers are released by now, so Open.Release must not be called here.
    ExpectWellFormedMovie(Movie, {3, 2, 3}, 1);
}

TEST_F(AviFileTest, WriteReportsWhatItWrote) {
    TOpenMovie Open;
    ASSERT_EQ(Open.Open(Movie, 3, 2), AVIERR_OK);
    const std::vector<uint8_t> Bits = DibFrame(3, 2, 0);
    // Starting at -1 shows that the call itself stored the results.
    int32_t Samples = -1, Bytes = -1;
    EXPECT_EQ(AVIStreamWrite(Open.Stream, 0, 1, Bits.data(), 8, AVIIF_KEYFRAME, &Samples, &Bytes), AVIERR_OK);
    EXPECT_EQ(Samples, 1);
    EXPECT_EQ(Bytes, 8);
    // Position 0 is already taken, so the same call is now refused. It must set both results to 0
    // and not leave the 1 and 8 of the call before.
    EXPECT_EQ(AVIStreamWrite(Open.Stream, 0, 1, Bits.data(), 8, AVIIF_KEYFRAME, &Samples, &Bytes), AVIERR_BADPARAM);
    EXPECT_EQ(Samples, 0);
    EXPECT_EQ(Bytes, 0);
    Open.Release();
}

TEST_F(AviFileTest, OpeningNeedsTheLibraryInitialised) {
    TAviFile* File = nullptr;
    AVIFileExit();  // the fixture's use
    EXPECT_EQ(AVIFileOpen(File, Movie, OF_CREATE | OF_WRITE), AVIERR_NOTINITIALISED);
    EXPECT_EQ(File, nullptr);
    EXPECT_TRUE(fs::is_empty(Folder));

    // Two inits and one exit leave one use, so opening works. This shows that uses are counted and
    // that one exit does not shut the library for the others.
    AVIFileInit();
    AVIFileInit();
    AVIFileExit();
    EXPECT_EQ(AVIFileOpen(File, Movie, OF_CREATE | OF_WRITE), AVIERR_OK);
    AVIFileRelease(File);
    // This exit takes the last use away; the next one finds none left and must not push the count
    // below zero, or the fixture's later init would not be enough.
    AVIFileExit();
    AVIFileExit();  // one more exit than inits does no harm
    EXPECT_EQ(AVIFileOpen(File, Movie, OF_CREATE | OF_WRITE), AVIERR_NOTINITIALISED);
    AVIFileInit();  // for the fixture's exit
}

// Prepare puts an obstacle into the test's folder before the open. Reason is compared just for
// AVIERR_FILEOPEN, so other cases leave it empty.
struct OpenCase {
    std::string Name;
    std::function<std::string(const std::string& Folder)> Prepare;  // returns the file name to open
    uint32_t Mode;
    int32_t Expected;
    std::string Reason;  // what AVIFileLastFailure says after AVIERR_FILEOPEN
};

void PrintTo(const OpenCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class AviFileOpenTest : public AviFileTest, public testing::WithParamInterface<OpenCase> {};

// Whatever lies at the name keeps its type, owner, mode and content.
TEST_P(AviFileOpenTest, FailsCreatingNothing) {
    const std::string FileName = GetParam().Prepare(Folder);
    if (HasFatalFailure()) return;
    const std::set<std::string> Before = NamesIn(Folder);
    // Starts zeroed because stat fails when nothing lies at the name; both structs then stay zero
    // and compare equal. As stat follows links, a link's target is what gets compared.
    struct stat StatusBefore {};
    stat(FileName.c_str(), &StatusBefore);
    // The pointer is never followed. It starts as something other than null so that the check
    // below proves the failed open cleared it.
    TAviFile* File = reinterpret_cast<TAviFile*>(this);  // anything but null
    EXPECT_EQ(AVIFileOpen(File, FileName, GetParam().Mode), GetParam().Expected);
    EXPECT_EQ(File, nullptr);
    if (GetParam().Expected == AVIERR_FILEOPEN) {
        EXPECT_EQ(AVIFileLastFailure(), GetParam().Reason);
    }
    EXPECT_EQ(NamesIn(Folder), Before);
    struct stat StatusAfter {};
    stat(FileName.c_str(), &StatusAfter);
    EXPECT_EQ(StatusAfter.st_mode, StatusBefore.st_mode);
    EXPECT_EQ(StatusAfter.st_ino, StatusBefore.st_ino);
    EXPECT_EQ(StatusAfter.st_size, StatusBefore.st_size);
    // An open that made a working file inside the directory in the way would leave it there, where
    // the list of the outer folder does not show it.
    if (fs::is_directory(FileName)) {
        EXPECT_TRUE(fs::is_empty(FileName));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AviFileOpenTest, testing::ValuesIn(std::vector<OpenCase>{
    {"MissingFolder", [](const std::string& Folder) { return Folder + "/missing/tmp.avi"; },
     OF_CREATE | OF_WRITE, AVIERR_FILEOPEN, "No such file or directory"},
    {"DirectoryInTheWay",
     [](const std::string& Folder) {
         fs::create_directory(Folder + "/tmp.avi");
         return Folder + "/tmp.avi";
     },
     OF_CREATE | OF_WRITE, AVIERR_FILEOPEN, "Is a directory"},
    {"Fifo",
     [](const std::string& Folder) {
         // Opening a FIFO for writing alone waits until a reader comes, so the type has to be
         // found out without such an open; otherwise the test would hang.
         mkfifo((Folder + "/tmp.avi").c_str(), 0644);
         return Folder + "/tmp.avi";
     },
     OF_CREATE | OF_WRITE, AVIERR_FILEOPEN, "Not a regular file"},
    {"LinkToDevice",
     [](const std::string& Folder) {
         // The link's target is relative, so it resolves within the test's folder.
         EXPECT_TRUE(MakeNullDevice(Folder + "/null"));
         fs::create_symlink("null", Folder + "/tmp.avi");
         return Folder + "/tmp.avi";
     },
     OF_CREATE | OF_WRITE, AVIERR_FILEOPEN, "Not a regular file"},
    {"DanglingLink",
     [](const std::string& Folder) {
         // The target does not exist. The unchanged list of names proves that the open did not
         // create it through the link.
         fs::create_symlink("elsewhere.avi", Folder + "/tmp.avi");
         return Folder + "/tmp.avi";
     },
     OF_CREATE | OF_WRITE, AVIERR_FILEOPEN, "No such file or directory"},
    {"ReadOnlyFile",
     [](const std::string& Folder) {
         // The unnamed stream closes at the end of this statement, so the text is in the file
         // before the mode changes.
         std::ofstream(Folder + "/tmp.avi") << "an earlier movie";
         // Root may write to a file of mode 0444, so the refusal has to come from looking at the
         // mode and not from the system's own permission check.
         fs::permissions(Folder + "/tmp.avi", fs::perms(0444));
         return Folder + "/tmp.avi";
     },
     OF_CREATE | OF_WRITE, AVIERR_FILEOPEN, "Read-only file"},
    {"WriteWithoutCreate", [](const std::string& Folder) { return Folder + "/tmp.avi"; }, OF_WRITE,
     AVIERR_UNSUPPORTED, ""},
}), [](const testing::TestParamInfo<OpenCase>& Info) { return Info.param.Name; });

// A call refused before the first frame leaves no movie: an earlier file stays as it was.
struct SetupRefusalCase {
    std::string Name;
    // Returns the code of the call under test. It may leave a stream in Stream, which the test
    // releases; otherwise Stream stays null.
    std::function<int32_t(TAviFile* File, TAviStream*& Stream)> Call;
    int32_t Expected;
};

void PrintTo(const SetupRefusalCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class AviFileSetupRefusalTest : public AviFileTest, public testing::WithParamInterface<SetupRefusalCase> {};

TEST_P(AviFileSetupRefusalTest, RefusesAndKeepsTheEarlierFile) {
    std::ofstream(Movie) << "an earlier movie";
    TAviFile* File = nullptr;
    ASSERT_EQ(AVIFileOpen(File, Movie, OF_CREATE | OF_WRITE), AVIERR_OK);
    TAviStream* Stream = nullptr;
    // Opening succeeded, so the release after this refused call must not put an empty movie over
    // the earlier file.
    EXPECT_EQ(GetParam().Call(File, Stream), GetParam().Expected);
    AVIStreamRelease(Stream);
    AVIFileRelease(File);
    EXPECT_EQ(FileContents(Movie), "an earlier movie");
    EXPECT_EQ(NamesIn(Folder), std::set<std::string>{"tmp.avi"});
}

// Starts from a description the writer accepts and changes it in one respect, so a refusal has one
// possible cause.
TAviStreamInfo WithInfo(const std::function<void(TAviStreamInfo&)>& Change) {
    TAviStreamInfo Info = VideoInfo(3, 2);
    Change(Info);
    return Info;
}

int32_t CreateStreamWith(TAviFile* File, TAviStream*& Stream, const std::function<void(TAviStreamInfo&)>& Change) {
    return AVIFileCreateStream(File, Stream, WithInfo(Change));
}

// The format is 1,064 bytes long and the frame 8. The captureless lambdas in the tables can use
// both because they are not local variables.
const std::vector<uint8_t> SmallFormat = BitmapInfo(3, 2);
const std::vector<uint8_t> SmallFrame = DibFrame(3, 2, 0);

INSTANTIATE_TEST_SUITE_P(Cases, AviFileSetupRefusalTest, testing::ValuesIn(std::vector<SetupRefusalCase>{
    {"AudioStream", [](TAviFile* F, TAviStream*& S) {
         return CreateStreamWith(F, S, [](TAviStreamInfo& I) { I.fccType = FourCC('a', 'u', 'd', 's'); });
     }, AVIERR_UNSUPPORTED},
    {"ZeroRate", [](TAviFile* F, TAviStream*& S) {
         return CreateStreamWith(F, S, [](TAviStreamInfo& I) { I.dwRate = 0; });
     }, AVIERR_BADPARAM},
    {"ZeroScale", [](TAviFile* F, TAviStream*& S) {
         return CreateStreamWith(F, S, [](TAviStreamInfo& I) { I.dwScale = 0; });
     }, AVIERR_BADPARAM},
    {"EmptyFrameRectangle", [](TAviFile* F, TAviStream*& S) {
         return CreateStreamWith(F, S, [](TAviStreamInfo& I) { I.rcFrame = {0, 0, 0, 2}; });
     }, AVIERR_BADPARAM},
    {"FrameBeyond16Bits", [](TAviFile* F, TAviStream*& S) {
         // The largest signed 16-bit number is 32,767, so this width is the first that does not
         // fit.
         return CreateStreamWith(F, S, [](TAviStreamInfo& I) { I.rcFrame = {0, 0, 32768, 2}; });
     }, AVIERR_BADSIZE},
    {"FrameTimeBeyond32Bits", [](TAviFile* F, TAviStream*& S) {
         return CreateStreamWith(F, S, [](TAviStreamInfo& I) {
             I.dwRate = 1;
             // The largest 32-bit number is 4,294,967,295, so 4,295 seconds is the first whole
             // number of seconds whose microseconds do not fit.
             I.dwScale = 4295;  // 4,295,000,000 µs a frame
         });
     }, AVIERR_BADSIZE},
    {"NoFile", [](TAviFile*, TAviStream*& S) { return AVIFileCreateStream(nullptr, S, VideoInfo(3, 2)); },
     AVIERR_BADPARAM},
    {"FormatAtLaterPosition", [](TAviFile* F, TAviStream*& S) {
         // The stream itself is valid here and in the next two cases, so the refusal comes from
         // the call that follows.
         AVIFileCreateStream(F, S, VideoInfo(3, 2));
         return AVIStreamSetFormat(S, 1, SmallFormat.data(), static_cast<int32_t>(SmallFormat.size()));
     }, AVIERR_BADPARAM},
    {"EmptyFormat", [](TAviFile* F, TAviStream*& S) {
         AVIFileCreateStream(F, S, VideoInfo(3, 2));
         return AVIStreamSetFormat(S, 0, SmallFormat.data(), 0);
     }, AVIERR_BADPARAM},
    {"FrameBeforeFormat", [](TAviFile* F, TAviStream*& S) {
         AVIFileCreateStream(F, S, VideoInfo(3, 2));
         return AVIStreamWrite(S, 0, 1, SmallFrame.data(), 8, AVIIF_KEYFRAME, nullptr, nullptr);
     }, AVIERR_BADPARAM},
}), [](const testing::TestParamInfo<SetupRefusalCase>& Info) { return Info.param.Name; });

// A call refused among the frames leaves the movie with the frames before it.
struct FrameRefusalCase {
    // Call gets a movie with two frames already written and returns the code of the refused call.
    std::string Name;
    std::function<int32_t(TOpenMovie& Open)> Call;
    int32_t Expected;
};

void PrintTo(const FrameRefusalCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class AviFileFrameRefusalTest : public AviFileTest, public testing::WithParamInterface<FrameRefusalCase> {};

TEST_P(AviFileFrameRefusalTest, RefusesAndKeepsTheFramesBefore) {
    TOpenMovie Open;
    ASSERT_EQ(Open.Open(Movie, 3, 2), AVIERR_OK);
    ASSERT_EQ(Open.WriteFrames(2), 2);
    EXPECT_EQ(GetParam().Call(Open), GetParam().Expected);
    // Finishing after the refusal shows that the bad call neither spoiled the file nor counted as
    // a frame.
    Open.Release();
    ExpectWellFormedMovie(Movie, {3, 2, 2}, 1);
}

// Frames 0 and 1 are in, so 2 is the next position. Position 1 is taken and 3 would leave a gap;
// the other write cases use 2, so that their refusal comes from the argument they are named after.
INSTANTIATE_TEST_SUITE_P(Cases, AviFileFrameRefusalTest, testing::ValuesIn(std::vector<FrameRefusalCase>{
    {"SecondStream", [](TOpenMovie& O) {
         TAviStream* Second = nullptr;
         return AVIFileCreateStream(O.File, Second, VideoInfo(3, 2));
     }, AVIERR_UNSUPPORTED},
    {"FormatAfterFirstFrame", [](TOpenMovie& O) {
         return AVIStreamSetFormat(O.Stream, 0, SmallFormat.data(), static_cast<int32_t>(SmallFormat.size()));
     }, AVIERR_BADPARAM},
    {"StartBehindTheEnd", [](TOpenMovie& O) {
         return AVIStreamWrite(O.Stream, 1, 1, SmallFrame.data(), 8, AVIIF_KEYFRAME, nullptr, nullptr);
     }, AVIERR_BADPARAM},
    {"StartPastTheEnd", [](TOpenMovie& O) {
         return AVIStreamWrite(O.Stream, 3, 1, SmallFrame.data(), 8, AVIIF_KEYFRAME, nullptr, nullptr);
     }, AVIERR_BADPARAM},
    {"TwoSamplesAtOnce", [](TOpenMovie& O) {
         return AVIStreamWrite(O.Stream, 2, 2, SmallFrame.data(), 8, AVIIF_KEYFRAME, nullptr, nullptr);
     }, AVIERR_BADPARAM},
    {"NegativeSize", [](TOpenMovie& O) {
         return AVIStreamWrite(O.Stream, 2, 1, SmallFrame.data(), -1, AVIIF_KEYFRAME, nullptr, nullptr);
     }, AVIERR_BADPARAM},
    {"NoBuffer", [](TOpenMovie& O) {
         return AVIStreamWrite(O.Stream, 2, 1, nullptr, 8, AVIIF_KEYFRAME, nullptr, nullptr);
     }, AVIERR_BADPARAM},
    {"NoStream", [](TOpenMovie&) {
         return AVIStreamWrite(nullptr, 2, 1, SmallFrame.data(), 8, AVIIF_KEYFRAME, nullptr, nullptr);
     }, AVIERR_BADPARAM},
}), [](const testing::TestParamInfo<FrameRefusalCase>& Info) { return Info.param.Name; });

// A chunk of odd size is followed by a pad byte that its declared size leaves out.
TEST_F(AviFileTest, OddSizedChunksArePaddedToEven) {
    // The 40-byte header and one byte of the colour table make an odd length, which the writer has
    // to store as given.
    const std::vector<uint8_t> OddFormat(SmallFormat.begin(), SmallFormat.begin() + 41);
    // Lengths 7, 0, 1 and 8: both odd ones have a chunk after them that would start at an odd
    // offset without the pad byte. An empty frame is accepted too and gets its own index entries.
    const std::vector<std::string> Frames{"abcdefg", "", "h", "ijklmnop"};
    TAviFile* File = nullptr;
    TAviStream* Stream = nullptr;
    ASSERT_EQ(AVIFileOpen(File, Movie, OF_CREATE | OF_WRITE), AVIERR_OK);
    ASSERT_EQ(AVIFileCreateStream(File, Stream, VideoInfo(3, 2)), AVIERR_OK);
    ASSERT_EQ(AVIStreamSetFormat(Stream, 0, OddFormat.data(), static_cast<int32_t>(OddFormat.size())), AVIERR_OK);
    for (size_t i = 0; i < Frames.size(); ++i)
        ASSERT_EQ(AVIStreamWrite(Stream, static_cast<int32_t>(i), 1, Frames[i].data(),
                                 static_cast<int32_t>(Frames[i].size()), AVIIF_KEYFRAME, nullptr, nullptr),
                  AVIERR_OK);
    AVIStreamRelease(Stream);
    AVIFileRelease(File);

    const TRiffFile Riff = ReadRiffFile(Movie);
    EXPECT_EQ(Riff.Faults, std::vector<std::string>{});
    ASSERT_EQ(Riff.Forms.size(), 1u);
    EXPECT_EQ(Riff.Forms[0].End(), Riff.FileSize);
    const TRiffChunk* Format = FindChunk(Riff.Forms[0], "hdrl/strl/strf");
    ASSERT_NE(Format, nullptr);
    EXPECT_EQ(Format->Data, std::string(OddFormat.begin(), OddFormat.end()));
    EXPECT_EQ(ChunkNames(*FindChunk(Riff.Forms[0], "hdrl/strl")), (std::vector<std::string>{"strh", "strf", "indx"}));
    const TRiffChunk* Movi = FindChunk(Riff.Forms[0], "movi");
    ASSERT_NE(Movi, nullptr);
    // The extra child is the part's standard index after the frames.
    ASSERT_EQ(Movi->Children.size(), Frames.size() + 1);
    const std::string& Index = Movi->Children.back().Data;
    const std::string& OldIndex = FindChunk(Riff.Forms[0], "idx1")->Data;
    for (size_t i = 0; i < Frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(Movi->Children[i].Offset % 2, 0u);
        EXPECT_EQ(Movi->Children[i].Data, Frames[i]);
        // Both indexes hold the length without the pad byte, so a reader does not take it for
        // picture data.
        EXPECT_EQ(Le32(Index, 28 + 8 * i), Frames[i].size());
        EXPECT_EQ(Le32(OldIndex, 16 * i + 12), Frames[i].size());
    }
}

// Every part costs an entry in the super index; when its room is full further frames are refused.
TEST_F(AviFileTest, FullSuperIndexRefusesFurtherFrames) {
    // Has to match the number of entries the writer reserves in the super index.
    constexpr int32_t Room = 256;
    // A limit of 1 byte puts each frame in a part of its own, so 257 frames ask for 257 entries
    // and the last frame is refused.
    SetAviRiffSizeLimit(1);
    ASSERT_EQ(WriteMovie(Movie, {3, 2, Room + 1}), Room);
    ExpectWellFormedMovie(Movie, {3, 2, Room}, Room);
    ExpectProbeShows(Movie, {3, 2, Room});
}

// The file grows past a limit set in a child, as on a full disk; the failed frame is cut off.
struct FileLimitCase {
    std::string Name;
    uint64_t RiffSizeLimit;
    int32_t FailingFrame;    // the write that meets the limit
    // Negative when the limit lies before the chunk header, in the header of the part that the
    // frame would have opened.
    int64_t LimitFromChunk;  // where the limit lies from that frame's chunk header
    int32_t FramesKept;
    size_t Parts;
};

void PrintTo(const FileLimitCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class AviFileLimitTest : public AviFileTest, public testing::WithParamInterface<FileLimitCase> {};

// The chunk's code and size, 4 bytes each, which come before the picture data.
constexpr int32_t FrameHeader = 8;
constexpr int32_t LimitFramesTried = 10;

TEST_P(AviFileLimitTest, ReleaseLeavesAPlayableFileWithTheFramesBefore) {
    const FileLimitCase& Case = GetParam();
    const TMovieShape Tried{640, 480, LimitFramesTried};
    SetAviRiffSizeLimit(Case.RiffSizeLimit);
    // Where the failing frame's chunk starts, from the same movie written without the file-size limit.
    ASSERT_EQ(WriteMovie(Movie, Tried), Tried.Frames);
    std::vector<uint64_t> ChunkOffsets;
    // The loop runs directly over a member of the returned object, which keeps the whole object
    // alive until the loop ends. A function call returning a reference in between would not.
    for (const TRiffChunk& Form : ReadRiffFile(Movie, 0).Forms)
        for (const TRiffChunk& Chunk : FindChunk(Form, "movi")->Children)
            if (Chunk.Name() == "00db") ChunkOffsets.push_back(Chunk.Offset);
    ASSERT_EQ(ChunkOffsets.size(), static_cast<size_t>(Tried.Frames));
    // For InsideFrame the limit is 8 + 1,000 bytes past the start of chunk 3, so its header and a
    // small piece of its 307,200 bytes fit. For InsideNewPartHeader it is 10 bytes before the
    // chunk, within the 24 bytes of 'RIFF' and 'LIST' headers in front of it.
    const auto SizeLimit =
        static_cast<rlim_t>(static_cast<int64_t>(ChunkOffsets[Case.FailingFrame]) + Case.LimitFromChunk);
    // Without the full movie at the name, whatever is found there afterwards comes from the
    // limited run.
    fs::remove(Movie);

    // Frames count from 0, so the index of the failing frame equals the number of frames written
    // before it.
    EXPECT_EQ(RunUnderFileSizeLimit(SizeLimit, [&] { return WriteMovie(Movie, Tried); }), Case.FailingFrame)
        << "frames written before the refusal";
    // The indexes are written after the refusal and must still fit below the limit, in space that
    // the cut-off frame gives back.
    EXPECT_LE(fs::file_size(Movie), SizeLimit);

    const TMovieShape Kept{640, 480, Case.FramesKept};
    ExpectWellFormedMovie(Movie, Kept, Case.Parts);
    ExpectProbeShows(Movie, Kept);
    ExpectFfmpegDecodes(Movie, Kept);
}

// Three frames need 8 + 24 + 24 bytes for 'ix00' and 8 + 48 for 'idx1', 112 in all: 1,008 bytes
// hold them and 10 do not. In InsideLaterPart, frames 0 to 6 fill parts of 3, 3 and 1, so seven
// frames in three parts remain. A new part whose first frame fails is dropped whole, which leaves
// one.
INSTANTIATE_TEST_SUITE_P(Cases, AviFileLimitTest, testing::ValuesIn(std::vector<FileLimitCase>{
    {"InsideFrame", AviDefaultRiffSizeLimit, 3, FrameHeader + 1000, 3, 1},
    // The indexes of three frames do not fit in 10 bytes: the third frame gives way.
    {"NoRoomForTheIndexes", AviDefaultRiffSizeLimit, 3, 10, 2, 1},
    {"InsideNewPartHeader", SmallPartLimit, 3, -10, 3, 1},
    {"InsideFirstFrameOfNewPart", SmallPartLimit, 3, FrameHeader + 1000, 3, 1},
    {"InsideLaterPart", SmallPartLimit, 7, FrameHeader + 1000, 7, 3},
}), [](const testing::TestParamInfo<FileLimitCase>& Info) { return Info.param.Name; });

// The earlier movie stays whole until the new one is finished, and only then is replaced.
TEST_F(AviFileTest, EarlierMovieStaysUntilTheNewOneIsReleased) {
    ASSERT_EQ(WriteMovie(Movie, {3, 2, 5}), 5);
    const std::string Earlier = FileContents(Movie);
    TOpenMovie Open;
    ASSERT_EQ(Open.Open(Movie, 3, 2), AVIERR_OK);
    ASSERT_EQ(Open.WriteFrames(2), 2);
    // The new frames are written already, yet the name still leads to the old bytes. The list of
    // names below shows that the unfinished movie is not visible in the folder either.
    EXPECT_EQ(FileContents(Movie), Earlier);
    EXPECT_EQ(NamesIn(Folder), std::set<std::string>{"tmp.avi"});
    Open.Release();
    // The release calls return use counts, so this text is where a failure to finish the movie
    // would show. Empty means none.
    EXPECT_EQ(AVIFileLastFailure(), "");
    ExpectWellFormedMovie(Movie, {3, 2, 2}, 1);
    EXPECT_EQ(NamesIn(Folder), std::set<std::string>{"tmp.avi"});
}

// What lies at the name is checked again when the movie is put in place.
TEST_F(AviFileTest, ReleaseSaysWhyTheMovieCouldNotBePutInPlace) {
    TOpenMovie Open;
    ASSERT_EQ(Open.Open(Movie, 3, 2), AVIERR_OK);
    ASSERT_EQ(Open.WriteFrames(2), 2);
    // The directory appears after the open has passed its checks, so the release has to look
    // again.
    fs::create_directory(Movie);
    Open.Release();
    EXPECT_EQ(AVIFileLastFailure(), "Is a directory");
    EXPECT_TRUE(fs::is_empty(Movie));
    // The movie that could not be placed must not stay behind under another name.
    EXPECT_EQ(NamesIn(Folder), std::set<std::string>{"tmp.avi"});
}

// As root, a link to another user's file (a stand-in for a system file) must not be followed.
TEST_F(AviFileTest, LinkToAnotherUsersFileIsRefused) {
    const TTestUser User;
    if (!User.Exists()) GTEST_SKIP() << "useradd is not available or not permitted";
    const std::string Foreign = Folder + "/passwd";
    std::ofstream(Foreign) << "someone's data";
    // Giving a file to another user takes root, which is also the case where the system's
    // permissions would not stop the write.
    ASSERT_EQ(chown(Foreign.c_str(), User.Uid(), User.Gid()), 0);
    fs::create_symlink("passwd", Movie);
    TAviFile* File = nullptr;
    EXPECT_EQ(AVIFileOpen(File, Movie, OF_CREATE | OF_WRITE), AVIERR_FILEOPEN);
    EXPECT_EQ(AVIFileLastFailure(), "Owned by another user");
    EXPECT_EQ(FileContents(Foreign), "someone's data");
    struct stat Status {};
    ASSERT_EQ(stat(Foreign.c_str(), &Status), 0);
    // The refusal must leave the owner alone as well as the content.
    EXPECT_EQ(Status.st_uid, User.Uid());
}

// A writer killed in the middle of a movie leaves the earlier movie whole and no stray file.
TEST_F(AviFileTest, KilledWriterLeavesTheEarlierMovieAndNothingElse) {
    constexpr int32_t FramesBeforeSignal = 5;
    constexpr int32_t MostFrames = 200;
    ASSERT_EQ(WriteMovie(Movie, {640, 480, 3}), 3);
    const std::string Earlier = FileContents(Movie);
    int Pipe[2];
    // Carries one byte from the child to the parent, to say that the first frames are in and the
    // kill may come.
    ASSERT_EQ(pipe(Pipe), 0);
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        TOpenMovie Open;
        // _exit ends the child without the exit handlers and buffered output it inherited from the
        // test program, which would otherwise run or appear twice.
        if (Open.Open(Movie, 640, 480) != AVIERR_OK) _exit(1);
        Open.WriteFrames(FramesBeforeSignal);
        const char Ready = 'r';
        if (write(Pipe[1], &Ready, 1) != 1) _exit(1);
        Open.WriteFrames(MostFrames);  // still writing when the kill comes
        for (;;) pause();              // never released, so never put in place
    }
    // With the parent's writing end closed, the read returns 0 if the child dies before it is
    // ready, instead of waiting for ever.
    close(Pipe[1]);
    char Ready = 0;
    EXPECT_EQ(read(Pipe[0], &Ready, 1), 1);
    close(Pipe[0]);
    // SIGKILL cannot be caught, so no code of the writer gets to clean up. What remains is what
    // the system leaves by itself.
    kill(Child, SIGKILL);
    int Status = 0;
    // The folder is looked at after the child has ended, when the system has closed its files.
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    // Tells a child that was killed from one that left early through _exit(1).
    EXPECT_TRUE(WIFSIGNALED(Status));
    // A plain comparison keeps a failure from printing two movies of more than 900,000 bytes each.
    EXPECT_TRUE(FileContents(Movie) == Earlier);
    EXPECT_EQ(NamesIn(Folder), std::set<std::string>{"tmp.avi"});
}

// The folder's file system fills up: a movie of the frames that fitted, or the earlier one.
class AviFileFullDiskTest : public AviFileTest {
protected:
    void SetUp() override {
        // The base goes first because it sets Folder, where the small disk is mounted.
        AviFileTest::SetUp();
        Disk = std::make_unique<TSmallDisk>(Folder, 256 * 1024);
        if (!Disk->Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    }
    void TearDown() override {
        // The disk goes before the base fixture is torn down, in the reverse order of SetUp. It
        // also runs after a skip.
        Disk.reset();
        AviFileTest::TearDown();
    }

    std::unique_ptr<TSmallDisk> Disk;
};

TEST_F(AviFileFullDiskTest, FramesThatFitReplaceTheEarlierMovie) {
    ASSERT_EQ(WriteMovie(Movie, {3, 2, 5}), 5);
    // Each frame takes 100 * 100 = 10,000 bytes and the disk has 262,144, so fewer than 27 can
    // fit. Some must go in and some must be refused.
    const int32_t Written = WriteMovie(Movie, {100, 100, 100});
    EXPECT_GT(Written, 0);
    EXPECT_LT(Written, 100);
    // A full disk while writing frames is not a failure to finish: the shorter movie is complete
    // and takes the earlier one's place.
    EXPECT_EQ(AVIFileLastFailure(), "");
    ExpectWellFormedMovie(Movie, {100, 100, Written}, 1);
    EXPECT_EQ(NamesIn(Folder), std::set<std::string>{"tmp.avi"});
}

TEST_F(AviFileFullDiskTest, NoFrameThatFitsKeepsTheEarlierMovie) {
    ASSERT_EQ(WriteMovie(Movie, {3, 2, 5}), 5);
    const std::string Earlier = FileContents(Movie);
    // One frame needs 307,200 bytes, more than the whole disk. The result is 0 and not -1 because
    // the setup still succeeded.
    EXPECT_EQ(WriteMovie(Movie, {640, 480, 2}), 0);
    EXPECT_TRUE(FileContents(Movie) == Earlier);
    EXPECT_EQ(NamesIn(Folder), std::set<std::string>{"tmp.avi"});
}

// Past 1 GiB the movie goes on in an 'AVIX' part; ffmpeg must read every frame of both.
class AviFileLargeTest : public AviFileTest {};

TEST_F(AviFileLargeTest, PlaysPastOneGibibyte) {
    // With chunk headers the frames take 3,600 * 307,208 = 1,105,948,800 bytes, against
    // 1,073,741,824 in 1 GiB, so a second part is needed.
    const TMovieShape Shape{640, 480, 3600};
    ASSERT_EQ(WriteMovie(Movie, Shape), Shape.Frames);
    EXPECT_GT(fs::file_size(Movie), uint64_t{1} << 30);
    // Frame bytes are not loaded here; the decoding below checks each picture, including those of
    // frames 256 apart.
    ExpectWellFormedMovie(Movie, Shape, 2, false);
    ExpectProbeShows(Movie, Shape);
    ExpectFfmpegDecodes(Movie, Shape);
}

} // namespace
