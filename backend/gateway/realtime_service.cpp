#include "realtime_service.h"

#include "api_error.h"
#include "catalog.h"
#include "config.h"
#include "json_body.h"
#include "log.h"
#include "pg_pool.h"
#include "realtime_changes.h"
#include "realtime_connection.h"
#include "sql_builder.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket.hpp>

namespace gateway {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace {

constexpr std::string_view kPath = "/realtime/v1/websocket";

std::string cell(const PGresult *r, int row, int column) {
    if (!r || PQntuples(r) <= row || PQnfields(r) <= column || PQgetisnull(r, row, column))
        return {};
    return PQgetvalue(r, row, column);
}

} // namespace

RealtimeService::RealtimeService(asio::io_context &io, const Config &config, PgPool &pool, CatalogCache &catalog,
                                 RealtimeLimits limits)
    : _io(io)
    , _config(config)
    , _pool(pool)
    , _catalog(catalog)
    , _limits(limits)
    , _changes(std::make_unique<realtime::ChangeFeed>(io, config, pool, catalog, _hub)) {}

RealtimeService::~RealtimeService() = default;

void RealtimeService::start() {
    _changes->start();
}

void RealtimeService::stop() {
    std::vector<std::shared_ptr<realtime::Connection>> open;
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        for (auto &[id, weak] : _connections)
            if (auto c = weak.lock())
                open.push_back(std::move(c));
    }
    for (auto &c : open)
        c->drop();
    _changes->stop();
}

void RealtimeService::forget(std::uint64_t id) {
    std::lock_guard lock(_mutex);
    _connections.erase(id);
}

RequestContext RealtimeService::contextFor(const std::string &apikey, const std::string &accessToken) const {
    HttpRequest request;
    request.method = "GET";
    request.path = std::string(kPath);
    if (!apikey.empty())
        request.headers.emplace_back("apikey", apikey);
    if (!accessToken.empty())
        request.headers.emplace_back("authorization", "Bearer " + accessToken);
    return authenticate(request, _config);
}

