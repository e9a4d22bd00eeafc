#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

// A JSON value whose objects keep their keys in the order they were built. QJsonObject sorts its
// keys, which is fine for reading but not for serialised forms whose key order is part of the
// contract (logs, golden files).
class OrderedJson final {
public:
    using Entry = std::pair<QString, OrderedJson>;

    OrderedJson() = default; // null
    OrderedJson(std::nullopt_t) {}
    OrderedJson(bool value) : _scalar(value) {}
    OrderedJson(int value) : _scalar(value) {}
    OrderedJson(qint64 value) : _scalar(value) {}
    OrderedJson(double value) : _scalar(value) {}
    OrderedJson(const QString &value) : _scalar(value) {}
    OrderedJson(const char *value) : _scalar(QString::fromUtf8(value)) {}
    template <typename T> OrderedJson(const std::optional<T> &value) {
        if (value)
            *this = OrderedJson(*value);
    }

    static OrderedJson object(QList<Entry> entries);
    static OrderedJson array(QList<OrderedJson> items);
    static OrderedJson array(const QStringList &items);

    bool isObject() const { return _kind == Kind::Object; }
    bool isArray() const { return _kind == Kind::Array; }
    bool isNull() const { return _kind == Kind::Scalar && _scalar.isNull(); }

    // Of an object, in order; empty for anything else.
    QStringList keys() const;
    // Of an object; null when the key is absent.
    OrderedJson value(const QString &key) const;
    bool contains(const QString &key) const;
    // Of an array.
    const QList<OrderedJson> &items() const { return _items; }

    // The same value with map semantics (key order lost).
    QJsonValue toJsonValue() const;
    // Compact JSON text, object keys in their order.
    QByteArray toText() const;

private:
    enum class Kind { Scalar, Object, Array };
    void write(QByteArray &out) const;

    Kind _kind = Kind::Scalar;
    QJsonValue _scalar = QJsonValue::Null;
    QList<Entry> _entries;
    QList<OrderedJson> _items;
};
