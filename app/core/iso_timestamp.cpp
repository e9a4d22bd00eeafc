#include "core/iso_timestamp.h"

#include "core/clock.h"

#include <QRegularExpression>

namespace {

constexpr qint64 microsPerDay = 24LL * 3600 * 1000 * 1000;

} // namespace

IsoTimestamp::IsoTimestamp(QDate date, qint64 microsOfDay, bool utc) : _date(date), _micros(microsOfDay), _utc(utc) {}

std::optional<IsoTimestamp> IsoTimestamp::parse(const QString &text, ZonelessTime zoneless) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*([+-]?\d{4,6})-(\d{2})-(\d{2})(?:[Tt ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d+))?)?)?)?)"
        R"(\s*([Zz]|[+-]\d{2}(?::?\d{2})?)?\s*$)"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    // Digits past the sixth are below a microsecond and dropped.
    const qint64 fraction = QString(m.captured(7) + QStringLiteral("000000")).left(6).toLongLong();
    if (!date.isValid() || minute > 59 || second > 59 || hour > 24 || (hour == 24 && (minute || second || fraction)))
        return std::nullopt;
    qint64 micros = ((hour * 60LL + minute) * 60 + second) * 1000000 + fraction;

    const QString zone = m.captured(8);
    const bool zoned = !zone.isEmpty();
    if (zoned && zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0) {
        const QString digits = QString(zone.mid(1)).remove(u':');
        const int hours = digits.left(2).toInt();
        const int minutes = digits.mid(2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        const qint64 offset = (hours * 60LL + minutes) * 60 * 1000000;
        micros += zone.startsWith(u'-') ? offset : -offset;
    }
    // An offset or 24:00 can carry the time into the day before or after.
    while (micros < 0) {
        micros += microsPerDay;
        date = date.addDays(-1);
    }
    while (micros >= microsPerDay) {
        micros -= microsPerDay;
        date = date.addDays(1);
    }
    if (!date.isValid())
        return std::nullopt;
    return IsoTimestamp(date, micros, zoned || zoneless == ZonelessTime::Utc);
}

IsoTimestamp IsoTimestamp::fromDateTime(const QDateTime &time) {
    const QDateTime fields = time.timeSpec() == Qt::UTC ? time : time.toLocalTime();
    return IsoTimestamp(fields.date(), fields.time().msecsSinceStartOfDay() * 1000LL, time.timeSpec() == Qt::UTC);
}

IsoTimestamp IsoTimestamp::nowUtc() {
    return fromDateTime(Clock::now().toUTC());
}

QString IsoTimestamp::toString() const {
    const qint64 ms = _micros / 1000;
    QString text = _date.toString(QStringLiteral("yyyy-MM-dd")) + u'T' +
                   QTime::fromMSecsSinceStartOfDay(int(ms)).toString(QStringLiteral("HH:mm:ss.zzz"));
    if (const qint64 rest = _micros % 1000)
        text += QStringLiteral("%1").arg(rest, 3, 10, QLatin1Char('0'));
    if (_utc)
        text += u'Z';
    return text;
}

QDateTime IsoTimestamp::toDateTime() const {
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(_micros / 1000));
    return _utc ? QDateTime(_date, time, Qt::UTC) : QDateTime(_date, time, Qt::LocalTime);
}
