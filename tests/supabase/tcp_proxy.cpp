#include "tcp_proxy.h"

#include <QTcpSocket>

namespace testing_support {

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

void TcpProxy::onConnection() {
    while (QTcpSocket *client = _server.nextPendingConnection()) {
        ++_seen;
        client->setParent(this);
        auto *upstream = new QTcpSocket(this);
        _pairs.append(Pair{client, upstream});
        upstream->connectToHost(_upstreamHost, _upstreamPort);

        connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream] {
            if (_holding)
                return; // the bytes stay unread in the client socket
            if (upstream->state() == QAbstractSocket::ConnectedState)
                upstream->write(client->readAll());
        });
        connect(upstream, &QTcpSocket::connected, client, [this, client, upstream] {
            if (!_holding)
                upstream->write(client->readAll());
        });
        connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
        connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->disconnectFromHost(); });
        connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(upstream, &QTcpSocket::disconnected, upstream, &QObject::deleteLater);
    }
}

} // namespace testing_support
