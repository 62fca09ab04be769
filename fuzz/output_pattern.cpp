// SPDX-License-Identifier: MIT
// An output name: refused with a message, or, for still images, a pattern that gives every frame
// a name of its own that carries its number.

#include "base/Errors.h"
#include "render/RenderOptions.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Output(reinterpret_cast<const char*>(Data), Size);
    TRenderOptions Options;
    try {
        Options = ParseRenderOptions({Output}, DesignPositions());
    } catch (const Exception&) {
        return 0;
    }
    if (Options.Format->Kind != TOutputKind::Png) return 0;
    std::string Previous;
    for (const int32_t Number : {1, 2, 10, 2147483647}) {
        const std::string Name = StillImageName(Output, Number);
        if (Name == Previous || Name.find(std::to_string(Number)) == std::string::npos) std::abort();
        Previous = Name;
    }
    return 0;
}
