#include "rest_handler.h"

#include "api_error.h"
#include "catalog.h"
#include "config.h"
#include "json_body.h"
#include "pg_pool.h"
#include "request_context.h"
#include "rest_query.h"
#include "sql_builder.h"

#include <nlohmann/json.hpp>

#include <set>

namespace gateway {

namespace {

constexpr const char *kObjectJson = "application/vnd.pgrst.object+json; charset=utf-8";

struct Preferences {
    bool representation = false;
    bool countExact = false;
    Resolution resolution = Resolution::None;
    std::vector<std::string> applied;
};

std::vector<std::string> splitList(std::string_view text, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(sep, start);
        if (end == std::string_view::npos)
            end = text.size();
        const auto part = trim(text.substr(start, end - start));
        if (!part.empty())
            out.emplace_back(part);
        start = end + 1;
    }
    return out;
}

Preferences preferences(const HttpRequest &request) {
    Preferences p;
    for (const auto &[name, value] : request.headers) {
        if (toLower(name) != "prefer")
            continue;
        for (const auto &token : splitList(value, ',')) {
            const std::string t = toLower(token);
            if (t == "return=representation") {
                p.representation = true;
                p.applied.push_back(t);
            } else if (t == "return=minimal" || t == "return=headers-only") {
                p.representation = false;
                p.applied.push_back(t);
            } else if (t == "count=exact" || t == "count=planned" || t == "count=estimated") {
                // planned and estimated are answered exactly, which is always a fair estimate
                p.countExact = true;
                p.applied.push_back(t);
            } else if (t == "resolution=merge-duplicates") {
                p.resolution = Resolution::MergeDuplicates;
                p.applied.push_back(t);
            } else if (t == "resolution=ignore-duplicates") {
                p.resolution = Resolution::IgnoreDuplicates;
                p.applied.push_back(t);
            }
        }
    }
    return p;
}

// True when the caller asked for one object rather than an array.
bool wantsObject(const HttpRequest &request) {
    const std::string accept = toLower(request.header("accept"));
    if (accept.empty())
        return false;
    bool object = false;
    bool acceptable = false;
    for (const auto &part : splitList(accept, ',')) {
        const std::string type(trim(std::string_view(part).substr(0, part.find(';'))));
        if (type == "application/vnd.pgrst.object+json" || type == "application/vnd.pgrst.object") {
            object = true;
            acceptable = true;
        } else if (type == "application/json" || type == "*/*" || type == "application/*" ||
                   type == "application/vnd.pgrst.array+json" || type == "text/*") {
            acceptable = true;
        }
    }
    if (!acceptable)
        throw ApiError(406, "PGRST107", "None of these media types are available: " + accept);
    return object;
}

void checkProfiles(const HttpRequest &request) {
    for (const char *name : {"accept-profile", "content-profile"}) {
        const auto v = trim(request.header(name));
        if (!v.empty() && v != "public")
            throw ApiError(406, "PGRST106", "The schema must be one of the following: public", std::nullopt,
                           std::nullopt);
    }
}

void checkContentType(const HttpRequest &request) {
    const std::string type = toLower(trim(request.header("content-type")));
    if (type.empty() || type.rfind("application/json", 0) == 0)
        return;
    throw ApiError(415, "PGRST107", "Content-Type not acceptable: " + type);
}

nlohmann::json parseBody(const HttpRequest &request) {
    checkContentType(request);
    if (trim(request.body).empty())
        return nlohmann::json::object();
    auto parsed = parseJson(request.body);
    if (!parsed.ok())
        throw ApiError::badBody("Empty or invalid json", parsed.why());
    return std::move(parsed.value);
}

struct Range {
    std::int64_t offset = 0;
    std::optional<std::int64_t> limit;
};

// "Range: 0-9" in items; a malformed header is ignored, as the service does.
std::optional<Range> rangeHeader(const HttpRequest &request) {
    const auto v = trim(request.header("range"));
    if (v.empty())
        return std::nullopt;
    std::string_view text = v;
    if (text.rfind("items=", 0) == 0)
        text.remove_prefix(6);
    const auto dash = text.find('-');
    if (dash == std::string_view::npos || dash == 0)
        return std::nullopt;
    auto number = [](std::string_view s) -> std::optional<std::int64_t> {
        if (s.empty() || s.size() > 18)
            return std::nullopt;
        std::int64_t n = 0;
        for (char c : s) {
            if (c < '0' || c > '9')
                return std::nullopt;
            n = n * 10 + (c - '0');
        }
        return n;
    };
    const auto from = number(text.substr(0, dash));
    if (!from)
        return std::nullopt;
    Range r;
    r.offset = *from;
    if (dash + 1 < text.size()) {
        const auto to = number(text.substr(dash + 1));
        if (!to || *to < *from)
            throw ApiError(416, "PGRST103", "Requested range not satisfiable", "The range " + std::string(v) +
                                                                                    " is empty");
        r.limit = *to - *from + 1;
    }
    return r;
}

std::string cell(const PgResult &r, int column) {
    if (!r || PQntuples(r.get()) < 1 || PQnfields(r.get()) <= column || PQgetisnull(r.get(), 0, column))
        return {};
    return PQgetvalue(r.get(), 0, column);
}

std::int64_t cellNumber(const PgResult &r, int column) {
    const std::string v = cell(r, column);
    return v.empty() ? 0 : std::stoll(v);
}

std::int64_t affectedRows(const PgResult &r) {
    if (!r)
        return 0;
    const char *n = PQcmdTuples(r.get());
    return n && *n ? std::stoll(n) : 0;
}

PgStatement toStatement(SqlQuery &&q) {
    PgStatement s;
    s.sql = std::move(q.sql);
    s.params = std::move(q.params);
    s.types = std::move(q.types);
    return s;
}

// The statements of one request: the list guard first when the read or write needs one, then the query,
// whose result is the last.
std::vector<PgStatement> statementsOf(SqlQuery &&q) {
    std::vector<PgStatement> out;
    if (!q.guard.empty()) {
        PgStatement guard;
        guard.sql = std::move(q.guard);
        out.push_back(std::move(guard));
    }
    out.push_back(toStatement(std::move(q)));
    return out;
}

std::string contentRange(std::int64_t offset, std::int64_t rows, std::optional<std::int64_t> total) {
    const std::string totalText = total ? std::to_string(*total) : "*";
    if (rows <= 0)
        return "*/" + totalText;
    return std::to_string(offset) + "-" + std::to_string(offset + rows - 1) + "/" + totalText;
}

ApiError notSingle(std::int64_t rows) {
    return ApiError(406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                    "The result contains " + std::to_string(rows) + " rows", std::nullopt);
}

// The single element of a one-element JSON array as Postgres wrote it, keys in column order.
std::string firstElement(const std::string &arrayText) {
    const auto open = arrayText.find('[');
    const auto close = arrayText.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close <= open + 1)
        return "null";
    return std::string(trim(std::string_view(arrayText).substr(open + 1, close - open - 1)));
}

