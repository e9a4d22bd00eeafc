#include "core/iso_date_time.h"

#include <QRegularExpression>
#include <QTimeZone>

std::optional<QDateTime> parseIsoDateTime(const QString &text, ZonelessTime zoneless) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*([+-]?\d{4,6})-(\d{2})-(\d{2})(?:[Tt ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d+))?)?)?)?)"
        R"(\s*([Zz]|[+-]\d{2}(?::?\d{2})?)?\s*$)"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QString fraction = m.captured(7);
    const int ms = fraction.isEmpty() ? 0 : QString(fraction + QStringLiteral("00")).left(3).toInt();
    int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    // 24:00 is the end of the day, as ISO-8601 allows.
    const bool endOfDay = hour == 24 && minute == 0 && second == 0 && ms == 0;
    if (endOfDay)
        hour = 0;
    const QTime time(hour, minute, second, ms);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    const QString zone = m.captured(8);
    QDateTime result;
    if (zone.isEmpty()) {
        result = QDateTime(date, time, zoneless == ZonelessTime::Utc ? Qt::UTC : Qt::LocalTime);
    } else {
        int offsetSeconds = 0;
        if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0) {
            const QString digits = QString(zone.mid(1)).remove(u':');
            offsetSeconds = digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60;
            if (zone.startsWith(u'-'))
                offsetSeconds = -offsetSeconds;
        }
        result = QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
    }
    if (endOfDay)
        result = result.addDays(1);
    return result.isValid() ? std::optional(result) : std::nullopt;
}

QString formatIsoDateTime(const QDateTime &time) {
    const QString text = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (time.timeSpec() == Qt::UTC)
        return text + u'Z';
    return text;
}
