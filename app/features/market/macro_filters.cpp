/*
 * Turns the saved calendar filter and date range into compact JSON text and back. Writing sorts
 * the codes and leaves out unset dates; reading passes each key to a small helper that fills one
 * fresh object and reports whether the stored type was acceptable. Reading is all or nothing: a
 * single bad key discards the whole result, so a caller gets no half-restored filter.
 */
#include "features/market/macro_filters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// QSet iterates in no fixed order, so sorting makes equal sets give the same text.
QJsonArray sortedArray(const QSet<QString> &set) {
    QStringList items(set.begin(), set.end());
    std::sort(items.begin(), items.end());
    return QJsonArray::fromStringList(items);
}

bool readSet(const QJsonObject &object, const QString &key, QSet<QString> &out) {
    const QJsonValue value = object.value(key);
    // An absent or null key counts as success and leaves the set empty.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isArray())
        return false;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            return false;
        out.insert(item.toString());
    }
    return true;
}

bool readDay(const QJsonObject &object, const QString &key, std::optional<QDateTime> &out) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    // A non-string value converts to an empty string here, which is no valid day; "2024-02-30"
    // fails as well.
    const QDate day = QDate::fromString(value.toString(), QStringLiteral("yyyy-MM-dd"));
    if (!value.isString() || !day.isValid())
        return false;
    // Only the day is stored, so midnight is taken in the zone of the device that reads it.
    out = QDateTime(day, QTime(0, 0), Qt::LocalTime);
    return true;
}

} // namespace

QString SavedMacroFilters::toJson() const {
    QJsonObject object{{QStringLiteral("currencies"), sortedArray(filters.currencies)},
                       {QStringLiteral("impacts"), sortedArray(filters.impacts)}};
    if (customStartDate)
        object.insert(QStringLiteral("customStartDate"), customStartDate->date().toString(Qt::ISODate));
    if (customEndDate)
        object.insert(QStringLiteral("customEndDate"), customEndDate->date().toString(Qt::ISODate));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<SavedMacroFilters> SavedMacroFilters::fromJson(const QString &text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Malformed text yields a null document, so it is refused here just like a top-level array.
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    SavedMacroFilters saved;
    if (!readSet(object, QStringLiteral("currencies"), saved.filters.currencies) ||
        !readSet(object, QStringLiteral("impacts"), saved.filters.impacts) ||
        !readDay(object, QStringLiteral("customStartDate"), saved.customStartDate) ||
        !readDay(object, QStringLiteral("customEndDate"), saved.customEndDate))
        return std::nullopt;
    return saved;
}
