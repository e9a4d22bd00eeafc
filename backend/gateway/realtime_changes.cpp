#include "realtime_changes.h"

#include "api_error.h"
#include "catalog.h"
#include "config.h"
#include "json_body.h"
#include "pg_pool.h"
#include "request_context.h"
#include "sql_builder.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <iostream>
#include <map>

namespace gateway::realtime {

namespace asio = boost::asio;

namespace {

constexpr const char *kChannel = "orvanta_realtime";

struct ConnCloser {
    void operator()(PGconn *c) const { PQfinish(c); }
};

PgStatement plain(std::string sql) {
    PgStatement s;
    s.sql = std::move(sql);
    return s;
}

PgStatement toStatement(SqlQuery &&q) {
    PgStatement s;
    s.sql = std::move(q.sql);
    s.params = std::move(q.params);
    s.types = std::move(q.types);
    return s;
}

PgStatement claimsOf(const RequestContext &ctx) {
    PgStatement s;
    s.preparedName = "orvanta_realtime_claims";
    s.sql = "select set_config('role', $1, true), set_config('request.jwt.claims', $2, true)";
    s.params = {ctx.role, ctx.claims.dump()};
    s.types = {25, 25};
    return s;
}

std::string keyText(const nlohmann::json &v) {
    if (v.is_string())
        return v.get<std::string>();
    return v.dump();
}

// A read of the one row with this key, in the REST interface's form (JSON array, row count).
SqlQuery keyRead(const Catalog &catalog, const Table &table, const nlohmann::json &key, bool privileged) {
    rest::ParsedQuery query;
    for (auto it = key.begin(); it != key.end(); ++it) {
        rest::Node node;
        node.condition.field.column = it.key();
        node.condition.op = rest::Op::Eq;
        node.condition.value = keyText(it.value());
        query.root().filters.push_back(std::move(node));
    }
    SqlBuilder builder(catalog, privileged);
    return builder.read(SqlBuilder::tableSource(table), query, false);
}

// Does the filter hold for this row, given as JSON? Answered as the REST read's row count.
SqlQuery filterTest(const Catalog &catalog, const Table &table, const rest::Condition &filter,
                    const nlohmann::json &row) {
    SqlQuery q;
    const std::string value = q.param(row.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    Source src;
    src.from = "jsonb_populate_record(null::" + quoteIdent("public") + "." + quoteIdent(table.name) + ", " + value +
               "::jsonb)";
    src.columns = table.columns;
    src.displayName = table.name;
    rest::ParsedQuery query;
    rest::Node node;
    node.condition = filter;
    query.root().filters.push_back(std::move(node));
    rest::SelectItem item;
    item.kind = rest::SelectItem::Kind::Field;
    item.field.column = filter.field.column;
    query.select.push_back(item);
    SqlBuilder builder(catalog, false);
    return builder.read(src, query, false, std::move(q));
}

std::string cellText(const PgResult &r, int column) {
    if (!r || PQntuples(r.get()) < 1 || PQnfields(r.get()) <= column || PQgetisnull(r.get(), 0, column))
        return {};
    return PQgetvalue(r.get(), 0, column);
}

bool hasRow(const PgResult &r) {
    const std::string n = cellText(r, 1);
    return !n.empty() && n != "0";
}

// The one object of the read's JSON array.
std::optional<std::string> firstRow(const PgResult &r) {
    if (!hasRow(r))
        return std::nullopt;
    const std::string text = cellText(r, 0);
    const auto open = text.find('{');
    const auto close = text.rfind('}');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    return text.substr(open, close - open + 1);
}

RequestContext anonymous() {
    return RequestContext{};
}

} // namespace

ChangeFeed::ChangeFeed(asio::io_context &io, const Config &config, PgPool &pool, CatalogCache &catalog, Hub &hub)
    : _io(io), _config(config), _pool(pool), _catalog(catalog), _hub(hub) {}

void ChangeFeed::start() {
    asio::co_spawn(asio::make_strand(_io), listen(), asio::detached);
}

void ChangeFeed::stop() {
    _stopping = true;
}

asio::awaitable<void> ChangeFeed::listen() {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    while (!_stopping) {
        std::unique_ptr<PGconn, ConnCloser> conn(PQconnectdb(_config.conninfo().c_str()));
        PGresult *r = PQstatus(conn.get()) == CONNECTION_OK
                          ? PQexec(conn.get(), (std::string("listen ") + kChannel).c_str())
                          : nullptr;
        const bool listening = r && PQresultStatus(r) == PGRES_COMMAND_OK;
        if (r)
            PQclear(r);
        if (!listening) {
            timer.expires_after(std::chrono::seconds(1));
            co_await timer.async_wait(asio::use_awaitable);
            continue;
        }
        asio::posix::stream_descriptor socket(co_await asio::this_coro::executor, PQsocket(conn.get()));
        while (!_stopping) {
            // Changes one after another, in commit order.
            while (PGnotify *n = PQnotifies(conn.get())) {
                auto change = parseChange(n->extra);
                PQfreemem(n);
                if (!change)
                    continue;
                try {
                    co_await dispatch(std::move(*change));
                } catch (const std::exception &e) {
                    std::cerr << "⚠️ [REALTIME] a change was not delivered: " << e.what() << std::endl;
                }
            }
            boost::system::error_code ec;
            co_await socket.async_wait(asio::posix::stream_descriptor::wait_read,
                                       asio::redirect_error(asio::use_awaitable, ec));
            if (ec || !PQconsumeInput(conn.get()))
                break;
        }
        socket.release();
    }
}

asio::awaitable<std::vector<std::optional<std::string>>>
ChangeFeed::readRow(const Catalog &catalog, const Table &table, const nlohmann::json &key,
                    const std::vector<const RequestContext *> &callers) {
    std::vector<std::optional<std::string>> rows(callers.size());
    std::vector<std::optional<SqlQuery>> reads(callers.size());
    for (std::size_t i = 0; i < callers.size(); ++i) {
        try {
            reads[i] = keyRead(catalog, table, key, callers[i]->privileged());
        } catch (const ApiError &) {
            // a lookup-only table this caller may not read by that key
        }
    }

    auto lease = co_await _pool.acquire();
    std::vector<PgStatement> batch;
    batch.push_back(plain("begin transaction read only"));
    PgStatement timeout;
    timeout.sql = "select set_config('statement_timeout', $1, true)";
    timeout.params = {std::to_string(_config.statementTimeoutMs)};
    timeout.types = {25};
    batch.push_back(std::move(timeout));
    std::vector<std::size_t> slot(callers.size(), 0);
    for (std::size_t i = 0; i < callers.size(); ++i) {
        if (!reads[i])
            continue;
        batch.push_back(claimsOf(*callers[i]));
        slot[i] = batch.size();
        batch.push_back(toStatement(SqlQuery(*reads[i])));
    }
    batch.push_back(plain("commit"));
    bool failed = false;
    try {
        auto results = co_await lease->run(batch);
        for (std::size_t i = 0; i < callers.size(); ++i)
            if (reads[i])
                rows[i] = firstRow(results[slot[i]]);
        co_return rows;
    } catch (const PgError &) {
        failed = true; // one caller's read failed (a privilege taken away, say): read them one by one
    }
    if (failed && lease->healthy() && PQtransactionStatus(lease->raw()) != PQTRANS_IDLE) {
        std::vector<PgStatement> rollback{plain("rollback")};
        co_await lease->run(rollback);
    }
    for (std::size_t i = 0; i < callers.size(); ++i) {
        if (!reads[i])
            continue;
        try {
            std::vector<PgStatement> one;
            one.push_back(toStatement(SqlQuery(*reads[i])));
            auto results = co_await runAsCaller(*lease, *callers[i], _config, std::move(one), true);
            rows[i] = firstRow(results[0]);
        } catch (const PgError &) {
        }
    }
    co_return rows;
}

asio::awaitable<std::vector<bool>>
ChangeFeed::testFilters(const Catalog &catalog, const Table &table,
                        const std::vector<std::pair<const rest::Condition *, const nlohmann::json *>> &pairs) {
    std::vector<bool> matches(pairs.size(), false);
    std::vector<std::optional<SqlQuery>> tests(pairs.size());
    bool any = false;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        try {
            tests[i] = filterTest(catalog, table, *pairs[i].first, *pairs[i].second);
            any = true;
        } catch (const ApiError &) {
            // the column is gone since the channel joined
        }
    }
    if (!any)
        co_return matches;
    auto lease = co_await _pool.acquire();
    const RequestContext nobody = anonymous();
    std::vector<PgStatement> statements;
    std::vector<std::size_t> index;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (!tests[i])
            continue;
        index.push_back(i);
        statements.push_back(toStatement(SqlQuery(*tests[i])));
    }
    try {
        auto results = co_await runAsCaller(*lease, nobody, _config, std::move(statements), true);
        for (std::size_t k = 0; k < index.size(); ++k)
            matches[index[k]] = hasRow(results[k]);
        co_return matches;
    } catch (const PgError &) {
    }
    for (std::size_t i : index) {
        try {
            std::vector<PgStatement> one;
            one.push_back(toStatement(SqlQuery(*tests[i])));
            auto results = co_await runAsCaller(*lease, nobody, _config, std::move(one), true);
            matches[i] = hasRow(results[0]);
        } catch (const PgError &) {
        }
    }
    co_return matches;
}

