#include "features/market/macro_calendar_service.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/iso_date_time.h"
#include "core/log.h"
#include "core/stream.h"
#include "features/market/json_text.h"
#include "services/cache_service.h"
#include "supabase/backend_error.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

namespace {

const QString kTable = QStringLiteral("macro_news");
constexpr qint64 kDaySeconds = 24 * 60 * 60;

using supabase::BackendError;

[[noreturn]] void fail(std::exception_ptr failure) {
    throw BackendError::of(failure, BackendError::Source::Database);
}

supabase::QueryBuilder table() {
    return supabase::SupabaseClient::instance().from(kTable);
}

// Local midnight of a day, written without zone.
QDateTime midnight(QDate date) {
    return QDateTime(date, QTime(0, 0), Qt::LocalTime);
}

QString boundText(const QDateTime &time) {
    return formatIsoDateTime(time.toLocalTime());
}

supabase::QueryBuilder between(const MacroCalendarService::Bounds &bounds,
                               const QString &columns = QStringLiteral("*")) {
    return table()
        .select(columns)
        .gte(QStringLiteral("event_time"), bounds.start)
        .lt(QStringLiteral("event_time"), bounds.end);
}

// Every element that is an object becomes a record; an answer that is no list gives none.
QList<MacroEvent> records(const QJsonValue &data) {
    QList<MacroEvent> events;
    if (!data.isArray())
        return events;
    const QJsonArray rows = data.toArray();
    events.reserve(rows.size());
    for (const QJsonValue &row : rows)
        if (row.isObject())
            events.append(MacroEvent::fromMap(row.toObject()));
    return events;
}

QList<MacroEvent> records(const QList<QJsonObject> &rows) {
    QList<MacroEvent> events;
    events.reserve(rows.size());
    for (const QJsonObject &row : rows)
        events.append(MacroEvent::fromMap(row));
    return events;
}

QCoro::Task<QStringList> currenciesOf(supabase::QueryBuilder query) {
    try {
        const auto result =
            co_await query.notFilter(QStringLiteral("currency"), QStringLiteral("is"), QVariant()).execute();
        co_return MacroCalendarService::uniqueCurrencies(result.rows());
    } catch (...) {
        fail(std::current_exception());
    }
}

// Monday by calendar days: going back 24-hour steps from the last hour of the Sunday that
// ends summer time would land on Tuesday.
QDate mondayOf(const QDateTime &now) {
    const QDate today = now.toLocalTime().date();
    return today.addDays(-(today.dayOfWeek() - 1));
}

} // namespace

// Calendar days from midnight to midnight: a day with a clock change has 23 or 25 hours, and
// every event of it is in that day and in no other.
MacroCalendarService::Bounds MacroCalendarService::dayBounds(QDate date) {
    return {boundText(midnight(date)), boundText(midnight(date.addDays(1)))};
}

MacroCalendarService::Bounds MacroCalendarService::weekBounds(const QDateTime &now) {
    const QDate monday = mondayOf(now);
    return {boundText(midnight(monday)), boundText(midnight(monday.addDays(7)))};
}

MacroCalendarService::Bounds MacroCalendarService::currencyWeekBounds(const QDateTime &now) {
    const QDate monday = mondayOf(now);
    return {boundText(midnight(monday)), boundText(midnight(monday.addDays(7)))};
}

MacroCalendarService::Bounds MacroCalendarService::rangeBounds(QDate start, QDate end) {
    return {boundText(midnight(start)), boundText(midnight(end.addDays(1)))};
}

QString MacroCalendarService::cacheKey(QDate date) {
    return QStringLiteral("date_") + date.toString(QStringLiteral("yyyy-MM-dd"));
}

QStringList MacroCalendarService::uniqueCurrencies(const QList<QJsonObject> &rows) {
    QSet<QString> seen;
    QStringList codes;
    for (const QJsonObject &row : rows) {
        const QString code =
            json_text::textForm(row.value(QStringLiteral("currency"))).value_or(QString()).trimmed().toUpper();
        if (code.isEmpty() || code == QLatin1String("ALL") || seen.contains(code))
            continue;
        seen.insert(code);
        codes.append(code);
    }
    // By character codes, as a plain string comparison orders them.
    std::sort(codes.begin(), codes.end(), [](const QString &a, const QString &b) { return a < b; });
    return codes;
}

QCoro::Task<QList<MacroEvent>> MacroCalendarService::getEventsForDate(QDate date) {
    const QString dayText = date.toString(QStringLiteral("yyyy-MM-dd"));
    const QString key = cacheKey(date);
    std::exception_ptr failure;
    try {
        const auto cached = CacheService::getCachedMacroCalendarEvents(key);
        if (cached && !cached->isEmpty()) {
            runDetached(_refreshDay(date, dayText));
            co_return records(*cached);
        }
        co_return co_await _getEventsForDateFromNetwork(date, dayText);
    } catch (...) {
        failure = std::current_exception();
    }
    const auto cached = CacheService::getCachedMacroCalendarEvents(key);
    if (cached && !cached->isEmpty())
        co_return records(*cached);
    fail(failure);
}

