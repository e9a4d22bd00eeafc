// The quote relay program on the CTest fixture's back end: a fake of the quotes service's trade
// stream (token in the query, "subscribe" messages, "trade" messages) counts the connections of the
// key, members follow the quote table on the realtime service as the app does, and relays start,
// stand by and restart.

#include "test_client.h"
#include "test_support.h"

#include "supabase/realtime_client.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <vector>

using namespace orvanta::backend_test;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

const QString kQuotesToken = QStringLiteral("relaytoken0123456789abcdefghijklmnopqrst");

// The quotes service's trade stream: a connection with the wrong token is told so and closed.
class FakeTradeStream final : public QObject {
public:
    FakeTradeStream() : _server(QStringLiteral("fake trade stream"), QWebSocketServer::NonSecureMode) {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *socket = _server.nextPendingConnection()) {
                socket->setParent(this);
                if (QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("token")) != kQuotesToken) {
                    socket->sendTextMessage(QStringLiteral(R"({"msg":"Invalid API key","type":"error"})"));
                    socket->close();
                    continue;
                }
                ++accepted;
                _open.append(socket);
                mostOpen = std::max(mostOpen, int(_open.size()));
                connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
                    const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
                    if (m.value(QStringLiteral("type")).toString() == u"subscribe")
                        ++subscriptions;
                });
                connect(socket, &QWebSocket::disconnected, this, [this, socket] {
                    _open.removeAll(socket);
                    socket->deleteLater();
                });
            }
        });
    }
    // The server's sockets go before the server.
    ~FakeTradeStream() override {
        for (QWebSocket *socket : findChildren<QWebSocket *>())
            delete socket;
        _server.close();
    }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(_server.serverPort()); }
    int open() const { return int(_open.size()); }
    void trade(const QString &symbol, double price, qint64 timeMs) {
        const QJsonObject trade{{"p", price}, {"s", symbol}, {"t", double(timeMs)}, {"v", 1}};
        const QString text = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"data", QJsonArray{trade}}, {"type", "trade"}}).toJson(QJsonDocument::Compact));
        for (QWebSocket *socket : _open)
            socket->sendTextMessage(text);
    }

    int accepted = 0;
    int mostOpen = 0;
    int subscriptions = 0;

private:
    QWebSocketServer _server;
    QList<QWebSocket *> _open;
};

// One member following the quote table, as the sandbox does.
struct Member {
    std::unique_ptr<supabase::RealtimeClient> client;
    bool subscribed = false;
    int lostOrRefused = 0; // any status other than Subscribed
    QHash<QString, double> prices;
};

class QuoteRelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto env = BackendTestEnv::fromEnvironment();
        if (!env)
            GTEST_SKIP() << "no back end: ORVANTA_BACKEND_ENV is not set";
        backend = std::make_unique<Backend>(*env);
        ownerSql(*env, "delete from app_private.market_quote_relay_lease; delete from public.market_quotes;");
        ASSERT_TRUE(dir.isValid());
        QFile settings(dir.filePath(QStringLiteral("relay.env")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(QStringLiteral("SANDBOX_QUOTES_WS_URL=%1\nSANDBOX_QUOTES_TOKEN=%2\nQUOTE_RELAY_BACKEND_URL=%3\n"
                                      "QUOTE_RELAY_SECRET_KEY=%4\nQUOTE_RELAY_FLUSH_MS=100\n")
                           .arg(stream.url(), kQuotesToken, QString::fromStdString(env->url),
                                QString::fromStdString(env->serviceKey))
                           .toUtf8());
    }
    void TearDown() override {
        for (auto &relay : relays)
            if (relay->state() != QProcess::NotRunning) {
                relay->terminate();
                relay->waitForFinished(5000);
            }
        if (backend)
            ownerSql(backend->env(), "delete from app_private.market_quote_relay_lease;");
    }

    QProcess *startRelay() {
        auto relay = std::make_unique<QProcess>();
        relay->setProcessChannelMode(QProcess::MergedChannels);
        relay->start(QString::fromLocal8Bit(qgetenv("ORVANTA_QUOTE_RELAY")),
                     {QStringLiteral("--settings"), dir.filePath(QStringLiteral("relay.env"))});
        EXPECT_TRUE(relay->waitForStarted(5000));
        relays.push_back(std::move(relay));
        return relays.back().get();
    }

    void addMembers(int count) {
        for (int i = 0; i < count; ++i) {
            auto member = std::make_shared<Member>();
            member->client =
                std::make_unique<supabase::RealtimeClient>(QUrl(QString::fromStdString(backend->env().url)),
                                                           QString::fromStdString(backend->env().anonKey), nullptr);
            member->client->setAccessToken(QString::fromStdString(backend->createUser().token));
            member->client->channel(QStringLiteral("public:market_quotes"))
                ->onPostgresChanges(supabase::PostgresChangeEvent::All, QStringLiteral("public"),
                                    QStringLiteral("market_quotes"), QString(),
                                    [member = member.get()](const supabase::PostgresChangePayload &change) {
                                        member->prices.insert(
                                            change.newRecord.value(QStringLiteral("symbol")).toString(),
                                            change.newRecord.value(QStringLiteral("price")).toDouble());
                                    })
                .subscribe([member = member.get()](supabase::RealtimeSubscribeStatus status, const QString &) {
                    if (status == supabase::RealtimeSubscribeStatus::Subscribed)
                        member->subscribed = true;
                    else
                        ++member->lostOrRefused;
                });
            members.push_back(member);
        }
        ASSERT_TRUE(waitUntil(
            [this] { return std::all_of(members.begin(), members.end(), [](const auto &m) { return m->subscribed; }); },
            20000));
    }

    // Every member has seen `price` for `symbol`.
    bool allSee(const QString &symbol, double price) const {
        return std::all_of(members.begin(), members.end(),
                           [&](const auto &m) { return m->prices.value(symbol) == price; });
    }

    // Trades until every member has seen one (the relay writes only while it holds the lease and
    // has its upstream connection).
    bool tradeUntilSeen(const QString &symbol, double price, int limitMs = 20000) {
        return waitUntil(
            [&] {
                if (allSee(symbol, price))
                    return true;
                stream.trade(symbol, price, QDateTime::currentMSecsSinceEpoch());
                pump(50);
                return allSee(symbol, price);
            },
            limitMs);
    }

    QTemporaryDir dir;
    std::unique_ptr<Backend> backend;
    FakeTradeStream stream;
    std::vector<std::unique_ptr<QProcess>> relays;
    std::vector<std::shared_ptr<Member>> members;
};

TEST_F(QuoteRelayTest, OneUpstreamConnectionServesEveryWatchingMemberAndASecondRelayWaits) {
    addMembers(12);
    QProcess *first = startRelay();
    ASSERT_TRUE(waitUntil([&] { return stream.open() == 1 && stream.subscriptions == 20; }, 20000));
    QProcess *second = startRelay();
    QByteArray secondLog;
    ASSERT_TRUE(waitUntil(
        [&] {
            secondLog += second->readAll();
            return secondLog.contains("another relay holds the lease");
        },
        20000));

    ASSERT_TRUE(tradeUntilSeen(QStringLiteral("OANDA:EUR_USD"), 1.08512));
    ASSERT_TRUE(tradeUntilSeen(QStringLiteral("BINANCE:BTCUSDT"), 98123.5));
    EXPECT_EQ(stream.accepted, 1);
    EXPECT_EQ(stream.mostOpen, 1);
    // A symbol outside the catalogue is not written.
    stream.trade(QStringLiteral("OANDA:XXX_YYY"), 2.0, QDateTime::currentMSecsSinceEpoch());
    ASSERT_TRUE(tradeUntilSeen(QStringLiteral("OANDA:EUR_USD"), 1.08513));
    EXPECT_EQ(QString::fromStdString(ownerSql(backend->env(), "select count(*) from public.market_quotes "
                                                              "where symbol = 'OANDA:XXX_YYY';"))
                  .trimmed(),
              QStringLiteral("0"));

    // The first one stops: the one standing by takes over the one upstream connection.
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(10000));
    const qint64 stopped = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(tradeUntilSeen(QStringLiteral("OANDA:EUR_USD"), 1.08601));
    std::printf("quote relay standing by: first quote again %lld ms after the first relay ended\n",
                (long long)(QDateTime::currentMSecsSinceEpoch() - stopped));
    EXPECT_EQ(stream.accepted, 2);
    EXPECT_EQ(stream.mostOpen, 1);
    for (const auto &m : members)
        EXPECT_EQ(m->lostOrRefused, 0);
}

