// SPDX-License-Identifier: MIT
#include "app/RaiseOnRequest.h"

#include "ui/Application.h"
#include "system/RaiseChannel.h"

#include <QByteArray>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

// Connections served at a time: a flood of them cannot take every file handle of the program.
const int MaxClients = 8;
// A connection must have sent its request and ended within this time (ms).
const int ClientTimeLimit = 1000;

const QByteArray Request = QByteArray::fromStdString(RaiseRequest);

} // namespace

void BringForward(QWidget& Window) {
    Window.setWindowState(Window.windowState() & ~Qt::WindowMinimized);
    Window.show();
    Window.raise();
    Window.activateWindow();
}

TRaiseOnRequest::TRaiseOnRequest(QWidget& Window, const std::optional<std::string>& Socket) : FWindow(Window) {
    if (!Socket) return;
    const QString Name = QString::fromStdString(*Socket);
    // This instance holds the single-instance marker: whatever sits at the name was left by one
    // that was killed, or is junk.
    QLocalServer::removeServer(Name);
    FServer.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&FServer, &QLocalServer::newConnection, &FServer, [this] { AcceptConnections(); });
    FServer.listen(Name);
}

void TRaiseOnRequest::AcceptConnections() {
    while (QLocalSocket* Client = FServer.nextPendingConnection()) {
        if (FClients < MaxClients && IsSameUserPeer(static_cast<int>(Client->socketDescriptor()))) {
            Serve(Client);
        } else {
            Client->abort();
            Client->deleteLater();
        }
    }
}

void TRaiseOnRequest::Serve(QLocalSocket* Client) {
    ++FClients;
    QObject::connect(Client, &QObject::destroyed, &FServer, [this] { --FClients; });
    Client->setReadBufferSize(Request.size() + 1);
    auto Received = std::make_shared<QByteArray>();
    // Reads no more than the request and one byte beyond it, and stops at the first byte that differs.
    QObject::connect(Client, &QLocalSocket::readyRead, Client, [Client, Received] {
        Received->append(Client->read(Request.size() + 1 - Received->size()));
        if (!Request.startsWith(*Received)) Client->abort();
    });
    // The request counts once the client has ended the connection after it.
    QObject::connect(Client, &QLocalSocket::disconnected, Client, [this, Client, Received] {
        Client->deleteLater();
        if (*Received == Request) RunHandler([this] { BringForward(FWindow); });
    });
    QTimer::singleShot(ClientTimeLimit, Client, [Client, Received] {
        Received->clear();
        Client->abort();
    });
}
