#include "features/market/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QStringList>

#include <cmath>
#include <stdexcept>

namespace json_text {

QString encode(const QJsonValue &value) {
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // A bare value is written as the single element of a list, without the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

std::optional<QJsonValue> decode(const QString &text, QString *error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error == QJsonParseError::NoError) {
        if (doc.isObject())
            return QJsonValue(doc.object());
        return QJsonValue(doc.array());
    }
    // A bare value: read it as the one element of a list.
    QJsonParseError wrappedError;
    const QJsonDocument wrapped =
        QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &wrappedError);
    if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().first();
    if (error)
        *error = parseError.errorString() + QStringLiteral(" at offset ") + QString::number(parseError.offset);
    return std::nullopt;
}

QString plain(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (d == std::floor(d) && std::abs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array: {
        QStringList items;
        for (const QJsonValue &item : value.toArray())
            items.append(plain(item));
        return u'[' + items.join(QStringLiteral(", ")) + u']';
    }
    case QJsonValue::Object: {
        QStringList entries;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            entries.append(it.key() + QStringLiteral(": ") + plain(it.value()));
        return u'{' + entries.join(QStringLiteral(", ")) + u'}';
    }
    }
    return QString();
}

std::optional<QString> textForm(const QJsonValue &value) {
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return plain(value);
}

std::optional<QJsonObject> objectMember(const QJsonObject &map, const QString &key) {
    const QJsonValue value = map.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isObject())
        throw std::invalid_argument(QStringLiteral("type '%1' is not a subtype of type 'Map' (\"%2\")")
                                        .arg(QString::fromLatin1(value.isString()  ? "String"
                                                                 : value.isArray() ? "List"
                                                                 : value.isBool()  ? "bool"
                                                                                   : "num"),
                                             key)
                                        .toStdString());
    return value.toObject();
}

} // namespace json_text
