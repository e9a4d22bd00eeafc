// The one request to outside services against servers on 127.0.0.1: what it answers, and each way
// it fails (no answer, the time-out of each kind of wait, the size cap, a cut-off answer, an owner
// gone, a refused status, a body that is not JSON), every failure naming its service.

#include "core/outside_request.h"

#include "fake_http_server.h"
#include "test_support.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using testing_support::FakeHttpServer;
using testing_support::runTask;
using Kind = OutsideError::Kind;
using namespace std::chrono_literals;

namespace {

const QString service = QStringLiteral("test service");

OutsideRequest requestTo(const QUrl &url) {
    OutsideRequest request;
    request.service = service;
    request.request = QNetworkRequest(url);
    request.timeout = 5000ms;
    request.maxBytes = 4096;
    return request;
}

// The failure of a request, or none when it answered.
std::optional<OutsideError> failureOf(OutsideRequest request) {
    try {
        runTask(fetchOutside(std::move(request)));
    } catch (const OutsideError &e) {
        return e;
    }
    return std::nullopt;
}

// A server that sends its status line and headers at once, then `pieces` bytes of body one at a
// time, `gapMs` apart, or, with `cutAfter`, closes after that many bytes of the length it announced.
class TricklingServer final {
public:
    TricklingServer(int pieces, int gapMs, int cutAfter = -1) : _pieces(pieces), _gapMs(gapMs), _cutAfter(cutAfter) {
        _server.listen(QHostAddress::LocalHost);
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(_server.serverPort())); }

private:
    void answer(QTcpSocket *socket) {
        socket->readAll();
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(_pieces) + "\r\nConnection: close\r\n\r\n");
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent] {
            if (*sent == _cutAfter || *sent == _pieces) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write("1");
            ++*sent;
        });
        timer->start(_gapMs);
    }

    QTcpServer _server;
    int _pieces;
    int _gapMs;
    int _cutAfter;
};

} // namespace

TEST(OutsideRequest, EachWayToFailIsOneErrorThatNamesTheServiceAndWhy) {
    FakeHttpServer server;
    struct Case {
        const char *name;
        FakeHttpServer::Reply reply;
        std::function<void(OutsideRequest &)> adjust;
        Kind kind;
        const char *words;
    };
    FakeHttpServer::Reply dropped;
    dropped.drop = true;
    FakeHttpServer::Reply silent;
    silent.never = true;
    FakeHttpServer::Reply announced = FakeHttpServer::json(200, QByteArray(5000, ' '));
    FakeHttpServer::Reply unannounced = announced;
    unannounced.closeDelimited = true;
    const auto wait = [](OutsideRequest::Wait kind) {
        return [kind](OutsideRequest &r) {
            r.wait = kind;
            r.timeout = 200ms;
        };
    };
    const std::vector<Case> cases = {
        {"dropped without an answer", dropped, {}, Kind::network, ""},
        {"no answer, the whole wait", silent, wait(OutsideRequest::Wait::whole), Kind::timeOut,
         "no answer within 200 ms"},
        {"no answer begun", silent, wait(OutsideRequest::Wait::answerBegins), Kind::timeOut, "no answer within 200 ms"},
        {"nothing arrives", silent, wait(OutsideRequest::Wait::silence), Kind::timeOut, "no answer within 200 ms"},
        {"a length past the cap", announced, {}, Kind::tooLarge, "the answer is larger than 4 KB"},
        {"a body past the cap, ended by the close", unannounced, {}, Kind::tooLarge, "the answer is larger than 4 KB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.setHandler([&c](const FakeHttpServer::Request &) { return c.reply; });
        OutsideRequest request = requestTo(server.url());
        if (c.adjust)
            c.adjust(request);
        const std::optional<OutsideError> failure = failureOf(std::move(request));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), c.kind);
        EXPECT_EQ(failure->service(), service);
        EXPECT_TRUE(QString::fromUtf8(failure->what()).contains(QString::fromUtf8(c.words))) << failure->what();
        EXPECT_TRUE(failure->describe().startsWith(service + QStringLiteral(": ")));
    }

    // A server that is not there, and one that closes before the length it announced.
    QUrl gone;
    {
        FakeHttpServer closed;
        gone = closed.url();
    }
    EXPECT_EQ(failureOf(requestTo(gone))->kind(), Kind::network);
    TricklingServer cut(100, 5, 10);
    const std::optional<OutsideError> cutOff = failureOf(requestTo(cut.url()));
    ASSERT_TRUE(cutOff);
    EXPECT_EQ(cutOff->kind(), Kind::network);

    // The caller gone: the request ends at once, whatever the service does.
    server.setHandler([&](const FakeHttpServer::Request &) { return silent; });
    auto owner = std::make_unique<QObject>();
    OutsideRequest owned = requestTo(server.url());
    owned.owner = owner.get();
    QCoro::Task<OutsideAnswer> task = fetchOutside(std::move(owned));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !server.requests().isEmpty(); }));
    owner.reset();
    try {
        runTask(std::move(task));
        ADD_FAILURE() << "answered";
    } catch (const OutsideError &e) {
        EXPECT_EQ(e.kind(), Kind::cancelled);
    }
}

