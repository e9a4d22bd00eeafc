#pragma once

// The quotes service's trade stream as the sandbox tests see it, through the back end's relay (the
// market-stream function, which speaks the service's protocol): a websocket server on 127.0.0.1
// that checks the back end's public key and the bearer of the handshake, records the frames of each
// connection, sends what a test scripts (trades, errors, pings, text that is not JSON), closes its
// clients or stops listening so that connections are refused.

#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QUrl>
#include <QWebSocketServer>

class QWebSocket;

namespace sandbox_testing {

// The back end's public key the source is given (and, with no session, its bearer).
inline const QString kToken = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz0123");

class FakeQuotesService final : public QObject {
public:
    explicit FakeQuotesService(QString token = kToken);
    ~FakeQuotesService() override;

    // Listens on `port` (0: any free one); answers whether it listens.
    bool listen(quint16 port = 0);
    // Stops listening and drops every client: new attempts are refused.
    void stopListening();
    quint16 port() const { return _port; }
    QString url() const;

    int connectionCount() const { return int(_frames.size()); }
    int rejectedCount() const { return _rejected; }
    // Frames received on one accepted connection, in order.
    QStringList frames(int connection) const { return _frames.value(connection); }
    int openClients() const { return int(_clients.size()); }

    void sendText(const QString &text);
    // One "trade" message with these (service symbol, price) pairs.
    void sendTrades(const QList<QPair<QString, double>> &trades, qint64 timeMs = 1700000000000);
    void closeClients();

private:
    void onConnection();

    QString _token;
    QWebSocketServer _server;
    quint16 _port = 0;
    QList<QWebSocket *> _clients;
    QList<QStringList> _frames;
    int _rejected = 0;
};

} // namespace sandbox_testing
