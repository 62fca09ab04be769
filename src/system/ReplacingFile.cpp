// SPDX-License-Identifier: MIT
#include "system/ReplacingFile.h"

#include "system/FileDescriptor.h"
#include "system/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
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
// Names a temporary file as this program's: what a killed run leaves says whose it is.
constexpr std::string_view PartialTag = ".tumblewisp-partial-";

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

TDescriptor OpenFolder(const char* Path, const std::string& Target) {
    TDescriptor Folder(open(Path, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!Folder) Refuse(Target, errno);
    return Folder;
}

// The parts of Path between its slashes; a path that ends in a slash ends in ".", which only a
// folder answers to.
std::deque<std::string> PartsOf(const std::string& Path) {
    std::deque<std::string> Parts;
    for (size_t Start = 0; Start < Path.size();) {
        const size_t End = std::min(Path.find('/', Start), Path.size());
        if (End > Start) Parts.push_back(Path.substr(Start, End - Start));
        Start = End + 1;
    }
    if (Parts.empty() || Path.ends_with('/')) Parts.emplace_back(".");
    return Parts;
}

// A sticky folder that others than its owner may write, such as /tmp: anyone may put a link in it.
bool IsSharedFolder(int Folder) {
    struct stat Status {};
    return fstat(Folder, &Status) == 0 && (Status.st_mode & S_ISVTX) != 0 && (Status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// What the link open as Link says, read from that link, the one checked.
std::string LinkText(int Link, const std::string& Target) {
    std::string Text(PATH_MAX, '\0');
    const ssize_t Length = readlinkat(Link, "", Text.data(), Text.size());
    if (Length < 0) Refuse(Target, errno);
    Text.resize(static_cast<size_t>(Length));
    return Text;
}

// Where the new file goes: the folder, open, and the name in it, with the status of the file
// there when there is one.
struct TPlace {
    TDescriptor Folder;
    std::string Name;
    std::optional<struct stat> Existing;
};

// Opens the target's name one part at a time, each inside the folder opened before it and without
// following a link, so that what is checked is what is used; raises when the rules forbid
// replacing the file. A link is followed only when the running user owns it or, on the way to the
// last part, when it lies in a folder that is not shared: someone else's link in /tmp could lead to
// any of the user's files.
TPlace PlaceOf(const std::string& Target) {
    if (Target.empty()) Refuse(Target, ENOENT);
    TPlace Place{OpenFolder(Target.starts_with('/') ? "/" : ".", Target), "", std::nullopt};
    std::deque<std::string> Parts = PartsOf(Target);
    bool LastFromLink = false;
    for (int Hop = 0;;) {
        Place.Name = std::move(Parts.front());
        Parts.pop_front();
        const bool Last = Parts.empty();
        TDescriptor Entry(openat(Place.Folder.Get(), Place.Name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!Entry) {
            // A link that leads nowhere is refused rather than followed into a new file.
            if (errno != ENOENT || !Last || LastFromLink) Refuse(Target, errno);
            return Place;
        }
        struct stat Status {};
        if (fstat(Entry.Get(), &Status) != 0) Refuse(Target, errno);
        if (S_ISLNK(Status.st_mode)) {
            if (Status.st_uid != geteuid() && (Last || IsSharedFolder(Place.Folder.Get())))
                throw EFileNotReplaced(Target, "Owned by another user");
            if (++Hop > LinkHops) Refuse(Target, ELOOP);
            const std::string Text = LinkText(Entry.Get(), Target);
            const std::deque<std::string> Inner = PartsOf(Text);
            Parts.insert(Parts.begin(), Inner.begin(), Inner.end());
            if (Text.starts_with('/')) Place.Folder = OpenFolder("/", Target);
            LastFromLink = LastFromLink || Last;
            continue;
        }
        if (Last) {
            CheckReplaceable(Target, Status);
            Place.Existing = Status;
            return Place;
        }
        if (!S_ISDIR(Status.st_mode)) Refuse(Target, ENOTDIR);
        Place.Folder = std::move(Entry);
    }
}

// A name for the temporary file, hidden beside the file it replaces: the start of that file's
// name, short enough for any file system, a tag that says whose it is, and letters no other user
// can guess to plant a link at.
std::string PartialName(const std::string& Replaced, const std::string& Target) {
    unsigned char Random[RandomLetters];
    if (getentropy(Random, sizeof Random) != 0) Refuse(Target, errno);
    std::string Name = "." + Replaced.substr(0, KeptNameLength) + std::string(PartialTag);
    for (const unsigned char Byte : Random) Name += NameLetters[Byte % NameLetters.size()];
    return Name;
}

bool IsPartialName(std::string_view Name) {
    const size_t TagAt = Name.size() - std::min(Name.size(), PartialTag.size() + RandomLetters);
    return Name.starts_with('.') && TagAt > 0 && Name.substr(TagAt, PartialTag.size()) == PartialTag
           && Name.find_first_not_of(NameLetters, TagAt + PartialTag.size()) == std::string_view::npos;
}

// A lock on the whole file for as long as this descriptor is open: the writer of a temporary file
// holds one for writing, so that a run that finds the file unheld knows its writer is gone.
bool LockWhole(int Handle, short Type) {
    struct flock Lock {};
    Lock.l_type = Type;
    Lock.l_whence = SEEK_SET;
    return fcntl(Handle, F_OFD_SETLK, &Lock) == 0;
}

bool SameFile(const struct stat& One, const struct stat& Other) {
    return One.st_dev == Other.st_dev && One.st_ino == Other.st_ino;
}

// Whether Name in Folder is still the file open as Handle.
bool StillNamed(int Folder, const std::string& Name, int Handle) {
    struct stat Named {}, Open {};
    return fstatat(Folder, Name.c_str(), &Named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(Handle, &Open) == 0
           && SameFile(Named, Open);
}

// Removes Name from Folder when it is a regular file of the running user that no one holds
// locked: one whose writer died.
void RemoveIfStale(int Folder, const std::string& Name) {
    struct stat Status {};
    if (fstatat(Folder, Name.c_str(), &Status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(Status.st_mode)
        || Status.st_uid != geteuid())
        return;
    const TDescriptor File(openat(Folder, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // Held for writing, it is a live run's; on a file system without locks nothing can tell.
    if (!File || !LockWhole(File.Get(), F_RDLCK)) return;
    if (StillNamed(Folder, Name, File.Get())) unlinkat(Folder, Name.c_str(), 0);
}

// Rids Folder of the partial files that runs of the running user left when killed, the first time
// this process names a temporary file in it.
void RemoveStalePartials(int Folder) {
    static std::mutex Mutex;
    static std::set<std::pair<dev_t, ino_t>> Done;
    struct stat Status {};
    if (fstat(Folder, &Status) != 0) return;
    {
        const std::lock_guard Lock(Mutex);
        if (!Done.insert({Status.st_dev, Status.st_ino}).second) return;
    }
    // A folder that may not be listed keeps what it holds.
    const int Listing = openat(Folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Listing < 0) return;
    DIR* Entries = fdopendir(Listing);
    if (Entries == nullptr) {
        close(Listing);
        return;
    }
    std::vector<std::string> Partials;
    while (const dirent* Entry = readdir(Entries))
        if (IsPartialName(Entry->d_name)) Partials.emplace_back(Entry->d_name);
    closedir(Entries);
    for (const std::string& Name : Partials) RemoveIfStale(Folder, Name);
}

} // namespace

TReplacingFile::TReplacingFile(const std::string& Target) : FTarget(Target) {
    try {
        Open();
    } catch (...) {
        Discard();
        throw;
    }
}

void TReplacingFile::Open() {
    TPlace Place = PlaceOf(FTarget);
    FFolder = Place.Folder.Release();
    FName = Place.Name;
    // An unnamed file leaves nothing behind when the process dies before Commit.
    FHandle = openat(FFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, NewFileMode);
    if (FHandle >= 0) LockWhole(FHandle, F_WRLCK);
    // Some file systems have no unnamed files; kernels before them take the flag for a folder.
    if (FHandle < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) CreateNamed();
    if (FHandle < 0) Refuse(FTarget, errno);
    // The new file takes the old one's group and mode; the group first, as a change of owner
    // clears the set-id bits.
    if (const auto& Old = Place.Existing; Old && (fchown(FHandle, static_cast<uid_t>(-1), Old->st_gid) != 0
                                                  || fchmod(FHandle, Old->st_mode & AllModeBits) != 0))
        Refuse(FTarget, errno);
}

TReplacingFile::~TReplacingFile() {
    Discard();
}

void TReplacingFile::Discard() {
    if (!FCommitted && !FTemporary.empty()) unlinkat(FFolder, FTemporary.c_str(), 0);
    FTemporary.clear();
    if (FHandle >= 0) close(FHandle);
    FHandle = -1;
    if (FFolder >= 0) close(FFolder);
    FFolder = -1;
}

// For file systems without unnamed files: named at once, and locked before its name is trusted.
void TReplacingFile::CreateNamed() {
    RemoveStalePartials(FFolder);
    for (int Attempt = 0; Attempt < NameAttempts; ++Attempt) {
        const std::string Name = PartialName(FName, FTarget);
        const int Handle = openat(FFolder, Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NewFileMode);
        if (Handle < 0 && errno == EEXIST) continue;
        if (Handle < 0) return;
        // A run clearing stale files may have taken it before the lock: it removes it, and
        // another name is tried. A file system without locks has no such runs.
        const bool Taken = !LockWhole(Handle, F_WRLCK) && (errno == EAGAIN || errno == EACCES);
        if (!Taken && StillNamed(FFolder, Name, Handle)) {
            FHandle = Handle;
            FTemporary = Name;
            return;
        }
        close(Handle);
    }
    errno = EEXIST;
}

// Gives the unnamed file the name Name in the folder; false, with errno set, when the system refuses.
bool TReplacingFile::LinkAs(const std::string& Name) const {
    const std::string Self = "/proc/self/fd/" + std::to_string(FHandle);
    return linkat(AT_FDCWD, Self.c_str(), FFolder, Name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Links the unnamed file into the folder, where the rename can take it.
void TReplacingFile::LinkIntoFolder() {
    for (int Attempt = 0; Attempt < NameAttempts; ++Attempt) {
        const std::string Name = PartialName(FName, FTarget);
        if (LinkAs(Name)) {
            FTemporary = Name;
            return;
        }
        if (errno != EEXIST) break;
    }
    Refuse(FTarget, errno);
}

void TReplacingFile::Write(std::string_view Bytes) {
    if (!WriteAll(FHandle, {reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size()})) Refuse(FTarget, errno);
}

void TReplacingFile::StartFlush() {
    // Only a head start: Commit's fsync waits for the rest and reports what fails.
    sync_file_range(FHandle, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void TReplacingFile::Commit() {
    if (fsync(FHandle) != 0) Refuse(FTarget, errno);
    // What lies at the name may have changed since it was checked.
    struct stat Status {};
    const bool Exists = fstatat(FFolder, FName.c_str(), &Status, AT_SYMLINK_NOFOLLOW) == 0;
    if (Exists && S_ISLNK(Status.st_mode)) throw EFileNotReplaced(FTarget, "Replaced meanwhile");
    if (Exists) CheckReplaceable(FTarget, Status);
    if (FTemporary.empty() && !Exists) {
        // A new file takes its name in one step, so no kill can leave a temporary name behind.
        if (!LinkAs(FName)) {
            if (errno == EEXIST) throw EFileNotReplaced(FTarget, "Replaced meanwhile");
            Refuse(FTarget, errno);
        }
        FCommitted = true;
        return;
    }
    // Named only for the rename that follows at once, so that a kill in between leaves next to nothing.
    if (FTemporary.empty()) LinkIntoFolder();
    if (renameat(FFolder, FTemporary.c_str(), FFolder, FName.c_str()) != 0) Refuse(FTarget, errno);
    FCommitted = true;
}
