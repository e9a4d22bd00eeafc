#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// ISO-8601 date-times as the back end and the JSON cache write them, with the one choice readers
// differ on: what a text without "Z" or an offset means.
enum class ZonelessTime {
    Local, // a wall-clock time of this device
    Utc,
};

// "2024-05-01", "2024-05-01T10:00", "2024-05-01 10:00:00.123456+02:00", ... Fractions beyond
// milliseconds are dropped. A text with "Z" or an offset gives a UTC instant; one without gives a
// time of the chosen kind. None for anything else.
std::optional<QDateTime> parseIsoDateTime(const QString &text, ZonelessTime zoneless);

// "2024-05-01T10:00:00.000Z" for a UTC instant; without the "Z" for a local (or other) time.
QString formatIsoDateTime(const QDateTime &time);
