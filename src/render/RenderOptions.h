// SPDX-License-Identifier: MIT
#pragma once
// The command line of the movie renderer: what to render, how many frames, and where to.

#include "render/OutputFormats.h"
#include "scene/OptionTable.h"
#include "scene/Scene.h"
#include "scene/SceneSettings.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Frames a second of every movie, as the window records them.
constexpr int32_t RenderFrameRate = 18;

enum class TRawFormat { Rgb24, Pal8 };

struct TRenderOptions {
    TSliderPositions Positions = DesignPositions();
    std::optional<uint64_t> Seed;  // none: drawn from the system
    std::string Replay;  // the replay file whose frames are rendered; empty: a fresh run
    int32_t FrameCount = 10 * RenderFrameRate;
    std::string Output;
    const TOutputFormat* Format = &OutputFormats[0];  // the row of the output's kind
    // Of every frame; the scene is fitted to it as the saver fits a window.
    int32_t Width = Scene::Width;
    int32_t Height = Scene::Height;
    int32_t Quality = DefaultQuality;  // of the lossy movies
    TRawFormat RawFormat = TRawFormat::Rgb24;
    int32_t ThreadCount = 2;
    bool Quiet = false;
    bool Help = false;
    bool Version = false;
};

// The options in Arguments (without the program's name), over the slider positions Saved, which
// --settings and the slider options override. Each option takes one dash or two, its value after
// a space or "=". Raises an error naming the fault.
TRenderOptions ParseRenderOptions(const std::vector<std::string>& Arguments, const TSliderPositions& Saved);
// The command line as it is read, before the settings file and the slider options are weighed.
struct TRenderCommand;
// The renderer's options, in the order --help shows them.
std::span<const TOptionRow<TRenderCommand>> RenderOptionRows();

// The frame sizes --size accepts.
constexpr int32_t SmallestWidth = 320;
constexpr int32_t SmallestHeight = 240;
constexpr int32_t LargestWidth = 3840;
constexpr int32_t LargestHeight = 2160;

// What --help prints.
std::string RenderUsage();
// Where the still image of frame Number goes: the %d of Pattern replaced by Number, padded with
// zeros to N digits for %Nd and %0Nd, and each %% by a %.
std::string StillImageName(const std::string& Pattern, int32_t Number);
