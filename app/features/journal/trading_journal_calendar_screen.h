#pragma once

#include "features/journal/day_tile_model.h"
#include "features/journal/trading_journal_entry.h"
#include "toolkit/deferred_rebuild.h"
#include "toolkit/navigator.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QVBoxLayout;
namespace supabase {
class RealtimeChannel;
}

// The journal tab: one month as a grid of day tiles with the month's figures, beside the month
// overview, its best and worst day, the open trades and the all-time statistics. A month comes
// from the local cache at once when a fresh copy exists and from the back end behind it; two
// change feeds keep it live. A tapped day opens the day view (the profile gate when signed out).
class TradingJournalCalendarScreen final : public QWidget, public RouteAware {
    Q_OBJECT
public:
    explicit TradingJournalCalendarScreen(QWidget *parent = nullptr);
    ~TradingJournalCalendarScreen() override;

    // What the panels show.
    QDate selectedMonth() const { return _selectedMonth; }
    const QList<QJsonObject> &monthSummaries() const { return _monthSummaries; }
    const QStringList &uniqueTradingDays() const { return _uniqueTradingDays; }
    double totalPips() const { return _totalPips; }
    bool isLoadingMonthData() const { return _isLoadingMonthData; }
    bool isMonthUnreachable() const { return _monthUnreachable; }
    // The open trades and all-time figures got no answer and none were read before: they are unknown.
    bool areTradesUnknown() const { return _tradesUnreachable && !_tradesRead; }
    const QList<TradingJournalEntry> &openTrades() const { return _openTrades; }
    const QJsonObject &overallStats() const { return _overallStats; }
    // Month loads started so far.
    int monthLoadCount() const { return _loadSequence; }
    // Both feeds of the month exist and have joined.
    bool isLive() const;

    // Formats and rules of the panels.
    static QString _formatPnLWithK(double amount);
    static QString _getMonthName(int month, bool polish);
    // "+" in front of 0 and above; a negative number keeps its own minus.
    static QString signedText(double value, int decimals);
    // Monday-to-Friday days of the month of `month`.
    static int possibleTradingDays(QDate month);
    static bool isBuy(const std::optional<QString> &tradeType);
    // Two decimals from 10 up, five below.
    static QString openTradePrice(double price);
    // Whether a row's date text (ISO date or date-time) falls in the month of `month`, local time.
    // None when the text does not parse.
    static std::optional<bool> inMonth(const QString &dateText, QDate month);
    // Indexes of the best and the worst row (-1 for none); the earliest row wins a tie.
    static std::pair<int, int> bestAndWorst(const QList<QJsonObject> &summaries);

    // Day functions.
    double _getDayPnl(int dayOfMonth) const;
    static bool _isToday(const QDateTime &date);
    int _getTotalPossibleTradingDays() const { return possibleTradingDays(_selectedMonth); }

    // Actions.
    void _changeMonth(bool next);
    void _onDayTap(const DayTileModel &tile);

    // The feeds' handlers, as the channels call them.
    void onSummaryChanged(const QJsonObject &row, bool inserted);
    void onEntryChanged(const QJsonObject &row, const QString &event);

    void didPopNext() override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Loading and live updates.
    QCoro::Task<> _loadMonthData();
    QCoro::Task<> _loadMonthDataFromNetwork(QString userId, QDate month, int sequence);
    QCoro::Task<> _reloadStatsAsync();
    QCoro::Task<> _loadOpenTrades();
    QCoro::Task<> openTrade(QString entryId);
    // A result of load `sequence` for `month` still belongs on screen.
    bool accepts(QDate month, int sequence) const;
    void applyMonthPayload(const QJsonObject &payload, int sequence);
    // Puts the day's row in place of the one of its date, or adds it.
    void putSummary(const QString &date, const QJsonObject &row);
    // The row's date text under `key` when it falls in the month shown.
    std::optional<QString> dateInMonth(const QJsonObject &row, const QString &key, const QString &parseError) const;
    void _setupRealtimeSubscriptions();
    void removeChannels();

    // Layout.
    void setState() { _rebuild.schedule(); }
    void rebuild();
    QWidget *buildHeader();
    QWidget *buildMonthStrip();
    QWidget *buildCalendarCard();
    QWidget *buildActivityCard();
    QWidget *_buildDesktopMonthSummary();
    QWidget *_buildDesktopBestWorstDays();
    QWidget *_buildDesktopOpenTrades();
    QWidget *_buildDesktopOverallStats();
    QWidget *_buildDesktopDayTile(const DayTileModel &tile);

    QDate _selectedMonth;
    QList<QJsonObject> _monthSummaries;
    QStringList _uniqueTradingDays;
    double _totalPips = 0;
    bool _isLoadingMonthData = true;
    // The newest month read failed: the screen says the server cannot be reached.
    bool _monthUnreachable = false;
    bool _monthKnown = false;        // the month shown has figures read from the server or its copy
    bool _tradesUnreachable = false; // the last read of the open trades and all-time figures got no answer
    bool _tradesRead = false;
    QList<TradingJournalEntry> _openTrades;
    QJsonObject _overallStats;
    QPointer<supabase::RealtimeChannel> _dailySummaryChannel;
    QPointer<supabase::RealtimeChannel> _journalEntriesChannel;
    // Every month load, stats reload and live day row takes the next number; a month result older
    // than one already applied, or for a month no longer selected, is dropped, and stats or day
    // rows newer than a month result stay over what that load read.
    int _loadSequence = 0;
    int _appliedSequence = 0;
    int _statsSequence = 0;
    int _latestMonthLoad = 0;
    // Day rows of the summary feed by date, each with the number current when it came.
    QHash<QString, QPair<QJsonObject, int>> _liveSummaries;
    bool _subscribePending = false;
    bool _shown = false;

    DeferredRebuild _rebuild;
    QVBoxLayout *_root;
    QWidget *_content = nullptr;
};
