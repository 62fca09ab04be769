// SPDX-License-Identifier: MIT
#include "system/RaiseChannel.h"

#include "system/HomeFolder.h"

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

const std::string RaiseRequest = "raise\n";

std::optional<std::string> RaiseChannelName(const std::string& Name) {
    const char* Folder = std::getenv("XDG_RUNTIME_DIR");
    if (Folder == nullptr || Folder[0] != '/' || !IsPrivateFolder(Folder)) return {};
    return std::string(Folder) + "/" + Name + ".socket";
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