QCoro::Task<QList<MacroEvent>> MacroCalendarService::_getEventsForDateFromNetwork(QDate date, QString dayText) {
    const auto result =
        co_await between(dayBounds(date)).order(QStringLiteral("event_time"), supabase::Order::Asc).execute();
    if (!result.data.isArray())
        throw BackendError::invalidAnswer(BackendError::Source::Database,
                                          QStringLiteral("the day's events are no list"));
    const QList<MacroEvent> events = records(result.data);
    CacheService::Rows rows;
    rows.reserve(events.size());
    for (const MacroEvent &event : events)
        rows.append(event.toMap());
    CacheService::cacheMacroCalendarEvents(QStringLiteral("date_") + dayText, rows);
    co_return events;
}

QCoro::Task<> MacroCalendarService::_refreshDay(QDate date, QString dayText) {
    try {
        co_await _getEventsForDateFromNetwork(date, dayText);
    } catch (...) {
        // The caller already has the cached day; the next call tries again.
    }
}

QCoro::Task<QList<MacroEvent>> MacroCalendarService::getEventsForWeek() {
    try {
        const auto result = co_await between(weekBounds(Clock::now()))
                                .order(QStringLiteral("event_time"), supabase::Order::Asc)
                                .execute();
        co_return records(result.data);
    } catch (...) {
        fail(std::current_exception());
    }
}

QCoro::Task<QList<MacroEvent>> MacroCalendarService::getEventsForDateRange(QDate start, QDate end) {
    std::exception_ptr failure;
    try {
        const Bounds bounds = rangeBounds(start, end);
        Log::print(QStringLiteral("📅 [MACRO_SERVICE] Loading events for range: ") + bounds.start +
                   QStringLiteral(" to ") + bounds.end);
        const auto result =
            co_await between(bounds).order(QStringLiteral("event_time"), supabase::Order::Asc).execute();
        const QList<MacroEvent> events = records(result.data);
        Log::print(QStringLiteral("📅 [MACRO_SERVICE] Loaded ") + QString::number(events.size()) +
                   QStringLiteral(" events for date range"));
        co_return events;
    } catch (...) {
        failure = std::current_exception();
    }
    Log::print(QStringLiteral("❌ [MACRO_SERVICE] Error loading events for date range: ") + streamErrorMessage(failure));
    fail(failure);
}

QCoro::Task<std::optional<MacroEvent>> MacroCalendarService::getEventById(const QString &id) {
    // Ids are uuids: any other text names no event (the back end would refuse it as a bad value).
    if (QUuid::fromString(id).isNull())
        co_return std::nullopt;
    try {
        const auto result = co_await table().select().eq(QStringLiteral("id"), id).maybeSingle().execute();
        if (!result.data.isObject())
            co_return std::nullopt;
        co_return MacroEvent::fromMap(result.data.toObject());
    } catch (...) {
        fail(std::current_exception());
    }
}

QCoro::Task<QList<MacroEvent>> MacroCalendarService::getHighImpactToday() {
    const QList<MacroEvent> today = co_await getEventsForDate(Clock::now().date());
    QList<MacroEvent> high = filterEventsWithFilters(today, MacroFilters{{}, {QStringLiteral("high")}});
    std::stable_sort(high.begin(), high.end(),
                     [](const MacroEvent &a, const MacroEvent &b) { return a.eventTime < b.eventTime; });
    co_return high;
}

QCoro::Task<QDateTime> MacroCalendarService::getOldestEventDate() {
    std::exception_ptr failure;
    try {
        const auto result = co_await table()
                                .select(QStringLiteral("event_time"))
                                .order(QStringLiteral("event_time"), supabase::Order::Asc)
                                .limit(1)
                                .execute();
        const auto row = result.row();
        const QJsonValue value = row ? row->value(QStringLiteral("event_time")) : QJsonValue();
        if (!value.isUndefined() && !value.isNull()) {
            if (!value.isString())
                throw std::invalid_argument("event_time is not text");
            // Read as written: a text with an offset is an instant, without the calendar's repair.
            const auto oldest = parseIsoDateTime(value.toString(), ZonelessTime::Local);
            if (!oldest)
                throw std::invalid_argument(
                    QString(QStringLiteral("Invalid date format ") + value.toString()).toStdString());
            Log::print(QStringLiteral("📅 [MACRO_SERVICE] Oldest event date: ") + formatIsoDateTime(*oldest));
            co_return *oldest;
        }
        co_return Clock::now().addSecs(-30 * kDaySeconds);
    } catch (...) {
        failure = std::current_exception();
    }
    Log::print(QStringLiteral("❌ [MACRO_SERVICE] Error getting oldest event date: ") + streamErrorMessage(failure));
    fail(failure);
}

QCoro::Task<QStringList> MacroCalendarService::getUniqueCurrencies() {
    co_return co_await currenciesOf(table().select(QStringLiteral("currency")));
}

QCoro::Task<QStringList> MacroCalendarService::getUniqueCurrenciesForDate(QDate date) {
    co_return co_await currenciesOf(between(dayBounds(date), QStringLiteral("currency")));
}

QCoro::Task<QStringList> MacroCalendarService::getUniqueCurrenciesForWeek() {
    co_return co_await currenciesOf(between(currencyWeekBounds(Clock::now()), QStringLiteral("currency")));
}

QList<MacroEvent> MacroCalendarService::filterEventsWithFilters(const QList<MacroEvent> &events,
                                                                const MacroFilters &filters) {
    QList<MacroEvent> kept;
    for (const MacroEvent &event : events)
        if ((filters.currencies.isEmpty() || filters.currencies.contains(event.currency)) &&
            (filters.impacts.isEmpty() || filters.impacts.contains(event.impact.toLower())))
            kept.append(event);
    return kept;
}
