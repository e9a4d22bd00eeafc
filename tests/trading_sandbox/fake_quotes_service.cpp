#include "fake_quotes_service.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

namespace sandbox_testing {

namespace {

QString text(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QByteArray headerOf(const QByteArray &head, const QByteArray &name) {
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

FakeQuotesService::FakeQuotesService(QString token)
    : _token(std::move(token)), _server(QStringLiteral("fake back end"), QWebSocketServer::NonSecureMode) {
    connect(&_tcp, &QTcpServer::newConnection, this, &FakeQuotesService::onTcp);
    connect(&_server, &QWebSocketServer::newConnection, this, &FakeQuotesService::onSocket);
    listen();
}

FakeQuotesService::~FakeQuotesService() {
    stopListening();
    for (QTcpSocket *socket : findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly))
        delete socket;
}

bool FakeQuotesService::listen(quint16 port) {
    if (!_tcp.listen(QHostAddress::LocalHost, port))
        return false;
    _port = _tcp.serverPort();
    return true;
}

void FakeQuotesService::stopListening() {
    _tcp.close();
    closeClients();
}

QString FakeQuotesService::url() const {
    return QStringLiteral("ws://127.0.0.1:%1").arg(_port);
}

QString FakeQuotesService::restUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

// The socket's upgrade goes to the websocket server; anything else is a REST request.
void FakeQuotesService::onTcp() {
    while (QTcpSocket *socket = _tcp.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            const QByteArray seen = socket->peek(16 * 1024);
            const qsizetype end = seen.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            socket->disconnect(this);
            const QByteArray head = seen.left(end);
            if (head.startsWith("GET /realtime/v1/websocket")) {
                socket->setParent(nullptr);
                _server.handleConnection(socket);
                return;
            }
            socket->read(end + 4);
            serveRest(socket, head);
        });
    }
}

void FakeQuotesService::serveRest(QTcpSocket *socket, const QByteArray &head) {
    const QList<QByteArray> requestLine = head.split('\n').value(0).trimmed().split(' ');
    const QUrl target(QString::fromUtf8(requestLine.value(1)));
    int status = 200;
    QByteArray body;
    if (requestLine.value(0) != "GET" || target.path() != u"/rest/v1/market_quotes") {
        status = 404;
        body = R"({"message":"not found"})";
    } else if (headerOf(head, "apikey") != _token.toUtf8() ||
               headerOf(head, "Authorization") != "Bearer " + _token.toUtf8()) {
        status = 401;
        body = R"({"message":"Invalid API key"})";
    } else {
        ++_tableReads;
        QJsonArray rows;
        for (auto it = _rows.cbegin(); it != _rows.cend(); ++it)
            rows.append(QJsonObject{{"symbol", it.key()}, {"price", it->first}, {"traded_at_ms", double(it->second)}});
        body = QJsonDocument(rows).toJson(QJsonDocument::Compact);
    }
    socket->write("HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") +
                  "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void FakeQuotesService::onSocket() {
    while (QWebSocket *socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        if (QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("apikey")) != _token) {
            ++_rejected;
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Invalid API key"));
            socket->deleteLater();
            continue;
        }
        const int index = int(_frames.size());
        _frames.append(QStringList());
        _joinedOn.append(false);
        _clients.append(socket);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket, index](const QString &frame) { onFrame(socket, index, frame); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            _clients.removeAll(socket);
            _joined.removeIf([socket](const Joined &j) { return j.socket == socket; });
            socket->deleteLater();
        });
    }
}

void FakeQuotesService::onFrame(QWebSocket *socket, int index, const QString &frame) {
    _frames[index].append(frame);
    const QJsonObject m = QJsonDocument::fromJson(frame.toUtf8()).object();
    const QString topic = m.value(QStringLiteral("topic")).toString();
    const QString event = m.value(QStringLiteral("event")).toString();
    const QJsonValue ref = m.value(QStringLiteral("ref"));
    const QJsonValue joinRef = m.value(QStringLiteral("join_ref"));
    auto reply = [&](const QString &status, const QJsonObject &response) {
        socket->sendTextMessage(text({{"topic", topic},
                                      {"event", "phx_reply"},
                                      {"payload", QJsonObject{{"status", status}, {"response", response}}},
                                      {"ref", ref},
                                      {"join_ref", joinRef}}));
    };
    if (event == u"heartbeat") {
        reply(QStringLiteral("ok"), {});
    } else if (event == u"phx_join") {
        const QJsonObject payload = m.value(QStringLiteral("payload")).toObject();
        const QJsonArray changes =
            payload.value(QStringLiteral("config")).toObject().value(QStringLiteral("postgres_changes")).toArray();
        const QJsonObject binding = changes.at(0).toObject();
        if (payload.value(QStringLiteral("access_token")).toString() != _token) {
            ++_rejected;
            reply(QStringLiteral("error"), {{"reason", "Invalid token"}});
            return;
        }
        if (changes.size() != 1 || binding.value(QStringLiteral("schema")) != QJsonValue(QStringLiteral("public")) ||
            binding.value(QStringLiteral("table")) != QJsonValue(QStringLiteral("market_quotes"))) {
            reply(QStringLiteral("error"), {{"reason", "unexpected bindings"}});
            return;
        }
        const qint64 id = _nextId++;
        QJsonObject told = binding;
        told.insert(QStringLiteral("id"), id);
        _joined.append({socket, topic, joinRef.toString(), id});
        _joinedOn[index] = true;
        reply(QStringLiteral("ok"), {{"postgres_changes", QJsonArray{told}}});
    } else if (event == u"phx_leave") {
        _joined.removeIf([&](const Joined &j) { return j.socket == socket && j.topic == topic; });
        reply(QStringLiteral("ok"), {});
    }
}

void FakeQuotesService::sendText(const QString &frame) {
    for (QWebSocket *client : std::as_const(_clients))
        client->sendTextMessage(frame);
}

void FakeQuotesService::setRow(const QString &serviceSymbol, double price, qint64 timeMs) {
    _rows.insert(serviceSymbol, {price, timeMs});
}

void FakeQuotesService::sendTrades(const QList<QPair<QString, double>> &trades, qint64 timeMs) {
    for (const auto &[symbol, price] : trades) {
        setRow(symbol, price, timeMs);
        const QJsonObject record{{"symbol", symbol},
                                 {"price", price},
                                 {"traded_at_ms", double(timeMs)},
                                 {"updated_at", "2026-01-01T00:00:00+00:00"}};
        for (const Joined &j : std::as_const(_joined)) {
            const QJsonObject data{
                {"schema", "public"},      {"table", "market_quotes"},  {"commit_timestamp", "2026-01-01T00:00:00Z"},
                {"type", "UPDATE"},        {"record", record},          {"old_record", QJsonObject{{"symbol", symbol}}},
                {"columns", QJsonArray()}, {"errors", QJsonValue::Null}};
            j.socket->sendTextMessage(text({{"topic", j.topic},
                                            {"event", "postgres_changes"},
                                            {"payload", QJsonObject{{"ids", QJsonArray{j.id}}, {"data", data}}},
                                            {"ref", QJsonValue::Null},
                                            {"join_ref", j.joinRef}}));
        }
    }
}

void FakeQuotesService::closeClients() {
    for (QWebSocket *client : QList<QWebSocket *>(_clients)) {
        client->disconnect(this);
        client->close();
        client->deleteLater();
    }
    _clients.clear();
    _joined.clear();
}

} // namespace sandbox_testing
