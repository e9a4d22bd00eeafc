#include "features/admin/ceo_dashboard_rules.h"

#include "core/iso_date_time.h"
#include "features/admin/back_office.h"

#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ceo_dashboard {

namespace {

constexpr qint64 daySeconds = 86400;

int countField(const QJsonObject &row, const char *key) {
    const QJsonValue value = row.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return 0;
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        throw back_office::ScreenError(
            QStringLiteral("%1 is not a number: %2").arg(QLatin1String(key), value.toVariant().toString()));
    return int(std::trunc(value.toDouble()));
}

QDateTime midnight(QDate date, const QTimeZone &zone) {
    return QDateTime(date, QTime(0, 0), zone);
}

int digitsAt(QStringView text, qsizetype at, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[at + i];
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// The back end's own form, "2026-03-10T12:00:00.123456+00:00" or with "Z", straight to milliseconds
// since the epoch: a year of sign-ups is parsed after every load on the UI thread. Anything else
// (no zone, other separators, 24:00) is left to the general parser.
std::optional<qint64> quickInstant(QStringView t) {
    if (t.size() < 20 || t[4] != u'-' || t[7] != u'-' || (t[10] != u'T' && t[10] != u' ') || t[13] != u':' ||
        t[16] != u':')
        return std::nullopt;
    const int year = digitsAt(t, 0, 4), month = digitsAt(t, 5, 2), day = digitsAt(t, 8, 2);
    const int hour = digitsAt(t, 11, 2), minute = digitsAt(t, 14, 2), second = digitsAt(t, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59)
        return std::nullopt;
    qsizetype at = 19;
    int millis = 0;
    if (t[at] == u'.' || t[at] == u',') {
        ++at;
        int taken = 0;
        while (at < t.size() && t[at] >= u'0' && t[at] <= u'9') {
            if (taken < 3) {
                millis = millis * 10 + (t[at].unicode() - u'0');
                ++taken;
            }
            ++at;
        }
        if (taken == 0)
            return std::nullopt;
        for (; taken < 3; ++taken)
            millis *= 10;
    }
    qint64 offset = 0;
    if (at < t.size() && (t[at] == u'Z' || t[at] == u'z')) {
        ++at;
    } else if (at + 3 <= t.size() && (t[at] == u'+' || t[at] == u'-')) {
        const int sign = t[at] == u'-' ? -1 : 1;
        const int hours = digitsAt(t, at + 1, 2);
        at += 3;
        int minutes = 0;
        if (at < t.size() && t[at] == u':')
            ++at;
        if (at + 2 <= t.size()) {
            minutes = digitsAt(t, at, 2);
            at += 2;
        }
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
            return std::nullopt;
        offset = sign * (hours * 60LL + minutes) * 60000;
    } else {
        return std::nullopt;
    }
    const QDate date(year, month, day);
    if (at != t.size() || !date.isValid())
        return std::nullopt;
    constexpr qint64 epochJulianDay = 2440588;
    return (date.toJulianDay() - epochJulianDay) * 86400000LL + ((hour * 60LL + minute) * 60 + second) * 1000 + millis -
           offset;
}

std::optional<qint64> instantOf(const QJsonValue &value) {
    const QString text = value.toString();
    if (const auto quick = quickInstant(text))
        return quick;
    const auto parsed = parseIsoDateTime(text, ZonelessTime::Utc);
    return parsed ? std::optional(parsed->toMSecsSinceEpoch()) : std::nullopt;
}

} // namespace

Counts countsFromAnswer(const QJsonValue &answer) {
    if (!answer.isArray() || answer.toArray().isEmpty())
        return {};
    const QJsonObject row = answer.toArray().first().toObject();
    return {countField(row, "anon_count"), countField(row, "free_count"), countField(row, "premium_count")};
}

int distinctDevices(const QList<QJsonObject> &rows) {
    QSet<QString> devices;
    for (const QJsonObject &row : rows) {
        const QJsonValue id = row.value(QStringLiteral("device_id"));
        if (id.isUndefined() || id.isNull())
            continue;
        devices.insert(id.isString() ? id.toString() : id.toVariant().toString());
    }
    return int(devices.size());
}

bool isPremiumStatus(const QJsonValue &status) {
    const QString upper = status.toString().toUpper();
    return upper == QLatin1String("PREMIUM") || upper == QLatin1String("ACTIVE");
}

QDateTime windowStart(const QDateTime &now, int days) {
    return now.addSecs(-qint64(days) * daySeconds);
}

QDateTime startOfDay(const QDateTime &now, const QTimeZone &zone) {
    return midnight(now.toTimeZone(zone).date(), zone);
}

QString utcFilterValue(const QDateTime &instant) {
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

Series singleDaySeries(const QDateTime &now, int free, int premium) {
    Series series;
    series.daily.append({now, free, premium, free + premium});
    series.growth.append({0, free + premium, now});
    return series;
}

Series buildSeries(const QList<QJsonObject> &rows, const QDateTime &now, int days, int free, int premium,
                   const QTimeZone &zone) {
    const QDate first = windowStart(now, days).toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    Series series;
    const qint64 entries = std::max<qint64>(0, first.daysTo(today));
    series.daily.reserve(entries);
    // The local midnights that bound the entries, the last one today's: a sign-up falls in the
    // entry whose bounds hold it, by the device's calendar.
    std::vector<qint64> bounds;
    bounds.reserve(entries + 1);
    for (qint64 i = 0; i <= entries; ++i) {
        const QDate date = first.addDays(i);
        const QDateTime start = midnight(date, zone);
        bounds.push_back(start.toMSecsSinceEpoch());
        if (i < entries)
            series.daily.append({start, 0, 0, 0});
    }
    for (const QJsonObject &row : rows) {
        const auto created = instantOf(row.value(QStringLiteral("created_at")));
        if (!created)
            continue;
        const qint64 at = *created;
        const auto after = std::upper_bound(bounds.begin(), bounds.end(), at);
        const qint64 index = qint64(after - bounds.begin()) - 1;
        if (index < 0 || index >= entries)
            continue;
        DailySignupData &day = series.daily[index];
        if (isPremiumStatus(row.value(QStringLiteral("membership_status"))))
            ++day.premiumSignups;
        else
            ++day.freeSignups;
    }
    int running = free + premium - int(rows.size());
    series.growth.reserve(entries);
    for (qsizetype i = 0; i < series.daily.size(); ++i) {
        DailySignupData &day = series.daily[i];
        running += day.freeSignups + day.premiumSignups;
        day.cumulativeTotal = running;
        series.growth.append({int(i), running, day.date});
    }
    return series;
}

QString formatDaysLabel(int days) {
    switch (days) {
    case 1:
        return QStringLiteral("Dziś");
    case 90:
        return QStringLiteral("3 mies.");
    case 180:
        return QStringLiteral("6 mies.");
    case 365:
        return QStringLiteral("Rok");
    default:
        return QString::number(days) + QStringLiteral(" dni");
    }
}

QString lastPeriodText(int days) {
    if (days == 365)
        return QStringLiteral("Ostatni rok");
    return QStringLiteral("Ostatnie ") + formatDaysLabel(days).toLower();
}

QString withinPeriodText(int days) {
    if (days == 365)
        return QStringLiteral("w ostatnim roku");
    return QStringLiteral("w ostatnie ") + formatDaysLabel(days).toLower();
}

QString cardSharesNote(qint64 total) {
    return QStringLiteral("%1 kart: udział we wszystkich %2 użytkownikach, z niezalogowanymi")
        .arg(QStringLiteral("%"), formatNumberWithSpaces(total));
}

QString ringSharesNote(qint64 accounts) {
    return QStringLiteral("Udział wśród %1 kont FREE i PREMIUM, bez niezalogowanych")
        .arg(formatNumberWithSpaces(accounts));
}

QString formatNumber(qint64 n) {
    if (n > 999999)
        return QString::number(double(n) / 1000000.0, 'f', 1) + u'M';
    if (n < 1000)
        return QString::number(n);
    return QString::number(double(n) / 1000.0, 'f', 1) + u'K';
}

QString formatNumberWithSpaces(qint64 n) {
    static const QRegularExpression groups(QStringLiteral("(\\d{1,3})(?=(\\d{3})+(?!\\d))"));
    return QString::number(n).replace(groups, QStringLiteral("\\1 "));
}

QString percentage(qint64 part, qint64 total, int decimals, const QString &whenEmpty) {
    if (total < 1)
        return whenEmpty;
    return QString::number(double(part) / double(total) * 100.0, 'f', decimals);
}

int signupsOf(const QList<DailySignupData> &daily) {
    int sum = 0;
    for (const DailySignupData &day : daily)
        sum += day.freeSignups + day.premiumSignups;
    return sum;
}

QString averageSignups(const QList<DailySignupData> &daily) {
    if (daily.isEmpty())
        return QStringLiteral("0.0");
    return QString::number(double(signupsOf(daily)) / double(daily.size()), 'f', 1);
}

int barWidth(int entries) {
    if (entries <= 30)
        return 8;
    if (entries <= 60)
        return 5;
    return 3;
}

int dailyLabelStep(int entries) {
    if (entries < 15)
        return 1;
    if (entries <= 30)
        return 2;
    return (entries + 6) / 7;
}

int growthLabelStep(int points) {
    return points < 15 ? 1 : (points + 6) / 7;
}

bool showsDots(int points) {
    return points < 15;
}

double calculateInterval(const QList<UserGrowthData> &growth) {
    if (growth.isEmpty())
        return 10;
    const auto [low, high] = std::minmax_element(
        growth.begin(), growth.end(), [](const auto &a, const auto &b) { return a.runningTotal < b.runningTotal; });
    const int spread = high->runningTotal - low->runningTotal;
    return spread > 0 ? std::ceil(spread / 5.0) : 10;
}

std::pair<double, double> growthAxisRange(const QList<UserGrowthData> &growth, double interval) {
    if (growth.isEmpty())
        return {0, interval};
    const auto [lowest, highest] = std::minmax_element(
        growth.begin(), growth.end(), [](const auto &a, const auto &b) { return a.runningTotal < b.runningTotal; });
    double low = std::max(0.0, std::floor(lowest->runningTotal / interval) * interval);
    double high = std::max(low, std::ceil(highest->runningTotal / interval) * interval);
    if (high <= low) {
        low = std::max(0.0, low - interval);
        high += interval;
    }
    return {low, high};
}

double dailyAxisTop(const QList<DailySignupData> &daily) {
    int top = 0;
    for (const DailySignupData &day : daily)
        top = std::max(top, day.freeSignups + day.premiumSignups);
    return top > 0 ? 1.2 * top : 1.0;
}

QString growthTooltipDate(const QDateTime &date) {
    return QLocale(QLocale::Polish, QLocale::Poland).toString(date.date(), QStringLiteral("dd MMM yyyy"));
}

QString dailyTooltipDate(const QDateTime &date) {
    return QLocale(QLocale::Polish, QLocale::Poland).toString(date.date(), QStringLiteral("dd MMM"));
}

} // namespace ceo_dashboard
