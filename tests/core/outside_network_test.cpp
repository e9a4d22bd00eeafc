#include "core/outside_network.h"

#include "test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using testing_support::runTask;
using namespace std::chrono_literals;

namespace {

// A loopback HTTP server that answers every request after `delay` (never, when negative).
class SlowServer final {
public:
    explicit SlowServer(int delayMs) : _delayMs(delayMs) {
        _server.listen(QHostAddress::LocalHost);
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    if (_delayMs < 0)
                        return;
                    QTimer::singleShot(_delayMs, socket, [socket] {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                        socket->disconnectFromHost();
                    });
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(_server.serverPort())); }

private:
    QTcpServer _server;
    int _delayMs;
};

struct WaitCase {
    const char *name;
    int answerAfterMs; // negative: never
    int timeoutMs;
    bool inTime;
};

} // namespace

// The wait ends once, with the reply finished either way: answered in time, or aborted at the time-out,
// also when the answer and the time-out fall into one turn of the loop.
TEST(FinishedWithin, AnswersWhetherTheReplyFinishedInTimeAndAbortsItOtherwise) {
    const WaitCase cases[] = {
        {"answered well in time", 0, 5000, true},
        {"never answered", -1, 100, false},
        {"answered at the time-out", 50, 50, false},
    };
    QNetworkAccessManager network;
    for (const WaitCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Many at once, so that some answers do arrive in the same turn of the loop as their time-out.
        const int rounds = c.answerAfterMs == c.timeoutMs ? 40 : 1;
        SlowServer server(c.answerAfterMs);
        int inTime = 0;
        int ended = 0;
        std::vector<std::unique_ptr<QNetworkReply>> replies;
        std::vector<QCoro::Task<>> waits;
        for (int i = 0; i < rounds; ++i) {
            replies.emplace_back(network.get(QNetworkRequest(server.url())));
            waits.push_back([](QNetworkReply *reply, int timeoutMs, int &inTime, int &ended) -> QCoro::Task<> {
                if (co_await finishedWithin(reply, std::chrono::milliseconds(timeoutMs)))
                    ++inTime;
                EXPECT_TRUE(reply->isFinished());
                ++ended;
            }(replies.back().get(), c.timeoutMs, inTime, ended));
        }
        ASSERT_TRUE(testing_support::waitUntil([&] { return ended == rounds; }, 20000));
        if (c.answerAfterMs == c.timeoutMs) {
            for (const auto &reply : replies) {
                if (reply->error() == QNetworkReply::OperationCanceledError)
                    EXPECT_TRUE(reply->readAll().isEmpty());
            }
        } else {
            EXPECT_EQ(inTime == rounds, c.inTime);
            if (!c.inTime)
                EXPECT_EQ(replies.front()->error(), QNetworkReply::OperationCanceledError);
        }
    }
}
