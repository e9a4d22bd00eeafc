#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

class QTcpSocket;

namespace testing_support {

// A small HTTP/1.1 server on 127.0.0.1 for protocol edge cases the real back end will not
// produce on demand: refusals, answers cut off, answers that never come.
class FakeHttpServer final : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QUrl url; // path and query as sent
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray header(const QByteArray &name) const;
        QString path() const { return url.path(); }
        QString query(const QString &key) const { return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded); }
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
        bool drop = false;           // close the connection without answering
        bool never = false;          // keep the connection open and never answer
        int delayMs = 0;             // answer this long after the request came
        bool closeDelimited = false; // no Content-Length: the body ends where the connection closes
    };
    using Handler = std::function<Reply(const Request &)>;

    explicit FakeHttpServer(Handler handler = {});
    ~FakeHttpServer() override;

    QUrl url() const;
    void setHandler(Handler handler) { _handler = std::move(handler); }
    const QList<Request> &requests() const { return _requests; }
    int countRequests(const QString &path) const;

    static Reply json(int status, const QByteArray &body);
    // An object or an array as compact JSON.
    static Reply jsonValue(int status, const QJsonValue &body);

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);

    QTcpServer _server;
    Handler _handler;
    QList<Request> _requests;
};

} // namespace testing_support
