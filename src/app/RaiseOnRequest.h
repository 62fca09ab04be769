// SPDX-License-Identifier: MIT
#pragma once
// How the running instance answers a second start: its window comes forward.

#include <QLocalServer>

#include <optional>
#include <string>

class QLocalSocket;
class QWidget;

// Brings the window back from an icon, raises it and asks for the focus, which the window system
// may give or not.
void BringForward(QWidget& Window);

// While it lives, the raise request on the channel Socket brings Window forward. Nothing else
// does: a connection is read no further than the request's length, closed once it sends anything
// else and after a second at most; one of another user, and one beyond the few served at a time,
// is closed unread. Without a channel (no Socket, or one that cannot be made) nothing else changes.
class TRaiseOnRequest {
public:
    TRaiseOnRequest(QWidget& Window, const std::optional<std::string>& Socket);
    TRaiseOnRequest(const TRaiseOnRequest&) = delete;
    TRaiseOnRequest& operator=(const TRaiseOnRequest&) = delete;

private:
    void AcceptConnections();
    void Serve(QLocalSocket* Client);

    QWidget& FWindow;
    QLocalServer FServer;
    int FClients = 0;
};
