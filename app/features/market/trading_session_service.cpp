/*
 * Tells which market session runs at the current instant and which opens and closes are near, by
 * shifting the instant to each region's own time zone and comparing minutes of the day with fixed
 * tables. The forex weekend is tested first, then the regions are ranked against each other. The
 * zone lookup goes through one replaceable source, and its failures are thrown as exceptions,
 * which the functions above it catch and log, so a missing zone yields a fallback answer. The
 * remaining functions turn a finished session into a label, an emoji or a colour.
 */
#include "features/market/trading_session_service.h"

#include "core/clock.h"
#include "core/log.h"
#include "l10n/s.h"
#include "ui/orvanta_theme.h"

#include <algorithm>
#include <stdexcept>

namespace {

// These texts are stored in the sessions handed out and compared again by the label, emoji and
// colour functions, so they are values, not wording for the screen.
const QString kPreMarket = QStringLiteral("pre-market");
const QString kSession = QStringLiteral("session");
const QString kPostMarket = QStringLiteral("post-market");
const QString kWeekend = QStringLiteral("Weekend");
const QString kClosed = QStringLiteral("Closed");

// Half-open range: at 09:30 in New York the minute is 570, which ends the pre-market and already
// belongs to the session.
struct Phase {
    QString name;
    int from; // minutes of the day, included
    int to;   // excluded
    QString label;
};

// `open` and `close` repeat the bounds of the regular session phase: phaseOf reads the phases,
// getUpcomingEvents reads these two, so both must change together.
struct Region {
    QString name;
    QByteArray zone;
    QList<Phase> phases;
    int open;
    int close;
    QString emoji;
};

// Minutes since midnight, the unit of all the tables: at(17, 30) is 1050.
constexpr int at(int hour, int minute = 0) {
    return hour * 60 + minute;
}

const Region &usa() {
    static const Region region{QStringLiteral("USA"),
                               "America/New_York",
                               {{kPreMarket, at(4), at(9, 30), QStringLiteral("USA – pre-market")},
                                {kSession, at(9, 30), at(16), QStringLiteral("USA")},
                                {kPostMarket, at(16), at(18), QStringLiteral("USA – post-market")}},
                               at(9, 30),
                               at(16),
                               QStringLiteral("🇺🇸")};
    return region;
}

// There is no post-market phase here, so from 17:30 in Berlin phaseOf finds nothing for Europe.
const Region &europe() {
    static const Region region{QStringLiteral("Europe"),
                               "Europe/Berlin",
                               {{kPreMarket, at(8), at(9), QStringLiteral("Europa – pre-market")},
                                {kSession, at(9), at(17, 30), QStringLiteral("Europa")}},
                               at(9),
                               at(17, 30),
                               QStringLiteral("🇪🇺")};
    return region;
}

const Region &asia() {
    static const Region region{QStringLiteral("Asia"),
                               "Asia/Tokyo",
                               {{kPreMarket, at(8), at(9), QStringLiteral("Azja – pre-market")},
                                {kSession, at(9), at(15), QStringLiteral("Azja")},
                                {kPostMarket, at(15), at(16), QStringLiteral("Azja – post-market")}},
                               at(9),
                               at(15),
                               QStringLiteral("🌏")};
    return region;
}

// An empty function means the real zone database. The static inside the function keeps the chosen
// source between calls.
std::function<QTimeZone(const QByteArray &)> &zoneSource() {
    static std::function<QTimeZone(const QByteArray &)> source;
    return source;
}

// An unknown id gives an invalid QTimeZone rather than an exception; throwing here sends both
// sources' failures down the same path to the callers' catch blocks.
QTimeZone zoneNamed(const QByteArray &id) {
    QTimeZone zone = zoneSource() ? zoneSource()(id) : QTimeZone(id);
    if (!zone.isValid())
        throw std::runtime_error("time zone " + id.toStdString() + " is not in the database");
    return zone;
}

// Qt numbers the days from Monday = 1 to Sunday = 7, so one comparison is enough.
bool isWeekday(const QDateTime &local) {
    return local.date().dayOfWeek() <= Qt::Friday;
}

// Seconds are dropped, so 09:29:59 still counts as 569 and the session starts exactly on the
// minute.
int minutesOfDay(const QDateTime &local) {
    return local.time().hour() * 60 + local.time().minute();
}

// Empty means that no phase of the region covers the instant, or that its zone could not be found;
// the caller can't tell the two apart, only the log does.
std::optional<TradingSession> phaseOf(const Region &region, const QDateTime &instant) {
    try {
        const QDateTime local = instant.toTimeZone(zoneNamed(region.zone));
        // Exchanges keep their sessions on their own weekdays only.
        if (!isWeekday(local))
            return std::nullopt;
        const int minutes = minutesOfDay(local);
        for (const Phase &phase : region.phases)
            if (minutes >= phase.from && minutes < phase.to)
                return TradingSession{region.name, phase.name, phase.label};
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [TRADING_SESSION] Error getting %1 session: ").arg(region.name) +
                   QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

bool hasPhase(const std::optional<TradingSession> &session, const QString &phase) {
    return session && session->phase == phase;
}

} // namespace

void TradingSessionService::setZoneSourceForTesting(std::function<QTimeZone(const QByteArray &)> source) {
    zoneSource() = std::move(source);
}

std::optional<TradingSession> TradingSessionService::_getUSASession(const QDateTime &instant) {
    return phaseOf(usa(), instant);
}

std::optional<TradingSession> TradingSessionService::_getEuropeSession(const QDateTime &instant) {
    return phaseOf(europe(), instant);
}

std::optional<TradingSession> TradingSessionService::_getAsiaSession(const QDateTime &instant) {
    return phaseOf(asia(), instant);
}

// The bounds are full hours, so the hour alone decides: Friday 16:59 is open, Friday 17:00 closed,
// Sunday 17:00 open again.
bool TradingSessionService::_isForexWeekendClosed(const QDateTime &instant) {
    try {
        const QDateTime newYork = instant.toTimeZone(zoneNamed(usa().zone));
        const int day = newYork.date().dayOfWeek();
        const int hour = newYork.time().hour();
        return day == Qt::Saturday || (day == Qt::Sunday && hour < 17) || (day == Qt::Friday && hour >= 17);
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [TRADING_SESSION] Error checking weekend: ") + QString::fromUtf8(e.what()));
        // Without New York's zone the weekend is taken as the whole of Saturday and Sunday in UTC.
        return instant.toUTC().date().dayOfWeek() >= Qt::Saturday;
    }
}

TradingSession TradingSessionService::getCurrentTradingSession() {
    const QDateTime now = Clock::now().toUTC();
    // This has to come before the regions: on Friday at 17:30 in New York the USA table still says
    // post-market, but the answer is the weekend.
    if (_isForexWeekendClosed(now))
        return {kWeekend, std::nullopt, QStringLiteral("Rynek zamknięty")};
    const auto us = _getUSASession(now);
    const auto eu = _getEuropeSession(now);
    const auto as = _getAsiaSession(now);
    // A regular session beats any pre-market or post-market, and the USA beats Europe while both
    // are in session: at 10:00 in New York the answer is the USA, though Berlin is trading too.
    if (hasPhase(us, kSession))
        return *us;
    if (hasPhase(eu, kSession))
        return *eu;
    // Now neither the USA nor Europe is in regular session, and the first phase found wins. In
    // July, 08:30 in Berlin is 15:30 in Tokyo, so Europe's pre-market hides Asia's post-market.
    for (const auto *session : {&us, &eu, &as})
        if (*session)
            return **session;
    return {kClosed, std::nullopt, QStringLiteral("Rynki zamknięte")};
}

// The caller passes the session, but the clock is read anew here; of `current` only the region
// matters, and only whether it is the weekend.
QList<UpcomingSessionEvent> TradingSessionService::getUpcomingEvents(const TradingSession &current) {
    using std::chrono::milliseconds;
    using std::chrono::minutes;
    const QDateTime now = Clock::now().toUTC();
    QList<UpcomingSessionEvent> events;
    try {
        if (current.region == kWeekend) {
            // The forex week opens on Sunday at 17:00 in New York, whatever the offset that day.
            const QTimeZone newYork = zoneNamed(usa().zone);
            QDate day = now.toTimeZone(newYork).date();
            QDateTime open(day, QTime(17, 0), newYork);
            // Steps by calendar day and rebuilds 17:00 each time, so a clock change in between
            // can't shift the hour. From Saturday 12:00 it takes one step and leaves 29 hours, or
            // 28 when the clocks go forward that night.
            while (open.date().dayOfWeek() != Qt::Sunday || open < now) {
                day = day.addDays(1);
                open = QDateTime(day, QTime(17, 0), newYork);
            }
            events.append({QStringLiteral("🔓"), QStringLiteral("open"), milliseconds(now.msecsTo(open))});
            return events;
        }
        // An open session and the closed hour before Tokyo's pre-market alike list what is still
        // to come today on each region's own weekday.
        for (const Region *region : {&europe(), &usa(), &asia()}) {
            const QDateTime local = now.toTimeZone(zoneNamed(region->zone));
            if (!isWeekday(local))
                continue;
            const int nowMinutes = minutesOfDay(local);
            // Before the open only the open is listed, during the session only the close, and
            // after it nothing. Counted in whole minutes: at 08:59:30 in Berlin one minute is
            // left.
            if (nowMinutes < region->open)
                events.append({region->emoji, QStringLiteral("open"), minutes(region->open - nowMinutes)});
            else if (nowMinutes < region->close)
                events.append({region->emoji, QStringLiteral("close"), minutes(region->close - nowMinutes)});
        }
        // Stable, so events at equal distance keep the order of the loop: Europe, the USA, Asia.
        std::stable_sort(events.begin(), events.end(),
                         [](const auto &a, const auto &b) { return a.remaining < b.remaining; });
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [TRADING_SESSION] Error calculating events: ") + QString::fromUtf8(e.what()));
    }
    return events;
}

// The USA labels are the same in every language; the others come from the translations of the
// context widget. The stored label serves only a region not known here.
QString TradingSessionService::getLocalizedLabel(const QWidget *context, const TradingSession &session) {
    const S &s = S::of(context);
    // "Closed" reads as one closed market here, though its stored label names several.
    if (session.region == kWeekend || session.region == kClosed)
        return s.sessionMarketClosed();
    if (session.region == usa().name)
        return session.phase == kPreMarket    ? QStringLiteral("USA – pre-market")
               : session.phase == kPostMarket ? QStringLiteral("USA – post-market")
                                              : QStringLiteral("USA");
    if (session.region == europe().name)
        return session.phase == kPreMarket ? s.sessionEuropePreMarket() : s.sessionEurope();
    if (session.region == asia().name)
        return session.phase == kPreMarket    ? s.sessionAsiaPreMarket()
               : session.phase == kPostMarket ? s.sessionAsiaPostMarket()
                                              : s.sessionAsia();
    return session.label;
}

QString TradingSessionService::getRegionEmoji(const QString &region) {
    if (region == usa().name)
        return usa().emoji;
    if (region == europe().name)
        return europe().emoji;
    if (region == asia().name)
        return asia().emoji;
    if (region == kWeekend)
        return QStringLiteral("🌙");
    if (region == kClosed)
        return QStringLiteral("\u23F8\uFE0F");
    return QStringLiteral("💹");
}

// The region is tested first because the weekend and the closed state carry no phase and would
// otherwise fall through to the last colour, which is the one for post-market.
QColor TradingSessionService::getSessionColor(const TradingSession &session) {
    if (session.region == kWeekend || session.region == kClosed)
        return OrvantaTheme::sessionClosedGrey;
    if (session.phase == kPreMarket)
        return OrvantaTheme::tertiary;
    if (session.phase == kSession)
        return OrvantaTheme::secondary;
    return OrvantaTheme::primary;
}