asio::awaitable<std::optional<std::string>> ChangeFeed::checkFilter(const Table &table, const rest::Condition &filter) {
    const auto catalog = _catalog.current();
    try {
        SqlQuery q = filterTest(*catalog, table, filter, nlohmann::json::object());
        auto lease = co_await _pool.acquire();
        std::vector<PgStatement> one;
        one.push_back(toStatement(std::move(q)));
        co_await runAsCaller(*lease, anonymous(), _config, std::move(one), true);
    } catch (const ApiError &e) {
        co_return std::string(e.what());
    } catch (const PgError &e) {
        co_return std::string("invalid filter: ") + e.what();
    }
    co_return std::nullopt;
}

asio::awaitable<void> ChangeFeed::dispatch(Change change) {
    if (change.schema != "public")
        co_return;
    const auto catalog = _catalog.current();
    const Table *table = catalog->table(change.table);
    if (!table)
        co_return;
    std::vector<Subscriber> subscribers = _hub.subscribers(change.schema, change.table, change.type);
    if (subscribers.empty())
        co_return;

    // Who may see the new row: one read per distinct role and claims.
    std::vector<bool> visible(subscribers.size(), change.type == ChangeType::Delete);
    nlohmann::json record;
    if (change.type != ChangeType::Delete) {
        std::map<std::string, std::vector<std::size_t>> groups;
        for (std::size_t i = 0; i < subscribers.size(); ++i)
            groups[subscribers[i].ctx->role + '\n' + subscribers[i].ctx->claims.dump()].push_back(i);
        std::vector<const RequestContext *> callers;
        for (const auto &[k, members] : groups)
            callers.push_back(subscribers[members.front()].ctx.get());
        const auto rows = co_await readRow(*catalog, *table, change.key, callers);
        std::size_t g = 0;
        for (const auto &[k, members] : groups) {
            if (rows[g]) {
                if (record.is_null())
                    record = parseJson(*rows[g]).value;
                for (std::size_t i : members)
                    visible[i] = true;
            }
            ++g;
        }
        if (record.is_null() || record.is_discarded())
            co_return;
    }

    // Filters, each tested once on the rows it concerns.
    const nlohmann::json &oldSubject = change.oldRow.is_object() ? change.oldRow : change.oldKey;
    std::vector<std::pair<const rest::Condition *, const nlohmann::json *>> pairs;
    std::map<std::string, std::vector<std::size_t>> pairsOf; // filter text -> its pairs
    std::map<std::string, bool> passes;                      // filter text -> passes without a test
    for (const auto &s : subscribers) {
        for (const auto &b : s.bindings) {
            if (!b.filter || pairsOf.count(b.filterText) || passes.count(b.filterText))
                continue;
            const bool keyColumn = change.oldKey.contains(b.filter->field.column);
            auto add = [&](const nlohmann::json *row) {
                pairsOf[b.filterText].push_back(pairs.size());
                pairs.emplace_back(&*b.filter, row);
            };
            if (change.type != ChangeType::Delete)
                add(&record);
            if (change.type != ChangeType::Insert) {
                if (change.oldRow.is_object() || keyColumn)
                    add(&oldSubject);
                else if (change.type == ChangeType::Delete)
                    passes[b.filterText] = true; // nothing to test a delete against: let it through
            }
        }
    }
    const std::vector<bool> tested = co_await testFilters(*catalog, *table, pairs);
    auto matches = [&](const Binding &b) {
        if (!b.filter)
            return true;
        if (passes.count(b.filterText))
            return true;
        for (std::size_t p : pairsOf[b.filterText])
            if (tested[p])
                return true;
        return false;
    };

    nlohmann::json columns = nlohmann::json::array();
    for (const auto &c : table->columns)
        columns.push_back({{"name", c.name}, {"type", columnTypeName(c.type, c.typeName)}});
    nlohmann::json data = {{"schema", change.schema},
                           {"table", change.table},
                           {"commit_timestamp", change.commitTimestamp},
                           {"type", changeName(change.type)},
                           {"columns", std::move(columns)},
                           {"errors", nullptr}};
    if (change.type != ChangeType::Delete)
        data["record"] = std::move(record);
    if (change.type != ChangeType::Insert)
        data["old_record"] = change.oldKey;
    const std::string dataText = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    for (std::size_t i = 0; i < subscribers.size(); ++i) {
        if (!visible[i])
            continue;
        nlohmann::json ids = nlohmann::json::array();
        for (const auto &b : subscribers[i].bindings)
            if (matches(b))
                ids.push_back(b.id);
        if (ids.empty())
            continue;
        auto peer = subscribers[i].peer.lock();
        if (!peer)
            continue;
        peer->send(std::make_shared<const std::string>("{\"topic\":" + nlohmann::json(subscribers[i].topic).dump() +
                                                       ",\"event\":\"postgres_changes\",\"payload\":{\"ids\":" +
                                                       ids.dump() + ",\"data\":" + dataText + "},\"ref\":null}"));
    }
}

} // namespace gateway::realtime
