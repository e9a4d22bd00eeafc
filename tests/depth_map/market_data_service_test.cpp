// The stored order-flow history reader against a scripted back end on 127.0.0.1: the query it
// sends, how rows become records, the retries, and the cursor walk over rows that share the
// oldest millisecond of a full batch.
#include "features/depth_map/data/market_data_service.h"

#include "fake_http_server.h"
#include "supabase/supabase_client.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace depth_map;
using namespace std::chrono_literals;
using testing_support::FakeHttpServer;
using testing_support::LogCapture;
using testing_support::runTask;

namespace {

// The parameters are QJsonValue so that a case can pass null, text or a number where a list
// belongs.
QJsonObject snapshotRow(const QJsonValue &timestamp, const QJsonValue &bids, const QJsonValue &asks) {
    return QJsonObject{{"timestamp", timestamp}, {"symbol", "BTCUSDT"}, {"bids", bids}, {"asks", asks}};
}

// The defaults make a valid row, so a test spells out only the fields it cares about or wants to
// break.
QJsonObject tradeRow(const QJsonValue &timestamp, const QJsonValue &price = 100.5, const QJsonValue &side = "buy",
                     const QJsonValue &symbol = "BTCUSDT", const QJsonValue &quantity = 0.25) {
    return QJsonObject{
        {"timestamp", timestamp}, {"symbol", symbol}, {"price", price}, {"quantity", quantity}, {"side", side}};
}

// A back end holding one table's rows: answers the reader's filters (symbol, "timestamp" below
// the cursor), order and limit, in a scrambled order, or fails while `failures` last.
class ScriptedTable {
public:
    QList<QJsonObject> rows;
    // Counts down by one with each refused request; at 0 the table answers from its rows again.
    int failures = 0;
    // When each request came, in milliseconds since the first one, refused requests included. The
    // gaps between entries are the reader's waits.
    QList<qint64> requestMs;

    FakeHttpServer::Reply answer(const FakeHttpServer::Request &request) {
        // A default-constructed QElapsedTimer is invalid, so the first request starts the clock
        // and is recorded as 0.
        requestMs.append(_clock.isValid() ? _clock.elapsed() : (_clock.start(), 0));
        if (failures > 0) {
            --failures;
            return FakeHttpServer::json(503, R"({"code":"PGRST000","message":"the database is restarting"})");
        }
        // mid(3) drops the operator in front of the value: "eq.BTCUSDT" becomes "BTCUSDT", and
        // below "lt.1000" becomes "1000". The symbol is then compared exactly, so a query in lower
        // case would find no upper-case rows.
        const QString symbol = request.query("symbol").mid(3);
        const QString cursor = request.query("timestamp");
        const int limit = request.query("limit").toInt();
        QList<QJsonObject> matching;
        for (const QJsonObject &row : rows)
            if (row.value("symbol").toString() == symbol &&
                (cursor.isEmpty() || row.value("timestamp").toInteger() < cursor.mid(3).toLongLong()))
                matching.append(row);
        // The sort is stable, so rows with equal timestamps keep their order in `rows`, and which
        // of them fall past the limit is predictable.
        std::stable_sort(matching.begin(), matching.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return a.value("timestamp").toInteger() > b.value("timestamp").toInteger();
        });
        // The limit has to come after the sort, so that the newest rows are the ones kept.
        matching = matching.mid(0, limit);
        std::reverse(matching.begin(), matching.end()); // the reader must not rely on the order
        QJsonArray out;
        for (const QJsonObject &row : std::as_const(matching))
            out.append(row);
        return FakeHttpServer::jsonValue(200, out);
    }

private:
    QElapsedTimer _clock;
};

// Gives each test its own server, table and client. The service's timing outlives a single test,
// so it is saved in SetUp and put back in TearDown.
class HistoryReader : public ::testing::Test {
protected:
    void SetUp() override {
        _savedTiming = MarketDataService::timing();
        // Keeps the retry tests short; the lower bounds on the waits in the three-failures test
        // are worked out from these 60 ms.
        MarketDataService::timing().retryStep = 60ms;
        // The handler reads `table` anew for each request, so a test may change its rows or
        // failures between fetches.
        server.setHandler([this](const FakeHttpServer::Request &r) { return table.answer(r); });
        supabase::ClientOptions options;
        options.persistSession = false;
        client = runTask(supabase::SupabaseClient::create(server.url().toString(QUrl::StripTrailingSlash),
                                                          "anon-key-of-the-test", options));
    }
    void TearDown() override {
        client.reset();
        MarketDataService::timing() = _savedTiming;
    }

