// SPDX-License-Identifier: MIT
#include "base/Errors.h"

#include <cfenv>

int32_t RoundToInt32(double Value) {
    // nearbyint rounds in the current mode, which is round-to-nearest-even by default.
    const double Rounded = std::nearbyint(Value);
    if (!(Rounded >= INT32_MIN && Rounded <= INT32_MAX)) throw ERangeError();
    return static_cast<int32_t>(Rounded);
}
