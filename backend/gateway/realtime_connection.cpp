#include "realtime_connection.h"

#include "api_error.h"
#include "jwt.h"
#include "log.h"
#include "realtime_service.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <chrono>

namespace gateway::realtime {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

constexpr std::string_view kTopicPrefix = "realtime:";

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<std::int64_t> expiryOf(const RequestContext &ctx) {
    auto it = ctx.claims().find("exp");
    if (it == ctx.claims().end() || !it->is_number())
        return std::nullopt;
    return it->get<std::int64_t>();
}

std::string channelName(const std::string &topic) {
    return topic.rfind(kTopicPrefix, 0) == 0 ? topic.substr(kTopicPrefix.size()) : topic;
}

Message pushOf(const std::string &topic, const char *event, nlohmann::json payload, nlohmann::json joinRef = nullptr) {
    Message m;
    m.topic = topic;
    m.event = event;
    m.payload = std::move(payload);
    m.joinRef = std::move(joinRef);
    return m;
}

nlohmann::json reason(std::string text) {
    return {{"reason", std::move(text)}};
}

std::string stringField(const nlohmann::json &object, const char *key, std::string fallback = {}) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// A join_ref as the key of its join: a string as it stands, anything else as its JSON text.
std::string refText(const nlohmann::json &ref) {
    return ref.is_string() ? ref.get<std::string>() : ref.is_null() ? std::string() : ref.dump();
}

bool boolField(const nlohmann::json &object, const char *key) {
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

Connection::Connection(RealtimeService &service, Socket socket, std::uint64_t id, std::string apikey,
                       Serializer serializer)
    : _service(service)
    , _socket(std::move(socket))
    , _id(id)
    , _apikey(std::move(apikey))
    , _serializer(serializer)
    , _outbox(service.limits().maxQueuedFrames, service.limits().maxQueuedBytes)
    , _expiryTimer(_socket.get_executor()) {}

Connection::~Connection() = default;

asio::awaitable<void> Connection::run() {
    auto self = shared_from_this();
    asio::co_spawn(
        _socket.get_executor(), [self]() -> asio::awaitable<void> { co_await self->watchExpiry(); }, asio::detached);
    beast::flat_buffer buffer;
    for (;;) {
        boost::system::error_code ec;
        co_await _socket.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
        if (ec || _closed)
            break;
        const bool text = _socket.got_text();
        std::string data = beast::buffers_to_string(buffer.data());
        buffer.consume(buffer.size());
        std::optional<Message> message;
        std::string why;
        if (text)
            message = parseMessage(data, _serializer, &why);
        else if (_serializer == Serializer::V2)
            message = parseBinaryMessage(data); // a broadcast
        if (message)
            co_await handle(std::move(*message));
        else if (text)
            queue(pushOf("phoenix", "phx_reply", {{"status", "error"}, {"response", reason(why)}}));
    }
    shutdown();
}

void Connection::shutdown() {
    _closed = true;
    _service.hub().leaveAll(_id);
    _channels.clear();
    _outbox.clear();
    _expiryTimer.cancel();
    boost::system::error_code ec;
    beast::get_lowest_layer(_socket).socket().close(ec);
}

void Connection::drop() {
    asio::post(_socket.get_executor(), [self = shared_from_this()] {
        self->_closed = true;
        boost::system::error_code ec;
        beast::get_lowest_layer(self->_socket).socket().close(ec);
    });
}

void Connection::send(const std::string &topic, Frame frame) {
    asio::post(_socket.get_executor(), [self = shared_from_this(), topic, frame = std::move(frame)]() mutable {
        self->push(topic, std::move(frame));
    });
}

void Connection::sendAll(std::vector<std::pair<std::string, Frame>> frames) {
    asio::post(_socket.get_executor(), [self = shared_from_this(), frames = std::move(frames)]() mutable {
        for (auto &[topic, frame] : frames)
            self->push(topic, std::move(frame));
    });
}

void Connection::queue(const Message &message) {
    if (_closed)
        return;
    _outbox.push({std::make_shared<const std::string>(encode(message, _serializer)), false}, message.topic, true);
    if (!_writing) {
        _writing = true;
        asio::co_spawn(
            _socket.get_executor(),
            [self = shared_from_this()]() -> asio::awaitable<void> { co_await self->writeLoop(); }, asio::detached);
    }
}

void Connection::push(const std::string &topic, Frame frame) {
    if (_closed || !hasTopic(topic))
        return; // left meanwhile
    if (!_outbox.push(std::move(frame), topic)) {
        overflow(topic);
        return;
    }
    if (!_writing) {
        _writing = true;
        asio::co_spawn(
            _socket.get_executor(),
            [self = shared_from_this()]() -> asio::awaitable<void> { co_await self->writeLoop(); }, asio::detached);
    }
}

bool Connection::hasTopic(const std::string &topic) const {
    auto it = _channels.lower_bound({topic, std::string()});
    return it != _channels.end() && it->first.first == topic;
}

std::map<Connection::ChannelKey, Connection::Channel>::iterator Connection::channelOf(const Message &message) {
    if (!message.joinRef.is_null())
        return _channels.find({message.topic, refText(message.joinRef)});
    auto latest = _channels.end();
    for (auto it = _channels.lower_bound({message.topic, std::string()});
         it != _channels.end() && it->first.first == message.topic; ++it)
        if (latest == _channels.end() || it->second.order > latest->second.order)
            latest = it;
    return latest;
}

void Connection::overflow(const std::string &topic) {
    if (!hasTopic(topic))
        return;
    const std::size_t dropped = _outbox.dropTopic(topic) + 1;
    Log::line("⚠️", "[REALTIME]",
              "a channel that does not keep up was closed: " + std::to_string(dropped) + " messages dropped (" +
                  std::to_string(_outbox.size()) + " frames, " + std::to_string(_outbox.bytes()) +
                  " bytes still waiting)");
    // The frames waiting are the topic's, so each join on it misses some.
    auto it = _channels.lower_bound({topic, std::string()});
    while (it != _channels.end() && it->first.first == topic) {
        const nlohmann::json joinRef = it->second.joinRef;
        _service.hub().leave(_id, topic, it->first.second);
        it = _channels.erase(it);
        // As the service tells a channel that crashed: the client re-joins and reads afresh.
        Message error = pushOf(topic, "phx_error", nlohmann::json::object(), joinRef);
        error.ref = joinRef;
        queue(error);
    }
}

asio::awaitable<void> Connection::writeLoop() {
    while (!_closed && !_outbox.empty()) {
        const Frame frame = _outbox.front(); // kept alive while written, whatever happens to the queue
        _socket.text(!frame.binary);
        boost::system::error_code ec;
        co_await _socket.async_write(asio::buffer(*frame.bytes), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            _closed = true;
            beast::get_lowest_layer(_socket).socket().close(ec);
            break;
        }
        if (_closed)
            break;
        _outbox.pop();
    }
    _writing = false;
}

asio::awaitable<void> Connection::watchExpiry() {
    while (!_closed) {
        _expiryTimer.expires_after(std::chrono::seconds(1));
        boost::system::error_code ec;
        co_await _expiryTimer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        if (_closed)
            break;
        const std::int64_t now = nowSeconds();
        std::vector<ChannelKey> expired;
        for (const auto &[key, channel] : _channels)
            if (channel.expiresAt && *channel.expiresAt <= now)
                expired.push_back(key);
        for (const auto &key : expired)
            close(key, "Token has expired");
    }
}

asio::awaitable<void> Connection::handle(Message message) {
    if (message.topic == "phoenix") {
        if (message.event == "heartbeat")
            queue(replyTo(message, "ok", nlohmann::json::object()));
        co_return;
    }
    if (message.event == "phx_join") {
        co_await join(message);
        co_return;
    }
    auto channel = channelOf(message);
    if (channel == _channels.end()) {
        // A leave of a join that is gone already (a later join of the topic lives on) ends nothing.
        if (message.event == "phx_leave" && hasTopic(message.topic))
            queue(replyTo(message, "ok", nlohmann::json::object()));
        else
            queue(replyTo(message, "error", reason("unmatched topic")));
        co_return;
    }
    const std::string &joinRef = channel->first.second;
    if (message.event == "phx_leave") {
        leave(message);
    } else if (message.event == "access_token") {
        accessToken(message);
    } else if (message.event == "heartbeat") {
        queue(replyTo(message, "ok", nlohmann::json::object()));
    } else if (message.event == "broadcast") {
        // The client's {type, event, payload} goes to the others as it came.
        _service.hub().broadcast(_id, joinRef, message);
        if (!message.ref.is_null())
            queue(replyTo(message, "ok", nlohmann::json::object()));
    } else if (message.event == "presence") {
        const std::string what = stringField(message.payload, "event");
        if (what == "track") {
            auto meta = message.payload.value("payload", nlohmann::json::object());
            _service.hub().track(_id, message.topic, joinRef, channel->second.presenceKey, std::move(meta));
            queue(replyTo(message, "ok", nlohmann::json::object()));
        } else if (what == "untrack") {
            _service.hub().untrack(_id, message.topic, joinRef);
            queue(replyTo(message, "ok", nlohmann::json::object()));
        } else {
            queue(replyTo(message, "error", reason("presence events are track and untrack")));
        }
    } else {
        queue(replyTo(message, "error", reason("unknown event " + message.event)));
    }
}

asio::awaitable<void> Connection::join(const Message &message) {
    const std::string &topic = message.topic;
    if (topic.rfind(kTopicPrefix, 0) != 0 || topic.size() == kTopicPrefix.size()) {
        queue(replyTo(message, "error", reason("unmatched topic")));
        co_return;
    }
    const nlohmann::json joinRef = message.joinRef.is_null() ? message.ref : message.joinRef;
    const ChannelKey channelKey{topic, refText(joinRef)};
    if (!_channels.count(channelKey) && _channels.size() >= _service.limits().maxChannels) {
        queue(replyTo(message, "error", reason("too many channels on one connection")));
        co_return;
    }
    const nlohmann::json config = message.payload.value("config", nlohmann::json::object());
    if (!config.is_object()) {
        queue(replyTo(message, "error", reason("config must be an object")));
        co_return;
    }
    if (boolField(config, "private")) {
        queue(replyTo(message, "error", reason("private channels are not supported")));
        co_return;
    }

    RequestContext ctx;
    try {
        ctx = _service.contextFor(_apikey, stringField(message.payload, "access_token"));
    } catch (const ApiError &e) {
        queue(replyTo(message, "error", reason(e.what())));
        co_return;
    }

    std::vector<Binding> bindings;
    nlohmann::json echo = nlohmann::json::array();
    const auto changes = config.find("postgres_changes");
    if (changes != config.end() && !changes->is_null()) {
        if (!changes->is_array() || changes->size() > _service.limits().maxBindings) {
            queue(replyTo(message, "error",
                          reason("postgres_changes must be a list of at most " +
                                 std::to_string(_service.limits().maxBindings) + " entries")));
            co_return;
        }
        for (const auto &entry : *changes) {
            if (!entry.is_object()) {
                queue(replyTo(message, "error", reason("each postgres_changes entry is an object")));
                co_return;
            }
            Binding b;
            const std::string event = stringField(entry, "event", "*");
            auto mask = changeMask(event);
            b.schema = stringField(entry, "schema", "public");
            b.table = stringField(entry, "table", "*");
            const std::string filter = stringField(entry, "filter");
            if (!mask) {
                queue(replyTo(message, "error", reason("event must be *, INSERT, UPDATE or DELETE")));
                co_return;
            }
            b.mask = *mask;
            if (!filter.empty()) {
                if (b.table == "*") {
                    queue(replyTo(message, "error", reason("a filter needs a table")));
                    co_return;
                }
                try {
                    b.filter = parseFilter(filter);
                    b.filterText = filter;
                } catch (const std::invalid_argument &e) {
                    queue(replyTo(message, "error", reason(e.what())));
                    co_return;
                }
            }
            b.id = Hub::bindingId(b);
            nlohmann::json told = entry;
            told["id"] = b.id;
            echo.push_back(std::move(told));
            bindings.push_back(std::move(b));
        }
        if (!bindings.empty()) {
            if (auto refused = co_await _service.checkBindings(ctx, bindings)) {
                queue(replyTo(message, "error", reason(*refused)));
                co_return;
            }
        }
    }
    if (_closed)
        co_return;

    const nlohmann::json presence = config.value("presence", nlohmann::json::object());
    std::string key = presence.is_object() ? stringField(presence, "key") : std::string();
    if (key.empty())
        key = randomHex(8);
    const nlohmann::json broadcast = config.value("broadcast", nlohmann::json::object());
    auto shared = std::make_shared<const RequestContext>(std::move(ctx));
    Channel channel{joinRef, shared, expiryOf(*shared), key, ++_joins};
    const bool hasBindings = !bindings.empty();
    _service.hub().join(Hub::Join{_id, weak_from_this(), topic, channelKey.second, shared, std::move(bindings),
                                  broadcast.is_object() && boolField(broadcast, "self")});
    _channels[channelKey] = std::move(channel);

    queue(replyTo(message, "ok", {{"postgres_changes", std::move(echo)}}));
    if (hasBindings)
        queue(pushOf(topic, "system",
                     {{"channel", channelName(topic)},
                      {"extension", "postgres_changes"},
                      {"message", "Subscribed to PostgreSQL"},
                      {"status", "ok"}},
                     joinRef));
    if (config.contains("presence"))
        queue(pushOf(topic, "presence_state", _service.hub().presenceState(topic), joinRef));
}

void Connection::accessToken(const Message &message) {
    const std::string token = stringField(message.payload, "access_token");
    if (token.empty())
        return;
    auto it = channelOf(message);
    if (it == _channels.end())
        return;
    const ChannelKey key = it->first;
    try {
        auto ctx = std::make_shared<const RequestContext>(_service.contextFor(_apikey, token));
        it->second.expiresAt = expiryOf(*ctx);
        it->second.ctx = ctx;
        _service.hub().setContext(_id, key.first, key.second, std::move(ctx));
        if (!message.ref.is_null())
            queue(replyTo(message, "ok", nlohmann::json::object()));
    } catch (const ApiError &e) {
        close(key, e.what());
    }
}

namespace {

// As Phoenix ends a join: its ref is the join's, so that only the channel of that join closes.
Message closeOf(const std::string &topic, const nlohmann::json &joinRef) {
    Message m = pushOf(topic, "phx_close", nlohmann::json::object(), joinRef);
    m.ref = joinRef;
    return m;
}

} // namespace

void Connection::leave(const Message &message) {
    auto it = channelOf(message);
    const nlohmann::json joinRef = it->second.joinRef;
    _service.hub().leave(_id, message.topic, it->first.second);
    _channels.erase(it);
    queue(replyTo(message, "ok", nlohmann::json::object()));
    queue(closeOf(message.topic, joinRef));
}

void Connection::close(const ChannelKey &key, const std::string &why) {
    auto it = _channels.find(key);
    if (it == _channels.end())
        return;
    const nlohmann::json joinRef = it->second.joinRef;
    const std::string topic = key.first;
    _service.hub().leave(_id, topic, key.second);
    _channels.erase(it);
    queue(pushOf(topic, "system",
                 {{"channel", channelName(topic)}, {"extension", "system"}, {"message", why}, {"status", "error"}},
                 joinRef));
    queue(closeOf(topic, joinRef));
}

} // namespace gateway::realtime
