// SPDX-License-Identifier: MIT
#pragma once
// A named marker that shows whether another process of the same user holds it.

#include <optional>
#include <string>

// Creates the marker, or opens it when another process already holds it. The
// system releases it when the holding process ends, however it ends.
class TInstanceMarker {
public:
    explicit TInstanceMarker(const std::string& Name);
    ~TInstanceMarker();
    TInstanceMarker(const TInstanceMarker&) = delete;
    TInstanceMarker& operator=(const TInstanceMarker&) = delete;

    // False when the marker could not be made at all.
    bool Valid() const { return FHandle >= 0; }
    // True when another process held the marker at the moment this one opened it.
    bool AlreadyExisted() const { return FAlreadyExisted; }

private:
    int FHandle = -1;
    bool FAlreadyExisted = false;
};

// The folder that holds the markers: the home folder named by HOME, else the password entry's,
// when only this user can write it; nothing otherwise (then no marker is made and nothing is refused).
std::optional<std::string> InstanceMarkerFolder();
