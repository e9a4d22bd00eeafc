#include "core/iso_date_time.h"

#include "core/iso_timestamp.h"

std::optional<QDateTime> parseIsoDateTime(const QString &text, ZonelessTime zoneless) {
    const auto parsed = IsoTimestamp::parse(text, zoneless);
    if (!parsed)
        return std::nullopt;
    const QDateTime result = parsed->toDateTime();
    return result.isValid() ? std::optional(result) : std::nullopt;
}

QString formatIsoDateTime(const QDateTime &time) {
    const QString text = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (time.timeSpec() == Qt::UTC)
        return text + u'Z';
    return text;
}
