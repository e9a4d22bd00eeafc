#include "services/timezone_service.h"

#include "core/clock.h"
#include "core/preferences.h"

#include <QHash>
#include <QTimeZone>

#include <algorithm>
#include <cstdlib>

namespace {

struct State {
    bool initialized = false;
    std::optional<QString> selected;
    QStringList locations;
};

State &state() {
    static State s;
    return s;
}

constexpr qint64 dayMs = 24 * 60 * 60 * 1000;

struct CommonZone {
    const char16_t *name;
    const char16_t *polish;
    const char16_t *english;
};

constexpr CommonZone commonZones[] = {
    {u"Europe/Warsaw", u"Polska (Warszawa)", u"Poland (Warsaw)"},
    {u"Europe/London", u"Wielka Brytania (Londyn)", u"United Kingdom (London)"},
    {u"Europe/Berlin", u"Niemcy (Berlin)", u"Germany (Berlin)"},
    {u"Europe/Paris", u"France (Paris)", u"France (Paris)"},
    {u"Europe/Madrid", u"Hiszpania (Madryt)", u"Spain (Madrid)"},
    {u"Europe/Rome", u"Italy (Rome)", u"Italy (Rome)"},
    {u"America/New_York", u"USA (Nowy Jork)", u"USA (New York)"},
    {u"America/Los_Angeles", u"USA (Los Angeles)", u"USA (Los Angeles)"},
    {u"America/Chicago", u"USA (Chicago)", u"USA (Chicago)"},
    {u"Asia/Bangkok", u"Tajlandia (Bangkok)", u"Thailand (Bangkok)"},
    {u"Asia/Colombo", u"Sri Lanka (Kolombo)", u"Sri Lanka (Colombo)"},
    {u"Asia/Dubai", u"ZEA (Dubaj)", u"UAE (Dubai)"},
    {u"Asia/Tokyo", u"Japonia (Tokio)", u"Japan (Tokyo)"},
    {u"Asia/Shanghai", u"Chiny (Szanghaj)", u"China (Shanghai)"},
    {u"Asia/Singapore", u"Singapore", u"Singapore"},
    {u"Australia/Sydney", u"Australia (Sydney)", u"Australia (Sydney)"},
    {u"Australia/Melbourne", u"Australia (Melbourne)", u"Australia (Melbourne)"},
};

const QHash<QString, QString> &polishRegions() {
    static const QHash<QString, QString> table = {
        {QStringLiteral("Europe"), QStringLiteral("Europa")},
        {QStringLiteral("America"), QStringLiteral("Ameryka")},
        {QStringLiteral("Asia"), QStringLiteral("Azja")},
        {QStringLiteral("Africa"), QStringLiteral("Afryka")},
        {QStringLiteral("Australia"), QStringLiteral("Australia")},
        {QStringLiteral("Pacific"), QStringLiteral("Pacyfik")},
        {QStringLiteral("Atlantic"), QStringLiteral("Atlantyk")},
        {QStringLiteral("Indian"), QStringLiteral("Ocean Indyjski")},
        {QStringLiteral("Arctic"), QStringLiteral("Arktyka")},
        {QStringLiteral("Antarctica"), QStringLiteral("Antarktyka")},
    };
    return table;
}

const QHash<QString, QString> &polishCities() {
    static const QHash<QString, QString> table = {
        {QStringLiteral("New York"), QStringLiteral("Nowy Jork")},
        {QStringLiteral("London"), QStringLiteral("Londyn")},
        {QStringLiteral("Madrid"), QStringLiteral("Madryt")},
        {QStringLiteral("Rome"), QStringLiteral("Rzym")},
        {QStringLiteral("Warsaw"), QStringLiteral("Warszawa")},
        {QStringLiteral("Tokyo"), QStringLiteral("Tokio")},
        {QStringLiteral("Shanghai"), QStringLiteral("Szanghaj")},
        {QStringLiteral("Colombo"), QStringLiteral("Kolombo")},
        {QStringLiteral("Dubai"), QStringLiteral("Dubaj")},
        {QStringLiteral("Singapore"), QStringLiteral("Singapur")},
    };
    return table;
}

bool isPolish(const QString &languageCode) {
    return languageCode == u"pl";
}

// An invalid zone when the database does not know the name. Qt reads an empty id as the device
// zone, which would hide an unusable choice behind a plausible answer.
QTimeZone lookUp(const QString &name) {
    if (name.isEmpty())
        return QTimeZone();
    return QTimeZone(name.toUtf8());
}

// The one rule for clock readings that a transition makes ambiguous, used for Warsaw and for the
// device clock alike: a repeated autumn reading resolves as Qt resolves it; a reading that the
// spring change skips is taken with the offset in force before the gap, so it lands just after it.
template <typename OffsetAt, typename FromInstant>
QDateTime resolveReading(const QDateTime &direct, QDate date, QTime time, OffsetAt offsetAt, FromInstant fromInstant) {
    if (direct.isValid())
        return direct;
    const qint64 reading = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    const int offsetBefore = offsetAt(reading - dayMs);
    return fromInstant(reading - qint64(offsetBefore) * 1000);
}

QDateTime readingInZone(QDate date, QTime time, const QTimeZone &zone) {
    return resolveReading(
        QDateTime(date, time, zone), date, time,
        [&](qint64 ms) { return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)); },
        [&](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toTimeZone(zone); });
}