    // The service gets a plain pointer while the fixture keeps ownership, so a reader must not be
    // used after TearDown resets the client.
    MarketDataService reader() { return MarketDataService(client.get()); }

    FakeHttpServer server;
    ScriptedTable table;
    std::unique_ptr<supabase::SupabaseClient> client;

private:
    MarketDataService::Timing _savedTiming;
};

// Gives the message of the exception thrown by `mapping`, or nullopt when it returns normally.
// Anything not derived from std::exception passes through.
std::optional<QString> failureOf(const std::function<void()> &mapping) {
    try {
        mapping();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

} // namespace

// The table stays empty, as only the queries matter here. With no cursor the second query has no
// "timestamp" filter at all, and the limits differ: 500 snapshots against 1000 trades.
TEST_F(HistoryReader, AsksForTheNewestRowsBelowTheCursorWithTheSymbolInUpperCase) {
    MarketDataService service = reader();
    runTask(service.fetchSnapshotBatch("btcusdt", 1'700'000'000'123));
    runTask(service.fetchTradeBatch("ETHUSDT", std::nullopt));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].url.toString(QUrl::FullyDecoded),
              "/rest/v1/orderbook_snapshots?select=timestamp,symbol,bids,asks&symbol=eq.BTCUSDT"
              "&timestamp=lt.1700000000123&order=timestamp.desc&limit=500");
    EXPECT_EQ(server.requests()[1].url.toString(QUrl::FullyDecoded),
              "/rest/v1/trades?select=timestamp,symbol,price,quantity,side&symbol=eq.ETHUSDT"
              "&order=timestamp.desc&limit=1000");
}

// The mid price is the mean of the first bid and first ask, (100 + 101) / 2 = 100.5 in the first
// case, and 0 when either side is empty. A side that is null, absent or not a list becomes an
// empty side, not an error, and a level of quantity 0 is kept.
TEST_F(HistoryReader, SnapshotRowsBecomeRecords) {
    const QJsonArray level{QJsonArray{"100.5", "2"}};
    const struct {
        const char *name;
        QJsonObject row;
        qint64 time;
        PriceLevels bids;
        PriceLevels asks;
        double mid;
    } cases[] = {
        {"both sides",
         snapshotRow(1000, QJsonArray{QJsonArray{100, 1}, QJsonArray{99.5, 3}}, QJsonArray{QJsonArray{101, 0}}),
         1000,
         {{100, 1}, {99.5, 3}},
         {{101, 0}},
         100.5},
        {"null bids", snapshotRow(1000, QJsonValue::Null, level), 1000, {}, {{100.5, 2}}, 0},
        {"empty asks keep the bids", snapshotRow(1000, level, QJsonArray{}), 1000, {{100.5, 2}}, {}, 0},
        {"missing and non-list sides", QJsonObject{{"timestamp", 5}, {"bids", "[[1,2]]"}}, 5, {}, {}, 0},
        {"text and number items alike",
         snapshotRow(7, QJsonArray{QJsonArray{100.5, 2}}, level),
         7,
         {{100.5, 2}},
         {{100.5, 2}},
         100.5},
        {"fractional time truncated",
         snapshotRow(1'700'000'000'000.75, level, level),
         1'700'000'000'000,
         {{100.5, 2}},
         {{100.5, 2}},
         100.5},
    };
    for (const auto &c : cases) {
        const OrderbookSnapshot s = MarketDataService::snapshotFromRow(c.row);
        EXPECT_EQ(s.time, c.time) << c.name;
        EXPECT_EQ(s.bids, c.bids) << c.name;
        EXPECT_EQ(s.asks, c.asks) << c.name;
        EXPECT_DOUBLE_EQ(s.midPrice, c.mid) << c.name;
    }
}

