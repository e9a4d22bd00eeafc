#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

namespace testing_support {

// A TCP relay on 127.0.0.1 in front of the local back end. Stopping it is, for a client, the
// back end going away: connections in flight are cut and new ones refused; starting it again
// on the same port brings the back end back.
class TcpProxy final : public QObject {
    Q_OBJECT
public:
    TcpProxy(QHostAddress upstreamHost, quint16 upstreamPort);
    ~TcpProxy() override;

    bool start(quint16 port = 0);
    void stop();
    quint16 port() const { return _port; }
    // While holding, requests reach the proxy but are not passed on: they wait "in flight".
    void setHolding(bool holding) { _holding = holding; }
    int connectionsSeen() const { return _seen; }

private:
    struct Pair {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
    };
    void onConnection();

    QHostAddress _upstreamHost;
    quint16 _upstreamPort;
    QTcpServer _server;
    quint16 _port = 0;
    bool _holding = false;
    int _seen = 0;
    QList<Pair> _pairs;
};

} // namespace testing_support
