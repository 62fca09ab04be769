// SPDX-License-Identifier: MIT
#include "system/ReplacingFile.h"

#include "system/StopSignals.h"

#include <cerrno>
#include <climits>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t NewFileMode = 0666;  // less the umask, as for any new file
constexpr mode_t AllModeBits = 07777;
constexpr int NameAttempts = 100;
constexpr int LinkHops = 40;  // as many as the system follows in one path
constexpr size_t KeptNameLength = 64;
constexpr size_t RandomLetters = 10;
constexpr std::string_view NameLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string SystemReason(int Error) {
    return std::system_category().message(Error);
}

[[noreturn]] void Refuse(const std::string& FileName, int Error) {
    throw EFileNotReplaced(FileName, SystemReason(Error));
}

// Raises unless the file may be replaced: a regular file of the running user that it may write.
void CheckReplaceable(const std::string& FileName, const struct stat& Status) {
    if (S_ISDIR(Status.st_mode)) Refuse(FileName, EISDIR);
    if (!S_ISREG(Status.st_mode)) throw EFileNotReplaced(FileName, "Not a regular file");
    if (Status.st_uid != geteuid()) throw EFileNotReplaced(FileName, "Owned by another user");
    // Root passes every access check, so the owner's write bit decides.
    if ((Status.st_mode & S_IWUSR) == 0) throw EFileNotReplaced(FileName, "Read-only file");
}

std::string FolderOf(const std::string& Path) {
    const size_t Slash = Path.rfind('/');
    if (Slash == std::string::npos) return ".";
    return Slash == 0 ? "/" : Path.substr(0, Slash);
}

std::string BaseNameOf(const std::string& Path) {
    return Path.substr(Path.rfind('/') + 1);
}

// What the link at Path names, as a path from where the link lies.
std::string LinkText(const std::string& Path, const std::string& Target) {
    std::string Text(PATH_MAX, '\0');
    const ssize_t Length = readlink(Path.c_str(), Text.data(), Text.size());
    if (Length < 0) Refuse(Target, errno);
    Text.resize(static_cast<size_t>(Length));
    return Text.starts_with('/') ? Text : FolderOf(Path) + "/" + Text;
}

// The file the new content will replace (Target, or where its links lead), and its status when it
// exists; raises when the rules forbid replacing it. Links are followed one at a time, and only
// the running user's own: a link someone else made, in a folder such as /tmp, could lead to any
// of the user's files.
std::string ReplacedFile(const std::string& Target, struct stat& Status, bool& Exists) {
    std::string Replaced = Target;
    for (int Hop = 0;; ++Hop) {
        Exists = lstat(Replaced.c_str(), &Status) == 0;
        if (!Exists) {
            // A link that leads nowhere is refused rather than followed into a new file.
            if (errno != ENOENT || Replaced != Target) Refuse(Target, errno);
            return Target;
        }
        if (!S_ISLNK(Status.st_mode)) break;
        if (Status.st_uid != geteuid()) throw EFileNotReplaced(Target, "Owned by another user");
        if (Hop == LinkHops) Refuse(Target, ELOOP);
        Replaced = LinkText(Replaced, Target);
    }
    CheckReplaceable(Target, Status);
    return Replaced;
}

// A name for the temporary file, hidden beside the file it replaces: the start of that file's
// name, short enough for any file system, and letters no other user can guess to plant a link at.
std::string TemporaryName(const std::string& Replaced) {
    unsigned char Random[RandomLetters];
    if (getentropy(Random, sizeof Random) != 0) throw EFileNotReplaced(Replaced, SystemReason(errno));
    std::string Name = FolderOf(Replaced) + "/." + BaseNameOf(Replaced).substr(0, KeptNameLength) + ".";
    for (const unsigned char Byte : Random) Name += NameLetters[Byte % NameLetters.size()];
    return Name;
}

} // namespace

