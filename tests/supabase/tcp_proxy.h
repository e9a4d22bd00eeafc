#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

namespace testing_support {

// What happens to the back end's answers while the relay passes the requests on.
enum class AnswerFault {
    None,
    // The request reaches the back end and is answered (the write is committed), but the answer is kept from
    // the client until releaseHeld() or until the client gives up on its own time-out.
    Hold,
    // The request reaches the back end; when its answer begins, the client's connection is cut instead: the
    // answer is lost after the server stored the row.
    Cut,
    // Every answer reaches the client delayMs late.
    Slow,
};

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

    // A fault applies to the requests that start while it is set; one already answered keeps its fate.
    void setAnswerFault(AnswerFault fault, int delayMs = 0);
    // Only requests whose request line contains this text get the fault (say "POST /rest/v1/chat_messages");
    // empty means every request, realtime's websocket upgrade included.
    void setFaultMatch(QByteArray requestLineContains) { _match = std::move(requestLineContains); }
    // How many requests the fault has hit so far.
    int faultedRequests() const { return _faulted; }
    // Hands the held answers on to the clients that still wait for them.
    void releaseHeld();

private:
    struct Pair {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
        // The fault the connection's current request drew, and the answer bytes kept back under Hold.
        AnswerFault fault = AnswerFault::None;
        int delayMs = 0;
        QByteArray held;
    };
    void onConnection();
    void passRequest(Pair &pair, const QByteArray &bytes);
    void passAnswer(Pair &pair);
    Pair *pairOf(const QTcpSocket *socket);

    QHostAddress _upstreamHost;
    quint16 _upstreamPort;
    QTcpServer _server;
    quint16 _port = 0;
    bool _holding = false;
    int _seen = 0;
    AnswerFault _fault = AnswerFault::None;
    int _delayMs = 0;
    QByteArray _match;
    int _faulted = 0;
    QList<Pair> _pairs;
};

} // namespace testing_support
