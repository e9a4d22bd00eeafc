#include "tcp_proxy.h"

#include <QTcpSocket>
#include <QTimer>

namespace testing_support {

namespace {

// The first line of a chunk that starts an HTTP request ("POST /rest/v1/... HTTP/1.1"), else empty: the
// rest of a body, or a websocket frame after the upgrade.
QByteArray requestLine(const QByteArray &bytes) {
    static const QByteArray methods[] = {"GET ", "POST ", "PATCH ", "PUT ", "DELETE ", "HEAD ", "OPTIONS "};
    for (const QByteArray &method : methods) {
        if (bytes.startsWith(method)) {
            const qsizetype end = bytes.indexOf("\r\n");
            return end < 0 ? bytes : bytes.left(end);
        }
    }
    return {};
}

} // namespace

TcpProxy::TcpProxy(QHostAddress upstreamHost, quint16 upstreamPort)
    : _upstreamHost(std::move(upstreamHost)), _upstreamPort(upstreamPort) {
    connect(&_server, &QTcpServer::newConnection, this, &TcpProxy::onConnection);
}

TcpProxy::~TcpProxy() {
    stop();
}

bool TcpProxy::start(quint16 port) {
    if (!_server.listen(QHostAddress::LocalHost, port))
        return false;
    _port = _server.serverPort();
    return true;
}

void TcpProxy::stop() {
    _server.close();
    for (const Pair &pair : std::as_const(_pairs)) {
        if (pair.client)
            pair.client->abort();
        if (pair.upstream)
            pair.upstream->abort();
    }
    _pairs.clear();
}

void TcpProxy::setAnswerFault(AnswerFault fault, int delayMs) {
    _fault = fault;
    _delayMs = delayMs;
}

void TcpProxy::releaseHeld() {
    for (Pair &pair : _pairs) {
        if (pair.client && !pair.held.isEmpty())
            pair.client->write(pair.held);
        pair.held.clear();
        if (pair.fault == AnswerFault::Hold)
            pair.fault = AnswerFault::None;
    }
}

TcpProxy::Pair *TcpProxy::pairOf(const QTcpSocket *socket) {
    for (Pair &pair : _pairs) {
        if (pair.client == socket || pair.upstream == socket)
            return &pair;
    }
    return nullptr;
}

void TcpProxy::passRequest(Pair &pair, const QByteArray &bytes) {
    const QByteArray line = requestLine(bytes);
    if (!line.isEmpty()) {
        const bool hit = _fault != AnswerFault::None && (_match.isEmpty() || line.contains(_match));
        pair.fault = hit ? _fault : AnswerFault::None;
        pair.delayMs = _delayMs;
        if (hit)
            ++_faulted;
    }
    pair.upstream->write(bytes);
}

void TcpProxy::passAnswer(Pair &pair) {
    const QByteArray bytes = pair.upstream->readAll();
    QPointer<QTcpSocket> client = pair.client;
    if (!client)
        return;
    switch (pair.fault) {
    case AnswerFault::None:
        client->write(bytes);
        break;
    case AnswerFault::Hold:
        pair.held += bytes;
        break;
    case AnswerFault::Cut:
        client->abort();
        break;
    case AnswerFault::Slow:
        // Same delay for every chunk of a connection, so the timers keep the chunks in order.
        QTimer::singleShot(pair.delayMs, client, [client, bytes] {
            if (client)
                client->write(bytes);
        });
        break;
    }
}

void TcpProxy::onConnection() {
    while (QTcpSocket *client = _server.nextPendingConnection()) {
        ++_seen;
        client->setParent(this);
        auto *upstream = new QTcpSocket(this);
        // Forget the pairs whose sockets are both gone, so the list stays as long as the open connections.
        _pairs.removeIf([](const Pair &pair) { return !pair.client && !pair.upstream; });
        _pairs.append(Pair{client, upstream});
        upstream->connectToHost(_upstreamHost, _upstreamPort);

        connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream] {
            if (_holding)
                return; // the bytes stay unread in the client socket
            Pair *pair = pairOf(client);
            if (pair && upstream->state() == QAbstractSocket::ConnectedState)
                passRequest(*pair, client->readAll());
        });
        connect(upstream, &QTcpSocket::connected, client, [this, client] {
            Pair *pair = pairOf(client);
            if (pair && !_holding && client->bytesAvailable() > 0)
                passRequest(*pair, client->readAll());
        });
        connect(upstream, &QTcpSocket::readyRead, client, [this, upstream] {
            if (Pair *pair = pairOf(upstream))
                passAnswer(*pair);
        });
        connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->disconnectFromHost(); });
        connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(upstream, &QTcpSocket::disconnected, upstream, &QObject::deleteLater);
    }
}

} // namespace testing_support
