#include "http_server.h"

#include "api_error.h"
#include "config.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <array>
#include <chrono>
#include <limits>
#include <iostream>
#include <sstream>

namespace gateway {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kWriteTimeout = std::chrono::seconds(60);
constexpr auto kDrainTimeout = std::chrono::seconds(2);
constexpr std::size_t kDrainLimit = 64 * 1024 * 1024;

struct ConnectionCount {
    std::atomic<std::size_t> &count;
    ~ConnectionCount() { --count; }
};

HttpResponse errorBody(int status, const std::string &message) {
    return toHttp(ApiError(status, "PGRST000", message));
}

http::response<http::string_body> toBeast(HttpResponse &&r, unsigned version, bool keepAlive, bool head) {
    http::response<http::string_body> out{static_cast<http::status>(r.status), version};
    for (auto &[k, v] : r.headers)
        out.set(k, v);
    out.keep_alive(keepAlive);
    if (!head)
        out.body() = std::move(r.body);
    out.prepare_payload();
    return out;
}

void addCors(HttpResponse &r, const HttpRequest &req) {
    if (!req.hasHeader("origin"))
        return;
    r.setHeader("Access-Control-Allow-Origin", "*");
    r.setHeader("Access-Control-Expose-Headers", "Content-Range, Content-Location, Preference-Applied, Range-Unit");
}

HttpResponse preflight(const HttpRequest &req) {
    HttpResponse r;
    r.status = 204;
    r.setHeader("Access-Control-Allow-Origin", "*");
    r.setHeader("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
    const auto asked = req.header("access-control-request-headers");
    r.setHeader("Access-Control-Allow-Headers",
                asked.empty() ? std::string("authorization, apikey, content-type, prefer, range, accept, "
                                            "accept-profile, content-profile, x-client-info, x-upsert")
                              : std::string(asked));
    r.setHeader("Access-Control-Max-Age", "86400");
    return r;
}

} // namespace

HttpServer::HttpServer(asio::io_context &io, const Config &config, Handler handler, BodyLimit bodyLimit)
    : _io(io)
    , _config(config)
    , _handler(std::move(handler))
    , _bodyLimit(std::move(bodyLimit))
    , _acceptor(io) {}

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
    for (;;) {
        boost::system::error_code ec;
        tcp::socket socket(asio::make_strand(nextSessionContext()));
        co_await _acceptor.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
        if (ec == asio::error::operation_aborted || !_acceptor.is_open())
            co_return;
        if (ec)
            continue;
        if (_connections.load() >= _config.maxConnections) {
            socket.close(ec);
            continue;
        }
        ++_connections;
        // answers are written whole; Nagle would only hold back the last segment of a large one
        socket.set_option(tcp::no_delay(true), ec);
        auto executor = socket.get_executor();
        asio::co_spawn(executor, session(std::move(socket)), [](std::exception_ptr e) {
            if (!e)
                return;
            try {
                std::rethrow_exception(e);
            } catch (const std::exception &ex) {
                std::cerr << "⚠️ [GATEWAY] connection ended by an error: " << ex.what() << std::endl;
            }
        });
    }
}