TReplacingFile::TReplacingFile(const std::string& Target) : FTarget(Target) {
    struct stat Status {};
    bool Exists = false;
    FReplaced = ReplacedFile(Target, Status, Exists);
    // An unnamed file leaves nothing behind when the process dies before Commit.
    FHandle = open(FolderOf(FReplaced).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, NewFileMode);
    // Some file systems have no unnamed files; kernels before them take the flag for a folder.
    if (FHandle < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) CreateNamed();
    if (FHandle < 0) Refuse(Target, errno);
    // The new file takes the old one's group and mode; the group first, as a change of owner
    // clears the set-id bits.
    if (Exists && (fchown(FHandle, static_cast<uid_t>(-1), Status.st_gid) != 0
                   || fchmod(FHandle, Status.st_mode & AllModeBits) != 0)) {
        const int Error = errno;
        Discard();
        Refuse(Target, Error);
    }
}

TReplacingFile::~TReplacingFile() {
    Discard();
}

void TReplacingFile::Discard() {
    if (FHandle >= 0) close(FHandle);
    FHandle = -1;
    if (!FCommitted && !FTemporary.empty()) unlink(FTemporary.c_str());
    FTemporary.clear();
}

// For file systems without unnamed files.
void TReplacingFile::CreateNamed() {
    for (int Attempt = 0; Attempt < NameAttempts; ++Attempt) {
        const std::string Name = TemporaryName(FReplaced);
        FHandle = open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NewFileMode);
        if (FHandle >= 0) FTemporary = Name;
        if (FHandle >= 0 || errno != EEXIST) return;
    }
}

// Gives the unnamed file the name Name; false, with errno set, when the system refuses.
bool TReplacingFile::LinkAs(const std::string& Name) const {
    const std::string Self = "/proc/self/fd/" + std::to_string(FHandle);
    return linkat(AT_FDCWD, Self.c_str(), AT_FDCWD, Name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Links the unnamed file into the folder, where the rename can take it.
void TReplacingFile::LinkIntoFolder() {
    for (int Attempt = 0; Attempt < NameAttempts; ++Attempt) {
        const std::string Name = TemporaryName(FReplaced);
        if (LinkAs(Name)) {
            FTemporary = Name;
            return;
        }
        if (errno != EEXIST) break;
    }
    Refuse(FTarget, errno);
}

void TReplacingFile::Write(std::string_view Bytes) {
    while (!Bytes.empty()) {
        const ssize_t Written = write(FHandle, Bytes.data(), Bytes.size());
        if (Written < 0 && errno == EINTR && !StopRequested()) continue;
        if (Written < 0) Refuse(FTarget, errno);
        // A write that takes nothing and gives no reason means the disk has no room left.
        if (Written == 0) Refuse(FTarget, ENOSPC);
        Bytes.remove_prefix(static_cast<size_t>(Written));
    }
}

void TReplacingFile::StartFlush() {
    // Only a head start: Commit's fsync waits for the rest and reports what fails.
    sync_file_range(FHandle, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void TReplacingFile::Commit() {
    if (fsync(FHandle) != 0) Refuse(FTarget, errno);
    // What lies at the target may have changed since it was checked.
    struct stat Status {};
    bool Exists = false;
    if (ReplacedFile(FTarget, Status, Exists) != FReplaced) throw EFileNotReplaced(FTarget, "Replaced meanwhile");
    if (FTemporary.empty() && !Exists) {
        // A new file takes its name in one step, so no kill can leave a temporary name behind.
        if (!LinkAs(FReplaced)) {
            if (errno == EEXIST) throw EFileNotReplaced(FTarget, "Replaced meanwhile");
            Refuse(FTarget, errno);
        }
        FCommitted = true;
        return;
    }
    // Named only for the rename that follows at once, so that a kill in between leaves next to nothing.
    if (FTemporary.empty()) LinkIntoFolder();
    if (rename(FTemporary.c_str(), FReplaced.c_str()) != 0) Refuse(FTarget, errno);
    FCommitted = true;
}
