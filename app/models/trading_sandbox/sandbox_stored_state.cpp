#include "models/trading_sandbox/sandbox_stored_state.h"

#include "core/clock.h"
#include "core/log.h"
#include "core/preferences.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>

namespace trading_sandbox::sandbox_store {

namespace {

void logLoadError(const QString &error) {
    Log::print(QStringLiteral("⚠️ [SANDBOX] Error loading persisted state: ") + error);
}

void logSaveError(const QString &error) {
    Log::print(QStringLiteral("⚠️ [SANDBOX] Error persisting state: ") + error);
}

QJsonDocument decode(const QString &key, const QString &text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw std::invalid_argument(key.toStdString() + " is not JSON: " + error.errorString().toStdString());
    return document;
}

QJsonArray decodeArray(const QString &key, const QString &text) {
    const QJsonDocument document = decode(key, text);
    if (!document.isArray())
        throw std::invalid_argument(key.toStdString() + " is not a JSON array");
    return document.array();
}

QJsonObject objectAt(const QJsonArray &array, qsizetype index, const QString &key) {
    if (!array.at(index).isObject())
        throw std::invalid_argument(key.toStdString() + " entry " + std::to_string(index) + " is not an object");
    return array.at(index).toObject();
}

template <typename T> QList<T> readList(const QString &key, const QString &text, T (*read)(const QJsonObject &)) {
    const QJsonArray array = decodeArray(key, text);
    QList<T> items;
    items.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        items.append(read(objectAt(array, i, key)));
    return items;
}

// Runs `read` over the entry's text when the entry exists; a failure is logged, the raw text
// copied aside and the start value kept.
void loadEntry(const QString &key, const std::function<void(const QString &)> &read) {
    Preferences &prefs = Preferences::instance();
    if (!prefs.contains(key))
        return;
    const std::optional<QString> text = prefs.getString(key);
    try {
        if (!text)
            throw std::invalid_argument(key.toStdString() + " is not a text entry");
        read(*text);
    } catch (const std::exception &e) {
        logLoadError(QString::fromUtf8(e.what()));
        if (text && !prefs.setString(unreadableKey(key), *text))
            logLoadError(QStringLiteral("could not keep the unreadable ") + key);
    }
}

// Qt writes a number that is not finite as null, which would read back as a broken entry.
void requireFinite(const QJsonValue &value, const QString &key) {
    if (value.isDouble() && !std::isfinite(value.toDouble()))
        throw std::invalid_argument(key.toStdString() + " holds a number that is not finite");
    if (value.isArray())
        for (const QJsonValue &item : value.toArray())
            requireFinite(item, key);
    if (value.isObject())
        for (const QJsonValue &item : value.toObject())
            requireFinite(item, key);
}

QString textOf(const OrderedJson &json, const QString &key) {
    requireFinite(json.toJsonValue(), key);
    return QString::fromUtf8(json.toText());
}

template <typename T, typename F> std::optional<QString> listText(const QList<T> &items, const QString &key, F toJson) {
    if (items.isEmpty())
        return std::nullopt;
    QList<OrderedJson> array;
    array.reserve(items.size());
    for (const T &item : items)
        array.append(toJson(item));
    return textOf(OrderedJson::array(std::move(array)), key);
}

} // namespace

QString unreadableKey(const QString &key) {
    return key + QStringLiteral("_unreadable");
}

SandboxState load() {
    SandboxState state;
    loadEntry(accountKey, [&](const QString &text) {
        const QJsonDocument document = decode(accountKey, text);
        if (!document.isObject())
            throw std::invalid_argument("sandbox_account is not a JSON object");
        state.account = AccountInfo::fromJson(document.object());
    });
    loadEntry(positionsKey,
              [&](const QString &text) { state.positions = readList(positionsKey, text, &Position::fromStoredJson); });
    loadEntry(historyKey,
              [&](const QString &text) { state.history = readList(historyKey, text, &HistoryItem::fromJson); });
    loadEntry(pendingOrdersKey, [&](const QString &text) {
        QList<PendingOrder> orders = readList(pendingOrdersKey, text, &PendingOrder::fromJson);
        const qint64 now = Clock::nowMs();
        orders.removeIf([now](const PendingOrder &order) { return order.isExpiredAt(now); });
        state.pendingOrders = std::move(orders);
    });
    return state;
}

bool save(const SandboxState &state) {
    QString account;
    std::optional<QString> positions, history, pendingOrders;
    try {
        account = textOf(state.account.toJson(), accountKey);
        positions = listText(state.positions, positionsKey, [](const Position &p) { return p.toStoredJson(); });
        history = listText(state.history, historyKey, [](const HistoryItem &h) { return h.toJson(); });
        pendingOrders =
            listText(state.pendingOrders, pendingOrdersKey, [](const PendingOrder &o) { return o.toJson(); });
    } catch (const std::exception &e) {
        logSaveError(QString::fromUtf8(e.what()));
        return false;
    }

    Preferences &prefs = Preferences::instance();
    const auto step = [&prefs](const QString &key, const std::optional<QString> &text) {
        const bool done = text ? prefs.setString(key, *text) : (!prefs.contains(key) || prefs.remove(key));
        if (!done)
            logSaveError((text ? QStringLiteral("could not write ") : QStringLiteral("could not remove ")) + key);
        return done;
    };
    return step(accountKey, account) && step(positionsKey, positions) && step(historyKey, history) &&
           step(pendingOrdersKey, pendingOrders);
}

} // namespace trading_sandbox::sandbox_store
