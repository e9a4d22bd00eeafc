#pragma once

#include "realtime_hub.h"
#include "realtime_protocol.h"
#include "request_context.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace gateway {
class RealtimeService;
}

namespace gateway::realtime {

// One client's socket: reads its messages in order and answers them, and writes what the hub and
// the change feed queue for it. Everything of a connection runs on its own strand.
class Connection final : public Peer, public std::enable_shared_from_this<Connection> {
public:
    using Socket = boost::beast::websocket::stream<boost::beast::tcp_stream>;

    Connection(RealtimeService &service, Socket socket, std::uint64_t id, std::string apikey, Serializer serializer);
    ~Connection() override;

    // Runs until the socket closes; the handshake has been answered.
    boost::asio::awaitable<void> run();

    Serializer serializer() const override { return _serializer; }
    void send(const std::string &topic, Frame frame) override;
    void sendAll(std::vector<std::pair<std::string, Frame>> frames) override;
    // Closes the socket from any thread.
    void drop();
    std::uint64_t id() const { return _id; }

private:
    // A join is its topic and join_ref: a client may join one topic twice (a new channel while the
    // old one is still leaving), and each message names the join it is for.
    using ChannelKey = std::pair<std::string, std::string>;
    struct Channel {
        nlohmann::json joinRef;
        std::shared_ptr<const RequestContext> ctx;
        std::optional<std::int64_t> expiresAt;
        std::string presenceKey;
        std::uint64_t order = 0;
    };

    boost::asio::awaitable<void> handle(Message message);
    boost::asio::awaitable<void> join(const Message &message);
    void accessToken(const Message &message);
    void leave(const Message &message);
    void close(const ChannelKey &key, const std::string &why);
    // The join a message is for: the one its join_ref names, or without one the topic's latest.
    std::map<ChannelKey, Channel>::iterator channelOf(const Message &message);
    bool hasTopic(const std::string &topic) const;
    // A frame for the channel `topic` from the hub or the change feed: one the client cannot take
    // in time closes that channel with an error it can re-join after.
    void push(const std::string &topic, Frame frame);
    // A frame of this connection's own (a reply, a channel's end): always queued.
    void queue(const Message &message);
    void overflow(const std::string &topic);
    boost::asio::awaitable<void> writeLoop();
    boost::asio::awaitable<void> watchExpiry();
    void shutdown();

    RealtimeService &_service;
    Socket _socket;
    std::uint64_t _id;
    std::string _apikey;
    Serializer _serializer;
    Outbox _outbox;
    boost::asio::steady_timer _expiryTimer;
    std::map<ChannelKey, Channel> _channels;
    std::uint64_t _joins = 0; // joins so far, to tell the latest
    bool _writing = false;
    bool _closed = false;
};

} // namespace gateway::realtime
