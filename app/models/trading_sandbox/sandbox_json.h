#pragma once

#include "core/iso_timestamp.h"
#include "core/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// Reading and writing the sandbox records' JSON forms. A missing required key, a value of the
// wrong kind or a date-time that is not ISO text throws std::invalid_argument naming the record
// and the key; an optional key may be missing or null.
namespace trading_sandbox::sandbox_json {

QString requiredText(const QJsonObject &json, const char *key, const char *record);
std::optional<QString> optionalText(const QJsonObject &json, const char *key, const char *record);
// Integral and fractional numbers alike.
double requiredNumber(const QJsonObject &json, const char *key, const char *record);
std::optional<double> optionalNumber(const QJsonObject &json, const char *key, const char *record);
// A whole number (2 or 2.0; 2.5 is of the wrong kind).
qint64 requiredInteger(const QJsonObject &json, const char *key, const char *record);
IsoTimestamp requiredTime(const QJsonObject &json, const char *key, const char *record);
std::optional<IsoTimestamp> optionalTime(const QJsonObject &json, const char *key, const char *record);

OrderedJson timeJson(const IsoTimestamp &time);
OrderedJson timeJson(const std::optional<IsoTimestamp> &time);

// The current time of the computer, as local time.
IsoTimestamp localNow();
// An instant in milliseconds since the epoch, as local time.
IsoTimestamp localTime(qint64 msSinceEpoch);
qint64 msSinceEpoch(const IsoTimestamp &time);

} // namespace trading_sandbox::sandbox_json
