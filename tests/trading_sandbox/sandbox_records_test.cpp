// The sandbox records: the JSON forms (key order, absent optionals as null, date-times, numbers
// that read back exactly), the reading rules and the enumerations.

#include "models/trading_sandbox/account_info.h"
#include "models/trading_sandbox/candle.h"
#include "models/trading_sandbox/history_item.h"
#include "models/trading_sandbox/pending_order.h"
#include "models/trading_sandbox/position.h"
#include "models/trading_sandbox/price_tick.h"
#include "models/trading_sandbox/sandbox_json.h"
#include "models/trading_sandbox/timeframe.h"

#include "test_support.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>

using namespace trading_sandbox;

namespace {

const IsoTimestamp kOpen(QDate(2025, 3, 5), (9 * 3600 + 5 * 60) * 1000000LL + 123000, false);

QJsonObject objectOf(const char *json) {
    return QJsonDocument::fromJson(json).object();
}

QJsonObject reread(const OrderedJson &json) {
    return QJsonDocument::fromJson(json.toText()).object();
}

HistoryItem sampleHistory() {
    return {"1741165500123",
            "EURUSD",
            "BUY",
            0.1,
            1.08512,
            1.08612,
            1.08,
            std::nullopt,
            kOpen,
            IsoTimestamp(QDate(2025, 3, 5), 10LL * 3600 * 1000000, false),
            10.0,
            std::nullopt};
}

} // namespace