TEST_F(QuoteRelayTest, ARestartedRelayLeavesEveryMembersSubscriptionOpenAndQuotesGoOn) {
    addMembers(6);
    QProcess *relay = startRelay();
    ASSERT_TRUE(tradeUntilSeen(QStringLiteral("OANDA:GBP_USD"), 1.27011));
    relay->terminate();
    ASSERT_TRUE(relay->waitForFinished(10000));
    const qint64 stopped = QDateTime::currentMSecsSinceEpoch();
    startRelay();
    ASSERT_TRUE(tradeUntilSeen(QStringLiteral("OANDA:GBP_USD"), 1.27022));
    const qint64 gap = QDateTime::currentMSecsSinceEpoch() - stopped;
    std::printf("quote relay restart: first quote again %lld ms after the old relay ended\n", (long long)gap);
    for (const auto &m : members)
        EXPECT_EQ(m->lostOrRefused, 0);
    EXPECT_EQ(stream.mostOpen, 1);
}

// Only the lease's holder writes, and a relay's put of a price that is no price writes nothing.
TEST_F(QuoteRelayTest, TheQuoteTableTakesWritesOnlyFromTheLeaseHolder) {
    const std::string key = backend->env().serviceKey;
    const std::string holder = "5e1a0000-0000-4000-8000-000000000001";
    const nlohmann::json quotes = nlohmann::json::array({{{"s", "OANDA:EUR_USD"}, {"p", 1.1}, {"t", 1700000000000}}});
    EXPECT_EQ(backend->rpc("market_quotes_put", {{"p_holder", holder}, {"p_quotes", quotes}}, key).json(), -1);
    ASSERT_EQ(backend->rpc("market_quote_relay_claim", {{"p_holder", holder}, {"p_seconds", 30}}, key).json(), true);
    EXPECT_EQ(backend
                  ->rpc("market_quote_relay_claim",
                        {{"p_holder", "5e1a0000-0000-4000-8000-000000000002"}, {"p_seconds", 30}}, key)
                  .json(),
              false);
    EXPECT_EQ(backend->rpc("market_quotes_put", {{"p_holder", holder}, {"p_quotes", quotes}}, key).json(), 1);
    const nlohmann::json bad = nlohmann::json::array({{{"s", "OANDA:GBP_USD"}, {"p", -1}, {"t", 1700000000000}},
                                                      {{"s", "OANDA:USD_JPY"}, {"p", "150"}, {"t", 1700000000000}},
                                                      {{"s", "bad symbol!"}, {"p", 1}, {"t", 1700000000000}},
                                                      {{"s", "OANDA:EUR_USD"}, {"p", 1.0}, {"t", 1600000000000}}});
    EXPECT_EQ(backend->rpc("market_quotes_put", {{"p_holder", holder}, {"p_quotes", bad}}, key).json(), 0);
    // Members read; they write nothing and cannot take the lease.
    const std::string member = backend->createUser().token;
    const Reply read = backend->get("/rest/v1/market_quotes?select=symbol,price", member);
    ASSERT_EQ(read.status, 200);
    EXPECT_EQ(read.json(), nlohmann::json::parse(R"([{"symbol":"OANDA:EUR_USD","price":1.1}])"));
    EXPECT_NE(backend->rpc("market_quotes_put", {{"p_holder", holder}, {"p_quotes", quotes}}, member).status, 200);
    EXPECT_NE(backend->rpc("market_quote_relay_claim", {{"p_holder", holder}, {"p_seconds", 30}}, member).status, 200);
    const Reply guest = backend->get("/rest/v1/market_quotes?select=symbol");
    EXPECT_TRUE(guest.status != 200 || guest.json() == nlohmann::json::array()) << guest.body;
    ownerSql(backend->env(), "delete from public.market_quotes;");
}

} // namespace
