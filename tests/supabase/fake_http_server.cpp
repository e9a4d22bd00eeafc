#include "fake_http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QTcpSocket>
#include <QTimer>

namespace testing_support {

QByteArray FakeHttpServer::Request::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

FakeHttpServer::FakeHttpServer(Handler handler) : _handler(std::move(handler)) {
    connect(&_server, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
    if (!_server.listen(QHostAddress::LocalHost, 0))
        qFatal("FakeHttpServer cannot listen on 127.0.0.1");
}

FakeHttpServer::~FakeHttpServer() {
    _server.close();
}

QUrl FakeHttpServer::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()));
}

int FakeHttpServer::countRequests(const QString &path) const {
    int n = 0;
    for (const Request &r : _requests)
        if (r.url.path() == path)
            ++n;
    return n;
}

FakeHttpServer::Reply FakeHttpServer::json(int status, const QByteArray &body) {
    Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

FakeHttpServer::Reply FakeHttpServer::jsonValue(int status, const QJsonValue &body) {
    return json(status, body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                       : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact));
}

void FakeHttpServer::onConnection() {
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void FakeHttpServer::onReadable(QTcpSocket *socket) {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    for (;;) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            break;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request request;
        const QList<QByteArray> start = lines.first().trimmed().split(' ');
        request.method = start.value(0);
        request.url = QUrl::fromEncoded(start.value(1));
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        if (buffer.size() < headerEnd + 4 + length)
            break;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        _requests.append(request);

        const Reply reply = _handler ? _handler(request) : json(404, R"({"message":"no handler"})");
        if (reply.never) {
            socket->setProperty("buffer", QByteArray());
            return;
        }
        if (reply.drop) {
            socket->abort();
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Fake\r\n";
        if (!reply.closeDelimited)
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        if (!reply.contentType.isEmpty())
            out += "Content-Type: " + reply.contentType + "\r\n";
        for (const auto &[name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        out += "\r\n";
        if (request.method != "HEAD")
            out += reply.body;
        const bool close = reply.closeDelimited;
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, socket, [socket, out, close] {
                socket->write(out);
                if (close)
                    socket->disconnectFromHost();
            });
        else {
            socket->write(out);
            if (close)
                socket->disconnectFromHost();
        }
    }
    socket->setProperty("buffer", buffer);
}

} // namespace testing_support
