// The recorded order-flow history on the local back end: who reads it (the heat-map's staff only),
// that no client role writes it, the reader's cursor walk over real rows, and the engine's stored
// load over the back end followed by the exchange's history from a loopback fake. Each test keeps
// to a symbol of its own, away from the demo rows.
#include "core/clock.h"
#include "fake_exchange.h"
#include "fake_http_server.h"
#include "fake_trade_tape.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/data/market_data_service.h"
#include "features/depth_map/domain/orderflow_engine.h"
#include "supabase/supabase_client.h"

#include "live_backend.h"
#include "test_support.h"

#include <QJsonArray>
#include <QUuid>

#include <gtest/gtest.h>

using namespace depth_map;
using supabase::SupabaseClient;
using testing_support::FakeHttpServer;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

constexpr auto kPassword = "correct horse 42";

class OrderflowHistoryBackend : public testing_support::LiveBackend {
protected:
    void SetUp() override {
        LiveBackend::SetUp();
        if (IsSkipped())
            return;
        service = makeServiceClient();
        symbol = QStringLiteral("T%1USDT").arg(QUuid::createUuid().toString(QUuid::Id128).left(10).toUpper());
    }

    struct Account {
        QString email;
        std::unique_ptr<SupabaseClient> client;
    };
    Account signedIn(bool admin, bool onStaffList) {
        Account account{createConfirmedUser(kPassword), makeClient()};
        const auto session = runTask(account.client->auth().signInWithPassword(account.email, kPassword));
        const QString id = session.user ? session.user->id : QString();
        if (admin)
            runTask(service->from("users_auth").update(QJsonObject{{"is_admin", true}}).eq("id", id).execute());
        if (onStaffList)
            runTask(service->from("staff_emails")
                        .insert(QJsonObject{{"list", "heatmap"}, {"email", account.email.toLower()}})
                        .execute());
        return account;
    }

    void insertSnapshots(const QList<qint64> &times, int perSide = 10) {
        QJsonArray rows;
        for (qint64 t : times) {
            QJsonArray bids, asks;
            for (int k = 0; k < perSide; ++k) {
                bids.append(QJsonArray{60000 - 0.5 * (k + 1), "1.5"});
                asks.append(QJsonArray{QString::number(60000 + 0.5 * (k + 1)), 2});
            }
            rows.append(QJsonObject{{"timestamp", t}, {"symbol", symbol}, {"bids", bids}, {"asks", asks}});
        }
        runTask(service->from("orderbook_snapshots").insert(rows).execute());
    }
    void insertTrades(const QList<qint64> &times, const QString &side = "buy") {
        QJsonArray rows;
        for (qint64 t : times)
            rows.append(QJsonObject{
                {"timestamp", t}, {"symbol", symbol}, {"price", 60000.5}, {"quantity", 0.25}, {"side", side}});
        runTask(service->from("trades").insert(rows).execute());
    }
    qsizetype storedCount(const QString &table) {
        return runTask(service->from(table).select("id").eq("symbol", symbol).execute()).rows().size();
    }

    std::unique_ptr<SupabaseClient> service;
    QString symbol;
};

} // namespace

TEST_F(OrderflowHistoryBackend, TheStaffAdministratorReadsNewestFirstWithCursorAndLimit) {
    insertSnapshots({1000, 3000, 2000});
    // A full batch of 1,000 that ends on a millisecond shared with two more rows below the limit.
    QList<qint64> times;
    for (int i = 0; i < 1000; ++i)
        times.append(10001 + i);
    times.append({10001, 10001});
    insertTrades(times);
    insertTrades({9000}, "sell");

    Account staff = signedIn(true, true);
    MarketDataService reader(staff.client.get());
    const auto snapshots = runTask(reader.fetchSnapshotBatch(symbol.toLower(), std::nullopt));
    ASSERT_EQ(snapshots.size(), 3u);
    EXPECT_EQ(snapshots[0].time, 3000);
    EXPECT_EQ(snapshots[2].time, 1000);
    EXPECT_EQ(snapshots[0].bids.front(), (PriceLevel{59999.5, 1.5}));
    EXPECT_EQ(snapshots[0].asks.front(), (PriceLevel{60000.5, 2}));
    EXPECT_DOUBLE_EQ(snapshots[0].midPrice, 60000);
    const auto below = runTask(reader.fetchSnapshotBatch(symbol, 3000));
    ASSERT_EQ(below.size(), 2u);
    EXPECT_EQ(below[0].time, 2000);

    // Times and numbers leave the back end as JSON numbers.
    const auto raw = runTask(staff.client->from("trades")
                                 .select("timestamp, price, quantity")
                                 .eq("symbol", symbol)
                                 .order("timestamp", supabase::Order::Desc)
                                 .limit(1)
                                 .execute())
                         .rows();
    ASSERT_EQ(raw.size(), 1);
    EXPECT_TRUE(raw[0].value("timestamp").isDouble() && raw[0].value("price").isDouble());
    EXPECT_EQ(raw[0].value("timestamp").toInteger(), 11000);

    std::vector<std::size_t> sizes;
    std::optional<qint64> cursor;
    std::size_t total = 0, sells = 0;
    for (int batch = 0; batch < 5; ++batch) {
        const auto trades = runTask(reader.fetchTradeBatch(symbol, cursor));
        if (trades.empty())
            break;
        sizes.push_back(trades.size());
        for (const AggTrade &t : trades) {
            ++total;
            sells += t.isBuyerMaker ? 1 : 0;
            EXPECT_EQ(t.symbol, symbol);
        }
        cursor = trades.back().time;
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{999, 4}));
    EXPECT_EQ(total, 1003u) << "every stored trade exactly once";
    EXPECT_EQ(sells, 1u);
}

