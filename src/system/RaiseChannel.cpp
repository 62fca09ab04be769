// SPDX-License-Identifier: MIT
#include "system/RaiseChannel.h"

#include "system/HomeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

const std::string RaiseRequest = "raise\n";

namespace {

const mode_t RuntimeFolderMode = 0700;

// TMPDIR, else /tmp, with its links resolved as Qt resolves them.
std::optional<std::string> TemporaryFolder() {
    const char* Variable = std::getenv("TMPDIR");
    std::error_code Failed;
    const auto Folder = std::filesystem::canonical(Variable != nullptr && *Variable != '\0' ? Variable : "/tmp", Failed);
    if (Failed) return {};
    return Folder.string();
}

// Makes Folder when it is missing; true when it is then a folder as Qt requires of its runtime folder.
bool PrivateRuntimeFolder(const std::string& Folder) {
    if (mkdir(Folder.c_str(), RuntimeFolderMode) != 0 && errno != EEXIST) return false;
    // Checked even when just made, as the umask may have taken the owner's rights; a folder or link
    // that someone planted is refused.
    struct stat Info;
    return lstat(Folder.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode) && Info.st_uid == geteuid()
           && (Info.st_mode & 0777) == RuntimeFolderMode;
}

// The folder of the channel, as RaiseChannelName says.
std::optional<std::string> RuntimeFolder() {
    const char* Named = std::getenv("XDG_RUNTIME_DIR");
    if (Named != nullptr && Named[0] == '/' && IsPrivateFolder(Named)) return Named;
    const auto Temporary = TemporaryFolder();
    const std::string User = UserName();
    if (!Temporary || User.empty()) return {};
    const std::string Folder = *Temporary + "/runtime-" + User;
    if (!PrivateRuntimeFolder(Folder)) return {};
    return Folder;
}

} // namespace

std::optional<std::string> RaiseChannelName(const std::string& Name) {
    const auto Folder = RuntimeFolder();
    if (!Folder) return {};
    return *Folder + "/" + Name + ".socket";
}

bool SendRaiseRequest(const std::string& Socket) {
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    if (Socket.size() >= sizeof Address.sun_path) return false;
    std::memcpy(Address.sun_path, Socket.c_str(), Socket.size() + 1);
    // Non-blocking: a listener that accepts nothing makes the connect fail at once instead of waiting.
    const int Connection = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Connection < 0) return false;
    const bool Sent = connect(Connection, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0
                      && IsSameUserPeer(Connection)
                      && send(Connection, RaiseRequest.data(), RaiseRequest.size(), MSG_NOSIGNAL)
                             == static_cast<ssize_t>(RaiseRequest.size());
    close(Connection);
    return Sent;
}

bool IsSameUserPeer(int Connection) {
    ucred Peer{};
    socklen_t Size = sizeof Peer;
    return getsockopt(Connection, SOL_SOCKET, SO_PEERCRED, &Peer, &Size) == 0 && Size == sizeof Peer
           && Peer.uid == getuid();
}
