// A local stand-in of the course-content service and of the video host's player page, for
// scripts/run: the item lists of the demo collections (bearer token checked) and a small player
// page per video id. Loopback only; one request per connection.
//
//   orvanta_course_standin --data FILE --settings FILE --port-file FILE [--port N]
//
// FILE of --data: {"<collection id>": [items as the service sends them], ...}. The token is the
// COURSE_CONTENT_TOKEN line of the settings file, so that it never shows in a process list.

#include "standin_support.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>

namespace {

constexpr qsizetype maxHeaderBytes = 16 * 1024;

struct Answer {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
};

QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    default:
        return "Error";
    }
}

Answer json(int status, const QJsonObject &body) {
    return {status, "application/json", QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

QString htmlEscaped(const QString &text) {
    return text.toHtmlEscaped();
}

class Standin final : public QObject {
public:
    Standin(QHash<QString, QJsonArray> collections, QByteArray token)
        : _collections(std::move(collections)), _token(std::move(token)) {
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection())
                serve(socket);
        });
    }

    bool listen(quint16 port) { return _server.listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return _server.serverPort(); }

private:
    void serve(QTcpSocket *socket) {
        socket->setParent(this);
        auto *buffer = new QByteArray;
        connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
            delete buffer;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) {
                if (buffer->size() > maxHeaderBytes)
                    reply(socket, {400, "text/plain", "header too large"});
                return;
            }
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            buffer->clear();
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            QByteArray authorization;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0 && lines[i].left(colon).trimmed().toLower() == "authorization")
                    authorization = lines[i].mid(colon + 1).trimmed();
            }
            if (requestLine.size() != 3) {
                reply(socket, {400, "text/plain", "bad request"});
                return;
            }
            reply(socket, answer(requestLine[0], QUrl::fromEncoded(requestLine[1]), authorization));
        });
    }

    Answer answer(const QByteArray &method, const QUrl &url, const QByteArray &authorization) {
        if (method != "GET")
            return {405, "text/plain", "GET only"};
        static const QRegularExpression items(QStringLiteral("^/v2/collections/([0-9a-f]{24})/items$"));
        static const QRegularExpression video(QStringLiteral("^/video/([A-Za-z0-9_-]{1,64})$"));
        const QString path = url.path();
        if (const QRegularExpressionMatch m = items.match(path); m.hasMatch()) {
            if (authorization != "Bearer " + _token)
                return json(401, {{"message", "Request not authorized"}, {"code", "not_authorized"}});
            const auto found = _collections.constFind(m.captured(1));
            if (found == _collections.constEnd())
                return json(404, {{"message", "Requested resource not found"}, {"code", "resource_not_found"}});
            return json(200, {{"items", selected(*found, QUrlQuery(url).queryItemValue(QStringLiteral("fields")))},
                              {"pagination", QJsonObject{{"limit", 100}, {"offset", 0}, {"total", found->size()}}}});
        }
        if (const QRegularExpressionMatch m = video.match(path); m.hasMatch())
            return {200, "text/html; charset=utf-8", playerPage(m.captured(1)).toUtf8()};
        return {404, "text/plain", "not found"};
    }

    // Only the asked-for fields of each item's fieldData, as the service does.
    static QJsonArray selected(const QJsonArray &items, const QString &fields) {
        if (fields.isEmpty())
            return items;
        const QStringList wanted = fields.split(u',', Qt::SkipEmptyParts);
        QJsonArray out;
        for (const QJsonValue &value : items) {
            QJsonObject item = value.toObject();
            const QJsonObject all = item.value(QStringLiteral("fieldData")).toObject();
            QJsonObject kept;
            for (const QString &field : wanted)
                if (all.contains(field))
                    kept.insert(field, all.value(field));
            item.insert(QStringLiteral("fieldData"), kept);
            out.append(item);
        }
        return out;
    }

    static QString playerPage(const QString &videoId) {
        return QStringLiteral(
                   "<!doctype html><html><head><meta charset=\"utf-8\"><title>Player</title><style>"
                   "html,body{margin:0;height:100%;background:#05090f;color:#e6edf3;font-family:sans-serif}"
                   "body{display:flex;align-items:center;justify-content:center;flex-direction:column;gap:14px}"
                   ".play{width:84px;height:84px;border-radius:50%;background:#00cfff;display:flex;"
                   "align-items:center;justify-content:center;cursor:pointer}"
                   ".play:after{content:'';border-left:28px solid #05090f;border-top:17px solid transparent;"
                   "border-bottom:17px solid transparent;margin-left:8px}"
                   ".id{font-size:13px;color:#8b949e}</style></head><body>"
                   "<div class=\"play\"></div><div>Demo video</div><div class=\"id\">%1</div></body></html>")
            .arg(htmlEscaped(videoId));
    }

    void reply(QTcpSocket *socket, const Answer &answer) {
        standin::writeHttpReply(socket, answer.status, reason(answer.status), answer.contentType, answer.body);
    }

    QTcpServer _server;
    QHash<QString, QJsonArray> _collections;
    QByteArray _token;
};

int fail(const QString &message) {
    return standin::fail("orvanta_course_standin", message);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("data"), QStringLiteral("demo collections (JSON)"), QStringLiteral("file")});
    parser.addOption({QStringLiteral("settings"), QStringLiteral("settings file with COURSE_CONTENT_TOKEN"),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("port-file"), QStringLiteral("where to write PORT=<n>"), QStringLiteral("file")});
    parser.addOption(
        {QStringLiteral("port"), QStringLiteral("port (0: any free one)"), QStringLiteral("n"), QStringLiteral("0")});
    parser.process(app);

    QFile data(parser.value(QStringLiteral("data")));
    if (!data.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read the demo data ") + data.fileName());
    const QJsonDocument document = QJsonDocument::fromJson(data.readAll());
    if (!document.isObject())
        return fail(QStringLiteral("the demo data is not a JSON object"));
    QHash<QString, QJsonArray> collections;
    const QJsonObject all = document.object();
    for (auto it = all.begin(); it != all.end(); ++it)
        collections.insert(it.key(), it.value().toArray());
    const QByteArray token = standin::settingOf(parser.value(QStringLiteral("settings")), "COURSE_CONTENT_TOKEN");
    if (token.isEmpty())
        return fail(QStringLiteral("COURSE_CONTENT_TOKEN missing in the settings file"));

    Standin standin(collections, token);
    if (!standin.listen(quint16(parser.value(QStringLiteral("port")).toUInt())))
        return fail(QStringLiteral("cannot listen on 127.0.0.1"));
    if (!standin::writePortFile(parser.value(QStringLiteral("port-file")),
                                "PORT=" + QByteArray::number(standin.port()) + '\n'))
        return fail(QStringLiteral("cannot write the port file"));
    return app.exec();
}
