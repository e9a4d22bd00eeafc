#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace depth_map {

// (price, quantity) in the order the exchange listed it.
using PriceLevel = std::pair<double, double>;
using PriceLevels = std::vector<PriceLevel>;

// Readers of the exchange's JSON fields; each throws OutsideError (unreadable) naming the field.
namespace exchange_fields {

// The exchange as its failures name it.
inline const QString service = QStringLiteral("exchange");
// Throws OutsideError (unreadable): an answer or a message without the exchange's format.
[[noreturn]] void malformed(const QString &problem);

// A decimal from a JSON number or from the decimal text the exchange sends; the text must be a
// finite decimal as a whole ("NaN", "inf", "" and "1.5x" are not).
double decimal(const QJsonValue &value, QStringView what);
double decimalText(QStringView text, QStringView what);

// A price or quantity as `decimal`, but "NaN", "inf" and decimals beyond a double's range come
// through as non-finite values, for the caller to drop as such; text that is no number at all fails.
double measure(const QJsonValue &value, QStringView what);

// A 64-bit integer from a JSON number with no fraction; text, a fraction or any other type is an error.
qint64 integer(const QJsonValue &value, QStringView what);
// As `integer`, but a missing or null field gives nothing.
std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key);

bool boolean(const QJsonValue &value, QStringView what);
// Text, or `fallback` when the field is missing or null.
QString text(const QJsonObject &object, const QString &key, const QString &fallback = {});

// A list of two-item [price, quantity] arrays, read with `measure`.
PriceLevels levels(const QJsonValue &value, QStringView what);

} // namespace exchange_fields
} // namespace depth_map
