// SPDX-License-Identifier: MIT
#include "app/Globals.h"

#include "system/InstanceMarker.h"

#include <memory>

namespace {

// Held open until the program ends; closing it frees the name for the next instance.
std::unique_ptr<TInstanceMarker> InstanceMarker;

} // namespace

bool IsAlreadyRunning(const std::string& SemaphoreName) {
    InstanceMarker = std::make_unique<TInstanceMarker>(SemaphoreName);
    return InstanceMarker->Valid() && InstanceMarker->AlreadyExisted();
}
