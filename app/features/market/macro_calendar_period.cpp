#include "features/market/macro_calendar_period.h"

#include "features/market/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

// The digits of a time as the bounds write them ("2024-03-14T00:00:00.000"), whatever its zone.
QString digits(const QDateTime &time) {
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

bool presentButNotText(const QJsonObject &row, const QString &key) {
    const QJsonValue value = row.value(key);
    return !value.isUndefined() && !value.isNull() && !value.isString();
}

std::optional<QString> textOf(const QJsonObject &row, const QString &key) {
    const QJsonValue value = row.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString dateTabName(DateTab tab) {
    switch (tab) {
    case DateTab::customRange:
        return QStringLiteral("customRange");
    case DateTab::today:
        return QStringLiteral("today");
    case DateTab::tomorrow:
        return QStringLiteral("tomorrow");
    case DateTab::thisWeek:
        return QStringLiteral("thisWeek");
    }
    return {};
}

MacroCalendarPeriod::Read MacroCalendarPeriod::read() const {
    if (tab == DateTab::customRange && hasCustomRange())
        return Read::range;
    if (tab == DateTab::thisWeek)
        return Read::week;
    return Read::day;
}

QDate MacroCalendarPeriod::dayOf(const QDateTime &now) const {
    const QDateTime local = now.toLocalTime();
    switch (tab) {
    case DateTab::today:
    case DateTab::thisWeek:
        return local.date();
    case DateTab::tomorrow:
        return local.date().addDays(1);
    case DateTab::customRange:
        return customStart ? *customStart : local.date().addDays(-7);
    }
    return local.date();
}

MacroCalendarService::Bounds MacroCalendarPeriod::bounds(const QDateTime &now) const {
    switch (read()) {
    case Read::range:
        return MacroCalendarService::rangeBounds(*customStart, *customEnd);
    case Read::week:
        return MacroCalendarService::weekBounds(now);
    case Read::day:
        break;
    }
    return MacroCalendarService::dayBounds(dayOf(now));
}

bool MacroCalendarPeriod::admits(const QJsonObject &row, const MacroFilters &filters,
                                 const MacroCalendarService::Bounds &window) {
    const auto time = MacroEvent::readEventTime(textOf(row, QStringLiteral("event_time")).value_or(QString()));
    if (!time)
        return false;
    const QString at = digits(*time);
    if (at < window.start || at >= window.end)
        return false;
    if (!filters.currencies.isEmpty()) {
        const auto currency = textOf(row, QStringLiteral("currency"));
        if (!currency || !filters.currencies.contains(currency->toUpper()))
            return false;
    }
    if (!filters.impacts.isEmpty()) {
        const auto impact = textOf(row, QStringLiteral("impact"));
        if (!impact || !filters.impacts.contains(impact->toLower()))
            return false;
    }
    return true;
}

QString customRangeLabel(const std::optional<QDate> &start, const std::optional<QDate> &end, const QString &fallback) {
    if (!start || !end)
        return fallback;
    if (start->month() == end->month())
        return twoDigits(start->day()) + u'-' + twoDigits(end->day()) + u'.' + twoDigits(end->month());
    return twoDigits(start->day()) + u'.' + twoDigits(start->month()) + u'-' + twoDigits(end->day()) + u'.' +
           twoDigits(end->month());
}

QMap<QDate, QList<MacroEvent>> groupEventsByDay(const QList<MacroEvent> &events) {
    QMap<QDate, QList<MacroEvent>> days;
    for (const MacroEvent &event : events) {
        // The fields are Warsaw's; only a value that carries a zone is first brought to the device's.
        const QDateTime time =
            event.eventTime.timeSpec() == Qt::LocalTime ? event.eventTime : event.eventTime.toLocalTime();
        days[time.date()].append(event);
    }
    for (auto &day : days)
        std::stable_sort(day.begin(), day.end(),
                         [](const MacroEvent &a, const MacroEvent &b) { return a.eventTime < b.eventTime; });
    return days;
}

RestoredCalendarState restoreCalendarState(const QString &json) {
    RestoredCalendarState state;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &parseError);
    if (!doc.isObject()) {
        state.error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                   : QStringLiteral("not a JSON object");
        return state;
    }
    const QJsonObject object = doc.object();
    const auto readDay = [&](const char *key, std::optional<QDate> &out) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return true;
        const QDate day = value.isString() ? QDate::fromString(value.toString().left(10), Qt::ISODate) : QDate();
        if (!day.isValid()) {
            state.error = QStringLiteral("%1 is not a day").arg(QLatin1String(key));
            return false;
        }
        out = day;
        return true;
    };
    const auto readSet = [&](const char *key, QSet<QString> &out) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return true;
        bool ok = value.isArray();
        for (const QJsonValue &item : value.toArray())
            ok = ok && item.isString();
        if (!ok) {
            state.error = QStringLiteral("%1 is not a list of texts").arg(QLatin1String(key));
            return false;
        }
        for (const QJsonValue &item : value.toArray())
            out.insert(item.toString());
        return true;
    };
    MacroFilters filters;
    if (!readSet("currencies", filters.currencies) || !readSet("impacts", filters.impacts))
        return state;
    if (!readDay("customStartDate", state.customStart) || !readDay("customEndDate", state.customEnd))
        return state;
    state.filters = filters;
    return state;
}

QString saveCalendarState(const MacroFilters &filters, const std::optional<QDate> &start,
                          const std::optional<QDate> &end) {
    SavedMacroFilters saved;
    saved.filters = filters;
    if (start)
        saved.customStartDate = QDateTime(*start, QTime(0, 0), Qt::LocalTime);
    if (end)
        saved.customEndDate = QDateTime(*end, QTime(0, 0), Qt::LocalTime);
    return saved.toJson();
}

bool applyRealtimeRow(QList<MacroEvent> &events, const QJsonObject &row) {
    const QJsonValue id = row.value(QStringLiteral("id"));
    if (!id.isString())
        return false;
    for (const char *key : {"currency", "impact", "actual"})
        if (presentButNotText(row, QLatin1String(key)))
            return false;
    const QString eventId = id.toString();
    const auto known = std::find_if(events.begin(), events.end(),
                                    [&](const MacroEvent &event) { return event.id == eventId; });
    if (known == events.end()) {
        events.prepend(MacroEvent::fromMap(row));
        return true;
    }
    // The column is jsonb: a text, an object or a list, read as the record reader reads it; a
    // blank or empty one keeps the held value.
    const QJsonValue document = row.value(QStringLiteral("ai_post_publication"));
    const std::optional<QString> post = MacroEvent::coerceAiPostPublication(document);
    *known = known->copyWith(textOf(row, QStringLiteral("actual")), post);
    if (post)
        known->aiPostPublication = document.isString() ? document.toString() : json_text::encode(document);
    return true;
}
