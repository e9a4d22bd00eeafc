#include "core/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

OrderedJson OrderedJson::object(QList<Entry> entries) {
    OrderedJson json;
    json._kind = Kind::Object;
    json._entries = std::move(entries);
    return json;
}

OrderedJson OrderedJson::array(QList<OrderedJson> items) {
    OrderedJson json;
    json._kind = Kind::Array;
    json._items = std::move(items);
    return json;
}

OrderedJson OrderedJson::array(const QStringList &items) {
    QList<OrderedJson> values;
    values.reserve(items.size());
    for (const QString &item : items)
        values.append(item);
    return array(std::move(values));
}

QStringList OrderedJson::keys() const {
    QStringList keys;
    for (const Entry &entry : _entries)
        keys.append(entry.first);
    return keys;
}

OrderedJson OrderedJson::value(const QString &key) const {
    for (const Entry &entry : _entries)
        if (entry.first == key)
            return entry.second;
    return {};
}

bool OrderedJson::contains(const QString &key) const {
    for (const Entry &entry : _entries)
        if (entry.first == key)
            return true;
    return false;
}

QJsonValue OrderedJson::toJsonValue() const {
    switch (_kind) {
    case Kind::Object: {
        QJsonObject object;
        for (const Entry &entry : _entries)
            object.insert(entry.first, entry.second.toJsonValue());
        return object;
    }
    case Kind::Array: {
        QJsonArray array;
        for (const OrderedJson &item : _items)
            array.append(item.toJsonValue());
        return array;
    }
    case Kind::Scalar:
        break;
    }
    return _scalar;
}

QByteArray OrderedJson::toText() const {
    QByteArray out;
    write(out);
    return out;
}

void OrderedJson::write(QByteArray &out) const {
    switch (_kind) {
    case Kind::Object: {
        out += '{';
        for (qsizetype i = 0; i < _entries.size(); ++i) {
            if (i)
                out += ',';
            // A string's JSON form, quotes and escapes included, as Qt writes it.
            const QByteArray key = QJsonDocument(QJsonArray{_entries[i].first}).toJson(QJsonDocument::Compact);
            out += key.mid(1, key.size() - 2);
            out += ':';
            _entries[i].second.write(out);
        }
        out += '}';
        return;
    }
    case Kind::Array:
        out += '[';
        for (qsizetype i = 0; i < _items.size(); ++i) {
            if (i)
                out += ',';
            _items[i].write(out);
        }
        out += ']';
        return;
    case Kind::Scalar: {
        const QByteArray text = QJsonDocument(QJsonArray{_scalar}).toJson(QJsonDocument::Compact);
        out += text.mid(1, text.size() - 2);
        return;
    }
    }
}
