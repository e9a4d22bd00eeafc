#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QWebSocketServer>

class QWebSocket;

namespace depth_map_testing {

// The exchange's combined-stream web socket on 127.0.0.1: records the address each client asked
// for and what clients send (keep-alives), pushes scripted frames, and closes, drops or refuses on demand.
class FakeExchangeSocket final : public QObject {
    Q_OBJECT
public:
    FakeExchangeSocket();
    ~FakeExchangeSocket() override;

    QString base() const; // "ws://127.0.0.1:<port>"
    quint16 port() const { return _port; }

    // The request target (path and query) of every handshake, as sent.
    const QStringList &requestTargets() const { return _targets; }
    const QStringList &received() const { return _received; }
    int openClients() const { return int(_clients.size()); }

    void sendText(const QString &text);
    void sendBinary(const QByteArray &data);
    void closeClients();             // a proper close handshake
    void dropClients();              // the connection cut without a word
    void setRefusing(bool refusing); // stops listening, so attempts are refused

private:
    void onConnection();

    QWebSocketServer _server;
    quint16 _port = 0;
    QList<QWebSocket *> _clients;
    QStringList _targets;
    QStringList _received;
};

// An environment file naming the fakes' addresses, loaded for the lifetime of the object.
class ExchangeEnvironment final {
public:
    explicit ExchangeEnvironment(const QStringList &lines);
    ~ExchangeEnvironment();

private:
    QTemporaryDir _assets;
};

} // namespace depth_map_testing
