// SPDX-License-Identifier: MIT
#include "system/InstanceMarker.h"

#include "system/HomeFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

// The marker is an advisory lock on a file in the user's home folder, which only this user can
// write: taking the lock is atomic, a second taker learns that it is held, and
// the kernel drops the lock when the holder's process ends, by kill -9 too.

// One place for every session of the user, whether or not a desktop session made /run/user:
// the home folder that HOME names, else the one in the password entry.
std::optional<std::string> InstanceMarkerFolder() {
    const std::string Folder = HomeFolder();
    if (!Folder.empty() && IsPrivateFolder(Folder)) return Folder;
    return {};
}

TInstanceMarker::TInstanceMarker(const std::string& Name) {
    const auto Folder = InstanceMarkerFolder();
    if (!Folder) return;
    const std::string FileName = *Folder + "/." + Name + ".lock";
    FHandle = open(FileName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (FHandle < 0) return;
    if (flock(FHandle, LOCK_EX | LOCK_NB) == 0) return;
    if (errno == EWOULDBLOCK) {
        FAlreadyExisted = true;
        return;
    }
    close(FHandle);
    FHandle = -1;
}

TInstanceMarker::~TInstanceMarker() {
    if (Valid()) close(FHandle);
}
