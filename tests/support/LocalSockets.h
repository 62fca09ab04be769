// SPDX-License-Identifier: MIT
#pragma once
// Local sockets as the channel tests need them: a listener at a name, made by this user or by
// another, and a client that connects, writes and learns when the other end has closed.

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// A socket handle closed with its owner; -1 when there is none.
class TSocket {
public:
    explicit TSocket(int Handle = -1) : FHandle(Handle) {}
    ~TSocket() {
        if (FHandle >= 0) close(FHandle);
    }
    TSocket(TSocket&& Other) noexcept : FHandle(std::exchange(Other.FHandle, -1)) {}
    TSocket& operator=(TSocket&& Other) noexcept {
        std::swap(FHandle, Other.FHandle);
        return *this;
    }

    int Handle() const { return FHandle; }
    bool Valid() const { return FHandle >= 0; }

private:
    int FHandle;
};

inline sockaddr_un LocalAddress(const std::string& Name) {
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    std::strncpy(Address.sun_path, Name.c_str(), sizeof Address.sun_path - 1);
    return Address;
}

// A socket of Type bound to Name, not listening yet.
inline TSocket BoundSocket(const std::string& Name, int Type = SOCK_STREAM) {
    TSocket Socket(socket(AF_UNIX, Type | SOCK_CLOEXEC, 0));
    const sockaddr_un Address = LocalAddress(Name);
    if (bind(Socket.Handle(), reinterpret_cast<const sockaddr*>(&Address), sizeof Address) != 0) return TSocket();
    return Socket;
}

// Starts listening on Socket in a child that runs as Uid: a peer that connects learns the user of
// the process that listened. True when the child could.
inline bool ListenAsUser(const TSocket& Socket, uid_t Uid, gid_t Gid, int Backlog) {
    const pid_t Child = fork();
    if (Child == 0) _exit(setgid(Gid) == 0 && setuid(Uid) == 0 && listen(Socket.Handle(), Backlog) == 0 ? 0 : 1);
    int Status = 0;
    return Child > 0 && waitpid(Child, &Status, 0) == Child && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

// A connection to Name, made without waiting; invalid when refused.
inline TSocket ConnectTo(const std::string& Name) {
    TSocket Socket(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const sockaddr_un Address = LocalAddress(Name);
    if (connect(Socket.Handle(), reinterpret_cast<const sockaddr*>(&Address), sizeof Address) != 0) return TSocket();
    return Socket;
}

// Sends as much of Bytes as the connection takes without waiting, then ends the sending side.
inline void SendAndEnd(const TSocket& Connection, const std::string& Bytes) {
    [[maybe_unused]] const ssize_t Sent = send(Connection.Handle(), Bytes.data(), Bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(Connection.Handle(), SHUT_WR);
}

// True once the other end has closed the connection, or reset it.
inline bool PeerClosed(const TSocket& Connection) {
    char Byte;
    const ssize_t Read = recv(Connection.Handle(), &Byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return Read == 0 || (Read < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Everything a connection accepted on Listener received until its end; empty when none waits.
inline std::string ReceivedByNextConnection(const TSocket& Listener) {
    const TSocket Connection(accept4(Listener.Handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    std::string Received;
    char Bytes[256];
    ssize_t Read;
    while (Connection.Valid() && (Read = recv(Connection.Handle(), Bytes, sizeof Bytes, 0)) > 0) Received.append(Bytes, Read);
    return Received;
}
