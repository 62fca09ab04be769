// SPDX-License-Identifier: MIT
// The saver's command line as XScreenSaver hands it over: the first argument stands for
// XSCREENSAVER_WINDOW (unset when empty), the rest for the options.

#include "Arguments.h"

#include "base/Errors.h"
#include "saver/SaverOptions.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::vector<std::string> Arguments = SplitArguments(Data, Size);
    const std::string Window = Arguments.front();
    Arguments.erase(Arguments.begin());
    try {
        const TSaverOptions Options = ParseSaverOptions(Arguments, DesignPositions(), Window.empty() ? nullptr : Window.c_str());
        if (Options.Target == TTarget::GivenWindow && Options.WindowId == 0) std::abort();
    } catch (const Exception&) {
    }
    return 0;
}
