// SPDX-License-Identifier: MIT
// The renderer's command line: any arguments give options or one of its errors, and options it
// accepts name an output it can write.

#include "Arguments.h"

#include "base/Errors.h"
#include "render/RenderOptions.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TRenderOptions Options;
    try {
        Options = ParseRenderOptions(SplitArguments(Data, Size), DesignPositions());
    } catch (const Exception&) {
        return 0;
    }
    if (Options.Help || Options.Version) return 0;
    if (Options.FrameCount < 1 || Options.Output.empty()) std::abort();
    if (Options.Format->Kind == TOutputKind::Png && StillImageName(Options.Output, 1) == StillImageName(Options.Output, 2))
        std::abort();
    return 0;
}
