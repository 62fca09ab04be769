// SPDX-License-Identifier: MIT
#include "movie/mk_avi.h"
#include "balls/Colours.h"

#include "movie/AviFile.h"
#include "movie/DIBitmap.h"
#include "base/Errors.h"
#include "support/FFmpeg.h"
#include "support/ResourceLimits.h"
#include "support/RiffTree.h"
#include "support/Files.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>


namespace fs = std::filesystem;

namespace {

constexpr int32_t Width = 640;
constexpr int32_t Height = 480;
constexpr int32_t FrameBytes = Width * Height;

// A frame unlike its neighbours and without symmetry: a red block at the top left, a blue one
// lower right, and a green bar that moves with the frame number.
std::unique_ptr<TBitmap> MakeFrame(int32_t Number, int32_t FrameWidth = Width, int32_t FrameHeight = Height) {
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->SetPalette(FramePalette());
    Bitmap->SetPixelFormat(TPixelFormat::pf8bit);
    Bitmap->SetWidth(FrameWidth);
    Bitmap->SetHeight(FrameHeight);
    TCanvas& Canvas = Bitmap->Canvas();
    const auto Block = [&](TColour Colour, TRect Rect) {
        Canvas.SetPenColour(Colour);
        Canvas.SetBrushColour(Colour);
        Canvas.Rectangle(Rect);
    };
    Block(0x0000FF, {0, 0, 100, 50});
    Block(0xFF0000, {500, 300, 640, 480});
    Block(0x00FF00, {10 * Number, 200, 10 * Number + 7, 260});
    return Bitmap;
}

TBitmapList MakeFrames(int32_t Count) {
    TBitmapList Frames;
    for (int32_t I = 0; I < Count; ++I) Frames.Add(MakeFrame(I));
    return Frames;
}

// The frames as ffmpeg decodes them, red, green and blue bytes from the top row down.
std::vector<std::string> DecodedFrames(const std::string& Path) {
    TChildProcess Decoder(DecodeArguments(Path, "rgb24"));
    std::vector<std::string> Frames;
    std::string Frame(static_cast<std::size_t>(FrameBytes) * 3, '\0');
    while (Decoder.Read(Frame.data(), Frame.size())) Frames.push_back(Frame);
    return Frames;
}

std::string ExpectedPicture(const TBitmap& Frame) {
    std::string Picture;
    for (int32_t Y = 0; Y < Frame.Height(); ++Y)
        for (int32_t X = 0; X < Frame.Width(); ++X) {
            const TColour Colour = Frame.Surface().Pixel(X, Y);
            Picture += {static_cast<char>(Colour), static_cast<char>(Colour >> 8), static_cast<char>(Colour >> 16)};
        }
    return Picture;
}

// Each test writes into a fresh folder of its own.
class WriteAviFileTest : public testing::Test {
protected:
    void SetUp() override { Movie = (Folder / "tmp.avi").string(); }

    // The library was closed again: a file cannot be opened without initialising it first.
    void ExpectLibraryClosed() {
        TAviFile* File = nullptr;
        EXPECT_NE(AVIFileOpen(File, (Folder / "probe.avi").string(), OF_CREATE | OF_WRITE), 0);
        EXPECT_FALSE(fs::exists(Folder / "probe.avi"));
    }

