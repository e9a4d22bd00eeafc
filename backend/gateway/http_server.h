#pragma once

#include "http_types.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace gateway {

struct Config;

// HTTP/1.1 on one loopback port: keep-alive, header and body size limits, read and idle
// time-outs, a cap on open connections. Each request goes to the handler whole.
class HttpServer final {
public:
    using Handler = std::function<boost::asio::awaitable<HttpResponse>(HttpRequest &)>;
    // The largest body a route accepts; the default is the configured limit.
    using BodyLimit = std::function<std::size_t(std::string_view method, std::string_view path)>;

    // Takes over a connection that asks for an upgrade (a web socket): it answers the handshake and
    // owns the stream from then on.
    using UpgradeHandler = std::function<boost::asio::awaitable<void>(
        boost::beast::tcp_stream, boost::beast::http::request<boost::beast::http::string_body>, HttpRequest)>;

    HttpServer(boost::asio::io_context &io, const Config &config, Handler handler, BodyLimit bodyLimit = {});
    // Connections are dealt out in turn to these contexts, each run by one thread, so that a request
    // never changes threads on its way; without any they stay on `io`.
    void setSessionContexts(std::vector<boost::asio::io_context *> contexts) { _sessionContexts = std::move(contexts); }
    void setUpgradeHandler(UpgradeHandler handler) { _upgrade = std::move(handler); }

    // Binds the configured loopback address; answers the port (useful when 0 asked for any).
    std::uint16_t listen();
    void start();
    void stop();

private:
    boost::asio::awaitable<void> acceptLoop();
    boost::asio::awaitable<void> session(boost::asio::ip::tcp::socket socket);

    boost::asio::io_context &nextSessionContext();

    boost::asio::io_context &_io;
    std::vector<boost::asio::io_context *> _sessionContexts;
    std::size_t _nextSession = 0;
    const Config &_config;
    Handler _handler;
    BodyLimit _bodyLimit;
    UpgradeHandler _upgrade;
    boost::asio::ip::tcp::acceptor _acceptor;
    std::atomic<std::size_t> _connections{0};
};

} // namespace gateway