TEST_F(OrderflowHistoryBackend, OnlyStaffReadAndNoClientRoleWrites) {
    insertSnapshots({1000});
    insertTrades({1000});
    Account staff = signedIn(true, true);
    Account adminOffList = signedIn(true, false);
    Account memberOnList = signedIn(false, true);
    Account member = signedIn(false, false);
    std::unique_ptr<SupabaseClient> anon = makeClient();

    const struct {
        const char *who;
        SupabaseClient *client;
        bool reads;
    } callers[] = {{"staff administrator", staff.client.get(), true},
                   {"administrator off the list", adminOffList.client.get(), false},
                   {"member on the list", memberOnList.client.get(), false},
                   {"member", member.client.get(), false},
                   {"signed out", anon.get(), false}};
    for (const auto &c : callers) {
        SCOPED_TRACE(c.who);
        for (const char *table : {"orderbook_snapshots", "trades"}) {
            qsizetype rows = 0;
            try {
                rows = runTask(c.client->from(table).select("timestamp").eq("symbol", symbol).execute()).rows().size();
            } catch (const supabase::BackendError &) {
                rows = 0; // the signed-out role has no grant at all
            }
            EXPECT_EQ(rows, c.reads ? 1 : 0) << table;
        }
        EXPECT_THROW(
            runTask(c.client->from("trades")
                        .insert(QJsonObject{
                            {"timestamp", 5}, {"symbol", symbol}, {"price", 1}, {"quantity", 1}, {"side", "buy"}})
                        .execute()),
            supabase::BackendError);
        EXPECT_THROW(runTask(c.client->from("orderbook_snapshots")
                                 .insert(QJsonObject{{"timestamp", 5}, {"symbol", symbol}})
                                 .execute()),
                     supabase::BackendError);
        EXPECT_THROW(runTask(c.client->from("trades").update(QJsonObject{{"price", 2}}).eq("symbol", symbol).execute()),
                     supabase::BackendError);
        EXPECT_THROW(runTask(c.client->from("orderbook_snapshots").remove().eq("symbol", symbol).execute()),
                     supabase::BackendError);
    }
    EXPECT_EQ(storedCount("orderbook_snapshots"), 1);
    EXPECT_EQ(storedCount("trades"), 1);
    const auto price = runTask(service->from("trades").select("price").eq("symbol", symbol).execute()).rows();
    ASSERT_EQ(price.size(), 1);
    EXPECT_DOUBLE_EQ(price[0].value("price").toDouble(), 60000.5);
}

TEST_F(OrderflowHistoryBackend, TheEngineReplaysStoredHistoryAndMergesTheExchangesHours) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 hour = 60 * 60 * 1000;
    QList<qint64> snapshotTimes;
    for (int i = 0; i < 620; ++i)
        snapshotTimes.append(now - 5 * hour - i * 1000);
    insertSnapshots(snapshotTimes);
    QList<qint64> tradeTimes;
    for (int i = 0; i < 30; ++i)
        tradeTimes.append(now - 5 * hour - i * 700);
    insertTrades(tradeTimes);

    Account staff = signedIn(true, true);
    if (!SupabaseClient::isInitialized()) {
        static QTemporaryDir sessions;
        supabase::ClientOptions options;
        options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(sessions.filePath("s.json"));
        runTask(SupabaseClient::initialize(env.url, env.anonKey, options));
    }
    runTask(SupabaseClient::instance().auth().signInWithPassword(staff.email, kPassword));

    depth_map_testing::FakeTradeTape tape;
    for (int i = 0; i < 20; ++i)
        tape.trades.push_back(AggTrade{symbol, 60001.5, 0.1, now - hour + i * 1000, i % 2 == 0});
    FakeHttpServer exchange([&](const FakeHttpServer::Request &r) {
        if (r.path() == "/fapi/v1/klines")
            return FakeHttpServer::jsonValue(200, QJsonArray{QJsonArray{double(now - 60000), "60000", "60010", "59990",
                                                                        "60005", "12.5", double(now - 1), "0", 10}});
        return tape.answer(r);
    });
    depth_map_testing::ExchangeEnvironment environment({"FUTURES_REST_BASE_URL=" + exchange.url().toString()});

    BinanceWsService client;
    OrderflowEngine engine(symbol, client);
    runTask(engine.loadFromSupabase());
    ASSERT_TRUE(waitUntil([&] { return !engine.isLoadingHistory(); }, 30000));
    EXPECT_DOUBLE_EQ(engine.historyProgress(), 1);
    ASSERT_EQ(engine.columns().size(), 620u) << "500 at once, the rest in the background";
    EXPECT_EQ(engine.columns().back().time, now - 5 * hour);
    EXPECT_EQ(engine.columns().front().time, now - 5 * hour - 619 * 1000);
    EXPECT_EQ(engine.columns().back().levels.size(), 20);
    EXPECT_EQ(engine.orderbook().bids().size(), 10u);
    EXPECT_EQ(engine.trades().size(), 30u);

    runTask(engine.loadHistory());
    ASSERT_EQ(engine.trades().size(), 50u) << "the stored trades are older than four hours and stay";
    EXPECT_EQ(engine.trades().back().time, now - hour + 19 * 1000);
    EXPECT_FALSE(engine.candles()->empty());
    engine.dispose();
    runTask(SupabaseClient::instance().auth().signOut());
}
