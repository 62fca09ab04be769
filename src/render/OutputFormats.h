// SPDX-License-Identifier: MIT
#pragma once
// The renderer's outputs, one row each: the name's ending, the class that writes it, its lines of
// --help and its entry in the man page, and for the movies FFmpeg's libraries encode, their muxer,
// encoder and settings.

#include <array>
#include <cstdint>
#include <string_view>

// The class that writes an output.
enum class TOutputKind { Avi, Png, Raw, Encoded };

// How the FFmpeg libraries make a movie: FFmpeg's own names, so that a format is one row.
struct TEncoding {
    std::string_view Muxer;          // "mp4"
    std::string_view Encoder;        // "libx264"
    std::string_view PixelFormat;    // "yuv420p", or "pal8" for the frames' own palette
    std::string_view MuxerOptions;   // "key=value:key=value", as av_dict_parse_string reads them
    std::string_view EncoderOptions;
    std::string_view QualityOption;  // the encoder's quality, best at 0: "crf"; empty when lossless
    int32_t WorstQuality = 0;        // its value at --quality 0
    bool EvenSides = false;          // the encoder refuses odd widths and heights
};

struct TOutputFormat {
    std::string_view Ending;  // of the output's name, in any case; "-" is the whole name
    TOutputKind Kind;
    std::string_view Usage;   // the output as --help shows it
    std::string_view Help;    // what it is, lines of --help after the first indented to its column
    std::string_view Manual;  // what it is, at length, in the man page's roff
    TEncoding Encoding{};
};

// Quality of the lossy movies, from 0 (smallest) to 100 (best).
constexpr int32_t BestQuality = 100;
constexpr int32_t DefaultQuality = 55;  // x264 CRF 23, its own default; VP9 CRF 28

inline constexpr std::array<TOutputFormat, 6> OutputFormats{{
    {".avi", TOutputKind::Avi, "NAME.avi", "an uncompressed 8-bit AVI movie, as the window records",
     "an uncompressed AVI movie of 8-bit frames, as the window records."},
    {".mp4", TOutputKind::Encoded, "NAME.mp4", "an H.264 movie (yuv420p, index first, so it streams)",
     R"(an H.264 movie (libx264), pixel format
.BR yuv420p ,
with its index at the front of the file so that it plays while it loads.
H.264 takes even widths and heights only.)",
     {"mp4", "libx264", "yuv420p", "movflags=+faststart", "preset=veryfast", "crf", 51, true}},
    {".webm", TOutputKind::Encoded, "NAME.webm", "a VP9 movie", R"(a VP9 movie (libvpx-vp9),
.BR yuv420p .)",
     {"webm", "libvpx-vp9", "yuv420p", "", "b=0:deadline=realtime:cpu-used=8:row-mt=1", "crf", 63, false}},
    {".gif", TOutputKind::Encoded, "NAME.gif",
     "an animated GIF of the 8-bit frames, looping forever, each frame\nonly the rectangle that changed",
     R"(an animated GIF that loops forever, each frame in the 256 colours of the 8-bit frames
and, after the first, holding only the rectangle that changed (the pixels in it that
did not change are transparent).
It holds exactly the 8-bit frames of the AVI movie.
GIF keeps each frame's time in hundredths of a second: the frames last 6 and 5
hundredths in turn, 18 a second on average.)",
     {"gif", "gif", "pal8", "loop=0", "gifflags=+offsetting+transdiff", "", 0, false}},
    {".png", TOutputKind::Png, "NAME%d.png",
     "numbered palette PNG images, from 1; %04d (or %4d) pads\nthe number with zeros to 4 digits; %% is a percent sign",
     R"(numbered palette PNG images, counted from 1, each put in place whole as soon as it is
written;
.B %04d
(or
.BR %4d ,
as ffmpeg reads such names) pads the number with zeros to four digits, and
.B %%
is a percent sign.
The name takes one number.)"},
    {"-", TOutputKind::Raw, "-", "raw frames on standard output, for a pipe",
     R"(raw frames on standard output, for a pipe: 640 \(mu 480 pixels (or
.BR \-\-size ),
.B rgb24
(3 bytes a pixel, the picture as painted) or
.B pal8
(1 byte a pixel, the 8-bit frame of the movie, followed by its 256-entry palette of
4 bytes an entry: blue, green, red, alpha).)"},
}};