asio::awaitable<void> HttpServer::session(tcp::socket socket) {
    ConnectionCount guard{_connections};
    boost::system::error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    const std::string remoteAddress = ec ? std::string() : remote.address().to_string();
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    bool first = true;
    // set when we answer before reading the whole request: the rest is drained so the answer is not lost to a reset
    bool drain = false;

    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(_config.maxHeaderBytes));
        // the limit depends on the route, known once the header is in
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        stream.expires_after(first ? _config.readTimeout : _config.idleTimeout);
        first = false;
        co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            if (ec == http::error::header_limit) {
                auto r = toBeast(errorBody(431, "Request header fields too large"), 11, false, false);
                stream.expires_after(kWriteTimeout);
                co_await http::async_write(stream, r, asio::redirect_error(asio::use_awaitable, ec));
                drain = true;
            } else if (ec != http::error::end_of_stream && ec != beast::error::timeout &&
                       ec != asio::error::connection_reset && ec != asio::error::eof) {
                auto r = toBeast(errorBody(400, "Malformed HTTP request"), 11, false, false);
                stream.expires_after(kWriteTimeout);
                co_await http::async_write(stream, r, asio::redirect_error(asio::use_awaitable, ec));
                drain = true;
            }
            break;
        }

        const auto &head = parser.get();
        const std::string target(head.target());
        const std::string rawPath = target.substr(0, target.find('?'));
        const std::string method(head.method_string());
        const std::size_t limit = _bodyLimit ? _bodyLimit(method, rawPath) : _config.maxBodyBytes;
        parser.body_limit(limit);
        const auto declared = parser.content_length();
        if (declared && *declared > limit) {
            auto r = toBeast(errorBody(413, "Payload too large"), head.version(), false, false);
            stream.expires_after(kWriteTimeout);
            co_await http::async_write(stream, r, asio::redirect_error(asio::use_awaitable, ec));
            drain = true;
            break;
        }
        if (!parser.is_done()) {
            if (beast::iequals(head[http::field::expect], "100-continue")) {
                http::response<http::empty_body> cont{http::status::continue_, head.version()};
                stream.expires_after(kWriteTimeout);
                co_await http::async_write(stream, cont, asio::redirect_error(asio::use_awaitable, ec));
                if (ec)
                    break;
            }
            stream.expires_after(_config.readTimeout);
            co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                if (ec == http::error::body_limit) {
                    auto r = toBeast(errorBody(413, "Payload too large"), 11, false, false);
                    stream.expires_after(kWriteTimeout);
                    co_await http::async_write(stream, r, asio::redirect_error(asio::use_awaitable, ec));
                    drain = true;
                }
                break;
            }
        }

        const auto started = std::chrono::steady_clock::now();
        auto message = parser.release();
        const bool upgrade = beast::websocket::is_upgrade(message);
        const bool keepAlive = message.keep_alive();
        const unsigned version = message.version();
        HttpRequest request;
        request.method = method;
        request.remoteAddress = remoteAddress;
        for (const auto &field : message)
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        request.body = std::move(message.body());

        HttpResponse response;
        const auto decodedPath = percentDecode(rawPath, false);
        auto query = parseQueryString(std::string_view(target).substr(std::min(target.size(), rawPath.size() + 1)));
        if (!decodedPath || !query || decodedPath->find('\0') != std::string::npos) {
            response = toHttp(ApiError::badQuery("The request URL is malformed"));
        } else if (method == "OPTIONS") {
            response = preflight(request);
        } else if (upgrade && _upgrade) {
            request.path = *decodedPath;
            request.rawPath = rawPath;
            request.query = std::move(*query);
            co_await _upgrade(std::move(stream), std::move(message), std::move(request));
            co_return;
        } else {
            request.path = *decodedPath;
            request.rawPath = rawPath;
            request.query = std::move(*query);
            try {
                response = co_await _handler(request);
            } catch (const ApiError &e) {
                response = toHttp(e);
            } catch (const std::exception &e) {
                std::cerr << "❌ [GATEWAY] " << method << " " << rawPath << " failed: " << e.what() << std::endl;
                response = toHttp(ApiError(500, "PGRST000", "Internal server error"));
            }
            addCors(response, request);
        }
        if (_config.accessLog) {
            const auto ms = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                                   started)
                                .count() /
                            1000.0;
            // one write per line: the stream is unbuffered and each piece would be its own system call
            std::ostringstream line;
            line << method << " " << rawPath << " " << response.status << " " << ms << "ms\n";
            std::cerr << line.str();
        }
        auto out = toBeast(std::move(response), version, keepAlive, method == "HEAD");
        stream.expires_after(kWriteTimeout);
        co_await http::async_write(stream, out, asio::redirect_error(asio::use_awaitable, ec));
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
            const auto n = co_await stream.async_read_some(asio::buffer(sink),
                                                           asio::redirect_error(asio::use_awaitable, ec));
            if (ec)
                break;
            drained += n;
        }
    }
}

} // namespace gateway
