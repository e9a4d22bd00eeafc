#include "fake_quotes_service.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QWebSocket>

namespace sandbox_testing {

FakeQuotesService::FakeQuotesService(QString token)
    : _token(std::move(token)), _server(QStringLiteral("fake quotes"), QWebSocketServer::NonSecureMode) {
    connect(&_server, &QWebSocketServer::newConnection, this, &FakeQuotesService::onConnection);
    listen();
}

FakeQuotesService::~FakeQuotesService() {
    stopListening();
}

bool FakeQuotesService::listen(quint16 port) {
    if (!_server.listen(QHostAddress::LocalHost, port))
        return false;
    _port = _server.serverPort();
    return true;
}

void FakeQuotesService::stopListening() {
    _server.close();
    closeClients();
}

QString FakeQuotesService::url() const {
    return QStringLiteral("ws://127.0.0.1:%1").arg(_port);
}

void FakeQuotesService::onConnection() {
    while (QWebSocket *socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        const QNetworkRequest handshake = socket->request();
        if (handshake.rawHeader("apikey") != _token.toUtf8() ||
            handshake.rawHeader("Authorization") != "Bearer " + _token.toUtf8() ||
            QUrlQuery(socket->requestUrl()).hasQueryItem(QStringLiteral("token"))) {
            ++_rejected;
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Invalid API key"));
            socket->deleteLater();
            continue;
        }
        const int index = int(_frames.size());
        _frames.append(QStringList());
        _clients.append(socket);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, index](const QString &text) { _frames[index].append(text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            _clients.removeAll(socket);
            socket->deleteLater();
        });
    }
}

void FakeQuotesService::sendText(const QString &text) {
    for (QWebSocket *client : std::as_const(_clients))
        client->sendTextMessage(text);
}

void FakeQuotesService::sendTrades(const QList<QPair<QString, double>> &trades, qint64 timeMs) {
    QJsonArray data;
    for (const auto &[symbol, price] : trades)
        data.append(QJsonObject{{"s", symbol}, {"p", price}, {"t", double(timeMs)}, {"v", 1}});
    sendText(QString::fromUtf8(
        QJsonDocument(QJsonObject{{"type", "trade"}, {"data", data}}).toJson(QJsonDocument::Compact)));
}

void FakeQuotesService::closeClients() {
    for (QWebSocket *client : QList<QWebSocket *>(_clients)) {
        client->disconnect(this);
        client->close();
        client->deleteLater();
    }
    _clients.clear();
}

} // namespace sandbox_testing
