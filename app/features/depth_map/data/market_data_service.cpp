#include "features/depth_map/data/market_data_service.h"

#include "core/log.h"
#include "supabase/supabase_client.h"

#include <QCoroTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace depth_map {

namespace {

[[noreturn]] void malformed(const QString &what) {
    throw std::runtime_error(QString(QStringLiteral("malformed row: ") + what).toStdString());
}

// A stored epoch-ms number, truncated to whole milliseconds.
qint64 epochMs(const QJsonValue &value, const QString &column) {
    if (!value.isDouble())
        malformed(QStringLiteral("\"%1\" is not a number").arg(column));
    constexpr qint64 notWhole = std::numeric_limits<qint64>::min();
    const qint64 whole = value.toInteger(notWhole);
    if (whole != notWhole)
        return whole;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::abs(d) > 9.0e15)
        malformed(QStringLiteral("\"%1\" is out of range").arg(column));
    return qint64(std::trunc(d));
}

double number(const QJsonValue &value, const QString &column) {
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        malformed(QStringLiteral("\"%1\" is not a number").arg(column));
    return value.toDouble();
}

QString text(const QJsonValue &value, const QString &column) {
    if (!value.isString())
        malformed(QStringLiteral("\"%1\" is not text").arg(column));
    return value.toString();
}

template <typename T> qint64 timeOf(const T &record) {
    return record.time;
}

// Sorts newest first and, in a full batch, holds back the rows of its oldest millisecond (see
// the class comment). A full batch of one millisecond cannot be split and comes whole.
template <typename T> void arrange(std::vector<T> &records, int limit, const QString &label) {
    std::stable_sort(records.begin(), records.end(), [](const T &a, const T &b) { return timeOf(a) > timeOf(b); });
    if (records.empty() || qsizetype(records.size()) < limit)
        return;
    const qint64 oldest = timeOf(records.back());
    if (timeOf(records.front()) == oldest) {
        Log::print(QStringLiteral("[MARKET-SVC] %1: all %2 rows share timestamp %3; rows of it beyond the limit "
                                  "are not read")
                       .arg(label)
                       .arg(records.size())
                       .arg(oldest));
        return;
    }
    std::erase_if(records, [oldest](const T &r) { return timeOf(r) == oldest; });
}

QString labelOf(const char *kind, const QString &symbol, int limit, std::optional<qint64> beforeMs) {
    QString label = QString::fromLatin1(kind) + u'(' + symbol + QStringLiteral(" lim=") + QString::number(limit);
    if (beforeMs)
        label += QStringLiteral(" <") + QString::number(*beforeMs);
    return label + u')';
}

template <typename T> void logBatch(const char *kind, const std::vector<T> &records, std::optional<qint64> beforeMs) {
    Log::print(QStringLiteral("[MARKET-SVC] %1: %2 rows, newest=%3, oldest=%4, cursor=%5")
                   .arg(QString::fromLatin1(kind))
                   .arg(records.size())
                   .arg(timeOf(records.front()))
                   .arg(timeOf(records.back()))
                   .arg(beforeMs ? QString::number(*beforeMs) : QStringLiteral("null")));
}

} // namespace

MarketDataService::Timing &MarketDataService::timing() {
    static Timing t;
    return t;
}

MarketDataService::MarketDataService(QPointer<supabase::SupabaseClient> client)
    : _client(std::move(client)), _ownClient(!_client.isNull()) {}

QCoro::Task<std::vector<OrderbookSnapshot>> MarketDataService::fetchSnapshotBatch(QString symbol,
                                                                                  std::optional<qint64> beforeMs) {
    const QString label = labelOf("snap-batch", symbol, snapshotLimit, beforeMs);
    // Named, not temporaries of the awaiting expression: the compiler mishandles those in coroutines.
    std::function<QCoro::Task<QList<QJsonObject>>()> query = [this, symbol, beforeMs] {
        return _query(QStringLiteral("orderbook_snapshots"), QStringLiteral("timestamp, symbol, bids, asks"), symbol,
                      beforeMs, snapshotLimit);
    };
    QCoro::Task<QList<QJsonObject>> attempts = _withRetry<QList<QJsonObject>>(label, std::move(query), {});
    const QList<QJsonObject> rows = co_await attempts;
    std::vector<OrderbookSnapshot> snapshots;
    if (rows.isEmpty())
        co_return snapshots;
    snapshots.reserve(std::size_t(rows.size()));
    for (const QJsonObject &row : rows)
        snapshots.push_back(snapshotFromRow(row));
    arrange(snapshots, snapshotLimit, label);
    logBatch("snap-batch", snapshots, beforeMs);
    co_return snapshots;
}

