#include "supabase/query_builder.h"

#include "supabase/auth_client.h"
#include "supabase/backend_error.h"
#include "supabase/supabase_client.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

namespace supabase {

namespace {

using Source = BackendError::Source;

// Kept readable in the query string: the service's own punctuation and "*".
const QByteArray kUnencoded = "*,.():!";

QString encode(const QString &text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, kUnencoded));
}

// Columns lose the blanks between them but keep those inside quoted names.
QString compactColumns(const QString &columns) {
    QString out;
    bool quoted = false;
    for (const QChar c : columns) {
        if (c == u'"')
            quoted = !quoted;
        if (!quoted && c.isSpace())
            continue;
        out.append(c);
    }
    return out;
}

QString quotedIfNeeded(const QString &text) {
    static const QString reserved = QStringLiteral(",.:()\"\\");
    bool needsQuotes = text.isEmpty() || text.front().isSpace() || text.back().isSpace();
    for (const QChar c : text)
        if (reserved.contains(c))
            needsQuotes = true;
    if (!needsQuotes)
        return text;
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

QString scoped(const QString &referencedTable, const QString &key) {
    return referencedTable.isEmpty() ? key : referencedTable + u'.' + key;
}

std::optional<qint64> totalFromContentRange(const QByteArray &header) {
    const int slash = header.indexOf('/');
    if (slash < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 total = header.mid(slash + 1).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(total) : std::nullopt;
}

} // namespace

QueryBuilder::QueryBuilder(QUrl restUrl, QString relation, QPointer<SupabaseClient> client)
    : _restUrl(std::move(restUrl)), _relation(std::move(relation)), _client(std::move(client)) {}

QString QueryBuilder::filterValue(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        return value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QJsonValue:
        return filterValue(value.toJsonValue().toVariant());
    default:
        return value.toString();
    }
}

QString QueryBuilder::listValue(const QVariantList &values) {
    QStringList items;
    items.reserve(values.size());
    for (const QVariant &v : values) {
        const bool isText = v.metaType().id() == QMetaType::QString;
        items.append(isText ? quotedIfNeeded(v.toString()) : filterValue(v));
    }
    return u'(' + items.join(u',') + u')';
}

void QueryBuilder::addParam(const QString &key, const QString &value) {
    _params.append({key, value});
}

void QueryBuilder::setParam(const QString &key, const QString &value) {
    for (auto &param : _params) {
        if (param.first == key) {
            param.second = value;
            return;
        }
    }
    addParam(key, value);
}

QueryBuilder &QueryBuilder::select(const QString &columns) {
    if (_method != "GET" && _method != "HEAD")
        _returnRows = true;
    setParam(QStringLiteral("select"), compactColumns(columns));
    return *this;
}

