#include "market_stream.h"

#include "api_error.h"
#include "config.h"
#include "forwarding_service.h"
#include "json_body.h"
#include "outside_client.h"
#include "request_context.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <nlohmann/json.hpp>
#include <openssl/ssl.h>

#include <iostream>
#include <regex>
#include <set>

namespace gateway {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kReconnect = std::chrono::seconds(5);
constexpr auto kConnectTimeout = std::chrono::seconds(10);

bool validSymbol(const std::string &s) {
    static const std::regex pattern("[A-Za-z0-9:._-]{1,40}");
    return std::regex_match(s, pattern);
}

std::string subscription(const char *type, const std::string &symbol) {
    return nlohmann::json{{"type", type}, {"symbol", symbol}}.dump();
}

} // namespace

class MarketStream::Watcher final : public std::enable_shared_from_this<Watcher> {
public:
    using Socket = websocket::stream<beast::tcp_stream>;

    Watcher(Socket socket, std::uint64_t id) : socket(std::move(socket)), id(id) {}

    // From any thread: queued on the socket's own thread.
    void send(std::string text) {
        asio::post(socket.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
            if (self->closed)
                return;
            if (self->out.size() >= kMaxQueuedFrames) {
                self->closeNow();
                return;
            }
            self->out.push_back(std::move(text));
            if (!self->writing) {
                self->writing = true;
                asio::co_spawn(self->socket.get_executor(), self->writeLoop(), asio::detached);
            }
        });
    }
    void drop() {
        asio::post(socket.get_executor(), [self = shared_from_this()] { self->closeNow(); });
    }

    Socket socket;
    const std::uint64_t id;
    std::set<std::string> symbols; // under MarketStream::_mutex

private:
    void closeNow() {
        closed = true;
        out.clear();
        boost::system::error_code ec;
        beast::get_lowest_layer(socket).socket().close(ec);
    }
    asio::awaitable<void> writeLoop() {
        auto self = shared_from_this();
        while (!closed && !out.empty()) {
            std::string text = std::move(out.front());
            out.pop_front();
            boost::system::error_code ec;
            socket.text(true);
            co_await socket.async_write(asio::buffer(text), asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                closeNow();
                break;
            }
        }
        writing = false;
    }

    std::deque<std::string> out;
    bool writing = false;
    bool closed = false;
};

// The upstream connection while it is open: how to write to it and how to end it.
struct MarketStream::Link {
    std::function<asio::awaitable<bool>(std::string)> write;
    std::function<void()> close;
    bool writing = false;
};

MarketStream::MarketStream(asio::io_context &io, const Config &config, ForwardingService &forwarding)
    : _io(io), _strand(asio::make_strand(io)), _config(config), _forwarding(forwarding) {}

MarketStream::~MarketStream() = default;

void MarketStream::stop() {
    std::vector<std::shared_ptr<Watcher>> open;
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        for (auto &[id, w] : _watchers)
            open.push_back(w);
    }
    for (auto &w : open)
        w->drop();
    asio::post(_strand, [this] {
        if (_link)
            _link->close();
        if (_retry)
            _retry->cancel();
    });
}

