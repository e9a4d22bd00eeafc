#include "gateway.h"

#include "api_error.h"
#include "json_body.h"
#include "jwt.h"
#include "log.h"
#include "pg_pool.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <signal.h>
#include <unistd.h>

namespace gateway {

namespace asio = boost::asio;

namespace {

struct ConnCloser {
    void operator()(PGconn *c) const { PQfinish(c); }
};
using ConnPtr = std::unique_ptr<PGconn, ConnCloser>;

HttpResponse notFound() {
    return HttpResponse::json(404, R"({"message":"no Route matched with those values"})");
}

bool under(std::string_view path, std::string_view prefix) {
    return path.substr(0, prefix.size()) == prefix;
}

// The routes the hosted service opens without a key: mail links, and public objects that pages
// embed by address.
bool openRoute(const HttpRequest &head) {
    const std::string &p = head.path;
    if (p == "/auth/v1/verify" || p == "/auth/v1/callback" || p == "/auth/v1/authorize")
        return true;
    return (head.method == "GET" || head.method == "HEAD") && under(p, "/storage/v1/object/public/");
}

// Every service checks tokens through the one verifier, so each distinct token is checked once.
Config withTokenVerifier(Config config) {
    if (!config.tokens)
        config.tokens = std::make_shared<TokenVerifier>(config.jwtSecret);
    return config;
}

HttpResponse noApiKey() {
    return HttpResponse::json(
        401,
        R"({"message":"No API key found in request","hint":"No `apikey` request header or url param was found."})");
}

// Other gateways may serve the same storage (a restart beside the old one, a second instance):
// each spools into a folder named by its process, and only folders of processes that are gone,
// and loose files old enough that no upload can still be writing them, are cleared.
void clearStoppedGatewaysUploads(const std::filesystem::path &incoming) {
    namespace fs = std::filesystem;
    const auto stale = fs::file_time_type::clock::now() - std::chrono::minutes(10);
    std::error_code ec;
    for (const auto &left : fs::directory_iterator(incoming, ec)) {
        const std::string name = left.path().filename().string();
        std::error_code entryEc;
        if (left.is_directory(entryEc)) {
            int pid = 0;
            if (std::sscanf(name.c_str(), "gw-%d-", &pid) == 1 && pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM))
                continue;
            fs::remove_all(left.path(), entryEc);
        } else if (left.last_write_time(entryEc) < stale && !entryEc) {
            fs::remove(left.path(), entryEc);
        }
    }
}

} // namespace

Gateway::Gateway(asio::io_context &io, Config config)
    : _io(io)
    , _config(withTokenVerifier(std::move(config)))
    , _pool(io, _config.conninfo(), _config.poolSize, _config.poolWait,
            std::chrono::milliseconds(_config.statementTimeoutMs) + std::chrono::seconds(2))
    , _rest(_config, _pool, _catalog)
    , _auth(_config, _pool)
    , _storage(_config, _pool)
    , _forwarding(_config)
    , _functions(_config, _pool, _catalog, _forwarding)
    , _realtime(io, _config, _pool, _catalog)
    , _server(
          io, _config, [this](HttpRequest &r) { return route(r); },
          [this](const HttpRequest &head) { return admit(head); }) {
    _server.setUpgradeHandler([this](boost::beast::tcp_stream stream,
                                     boost::beast::http::request<boost::beast::http::string_body> head,
                                     HttpRequest request) -> asio::awaitable<void> {
        return _realtime.serve(std::move(stream), std::move(head), std::move(request));
    });
}

Gateway::~Gateway() {
    if (!_uploadFolder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(_uploadFolder, ec);
    }
}

void Gateway::loadCatalog(PGconn *conn) {
    PGresult *r = PQexec(conn, Catalog::loadQuery());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::string why = PQresultErrorMessage(r);
        PQclear(r);
        throw std::runtime_error("cannot read the schema: " + why);
    }
    auto parsed = parseJson(PQgetvalue(r, 0, 0));
    PQclear(r);
    if (!parsed.ok())
        throw std::runtime_error("cannot read the schema: " + parsed.why());
    const auto &doc = parsed.value;
    _catalog.replace(std::make_shared<const Catalog>(Catalog::fromJson(doc)));
}

