#include "http_server.h"

#include "api_error.h"
#include "config.h"
#include "jwt.h"
#include "log.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>

namespace gateway {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kWriteTimeout = std::chrono::seconds(60);
constexpr auto kDrainTimeout = std::chrono::seconds(2);
constexpr std::size_t kDrainLimit = 64 * 1024 * 1024;

HttpResponse errorBody(int status, const std::string &message) {
    return toHttp(ApiError(status, "PGRST000", message));
}

std::array<asio::const_buffer, 2> answerBuffers(const Answer &a) {
    return {asio::buffer(a.head), asio::buffer(a.body)};
}

bool allowedOrigin(const Config &config, std::string_view origin) {
    return !origin.empty() &&
           std::find(config.corsOrigins.begin(), config.corsOrigins.end(), origin) != config.corsOrigins.end();
}

// Only the origins the settings name may read answers in a browser; the desktop app needs none.
void addCors(HttpResponse &r, const HttpRequest &req, const Config &config) {
    const auto origin = req.header("origin");
    if (!allowedOrigin(config, origin))
        return;
    r.setHeader("Access-Control-Allow-Origin", std::string(origin));
    r.setHeader("Vary", "Origin");
    r.setHeader("Access-Control-Expose-Headers", "Content-Range, Content-Location, Preference-Applied, Range-Unit");
}

HttpResponse preflight(const HttpRequest &req, const Config &config) {
    const auto origin = req.header("origin");
    if (!allowedOrigin(config, origin))
        return HttpResponse::json(403, R"({"message":"Origin not allowed"})");
    HttpResponse r;
    r.status = 204;
    r.setHeader("Access-Control-Allow-Origin", std::string(origin));
    r.setHeader("Vary", "Origin");
    r.setHeader("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
    const auto asked = req.header("access-control-request-headers");
    r.setHeader("Access-Control-Allow-Headers",
                asked.empty() ? std::string("authorization, apikey, content-type, prefer, range, accept, "
                                            "accept-profile, content-profile, x-client-info, x-upsert")
                              : std::string(asked));
    r.setHeader("Access-Control-Max-Age", "86400");
    return r;
}

HttpResponse tooMany(ConnectionCounts::Refusal why, const char *what) {
    if (why == ConnectionCounts::Refusal::Address)
        return HttpResponse::json(429, std::string(R"({"message":"Too many )") + what + R"( from one address"})");
    return HttpResponse::json(503, std::string(R"({"message":"Too many )") + what + R"( open"})");
}

// Answers a connection over the cap without giving it a session: one small write that the empty
// send buffer of a new socket takes at once, then close.
void refuseConnection(tcp::socket &socket, ConnectionCounts::Refusal why) {
    boost::system::error_code ec;
    const Answer answer = toAnswer(tooMany(why, "connections"), 11, false, false);
    const std::string bytes = answer.head + answer.body;
    socket.non_blocking(true, ec);
    socket.send(asio::buffer(bytes), 0, ec);
    socket.shutdown(tcp::socket::shutdown_send, ec);
    socket.close(ec);
}

// The file an upload's body is read into; removed with the request unless the handler moved it.
struct SpooledBody {
    std::string path;
    SpooledBody() = default;
    SpooledBody(const SpooledBody &) = delete;
    SpooledBody &operator=(const SpooledBody &) = delete;
    ~SpooledBody() {
        if (!path.empty())
            ::unlink(path.c_str());
    }
};

// Reads the rest of a request whose header is in, after a 100 Continue when the client waits for one.
template <class Body>
asio::awaitable<boost::system::error_code> readBody(beast::tcp_stream &stream, beast::flat_buffer &buffer,
                                                    http::request_parser<Body> &parser, std::chrono::seconds timeout) {
    boost::system::error_code ec;
    if (parser.is_done())
        co_return ec;
    const auto &head = parser.get();
    if (beast::iequals(head[http::field::expect], "100-continue")) {
        http::response<http::empty_body> cont{http::status::continue_, head.version()};
        stream.expires_after(kWriteTimeout);
        co_await http::async_write(stream, cont, asio::redirect_error(asio::use_awaitable, ec));
        if (ec)
            co_return ec;
    }
    stream.expires_after(timeout);
    co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    co_return ec;
}

} // namespace

ConnectionCounts::Slot::Slot(Slot &&other) noexcept
    : _counts(std::exchange(other._counts, nullptr)), _address(std::move(other._address)) {}

ConnectionCounts::Slot &ConnectionCounts::Slot::operator=(Slot &&other) noexcept {
    if (this != &other) {
        if (_counts)
            _counts->give(_address);
        _counts = std::exchange(other._counts, nullptr);
        _address = std::move(other._address);
    }
    return *this;
}

ConnectionCounts::Slot::~Slot() {
    if (_counts)
        _counts->give(_address);
}

ConnectionCounts::Slot ConnectionCounts::take(const std::string &address, Refusal *why) {
    std::lock_guard lock(_mutex);
    Refusal refusal = Refusal::None;
    auto &mine = _byAddress[address];
    if (_open >= _total)
        refusal = Refusal::Total;
    else if (mine >= _perAddress)
        refusal = Refusal::Address;
    if (why)
        *why = refusal;
    if (refusal != Refusal::None) {
        if (mine == 0)
            _byAddress.erase(address);
        return {};
    }
    ++mine;
    ++_open;
    return Slot(this, address);
}

void ConnectionCounts::give(const std::string &address) {
    std::lock_guard lock(_mutex);
    --_open;
    auto it = _byAddress.find(address);
    if (it != _byAddress.end() && --it->second == 0)
        _byAddress.erase(it);
}

std::size_t ConnectionCounts::open() const {
    std::lock_guard lock(_mutex);
    return _open;
}

HttpServer::HttpServer(asio::io_context &io, const Config &config, Handler handler, Admit admit)
    : _io(io)
    , _config(config)
    , _handler(std::move(handler))
    , _admit(std::move(admit))
    , _acceptor(io)
    , _connections(config.maxConnections, config.maxConnectionsPerAddress)
    , _webSockets(config.maxWebSockets, config.maxWebSocketsPerAddress)
    , _accessLog(config.accessLog ? std::make_unique<AccessLog>() : nullptr) {}

std::uint16_t HttpServer::listen() {
    const std::string host = _config.listenHost == "localhost" ? "127.0.0.1" : _config.listenHost;
    const auto address = asio::ip::make_address(host);
    if (!address.is_loopback())
        throw std::runtime_error("the gateway listens on loopback only");
    tcp::endpoint endpoint(address, _config.port);
    _acceptor.open(endpoint.protocol());
    _acceptor.set_option(asio::socket_base::reuse_address(true));
    _acceptor.bind(endpoint);
    _acceptor.listen(asio::socket_base::max_listen_connections);
    return _acceptor.local_endpoint().port();
}

void HttpServer::start() {
    asio::co_spawn(asio::make_strand(_io), acceptLoop(), asio::detached);
}

void HttpServer::stop() {
    boost::system::error_code ec;
    _acceptor.close(ec);
}

asio::io_context &HttpServer::nextSessionContext() {
    if (_sessionContexts.empty())
        return _io;
    return *_sessionContexts[_nextSession++ % _sessionContexts.size()];
}

asio::awaitable<void> HttpServer::acceptLoop() {
    asio::steady_timer pause(co_await asio::this_coro::executor);
    for (;;) {
        boost::system::error_code ec;
        // A session context is run by one thread, which orders its handlers already; a strand
        // would only add a heap-held executor copied at every step of the request.
        tcp::socket socket = _sessionContexts.empty() ? tcp::socket(asio::make_strand(_io))
                                                      : tcp::socket(nextSessionContext().get_executor());
        co_await _acceptor.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
        if (ec == asio::error::operation_aborted || !_acceptor.is_open())
            co_return;
        if (ec) {
            // out of descriptors, say: the same error would come back at once, so wait a little
            pause.expires_after(std::chrono::milliseconds(50));
            co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            continue;
        }
        const auto remote = socket.remote_endpoint(ec);
        std::string address = ec ? std::string() : remote.address().to_string();
        ConnectionCounts::Refusal why = ConnectionCounts::Refusal::None;
        auto slot = _connections.take(address, &why);
        if (!slot) {
            refuseConnection(socket, why);
            continue;
        }
        // answers are written whole; Nagle would only hold back the last segment of a large one
        socket.set_option(tcp::no_delay(true), ec);
        auto executor = socket.get_executor();
        asio::co_spawn(executor, session(std::move(socket), std::move(slot), std::move(address)),
                       [](std::exception_ptr e) {
                           if (!e)
                               return;
                           try {
                               std::rethrow_exception(e);
                           } catch (const std::exception &ex) {
                               Log::line("⚠️", "[GATEWAY]",
                                         std::string("connection ended by an error: ") + ex.what());
                           }
                       });
    }
}

asio::awaitable<void> HttpServer::session(tcp::socket socket, ConnectionCounts::Slot slot, std::string remoteAddress) {
    boost::system::error_code ec;
    const unsigned short remotePort = socket.remote_endpoint(ec).port();
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    bool first = true;
    // set when we answer before reading the whole request: the rest is drained so the answer is not lost to a reset
    bool drain = false;

    // An answer that ends the connection; what the client still sends is drained.
    auto refuse = [&](HttpResponse response, unsigned version) -> asio::awaitable<void> {
        const Answer r = toAnswer(std::move(response), version, false, false);
        stream.expires_after(kWriteTimeout);
        co_await asio::async_write(stream, answerBuffers(r), asio::redirect_error(asio::use_awaitable, ec));
        drain = true;
    };

    for (;;) {
        http::request_parser<http::empty_body> headParser;
        headParser.header_limit(static_cast<std::uint32_t>(_config.maxHeaderBytes));
        // the limit depends on the route, known once the header is in
        headParser.body_limit(std::numeric_limits<std::uint64_t>::max());
        // a keep-alive connection waits for its next request only briefly
        stream.expires_after(first ? _config.headerTimeout : _config.idleTimeout);
        first = false;
        co_await http::async_read_header(stream, buffer, headParser, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            if (ec == http::error::header_limit)
                co_await refuse(errorBody(431, "Request header fields too large"), 11);
            else if (ec != http::error::end_of_stream && ec != beast::error::timeout &&
                     ec != asio::error::connection_reset && ec != asio::error::eof)
                co_await refuse(errorBody(400, "Malformed HTTP request"), 11);
            break;
        }

        const auto &head = headParser.get();
        const unsigned version = head.version();
        const std::string target(head.target());
        const std::string rawPath = target.substr(0, target.find('?'));
        HttpRequest request;
        request.method = std::string(head.method_string());
        request.remoteAddress = remoteAddress;
        request.remotePort = remotePort;
        request.rawPath = rawPath;
        request.headers.reserve(static_cast<std::size_t>(std::distance(head.begin(), head.end())));
        for (const auto &field : head)
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        const auto decodedPath = percentDecode(rawPath, false);
        auto query = parseQueryString(std::string_view(target).substr(std::min(target.size(), rawPath.size() + 1)));
        if (!decodedPath || !query || decodedPath->find('\0') != std::string::npos) {
            co_await refuse(toHttp(ApiError::badQuery("The request URL is malformed")), version);
            break;
        }
        request.path = *decodedPath;
        request.query = std::move(*query);
        const bool upgrade = beast::websocket::is_upgrade(head);
        const bool keepAlive = head.keep_alive();

        // Keys, tokens and the declared length are checked before any of the body is read.
        Admission admission{std::nullopt, _config.maxBodyBytes, {}};
        if (request.method == "OPTIONS")
            admission.refusal = preflight(request, _config);
        else if (_admit)
            admission = _admit(request);
        if (!admission.refusal) {
            const auto declared = headParser.content_length();
            if (declared && *declared > admission.bodyLimit)
                admission.refusal = errorBody(413, "Payload too large");
        }
        if (admission.refusal) {
            addCors(*admission.refusal, request, _config);
            if (!headParser.is_done() || !keepAlive) {
                co_await refuse(std::move(*admission.refusal), version);
                break;
            }
            const Answer out = toAnswer(std::move(*admission.refusal), version, true, request.method == "HEAD");
            stream.expires_after(kWriteTimeout);
            co_await asio::async_write(stream, answerBuffers(out), asio::redirect_error(asio::use_awaitable, ec));
            if (ec)
                break;
            continue;
        }

        SpooledBody spooled;
        std::optional<http::request<http::string_body>> message;
        if (!admission.bodyFolder.empty() && !headParser.is_done()) {
            http::request_parser<http::file_body> parser{std::move(headParser)};
            parser.body_limit(admission.bodyLimit);
            spooled.path = admission.bodyFolder + "/.upload-" + randomHex(12);
            const int fd = ::open(spooled.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                spooled.path.clear();
                co_await refuse(errorBody(500, "Cannot store the request body"), version);
                break;
            }
            beast::file file;
            file.native_handle(fd);
            parser.get().body().reset(std::move(file), ec);
            if (!ec)
                ec = co_await readBody(stream, buffer, parser, _config.bodyTimeout);
            parser.get().body().close();
            if (ec) {
                if (ec == http::error::body_limit)
                    co_await refuse(errorBody(413, "Payload too large"), version);
                break;
            }
            request.bodyFile = spooled.path;
        } else {
            http::request_parser<http::string_body> parser{std::move(headParser)};
            parser.body_limit(admission.bodyLimit);
            ec = co_await readBody(stream, buffer, parser, _config.bodyTimeout);
            if (ec) {
                if (ec == http::error::body_limit)
                    co_await refuse(errorBody(413, "Payload too large"), version);
                break;
            }
            message = parser.release();
            request.body = std::move(message->body());
        }

        if (upgrade && _upgrade && message) {
            // A web socket leaves the HTTP connections' count for the web sockets' own.
            ConnectionCounts::Refusal why = ConnectionCounts::Refusal::None;
            auto socketSlot = _webSockets.take(remoteAddress, &why);
            if (!socketSlot) {
                co_await refuse(tooMany(why, "web sockets"), version);
                break;
            }
            slot = std::move(socketSlot);
            co_await _upgrade(std::move(stream), std::move(*message), std::move(request));
            co_return;
        }

        const auto started = std::chrono::steady_clock::now();
        HttpResponse response;
        try {
            response = co_await _handler(request);
        } catch (const ApiError &e) {
            response = toHttp(e);
        } catch (const std::exception &e) {
            Log::line("❌", "[GATEWAY]", request.method + " " + rawPath + " failed: " + e.what());
            response = toHttp(ApiError(500, "PGRST000", "Internal server error"));
        }
        addCors(response, request, _config);
        if (_accessLog) {
            const auto us =
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
                    .count();
            _accessLog->write(Log::redact(accessLine(request.method, rawPath, response.status, us)));
        }
        const Answer out = toAnswer(std::move(response), version, keepAlive, request.method == "HEAD");
        stream.expires_after(kWriteTimeout);
        co_await asio::async_write(stream, answerBuffers(out), asio::redirect_error(asio::use_awaitable, ec));
        if (ec || !keepAlive)
            break;
    }
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (drain && !ec) {
        // closing with unread bytes would reset the connection and the peer could lose the answer
        std::array<char, 16 * 1024> sink{};
        std::size_t drained = 0;
        stream.expires_after(kDrainTimeout);
        while (drained < kDrainLimit) {
            const auto n =
                co_await stream.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
            if (ec)
                break;
            drained += n;
        }
    }
}

} // namespace gateway