// A wall-clock value: these fields, marked as device local time.
QDateTime wallClock(QDate date, QTime time) {
    return resolveReading(
        QDateTime(date, time, Qt::LocalTime), date, time,
        [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc(); },
        [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime); });
}

// A clock in `zone` at `instant`: its fields are what that clock reads, marked with the zone's
// offset at that moment, so that it is still the same instant. Marked as device local time, a
// reading that the device's own spring change skips (02:30 in New York on the night Warsaw moves
// its clocks on) could not be held and would move an hour on.
QDateTime markedReading(QDate date, QTime time, int offsetSeconds) {
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds);
}

QDateTime wallClockIn(const QDateTime &instant, const QTimeZone &zone) {
    const QDateTime there = instant.toTimeZone(zone);
    return markedReading(there.date(), there.time(), there.offsetFromUtc());
}

// Keeps the fields and marks them as local time, so every answer compares and formats alike.
QDateTime asWallClock(const QDateTime &dateTime) {
    if (dateTime.timeSpec() == Qt::LocalTime)
        return dateTime;
    return wallClock(dateTime.date(), dateTime.time());
}

// The sign comes from the whole offset, so offsets under an hour west of Greenwich and
// quarter-hour offsets west of it keep their true sign and minutes.
QString offsetLabel(int offsetSeconds) {
    const int minutes = offsetSeconds / 60;
    const int absolute = std::abs(minutes);
    QString label = QStringLiteral("GMT") + (minutes < 0 ? u'-' : u'+') + QString::number(absolute / 60);
    if (absolute % 60 != 0)
        label += u':' + QStringLiteral("%1").arg(absolute % 60, 2, 10, QLatin1Char('0'));
    return label;
}

QStringList loadLocations() {
    QStringList locations;
    for (const QByteArray &id : QTimeZone::availableTimeZoneIds()) {
        // Qt adds fixed "UTC+hh:mm" ids of its own; they are not places of the IANA database.
        if (id.startsWith("UTC+") || id.startsWith("UTC-"))
            continue;
        locations.append(QString::fromUtf8(id));
    }
    return locations;
}

} // namespace

QCoro::Task<> TimezoneService::initialize() {
    try {
        if (!state().initialized) {
            QStringList locations = loadLocations();
            if (locations.isEmpty() || !lookUp(polishTimezone).isValid())
                co_return;
            state().locations = std::move(locations);
            state().initialized = true;
        }
        _loadTimezone();
    } catch (...) {
    }
    co_return;
}

bool TimezoneService::isInitialized() {
    return state().initialized;
}

void TimezoneService::_loadTimezone() {
    try {
        state().selected = Preferences::instance().getString(preferenceKey);
    } catch (...) {
        state().selected.reset();
    }
}

QCoro::Task<std::optional<QString>> TimezoneService::getSelectedTimezoneAsync() {
    _loadTimezone();
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    std::optional<QString> selected = state().selected;
    co_return selected;
}