void addPreferenceApplied(HttpResponse &r, const Preferences &p) {
    if (p.applied.empty())
        return;
    std::string v;
    for (const auto &a : p.applied)
        v += (v.empty() ? "" : ", ") + a;
    r.setHeader("Preference-Applied", v);
}

std::string keysOf(const nlohmann::json &args) {
    std::vector<std::string> keys;
    for (auto it = args.begin(); it != args.end(); ++it)
        keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    std::string out;
    for (const auto &k : keys)
        out += (out.empty() ? "" : ", ") + k;
    return out;
}

// The user id the verified token names, for the rows a member owns in a lookup-only table.
std::string callerId(const RequestContext &ctx) {
    if (!ctx.authenticated())
        return {};
    const auto it = ctx.claims().find("sub");
    return it != ctx.claims().end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

RestHandler::RestHandler(const Config &config, PgPool &pool, CatalogCache &catalog)
    : _config(config)
    , _pool(pool)
    , _catalog(catalog) {}

boost::asio::awaitable<HttpResponse> RestHandler::handle(const HttpRequest &request, std::string_view subpath) {
    const RequestContext ctx = authenticate(request, _config);
    checkProfiles(request);
    const auto catalog = _catalog.current();
    std::optional<PgError> duplicate;
    try {
        if (subpath.rfind("rpc/", 0) == 0)
            co_return co_await rpc(request, ctx, *catalog, subpath.substr(4));
        if (subpath.empty() || subpath.find('/') != std::string_view::npos)
            throw ApiError(404, "PGRST125", "Invalid path specified in request URL");
        const Table *table = catalog->table(subpath);
        if (!table)
            throw ApiError(404, "PGRST205",
                           "Could not find the table 'public." + std::string(subpath) + "' in the schema cache");
        if (request.method == "GET" || request.method == "HEAD")
            co_return co_await read(request, ctx, *catalog, *table);
        if (request.method == "POST" || request.method == "PATCH" || request.method == "DELETE")
            co_return co_await write(request, ctx, *catalog, *table);
        throw ApiError(405, "PGRST117", "Unsupported HTTP method: " + request.method);
    } catch (const PgError &e) {
        if (e.sqlstate() != "23505" || e.detail())
            throw apiErrorFrom(e, ctx);
        duplicate = e;
    } catch (const PgUnavailable &e) {
        throw apiErrorFrom(e);
    }
    ApiError answer = apiErrorFrom(*duplicate, ctx);
    if (auto detail = co_await duplicateDetail(request, subpath, *duplicate))
        answer = ApiError(answer.status(), answer.code(), answer.message(), detail, answer.hint());
    throw answer;
}

boost::asio::awaitable<std::optional<std::string>>
RestHandler::duplicateDetail(const HttpRequest &request, std::string_view table, const PgError &error) {
    // Under row-level security Postgres leaves out which key already exists. For an insert of one
    // row the values are the caller's own, so telling them back shows nothing they did not send.
    static const std::string prefix = "duplicate key value violates unique constraint \"";
    const std::string message = error.what();
    if (request.method != "POST" || message.rfind(prefix, 0) != 0 || message.back() != '"')
        co_return std::nullopt;
    const std::string index = message.substr(prefix.size(), message.size() - prefix.size() - 1);
    nlohmann::json row = parseJson(request.body).value;
    if (row.is_array() && row.size() == 1)
        row = row[0];
    if (!row.is_object())
        co_return std::nullopt;
    PgStatement columns;
    columns.sql =
        "select a.attname from pg_class ic join pg_index i on i.indexrelid = ic.oid "
        "join pg_namespace n on n.oid = ic.relnamespace "
        "cross join lateral unnest(i.indkey) with ordinality k(num, ord) "
        "join pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.num "
        "where n.nspname = 'public' and ic.relname = $1 and i.indrelid = ('public.' || quote_ident($2))::regclass "
        "order by k.ord";
    columns.params = {index, std::string(table)};
    columns.types = {25, 25};
    std::vector<PgStatement> one;
    one.push_back(std::move(columns));
    std::vector<PgResult> results;
    try {
        auto lease = co_await _pool.acquire();
        results = co_await lease->run(one, std::chrono::milliseconds(_config.statementTimeoutMs));
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    const PGresult *r = results.empty() ? nullptr : results[0].get();
    if (!r || PQntuples(r) == 0)
        co_return std::nullopt;
    std::string names, values;
    for (int i = 0; i < PQntuples(r); ++i) {
        const std::string name = PQgetvalue(r, i, 0);
        auto v = row.find(name);
        if (v == row.end() || v->is_null() || v->is_structured())
            co_return std::nullopt; // a default's value is not the caller's to be told
        names += (i ? ", " : "") + name;
        values += (i ? ", " : "") + (v->is_string()    ? v->get<std::string>()
                                     : v->is_boolean() ? std::string(v->get<bool>() ? "t" : "f")
                                                       : v->dump());
    }
    co_return "Key (" + names + ")=(" + values + ") already exists.";
}

boost::asio::awaitable<HttpResponse> RestHandler::read(const HttpRequest &request, const RequestContext &ctx,
                                                       const Catalog &catalog, const Table &table) {
    const Preferences prefer = preferences(request);
    const bool single = wantsObject(request);
    rest::ParsedQuery query = rest::parseQuery(request.query);
    if (auto range = rangeHeader(request)) {
        rest::Scope &root = query.root();
        if (!root.offset)
            root.offset = range->offset;
        if (!root.limit && range->limit)
            root.limit = range->limit;
    }
    const std::int64_t offset = query.root().offset.value_or(0);
    SqlBuilder builder(catalog, ctx.privileged(), callerId(ctx));
    SqlQuery sql = builder.read(SqlBuilder::tableSource(table), query, prefer.countExact);

    auto lease = co_await _pool.acquire();
    auto results = co_await runAsCaller(*lease, ctx, _config, statementsOf(std::move(sql)), true);
    const PgResult &answer = results.back();

    const std::int64_t rows = cellNumber(answer, 1);
    std::optional<std::int64_t> total;
    if (prefer.countExact)
        total = cellNumber(answer, 2);
    if (total && offset > 0 && offset >= *total && *total >= 0 && rows == 0)
        throw ApiError(416, "PGRST103", "Requested range not satisfiable",
                       "An offset of " + std::to_string(offset) + " was requested, but there are only " +
                           std::to_string(*total) + " rows.");
    if (single && rows != 1)
        throw notSingle(rows);

    HttpResponse r = single ? HttpResponse::json(200, firstElement(cell(answer, 0)))
                            : HttpResponse::json(total && rows < *total ? 206 : 200, cell(answer, 0));
    if (single)
        r.setHeader("Content-Type", kObjectJson);
    r.setHeader("Content-Range", contentRange(offset, rows, total));
    addPreferenceApplied(r, prefer);
    co_return r;
}

boost::asio::awaitable<HttpResponse> RestHandler::write(const HttpRequest &request, const RequestContext &ctx,
                                                        const Catalog &catalog, const Table &table) {
    const Preferences prefer = preferences(request);
    const bool single = wantsObject(request);
    const rest::ParsedQuery query = rest::parseQuery(request.query);
    SqlBuilder builder(catalog, ctx.privileged());
    const bool returning = prefer.representation;
    SqlQuery sql;
    int status = 200;

    // The hosted service's REST interface refuses an update or a delete of a whole table (its database
    // loads pg_safeupdate for the API), and so does this one, so that a call the app makes here works there.
    if (request.method == "PATCH" || request.method == "DELETE") {
        const rest::Scope *root = query.scope(rest::EmbedPath{});
        if (root == nullptr || root->filters.empty())
            throw ApiError(400, "21000", request.method == "PATCH" ? "UPDATE requires a WHERE clause"
                                                                    : "DELETE requires a WHERE clause");
    }

    if (request.method == "POST") {
        const nlohmann::json body = parseBody(request);
        std::string rowsText;
        std::vector<std::string> columns;
        std::size_t count = 0;
        if (body.is_object()) {
            rowsText = "[" + (trim(request.body).empty() ? std::string("{}") : request.body) + "]";
            for (auto it = body.begin(); it != body.end(); ++it)
                columns.push_back(it.key());
            count = 1;
        } else if (body.is_array()) {
            rowsText = request.body;
            count = body.size();
            std::set<std::string> firstKeys;
            for (std::size_t i = 0; i < body.size(); ++i) {
                if (!body[i].is_object())
                    throw ApiError::badBody("All object keys must match", "Every row must be a JSON object");
                std::set<std::string> keys;
                for (auto it = body[i].begin(); it != body[i].end(); ++it)
                    keys.insert(it.key());
                if (i == 0) {
                    firstKeys = keys;
                    columns.assign(keys.begin(), keys.end());
                } else if (!query.columns && keys != firstKeys) {
                    throw ApiError::badBody("All object keys must match");
                }
            }
        } else {
            throw ApiError::badBody("Empty or invalid json", "The body must be a JSON object or an array of objects");
        }
        if (query.columns)
            columns = *query.columns;
        if (count == 0) {
            HttpResponse r = returning ? HttpResponse::json(201, "[]") : HttpResponse{201, {}, {}};
            co_return r;
        }
        if (columns.empty() && count > 1)
            throw ApiError::badBody("Rows without any column can be inserted only one at a time");
        sql = builder.insert(table, query, rowsText, columns, prefer.resolution, returning);
        status = 201;
    } else if (request.method == "PATCH") {
        const nlohmann::json body = parseBody(request);
        if (!body.is_object())
            throw ApiError::badBody("Empty or invalid json", "The body of an update must be a JSON object");
        std::vector<std::string> columns;
        for (auto it = body.begin(); it != body.end(); ++it)
            columns.push_back(it.key());
        if (query.columns)
            columns = *query.columns;
        if (columns.empty())
            co_return returning ? HttpResponse::json(200, "[]") : HttpResponse{204, {}, {}};
        sql = builder.update(table, query, request.body, columns, returning);
        status = returning ? 200 : 204;
    } else {
        sql = builder.remove(table, query, returning);
        status = returning ? 200 : 204;
    }

    auto rowsOf = [&](const std::vector<PgResult> &results) {
        return returning ? cellNumber(results.back(), 1) : affectedRows(results.back());
    };
    std::function<bool(const std::vector<PgResult> &)> commitIf;
    if (single)
        commitIf = [&](const std::vector<PgResult> &results) { return rowsOf(results) == 1; };

    auto lease = co_await _pool.acquire();
    auto results = co_await runAsCaller(*lease, ctx, _config, statementsOf(std::move(sql)), false, commitIf);
    const std::int64_t rows = rowsOf(results);
    if (single && rows != 1)
        throw notSingle(rows);

    HttpResponse r;
    r.status = status;
    if (returning) {
        r = HttpResponse::json(status, single ? firstElement(cell(results.back(), 0)) : cell(results.back(), 0));
        if (single)
            r.setHeader("Content-Type", kObjectJson);
    }
    r.setHeader("Content-Range", "*/" + (prefer.countExact ? std::to_string(rows) : std::string("*")));
    addPreferenceApplied(r, prefer);
    co_return r;
}

boost::asio::awaitable<HttpResponse> RestHandler::rpc(const HttpRequest &request, const RequestContext &ctx,
                                                      const Catalog &catalog, std::string_view name) {
    const auto candidates = catalog.functions(name);
    const bool isRead = request.method == "GET" || request.method == "HEAD";
    if (!isRead && request.method != "POST")
        throw ApiError(405, "PGRST117", "Unsupported HTTP method: " + request.method);

    std::set<std::string> argNames;
    for (const Function *f : candidates)
        for (const auto &a : f->args)
            argNames.insert(a.name);
    rest::ParsedQuery query = rest::parseQuery(
        request.query, isRead ? std::function<bool(std::string_view)>(
                                    [&](std::string_view key) { return argNames.count(std::string(key)) > 0; })
                              : std::function<bool(std::string_view)>());
    nlohmann::json args = nlohmann::json::object();
    if (isRead) {
        for (const auto &[k, v] : query.unused)
            args[k] = v;
    } else {
        args = parseBody(request);
        if (!args.is_object())
            throw ApiError::badBody("Empty or invalid json", "The arguments must be a JSON object");
    }

    std::vector<const Function *> matching;
    for (const Function *f : candidates) {
        bool fits = true;
        for (auto it = args.begin(); it != args.end() && fits; ++it)
            fits = std::any_of(f->args.begin(), f->args.end(), [&](const FunctionArg &a) { return a.name == it.key(); });
        for (const auto &a : f->args)
            if (fits && !a.hasDefault && !args.contains(a.name))
                fits = false;
        if (fits)
            matching.push_back(f);
    }
    if (matching.empty())
        throw ApiError(404, "PGRST202",
                       "Could not find the function public." + std::string(name) + "(" + keysOf(args) +
                           ") in the schema cache",
                       "Searched for the function public." + std::string(name) +
                           (args.empty() ? " without parameters" : " with parameters " + keysOf(args)) +
                           ", but no matches were found in the schema cache.");
    if (matching.size() > 1)
        throw ApiError(300, "PGRST203",
                       "Could not choose the best candidate function between: public." + std::string(name));
    const Function &fn = *matching.front();

    const Preferences prefer = preferences(request);
    const bool single = wantsObject(request);
    SqlBuilder builder(catalog, ctx.privileged());
    SqlBuilder::Call call = builder.call(fn, args);

    enum class Shape { Rows, Object, Scalar, Scalars, Void } shape;
    const bool composite = fn.returnTypeKind == 'c' || (fn.returnTypeName == "record" && fn.hasOutColumns);
    const Table *rowTable = fn.returnTable.empty() ? nullptr : catalog.table(fn.returnTable);
    SqlQuery sql;
    if (composite && (rowTable || !fn.outColumns.empty())) {
        shape = fn.returnsSet ? Shape::Rows : Shape::Object;
        Source src;
        src.table = rowTable;
        src.columns = rowTable ? &rowTable->columns : &fn.outColumns;
        src.with = "with _src as materialized (select * from " + call.expression + ") ";
        src.from = "_src";
        src.displayName = fn.name;
        if (auto range = rangeHeader(request)) {
            rest::Scope &root = query.root();
            if (!root.offset)
                root.offset = range->offset;
            if (!root.limit && range->limit)
                root.limit = range->limit;
        }
        sql = builder.read(src, query, prefer.countExact, std::move(call.query));
    } else {
        if (!query.scopes.empty() || query.hasSelect)
            for (const auto &[path, scope] : query.scopes)
                if (!scope.filters.empty() || !scope.order.empty())
                    throw ApiError::badQuery("filters apply only to procedures that answer rows");
        sql = std::move(call.query);
        if (fn.returnsVoid) {
            shape = Shape::Void;
            sql.sql = "select " + call.expression;
        } else if (fn.returnsSet) {
            shape = Shape::Scalars;
            sql.sql = "select coalesce(json_agg(_f), '[]')::text, count(*)::int8 from " + call.expression + " _f";
        } else {
            shape = Shape::Scalar;
            sql.sql = "select to_json(" + call.expression + ")::text, 1::int8";
        }
    }

    auto lease = co_await _pool.acquire();
    std::vector<PgStatement> statements;
    statements.push_back(toStatement(std::move(sql)));
    std::function<bool(const std::vector<PgResult> &)> commitIf;
    if (single && !isRead)
        commitIf = [&](const std::vector<PgResult> &results) {
            return shape != Shape::Rows || cellNumber(results[0], 1) == 1;
        };
    auto results = co_await runAsCaller(*lease, ctx, _config, std::move(statements), isRead, commitIf);

    if (shape == Shape::Void)
        co_return HttpResponse{204, {}, {}};
    HttpResponse r;
    if (shape == Shape::Rows) {
        const std::int64_t rows = cellNumber(results[0], 1);
        const std::int64_t offset = query.root().offset.value_or(0);
        std::optional<std::int64_t> total;
        if (prefer.countExact)
            total = cellNumber(results[0], 2);
        if (single && rows != 1)
            throw notSingle(rows);
        r = HttpResponse::json(200, single ? firstElement(cell(results[0], 0)) : cell(results[0], 0));
        r.setHeader("Content-Range", contentRange(offset, rows, total));
    } else if (shape == Shape::Object) {
        r = HttpResponse::json(200, firstElement(cell(results[0], 0)));
    } else {
        const std::string body = cell(results[0], 0);
        r = HttpResponse::json(200, body.empty() ? "null" : body);
    }
    if (single)
        r.setHeader("Content-Type", kObjectJson);
    addPreferenceApplied(r, prefer);
    co_return r;
}

} // namespace gateway
