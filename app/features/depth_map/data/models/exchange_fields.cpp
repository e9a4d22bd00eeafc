#include "features/depth_map/data/models/exchange_fields.h"

#include "core/outside_error.h"

#include <QJsonArray>

#include <charconv>
#include <cmath>
#include <limits>

namespace depth_map::exchange_fields {

void malformed(const QString &problem) {
    throw OutsideError(service, OutsideError::Kind::unreadable, problem, 0, problem);
}

namespace {

[[noreturn]] void fail(QStringView what, QStringView problem) {
    malformed(what.toString() + u' ' + problem.toString());
}

} // namespace

double decimalText(QStringView text, QStringView what) {
    // The exchange's decimals are ASCII; anything else cannot be one.
    const QByteArray ascii = text.toLatin1();
    if (ascii.isEmpty() || ascii.size() != text.size())
        fail(what, QString(QStringLiteral("is not a number: \"") + text.toString() + u'"'));
    double value = 0;
    const char *begin = ascii.constData();
    const char *end = begin + ascii.size();
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    if (error != std::errc() || stop != end || !std::isfinite(value))
        fail(what, QString(QStringLiteral("is not a number: \"") + text.toString() + u'"'));
    return value;
}

double measure(const QJsonValue &value, QStringView what) {
    if (value.isDouble())
        return value.toDouble();
    if (!value.isString())
        fail(what, u"is not a number");
    const QString text = value.toString();
    const QByteArray ascii = text.toLatin1();
    if (ascii.isEmpty() || ascii.size() != text.size())
        fail(what, QString(QStringLiteral("is not a number: \"") + text + u'"'));
    double parsed = 0;
    const char *begin = ascii.constData();
    const char *end = begin + ascii.size();
    const auto [stop, error] = std::from_chars(begin, end, parsed, std::chars_format::general);
    if (stop != end || (error != std::errc() && error != std::errc::result_out_of_range))
        fail(what, QString(QStringLiteral("is not a number: \"") + text + u'"'));
    // Beyond a double's range: no finite value stands for it.
    return error == std::errc::result_out_of_range ? std::numeric_limits<double>::quiet_NaN() : parsed;
}

double decimal(const QJsonValue &value, QStringView what) {
    if (value.isString())
        return decimalText(value.toString(), what);
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            fail(what, u"is not a number");
        return d;
    }
    fail(what, u"is not a number");
}

qint64 integer(const QJsonValue &value, QStringView what) {
    if (!value.isDouble())
        fail(what, u"is not an integer");
    // toInteger answers its fallback for a fraction or a value beyond 64 bits: two fallbacks tell.
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1);
    if (a != b)
        fail(what, u"is not an integer");
    return a;
}

std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return integer(value, QStringLiteral("\"%1\"").arg(key));
}

bool boolean(const QJsonValue &value, QStringView what) {
    if (!value.isBool())
        fail(what, u"is not a bool");
    return value.toBool();
}

QString text(const QJsonObject &object, const QString &key, const QString &fallback) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (!value.isString())
        fail(QStringLiteral("\"%1\"").arg(key), u"is not text");
    return value.toString();
}

PriceLevels levels(const QJsonValue &value, QStringView what) {
    if (!value.isArray())
        fail(what, u"is not a list");
    const QJsonArray array = value.toArray();
    PriceLevels out;
    out.reserve(array.size());
    for (const QJsonValue &item : array) {
        const QJsonArray pair = item.toArray();
        if (!item.isArray() || pair.size() < 2)
            fail(what, u"holds a level that is not a [price, quantity] pair");
        out.emplace_back(measure(pair.at(0), u"price"), measure(pair.at(1), u"quantity"));
    }
    return out;
}

} // namespace depth_map::exchange_fields