QCoro::Task<> TimezoneService::setSelectedTimezone(std::optional<QString> timezone) {
    try {
        if (!state().initialized)
            co_await initialize();
        Preferences &prefs = Preferences::instance();
        if (!timezone) {
            if (prefs.remove(preferenceKey))
                state().selected.reset();
        } else if (prefs.setString(preferenceKey, *timezone)) {
            state().selected = timezone;
        }
    } catch (...) {
    }
}

std::optional<QString> TimezoneService::selectedTimezone() {
    return state().selected;
}

QDateTime TimezoneService::toUserTimezone(const QDateTime &dateTime) {
    const QDateTime instant = dateTime.toUTC();
    if (!state().initialized || !state().selected || !instant.isValid())
        return instant.toLocalTime();
    const QTimeZone zone = lookUp(*state().selected);
    if (!zone.isValid())
        return instant.toLocalTime();
    return wallClockIn(instant, zone);
}

QDateTime TimezoneService::now() {
    return toUserTimezone(Clock::now());
}

QDateTime TimezoneService::fromPolishTimezoneToUserTimezone(const QDateTime &dateTime) {
    if (!state().initialized || !dateTime.isValid())
        return asWallClock(dateTime);
    const QDateTime instant = readingInZone(dateTime.date(), dateTime.time(), lookUp(polishTimezone));
    if (!instant.isValid())
        return asWallClock(dateTime);
    if (!state().selected)
        return instant.toLocalTime();
    if (*state().selected == polishTimezone)
        return markedReading(dateTime.date(), dateTime.time(),
                             instant.toTimeZone(lookUp(polishTimezone)).offsetFromUtc());
    const QTimeZone zone = lookUp(*state().selected);
    if (!zone.isValid())
        return asWallClock(dateTime);
    return wallClockIn(instant, zone);
}

QString TimezoneService::getTimezoneOffset(const QString &timezone) {
    if (!state().initialized)
        return QString();
    const QTimeZone zone = lookUp(timezone);
    if (!zone.isValid())
        return QString();
    return offsetLabel(zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(Clock::nowMs(), Qt::UTC)));
}

QString TimezoneService::getDeviceTimezoneOffset() {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(Clock::nowMs(), Qt::LocalTime);
    if (!local.isValid())
        return QString();
    return offsetLabel(local.offsetFromUtc());
}

QList<TimezoneRow> TimezoneService::getCommonTimezones(const QString &languageCode) {
    const bool polish = isPolish(languageCode);
    QList<TimezoneRow> rows;
    rows.reserve(std::size(commonZones));
    for (const CommonZone &zone : commonZones)
        rows.append({QString::fromUtf16(zone.name), QString::fromUtf16(polish ? zone.polish : zone.english)});
    return rows;
}

QList<TimezoneRow> TimezoneService::getAllTimezones(const QString &languageCode) {
    if (!state().initialized)
        return getCommonTimezones(languageCode);
    const bool polish = isPolish(languageCode);
    QList<TimezoneRow> rows;
    rows.reserve(state().locations.size());
    for (const QString &name : std::as_const(state().locations))
        rows.append({name, _formatTimezoneDisplayName(name, polish)});
    if (rows.isEmpty())
        return getCommonTimezones(languageCode);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TimezoneRow &a, const TimezoneRow &b) { return a.display < b.display; });
    return rows;
}

QString TimezoneService::getTimezoneDisplayName(const QString &timezone, const QString &languageCode) {
    const bool polish = isPolish(languageCode);
    for (const CommonZone &zone : commonZones)
        if (timezone == QStringView(zone.name))
            return QString::fromUtf16(polish ? zone.polish : zone.english);
    return _formatTimezoneDisplayName(timezone, polish);
}

QString TimezoneService::_formatTimezoneDisplayName(const QString &timezone, bool polish) {
    const QStringList parts = timezone.split(u'/');
    if (parts.size() == 1)
        return timezone;
    QString city = parts.last();
    city.replace(u'_', u' ');
    QString region = parts.first();
    if (polish) {
        region = polishRegions().value(region, region);
        if (parts.size() == 2)
            city = polishCities().value(city, city);
    }
    return city + QStringLiteral(" (") + region + u')';
}

void TimezoneService::resetForTesting() {
    state() = State();
}
