#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// JSON values of any kind to and from text, as the market records need them: documents may sit
// in a column as an object, a list or a bare text, and QJsonDocument holds objects and lists only.
namespace json_text {

// The value's JSON text; a bare text or number too ("\"a\"", "1.5").
QString encode(const QJsonValue &value);
// Any JSON value, also a bare one; none when the text is not exactly one JSON value. `error`
// receives the decoder's message.
std::optional<QJsonValue> decode(const QString &text, QString *error = nullptr);
// The plain text form a dynamic language prints: texts unchanged, 1.5 as "1.5", 3 as "3",
// null as "null", lists as "[a, b]" and objects as "{key: value, key2: value2}".
QString plain(const QJsonValue &value);
// The plain form, or none for a missing or null value.
std::optional<QString> textForm(const QJsonValue &value);
// The member as an object; none when it is missing or null. Any other kind raises
// std::invalid_argument naming the member, as a typed reader of the document would.
std::optional<QJsonObject> objectMember(const QJsonObject &map, const QString &key);

} // namespace json_text
