#include "ReplacingFile.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t NewFileMode = 0666;  // less the umask, as for any new file
constexpr mode_t AllModeBits = 07777;
constexpr int NameAttempts = 100;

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

// The file the new content will replace (Target, or where its links lead), and its status when it
// exists; raises when the rules forbid replacing it.
std::string ReplacedFile(const std::string& Target, struct stat& Status, bool& Exists) {
    Exists = lstat(Target.c_str(), &Status) == 0;
    if (!Exists) {
        if (errno != ENOENT) Refuse(Target, errno);
        return Target;
    }
    std::string Replaced = Target;
    if (S_ISLNK(Status.st_mode)) {
        // Resolved once: the rename goes over the file itself and the links stay.
        const std::unique_ptr<char, decltype(&free)> Resolved(realpath(Target.c_str(), nullptr), free);
        if (!Resolved) Refuse(Target, errno);
        Replaced = Resolved.get();
        if (lstat(Replaced.c_str(), &Status) != 0) Refuse(Target, errno);
    }
    CheckReplaceable(Target, Status);
    return Replaced;
}

std::string FolderOf(const std::string& Path) {
    const size_t Slash = Path.rfind('/');
    if (Slash == std::string::npos) return ".";
    return Slash == 0 ? "/" : Path.substr(0, Slash);
}

std::string BaseNameOf(const std::string& Path) {
    return Path.substr(Path.rfind('/') + 1);
}

// A name for the temporary file: hidden, beside the file it replaces, apart from other processes'.
std::string TemporaryName(const std::string& Replaced, int Attempt) {
    return FolderOf(Replaced) + "/." + BaseNameOf(Replaced) + "." + std::to_string(getpid()) + "."
           + std::to_string(Attempt);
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
        const std::string Name = TemporaryName(FReplaced, Attempt);
        FHandle = open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NewFileMode);
        if (FHandle >= 0) FTemporary = Name;
        if (FHandle >= 0 || errno != EEXIST) return;
    }
}

// Links the unnamed file into the folder, where the rename can take it.
void TReplacingFile::LinkIntoFolder() {
    const std::string Self = "/proc/self/fd/" + std::to_string(FHandle);
    for (int Attempt = 0; Attempt < NameAttempts; ++Attempt) {
        const std::string Name = TemporaryName(FReplaced, Attempt);
        if (linkat(AT_FDCWD, Self.c_str(), AT_FDCWD, Name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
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
        if (Written < 0 && errno == EINTR) continue;
        if (Written < 0) Refuse(FTarget, errno);
        // A write that takes nothing and gives no reason means the disk has no room left.
        if (Written == 0) Refuse(FTarget, ENOSPC);
        Bytes.remove_prefix(static_cast<size_t>(Written));
    }
}

void TReplacingFile::Commit() {
    if (fsync(FHandle) != 0) Refuse(FTarget, errno);
    if (FTemporary.empty()) LinkIntoFolder();
    const int Handle = FHandle;
    FHandle = -1;
    if (close(Handle) != 0) Refuse(FTarget, errno);
    // What lies at the target may have changed since it was checked.
    struct stat Status {};
    bool Exists = false;
    if (ReplacedFile(FTarget, Status, Exists) != FReplaced) throw EFileNotReplaced(FTarget, "Replaced meanwhile");
    if (rename(FTemporary.c_str(), FReplaced.c_str()) != 0) Refuse(FTarget, errno);
    FCommitted = true;
}
