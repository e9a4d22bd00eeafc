#include "features/journal/trading_journal_service.h"

#include "core/detached.h"
#include "core/json_fields.h"
#include "core/log.h"
#include "services/cache_service.h"
#include "supabase/supabase_client.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using supabase::BackendError;
using supabase::CountOption;
using supabase::Order;
using supabase::SupabaseClient;

namespace {

const QString entriesTable = QStringLiteral("trading_journal_entries");
const QString updatesTable = QStringLiteral("position_updates");
const QString summaryTable = QStringLiteral("daily_summary");
const QString testsTable = QStringLiteral("morning_psych_tests");
const QString tag = QStringLiteral(" [TRADING_JOURNAL_SERVICE] ");

void logLine(const QString &emoji, const QString &text) {
    Log::print(emoji + tag + text);
}

void logError(const QString &what, const std::exception &e) {
    logLine(QStringLiteral("❌"), what + QString::fromUtf8(e.what()));
}

SupabaseClient &client() {
    return SupabaseClient::instance();
}

QString monthYear(QDate month) {
    return QString::number(month.month()) + u'/' + QString::number(month.year());
}

QDate firstOfMonth(QDate date) {
    return QDate(date.year(), date.month(), 1);
}

QList<TradingJournalEntry> entriesOf(const QList<QJsonObject> &rows) {
    QList<TradingJournalEntry> entries;
    entries.reserve(rows.size());
    for (const QJsonObject &row : rows)
        entries.append(TradingJournalEntry::fromJson(row));
    return entries;
}

// A value that must be a number when it is given at all.
std::optional<double> optionalNumber(const QJsonObject &data, const QString &key) {
    const QJsonValue v = data.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble())
        throw std::invalid_argument(QStringLiteral("\"%1\" must be a number").arg(key).toStdString());
    return v.toDouble();
}

