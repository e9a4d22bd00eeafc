#pragma once

#include "supabase/query_builder.h"

#include "core/stream.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace supabase {

class SupabaseClient;

// A live list of a table's rows: the rows the query selects, read once when the stream is
// listened to and read again, whole, after each change of the table that the realtime feed
// reports. Made by QueryBuilder::stream(primaryKey):
//
//     Stream<QList<QJsonObject>> rows = client.from("users_auth").stream({"member_id"})
//                                           .eq("member_id", memberId);
//     Stream<QList<QJsonObject>> messages = client.from("chat_messages_v").stream({"id"})
//                                               .eq("chat_id", roomId).order("created_at")
//                                               .changesFrom("chat_messages");
//
// The primary key orders rows that sort equal (and all rows when no order is given), so each list
// comes in a stable order. At most one filter: the realtime feed takes one, and the same filter
// narrows the reads. Changes that arrive during a read are folded into one more read, so a burst
// of changes costs at most two reads. Each listen opens its own channel, removed when the
// subscription is cancelled. A channel that errors, times out or loses its connection adds a
// BackendError to the stream (source Database, code "realtime_error") and joins again by itself;
// after every (re)join the list is read again, so changes missed meanwhile are not lost. A failed
// read adds its BackendError; the stream stays open.
class TableStream final {
public:
    TableStream(QPointer<SupabaseClient> client, QString table, QStringList primaryKey);

    TableStream &eq(const QString &column, const QVariant &value);
    TableStream &neq(const QString &column, const QVariant &value);
    TableStream &lt(const QString &column, const QVariant &value);
    TableStream &lte(const QString &column, const QVariant &value);
    TableStream &gt(const QString &column, const QVariant &value);
    TableStream &gte(const QString &column, const QVariant &value);
    TableStream &inList(const QString &column, const QVariantList &values);
    TableStream &order(const QString &column, Order direction = Order::Asc);
    TableStream &limit(int count);
    // For a view: the table whose changes make the view's rows change.
    TableStream &changesFrom(const QString &table);

    // A single-subscription stream; each call makes a new one.
    Stream<QList<QJsonObject>> stream() const;
    operator Stream<QList<QJsonObject>>() const { return stream(); }
    StreamSubscription listen(std::function<void(const QList<QJsonObject> &)> onData,
                              StreamErrorHandler onError = {}) const {
        return stream().listen(std::move(onData), std::move(onError));
    }

    // The realtime filter of the one filter ("member_id=eq.mem_1"), empty without one.
    QString realtimeFilter() const;
    // The read each list comes from.
    QueryBuilder query() const;

private:
    struct Filter {
        QString column;
        QString op;
        QVariant value;
    };
    TableStream &setFilter(const QString &column, const QString &op, const QVariant &value);

    QPointer<SupabaseClient> _client;
    QString _table;
    QStringList _primaryKey;
    QString _changesTable;
    std::optional<Filter> _filter;
    std::optional<QPair<QString, Order>> _order;
    std::optional<int> _limit;
};

} // namespace supabase
