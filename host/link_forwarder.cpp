/*
 * Hands a link from one process to another over a local socket. The sending side blocks through
 * connect, write and read, and counts nothing but an "ok" line as success. The listening side
 * gathers the bytes of a connection until a line end, a disconnect, the size limit or the time
 * limit, then answers and emits the link if it passes the check. Buffer and done flag are held by
 * the connection's own handlers, so open connections do not mix.
 */
#include "host/link_forwarder.h"

#include "plugins/app_links/app_links_plugin.h"

#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>

#include <cstdio>

namespace {

void report(const QString &line) {
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

// The link in a message, or empty: valid UTF-8 and a link the initial-link rule accepts.
QString linkOf(const QByteArray &message) {
    // Stateless makes a sequence cut off at the end an error instead of a rest kept for a next
    // call. The assignment to QString runs the decoding, so it has to stand before hasError().
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(message);
    if (decoder.hasError())
        return {};
    return AppLinksPlugin::initialLink({text});
}

} // namespace

QString LinkForwarder::defaultServerName() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/orvanta-links");
}

bool LinkForwarder::offer(const QString &serverName, const QString &link, int timeoutMs) {
    const QByteArray message = link.toUtf8() + '\n';
    // The line end counts towards the limit: a link of 4095 UTF-8 bytes still fits, one of 4096
    // does not.
    if (link.isEmpty() || message.size() > maxMessageBytes)
        return false;
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    // The time limit holds for each wait, not for the whole exchange, so an answer in pieces can
    // take longer than timeoutMs.
    while (!answer.contains('\n') && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    return answer.startsWith("ok\n");
}

LinkForwarder::LinkForwarder(QString serverName, QObject *parent) : QObject(parent), _serverName(std::move(serverName)) {
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&_server, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (_server.hasPendingConnections())
            takeConnection();
    });
}

bool LinkForwarder::listen() {
    if (_server.isListening())
        return true;
    // Listening puts a new socket in the place of whatever the name holds, so a program that
    // still answers there is asked first.
    QLocalSocket probe;
    probe.connectToServer(_serverName);
    if (probe.waitForConnected(500)) {
        report(QStringLiteral("Links: another running program listens on ") + _serverName);
        return false;
    }
    QLocalServer::removeServer(_serverName);
    if (_server.listen(_serverName))
        return true;
    report(QStringLiteral("Links: cannot listen on ") + _serverName + QStringLiteral(": ") + _server.errorString());
    return false;
}

void LinkForwarder::takeConnection() {
    QLocalSocket *socket = _server.nextPendingConnection();
    if (!socket)
        return;
    QPointer<QLocalSocket> guard(socket);
    auto buffer = std::make_shared<QByteArray>();
    auto done = std::make_shared<bool>(false);
    // Line end, disconnect and timer may each call this; the first call wins. The flag is set
    // before disconnectFromServer(), which can emit disconnected and come back in here.
    const auto finish = [this, guard, buffer, done](bool complete) {
        if (*done || !guard)
            return;
        *done = true;
        const qsizetype end = buffer->indexOf('\n');
        const QString link = complete ? linkOf(end < 0 ? *buffer : buffer->left(end)) : QString();
        guard->write(link.isEmpty() ? "no\n" : "ok\n");
        guard->flush();
        guard->disconnectFromServer();
        // Deferred, because this runs inside the socket's own signals. The handlers and the timer
        // have the socket as context and go with it.
        guard->deleteLater();
        if (!link.isEmpty())
            Q_EMIT linkReceived(link);
    };
    connect(socket, &QLocalSocket::readyRead, socket, [guard, buffer, finish] {
        *buffer += guard->readAll();
        const qsizetype end = buffer->indexOf('\n');
        // Same count as in offer(): a line end at index 4095 makes 4096 bytes and passes, at index
        // 4096 it is refused.
        if (end >= 0)
            finish(end + 1 <= maxMessageBytes);
        else if (buffer->size() >= maxMessageBytes)
            finish(false);
    });
    connect(socket, &QLocalSocket::disconnected, socket, [finish] { finish(true); });
    // A client that says nothing is dropped.
    QTimer::singleShot(connectionLimitMs, socket, [finish] { finish(false); });
}
