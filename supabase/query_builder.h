#pragma once

#include "supabase/http_transport.h"
#include "supabase/query_result.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

namespace supabase {

class SupabaseClient;
class TableStream;

enum class Order { Asc, Desc };
enum class Nulls { Default, First, Last };
enum class CountOption { Exact, Planned, Estimated };

// A query on one table or view under /rest/v1 (or a procedure under /rest/v1/rpc), built by
// chaining and sent by execute():
//
//     auto result = co_await client.from("chats").select("*")
//                       .eq("is_archived", false).eq("language", lang)
//                       .order("type", Order::Desc).limit(100).execute();
//     for (const QJsonObject &row : result.rows()) ...
//
// Verbs: select (GET), insert, upsert (POST), update (PATCH), remove (DELETE). A write returns
// no rows unless select(columns) follows it. Filters narrow reads, updates and deletes alike.
// Values are sent as the service's text form: booleans true/false, numbers, ISO-8601 instants
// in UTC; list items holding , . : ( ) or quotes are quoted. A column may name an embedded
// table ("author.name") to filter embedded rows.
//
// The builder is a value: copy it to branch, and it may go away as soon as execute() has been
// called. Failures throw BackendError (source Database) with the service's code, message,
// details, hint and HTTP status; single() on zero or several rows is the service's PGRST116
// (406), as is maybeSingle() on several.
class QueryBuilder final {
public:
    // `restUrl` is the back end's base URL followed by /rest/v1; `relation` a table, a view or
    // "rpc/NAME". Without a client the builder can still prepare() its request.
    QueryBuilder(QUrl restUrl, QString relation, QPointer<SupabaseClient> client = {});

    // Verbs.
    QueryBuilder &select(const QString &columns = QStringLiteral("*"));
    QueryBuilder &insert(const QJsonValue &rows);
    // Insert, or merge into the row that has the same `onConflict` columns (comma-separated;
    // the primary key when empty). `ignoreDuplicates` keeps the existing row instead.
    QueryBuilder &upsert(const QJsonValue &rows, const QString &onConflict = {}, bool ignoreDuplicates = false);
    QueryBuilder &update(const QJsonObject &values);
    QueryBuilder &remove();

    // Filters.
    QueryBuilder &eq(const QString &column, const QVariant &value);
    QueryBuilder &neq(const QString &column, const QVariant &value);
    QueryBuilder &gt(const QString &column, const QVariant &value);
    QueryBuilder &gte(const QString &column, const QVariant &value);
    QueryBuilder &lt(const QString &column, const QVariant &value);
    QueryBuilder &lte(const QString &column, const QVariant &value);
    QueryBuilder &like(const QString &column, const QString &pattern);  // % or * as wildcard
    QueryBuilder &ilike(const QString &column, const QString &pattern); // case-insensitive
    QueryBuilder &inList(const QString &column, const QVariantList &values);
    QueryBuilder &inList(const QString &column, const QStringList &values);
    QueryBuilder &inList(const QString &column, std::initializer_list<QVariant> values);
    QueryBuilder &isNull(const QString &column);
    // `value` null, true or false.
    QueryBuilder &is(const QString &column, const QVariant &value);
    // The negation of one filter: notFilter("deleted_at", "is", QVariant()) is "not null".
    QueryBuilder &notFilter(const QString &column, const QString &op, const QVariant &value);
    // Any of several filters, in the service's syntax: "type.eq.public,owner_id.eq.42".
    QueryBuilder &orFilter(const QString &filters, const QString &referencedTable = {});
    // Any operator of the service by name ("cs", "fts", ...).
    QueryBuilder &filter(const QString &column, const QString &op, const QVariant &value);

    // Modifiers. Several order() calls sort by several columns, in call order.
    QueryBuilder &order(const QString &column, Order direction = Order::Asc, Nulls nulls = Nulls::Default,
                        const QString &referencedTable = {});
    QueryBuilder &limit(int count, const QString &referencedTable = {});
    // Rows `from` to `to`, both included, counted from 0.
    QueryBuilder &range(int from, int to, const QString &referencedTable = {});
    // Exactly one row, as an object.
    QueryBuilder &single();
    // One row as an object, or null when there is none.
    QueryBuilder &maybeSingle();
    // Have the service count the matching rows (QueryResult::count).
    QueryBuilder &count(CountOption option = CountOption::Exact);
    // Only the count: no rows are sent (a HEAD request for reads).
    QueryBuilder &head();

    // The request execute() sends, without the apikey and Authorization headers that it adds.
    HttpRequest prepare() const;

    // Sends the query with the client's public key and the session's bearer. Throws
    // BackendError; a builder without a client throws too.
    QCoro::Task<QueryResult> execute() const;

    // A live list of the table's rows, read again after each change (table_stream.h).
    TableStream stream(const QStringList &primaryKey) const;

    // The service's text form of one filter value.
    static QString filterValue(const QVariant &value);
    // The service's list form: (a,"b,c",3).
    static QString listValue(const QVariantList &values);

private:
    enum class Shape { Rows, Single, MaybeSingle };

    void addParam(const QString &key, const QString &value);
    void setParam(const QString &key, const QString &value);
    QueryBuilder &addFilter(const QString &column, const QString &op, const QVariant &value);

    static QCoro::Task<QueryResult> run(QPointer<SupabaseClient> client, HttpRequest request, Shape shape);

    QUrl _restUrl;
    QString _relation;
    QPointer<SupabaseClient> _client;
    QByteArray _method = "GET";
    QList<QPair<QString, QString>> _params; // in the order they were added
    QByteArray _body;
    bool _returnRows = false; // a write asked for rows back
    QString _resolution;      // upsert: merge-duplicates or ignore-duplicates
    QString _count;           // exact, planned or estimated
    bool _head = false;
    Shape _shape = Shape::Rows;
};

} // namespace supabase
