#pragma once

#include "features/market/macro_calendar_period.h"
#include "features/market/macro_event.h"
#include "features/market/macro_filters.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class RefreshScrollArea;
class ServerUnreachableNotice;

namespace supabase {
class RealtimeChannel;
}

// The economic calendar ("/macroCalendar"): the events of today, tomorrow, this week or a picked
// range of days as cards, filtered by currency and impact and, in the week and range forms, under
// day headers. It remembers the filter and the range, and applies the calendar's inserts and
// updates that fall into the loaded period while it is open.
class MacroCalendarScreen final : public QWidget {
    Q_OBJECT
public:
    // `failed`: the last read failed and nothing of the period is kept.
    enum class Body { loading, list, empty, failed };

    explicit MacroCalendarScreen(QWidget *parent = nullptr);
    ~MacroCalendarScreen() override;

    DateTab selectedTab() const { return _period.tab; }
    const MacroCalendarPeriod &period() const { return _period; }
    const MacroFilters &filters() const { return _filters; }
    bool isLoading() const { return _isLoading; }
    // The last read of the period failed; the notice says so above what is kept.
    bool loadFailed() const { return _loadFailed; }
    bool unreachableNoticeShown() const;
    Body body() const;
    const QList<MacroEvent> &allEvents() const { return _allEvents; }
    const QList<MacroEvent> &filteredEvents() const { return _filteredEvents; }
    const QMap<QDate, QList<MacroEvent>> &groupedEvents() const { return _groupedEvents; }
    // The bounds of the period last loaded (those the live window uses).
    const MacroCalendarService::Bounds &window() const { return _window; }
    QDateTime oldestAvailableDate() const { return _oldestAvailableDate; }
    // What the list shows, top to bottom: "# <date> (<count>)" for a day header, else the name.
    QStringList shownRows() const;
    QString emptyText() const;
    QString tabLabel(DateTab tab) const;
    bool filterButtonHighlighted() const;
    bool hasChannel() const { return !_listChannel.isNull(); }

    void _selectDateTab(DateTab tab);
    QCoro::Task<> _loadData();
    QCoro::Task<> _openFiltersScreen();
    // A range picked on the picker (also what a test picks).
    void applyPickedRange(QDate start, QDate end);
    void _handleUpsert(const QJsonObject &row);

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildHeader(QVBoxLayout *page);
    void _loadSavedFilters();
    void _saveFilters();
    QCoro::Task<> _loadOldestAvailableDate();
    void _applyFilters();
    QCoro::Task<> _showDateRangePicker();
    void _subscribeList();
    // Applies a change only while the screen lives; a late one is logged and dropped.
    static void _safeSetState(const QPointer<MacroCalendarScreen> &screen,
                              const std::function<void(MacroCalendarScreen &)> &change);
    void render();
    void renderTabs();
    void renderList();
    void crossFade();

    QList<MacroEvent> _allEvents;
    QList<MacroEvent> _filteredEvents;
    QMap<QDate, QList<MacroEvent>> _groupedEvents;
    MacroFilters _filters;
    MacroCalendarPeriod _period;
    MacroCalendarService::Bounds _window;
    // The bounds `_allEvents` were read for: a failed read of the same period keeps them.
    std::optional<MacroCalendarService::Bounds> _shownWindow;
    QDateTime _oldestAvailableDate;
    bool _isLoading = true;
    bool _loadFailed = false;
    bool _isDisposed = false;
    quint64 _loadGeneration = 0;
    QPointer<supabase::RealtimeChannel> _listChannel;

    QList<QPushButton *> _tabButtons;
    QToolButton *_filterButton = nullptr;
    QStackedWidget *_stack = nullptr;
    QWidget *_listColumn = nullptr;
    QVBoxLayout *_listLayout = nullptr;
    RefreshScrollArea *_scroll = nullptr;
    ServerUnreachableNotice *_unreachable = nullptr;
    QLabel *_emptyIcon = nullptr;
    QLabel *_emptyTitle = nullptr;
    QLabel *_emptyText = nullptr;
    bool _builtPolish = false;
};