QCoro::Task<std::vector<AggTrade>> MarketDataService::fetchTradeBatch(QString symbol, std::optional<qint64> beforeMs) {
    const QString label = labelOf("trade-batch", symbol, tradeLimit, beforeMs);
    std::function<QCoro::Task<QList<QJsonObject>>()> query = [this, symbol, beforeMs] {
        return _query(QStringLiteral("trades"), QStringLiteral("timestamp, symbol, price, quantity, side"), symbol,
                      beforeMs, tradeLimit);
    };
    QCoro::Task<QList<QJsonObject>> attempts = _withRetry<QList<QJsonObject>>(label, std::move(query), {});
    const QList<QJsonObject> rows = co_await attempts;
    std::vector<AggTrade> trades;
    if (rows.isEmpty())
        co_return trades;
    trades.reserve(std::size_t(rows.size()));
    for (const QJsonObject &row : rows)
        trades.push_back(tradeFromRow(row));
    arrange(trades, tradeLimit, label);
    logBatch("trade-batch", trades, beforeMs);
    co_return trades;
}

QCoro::Task<QList<QJsonObject>> MarketDataService::_query(QString table, QString columns, QString symbol,
                                                          std::optional<qint64> beforeMs, int limit) const {
    if (_ownClient && !_client)
        throw std::runtime_error("the back-end client is gone");
    supabase::SupabaseClient &client = _ownClient ? *_client : supabase::SupabaseClient::instance();
    supabase::QueryBuilder query = client.from(table).select(columns).eq(QStringLiteral("symbol"), symbol.toUpper());
    if (beforeMs)
        query.lt(QStringLiteral("timestamp"), QVariant::fromValue(*beforeMs));
    query.order(QStringLiteral("timestamp"), supabase::Order::Desc).limit(limit);
    QCoro::Task<supabase::QueryResult> request = query.execute();
    const supabase::QueryResult result = co_await request;
    if (!result.data.isArray())
        throw std::runtime_error("the answer is not a list of rows");
    co_return result.rows();
}

template <typename T>
QCoro::Task<T> MarketDataService::_withRetry(QString label, std::function<QCoro::Task<T>()> action, T fallback) {
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        QString error;
        try {
            QCoro::Task<T> running = action();
            T result = co_await running;
            co_return result;
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        const bool last = attempt == attempts;
        Log::print(QStringLiteral("[MARKET-SVC] %1 attempt %2/%3 failed: %4%5")
                       .arg(label)
                       .arg(attempt)
                       .arg(attempts)
                       .arg(error, last ? QStringLiteral(" (giving up)") : QStringLiteral(" (retrying...)")));
        if (last)
            break;
        co_await QCoro::sleepFor(timing().retryStep * attempt);
    }
    co_return fallback;
}

PriceLevels MarketDataService::_parseLevels(const QJsonValue &value) {
    if (!value.isArray())
        return {};
    try {
        PriceLevels levels = exchange_fields::levels(value, u"level");
        for (const auto &[price, quantity] : levels)
            if (!std::isfinite(price) || !std::isfinite(quantity))
                throw std::invalid_argument("level is not a finite number");
        return levels;
    } catch (const std::exception &e) {
        malformed(QString::fromUtf8(e.what()));
    }
}

OrderbookSnapshot MarketDataService::snapshotFromRow(const QJsonObject &row) {
    OrderbookSnapshot snapshot;
    snapshot.time = epochMs(row.value(QStringLiteral("timestamp")), QStringLiteral("timestamp"));
    snapshot.bids = _parseLevels(row.value(QStringLiteral("bids")));
    snapshot.asks = _parseLevels(row.value(QStringLiteral("asks")));
    if (!snapshot.bids.empty() && !snapshot.asks.empty())
        snapshot.midPrice = (snapshot.bids.front().first + snapshot.asks.front().first) / 2;
    return snapshot;
}

AggTrade MarketDataService::tradeFromRow(const QJsonObject &row) {
    AggTrade trade;
    trade.time = epochMs(row.value(QStringLiteral("timestamp")), QStringLiteral("timestamp"));
    trade.price = number(row.value(QStringLiteral("price")), QStringLiteral("price"));
    trade.quantity = number(row.value(QStringLiteral("quantity")), QStringLiteral("quantity"));
    trade.isBuyerMaker = text(row.value(QStringLiteral("side")), QStringLiteral("side")) == u"sell";
    trade.symbol = text(row.value(QStringLiteral("symbol")), QStringLiteral("symbol")).toUpper();
    return trade;
}

} // namespace depth_map