// The text of a value, when it has a non-empty one.
std::optional<QString> nonEmptyText(const QJsonObject &data, const QString &key) {
    const auto text = json_fields::anyAsText(data, key);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// A list of texts without nulls and empty items; anything but a list is the empty list.
QJsonArray cleanList(const QJsonValue &v) {
    QJsonArray items;
    if (!v.isArray())
        return items;
    for (const QJsonValue &item : v.toArray()) {
        const auto text = json_fields::valueAsText(item);
        if (text && !text->isEmpty())
            items.append(*text);
    }
    return items;
}

// A write whose answer may say nothing of what the back end stored: no answer came, or the key
// the write carries is stored already (an earlier try of it got through).
bool mayBeStoredBefore(const BackendError &e) {
    return e.isNetworkError() || e.code() == QLatin1String("23505");
}

// The row an earlier try of the member's write with this key stored; none when there is none or
// it cannot be read.
QCoro::Task<std::optional<QJsonObject>> storedByKey(QString table, QString userId, QString key) {
    try {
        const auto result =
            co_await client().from(table).select().eq("user_id", userId).eq("client_id", key).maybeSingle().execute();
        co_return result.row();
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

// Inserts the member's keyed row once: when the answer is lost, or the key is stored already, the row an
// earlier try stored is the answer; the failure stands only when there is none.
QCoro::Task<std::optional<QJsonObject>> insertOnce(QString table, QJsonObject payload, QString userId, QString key) {
    std::optional<BackendError> failure;
    try {
        co_return (co_await client().from(table).insert(payload).select().single().execute()).row();
    } catch (const BackendError &e) {
        if (!mayBeStoredBefore(e))
            throw;
        failure = e;
    }
    std::optional<QJsonObject> row = co_await storedByKey(table, userId, key);
    if (!row)
        throw *failure;
    co_return row;
}

QString pendingKey(const QString &userId, const QString &entryId) {
    return userId + u'/' + entryId;
}

// The key of each close not known done, by member and entry: every try of that close carries it.
QHash<QString, QString> &pendingCloses() {
    static QHash<QString, QString> keys;
    return keys;
}

// The deletes sent and not known done, by member and entry, with the trade's date.
QHash<QString, QDate> &sentDeletes() {
    static QHash<QString, QDate> dates;
    return dates;
}

QString offsetText(int seconds) {
    const int minutes = std::abs(seconds) / 60;
    return QString(seconds < 0 ? u'-' : u'+') + QStringLiteral("%1:%2")
                                                    .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                                                    .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString withOffset(const QDateTime &local) {
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + offsetText(local.offsetFromUtc());
}

} // namespace

WinTally WinTally::of(const QList<TradingJournalEntry> &entries) {
    WinTally tally;
    for (const TradingJournalEntry &e : entries) {
        if (!e.isClosed())
            continue;
        ++tally.closed;
        if (e.netPnl && *e.netPnl > 0)
            ++tally.winning;
    }
    return tally;
}

std::optional<double> WinTally::rate() const {
    if (closed <= 0)
        return std::nullopt;
    return double(winning) / double(closed) * 100;
}

QJsonObject TradingStats::toJson() const {
    return QJsonObject{{"total_trades", totalTrades},   {"winning_trades", winningTrades},
                       {"losing_trades", losingTrades}, {"win_rate", winRate},
                       {"total_pnl", totalPnl},         {"average_pnl", averagePnl},
                       {"total_pips", totalPips},       {"average_pips", averagePips}};
}

QString TradingJournalService::dayKey(QDate date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString TradingJournalService::monthKey(QDate date) {
    return QStringLiteral("%1-%2").arg(date.year()).arg(date.month(), 2, 10, QLatin1Char('0'));
}

QJsonObject TradingJournalService::toObject(const Fields &fields) {
    QJsonObject object;
    for (const auto &[key, value] : fields)
        object.insert(key, value);
    return object;
}

QString TradingJournalService::toText(const Fields &fields) {
    QStringList parts;
    for (const auto &[key, value] : fields) {
        const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        parts.append(key + QStringLiteral(": ") + QString::fromUtf8(json.mid(1, json.size() - 2)));
    }
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

// ---------------------------------------------------------------------------------------------
// Payloads and figures

QJsonObject TradingJournalService::completeEntryPayload(const QString &userId, QVariantMap data) {
    data.insert("user_id", userId);
    const QVariant date = data.value("trade_date");
    if (date.metaType().id() == QMetaType::QDateTime)
        data.insert("trade_date", dayKey(date.toDateTime().date()));
    else if (date.metaType().id() == QMetaType::QDate)
        data.insert("trade_date", dayKey(date.toDate()));
    const auto missing = [&](const QString &key) {
        return !data.contains(key) || data.value(key).isNull();
    };
    if (missing("trade_type"))
        data.insert("trade_type", QStringLiteral("Long"));
    if (missing("order_type"))
        data.insert("order_type", QStringLiteral("Market"));
    if (missing("timeframes_used"))
        data.insert("timeframes_used", QStringList());
    if (missing("post_trade_emotions"))
        data.insert("post_trade_emotions", QStringList());
    // A new trade is open, whatever the form says.
    data.insert("trade_status", QStringLiteral("open"));
    return QJsonObject::fromVariantMap(data);
}

TradingJournalService::Fields TradingJournalService::cleanClosePayload(const QJsonObject &data,
                                                                       const IsoTimestamp &now) {
    Fields payload;
    const auto addNumber = [&](const QString &key) {
        if (const auto value = optionalNumber(data, key))
            payload.append({key, *value});
    };
    const auto addText = [&](const QString &key) {
        if (const auto text = nonEmptyText(data, key))
            payload.append({key, *text});
    };
    addNumber("close_price");
    addText("exit_reason");
    addNumber("result_pips");
    addNumber("net_pnl");
    payload.append({"post_trade_emotions", cleanList(data.value("post_trade_emotions"))});
    addText("post_trade_emotions_description");
    addText("post_trade_screenshot_url");
    for (const char *key : {"followed_trading_plan", "followed_money_management", "macro_impact", "was_impulsive",
                            "part_of_weekly_plan", "aligned_with_weekly_trend"}) {
        const QJsonValue v = data.value(QLatin1String(key));
        payload.append({QLatin1String(key), v.isUndefined() || v.isNull() ? QJsonValue(false) : v});
    }
    addText("perceived_risk");
    addText("macro_description");
    addText("would_take_trade_again");
    addText("final_thoughts");
    payload.append({"trade_status", QStringLiteral("closed")});
    payload.append({"updated_at", now.toString()});
    return payload;
}

TradingJournalService::Fields TradingJournalService::cleanPositionUpdatePayload(const QString &entryId,
                                                                                const QJsonObject &data,
                                                                                const IsoTimestamp &now) {
    Fields payload;
    payload.append({"journal_entry_id", entryId});
    payload.append({"update_text", json_fields::anyAsText(data, "update_text").value_or(QString())});
    payload.append({"emotions_during", cleanList(data.value("emotions_during"))});
    for (const char *key : {"emotions_description", "screenshot_url"})
        if (const auto text = nonEmptyText(data, QLatin1String(key)))
            payload.append({QLatin1String(key), *text});
    payload.append({"update_time", now.toString()});
    return payload;
}

TradingStats TradingJournalService::statsOf(const QList<TradingJournalEntry> &trades) {
    TradingStats stats;
    const WinTally tally = WinTally::of(trades);
    if (tally.closed == 0)
        return stats;
    stats.totalTrades = tally.closed;
    stats.winningTrades = tally.winning;
    for (const TradingJournalEntry &e : trades) {
        if (!e.isClosed())
            continue;
        const double pnl = e.netPnl.value_or(0);
        if (pnl < 0)
            ++stats.losingTrades;
        stats.totalPnl += pnl;
        stats.totalPips += e.resultPips.value_or(0);
    }
    stats.winRate = tally.rate().value_or(0);
    stats.averagePnl = stats.totalPnl / stats.totalTrades;
    stats.averagePips = stats.totalPips / stats.totalTrades;
    return stats;
}

DailySummaryFigures TradingJournalService::summaryFigures(const QList<TradingJournalEntry> &entries,
                                                          std::optional<double> balance) {
    DailySummaryFigures figures;
    QList<double> results;
    for (const TradingJournalEntry &e : entries) {
        const double pnl = e.netPnl.value_or(0);
        figures.dailyPnl += pnl;
        if (pnl != 0)
            results.append(pnl);
    }
    if (results.size() == 1)
        figures.dailyVolatility = std::abs(results.first());
    else if (results.size() > 1)
        figures.dailyVolatility =
            *std::max_element(results.begin(), results.end()) - *std::min_element(results.begin(), results.end());
    if (balance && *balance > 0)
        figures.dailyChangePercent = figures.dailyPnl / *balance * 100;
    return figures;
}

QPair<QString, QString> TradingJournalService::localDayBounds(QDate date) {
    return {withOffset(date.startOfDay(Qt::LocalTime)), withOffset(date.addDays(1).startOfDay(Qt::LocalTime))};
}

// ---------------------------------------------------------------------------------------------
// Entries

QString TradingJournalService::newWriteKey() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QCoro::Task<std::optional<TradingJournalEntry>>
TradingJournalService::createJournalEntry(QString userId, QVariantMap entryData, QString writeKey) {
    try {
        if (writeKey.isEmpty())
            writeKey = newWriteKey();
        QJsonObject payload = completeEntryPayload(userId, std::move(entryData));
        payload.insert("client_id", writeKey);
        logLine(QStringLiteral("🔍"), QStringLiteral("Creating an entry of %1 fields").arg(payload.size()));
        const std::optional<QJsonObject> row = co_await insertOnce(entriesTable, payload, userId, writeKey);
        const TradingJournalEntry entry = TradingJournalEntry::fromJson(row.value_or(QJsonObject()));
        co_await afterWrite(userId, entry.tradeDate.date());
        co_return entry;
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error creating journal entry: "), e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<TradingJournalEntry>> TradingJournalService::getJournalEntry(QString userId,
                                                                                       QString entryId) {
    try {
        const auto result =
            co_await client().from(entriesTable).select().eq("id", entryId).eq("user_id", userId).single().execute();
        co_return TradingJournalEntry::fromJson(result.row().value_or(QJsonObject()));
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error fetching journal entry: "), e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<TradingJournalEntry>>
TradingJournalService::updateJournalEntry(QString userId, QString entryId, QJsonObject changes) {
    try {
        // A move to another day leaves the old day to be recomputed as well.
        std::optional<QDate> previousDate;
        if (changes.contains("trade_date")) {
            const auto before = co_await client()
                                    .from(entriesTable)
                                    .select("trade_date")
                                    .eq("id", entryId)
                                    .eq("user_id", userId)
                                    .maybeSingle()
                                    .execute();
            if (const auto row = before.row())
                if (const auto date = IsoTimestamp::parse(row->value("trade_date").toString(), ZonelessTime::Local))
                    previousDate = date->date();
        }
        const auto result = co_await client()
                                .from(entriesTable)
                                .update(changes)
                                .eq("id", entryId)
                                .eq("user_id", userId)
                                .select()
                                .single()
                                .execute();
        const TradingJournalEntry entry = TradingJournalEntry::fromJson(result.row().value_or(QJsonObject()));
        co_await afterWrite(userId, entry.tradeDate.date());
        if (previousDate && *previousDate != entry.tradeDate.date())
            co_await afterWrite(userId, *previousDate);
        co_return entry;
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error updating journal entry: "), e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<TradingJournalEntry>> TradingJournalService::closeTrade(QString userId, QString entryId,
                                                                                  QJsonObject closeData) {
    try {
        Fields payload = cleanClosePayload(closeData, IsoTimestamp::nowUtc());
        // Every try of this close carries one key, so that a retry knows the close its own.
        const QString pending = pendingKey(userId, entryId);
        if (!pendingCloses().contains(pending))
            pendingCloses().insert(pending, newWriteKey());
        const QString key = pendingCloses().value(pending);
        payload.append({"close_client_id", key});
        logLine(QStringLiteral("🔍"),
                QStringLiteral("Closing trade %1 with %2 fields").arg(entryId).arg(payload.size()));
        // Only an open trade closes: a closed one matches no row, and the single row read fails.
        std::optional<QJsonObject> row;
        std::optional<BackendError> failure;
        try {
            row = (co_await client()
                       .from(entriesTable)
                       .update(toObject(payload))
                       .eq("id", entryId)
                       .eq("user_id", userId)
                       .eq("trade_status", QStringLiteral("open"))
                       .select()
                       .single()
                       .execute())
                      .row();
        } catch (const BackendError &e) {
            if (!e.isNetworkError() && e.code() != QLatin1String("PGRST116"))
                throw;
            failure = e;
        }
        if (failure) {
            // No answer, or no open trade: an earlier try of this close may have closed it.
            try {
                row = (co_await client()
                           .from(entriesTable)
                           .select()
                           .eq("id", entryId)
                           .eq("user_id", userId)
                           .eq("trade_status", QStringLiteral("closed"))
                           .eq("close_client_id", key)
                           .maybeSingle()
                           .execute())
                          .row();
            } catch (const std::exception &) {
                row.reset();
            }
            if (!row)
                throw *failure;
        }
        const TradingJournalEntry entry = TradingJournalEntry::fromJson(row.value_or(QJsonObject()));
        pendingCloses().remove(pending);
        co_await afterWrite(userId, entry.tradeDate.date());
        co_return entry;
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error closing trade: "), e);
    }
    co_return std::nullopt;
}

QString TradingJournalService::pendingCloseKey(const QString &userId, const QString &entryId) {
    return pendingCloses().value(pendingKey(userId, entryId));
}

QCoro::Task<bool> TradingJournalService::deleteJournalEntry(QString userId, QString entryId) {
    try {
        const QString pending = pendingKey(userId, entryId);
        const auto entry = co_await findEntry(userId, entryId);
        if (!entry) {
            // Gone after a delete of ours was sent: that delete got through and its answer was lost.
            if (sentDeletes().contains(pending)) {
                const QDate date = sentDeletes().take(pending);
                co_await afterWrite(userId, date);
                co_return true;
            }
            logLine(QStringLiteral("❌"), QStringLiteral("Entry not found for deletion"));
            co_return false;
        }
        // A delete of ours sent before and still on its way may take the row first.
        const bool sentBefore = sentDeletes().contains(pending);
        sentDeletes().insert(pending, entry->tradeDate.date());
        // Its position updates go with it (the table cascades).
        std::optional<BackendError> failure;
        try {
            const auto result = co_await client()
                                    .from(entriesTable)
                                    .remove()
                                    .eq("id", entryId)
                                    .eq("user_id", userId)
                                    .select("id")
                                    .execute();
            if (result.rows().isEmpty() && !sentBefore)
                throw std::runtime_error("the entry was not deleted");
        } catch (const BackendError &e) {
            if (!e.isNetworkError())
                throw;
            failure = e;
        }
        // Without an answer, the entry being gone tells that the delete got through.
        if (failure) {
            bool gone = false;
            try {
                gone = !(co_await findEntry(userId, entryId));
            } catch (const std::exception &) {
            }
            if (!gone)
                throw *failure;
        }
        sentDeletes().remove(pending);
        co_await afterWrite(userId, entry->tradeDate.date());
        co_return true;
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error deleting journal entry: "), e);
    }
    co_return false;
}

QCoro::Task<std::optional<PositionUpdate>>
TradingJournalService::addPositionUpdate(QString userId, QString entryId, QJsonObject updateData, QString writeKey) {
    try {
        if (writeKey.isEmpty())
            writeKey = newWriteKey();
        const auto entry = co_await getJournalEntry(userId, entryId);
        if (!entry) {
            logLine(QStringLiteral("❌"), QStringLiteral("Journal entry not found or access denied"));
            co_return std::nullopt;
        }
        if (!entry->isOpen()) {
            // An earlier try of this update may have been stored before the trade closed.
            if (const auto stored = co_await storedByKey(updatesTable, userId, writeKey)) {
                const PositionUpdate update = PositionUpdate::fromJson(*stored);
                co_await updateDailySummary(userId, entry->tradeDate.date());
                co_return update;
            }
            logLine(QStringLiteral("❌"), QStringLiteral("Cannot add updates to closed trades"));
            co_return std::nullopt;
        }
        Fields payload = cleanPositionUpdatePayload(entryId, updateData, IsoTimestamp::nowUtc());
        payload.append({"client_id", writeKey});
        logLine(QStringLiteral("🔍"),
                QStringLiteral("Adding a position update of %1 fields to %2").arg(payload.size()).arg(entryId));
        const std::optional<QJsonObject> row = co_await insertOnce(updatesTable, toObject(payload), userId, writeKey);
        if (!row)
            throw std::runtime_error("no position update came back");
        const PositionUpdate update = PositionUpdate::fromJson(*row);
        co_await updateDailySummary(userId, entry->tradeDate.date());
        co_return update;
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error adding position update: "), e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<PositionUpdate>>> TradingJournalService::getPositionUpdates(QString userId,
                                                                                            QString entryId) {
    QList<PositionUpdate> updates;
    try {
        // Only updates of the member's own entry are listed.
        if (!co_await findEntry(userId, entryId)) {
            logLine(QStringLiteral("❌"), QStringLiteral("Journal entry not found or access denied"));
            co_return updates;
        }
        const auto result = co_await client()
                                .from(updatesTable)
                                .select()
                                .eq("journal_entry_id", entryId)
                                .order("update_time", Order::Asc)
                                .execute();
        for (const QJsonObject &row : result.rows())
            updates.append(PositionUpdate::fromJson(row));
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error fetching position updates: "), e);
        co_return std::nullopt;
    }
    co_return updates;
}

QCoro::Task<std::optional<TradingJournalEntry>> TradingJournalService::findEntry(QString userId, QString entryId) {
    const auto result =
        co_await client().from(entriesTable).select().eq("id", entryId).eq("user_id", userId).maybeSingle().execute();
    const auto row = result.row();
    if (!row)
        co_return std::nullopt;
    co_return TradingJournalEntry::fromJson(*row);
}

QCoro::Task<> TradingJournalService::afterWrite(QString userId, QDate date) {
    CacheService::invalidateTradingJournalDay(userId, dayKey(date));
    CacheService::invalidateTradingJournalMonth(userId, monthKey(date));
    co_await updateDailySummary(userId, date);
}

// ---------------------------------------------------------------------------------------------
// Reads and the daily summary

// None when neither the back end nor the cache could tell the day's entries.
QCoro::Task<std::optional<QList<TradingJournalEntry>>> TradingJournalService::getJournalEntriesForDate(QString userId,
                                                                                                       QDate date) {
    const QString key = dayKey(date);
    try {
        if (const auto cached = CacheService::getCachedTradingJournalDay(userId, key)) {
            logLine(QStringLiteral("✅"), QStringLiteral("Using cached entries for ") + key);
            const QList<TradingJournalEntry> entries = entriesOf(*cached);
            runDetached(refreshDay(userId, date));
            co_return entries;
        }
        co_return co_await readDayFromNetwork(userId, date);
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error fetching journal entries for date: "), e);
    }
    try {
        if (const auto cached = CacheService::getCachedTradingJournalDay(userId, key)) {
            const QList<TradingJournalEntry> entries = entriesOf(*cached);
            logLine(QStringLiteral("✅"), QStringLiteral("Using cached entries as fallback"));
            co_return entries;
        }
    } catch (const std::exception &) {
        // a cached list that cannot be read is no fallback
    }
    co_return std::nullopt;
}

QCoro::Task<QList<TradingJournalEntry>> TradingJournalService::readDayFromNetwork(QString userId, QDate date) {
    const QString key = dayKey(date);
    const quint64 generation = CacheService::tradingJournalDayGeneration(userId, key);
    const auto result = co_await client()
                            .from(entriesTable)
                            .select()
                            .eq("user_id", userId)
                            .gte("trade_date", key)
                            .lt("trade_date", dayKey(date.addDays(1)))
                            .order("created_at", Order::Desc)
                            .execute();
    const QList<TradingJournalEntry> entries = entriesOf(result.rows());
    // A write on the day since this read began has dropped the cache: what was read is older.
    if (generation == CacheService::tradingJournalDayGeneration(userId, key)) {
        CacheService::Rows maps;
        for (const TradingJournalEntry &e : entries)
            maps.append(e.toJson());
        CacheService::cacheTradingJournalDay(userId, key, maps);
    }
    co_return entries;
}

QCoro::Task<> TradingJournalService::refreshDay(QString userId, QDate date) {
    co_await readDayFromNetwork(userId, date);
}

QCoro::Task<std::optional<double>> TradingJournalService::startingBalance(QString userId, QDate date) {
    const auto [from, to] = localDayBounds(date);
    const auto result = co_await client()
                            .from(testsTable)
                            .select("starting_balance")
                            .eq("user_id", userId)
                            .gte("created_at", from)
                            .lt("created_at", to)
                            .order("created_at", Order::Desc)
                            .limit(1)
                            .maybeSingle()
                            .execute();
    const auto row = result.row();
    if (!row || !row->value("starting_balance").isDouble())
        co_return std::nullopt;
    co_return row->value("starting_balance").toDouble();
}

QCoro::Task<> TradingJournalService::updateDailySummary(QString userId, QDate date) {
    const QString key = dayKey(date);
    logLine(QStringLiteral("📊"), QStringLiteral("Updating daily summary for date: ") + key);
    try {
        const auto entries = co_await getJournalEntriesForDate(userId, date);
        // An empty list after a failed read would zero a day that has trades.
        if (!entries)
            throw std::runtime_error("the entries of the day could not be read");
        if (entries->isEmpty())
            logLine(QStringLiteral("📊"), QStringLiteral("No entries found for date, writing an empty summary"));
        const std::optional<double> balance = co_await startingBalance(userId, date);
        const DailySummaryFigures figures = summaryFigures(*entries, balance);
        const Fields row = {{"user_id", userId},
                            {"summary_date", key},
                            {"daily_pnl", figures.dailyPnl},
                            {"daily_volatility", figures.dailyVolatility},
                            {"daily_change_percent", figures.dailyChangePercent},
                            {"updated_at", IsoTimestamp::nowUtc().toString()}};
        logLine(QStringLiteral("📊"), QStringLiteral("Summary of %1 fields").arg(row.size()));
        co_await client().from(summaryTable).upsert(toObject(row), QStringLiteral("user_id,summary_date")).execute();
        logLine(QStringLiteral("✅"), QStringLiteral("Daily summary updated successfully"));
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error updating daily summary: "), e);
    }
}

QCoro::Task<QList<TradingJournalEntry>> TradingJournalService::tradesWithStatus(QString userId, QString status) {
    const auto result = co_await client()
                            .from(entriesTable)
                            .select()
                            .eq("user_id", userId)
                            .eq("trade_status", status)
                            .order("created_at", Order::Desc)
                            .execute();
    co_return entriesOf(result.rows());
}

QCoro::Task<std::optional<QList<TradingJournalEntry>>> TradingJournalService::getOpenTrades(QString userId) {
    try {
        co_return co_await tradesWithStatus(userId, QStringLiteral("open"));
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error fetching open trades: "), e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<TradingJournalEntry>>> TradingJournalService::getClosedTrades(QString userId) {
    try {
        co_return co_await tradesWithStatus(userId, QStringLiteral("closed"));
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error fetching closed trades: "), e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<TradingStats>> TradingJournalService::getTradingStats(QString userId) {
    const std::optional<QList<TradingJournalEntry>> closed = co_await getClosedTrades(userId);
    if (!closed)
        co_return std::nullopt;
    try {
        co_return statsOf(*closed);
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error calculating trading stats: "), e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<double>> TradingJournalService::getTotalPipsForMonth(QDate month, QString userId) {
    try {
        logLine(QStringLiteral("📊"), QStringLiteral("Fetching total PIPS for month: ") + monthYear(month));
        const QDate first = firstOfMonth(month);
        const auto result = co_await client()
                                .from(entriesTable)
                                .select("result_pips")
                                .eq("user_id", userId)
                                .eq("trade_status", QStringLiteral("closed"))
                                .gte("trade_date", dayKey(first))
                                .lt("trade_date", dayKey(first.addMonths(1)))
                                .execute();
        double total = 0;
        for (const QJsonObject &row : result.rows())
            total += optionalNumber(row, "result_pips").value_or(0);
        logLine(QStringLiteral("📊"), QStringLiteral("Total PIPS for month: ") + QString::number(total));
        co_return total;
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error fetching total PIPS for month: "), e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<int>> TradingJournalService::getTotalEntriesCount(QString userId) {
    try {
        // Counted by the back end: a list of ids would stop at its row limit.
        const auto result = co_await client()
                                .from(entriesTable)
                                .select("id")
                                .eq("user_id", userId)
                                .count(CountOption::Exact)
                                .head()
                                .execute();
        if (!result.count)
            throw std::runtime_error("the back end sent no count");
        co_return int(*result.count);
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error getting entries count: "), e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QStringList>> TradingJournalService::getUniqueTradingDays(QDate month, QString userId) {
    try {
        logLine(QStringLiteral("📊"), QStringLiteral("Fetching unique trading days for month: ") + monthYear(month));
        const QDate first = firstOfMonth(month);
        const auto result = co_await client()
                                .from(entriesTable)
                                .select("trade_date")
                                .eq("user_id", userId)
                                .gte("trade_date", dayKey(first))
                                .lt("trade_date", dayKey(first.addMonths(1)))
                                .execute();
        QStringList all;
        for (const QJsonObject &row : result.rows())
            all.append(json_fields::requiredText(row, "trade_date", "trading day"));
        QStringList unique;
        for (const QString &date : all)
            if (!unique.contains(date))
                unique.append(date);
        logLine(QStringLiteral("📊"),
                QStringLiteral("Found %1 unique trading days (was: %2)").arg(unique.size()).arg(all.size()));
        co_return unique;
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error fetching unique trading days: "), e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<QJsonObject>>> TradingJournalService::getSummariesForMonth(QDate month,
                                                                                           QString userId) {
    try {
        logLine(QStringLiteral("📊"), QStringLiteral("Fetching summaries for month: ") + monthYear(month));
        const QDate first = firstOfMonth(month);
        const auto result = co_await client()
                                .from(summaryTable)
                                .select()
                                .eq("user_id", userId)
                                .gte("summary_date", dayKey(first))
                                .lt("summary_date", dayKey(first.addMonths(1)))
                                .order("summary_date", Order::Asc)
                                .execute();
        const QList<QJsonObject> rows = result.rows();
        logLine(QStringLiteral("📊"),
                QStringLiteral("Fetched %1 summaries for month ").arg(rows.size()) + monthYear(month));
        co_return rows;
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error fetching summaries for month: "), e);
    }
    co_return std::nullopt;
}
