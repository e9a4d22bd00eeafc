#include "models/trading_sandbox/sandbox_json.h"

#include "core/clock.h"

#include <QJsonValue>

#include <cmath>
#include <stdexcept>

namespace trading_sandbox::sandbox_json {

namespace {

[[noreturn]] void fail(const char *record, const char *key, const char *problem) {
    throw std::invalid_argument(std::string(record) + ": \"" + key + "\" " + problem);
}

QJsonValue present(const QJsonObject &json, const char *key, const char *record) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        fail(record, key, "is missing");
    return value;
}

bool absent(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    return value.isUndefined() || value.isNull();
}

} // namespace

QString requiredText(const QJsonObject &json, const char *key, const char *record) {
    const QJsonValue value = present(json, key, record);
    if (!value.isString())
        fail(record, key, "is not text");
    return value.toString();
}

std::optional<QString> optionalText(const QJsonObject &json, const char *key, const char *record) {
    if (absent(json, key))
        return std::nullopt;
    return requiredText(json, key, record);
}

double requiredNumber(const QJsonObject &json, const char *key, const char *record) {
    const QJsonValue value = present(json, key, record);
    if (!value.isDouble())
        fail(record, key, "is not a number");
    return value.toDouble();
}

std::optional<double> optionalNumber(const QJsonObject &json, const char *key, const char *record) {
    if (absent(json, key))
        return std::nullopt;
    return requiredNumber(json, key, record);
}

qint64 requiredInteger(const QJsonObject &json, const char *key, const char *record) {
    const double number = requiredNumber(json, key, record);
    if (std::trunc(number) != number || std::abs(number) > 9.0e15)
        fail(record, key, "is not a whole number");
    return qint64(number);
}

IsoTimestamp requiredTime(const QJsonObject &json, const char *key, const char *record) {
    const std::optional<IsoTimestamp> time = IsoTimestamp::parse(requiredText(json, key, record), ZonelessTime::Local);
    if (!time)
        fail(record, key, "is not an ISO date-time");
    return *time;
}

std::optional<IsoTimestamp> optionalTime(const QJsonObject &json, const char *key, const char *record) {
    if (absent(json, key))
        return std::nullopt;
    return requiredTime(json, key, record);
}

OrderedJson timeJson(const IsoTimestamp &time) {
    return time.toString();
}

OrderedJson timeJson(const std::optional<IsoTimestamp> &time) {
    return time ? OrderedJson(time->toString()) : OrderedJson();
}

IsoTimestamp localNow() {
    return localTime(Clock::nowMs());
}

IsoTimestamp localTime(qint64 ms) {
    return IsoTimestamp::fromDateTime(QDateTime::fromMSecsSinceEpoch(ms));
}

qint64 msSinceEpoch(const IsoTimestamp &time) {
    return time.toDateTime().toMSecsSinceEpoch();
}

} // namespace trading_sandbox::sandbox_json
