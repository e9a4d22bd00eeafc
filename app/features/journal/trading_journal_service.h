#pragma once

#include "core/iso_timestamp.h"
#include "features/journal/position_update.h"
#include "features/journal/trading_journal_entry.h"

#include <QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The journal's one win-rate rule, for the dashboard, the day and the statistics alike: of the
// closed trades, the share whose net P&L is above 0. An open trade has neither won nor lost yet, so
// without a closed trade there is no win rate.
struct WinTally {
    int closed = 0;
    int winning = 0;

    static WinTally of(const QList<TradingJournalEntry> &entries);
    // In percent; none without a closed trade.
    std::optional<double> rate() const;
};

// All-time figures of a member's closed trades.
struct TradingStats {
    int totalTrades = 0;
    int winningTrades = 0;
    int losingTrades = 0;
    double winRate = 0;
    double totalPnl = 0;
    double averagePnl = 0;
    double totalPips = 0;
    double averagePips = 0;

    // The statistics map: "total_trades", "winning_trades", ... as the screens read them.
    QJsonObject toJson() const;
    bool operator==(const TradingStats &) const = default;
};

// What the daily_summary row of a day says about its entries.
struct DailySummaryFigures {
    double dailyPnl = 0;
    double dailyVolatility = 0;
    double dailyChangePercent = 0;

    bool operator==(const DailySummaryFigures &) const = default;
};

// The journal's one way to the back end, over the process-wide client. Every operation takes the
// signed-in member's back-end user id and filters by it; none throws: each catches its failures,
// logs one line and answers its empty result. Every write on an entry ends by dropping the cached
// day and month of the trade and recomputing the day's daily_summary row.
class TradingJournalService final {
public:
    // A payload as it is sent and logged, keys in their order.
    using Fields = QList<QPair<QString, QJsonValue>>;

    TradingJournalService() = delete;

    // 2025-05-03 and 2025-05: the names of the day's and the month's cache entries.
    static QString dayKey(QDate date);
    static QString monthKey(QDate date);

    // A key for one write the member asks for (one per form): the caller makes it once and sends it
    // with every try of that write, so that a retry after a lost answer gets the row the first try
    // stored instead of storing a second one.
    static QString newWriteKey();

    // Entries, closing, position updates. A write whose answer is lost looks for what it stored
    // before it reports a failure. A close or delete that an earlier try of it already did reports
    // success: the service keeps the close's key and the deletes it sent until they are known done.
    static QCoro::Task<std::optional<TradingJournalEntry>> createJournalEntry(QString userId, QVariantMap entryData,
                                                                              QString writeKey = {});
    static QCoro::Task<std::optional<TradingJournalEntry>> getJournalEntry(QString userId, QString entryId);
    static QCoro::Task<std::optional<TradingJournalEntry>> updateJournalEntry(QString userId, QString entryId,
                                                                              QJsonObject changes);
    static QCoro::Task<std::optional<TradingJournalEntry>> closeTrade(QString userId, QString entryId,
                                                                      QJsonObject closeData);
    static QCoro::Task<bool> deleteJournalEntry(QString userId, QString entryId);
    // The key of the member's close of this entry that is not known done; empty when there is none.
    // A live change of the entry that carries it is that close done.
    static QString pendingCloseKey(const QString &userId, const QString &entryId);
    static QCoro::Task<std::optional<PositionUpdate>> addPositionUpdate(QString userId, QString entryId,
                                                                        QJsonObject updateData, QString writeKey = {});

    // Reads: each answers none when it failed (the back end unreachable or refusing, an answer that
    // cannot be read), never an empty list or 0 in its place. The month operations take the month
    // (any date in it) first.
    // An entry that is not the member's has no updates (an empty list).
    static QCoro::Task<std::optional<QList<PositionUpdate>>> getPositionUpdates(QString userId, QString entryId);
    // From the cache when it has the day (refreshed behind), else the back end, else a cached copy.
    static QCoro::Task<std::optional<QList<TradingJournalEntry>>> getJournalEntriesForDate(QString userId, QDate date);
    static QCoro::Task<std::optional<QList<TradingJournalEntry>>> getOpenTrades(QString userId);
    static QCoro::Task<std::optional<QList<TradingJournalEntry>>> getClosedTrades(QString userId);
    static QCoro::Task<std::optional<TradingStats>> getTradingStats(QString userId);
    static QCoro::Task<std::optional<double>> getTotalPipsForMonth(QDate month, QString userId);
    static QCoro::Task<std::optional<int>> getTotalEntriesCount(QString userId);
    static QCoro::Task<std::optional<QStringList>> getUniqueTradingDays(QDate month, QString userId);
    static QCoro::Task<std::optional<QList<QJsonObject>>> getSummariesForMonth(QDate month, QString userId);
    static QCoro::Task<> updateDailySummary(QString userId, QDate date);

    // The payloads and figures the operations send, apart from sending them.
    // Throws std::invalid_argument for a price, pips or result that is not a number.
    static Fields cleanClosePayload(const QJsonObject &closeData, const IsoTimestamp &now);
    static Fields cleanPositionUpdatePayload(const QString &entryId, const QJsonObject &updateData,
                                             const IsoTimestamp &now);
    static QJsonObject completeEntryPayload(const QString &userId, QVariantMap entryData);
    // Over the closed trades among those given.
    static TradingStats statsOf(const QList<TradingJournalEntry> &closedTrades);
    // Without a balance above 0 the change is 0 (not the result times 100).
    static DailySummaryFigures summaryFigures(const QList<TradingJournalEntry> &entries,
                                              std::optional<double> startingBalance);
    // The morning-test window of a day: its local midnight and the next, with their offsets.
    static QPair<QString, QString> localDayBounds(QDate date);

    static QJsonObject toObject(const Fields &fields);
    static QString toText(const Fields &fields);

private:
    static QCoro::Task<QList<TradingJournalEntry>> readDayFromNetwork(QString userId, QDate date);
    static QCoro::Task<> refreshDay(QString userId, QDate date);
    static QCoro::Task<std::optional<double>> startingBalance(QString userId, QDate date);
    static QCoro::Task<> afterWrite(QString userId, QDate date);
    static QCoro::Task<QList<TradingJournalEntry>> tradesWithStatus(QString userId, QString status);
    // The member's entry, none when they have no such entry; throws when it cannot be read.
    static QCoro::Task<std::optional<TradingJournalEntry>> findEntry(QString userId, QString entryId);
};
