// SPDX-License-Identifier: MIT
#include "system/WholeFile.h"

#include "system/FileDescriptor.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t ReadChunk = 64 * 1024;

std::string SystemReason(int Error) {
    return std::system_category().message(Error);
}

// Why the file with Status is no file to read, or nothing.
std::string UnreadableReason(const struct stat& Status, off_t Largest) {
    if (S_ISDIR(Status.st_mode)) return SystemReason(EISDIR);
    if (!S_ISREG(Status.st_mode)) return "Not a regular file";
    if (Status.st_size > Largest) return SystemReason(EFBIG);
    return {};
}

// The rest of the open file, of about Size bytes; nothing, with Failure saying why, when a read
// fails or the text grows past Largest.
std::optional<std::string> ReadToEnd(int Handle, off_t Size, off_t Largest, std::string& Failure) {
    std::string Text;
    // Room for the whole file at once: growing by doubling would hold two copies on the way.
    Text.reserve(static_cast<size_t>(Size));
    char Buffer[ReadChunk];
    for (;;) {
        const ssize_t Count = read(Handle, Buffer, sizeof Buffer);
        if (Count < 0 && errno == EINTR) continue;
        if (Count < 0) {
            Failure = SystemReason(errno);
            return std::nullopt;
        }
        if (Count == 0) return Text;
        Text.append(Buffer, static_cast<size_t>(Count));
        // A file still growing past the limit is not the file it claimed to be.
        if (std::cmp_greater(Text.size(), Largest)) {
            Failure = SystemReason(EFBIG);
            return std::nullopt;
        }
    }
}

} // namespace

std::optional<std::string> ReadWholeFile(const std::string& Path, off_t Largest, std::string& Failure) {
    struct stat Status {};
    if (stat(Path.c_str(), &Status) != 0) {
        const int Error = errno;
        Failure = SystemReason(Error);
        return Error == ENOENT ? std::optional<std::string>("") : std::nullopt;
    }
    Failure = UnreadableReason(Status, Largest);
    if (!Failure.empty()) return std::nullopt;
    // Checked again on the open file: the name may have changed hands in between.
    const TDescriptor File(open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (File.Get() < 0 || fstat(File.Get(), &Status) != 0) {
        Failure = SystemReason(errno);
        return std::nullopt;
    }
    Failure = UnreadableReason(Status, Largest);
    if (!Failure.empty()) return std::nullopt;
    return ReadToEnd(File.Get(), Status.st_size, Largest, Failure);
}
