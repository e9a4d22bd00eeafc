#pragma once

// The quotes as the sandbox reaches them, through the back end: its realtime socket
// (/realtime/v1/websocket, the Phoenix channel protocol 1.0.0) with the change feed of the quote
// table public.market_quotes, and the table's REST read (/rest/v1/market_quotes), on one port of
// 127.0.0.1 as the back end serves both. It checks the back end's public key (the socket's apikey,
// the REST apikey) and the token a channel joins with or the REST bearer, records the frames of
// each socket, writes what a test scripts as the relay would (one change per trade), sends raw
// frames, closes its sockets or stops listening so that connections are refused.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QTcpServer>
#include <QWebSocketServer>

class QTcpSocket;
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
    // The back end's address as a socket's (ws), and as its REST interface's (http).
    QString url() const;
    QString restUrl() const;

    // Sockets accepted, joins refused (a wrong token) and sockets refused (a wrong apikey).
    int connectionCount() const { return int(_frames.size()); }
    int rejectedCount() const { return _rejected; }
    // Frames received on one accepted socket, in order.
    QStringList frames(int connection) const { return _frames.value(connection); }
    int openClients() const { return int(_clients.size()); }
    // Channels joined to the quote table's feed now.
    int joinedCount() const { return int(_joined.size()); }
    // Whether the newest socket has joined the feed (the source's "subscribed").
    bool newestJoined() const { return !_joinedOn.isEmpty() && _joinedOn.last(); }
    int tableReads() const { return _tableReads; }

    // A raw frame to every socket.
    void sendText(const QString &text);
    // One change of the quote table per (service symbol, price), as the relay writes them.
    void sendTrades(const QList<QPair<QString, double>> &trades, qint64 timeMs = 1700000000000);
    // A row the table holds without a change being sent (written before the source joined).
    void setRow(const QString &serviceSymbol, double price, qint64 timeMs);
    void closeClients();

private:
    struct Joined {
        QWebSocket *socket;
        QString topic;
        QString joinRef;
        qint64 id;
    };
    void onTcp();
    void serveRest(QTcpSocket *socket, const QByteArray &head);
    void onSocket();
    void onFrame(QWebSocket *socket, int index, const QString &text);

    QString _token;
    QTcpServer _tcp;
    QWebSocketServer _server;
    quint16 _port = 0;
    QList<QWebSocket *> _clients;
    QList<QStringList> _frames;
    QList<Joined> _joined;
    QList<bool> _joinedOn; // per accepted socket
    QHash<QString, QPair<double, qint64>> _rows;
    int _rejected = 0;
    int _tableReads = 0;
    qint64 _nextId = 1000;
};

} // namespace sandbox_testing
