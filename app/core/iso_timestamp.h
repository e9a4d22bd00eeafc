#pragma once

#include "core/iso_date_time.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// An ISO-8601 date-time as back-end rows and the JSON cache carry it: either a UTC instant or a wall-clock time
// without a zone, to the microsecond. QDateTime keeps neither the microseconds nor, in its ==, the
// difference between the two kinds, and a round trip through the cache must keep both.
class IsoTimestamp final {
public:
    IsoTimestamp() = default;
    IsoTimestamp(QDate date, qint64 microsOfDay, bool utc);

    // A text with "Z" or an offset gives that instant in UTC; one without (a bare date included,
    // which is midnight) gives those wall-clock fields, of the kind `zoneless` says. None for
    // anything else.
    static std::optional<IsoTimestamp> parse(const QString &text, ZonelessTime zoneless);
    static IsoTimestamp fromDateTime(const QDateTime &time);
    static IsoTimestamp nowUtc();

    // "2025-05-03T10:00:00.000", microseconds appended when not zero, "Z" for UTC.
    QString toString() const;
    // To the millisecond, as UTC or local time.
    QDateTime toDateTime() const;

    // The date of the fields as they stand (UTC fields for an instant, wall-clock ones otherwise).
    QDate date() const { return _date; }
    qint64 microsOfDay() const { return _micros; }
    bool isUtc() const { return _utc; }
    bool isValid() const { return _date.isValid(); }

    bool operator==(const IsoTimestamp &) const = default;

private:
    QDate _date;
    qint64 _micros = 0;
    bool _utc = false;
};
