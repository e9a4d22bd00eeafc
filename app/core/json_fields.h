#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Typed reads of one row's fields for the records' readers. A missing key and a null read as none;
// a value of another kind throws std::invalid_argument naming the record and the key, so that a
// row of the wrong shape fails its read instead of turning into defaults.
namespace json_fields {

QString requiredText(const QJsonObject &row, const QString &key, const char *record);
std::optional<QString> optionalText(const QJsonObject &row, const QString &key, const char *record);
std::optional<bool> optionalFlag(const QJsonObject &row, const QString &key, const char *record);
// Whole numbers only: 3.5 is of the wrong kind.
std::optional<int> optionalInt(const QJsonObject &row, const QString &key, const char *record);
// Any number, a real truncated toward zero (12.9 gives 12); text such as "12" is of the wrong kind,
// as is a number beyond the range of int.
std::optional<int> optionalTruncatedInt(const QJsonObject &row, const QString &key, const char *record);
std::optional<double> optionalNumber(const QJsonObject &row, const QString &key, const char *record);
std::optional<QJsonObject> optionalMap(const QJsonObject &row, const QString &key, const char *record);

// Any value as text, the way a dynamic language prints it: strings as they are, whole numbers
// without a fraction, true/false; none for a missing key or null.
std::optional<QString> anyAsText(const QJsonObject &row, const QString &key);
std::optional<QString> valueAsText(const QJsonValue &value);

[[noreturn]] void wrongKind(const QString &key, const char *expected, const char *record);

} // namespace json_fields