TEST(OutsideRequest, AnswersAnyStatusAndChecksStatusAndBodyOnRequest) {
    FakeHttpServer server;
    struct Case {
        const char *name;
        FakeHttpServer::Reply reply;
        bool statusTaken; // 200
        std::optional<Kind> jsonFailure;
    };
    const std::vector<Case> cases = {
        {"JSON", FakeHttpServer::json(200, R"({"a":1})"), true, std::nullopt},
        {"a refusal", FakeHttpServer::json(404, R"({"msg":"missing"})"), false, std::nullopt},
        {"not JSON", FakeHttpServer::json(200, "<html>"), true, Kind::unreadable},
        {"not UTF-8", FakeHttpServer::json(200, "{\"a\":\"\xff\"}"), true, Kind::unreadable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer::Reply reply = c.reply;
        reply.headers.append({QByteArray("Retry-After"), QByteArray("7")});
        server.setHandler([&reply](const FakeHttpServer::Request &) { return reply; });
        const OutsideAnswer answer = runTask(fetchOutside(requestTo(server.url())));
        EXPECT_EQ(answer.service, service);
        EXPECT_EQ(answer.status, c.reply.status);
        EXPECT_EQ(answer.body, c.reply.body);
        EXPECT_EQ(answer.header("retry-after"), "7");
        if (c.statusTaken) {
            EXPECT_NO_THROW(answer.requireStatus());
        } else {
            try {
                answer.requireStatus();
                ADD_FAILURE() << "status taken";
            } catch (const OutsideError &e) {
                EXPECT_EQ(e.kind(), Kind::status);
                EXPECT_EQ(e.status(), c.reply.status);
                EXPECT_STREQ(e.what(), "HTTP 404");
                EXPECT_EQ(e.detail(), QString::fromUtf8(c.reply.body));
            }
        }
        try {
            answer.json();
            EXPECT_FALSE(c.jsonFailure);
        } catch (const OutsideError &e) {
            EXPECT_EQ(std::optional<Kind>(e.kind()), c.jsonFailure);
            EXPECT_EQ(e.service(), service);
        }
    }

    // A page read for its first bytes is cut at the cap, not failed.
    server.setHandler(
        [](const FakeHttpServer::Request &) { return FakeHttpServer::json(200, "<head>" + QByteArray(10000, ' ')); });
    OutsideRequest firstBytes = requestTo(server.url());
    firstBytes.keepsFirstBytes = true;
    const OutsideAnswer page = runTask(fetchOutside(std::move(firstBytes)));
    EXPECT_TRUE(page.truncated);
    EXPECT_EQ(page.body.size(), 4096);
    EXPECT_TRUE(page.body.startsWith("<head>"));

    EXPECT_EQ(outsideSizeText(4 * 1024 * 1024), "4 MB");
    EXPECT_EQ(outsideSizeText(64 * 1024), "64 KB");
}

// A body that arrives slowly but steadily: the whole wait ends it, the other two wait for it.
TEST(OutsideRequest, TheKindOfWaitDecidesWhetherASlowBodyIsWaitedFor) {
    const struct {
        OutsideRequest::Wait wait;
        std::chrono::milliseconds timeout;
        bool answers;
    } cases[] = {
        {OutsideRequest::Wait::whole, 300ms, false},
        {OutsideRequest::Wait::answerBegins, 300ms, true},
        {OutsideRequest::Wait::silence, 3000ms, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.wait));
        TricklingServer server(10, 100); // about a second in all
        OutsideRequest request = requestTo(server.url());
        request.wait = c.wait;
        request.timeout = c.timeout;
        const std::optional<OutsideError> failure = failureOf(std::move(request));
        EXPECT_EQ(!failure, c.answers) << (failure ? failure->what() : "answered");
        if (failure)
            EXPECT_EQ(failure->kind(), Kind::timeOut);
    }
}
