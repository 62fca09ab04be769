// SPDX-License-Identifier: MIT
#include "scene/FrameCapture.h"

#include "balls/Colours.h"
#include "scene/Scene.h"

// Turns painted pictures into palette frames through a canvas copy, or into packed colour bytes
// through a plain loop. CaptureInto maps the whole picture onto the whole frame, while CaptureRows
// uses one rectangle for both sides and so needs equal sizes. TFrameCapture owns a single frame
// that each Capture overwrites, so a reference it returned earlier shows the newest picture.
std::unique_ptr<TBitmap> MakeFrame(int32_t Width, int32_t Height) {
    auto Frame = std::make_unique<TBitmap>();
    Frame->SetPalette(FramePalette());
    Frame->SetPixelFormat(TPixelFormat::pf8bit);
    Frame->SetWidth(Width);
    Frame->SetHeight(Height);
    return Frame;
}

void CaptureInto(TBitmap& Frame, TSurface& Picture) {
    const TCanvas Source(Picture);
    const TRect Whole{0, 0, Picture.Width(), Picture.Height()};
    Frame.Canvas().CopyRect({0, 0, Frame.Width(), Frame.Height()}, Source, Whole);
}

void CaptureRows(TBitmap& Frame, TSurface& Picture, int32_t Top, int32_t Bottom) {
    const TCanvas Source(Picture);
    TCanvas Target(Frame.Surface());  // its own canvas: the frame's is not to be shared between threads
    const TRect Band{0, Top, Picture.Width(), Bottom};
    Target.CopyRect(Band, Source, Band);
}

void CaptureRgbRows(std::span<uint8_t> Frame, const TSurface& Picture, int32_t Top, int32_t Bottom) {
    const size_t Width = static_cast<size_t>(Picture.Width());
    // Offsets count pixels here and three bytes a pixel below: row 2 of a 640-wide picture starts
    // at pixel 1280, byte 3840. Bands without common rows therefore write separate bytes.
    const size_t First = static_cast<size_t>(Top) * Width;
    const size_t End = static_cast<size_t>(Bottom) * Width;
    const uint32_t* Pixel = Picture.Bits();
    uint8_t* Out = Frame.data() + 3 * First;
    for (size_t I = First; I < End; ++I, Out += 3) {
        const TRgb Rgb = RgbOfPixel(Pixel[I]);
        Out[0] = Rgb.Red;
        Out[1] = Rgb.Green;
        Out[2] = Rgb.Blue;
    }
}

TFrameCapture::TFrameCapture() : TFrameCapture(Scene::Width, Scene::Height) {}

TFrameCapture::TFrameCapture(int32_t Width, int32_t Height) : FFrame(MakeFrame(Width, Height)) {}

const TBitmap& TFrameCapture::Capture(TSurface& Picture) {
    CaptureInto(*FFrame, Picture);
    return *FFrame;
}
