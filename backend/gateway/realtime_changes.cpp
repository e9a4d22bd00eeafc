#include "realtime_changes.h"

#include "api_error.h"
#include "catalog.h"
#include "config.h"
#include "json_body.h"
#include "log.h"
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

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <unordered_map>

namespace gateway::realtime {

namespace asio = boost::asio;

namespace {

constexpr const char *kChannel = "orvanta_realtime";
// Changes handed on together: those that arrived while the previous batch was being dispatched.
constexpr std::size_t kChangesPerBatch = 200;
// Subscriber groups one call of the visibility function takes; more go in further calls of the
// same round trip, so that neither side buffers without end.
constexpr std::size_t kGroupsPerCall = 1000;
// How long past the statement time-out a round trip may take before its connection is given up.
constexpr int kStallMarginMs = 5000;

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

std::string compact(const nlohmann::json &j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Does the filter hold for this row, given as JSON? Answered as the REST read's row count.
SqlQuery filterTest(const Catalog &catalog, const Table &table, const rest::Condition &filter,
                    const nlohmann::json &row) {
    SqlQuery q;
    const std::string value = q.param(compact(row));
    Source src;
    src.from = "jsonb_populate_record(null::" + quoteIdent("public") + "." + quoteIdent(table.name) + ", " + value +
               "::jsonb)";
    src.columns = &table.columns;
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

const char *filterOp(rest::Op op) {
    switch (op) {
    case rest::Op::Eq:
        return "eq";
    case rest::Op::Neq:
        return "neq";
    case rest::Op::Lt:
        return "lt";
    case rest::Op::Lte:
        return "lte";
    case rest::Op::Gt:
        return "gt";
    case rest::Op::Gte:
        return "gte";
    case rest::Op::In:
        return "in";
    default:
        return "";
    }
}

// [column, op, [values]] as the visibility function takes a filter.
nlohmann::json filterArgument(const rest::Condition &c) {
    nlohmann::json values = nlohmann::json::array();
    if (c.op == rest::Op::In)
        for (const auto &v : c.list)
            values.push_back(v);
    else
        values.push_back(c.value);
    return nlohmann::json::array({nlohmann::json(c.field.column), nlohmann::json(filterOp(c.op)), std::move(values)});
}

std::set<std::size_t> positions(const nlohmann::json &list) {
    std::set<std::size_t> out;
    if (list.is_array())
        for (const auto &p : list)
            if (p.is_number_unsigned() || p.is_number_integer())
                out.insert(p.get<std::size_t>());
    return out;
}

const nlohmann::json &part(const nlohmann::json &object, const char *key) {
    static const nlohmann::json none;
    auto it = object.find(key);
    return it == object.end() ? none : *it;
}

RequestContext anonymous() {
    return RequestContext{};
}

// One table's share of a batch: its changes, its subscribers grouped by role and claims, and the
// distinct filters they use, with what the visibility function answered for them.
struct TableWork {
    const Table *table = nullptr;
    std::vector<std::size_t> changes; // positions in the batch
    std::vector<Subscriber> subscribers;
    std::vector<std::size_t> groupOf;             // per subscriber
    std::vector<const RequestContext *> groups;   // one caller per group
    std::vector<bool> groupMaySee;                // false: the table is closed to the group
    std::map<std::string, std::size_t> filterOf;  // filter text -> position
    std::vector<const rest::Condition *> filters; // by position
    std::vector<std::size_t> asked;               // the groups the calls ask about, in order
    std::size_t firstCall = 0;                    // its first statement in the round trip
    std::size_t calls = 0;

    // Answers, by the table's change positions.
    std::vector<nlohmann::json> rows;
    std::vector<std::vector<bool>> seen;                       // per group, per change
    std::vector<std::set<std::size_t>> newMatches, oldMatches; // per filter
};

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
        logNotices(conn.get());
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
            // What arrived while the last batch went out goes out together, in commit order.
            std::vector<Change> batch;
            while (batch.size() < kChangesPerBatch) {
                PGnotify *n = PQnotifies(conn.get());
                if (!n)
                    break;
                if (auto change = parseChange(n->extra))
                    batch.push_back(std::move(*change));
                PQfreemem(n);
            }
            if (!batch.empty()) {
                try {
                    co_await dispatch(std::move(batch));
                } catch (const std::exception &e) {
                    Log::line("⚠️", "[REALTIME]", std::string("changes were not delivered: ") + e.what());
                }
                if (!PQconsumeInput(conn.get()))
                    break;
                continue;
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

asio::awaitable<void> ChangeFeed::dispatch(std::vector<Change> batch) {
    const auto catalog = _catalog.current();

    // Each table's changes and subscribers; a change nobody follows costs nothing further.
    std::map<std::string, TableWork> work;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const Change &change = batch[i];
        if (change.schema != "public")
            continue;
        auto it = work.find(change.table);
        if (it == work.end()) {
            TableWork w;
            w.table = catalog->table(change.table);
            if (w.table)
                w.subscribers = _hub.subscribers(change.schema, change.table);
            it = work.emplace(change.table, std::move(w)).first;
        }
        if (it->second.table && !it->second.subscribers.empty())
            it->second.changes.push_back(i);
    }

    std::vector<PgStatement> statements;
    statements.push_back(plain("begin transaction read only"));
    PgStatement timeout;
    timeout.sql = "select set_config('statement_timeout', $1, true)";
    timeout.params = {std::to_string(_config.statementTimeoutMs)};
    timeout.types = {25};
    statements.push_back(std::move(timeout));
    for (auto &[name, w] : work) {
        if (w.changes.empty())
            continue;
        const Table &table = *w.table;
        std::map<std::string, std::size_t> groupIndex;
        for (const auto &s : w.subscribers) {
            const std::string key = s.ctx->role + '\n' + s.ctx->claimsText();
            auto [g, added] = groupIndex.emplace(key, w.groups.size());
            if (added)
                w.groups.push_back(s.ctx.get());
            w.groupOf.push_back(g->second);
            for (const auto &b : s.bindings)
                if (b.filter && w.filterOf.emplace(b.filterText, w.filters.size()).second)
                    w.filters.push_back(&*b.filter);
        }
        // A lookup-only table shows a row to a caller only by its lookup column.
        w.groupMaySee.assign(w.groups.size(), true);
        for (std::size_t g = 0; g < w.groups.size(); ++g)
            if (!table.lookupColumn.empty() && !w.groups[g]->privileged())
                for (std::size_t c : w.changes)
                    if (!batch[c].key.contains(table.lookupColumn))
                        w.groupMaySee[g] = false;

        nlohmann::json changes = nlohmann::json::array();
        for (std::size_t c : w.changes) {
            const Change &change = batch[c];
            nlohmann::json old;
            if (change.type == ChangeType::Update)
                old = change.oldRow.is_object() ? change.oldRow : change.oldKey;
            // A delete is never tested against filters: its old row is gone past every policy, and a
            // filter on a column the reader may not see would tell them what the row held.
            changes.push_back({{"type", changeName(change.type)}, {"key", change.key}, {"old", std::move(old)}});
        }
        nlohmann::json filters = nlohmann::json::array();
        for (const auto *f : w.filters)
            filters.push_back(filterArgument(*f));
        std::vector<std::size_t> &asked = w.asked;
        for (std::size_t g = 0; g < w.groups.size(); ++g)
            if (w.groupMaySee[g])
                asked.push_back(g);
        w.firstCall = statements.size();
        const std::string changesText = compact(changes);
        const std::string relation = quoteIdent("public") + "." + quoteIdent(table.name);
        for (std::size_t from = 0; from < asked.size(); from += kGroupsPerCall) {
            nlohmann::json groups = nlohmann::json::array();
            for (std::size_t k = from; k < std::min(asked.size(), from + kGroupsPerCall); ++k)
                groups.push_back({w.groups[asked[k]]->role, w.groups[asked[k]]->claimsText()});
            PgStatement call;
            call.sql = "select app_private.realtime_visibility($1::regclass, $2::jsonb, $3::jsonb, $4::jsonb)::text";
            // The filters are the same for every call: the first tests them.
            call.params = {relation, changesText, compact(groups), from == 0 ? compact(filters) : "[]"};
            call.types = {25, 25, 25, 25};
            statements.push_back(std::move(call));
            ++w.calls;
        }
        w.seen.assign(w.groups.size(), std::vector<bool>(w.changes.size(), false));
        w.newMatches.resize(w.filters.size());
        w.oldMatches.resize(w.filters.size());
        w.rows.assign(w.changes.size(), nullptr);
    }
    if (statements.size() == 2)
        co_return;
    statements.push_back(plain("commit"));

    {
        auto lease = co_await _pool.acquire();
        std::vector<PgResult> results;
        std::exception_ptr failure;
        try {
            results =
                co_await lease->run(statements, std::chrono::milliseconds(_config.statementTimeoutMs + kStallMarginMs));
        } catch (const PgError &) {
            failure = std::current_exception();
        }
        if (failure) {
            // Leave the connection outside any transaction so that it can serve again.
            if (lease->healthy() && PQtransactionStatus(lease->raw()) != PQTRANS_IDLE) {
                std::vector<PgStatement> rollback{plain("rollback")};
                co_await lease->run(rollback, std::chrono::milliseconds(_config.statementTimeoutMs));
            }
            std::rethrow_exception(failure);
        }
        for (auto &[name, w] : work) {
            if (w.changes.empty())
                continue;
            const std::vector<std::size_t> &asked = w.asked;
            for (std::size_t call = 0; call < w.calls; ++call) {
                const PGresult *r = results[w.firstCall + call].get();
                if (!r || PQntuples(r) < 1 || PQgetisnull(r, 0, 0))
                    continue;
                const auto answer = parseJson(PQgetvalue(r, 0, 0)).value;
                if (!answer.is_object())
                    continue;
                if (call == 0) {
                    const auto &rows = part(answer, "rows");
                    for (std::size_t c = 0; c < w.changes.size() && rows.is_array() && c < rows.size(); ++c)
                        w.rows[c] = rows[c];
                    for (const auto &[f, list] : part(answer, "new").items())
                        if (std::size_t i = std::stoul(f); i < w.filters.size())
                            w.newMatches[i] = positions(list);
                    for (const auto &[f, list] : part(answer, "old").items())
                        if (std::size_t i = std::stoul(f); i < w.filters.size())
                            w.oldMatches[i] = positions(list);
                }
                const auto &seen = part(answer, "seen");
                for (std::size_t k = 0; seen.is_array() && k < seen.size(); ++k) {
                    const std::size_t index = call * kGroupsPerCall + k;
                    if (index >= asked.size())
                        break;
                    for (std::size_t c : positions(seen[k]))
                        if (c < w.changes.size())
                            w.seen[asked[index]][c] = true;
                }
            }
        }
    }

    // Changes go out in the batch's order; each is serialised once, and each distinct frame (a
    // topic and the bindings it matched) once per change, however many sockets receive it. The
    // channels that share a topic and bindings share one answer; what matched is worked out for
    // one of them. Each peer gets the frames of the whole batch in one hand-over.
    struct Outgoing {
        std::shared_ptr<Peer> peer;
        std::vector<std::pair<std::string, Frame>> frames;
    };
    std::vector<Outgoing> outgoing;
    std::unordered_map<const Peer *, std::size_t> outgoingOf;
    struct Reader {
        std::size_t outgoing; // position in `outgoing`
        std::size_t kind;     // its topic and bindings, shared with alike channels
    };
    std::map<TableWork *, std::vector<std::optional<Reader>>> readersOf;
    std::map<TableWork *, std::vector<std::size_t>> kindsOf; // a subscriber of each kind
    for (auto &[name, w] : work) {
        if (w.changes.empty())
            continue;
        auto &readers = readersOf[&w];
        auto &kinds = kindsOf[&w];
        std::unordered_map<std::string, std::size_t> kindIndex;
        readers.resize(w.subscribers.size());
        for (std::size_t s = 0; s < w.subscribers.size(); ++s) {
            const Subscriber &subscriber = w.subscribers[s];
            auto peer = subscriber.peer.lock();
            if (!peer)
                continue;
            auto [o, added] = outgoingOf.emplace(peer.get(), outgoing.size());
            if (added)
                outgoing.push_back(Outgoing{std::move(peer), {}});
            std::string key = subscriber.topic;
            if (subscriber.sharedTopic)
                key += '\n' + subscriber.joinRef;
            for (const auto &b : subscriber.bindings)
                key += '\n' + std::to_string(b.mask) + ' ' + b.table + ' ' + b.filterText;
            auto [k, newKind] = kindIndex.emplace(std::move(key), kinds.size());
            if (newKind)
                kinds.push_back(s);
            readers[s] = Reader{o->second, k->second};
        }
    }

    std::vector<std::pair<TableWork *, std::size_t>> order(batch.size(), {nullptr, 0});
    for (auto &[name, w] : work)
        for (std::size_t c = 0; c < w.changes.size(); ++c)
            order[w.changes[c]] = {&w, c};
    for (std::size_t i = 0; i < batch.size(); ++i) {
        auto [w, c] = order[i];
        if (!w)
            continue;
        const Change &change = batch[i];
        const Table &table = *w->table;
        nlohmann::json &record = w->rows[c];
        if (change.type != ChangeType::Delete && !record.is_object())
            continue; // gone again before it could be read
        std::optional<std::string> dataText;
        auto data = [&]() -> const std::string & {
            if (!dataText) {
                nlohmann::json columns = nlohmann::json::array();
                for (const auto &col : table.columns)
                    columns.push_back({{"name", col.name}, {"type", columnTypeName(col.type, col.typeName)}});
                nlohmann::json d = {{"schema", change.schema},
                                    {"table", change.table},
                                    {"commit_timestamp", change.commitTimestamp},
                                    {"type", changeName(change.type)},
                                    {"columns", std::move(columns)},
                                    {"errors", nullptr}};
                if (change.type != ChangeType::Delete)
                    d["record"] = record;
                if (change.type != ChangeType::Insert)
                    d["old_record"] = change.oldKey;
                dataText = compact(d);
            }
            return *dataText;
        };
        auto matches = [&](const Binding &b) {
            if (!(b.mask & unsigned(change.type)))
                return false;
            if (!b.filter || change.type == ChangeType::Delete)
                return true;
            const std::size_t f = w->filterOf.at(b.filterText);
            switch (change.type) {
            case ChangeType::Insert:
                return w->newMatches[f].count(c) > 0;
            case ChangeType::Update:
                // a row that leaves the filter is told too
                return w->newMatches[f].count(c) > 0 || w->oldMatches[f].count(c) > 0;
            case ChangeType::Delete:
                break;
            }
            return false;
        };
        // Per kind of channel: not yet worked out, matched nothing, or its push. Alike kinds
        // (another topic, the same ids) still share the payload text.
        const auto &kinds = kindsOf[w];
        std::vector<std::optional<std::optional<Push>>> pushOfKind(kinds.size());
        const auto &readers = readersOf[w];
        for (std::size_t s = 0; s < w->subscribers.size(); ++s) {
            if (!readers[s] || !w->seen[w->groupOf[s]][c])
                continue;
            auto &push = pushOfKind[readers[s]->kind];
            if (!push) {
                const Subscriber &first = w->subscribers[kinds[readers[s]->kind]];
                std::set<std::int64_t> ids;
                for (const auto &b : first.bindings)
                    if (matches(b))
                        ids.insert(b.id);
                if (ids.empty())
                    push.emplace(std::nullopt);
                else
                    push.emplace(Push(first.topic, "postgres_changes",
                                      "{\"ids\":" + compact(nlohmann::json(ids)) + ",\"data\":" + data() + "}"));
            }
            if (!*push)
                continue;
            Outgoing &out = outgoing[readers[s]->outgoing];
            const Subscriber &subscriber = w->subscribers[s];
            out.frames.emplace_back(
                subscriber.topic, subscriber.sharedTopic ? (*push)->frameFor(out.peer->serializer(), subscriber.joinRef)
                                                         : (*push)->frame(out.peer->serializer()));
        }
    }
    for (auto &out : outgoing)
        if (!out.frames.empty())
            out.peer->sendAll(std::move(out.frames));
}

} // namespace gateway::realtime
