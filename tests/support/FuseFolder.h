// SPDX-License-Identifier: MIT
#pragma once
// A folder seen through a FUSE file system, which, as vfat and many network file systems, has no
// unnamed temporary files (O_TMPFILE): files there are named from the start.

#include <cstdlib>
#include <string>

#include <sys/mount.h>

// Backing shown at MountPoint by bindfs while this lives. Needs bindfs, /dev/fuse and root: check
// Mounted() and skip the test otherwise.
class TFuseFolder {
public:
    TFuseFolder(const std::string& Backing, const std::string& MountPoint) : FMountPoint(MountPoint) {
        FMounted = std::system(("bindfs '" + Backing + "' '" + MountPoint + "' 2>/dev/null").c_str()) == 0;
    }
    ~TFuseFolder() {
        // bindfs ends once its folder is gone.
        if (FMounted) umount2(FMountPoint.c_str(), MNT_DETACH);
    }
    TFuseFolder(const TFuseFolder&) = delete;
    TFuseFolder& operator=(const TFuseFolder&) = delete;

    bool Mounted() const { return FMounted; }

private:
    std::string FMountPoint;
    bool FMounted = false;
};