    TTempFolder Temporary{"mk_avi_test"};
    fs::path Folder = Temporary.Path();
    std::string Movie;
};

TEST_F(WriteAviFileTest, WritesEveryFrameAsAKeyFrameAtTheRate) {
    const TBitmapList Frames = MakeFrames(4);
    WriteAviFile(Movie, Frames, 18, 1);

    const TProbe Probe = ProbeVideo(Movie);
    EXPECT_EQ(Probe.Errors, "");
    EXPECT_EQ(Probe.Fields.at("nb_streams"), "1");
    EXPECT_EQ(Probe.Fields.at("codec_type"), "video");
    EXPECT_EQ(Probe.Fields.at("width"), "640");
    EXPECT_EQ(Probe.Fields.at("height"), "480");
    EXPECT_EQ(Probe.Fields.at("pix_fmt"), "pal8");
    EXPECT_EQ(Probe.Fields.at("r_frame_rate"), "18/1");
    EXPECT_EQ(Probe.Fields.at("nb_frames"), "4");
    EXPECT_EQ(Probe.Fields.at("nb_read_frames"), "4");

    const std::vector<std::string> Decoded = DecodedFrames(Movie);
    ASSERT_EQ(Decoded.size(), 4u);
    for (int32_t I = 0; I < 4; ++I) EXPECT_TRUE(Decoded[I] == ExpectedPicture(Frames.Items(I))) << "frame " << I;
    ExpectLibraryClosed();
}

TEST_F(WriteAviFileTest, StreamHeaderAndFormatAreTheFirstFramesDescription) {
    const TBitmapList Frames = MakeFrames(2);
    WriteAviFile(Movie, Frames, 18, 1);

    const TRiffFile File = ReadRiffFile(Movie);
    EXPECT_EQ(File.Faults, std::vector<std::string>{});
    ASSERT_FALSE(File.Forms.empty());
    const TRiffChunk* Header = FindChunk(File.Forms[0], "hdrl/strl/strh");
    const TRiffChunk* Format = FindChunk(File.Forms[0], "hdrl/strl/strf");
    ASSERT_TRUE(Header && Format);
    EXPECT_EQ(Header->Data.substr(0, 4), "vids");
    EXPECT_EQ(Le32(Header->Data, 4), 0u);    // no compressor
    EXPECT_EQ(Le32(Header->Data, 20), 1u);   // scale
    EXPECT_EQ(Le32(Header->Data, 24), 18u);  // rate
    EXPECT_EQ(Le32(Header->Data, 32), 2u);   // length
    EXPECT_EQ(Le32(Header->Data, 36), 307200u);  // suggested buffer size
    EXPECT_EQ(Le16(Header->Data, 52), 640);  // frame rectangle's right
    EXPECT_EQ(Le16(Header->Data, 54), 480);  // and bottom

    std::vector<uint8_t> Expected(1064), Bits(FrameBytes);
    ASSERT_TRUE(ExtractDibBits(Frames.Items(0), Expected, Bits));
    EXPECT_EQ(Format->Data, std::string(Expected.begin(), Expected.end()));

    const TRiffChunk* Frames0 = FindChunk(File.Forms[0], "movi/00db");
    ASSERT_TRUE(Frames0);
    EXPECT_EQ(Frames0->Size, 307200u);
    EXPECT_EQ(Frames0->Data, std::string(Bits.begin(), Bits.end()));
    const TRiffChunk* Index = FindChunk(File.Forms[0], "idx1");
    ASSERT_TRUE(Index);
    ASSERT_EQ(Index->Size, 32u);
    for (int Entry = 0; Entry < 2; ++Entry) EXPECT_EQ(Le32(Index->Data, 16 * Entry + 4), AVIIF_KEYFRAME);
}

TEST_F(WriteAviFileTest, SecondMovieReplacesTheFirst) {
    WriteAviFile(Movie, MakeFrames(5), 18, 1);
    WriteAviFile(Movie, MakeFrames(2), 18, 1);
    EXPECT_EQ(ProbeVideo(Movie).Fields.at("nb_read_frames"), "2");
    const TRiffFile File = ReadRiffFile(Movie, 0);
    EXPECT_EQ(File.Faults, std::vector<std::string>{});
    ASSERT_EQ(File.Forms.size(), 1u);
    EXPECT_EQ(File.Forms[0].End(), File.FileSize);
}

std::string ErrorOf(const std::function<void()>& Call) {
    try {
        Call();
    } catch (const Exception& Error) {
        return Error.what();
    }
    return "no error";
}

// A movie that cannot be created is reported with its full name and the reason; nothing is made.
TEST_F(WriteAviFileTest, FileThatCannotBeCreatedIsReported) {
    const std::string Missing = (Folder / "missing" / "tmp.avi").string();
    EXPECT_EQ(ErrorOf([&] { WriteAviFile(Missing, MakeFrames(1), 18, 1); }),
              "Could not write movie " + Missing + ": No such file or directory");
    EXPECT_FALSE(fs::exists(Folder / "missing"));
    ExpectLibraryClosed();

    fs::create_directory(Movie);
    EXPECT_EQ(ErrorOf([&] { WriteAviFile(Movie, MakeFrames(1), 18, 1); }),
              "Could not write movie " + Movie + ": Is a directory");
    EXPECT_TRUE(fs::is_empty(Movie));
    ExpectLibraryClosed();
}

// Rates and scales are whole positive numbers: a negative one fails its range check, a zero one is
// refused as a stream; either way the earlier movie stays.
TEST_F(WriteAviFileTest, RateOrScaleOutOfRangeKeepsTheEarlierMovie) {
    WriteAviFile(Movie, MakeFrames(2), 18, 1);
    const uintmax_t EarlierSize = fs::file_size(Movie);
    EXPECT_THROW(WriteAviFile(Movie, MakeFrames(1), -18, 1), ERangeError);
    EXPECT_THROW(WriteAviFile(Movie, MakeFrames(1), 18, -1), ERangeError);
    EXPECT_EQ(ErrorOf([&] { WriteAviFile(Movie, MakeFrames(1), 0, 1); }),
              "Could not write movie " + Movie + ": the movie format was refused");
    EXPECT_EQ(fs::file_size(Movie), EarlierSize);
    EXPECT_EQ(ProbeVideo(Movie).Fields.at("nb_read_frames"), "2");
    ExpectLibraryClosed();
}

TEST_F(WriteAviFileTest, EmptyListWritesNothing) {
    EXPECT_NO_THROW(WriteAviFile(Movie, TBitmapList(), 18, 1));
    EXPECT_FALSE(fs::exists(Movie));
}

// A frame of another size cannot be copied into the buffers sized for the first: the buffer goes
// in as it was, and nothing is overrun.
TEST_F(WriteAviFileTest, LargerLaterFrameIsWrittenFromTheUnchangedBuffer) {
    TBitmapList Frames;
    Frames.Add(MakeFrame(0));
    Frames.Add(MakeFrame(1, Width + 8, Height + 8));
    WriteAviFile(Movie, Frames, 18, 1);
    const std::vector<std::string> Decoded = DecodedFrames(Movie);
    ASSERT_EQ(Decoded.size(), 2u);
    EXPECT_TRUE(Decoded[1] == Decoded[0]);
}

// The disk fills up after some frames: the file is cut back to the frames written before, closed
// and playable; the error leaves the writer after the library is closed again.
TEST_F(WriteAviFileTest, FailedFrameWriteRaisesAndKeepsTheFramesBefore) {
    constexpr int32_t Written = 3;
    WriteAviFile(Movie, MakeFrames(Written), 18, 1);
    const rlim_t Limit = fs::file_size(Movie) + FrameBytes / 2;
    fs::remove(Movie);

    const int Outcome = RunUnderFileSizeLimit(Limit, [&] {
        const TBitmapList Frames = MakeFrames(Written + 2);
        int Result = 1;  // no error
        try {
            WriteAviFile(Movie, Frames, 18, 1);
        } catch (const Exception& Error) {
            Result = std::string(Error.what()) == "Could not add frame" ? 0 : 2;
        }
        TAviFile* File = nullptr;
        if (Result == 0 && AVIFileOpen(File, Movie + ".2", OF_CREATE | OF_WRITE) == 0) Result = 3;  // library left open
        return Result;
    });
    EXPECT_EQ(Outcome, 0) << "1: no error, 2: another error, 3: library left open";

    const TProbe Probe = ProbeVideo(Movie);
    EXPECT_EQ(Probe.Fields.at("nb_frames"), "3");
    EXPECT_EQ(Probe.Fields.at("nb_read_frames"), "3");
    const TRiffFile File = ReadRiffFile(Movie, 0);
    EXPECT_EQ(File.Faults, std::vector<std::string>{});
    ASSERT_EQ(File.Forms.size(), 1u);
    EXPECT_EQ(File.Forms[0].End(), File.FileSize);
}

// A movie written one frame at a time, as it is made, is the movie the list writer makes.
TEST_F(WriteAviFileTest, WriterFedFrameByFrameMakesTheSameFileAsTheListWriter) {
    const TBitmapList Frames = MakeFrames(4);
    WriteAviFile(Movie, Frames, 18, 1);
    const std::string Streamed = (Folder / "streamed.avi").string();
    {
        TAviWriter Writer;
        Writer.Open(Streamed, Frames.Items(0), 18, 1);
        for (int32_t I = 0; I < Frames.Count(); ++I) Writer.Add(*MakeFrame(I));
    }
    EXPECT_TRUE(FileContents(Streamed) == FileContents(Movie));
}

TEST_F(WriteAviFileTest, WriterClosesTheLibraryOnceAndRefusesFramesAfterClose) {
    const auto Frame = MakeFrame(0);
    TAviWriter Writer;
    Writer.Open(Movie, *Frame, 18, 1);
    Writer.Add(*Frame);
    Writer.Close();
    Writer.Close();
    ExpectLibraryClosed();
    EXPECT_EQ(ProbeVideo(Movie).Fields.at("nb_read_frames"), "1");
    EXPECT_THROW(Writer.Add(*Frame), Exception);
}

// An abandoned movie is never finished or named: the earlier one stays, and nothing else is left.
TEST_F(WriteAviFileTest, AbandonedWriterLeavesTheEarlierMovieAndNothingElse) {
    WriteAviFile(Movie, MakeFrames(2), 18, 1);
    const std::string Earlier = FileContents(Movie);
    TAviWriter Writer;
    Writer.Open(Movie, *MakeFrame(0), 18, 1);
    for (int32_t I = 0; I < 3; ++I) Writer.Add(*MakeFrame(I));
    Writer.Abandon();
    ExpectLibraryClosed();
    EXPECT_TRUE(FileContents(Movie) == Earlier);
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder), fs::directory_iterator()), 1);
    EXPECT_THROW(Writer.Add(*MakeFrame(0)), Exception);
}

TEST_F(WriteAviFileTest, WriterThatCannotCreateTheFileSaysSoAndClosesTheLibrary) {
    TAviWriter Writer;
    const std::string Missing = (Folder / "missing" / "a.avi").string();
    EXPECT_EQ(ErrorOf([&] { Writer.Open(Missing, *MakeFrame(0), 18, 1); }),
              "Could not write movie " + Missing + ": No such file or directory");
    ExpectLibraryClosed();
}

TEST(BitmapListTest, AddReturnsEachNewIndexAndItemsChecksTheRange) {
    TBitmapList List;
    EXPECT_EQ(List.Add(MakeFrame(0, 2, 2)), 0);
    EXPECT_EQ(List.Add(MakeFrame(0, 3, 1)), 1);
    EXPECT_EQ(List.Count(), 2);
    EXPECT_EQ(List.Items(1).Width(), 3);
    EXPECT_THROW(List.Items(2), ERangeError);
    EXPECT_THROW(List.Items(-1), ERangeError);
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
}

}  // namespace