std::uint16_t Gateway::start() {
    _pool.warmUp();
    if (!_config.storageDir.empty()) {
        // bodies of uploads are read into files here, beside the objects they become
        const auto incoming = std::filesystem::path(_config.storageDir) / ".incoming";
        std::filesystem::create_directories(incoming);
        std::filesystem::permissions(incoming, std::filesystem::perms::owner_all);
        clearStoppedGatewaysUploads(incoming);
        const auto own = incoming / ("gw-" + std::to_string(::getpid()) + "-" + randomHex(4));
        std::filesystem::create_directory(own);
        std::filesystem::permissions(own, std::filesystem::perms::owner_all);
        _uploadFolder = own.string();
    }
    ConnPtr conn(PQconnectdb(_config.conninfo().c_str()));
    logNotices(conn.get());
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw std::runtime_error(std::string("cannot connect to the database: ") + PQerrorMessage(conn.get()));
    loadCatalog(conn.get());
    const std::uint16_t port = _server.listen();
    const std::string publicUrl = "http://" +
                                  (_config.listenHost == "localhost" ? std::string("127.0.0.1") : _config.listenHost) +
                                  ":" + std::to_string(port);
    _auth.setPublicUrl(publicUrl);
    _functions.setPublicUrl(publicUrl);
    _server.start();
    _realtime.start();
    asio::co_spawn(asio::make_strand(_io), watchSchema(), asio::detached);
    return port;
}

void Gateway::stop() {
    _stopping = true;
    _server.stop();
    _realtime.stop();
}

asio::awaitable<void> Gateway::watchSchema() {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    while (!_stopping) {
        ConnPtr conn(PQconnectdb(_config.conninfo().c_str()));
        logNotices(conn.get());
        PGresult *r = PQstatus(conn.get()) == CONNECTION_OK ? PQexec(conn.get(), "listen orvanta_schema") : nullptr;
        const bool listening = r && PQresultStatus(r) == PGRES_COMMAND_OK;
        if (r)
            PQclear(r);
        if (!listening) {
            timer.expires_after(std::chrono::seconds(2));
            co_await timer.async_wait(asio::use_awaitable);
            continue;
        }
        try {
            loadCatalog(conn.get()); // changes made while we were not listening
        } catch (const std::exception &e) {
            Log::line("⚠️", "[GATEWAY]", e.what());
        }
        asio::posix::stream_descriptor socket(co_await asio::this_coro::executor, PQsocket(conn.get()));
        for (;;) {
            boost::system::error_code ec;
            co_await socket.async_wait(asio::posix::stream_descriptor::wait_read,
                                       asio::redirect_error(asio::use_awaitable, ec));
            if (ec || !PQconsumeInput(conn.get()))
                break;
            bool changed = false;
            while (PGnotify *n = PQnotifies(conn.get())) {
                changed = true;
                PQfreemem(n);
            }
            if (!changed)
                continue;
            // A migration sends many notifications; read the schema once they settle.
            timer.expires_after(std::chrono::milliseconds(150));
            co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            PQconsumeInput(conn.get());
            while (PGnotify *n = PQnotifies(conn.get()))
                PQfreemem(n);
            try {
                loadCatalog(conn.get());
            } catch (const std::exception &e) {
                Log::line("⚠️", "[GATEWAY]", e.what());
            }
        }
        socket.release();
    }
}

Admission Gateway::admit(const HttpRequest &head) const {
    Admission admission;
    const std::string &path = head.path;
    admission.bodyLimit = bodyLimit(head.method, path);
    const bool upload = (head.method == "POST" || head.method == "PUT") && under(path, "/storage/v1/object/") &&
                        !under(path, "/storage/v1/object/list/");
    if (upload && !_uploadFolder.empty())
        admission.bodyFolder = _uploadFolder;
    if (openRoute(head))
        return admission;
    const bool key = !trim(head.header("apikey")).empty() || head.queryValue("apikey");
    // storage and functions take the caller's bearer token alone, as the hosted service does
    const bool bearer =
        !trim(head.header("authorization")).empty() && (under(path, "/storage/v1/") || under(path, "/functions/v1/"));
    if (!key && !bearer)
        admission.refusal = noApiKey();
    else if (upload)
        admission.refusal = _storage.refusal(head);
    return admission;
}

// Uploads and function bodies may be larger than a REST body.
std::size_t Gateway::bodyLimit(std::string_view method, std::string_view path) const {
    if (path.rfind("/storage/v1/object/", 0) == 0 && (method == "POST" || method == "PUT"))
        return StorageService::kMaxUploadBytes;
    if (path.rfind("/functions/v1/", 0) == 0)
        return FunctionsService::kMaxBodyBytes;
    return _config.maxBodyBytes;
}

asio::awaitable<HttpResponse> Gateway::route(HttpRequest &request) {
    const std::string &path = request.path;
    auto under = [&](std::string_view prefix) {
        return path.rfind(prefix, 0) == 0;
    };
    if (path == "/health") {
        co_return HttpResponse::json(
            200, R"({"version":"orvanta-local","name":"GoTrue","description":"Orvanta local authentication"})");
    }
    if (under("/rest/v1/"))
        co_return co_await _rest.handle(request, std::string_view(path).substr(9));
    if (under("/auth/v1/"))
        co_return co_await _auth.handle(request, std::string_view(path).substr(9));
    if (under("/storage/v1/"))
        co_return co_await _storage.handle(request, std::string_view(path).substr(12));
    if (under("/functions/v1/"))
        co_return co_await _functions.handle(request, std::string_view(path).substr(14));
    co_return notFound();
}

} // namespace gateway
