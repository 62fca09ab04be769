// SPDX-License-Identifier: MIT
#pragma once
// Movies that FFmpeg's libraries encode (MP4, WebM, GIF), as the output's row in OutputFormats.h
// says, on a thread of their own beside the scene.

#include "render/FrameOutput.h"
#include "render/RenderOptions.h"

#include <memory>

// The file takes the output's name only once Finish has written it whole. An encoder or muxer the
// installed libraries lack, or settings the encoder refuses, raise "cannot write "NAME": reason"
// before the first frame.
std::unique_ptr<TFrameOutput> MakeEncodedOutput(const TRenderOptions& Options);
