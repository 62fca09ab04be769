// SPDX-License-Identifier: MIT
#pragma once
// A tiny file system mounted on a folder, so that writes into it fail as on a full disk.

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

// A tmpfs of Bytes (whole pages) over Folder while it lives. Mounting needs root and a system that
// allows it: check Mounted() and skip the test otherwise.
class TSmallDisk {
public:
    TSmallDisk(const std::string& Folder, unsigned long Bytes) : FFolder(Folder) {
        const std::string Options = "size=" + std::to_string(Bytes);
        FMounted = mount("tmpfs", Folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, Options.c_str()) == 0;
    }
    ~TSmallDisk() {
        if (FMounted) umount2(FFolder.c_str(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return FMounted; }

    // Takes every free byte with a file of its own; true once a write met a full disk.
    bool Fill() const {
        const int Handle = open((FFolder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (Handle < 0) return false;
        static const char Zeros[4096] = {};
        while (write(Handle, Zeros, sizeof Zeros) > 0) {}
        const bool Full = errno == ENOSPC;
        close(Handle);
        return Full;
    }

private:
    std::string FFolder;
    bool FMounted = false;
};