TEST(SandboxRecords, WriteTheirKeysInTheGivenOrderWithAbsentOptionalsAsNull) {
    const Position position{"1", "EURUSD", "BUY", 0.1, 1.08512, std::nullopt, 1.09, kOpen, 1.086, 0.88};
    const PendingOrder order{"2",          "XAUUSD", OrderType::sellStop, 1, 2600, std::nullopt,
                             std::nullopt, kOpen,    std::nullopt};
    const struct {
        OrderedJson json;
        QStringList keys;
    } cases[] = {
        {PriceTick{"EURUSD", 1.1, 1.2, kOpen}.toJson(), {"symbol", "bid", "ask", "timestamp"}},
        {Candle{"EURUSD", Timeframe::m5, kOpen, 1, 2, 0.5, 1.5}.toJson(),
         {"symbol", "timeframe", "openTime", "open", "high", "low", "close"}},
        {position.toJson(),
         {"id", "symbol", "side", "volume", "entryPrice", "slPrice", "tpPrice", "openTime", "currentPrice",
          "profitLoss"}},
        {position.toStoredJson(), {"id", "symbol", "side", "volume", "entryPrice", "slPrice", "tpPrice", "openTime"}},
        {order.toJson(),
         {"id", "symbol", "type", "volume", "orderPrice", "slPrice", "tpPrice", "createdAt", "expiration"}},
        {sampleHistory().toJson(),
         {"id", "symbol", "side", "volume", "entryPrice", "closePrice", "slPrice", "tpPrice", "openTime", "closeTime",
          "profitLoss", "comment"}},
        {AccountInfo::initial().toJson(),
         {"balance", "equity", "floatingPL", "freeMargin", "margin", "marginLevel", "currency", "initialDeposit"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.json.keys(), c.keys);

    EXPECT_EQ(QString::fromUtf8(position.toStoredJson().toText()),
              R"({"id":"1","symbol":"EURUSD","side":"BUY","volume":0.1,"entryPrice":1.08512,"slPrice":null,)"
              R"("tpPrice":1.09,"openTime":"2025-03-05T09:05:00.123"})");
    EXPECT_TRUE(order.toJson().contains("expiration"));
    EXPECT_TRUE(order.toJson().value("expiration").isNull());
    EXPECT_EQ(order.toJson().value("type").toJsonValue().toInt(), 3);
    EXPECT_EQ(Candle({"EURUSD", Timeframe::h4, kOpen, 1, 1, 1, 1}).toJson().value("timeframe").toJsonValue(), "H4");
}

TEST(SandboxRecords, DateTimesKeepMicrosecondsAndTheirKind) {
    const struct {
        IsoTimestamp time;
        const char *text;
    } cases[] = {
        {kOpen, "2025-03-05T09:05:00.123"},
        {IsoTimestamp(QDate(2025, 3, 5), 123456, false), "2025-03-05T00:00:00.123456"},
        {IsoTimestamp(QDate(2025, 3, 5), 0, true), "2025-03-05T00:00:00.000Z"},
    };
    for (const auto &c : cases) {
        const PriceTick tick{"EURUSD", 1, 1, c.time};
        EXPECT_EQ(tick.toJson().value("timestamp").toJsonValue().toString(), QLatin1String(c.text));
        const PendingOrder read = PendingOrder::fromJson(
            reread(PendingOrder{"1", "EURUSD", OrderType::buyLimit, 1, 1, {}, {}, c.time, c.time}.toJson()));
        EXPECT_EQ(read.createdAt, c.time) << c.text;
        EXPECT_EQ(read.expiration, c.time) << c.text;
    }
    // The same fields as UTC and as local time are two different date-times.
    EXPECT_NE(IsoTimestamp(QDate(2025, 3, 5), 0, true), IsoTimestamp(QDate(2025, 3, 5), 0, false));
}

TEST(SandboxRecords, NumbersReadBackExactly) {
    for (double value : {0.1, 1.08505, 1e-7, 98500.123456789, 0.1 + 0.2, 1.0 / 3, 123456789.98765432}) {
        HistoryItem item = sampleHistory();
        item.volume = value;
        item.closePrice = value * 7;
        item.profitLoss = -value;
        item.slPrice = value / 3;
        EXPECT_EQ(HistoryItem::fromJson(reread(item.toJson())), item) << value;
    }
}

TEST(SandboxRecords, AccountReadingRules) {
    const struct {
        const char *json;
        bool reads;
        AccountInfo expected;
    } cases[] = {
        {R"({"balance":9000,"equity":9100.5,"floatingPL":100.5,"freeMargin":9000})", true,
         AccountInfo{9000, 9100.5, 100.5, 9000, 0, 0, "USD", 10000}},
        {R"({"balance":1,"equity":2,"floatingPL":3,"freeMargin":4,"margin":null,"marginLevel":null,)"
         R"("currency":null,"initialDeposit":null})",
         true, AccountInfo{1, 2, 3, 4, 0, 0, "USD", 10000}},
        {R"({"balance":1,"equity":2,"floatingPL":3,"freeMargin":4,"margin":5,"marginLevel":6,"currency":"EUR",)"
         R"("initialDeposit":500})",
         true, AccountInfo{1, 2, 3, 4, 5, 6, "EUR", 500}},
        {R"({"balance":"10000","equity":2,"floatingPL":3,"freeMargin":4})", false, {}},
        {R"({"equity":2,"floatingPL":3,"freeMargin":4})", false, {}},
        {R"({"balance":1,"equity":2,"floatingPL":3,"freeMargin":4,"currency":7})", false, {}},
    };
    for (const auto &c : cases) {
        if (c.reads)
            EXPECT_EQ(AccountInfo::fromJson(objectOf(c.json)), c.expected) << c.json;
        else
            EXPECT_THROW(AccountInfo::fromJson(objectOf(c.json)), std::invalid_argument) << c.json;
    }
    EXPECT_EQ(AccountInfo::initial(), (AccountInfo{10000, 10000, 0, 10000, 0, 0, "USD", 10000}));
    const AccountInfo changed = AccountInfo::initial().copyWith(9000, std::nullopt, std::nullopt, 8000);
    EXPECT_EQ(changed, (AccountInfo{9000, 10000, 0, 8000, 0, 0, "USD", 10000}));
}

TEST(SandboxRecords, PendingOrderTypeIndexAndExpiry) {
    const auto order = [](const QString &type, const QString &expiration) {
        return objectOf(QStringLiteral(R"({"id":"1","symbol":"EURUSD","type":%1,"volume":1,"orderPrice":1.1,)"
                                       R"("slPrice":null,"tpPrice":null,"createdAt":"2025-03-05T09:05:00.000",)"
                                       R"("expiration":%2})")
                            .arg(type, expiration)
                            .toUtf8());
    };
    EXPECT_EQ(PendingOrder::fromJson(order("2", "null")).type, OrderType::buyStop);
    EXPECT_EQ(PendingOrder::fromJson(order("0.0", "null")).type, OrderType::buyLimit);
    for (const char *bad : {"7", "-1", "2.5", "\"2\""})
        EXPECT_THROW(PendingOrder::fromJson(order(bad, "null")), std::invalid_argument) << bad;
    EXPECT_THROW(PendingOrder::fromJson(order("1", "\"soon\"")), std::invalid_argument);

    const qint64 expiry = sandbox_json::msSinceEpoch(kOpen);
    const PendingOrder expiring = PendingOrder::fromJson(order("1", "\"2025-03-05T09:05:00.123\""));
    EXPECT_FALSE(expiring.isExpiredAt(expiry));
    EXPECT_TRUE(expiring.isExpiredAt(expiry + 1));
    EXPECT_FALSE(PendingOrder::fromJson(order("1", "null")).isExpiredAt(expiry * 2));
}

TEST(SandboxRecords, StoredPositionReadsWithItsEntryPriceAsCurrentPrice) {
    const Position p = Position::fromStoredJson(
        objectOf(R"({"id":"7","symbol":"USDJPY","side":"SELL","volume":1,"entryPrice":150,"slPrice":151.5,)"
                 R"("tpPrice":null,"openTime":"2025-03-05T09:05:00.123"})"));
    EXPECT_EQ(p, (Position{"7", "USDJPY", "SELL", 1.0, 150, 151.5, std::nullopt, kOpen, 150, 0}));
    EXPECT_FALSE(p.isBuy());
    EXPECT_THROW(Position::fromStoredJson(objectOf(R"({"id":7,"symbol":"USDJPY","side":"SELL","volume":1,)"
                                                   R"("entryPrice":150,"openTime":"2025-03-05T09:05:00.123"})")),
                 std::invalid_argument);
}

TEST(SandboxRecords, EnumerationsLabelsAndDiagnostics) {
    QStringList labels;
    for (Timeframe t : allTimeframes)
        labels.append(timeframeLabel(t));
    EXPECT_EQ(labels, QStringList({"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1"}));
    EXPECT_EQ(timeframeDuration(Timeframe::w1), std::chrono::hours(24 * 7));
    EXPECT_EQ(timeframeDuration(Timeframe::h4), std::chrono::hours(4));
    EXPECT_EQ(timeframeFromLabel("M15"), Timeframe::m15);
    EXPECT_EQ(timeframeFromLabel("m15"), std::nullopt);
    EXPECT_EQ(toString(Timeframe::m5), "Timeframe.m5");
    EXPECT_EQ(toString(OrderType::sellLimit), "OrderType.sellLimit");
    EXPECT_EQ(toString(TradingDataMode::live), "TradingDataMode.live");
    EXPECT_EQ(orderTypeLabel(OrderType::buyStop), "Buy Stop");
    EXPECT_EQ(orderTypeSide(OrderType::buyStop), "BUY");
    EXPECT_EQ(orderTypeSide(OrderType::sellStop), "SELL");
    EXPECT_DOUBLE_EQ((PriceTick{"EURUSD", 1.0849, 1.0851, kOpen}.mid()), 1.085);
    EXPECT_EQ((Candle{"EURUSD", Timeframe::m1, kOpen, 1, 2, 0.5, 1.5}.copyWith(3, std::nullopt, 2.5)),
              (Candle{"EURUSD", Timeframe::m1, kOpen, 1, 3, 0.5, 2.5}));
}
