#pragma once

#include "access_log.h"
#include "http_types.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gateway {

struct Config;

// Open connections counted in total and per peer address, so that one address cannot take all.
class ConnectionCounts final {
public:
    ConnectionCounts(std::size_t total, std::size_t perAddress) : _total(total), _perAddress(perAddress) {}

    enum class Refusal { None, Total, Address };

    // A place held until the slot is destroyed.
    class Slot final {
    public:
        Slot() = default;
        Slot(ConnectionCounts *counts, std::string address) : _counts(counts), _address(std::move(address)) {}
        Slot(Slot &&other) noexcept;
        Slot &operator=(Slot &&other) noexcept;
        ~Slot();
        explicit operator bool() const { return _counts != nullptr; }

    private:
        ConnectionCounts *_counts = nullptr;
        std::string _address;
    };

    // An empty slot when the address or the whole server is at its limit.
    Slot take(const std::string &address, Refusal *why = nullptr);
    std::size_t open() const;

private:
    void give(const std::string &address);

    std::size_t _total;
    std::size_t _perAddress;
    mutable std::mutex _mutex;
    std::size_t _open = 0;
    std::map<std::string, std::size_t> _byAddress;
};

// What happens to a request once its header is in: refused at once, before any of its body is
// read; or its body read whole into memory up to `bodyLimit`, or into a new file under
// `bodyFolder` when one is named (large uploads).
struct Admission {
    std::optional<HttpResponse> refusal;
    std::size_t bodyLimit = 0;
    std::string bodyFolder;
};

// HTTP/1.1 on one loopback port: keep-alive, header and body size limits, header, body and idle
// time-outs, caps on open connections in total and per address. Each request goes to the handler
// whole. Web sockets are counted apart from HTTP connections.
class HttpServer final {
public:
    using Handler = std::function<boost::asio::awaitable<HttpResponse>(HttpRequest &)>;
    // Sees each request's method, path, query and headers before its body.
    using Admit = std::function<Admission(const HttpRequest &head)>;

    // Takes over a connection that asks for an upgrade (a web socket): it answers the handshake and
    // owns the stream from then on.
    using UpgradeHandler = std::function<boost::asio::awaitable<void>(
        boost::beast::tcp_stream, boost::beast::http::request<boost::beast::http::string_body>, HttpRequest)>;

    HttpServer(boost::asio::io_context &io, const Config &config, Handler handler, Admit admit = {});
    // Connections are dealt out in turn to these contexts, each run by one thread, so that a request
    // never changes threads on its way; without any they stay on `io`.
    void setSessionContexts(std::vector<boost::asio::io_context *> contexts) { _sessionContexts = std::move(contexts); }
    void setUpgradeHandler(UpgradeHandler handler) { _upgrade = std::move(handler); }

    // Binds the configured loopback address; answers the port (useful when 0 asked for any).
    std::uint16_t listen();
    void start();
    void stop();

    const ConnectionCounts &connections() const { return _connections; }
    const ConnectionCounts &webSockets() const { return _webSockets; }

private:
    boost::asio::awaitable<void> acceptLoop();
    boost::asio::awaitable<void> session(boost::asio::ip::tcp::socket socket, ConnectionCounts::Slot slot,
                                         std::string remoteAddress);

    boost::asio::io_context &nextSessionContext();

    boost::asio::io_context &_io;
    std::vector<boost::asio::io_context *> _sessionContexts;
    std::size_t _nextSession = 0;
    const Config &_config;
    Handler _handler;
    Admit _admit;
    UpgradeHandler _upgrade;
    boost::asio::ip::tcp::acceptor _acceptor;
    ConnectionCounts _connections;
    ConnectionCounts _webSockets;
    std::unique_ptr<AccessLog> _accessLog; // when the settings ask for one
};

} // namespace gateway
