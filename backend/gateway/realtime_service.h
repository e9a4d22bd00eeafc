#pragma once

#include "http_types.h"
#include "realtime_hub.h"
#include "request_context.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace gateway {

struct Config;
class PgPool;
class CatalogCache;
class Catalog;

namespace realtime {
class ChangeFeed;
class Connection;
} // namespace realtime

struct RealtimeLimits {
    std::size_t maxQueuedFrames = 4096;
    std::size_t maxQueuedBytes = 16 * 1024 * 1024;
    std::size_t maxChannels = 100;
    std::size_t maxBindings = 100;
    // Clients send a heartbeat every 25 s or so; a connection silent for longer is gone.
    std::chrono::seconds idleTimeout{60};
};

// The realtime socket under /realtime/v1/websocket: the hosted service's Phoenix channel protocol
// (serializers 1.0.0 and 2.0.0, as the address's vsn asks) with change feeds of published tables,
// broadcast and presence.
//
// Tokens are checked as the REST interface checks them: the apikey of the address when the socket
// opens, each channel's access_token when it joins and whenever the client renews it. A channel
// whose token expires is closed. A change reaches a channel only when the channel's role and
// claims may select the row (read again in Postgres under them) and one of its filters matches.
class RealtimeService final {
public:
    RealtimeService(boost::asio::io_context &io, const Config &config, PgPool &pool, CatalogCache &catalog,
                    RealtimeLimits limits = {});
    ~RealtimeService();

    // Starts listening for changes.
    void start();
    // Closes every socket and stops listening.
    void stop();

    // Takes over an upgrade request: refuses it with an HTTP answer or runs the socket.
    boost::asio::awaitable<void> serve(boost::beast::tcp_stream stream,
                                       boost::beast::http::request<boost::beast::http::string_body> head,
                                       HttpRequest request);

    // For the connections.
    const Config &config() const { return _config; }
    const RealtimeLimits &limits() const { return _limits; }
    realtime::Hub &hub() { return _hub; }
    CatalogCache &catalog() { return _catalog; }
    // The claims of a channel: throws ApiError 401 as the REST interface does.
    RequestContext contextFor(const std::string &apikey, const std::string &accessToken) const;
    // Checks change bindings against the catalogue and the caller's table privileges; answers the
    // reason when one is refused.
    boost::asio::awaitable<std::optional<std::string>> checkBindings(const RequestContext &ctx,
                                                                     const std::vector<realtime::Binding> &bindings);

private:
    void forget(std::uint64_t id);
    // Reads the exposed schema again into the catalogue REST shares; answers the new one.
    boost::asio::awaitable<std::shared_ptr<const Catalog>> reloadCatalog();

    boost::asio::io_context &_io;
    const Config &_config;
    PgPool &_pool;
    CatalogCache &_catalog;
    RealtimeLimits _limits;
    realtime::Hub _hub;
    std::unique_ptr<realtime::ChangeFeed> _changes;
    std::mutex _mutex;
    std::map<std::uint64_t, std::weak_ptr<realtime::Connection>> _connections;
    std::atomic<std::uint64_t> _nextId{1};
    std::atomic<std::chrono::steady_clock::rep> _lastReload{0};
    bool _stopping = false;
};

} // namespace gateway
