#include "core/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>
#include <stdexcept>

namespace json_fields {

void wrongKind(const QString &key, const char *expected, const char *record) {
    throw std::invalid_argument(
        QStringLiteral("%1: \"%2\" must be %3").arg(QLatin1String(record), key, QLatin1String(expected)).toStdString());
}

QString requiredText(const QJsonObject &row, const QString &key, const char *record) {
    const QJsonValue v = row.value(key);
    if (!v.isString())
        wrongKind(key, "text", record);
    return v.toString();
}

std::optional<QString> optionalText(const QJsonObject &row, const QString &key, const char *record) {
    const QJsonValue v = row.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        wrongKind(key, "text", record);
    return v.toString();
}

std::optional<bool> optionalFlag(const QJsonObject &row, const QString &key, const char *record) {
    const QJsonValue v = row.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isBool())
        wrongKind(key, "a flag", record);
    return v.toBool();
}

std::optional<int> optionalInt(const QJsonObject &row, const QString &key, const char *record) {
    const QJsonValue v = row.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    const double d = v.toDouble();
    if (!v.isDouble() || d != std::floor(d) || std::abs(d) > 2147483647.0)
        wrongKind(key, "a whole number", record);
    return static_cast<int>(d);
}

std::optional<int> optionalTruncatedInt(const QJsonObject &row, const QString &key, const char *record) {
    const auto d = optionalNumber(row, key, record);
    if (!d)
        return std::nullopt;
    const double whole = std::trunc(*d);
    if (std::abs(whole) > 2147483647.0)
        wrongKind(key, "a number within the range of int", record);
    return static_cast<int>(whole);
}

std::optional<double> optionalNumber(const QJsonObject &row, const QString &key, const char *record) {
    const QJsonValue v = row.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble())
        wrongKind(key, "a number", record);
    return v.toDouble();
}

std::optional<QJsonObject> optionalMap(const QJsonObject &row, const QString &key, const char *record) {
    const QJsonValue v = row.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isObject())
        wrongKind(key, "a map", record);
    return v.toObject();
}

std::optional<QString> anyAsText(const QJsonObject &row, const QString &key) {
    return valueAsText(row.value(key));
}

std::optional<QString> valueAsText(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return std::nullopt;
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (d == std::floor(d) && std::abs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    return std::nullopt;
}

} // namespace json_fields
