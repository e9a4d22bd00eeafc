#pragma once

#include "features/journal/trading_journal_entry.h"
#include "features/journal/trading_journal_service.h"
#include "toolkit/deferred_rebuild.h"

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;
namespace supabase {
class RealtimeChannel;
}

// One day of the member's journal: its trades beside the day's summary (result, pips, win rate).
// It keeps the day's daily_summary row current with its own figures, follows the day's trades,
// their position updates and the summary row live, and opens the new-entry form and a trade's
// detail, reloading from the back end when either ends.
class TradingJournalDayScreen final : public QWidget {
    Q_OBJECT
public:
    // Only the calendar date of `selectedDate` is used.
    explicit TradingJournalDayScreen(QDateTime selectedDate, QWidget *parent = nullptr);
    ~TradingJournalDayScreen() override;

    QDateTime selectedDate() const { return _selectedDate; }
    // "yyyy-MM-dd": the value of the day's filters and channel names.
    QString dayText() const;

    const QList<TradingJournalEntry> &entries() const { return _entries; }
    std::optional<double> startingBalance() const { return _startingBalance; }
    double dailyPnL() const { return _dailyPnL; }
    // The day's result against the starting balance, in percent.
    double changePercent() const { return _volatilityPercent; }
    bool isLoading() const { return _isLoading; }
    bool hasError() const { return _hasError; }
    // The last read of the day's entries got no answer: what was shown stays, and the screen says so.
    bool isUnreachable() const { return _unreachable; }
    QString errorMessage() const { return _errorMessage; }
    // Full loads started so far, and those that read the screen record.
    int loadCount() const { return _loadCount; }
    int cachedLoadCount() const { return _cachedLoadCount; }
    // Position-update events this screen has received.
    int positionUpdateEvents() const { return _positionUpdateEvents; }
    // The three feeds exist and have joined.
    bool isLive() const;

    // Figures of the summary panel.
    double _calculateDailyPips() const;
    std::optional<double> _calculateDailyWinRate() const;

    // Formats and colours.
    static QString _formatPnL(double x);
    static QString _formatPips(double x);
    static QString _formatDate(const QDate &date, bool polish);
    static QColor winRateColour(std::optional<double> winRate);
    static QColor pipsColour(double pips);
    // The status badge's colour of a trade.
    static QColor statusColour(const TradingJournalEntry &entry);

    // The day's result against a starting balance, in percent: 0 without a balance or with one of 0.
    static double changeRatio(double pnl, std::optional<double> balance);
    // The four columns both summary writes send.
    static TradingJournalService::Fields summaryRow(const QString &userId, const QString &day, double pnl,
                                                    double changePercent);
    // The screen record, and the state it restores.
    QJsonObject screenRecord() const;
    void applyScreenRecord(const QJsonObject &record);

    // The feeds' handlers, as the channels call them.
    void onEntryInserted(const QJsonObject &row);
    void onEntryUpdated(const QJsonObject &row);
    void onEntryDeleted(const QJsonObject &oldRow);
    void onPositionUpdateInserted(const QJsonObject &row);
    void onPositionUpdateChanged(const QJsonObject &row);
    void onSummaryChanged(const QJsonObject &row, bool inserted);

    QCoro::Task<> _loadAllData(bool forceRefresh = false);
    QCoro::Task<> _syncDailySummary(QDate date);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Loading and the summary row.
    QCoro::Task<> _loadAllDataFromNetwork(QString userId);
    QCoro::Task<> _loadEntries();
    QCoro::Task<> _loadPsychTestData();
    void _calculateDailyPnL();
    void _calculateVolatilityPercent();
    QCoro::Task<> _saveDailySummary();
    QCoro::Task<> _recalculateAndSaveSummary();
    void _setupRealtimeSubscriptions();
    void sortEntries();
    bool isListed(const QString &id) const;

    // Actions.
    QCoro::Task<> _addNewEntry();
    QCoro::Task<> openEntry(QString entryId);

    // Layout.
    void setState() { _rebuild.schedule(); }
    void rebuild();
    QWidget *buildHeader();
    QWidget *buildBody();
    QWidget *buildSummaryPanel();
    QWidget *_buildDesktopPositionRow(const TradingJournalEntry &entry);
    QWidget *_buildDesktopEmptyState();
    QString statusText(const QString &status) const;

    QDateTime _selectedDate;
    QList<TradingJournalEntry> _entries;
    std::optional<double> _startingBalance;
    double _dailyPnL = 0;
    double _volatilityPercent = 0;
    bool _isLoading = true;
    bool _hasError = false;
    bool _unreachable = false;
    QString _errorMessage;
    QPointer<supabase::RealtimeChannel> _entriesChannel;
    QPointer<supabase::RealtimeChannel> _positionUpdatesChannel;
    QPointer<supabase::RealtimeChannel> _summaryChannel;
    int _loadCount = 0;
    int _cachedLoadCount = 0;
    int _positionUpdateEvents = 0;
    bool _shown = false;

    DeferredRebuild _rebuild;
    QVBoxLayout *_root;
    QWidget *_content = nullptr;
};