// The side is compared with its case, while the symbol is put in upper case. A sell sets
// isBuyerMaker, since the buyer's order was then the one resting in the book; any other text, even
// an empty one, leaves it false.
TEST_F(HistoryReader, TradeRowsBecomeTradesAndOnlyExactSellIsASell) {
    const struct {
        const char *side;
        bool buyerMaker;
    } sides[] = {{"sell", true}, {"SELL", false}, {"Sell", false}, {"buy", false}, {"BUY", false}, {"", false}};
    for (const auto &s : sides) {
        const AggTrade t =
            MarketDataService::tradeFromRow(tradeRow(qint64(1'700'000'000'001), 64000.5, s.side, "btcusdt"));
        EXPECT_EQ(t.isBuyerMaker, s.buyerMaker) << s.side;
        EXPECT_EQ(t.symbol, "BTCUSDT");
        EXPECT_EQ(t.time, 1'700'000'000'001);
        EXPECT_DOUBLE_EQ(t.price, 64000.5);
        EXPECT_DOUBLE_EQ(t.quantity, 0.25);
    }
}

// Each row has one bad field, and `says` is the part of the message that must point to it. Trade
// prices have to be JSON numbers, whereas the items of a snapshot level may also be decimal text.
TEST_F(HistoryReader, MalformedRowsAreErrors) {
    const QJsonArray level{QJsonArray{"1", "2"}};
    const struct {
        const char *name;
        std::function<void()> mapping;
        const char *says;
    } cases[] = {
        {"time as text", [&] { MarketDataService::snapshotFromRow(snapshotRow("1000", level, level)); },
         "\"timestamp\""},
        {"no time", [&] { MarketDataService::tradeFromRow(tradeRow(QJsonValue::Null)); }, "\"timestamp\""},
        {"level not a pair",
         [&] { MarketDataService::snapshotFromRow(snapshotRow(1, QJsonArray{QJsonArray{1}}, level)); }, "pair"},
        {"level not a list", [&] { MarketDataService::snapshotFromRow(snapshotRow(1, QJsonArray{5}, level)); }, "pair"},
        {"level item not a decimal",
         [&] {
             MarketDataService::snapshotFromRow(snapshotRow(1, level, QJsonArray{QJsonArray{"1.5x", "2"}}));
         },
         "1.5x"},
        {"price as text", [&] { MarketDataService::tradeFromRow(tradeRow(1, "100.5")); }, "\"price\""},
        {"quantity missing", [&] { MarketDataService::tradeFromRow(tradeRow(1, 1, "buy", "BTCUSDT", QJsonValue())); },
         "\"quantity\""},
        {"side null", [&] { MarketDataService::tradeFromRow(tradeRow(1, 1, QJsonValue::Null)); }, "\"side\""},
        {"symbol a number", [&] { MarketDataService::tradeFromRow(tradeRow(1, 1, "buy", 7)); }, "\"symbol\""},
    };
    for (const auto &c : cases) {
        const auto failure = failureOf(c.mapping);
        // Stops the test here when nothing was thrown, as the next check dereferences the
        // optional.
        ASSERT_TRUE(failure.has_value()) << c.name;
        EXPECT_TRUE(failure->contains("malformed row") && failure->contains(c.says))
            << c.name << ": " << failure->toStdString();
    }
}

