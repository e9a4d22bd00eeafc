#pragma once

#include "http_types.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace gateway {

struct Config;
class ForwardingService;

// The server function market-stream: a web socket that relays the quotes service's trade stream
// to the signed-in members who watch, through one upstream connection that holds the server's
// token. A watcher speaks the service's own protocol ({"type":"subscribe","symbol":S}, and
// "unsubscribe"); the relay subscribes upstream to the union of the watchers' symbols and hands
// each watcher only the trades of its symbols, in the service's "trade" messages. The upstream
// connection opens with the first watcher, is retried every 5 s while anyone watches, and closes
// with the last. When an open upstream connection is lost, the watchers' sockets close too, so that
// they see the loss as they would the service's own and connect again. Upstream messages are
// size-capped; a watcher that cannot keep up is dropped.
class MarketStream final {
public:
    MarketStream(boost::asio::io_context &io, const Config &config, ForwardingService &forwarding);
    ~MarketStream();

    // Takes over an upgrade request to /functions/v1/market-stream: refuses it with an HTTP answer
    // (no member signed in, too many calls, not configured) or runs the watcher's socket.
    boost::asio::awaitable<void> serve(boost::beast::tcp_stream stream,
                                       boost::beast::http::request<boost::beast::http::string_body> head,
                                       HttpRequest request);
    void stop();

    static constexpr std::size_t kMaxSymbolsPerWatcher = 100;
    static constexpr std::size_t kMaxQueuedFrames = 2000;

private:
    class Watcher;
    struct Link;

    void subscribe(const std::shared_ptr<Watcher> &watcher, const std::string &symbol);
    void unsubscribe(const std::shared_ptr<Watcher> &watcher, const std::string &symbol);
    void leave(const std::shared_ptr<Watcher> &watcher);
    // After the upstream connection was lost.
    void dropWatchers();
    // Starts the upstream loop when someone watches and none runs.
    void ensureUpstream();
    // Sends the queued subscription changes upstream (posted to the strand).
    void wakeUpstream();
    // One upstream message: trades go to the watchers of their symbols.
    void relay(const std::string &text);
    boost::asio::awaitable<void> upstreamLoop();
    template <class WebSocket>
    boost::asio::awaitable<void> runUpstream(std::shared_ptr<WebSocket> socket);
    boost::asio::awaitable<void> drain(std::shared_ptr<Link> link);

    boost::asio::io_context &_io;
    boost::asio::strand<boost::asio::io_context::executor_type> _strand;
    const Config &_config;
    ForwardingService &_forwarding;

    std::mutex _mutex; // the watchers, the symbols and the queue, from any thread
    std::map<std::uint64_t, std::shared_ptr<Watcher>> _watchers;
    std::map<std::string, int> _symbols; // watchers per symbol
    std::deque<std::string> _toUpstream;
    bool _upstreamRunning = false;
    bool _stopping = false;
    std::atomic<std::uint64_t> _nextId{1};

    // On the strand only.
    std::shared_ptr<Link> _link;
    std::unique_ptr<boost::asio::steady_timer> _retry;
};

} // namespace gateway
