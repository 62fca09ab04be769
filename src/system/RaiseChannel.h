// SPDX-License-Identifier: MIT
#pragma once
// The channel on which a second start asks the running instance to bring its window forward: a
// local socket in the user's runtime folder, answered only between processes of the same user.

#include <optional>
#include <string>

// The one request the channel carries, whole, then the end of the connection.
extern const std::string RaiseRequest;

// The channel's socket for the named program, in the user's runtime folder: the one XDG_RUNTIME_DIR
// names when it is this user's and no one else may write it; else, as Qt falls back, runtime-USER in
// the temporary folder (TMPDIR with its links resolved, else /tmp), made with mode 0700 when missing
// and used only when it is a folder of this user, not a link, with mode 0700. Nothing when neither
// will do (then no channel is used).
std::optional<std::string> RaiseChannelName(const std::string& Name);

// Hands the request to the process listening at Socket without waiting for it; true when it went
// to a listener of this user. Nothing is sent to a socket of another user, a file or a listener
// whose queue is full.
bool SendRaiseRequest(const std::string& Socket);

// True when the process at the other end of the connected local socket runs as this user.
bool IsSameUserPeer(int Connection);
