#pragma once

#include "features/market/macro_calendar_service.h"
#include "features/market/macro_event.h"
#include "features/market/macro_filters.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The calendar's date tabs, in the order the header shows them.
enum class DateTab { customRange, today, tomorrow, thisWeek };

// "customRange", "today", "tomorrow", "thisWeek".
QString dateTabName(DateTab tab);

// The period a tab shows. One function gives the bounds of both the load and the live window, so
// that a row reaching the open screen belongs to it exactly when the load would have listed it:
// both compare the stored Warsaw digits of event_time with the bounds' zone-less digits, start
// included, end excluded.
struct MacroCalendarPeriod {
    DateTab tab = DateTab::today;
    std::optional<QDate> customStart;
    std::optional<QDate> customEnd;

    // Both custom days are set: the range form.
    bool hasCustomRange() const { return customStart && customEnd; }
    // Week and range show day headers.
    bool groupsByDay() const { return tab == DateTab::thisWeek || (tab == DateTab::customRange && hasCustomRange()); }

    enum class Read { day, week, range };
    Read read() const;
    // The day a day read asks for: today and this week now, tomorrow now plus 24 hours, a range
    // without both days its start or a week ago.
    QDate dayOf(const QDateTime &now) const;
    MacroCalendarService::Bounds bounds(const QDateTime &now) const;

    // Whether a realtime row belongs to the loaded period (its bounds) and passes the filter: its
    // event_time read as the calendar reads it (an unreadable or missing one matches nothing), an
    // upper-cased currency and a lower-cased impact in a non-empty filter set.
    static bool admits(const QJsonObject &row, const MacroFilters &filters,
                       const MacroCalendarService::Bounds &window);
};

// "03-10.01" within one month, "28.02-05.03" across months, "Zakres" / "Range" (the fallback)
// when a day is missing. Years are not compared.
QString customRangeLabel(const std::optional<QDate> &start, const std::optional<QDate> &end, const QString &fallback);

// Events by the Warsaw wall-clock date of their fields, days ascending, each day's events by time.
QMap<QDate, QList<MacroEvent>> groupEventsByDay(const QList<MacroEvent> &events);

// What the calendar restores from "macro_calendar_filters". The filter sets are read first but
// applied last, after the custom start and end; a value that fails stops the reading and keeps
// what was set before it (a good start before a bad end stays, the filter keeps its default).
struct RestoredCalendarState {
    MacroFilters filters;
    std::optional<QDate> customStart;
    std::optional<QDate> customEnd;
    std::optional<QString> error; // why the reading stopped
};
RestoredCalendarState restoreCalendarState(const QString &json);
QString saveCalendarState(const MacroFilters &filters, const std::optional<QDate> &start,
                          const std::optional<QDate> &end);

// A realtime row applied to the loaded events: an update of a known id replaces its actual value
// and post-publication text in place, an unknown id goes to the front. A row whose id is not text,
// or whose currency, impact, actual or post-publication is present but not text, changes nothing
// (answers false).
bool applyRealtimeRow(QList<MacroEvent> &events, const QJsonObject &row);