QueryBuilder &QueryBuilder::insert(const QJsonValue &rows) {
    _method = "POST";
    _body = rows.isArray() ? QJsonDocument(rows.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(rows.toObject()).toJson(QJsonDocument::Compact);
    return *this;
}

QueryBuilder &QueryBuilder::upsert(const QJsonValue &rows, const QString &onConflict, bool ignoreDuplicates) {
    insert(rows);
    _resolution = ignoreDuplicates ? QStringLiteral("ignore-duplicates") : QStringLiteral("merge-duplicates");
    if (!onConflict.isEmpty())
        setParam(QStringLiteral("on_conflict"), compactColumns(onConflict));
    return *this;
}

QueryBuilder &QueryBuilder::update(const QJsonObject &values) {
    _method = "PATCH";
    _body = QJsonDocument(values).toJson(QJsonDocument::Compact);
    return *this;
}

QueryBuilder &QueryBuilder::remove() {
    _method = "DELETE";
    _body.clear();
    return *this;
}

QueryBuilder &QueryBuilder::addFilter(const QString &column, const QString &op, const QVariant &value) {
    addParam(column, op + u'.' + filterValue(value));
    return *this;
}

QueryBuilder &QueryBuilder::eq(const QString &column, const QVariant &value) {
    return addFilter(column, QStringLiteral("eq"), value);
}
QueryBuilder &QueryBuilder::neq(const QString &column, const QVariant &value) {
    return addFilter(column, QStringLiteral("neq"), value);
}
QueryBuilder &QueryBuilder::gt(const QString &column, const QVariant &value) {
    return addFilter(column, QStringLiteral("gt"), value);
}
QueryBuilder &QueryBuilder::gte(const QString &column, const QVariant &value) {
    return addFilter(column, QStringLiteral("gte"), value);
}
QueryBuilder &QueryBuilder::lt(const QString &column, const QVariant &value) {
    return addFilter(column, QStringLiteral("lt"), value);
}
QueryBuilder &QueryBuilder::lte(const QString &column, const QVariant &value) {
    return addFilter(column, QStringLiteral("lte"), value);
}
QueryBuilder &QueryBuilder::like(const QString &column, const QString &pattern) {
    return addFilter(column, QStringLiteral("like"), pattern);
}
QueryBuilder &QueryBuilder::ilike(const QString &column, const QString &pattern) {
    return addFilter(column, QStringLiteral("ilike"), pattern);
}

QueryBuilder &QueryBuilder::inList(const QString &column, const QVariantList &values) {
    addParam(column, QStringLiteral("in.") + listValue(values));
    return *this;
}

QueryBuilder &QueryBuilder::inList(const QString &column, const QStringList &values) {
    QVariantList list;
    list.reserve(values.size());
    for (const QString &v : values)
        list.append(v);
    return inList(column, list);
}

QueryBuilder &QueryBuilder::inList(const QString &column, std::initializer_list<QVariant> values) {
    return inList(column, QVariantList(values));
}

QueryBuilder &QueryBuilder::isNull(const QString &column) {
    return addFilter(column, QStringLiteral("is"), QVariant());
}

QueryBuilder &QueryBuilder::is(const QString &column, const QVariant &value) {
    return addFilter(column, QStringLiteral("is"), value);
}

QueryBuilder &QueryBuilder::notFilter(const QString &column, const QString &op, const QVariant &value) {
    const bool isList =
        op == QLatin1String("in") && value.canConvert<QVariantList>() && value.metaType().id() != QMetaType::QString;
    addParam(column, QStringLiteral("not.") + op + u'.' + (isList ? listValue(value.toList()) : filterValue(value)));
    return *this;
}

QueryBuilder &QueryBuilder::orFilter(const QString &filters, const QString &referencedTable) {
    addParam(scoped(referencedTable, QStringLiteral("or")), u'(' + filters + u')');
    return *this;
}

QueryBuilder &QueryBuilder::filter(const QString &column, const QString &op, const QVariant &value) {
    if (op == QLatin1String("in") && value.metaType().id() != QMetaType::QString && value.canConvert<QVariantList>())
        return inList(column, value.toList());
    return addFilter(column, op, value);
}

QueryBuilder &QueryBuilder::order(const QString &column, Order direction, Nulls nulls, const QString &referencedTable) {
    QString term = column + (direction == Order::Desc ? QStringLiteral(".desc") : QStringLiteral(".asc"));
    if (nulls == Nulls::First)
        term += QStringLiteral(".nullsfirst");
    else if (nulls == Nulls::Last)
        term += QStringLiteral(".nullslast");
    const QString key = scoped(referencedTable, QStringLiteral("order"));
    for (auto &param : _params) {
        if (param.first == key) {
            param.second += u',' + term;
            return *this;
        }
    }
    addParam(key, term);
    return *this;
}

QueryBuilder &QueryBuilder::limit(int count, const QString &referencedTable) {
    setParam(scoped(referencedTable, QStringLiteral("limit")), QString::number(count));
    return *this;
}

QueryBuilder &QueryBuilder::range(int from, int to, const QString &referencedTable) {
    setParam(scoped(referencedTable, QStringLiteral("offset")), QString::number(from));
    setParam(scoped(referencedTable, QStringLiteral("limit")), QString::number(to - from + 1));
    return *this;
}

QueryBuilder &QueryBuilder::single() {
    _shape = Shape::Single;
    return *this;
}

QueryBuilder &QueryBuilder::maybeSingle() {
    _shape = Shape::MaybeSingle;
    return *this;
}

QueryBuilder &QueryBuilder::count(CountOption option) {
    switch (option) {
    case CountOption::Exact:
        _count = QStringLiteral("exact");
        break;
    case CountOption::Planned:
        _count = QStringLiteral("planned");
        break;
    case CountOption::Estimated:
        _count = QStringLiteral("estimated");
        break;
    }
    return *this;
}

QueryBuilder &QueryBuilder::head() {
    _head = true;
    return *this;
}

HttpRequest QueryBuilder::prepare() const {
    const bool isRpc = _relation.startsWith(QLatin1String("rpc/"));
    const bool isWrite = !isRpc && _method != "GET" && _method != "HEAD";

    HttpRequest request;
    request.method = (_head && _method == "GET") ? QByteArray("HEAD") : _method;

    QUrl url = _restUrl;
    url.setPath(url.path() + u'/' + _relation);
    QStringList pairs;
    pairs.reserve(_params.size());
    for (const auto &[key, value] : _params)
        pairs.append(encode(key) + u'=' + encode(value));
    if (!pairs.isEmpty())
        url.setQuery(pairs.join(u'&'), QUrl::StrictMode);
    request.url = url;

    request.setHeader("Accept", _shape == Shape::Single ? "application/vnd.pgrst.object+json" : "application/json");
    if (!_body.isEmpty() || (isRpc && _method == "POST")) {
        request.setHeader("Content-Type", "application/json");
        request.body = _body.isEmpty() ? QByteArray("{}") : _body;
    }
    QStringList prefer;
    if (isWrite)
        prefer.append((_returnRows && !_head) ? QStringLiteral("return=representation")
                                              : QStringLiteral("return=minimal"));
    if (!_count.isEmpty())
        prefer.append(QStringLiteral("count=") + _count);
    if (!_resolution.isEmpty())
        prefer.append(QStringLiteral("resolution=") + _resolution);
    if (!prefer.isEmpty())
        request.setHeader("Prefer", prefer.join(u',').toLatin1());
    return request;
}

QCoro::Task<QueryResult> QueryBuilder::execute() const {
    return run(_client, prepare(), _shape);
}

QCoro::Task<QueryResult> QueryBuilder::run(QPointer<SupabaseClient> client, HttpRequest request, Shape shape) {
    if (!SupabaseClient::isUsable(client))
        throw BackendError::network(Source::Database, QStringLiteral("The back-end client is not initialized."));
    const QString bearer = co_await client->auth().bearerToken();
    if (!SupabaseClient::isUsable(client))
        throw BackendError::network(Source::Database, QStringLiteral("The back-end client has been disposed."));
    request.setHeader("apikey", client->anonKey().toUtf8());
    request.setHeader("Authorization", "Bearer " + bearer.toUtf8());
    const bool wantsBody = request.method != "HEAD";

    const HttpResponse response = co_await sendHttp(client->network(), std::move(request), Source::Database);
    if (!response.isSuccess())
        throw BackendError::fromResponse(Source::Database, response.status, response.body);

    QueryResult result;
    result.status = response.status;
    result.count = totalFromContentRange(response.header("Content-Range"));
    if (wantsBody && !response.body.trimmed().isEmpty()) {
        QJsonParseError error;
        // Wrapped so that scalars (a procedure's number or text) parse too.
        const QJsonDocument doc = QJsonDocument::fromJson("[" + response.body + "]", &error);
        if (error.error != QJsonParseError::NoError)
            throw BackendError(Source::Database, response.status, QStringLiteral("invalid_response"),
                               QStringLiteral("The answer is not JSON: ") + error.errorString());
        result.data = doc.array().first();
    }
    if (shape == Shape::MaybeSingle && result.data.isArray()) {
        const QJsonArray rows = result.data.toArray();
        if (rows.size() > 1)
            throw BackendError(Source::Database, 406, QStringLiteral("PGRST116"),
                               QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                               QStringLiteral("Results contain %1 rows, application/vnd.pgrst.object+json "
                                              "requires 1 row")
                                   .arg(rows.size()));
        result.data = rows.isEmpty() ? QJsonValue(QJsonValue::Null) : rows.first();
    }
    co_return result;
}

} // namespace supabase