asio::awaitable<std::shared_ptr<const Catalog>> RealtimeService::reloadCatalog() {
    // Unknown names cost one read of the schema a second at most, however many joins ask: a join
    // within a second of the last read waits for the next, or takes one that began meanwhile.
    using Clock = std::chrono::steady_clock;
    auto last = _lastReload.load();
    const Clock::time_point due = Clock::time_point(Clock::duration(last)) + std::chrono::seconds(1);
    if (last != 0 && Clock::now() < due) {
        asio::steady_timer wait(co_await asio::this_coro::executor);
        wait.expires_at(due);
        boost::system::error_code ec;
        co_await wait.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    if (!_lastReload.compare_exchange_strong(last, Clock::now().time_since_epoch().count()))
        co_return _catalog.current();
    PgStatement load;
    load.sql = Catalog::loadQuery();
    std::vector<PgStatement> one;
    one.push_back(std::move(load));
    auto lease = co_await _pool.acquire();
    auto results = co_await lease->run(one, std::chrono::milliseconds(_config.statementTimeoutMs));
    const PGresult *r = results.empty() ? nullptr : results[0].get();
    if (r && PQntuples(r) == 1) {
        auto parsed = parseJson(PQgetvalue(r, 0, 0));
        if (parsed.ok())
            _catalog.replace(std::make_shared<const Catalog>(Catalog::fromJson(parsed.value)));
    }
    co_return _catalog.current();
}

asio::awaitable<std::optional<std::string>>
RealtimeService::checkBindings(const RequestContext &ctx, const std::vector<realtime::Binding> &bindings) {
    auto catalog = _catalog.current();
    // A table made a moment ago may be newer than the catalogue, whose reload follows the schema's
    // change notice by a short wait: read it afresh before refusing the name.
    for (const auto &b : bindings) {
        if (b.schema == "public" && b.table != "*" && !catalog->table(b.table)) {
            try {
                catalog = co_await reloadCatalog();
            } catch (const std::exception &e) {
                Log::line("⚠️", "[REALTIME]", std::string("cannot read the schema: ") + e.what());
            }
            break;
        }
    }
    std::vector<std::string> relations;
    std::vector<std::pair<const Table *, const rest::Condition *>> filters;
    for (const auto &b : bindings) {
        if (b.schema != "public")
            co_return "only tables of the public schema have change feeds";
        if (b.table == "*")
            continue;
        const Table *table = catalog->table(b.table);
        if (!table || (table->kind != 'r' && table->kind != 'p'))
            co_return "unknown table public." + b.table;
        if (b.filter) {
            if (!table->column(b.filter->field.column))
                co_return "unknown column " + b.filter->field.column + " of public." + b.table;
            filters.emplace_back(table, &*b.filter);
        }
        relations.push_back(quoteIdent("public") + "." + quoteIdent(b.table));
    }
    try {
        if (!relations.empty()) {
            PgStatement s;
            s.sql = "select t, has_table_privilege(t::regclass, 'SELECT'), "
                    "exists (select from pg_publication_rel pr join pg_publication p on p.oid = pr.prpubid "
                    "where p.pubname = 'supabase_realtime' and pr.prrelid = t::regclass) "
                    "from unnest($1::text[]) t";
            s.params = {arrayLiteral(relations)};
            std::vector<PgStatement> statements;
            statements.push_back(std::move(s));
            auto lease = co_await _pool.acquire();
            auto results = co_await runAsCaller(*lease, ctx, _config, std::move(statements), true);
            const PGresult *r = results[0].get();
            for (int row = 0; r && row < PQntuples(r); ++row) {
                if (cell(r, row, 1) != "t")
                    co_return "permission denied for table " + cell(r, row, 0);
                if (cell(r, row, 2) != "t")
                    co_return "table " + cell(r, row, 0) + " has no change feed";
            }
        }
        for (const auto &[table, filter] : filters)
            if (auto refused = co_await _changes->checkFilter(*table, *filter))
                co_return refused;
    } catch (const PgError &e) {
        co_return std::string("cannot check the subscription: ") + e.what();
    } catch (const PgUnavailable &e) {
        co_return std::string("cannot check the subscription: ") + e.what();
    }
    co_return std::nullopt;
}

asio::awaitable<void> RealtimeService::serve(beast::tcp_stream stream, http::request<http::string_body> head,
                                             HttpRequest request) {
    auto refuse = [&](int status, const std::string &message) -> asio::awaitable<void> {
        http::response<http::string_body> res{static_cast<http::status>(status), head.version()};
        res.set(http::field::content_type, "application/json");
        res.body() = nlohmann::json{{"message", message}}.dump();
        res.keep_alive(false);
        res.prepare_payload();
        stream.expires_after(std::chrono::seconds(30));
        boost::system::error_code ec;
        co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
        stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    };
    if (request.path != kPath) {
        co_await refuse(404, "no Route matched with those values");
        co_return;
    }
    const auto vsn = request.queryValue("vsn");
    const auto serializer = realtime::serializerFor(vsn.value_or("1.0.0"));
    if (!serializer) {
        co_await refuse(400, "unsupported protocol version " + *vsn + "; this server speaks 1.0.0 and 2.0.0");
        co_return;
    }
    std::string apikey = request.queryValue("apikey").value_or(std::string(request.header("apikey")));
    std::optional<ApiError> refused;
    try {
        contextFor(apikey, {});
    } catch (const ApiError &e) {
        refused = e;
    }
    if (refused) {
        co_await refuse(refused->status(), refused->what());
        co_return;
    }

    realtime::Connection::Socket socket(std::move(stream));
    beast::get_lowest_layer(socket).expires_never();
    websocket::stream_base::timeout timeout;
    timeout.handshake_timeout = std::chrono::seconds(30);
    timeout.idle_timeout = _limits.idleTimeout;
    timeout.keep_alive_pings = false;
    socket.set_option(timeout);
    socket.read_message_max(_config.maxBodyBytes);
    // Whole messages, one frame each: Qt's web socket (6.4) drops the connection when a text
    // fragment ends inside a UTF-8 character, which a large row in Polish soon does.
    socket.auto_fragment(false);
    boost::system::error_code ec;
    co_await socket.async_accept(head, asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
        co_return;

    const std::uint64_t id = _nextId++;
    auto connection =
        std::make_shared<realtime::Connection>(*this, std::move(socket), id, std::move(apikey), *serializer);
    {
        std::lock_guard lock(_mutex);
        if (_stopping)
            co_return;
        _connections[id] = connection;
    }
    co_await connection->run();
    forget(id);
}

} // namespace gateway
