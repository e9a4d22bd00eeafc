#pragma once

#include "features/market/macro_event.h"
#include "features/market/macro_filters.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The only reader of macro_news, over the process-wide back-end client. Days, weeks and ranges
// are calendar days of the device's zone; their bounds go to the back end as zone-less text
// ("2024-03-14T00:00:00.000"), which the cluster (running in UTC) compares with the stored Warsaw
// digits of event_time. A read that fails with nothing to answer throws supabase::BackendError.
class MacroCalendarService final {
public:
    MacroCalendarService() = delete;

    // Bounds as sent: start included, end excluded.
    struct Bounds {
        QString start;
        QString end;
        bool operator==(const Bounds &) const = default;
    };

    // The day's events, ascending by time. A day read in the last 30 minutes comes from the local
    // cache at once (the back end is still asked, to refresh it); an empty cached day counts as
    // missing. When the back end fails the cached day, else the failure.
    static QCoro::Task<QList<MacroEvent>> getEventsForDate(QDate date);
    // Monday 00:00 to the next Monday 00:00 of the current week.
    static QCoro::Task<QList<MacroEvent>> getEventsForWeek();
    // From the start day's midnight to the end of the end day.
    static QCoro::Task<QList<MacroEvent>> getEventsForDateRange(QDate start, QDate end);
    // None when no row has this id (or it is no uuid).
    static QCoro::Task<std::optional<MacroEvent>> getEventById(const QString &id);
    // Today's high-impact events, earliest first.
    static QCoro::Task<QList<MacroEvent>> getHighImpactToday();
    // The oldest row's time (its text read as an instant); 30 days ago when there is none.
    static QCoro::Task<QDateTime> getOldestEventDate();
    // Distinct upper-case codes without "ALL", sorted.
    static QCoro::Task<QStringList> getUniqueCurrencies();
    static QCoro::Task<QStringList> getUniqueCurrenciesForDate(QDate date);
    static QCoro::Task<QStringList> getUniqueCurrenciesForWeek();

    // The events whose currency is in the set exactly and whose impact, lower-cased, is in the
    // other; an empty set lets everything through.
    static QList<MacroEvent> filterEventsWithFilters(const QList<MacroEvent> &events, const MacroFilters &filters);

    static Bounds dayBounds(QDate date);
    // The events' week (its end is the date of Monday plus seven days) and the currencies' week
    // (its end is Monday's midnight plus seven times 24 hours); they differ across a clock change.
    static Bounds weekBounds(const QDateTime &now);
    static Bounds currencyWeekBounds(const QDateTime &now);
    static Bounds rangeBounds(QDate start, QDate end);
    static QString cacheKey(QDate date);
    // The codes of currency rows, as the currency lists give them.
    static QStringList uniqueCurrencies(const QList<QJsonObject> &rows);

private:
    static QCoro::Task<QList<MacroEvent>> _getEventsForDateFromNetwork(QDate date, QString dayText);
    // The refresh behind a cached day: its result and its failure stay here.
    static QCoro::Task<> _refreshDay(QDate date, QString dayText);
};