asio::awaitable<void> MarketStream::serve(beast::tcp_stream stream, http::request<http::string_body> head,
                                          HttpRequest request) {
    auto refuse = [&](HttpResponse answer) -> asio::awaitable<void> {
        http::response<http::string_body> res{static_cast<http::status>(answer.status), head.version()};
        res.set(http::field::content_type, "application/json");
        for (const auto &[name, value] : answer.headers)
            res.set(name, value);
        res.body() = std::move(answer.body);
        res.keep_alive(false);
        res.prepare_payload();
        stream.expires_after(std::chrono::seconds(30));
        boost::system::error_code ec;
        co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
        stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    };
    RequestContext ctx;
    std::optional<std::string> invalid;
    try {
        ctx = authenticate(request, _config);
    } catch (const ApiError &e) {
        invalid = std::string("Invalid JWT: ") + e.what();
    }
    if (invalid) {
        co_await refuse(functionFailure(401, "UNAUTHORIZED_INVALID_JWT_FORMAT", *invalid));
        co_return;
    }
    if (!ctx.authenticated()) {
        co_await refuse(
            functionFailure(401, "SIGN_IN_REQUIRED", "The trading sandbox's market data needs a signed-in member"));
        co_return;
    }
    if (auto refused = _forwarding.throttle(ctx, request)) {
        co_await refuse(std::move(*refused));
        co_return;
    }
    if (!OutsideAddress::parse(_config.quotesWsUrl, true) || _config.quotesToken.empty()) {
        co_await refuse(functionFailure(503, "NOT_CONFIGURED", "The quotes service is not configured on this server"));
        co_return;
    }

    Watcher::Socket socket(std::move(stream));
    beast::get_lowest_layer(socket).expires_never();
    websocket::stream_base::timeout timeout;
    timeout.handshake_timeout = std::chrono::seconds(30);
    timeout.idle_timeout = std::chrono::seconds(90);
    timeout.keep_alive_pings = true;
    socket.set_option(timeout);
    socket.read_message_max(4096);
    socket.auto_fragment(false);
    boost::system::error_code ec;
    co_await socket.async_accept(head, asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
        co_return;

    auto watcher = std::make_shared<Watcher>(std::move(socket), _nextId++);
    {
        std::lock_guard lock(_mutex);
        if (_stopping)
            co_return;
        _watchers[watcher->id] = watcher;
    }
    beast::flat_buffer buffer;
    for (;;) {
        co_await watcher->socket.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
        if (ec)
            break;
        const std::string text = beast::buffers_to_string(buffer.data());
        buffer.consume(buffer.size());
        const auto parsed = parseJson(text);
        if (!parsed.ok() || !parsed.value.is_object())
            continue;
        const auto &message = parsed.value;
        const auto type = message.value("type", nlohmann::json()).is_string() ? message["type"].get<std::string>()
                                                                             : std::string();
        const auto symbol = message.contains("symbol") && message["symbol"].is_string()
                                ? message["symbol"].get<std::string>()
                                : std::string();
        if (type == "subscribe" && validSymbol(symbol))
            subscribe(watcher, symbol);
        else if (type == "unsubscribe" && validSymbol(symbol))
            unsubscribe(watcher, symbol);
        // pings and anything else keep the socket alive and do nothing more
    }
    leave(watcher);
}

void MarketStream::dropWatchers() {
    // The watchers see the loss as they would the service's own, and connect again.
    std::vector<std::shared_ptr<Watcher>> open;
    {
        std::lock_guard lock(_mutex);
        if (_stopping)
            return;
        for (auto &[id, w] : _watchers)
            open.push_back(w);
    }
    for (auto &w : open)
        w->drop();
}

void MarketStream::subscribe(const std::shared_ptr<Watcher> &watcher, const std::string &symbol) {
    bool tooMany = false;
    {
        std::lock_guard lock(_mutex);
        if (watcher->symbols.count(symbol))
            return;
        if (watcher->symbols.size() >= kMaxSymbolsPerWatcher) {
            tooMany = true;
        } else {
            watcher->symbols.insert(symbol);
            if (++_symbols[symbol] == 1)
                _toUpstream.push_back(subscription("subscribe", symbol));
        }
    }
    if (tooMany) {
        watcher->send(nlohmann::json{{"type", "error"}, {"msg", "Too many symbols on one connection"}}.dump());
        return;
    }
    ensureUpstream();
    wakeUpstream();
}

void MarketStream::unsubscribe(const std::shared_ptr<Watcher> &watcher, const std::string &symbol) {
    {
        std::lock_guard lock(_mutex);
        if (!watcher->symbols.erase(symbol))
            return;
        if (--_symbols[symbol] == 0) {
            _symbols.erase(symbol);
            _toUpstream.push_back(subscription("unsubscribe", symbol));
        }
    }
    wakeUpstream();
}

void MarketStream::leave(const std::shared_ptr<Watcher> &watcher) {
    bool last = false;
    {
        std::lock_guard lock(_mutex);
        _watchers.erase(watcher->id);
        for (const auto &symbol : watcher->symbols) {
            if (--_symbols[symbol] == 0) {
                _symbols.erase(symbol);
                _toUpstream.push_back(subscription("unsubscribe", symbol));
            }
        }
        watcher->symbols.clear();
        last = _watchers.empty();
    }
    if (last) {
        // Nobody watches: the upstream connection ends rather than spend the service's quota.
        asio::post(_strand, [this] {
            if (_link)
                _link->close();
            if (_retry)
                _retry->cancel();
        });
    } else {
        wakeUpstream();
    }
}

void MarketStream::ensureUpstream() {
    std::lock_guard lock(_mutex);
    if (_upstreamRunning || _stopping || _watchers.empty())
        return;
    _upstreamRunning = true;
    asio::co_spawn(_strand, upstreamLoop(), asio::detached);
}

void MarketStream::wakeUpstream() {
    asio::post(_strand, [this] {
        if (_link && !_link->writing) {
            _link->writing = true;
            asio::co_spawn(_strand, drain(_link), asio::detached);
        }
    });
}

asio::awaitable<void> MarketStream::drain(std::shared_ptr<Link> link) {
    for (;;) {
        std::string frame;
        {
            std::lock_guard lock(_mutex);
            if (_toUpstream.empty())
                break;
            frame = std::move(_toUpstream.front());
            _toUpstream.pop_front();
        }
        if (!co_await link->write(std::move(frame)))
            break;
    }
    link->writing = false;
}

void MarketStream::relay(const std::string &text) {
    const auto parsed = parseJson(text);
    if (!parsed.ok() || !parsed.value.is_object())
        return;
    const auto &message = parsed.value;
    const auto type = message.contains("type") && message["type"].is_string() ? message["type"].get<std::string>()
                                                                             : std::string();
    if (type == "error") {
        std::string msg = message.contains("msg") && message["msg"].is_string() ? message["msg"].get<std::string>()
                                                                               : std::string("unknown error");
        for (auto at = msg.find(_config.quotesToken); !_config.quotesToken.empty() && at != std::string::npos;
             at = msg.find(_config.quotesToken))
            msg.replace(at, _config.quotesToken.size(), "<token>");
        std::cerr << "⚠️ [MARKET-STREAM] the quotes service reports: " << msg << std::endl;
        const std::string out = nlohmann::json{{"type", "error"}, {"msg", msg}}.dump();
        std::lock_guard lock(_mutex);
        for (auto &[id, w] : _watchers)
            w->send(out);
        return;
    }
    if (type != "trade" || !message.contains("data") || !message["data"].is_array())
        return;
    // Only the fields of a trade, of the types the service documents, go on.
    std::map<std::string, nlohmann::json> bySymbol;
    for (const auto &trade : message["data"]) {
        if (!trade.is_object() || !trade.contains("s") || !trade["s"].is_string() || !trade.contains("p") ||
            !trade["p"].is_number())
            continue;
        nlohmann::json kept{{"s", trade["s"]}, {"p", trade["p"]}};
        for (const char *key : {"t", "v"})
            if (trade.contains(key) && trade[key].is_number())
                kept[key] = trade[key];
        auto &list = bySymbol[trade["s"].get<std::string>()];
        if (list.is_null())
            list = nlohmann::json::array();
        list.push_back(std::move(kept));
    }
    if (bySymbol.empty())
        return;
    std::lock_guard lock(_mutex);
    for (auto &[id, w] : _watchers) {
        nlohmann::json data = nlohmann::json::array();
        for (const auto &symbol : w->symbols)
            if (auto found = bySymbol.find(symbol); found != bySymbol.end())
                for (const auto &t : found->second)
                    data.push_back(t);
        if (!data.empty())
            w->send(nlohmann::json{{"type", "trade"}, {"data", std::move(data)}}.dump());
    }
}

template <class WebSocket>
asio::awaitable<void> MarketStream::runUpstream(std::shared_ptr<WebSocket> socket) {
    socket->read_message_max(_config.forwardMaxBytes);
    websocket::stream_base::timeout timeout;
    timeout.handshake_timeout = kConnectTimeout;
    timeout.idle_timeout = std::chrono::seconds(90);
    timeout.keep_alive_pings = true;
    socket->set_option(timeout);
    std::vector<std::string> frames;
    {
        std::lock_guard lock(_mutex);
        _toUpstream.clear(); // a new connection starts from the whole set
        for (const auto &[symbol, count] : _symbols)
            frames.push_back(subscription("subscribe", symbol));
    }
    boost::system::error_code ec;
    for (const auto &frame : frames) {
        co_await socket->async_write(asio::buffer(frame), asio::redirect_error(asio::use_awaitable, ec));
        if (ec)
            co_return;
    }
    auto link = std::make_shared<Link>();
    link->write = [socket](std::string frame) -> asio::awaitable<bool> {
        boost::system::error_code writeError;
        co_await socket->async_write(asio::buffer(frame), asio::redirect_error(asio::use_awaitable, writeError));
        co_return !writeError;
    };
    link->close = [socket] {
        boost::system::error_code ignored;
        beast::get_lowest_layer(*socket).socket().close(ignored);
    };
    _link = link;
    wakeUpstream();
    beast::flat_buffer buffer;
    for (;;) {
        co_await socket->async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
        if (ec)
            break;
        relay(beast::buffers_to_string(buffer.data()));
        buffer.consume(buffer.size());
    }
    if (ec == websocket::error::message_too_big)
        std::cerr << "⚠️ [MARKET-STREAM] an upstream message passed the size cap" << std::endl;
    std::cerr << "🔌 [MARKET-STREAM] upstream closed" << std::endl;
    _link.reset();
}

asio::awaitable<void> MarketStream::upstreamLoop() {
    const auto address = OutsideAddress::parse(_config.quotesWsUrl, true);
    for (;;) {
        {
            std::lock_guard lock(_mutex);
            if (_stopping || _watchers.empty() || !address) {
                _upstreamRunning = false;
                co_return;
            }
        }
        boost::system::error_code ec;
        tcp::resolver resolver(_strand);
        const auto endpoints = co_await resolver.async_resolve(address->host, address->port,
                                                               asio::redirect_error(asio::use_awaitable, ec));
        const std::string target = (address->path.empty() ? std::string("/") : address->path) +
                                   "?token=" + percentEncode(_config.quotesToken);
        if (!ec) {
            beast::tcp_stream tcpStream(_strand);
            tcpStream.expires_after(kConnectTimeout);
            co_await tcpStream.async_connect(endpoints, asio::redirect_error(asio::use_awaitable, ec));
            if (!ec && !address->tls) {
                auto socket = std::make_shared<websocket::stream<beast::tcp_stream>>(std::move(tcpStream));
                co_await socket->async_handshake(address->host, target, asio::redirect_error(asio::use_awaitable, ec));
                if (!ec) {
                    beast::get_lowest_layer(*socket).expires_never();
                    std::cerr << "📡 [MARKET-STREAM] upstream connected" << std::endl;
                    co_await runUpstream(socket);
                    dropWatchers();
                }
            } else if (!ec) {
                using Tls = beast::ssl_stream<beast::tcp_stream>;
                auto socket = std::make_shared<websocket::stream<Tls>>(std::move(tcpStream), outsideTlsContext());
                auto &tls = socket->next_layer();
                SSL_set_tlsext_host_name(tls.native_handle(), address->host.c_str());
                tls.set_verify_callback(asio::ssl::host_name_verification(address->host));
                co_await tls.async_handshake(asio::ssl::stream_base::client,
                                             asio::redirect_error(asio::use_awaitable, ec));
                if (!ec)
                    co_await socket->async_handshake(address->host, target,
                                                     asio::redirect_error(asio::use_awaitable, ec));
                if (!ec) {
                    beast::get_lowest_layer(*socket).expires_never();
                    std::cerr << "📡 [MARKET-STREAM] upstream connected" << std::endl;
                    co_await runUpstream(socket);
                    dropWatchers();
                }
            }
        }
        if (ec)
            std::cerr << "⚠️ [MARKET-STREAM] cannot reach the quotes service: " << ec.message() << std::endl;
        {
            std::lock_guard lock(_mutex);
            if (_stopping || _watchers.empty()) {
                _upstreamRunning = false;
                co_return;
            }
        }
        _retry = std::make_unique<asio::steady_timer>(_strand, kReconnect);
        co_await _retry->async_wait(asio::redirect_error(asio::use_awaitable, ec));
        _retry.reset();
    }
}

} // namespace gateway
