#include "supabase/table_stream.h"

#include "supabase/realtime_client.h"
#include "supabase/supabase_client.h"

#include "core/detached.h"

#include <QUuid>

#include <algorithm>
#include <stdexcept>

namespace supabase {

namespace {

struct StreamState {
    StreamState(QPointer<SupabaseClient> c, TableStream s, QStringList key, bool limited)
        : client(std::move(c)), spec(std::move(s)), primaryKey(std::move(key)), limited(limited) {}
    QPointer<SupabaseClient> client;
    TableStream spec;
    QStringList primaryKey;
    bool limited;
    StreamController<QList<QJsonObject>> controller;
    QPointer<RealtimeChannel> channel;
    std::optional<QList<QJsonObject>> last; // the list last handed out
    bool reading = false;
    bool again = false;
    bool cancelled = false;
};

QCoro::Task<> readRows(std::shared_ptr<StreamState> state) {
    while (!state->cancelled) {
        state->again = false;
        try {
            const QueryResult result = co_await state->spec.query().execute();
            if (!state->cancelled) {
                state->last = result.rows();
                state->controller.add(*state->last);
            }
        } catch (...) {
            if (!state->cancelled)
                state->controller.addError(std::current_exception());
        }
        if (!state->again)
            break;
    }
    state->reading = false;
}

void refresh(const std::shared_ptr<StreamState> &state) {
    if (state->cancelled)
        return;
    if (state->reading) {
        state->again = true;
        return;
    }
    state->reading = true;
    runDetached(readRows(state));
}

// A delete carries the old row's key alone, and reaches every delete feed of the table whatever
// its filter: a row the list does not hold costs no read, and one it holds goes by its key.
void changed(const std::shared_ptr<StreamState> &state, const PostgresChangePayload &change) {
    if (state->cancelled)
        return;
    if (change.eventType == QLatin1String("DELETE") && state->last && !state->reading) {
        const QJsonObject &old = change.oldRecord;
        const bool keyed = std::all_of(state->primaryKey.cbegin(), state->primaryKey.cend(),
                                       [&](const QString &column) { return old.contains(column); });
        if (keyed) {
            const auto held = [&](const QJsonObject &row) {
                return std::all_of(state->primaryKey.cbegin(), state->primaryKey.cend(),
                                   [&](const QString &column) { return row.value(column) == old.value(column); });
            };
            if (std::none_of(state->last->cbegin(), state->last->cend(), held))
                return;
            if (!state->limited) { // a limited list fills up from the read
                state->last->removeIf(held);
                state->controller.add(*state->last);
                return;
            }
        }
    }
    refresh(state);
}

void open(const std::shared_ptr<StreamState> &state, const QString &table, const QString &changesTable) {
    if (!state->client) {
        state->controller.addError(
            BackendError::network(BackendError::Source::Database, QStringLiteral("the back-end client is gone")));
        return;
    }
    const QString name = QStringLiteral("table-stream:") + table + u':' + QUuid::createUuid().toString(QUuid::Id128);
    std::weak_ptr<StreamState> weak = state;
    state->channel = state->client->channel(name);
    state->channel
        ->onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), changesTable,
                            state->spec.realtimeFilter(),
                            [weak](const PostgresChangePayload &change) {
                                if (auto s = weak.lock())
                                    changed(s, change);
                            })
        .subscribe([weak](RealtimeSubscribeStatus status, const QString &error) {
            auto s = weak.lock();
            if (!s || s->cancelled)
                return;
            if (status == RealtimeSubscribeStatus::Subscribed)
                refresh(s);
            else if (status == RealtimeSubscribeStatus::ChannelError || status == RealtimeSubscribeStatus::TimedOut)
                s->controller.addError(BackendError(BackendError::Source::Database, 0, QStringLiteral("realtime_error"),
                                                    realtimeSubscribeStatusName(status) +
                                                        (error.isEmpty() ? QString() : QStringLiteral(": ") + error)));
        });
}

void close(const std::shared_ptr<StreamState> &state) {
    state->cancelled = true;
    if (state->client && state->channel)
        runDetached(state->client->realtime().removeChannel(state->channel));
}

} // namespace

TableStream::TableStream(QPointer<SupabaseClient> client, QString table, QStringList primaryKey)
    : _client(std::move(client)), _table(std::move(table)), _primaryKey(std::move(primaryKey)) {
    if (_primaryKey.isEmpty())
        throw std::invalid_argument("A table stream needs the table's primary key.");
}

TableStream &TableStream::setFilter(const QString &column, const QString &op, const QVariant &value) {
    if (_filter)
        throw std::logic_error("A table stream takes one filter.");
    _filter = Filter{column, op, value};
    return *this;
}

TableStream &TableStream::eq(const QString &column, const QVariant &value) {
    return setFilter(column, "eq", value);
}
TableStream &TableStream::neq(const QString &column, const QVariant &value) {
    return setFilter(column, "neq", value);
}
TableStream &TableStream::lt(const QString &column, const QVariant &value) {
    return setFilter(column, "lt", value);
}
TableStream &TableStream::lte(const QString &column, const QVariant &value) {
    return setFilter(column, "lte", value);
}
TableStream &TableStream::gt(const QString &column, const QVariant &value) {
    return setFilter(column, "gt", value);
}
TableStream &TableStream::gte(const QString &column, const QVariant &value) {
    return setFilter(column, "gte", value);
}
TableStream &TableStream::inList(const QString &column, const QVariantList &values) {
    return setFilter(column, "in", values);
}

TableStream &TableStream::order(const QString &column, Order direction) {
    _order = qMakePair(column, direction);
    return *this;
}

TableStream &TableStream::limit(int count) {
    _limit = count;
    return *this;
}

TableStream &TableStream::changesFrom(const QString &table) {
    _changesTable = table;
    return *this;
}

QString TableStream::realtimeFilter() const {
    if (!_filter)
        return {};
    const QString value = _filter->op == QLatin1String("in") ? QueryBuilder::listValue(_filter->value.toList())
                                                             : QueryBuilder::filterValue(_filter->value);
    return _filter->column + u'=' + _filter->op + u'.' + value;
}

QueryBuilder TableStream::query() const {
    if (!_client)
        throw BackendError::network(BackendError::Source::Database, QStringLiteral("the back-end client is gone"));
    QueryBuilder q = _client->from(_table);
    q.select();
    if (_filter) {
        if (_filter->op == QLatin1String("in"))
            q.inList(_filter->column, _filter->value.toList());
        else
            q.filter(_filter->column, _filter->op, _filter->value);
    }
    if (_order)
        q.order(_order->first, _order->second);
    for (const QString &key : _primaryKey)
        if (!_order || key != _order->first)
            q.order(key);
    if (_limit)
        q.limit(*_limit);
    return q;
}

Stream<QList<QJsonObject>> TableStream::stream() const {
    auto state = std::make_shared<StreamState>(_client, *this, _primaryKey, _limit.has_value());
    const QString table = _table;
    const QString changes = _changesTable.isEmpty() ? _table : _changesTable;
    // Before the first listener the hook owns the state; afterwards the channel's callbacks and the
    // reads hold it only weakly, and the cancel hook keeps it until the stream is cancelled.
    state->controller.setOnListen([state, table, changes] { open(state, table, changes); });
    state->controller.setOnCancel([state] { close(state); });
    return state->controller.stream();
}

// Declared with the query builder so that a stream reads as a query: client.from(t).stream(key).
TableStream QueryBuilder::stream(const QStringList &primaryKey) const {
    return TableStream(_client, _relation, primaryKey);
}

} // namespace supabase
