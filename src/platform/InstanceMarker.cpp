#include "InstanceMarker.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The marker is an advisory lock on a file in a folder that only this user can
// write: taking the lock is atomic, a second taker learns that it is held, and
// the kernel drops the lock when the holder's process ends, by kill -9 too.

namespace {

bool IsPrivateFolder(const std::string& Folder) {
    struct stat Info;
    return stat(Folder.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode) && Info.st_uid == getuid()
           && (Info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<std::string> HomeFolder() {
    std::vector<char> Buffer(16384);
    passwd Entry;
    passwd* Found = nullptr;
    if (getpwuid_r(getuid(), &Entry, Buffer.data(), Buffer.size(), &Found) != 0 || Found == nullptr) return {};
    return std::string(Found->pw_dir);
}

// The user's runtime folder of the desktop session, else the home folder.
std::optional<std::string> PrivateFolder() {
    const std::string RuntimeFolder = "/run/user/" + std::to_string(getuid());
    if (IsPrivateFolder(RuntimeFolder)) return RuntimeFolder;
    const auto Home = HomeFolder();
    if (Home && IsPrivateFolder(*Home)) return Home;
    return {};
}

} // namespace

TInstanceMarker::TInstanceMarker(const std::string& Name) {
    const auto Folder = PrivateFolder();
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
