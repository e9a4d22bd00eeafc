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

    // Entries, closing, position updates.
    static QCoro::Task<std::optional<TradingJournalEntry>> createJournalEntry(QString userId, QVariantMap entryData);
    static QCoro::Task<std::optional<TradingJournalEntry>> getJournalEntry(QString userId, QString entryId);
    static QCoro::Task<std::optional<TradingJournalEntry>> updateJournalEntry(QString userId, QString entryId,
                                                                              QJsonObject changes);
    static QCoro::Task<std::optional<TradingJournalEntry>> closeTrade(QString userId, QString entryId,
                                                                      QJsonObject closeData);
    static QCoro::Task<bool> deleteJournalEntry(QString userId, QString entryId);
    static QCoro::Task<std::optional<PositionUpdate>> addPositionUpdate(QString userId, QString entryId,
                                                                        QJsonObject updateData);
    static QCoro::Task<QList<PositionUpdate>> getPositionUpdates(QString userId, QString entryId);

    // Reads and the daily summary. The month operations take the month (any date in it) first.
    static QCoro::Task<QList<TradingJournalEntry>> getJournalEntriesForDate(QString userId, QDate date);
    static QCoro::Task<> updateDailySummary(QString userId, QDate date);
    static QCoro::Task<QList<TradingJournalEntry>> getOpenTrades(QString userId);
    static QCoro::Task<QList<TradingJournalEntry>> getClosedTrades(QString userId);
    // None only when the computation itself fails; all zeros when the trades cannot be read.
    static QCoro::Task<std::optional<TradingStats>> getTradingStats(QString userId);
    static QCoro::Task<double> getTotalPipsForMonth(QDate month, QString userId);
    static QCoro::Task<int> getTotalEntriesCount(QString userId);
    static QCoro::Task<QStringList> getUniqueTradingDays(QDate month, QString userId);
    static QCoro::Task<QList<QJsonObject>> getSummariesForMonth(QDate month, QString userId);
    // The month's reads that answer none when they fail, for screens that keep what they showed.
    static QCoro::Task<std::optional<double>> tryGetTotalPipsForMonth(QDate month, QString userId);
    static QCoro::Task<std::optional<QStringList>> tryGetUniqueTradingDays(QDate month, QString userId);
    static QCoro::Task<std::optional<QList<QJsonObject>>> tryGetSummariesForMonth(QDate month, QString userId);
    // The day's entries, none when neither the back end nor the cache could tell them.
    static QCoro::Task<std::optional<QList<TradingJournalEntry>>> readDay(QString userId, QDate date);

    // The payloads and figures the operations send, apart from sending them.
    // Throws std::invalid_argument for a price, pips or result that is not a number.
    static Fields cleanClosePayload(const QJsonObject &closeData, const IsoTimestamp &now);
    static Fields cleanPositionUpdatePayload(const QString &entryId, const QJsonObject &updateData,
                                             const IsoTimestamp &now);
    static QJsonObject completeEntryPayload(const QString &userId, QVariantMap entryData);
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
};