// The good rows around the bad one are not returned either. The request count of 1 shows that a
// mapping error is thrown at once, unlike a 503, which is tried again.
TEST_F(HistoryReader, OneMalformedRowFailsItsBatchWithoutARetry) {
    table.rows = {tradeRow(3), tradeRow(2, "not a number"), tradeRow(1)};
    MarketDataService service = reader();
    EXPECT_THROW(runTask(service.fetchTradeBatch("BTCUSDT", std::nullopt)), std::runtime_error);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(HistoryReader, BatchesComeNewestFirstWhateverTheRowOrder) {
    // The table answers these as 10, 20, 40, 50, so the expected order can only come from the
    // reader's own sorting.
    table.rows = {tradeRow(20), tradeRow(50), tradeRow(10), tradeRow(40)};
    LogCapture log;
    MarketDataService service = reader();
    const auto trades = runTask(service.fetchTradeBatch("BTCUSDT", std::nullopt));
    std::vector<qint64> times;
    for (const AggTrade &t : trades)
        times.push_back(t.time);
    EXPECT_EQ(times, (std::vector<qint64>{50, 40, 20, 10}));
    EXPECT_TRUE(log.contains("[MARKET-SVC] trade-batch: 4 rows, newest=50, oldest=10, cursor=null"));
    // The cursor is exclusive; nothing below it is an empty batch and no log line.
    const auto below = runTask(service.fetchTradeBatch("BTCUSDT", 10));
    EXPECT_TRUE(below.empty());
    // Still the single line of the first fetch, so the empty batch added none.
    EXPECT_EQ(log.lines().filter("trade-batch:").size(), 1);
}

// Exhausted retries end in an empty batch and not in an exception, so a caller can't tell them
// from the end of the history by the result alone.
TEST_F(HistoryReader, ThreeFailuresCostTwoWaitsAndGiveAnEmptyBatch) {
    table.failures = 3;
    table.rows = {tradeRow(1)};
    LogCapture log;
    MarketDataService service = reader();
    EXPECT_TRUE(runTask(service.fetchSnapshotBatch("btcusdt", 99)).empty());
    ASSERT_EQ(table.requestMs.size(), 3);
    // Timers may fire a few per cent early.
    EXPECT_GE(table.requestMs[1] - table.requestMs[0], 54);
    // The second wait is twice the step: 120 ms, less a tenth for early timers, gives 108, as 60
    // ms gave 54 above.
    EXPECT_GE(table.requestMs[2] - table.requestMs[1], 108);
    EXPECT_TRUE(log.contains("[MARKET-SVC] snap-batch(btcusdt lim=500 <99) attempt 1/3 failed: "));
    EXPECT_TRUE(log.contains("(retrying...)"));
    EXPECT_EQ(log.lines().filter("attempt 3/3 failed: ").filter("(giving up)").size(), 1);

    // A failure followed by a success answers the second attempt's rows.
    table.failures = 1;
    const auto trades = runTask(service.fetchTradeBatch("BTCUSDT", std::nullopt));
    ASSERT_EQ(trades.size(), 1u);
    EXPECT_EQ(trades.front().time, 1);
}

TEST_F(HistoryReader, RowsSharingTheOldestMillisecondOfAFullBatchArriveExactlyOnce) {
    // 998 trades at distinct times above three that share the oldest millisecond: a batch of 1000
    // ends in the middle of those three.
    for (int i = 0; i < 998; ++i)
        table.rows.append(tradeRow(1001 + i, 100 + i));
    // The first answer holds the 998 newer rows and prices 1 and 2. A cursor of 1000 would then
    // skip price 3, because it is exclusive.
    for (double price : {1.0, 2.0, 3.0})
        table.rows.append(tradeRow(1000, price));
    // An older row, to show that the walk goes on past the shared millisecond.
    table.rows.append(tradeRow(999, 9));
    LogCapture log;
    MarketDataService service = reader();
    // A multiset, so that a trade delivered twice is counted twice and doesn't vanish into the
    // first.
    std::multiset<std::pair<qint64, double>> seen;
    std::optional<qint64> cursor;
    std::vector<std::size_t> sizes;
    // The bound ends the test even if the cursor stops moving; the walk itself needs three
    // fetches, the last one empty.
    for (int batch = 0; batch < 10; ++batch) {
        const auto trades = runTask(service.fetchTradeBatch("BTCUSDT", cursor));
        if (trades.empty())
            break;
        sizes.push_back(trades.size());
        for (const AggTrade &t : trades)
            seen.emplace(t.time, t.price);
        // Batches come newest first, so the last trade is the oldest and its time is the next
        // exclusive cursor.
        cursor = trades.back().time;
    }
    // The full first batch gives up its unfinished millisecond and returns 998 trades down to
    // 1001. The next query, below 1001, brings the three at 1000 and the one at 999.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{998, 4}));
    EXPECT_EQ(seen.size(), 1002u);
    for (double price : {1.0, 2.0, 3.0})
        EXPECT_EQ(seen.count({1000, price}), 1u) << price;
    const std::set<std::pair<qint64, double>> distinct(seen.begin(), seen.end());
    EXPECT_EQ(distinct.size(), seen.size());

    // A full batch of one millisecond cannot be split: it comes whole, and says what is left unread.
    table.rows.clear();
    // Holding back the oldest millisecond would leave nothing here, and an empty batch would end a
    // walk like the one above.
    for (int i = 0; i < 1000; ++i)
        table.rows.append(tradeRow(5, i));
    EXPECT_EQ(runTask(service.fetchTradeBatch("BTCUSDT", std::nullopt)).size(), 1000u);
    EXPECT_TRUE(log.contains("[MARKET-SVC] trade-batch(BTCUSDT lim=1000): all 1000 rows share timestamp 5"));
}
