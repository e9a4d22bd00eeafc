#include "fake_exchange.h"

#include "core/app_paths.h"
#include "core/env_loader.h"
#include "test_support.h"

#include <QFile>
#include <QWebSocket>

namespace depth_map_testing {

FakeExchangeSocket::FakeExchangeSocket() : _server(QStringLiteral("fake exchange"), QWebSocketServer::NonSecureMode) {
    if (!_server.listen(QHostAddress::LocalHost, 0))
        qFatal("fake exchange: cannot listen");
    _port = _server.serverPort();
    connect(&_server, &QWebSocketServer::newConnection, this, &FakeExchangeSocket::onConnection);
}

FakeExchangeSocket::~FakeExchangeSocket() {
    for (QWebSocket *client : std::as_const(_clients))
        client->abort();
    qDeleteAll(_clients);
}

QString FakeExchangeSocket::base() const {
    return QStringLiteral("ws://127.0.0.1:%1").arg(_port);
}

void FakeExchangeSocket::onConnection() {
    while (QWebSocket *client = _server.nextPendingConnection()) {
        _targets.append(QString::fromUtf8(client->requestUrl().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)));
        _clients.append(client);
        connect(client, &QWebSocket::textMessageReceived, this,
                [this](const QString &text) { _received.append(text); });
        connect(client, &QWebSocket::disconnected, this, [this, client] {
            _clients.removeOne(client);
            client->deleteLater();
        });
    }
}

void FakeExchangeSocket::sendText(const QString &text) {
    for (QWebSocket *client : std::as_const(_clients))
        client->sendTextMessage(text);
}

void FakeExchangeSocket::sendBinary(const QByteArray &data) {
    for (QWebSocket *client : std::as_const(_clients))
        client->sendBinaryMessage(data);
}

void FakeExchangeSocket::closeClients() {
    for (QWebSocket *client : QList<QWebSocket *>(_clients))
        client->close();
}

void FakeExchangeSocket::dropClients() {
    for (QWebSocket *client : QList<QWebSocket *>(_clients))
        client->abort();
}

void FakeExchangeSocket::setRefusing(bool refusing) {
    if (refusing)
        _server.close();
    else if (!_server.isListening() && !_server.listen(QHostAddress::LocalHost, _port))
        qFatal("fake exchange: cannot listen again");
}

ExchangeEnvironment::ExchangeEnvironment(const QStringList &lines) {
    QFile env(_assets.filePath(".env"));
    env.open(QIODevice::WriteOnly);
    env.write(
        (QStringList{"SUPABASE_URL=http://127.0.0.1:9", "SUPABASE_ANON_KEY=eyJ.test.key"} + lines).join('\n').toUtf8());
    env.close();
    AppPaths::setAssetsFolder(_assets.path());
    EnvLoader::resetForTesting();
    EnvLoader::setAllowLoopbackBackend(true);
    testing_support::runTask(EnvLoader::initialize());
}

ExchangeEnvironment::~ExchangeEnvironment() {
    AppPaths::setAssetsFolder(QString());
    EnvLoader::resetForTesting();
}

} // namespace depth_map_testing
