#pragma once

#include "rest_query.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The pieces of the realtime socket that need no network: the Phoenix channel messages in both
// serializers the service's clients speak, the filters of a change subscription, the gateway's
// change notifications and the bounded queue of a connection.
namespace gateway::realtime {

// 1.0.0: each message a JSON object {"topic", "event", "payload", "ref", "join_ref"}.
// 2.0.0: a JSON array [join_ref, ref, topic, event, payload] in a text frame, and broadcasts in
// binary frames: from the client [3, join_ref size, ref size, topic size, event size, metadata
// size, encoding, join_ref, ref, topic, event, metadata, payload], to it [4, topic size, event
// size, metadata size, encoding, topic, event, metadata, payload], with the sizes one byte each
// and the payload JSON (encoding 1) or raw bytes (0).
enum class Serializer { V1, V2 };

// nullopt for a version the socket does not speak.
std::optional<Serializer> serializerFor(std::string_view vsn);

// One message either way; ref and join_ref are strings or null.
struct Message {
    std::string topic;
    std::string event;
    nlohmann::json payload = nlohmann::json::object();
    nlohmann::json ref;
    nlohmann::json joinRef;
    // A broadcast whose payload is raw bytes (2.0.0 binary frames only): payload holds its
    // type and event, these its bytes.
    std::optional<std::string> binaryPayload;
};

// nullopt for text that is not a message of the serializer (a JSON object with a string topic and
// event, or a five-element array); `why` then says why.
std::optional<Message> parseMessage(std::string_view text, Serializer serializer = Serializer::V1,
                                    std::string *why = nullptr);
// A 2.0.0 binary frame: a client's broadcast; nullopt for anything else.
std::optional<Message> parseBinaryMessage(std::string_view bytes);

// One frame to write: text, or binary (2.0.0 broadcasts).
struct Frame {
    std::shared_ptr<const std::string> bytes;
    bool binary = false;
};

std::string encode(const Message &message, Serializer serializer = Serializer::V1);
// A message as a frame: 2.0.0 broadcasts go binary; a broadcast of raw bytes has no 1.0.0 form
// (an empty frame).
Frame frameOf(const Message &message, Serializer serializer);
// A phx_reply to `request` with status "ok" or "error" and its response.
Message replyTo(const Message &request, std::string_view status, nlohmann::json response);
std::string reply(const Message &request, std::string_view status, nlohmann::json response);

// A server push whose payload is already JSON text, encoded at most once per serializer, so that
// the same change or broadcast reaching many sockets is serialised once for each form. Used by
// one thread at a time.
class Push final {
public:
    Push(std::string topic, std::string event, std::string payload);
    const Frame &frame(Serializer serializer);
    // The same push naming the join it is for; encoded anew each time.
    Frame frameFor(Serializer serializer, const std::string &joinRef) const;

private:
    std::string _topic;
    std::string _event;
    std::string _payload;
    Frame _frames[2];
};

enum class ChangeType { Insert = 1, Update = 2, Delete = 4 };
constexpr unsigned kAllChanges = 7;
// "*" or one of INSERT, UPDATE, DELETE; nullopt otherwise.
std::optional<unsigned> changeMask(std::string_view event);
const char *changeName(ChangeType type);

// "column=op.value" with op one of eq, neq, lt, lte, gt, gte, in ("in.(a,b)"), as the service
// allows. Throws std::invalid_argument with the reason.
rest::Condition parseFilter(std::string_view text);

// One change as the capture trigger tells it.
struct Change {
    std::string schema;
    std::string table;
    ChangeType type = ChangeType::Insert;
    nlohmann::json key;    // primary-key columns of the new row (of the old one for a delete)
    nlohmann::json oldKey; // update and delete: the old row's key columns
    nlohmann::json oldRow; // update and delete, when it fitted in the notification; else null
    std::string commitTimestamp;
};

std::optional<Change> parseChange(std::string_view payload);

// The service's short type name of a column type ("int8", "timestamptz"), from its oid; the
// catalogue's formatted name for others.
std::string columnTypeName(unsigned oid, const std::string &formatted);

// Frames waiting for one connection, each with the channel it is for. Bounded by frames and bytes
// so that a client that does not read cannot make the gateway hold its changes without end: a
// push over either bound fails (the connection then closes that channel), except that a frame
// the connection must send (a reply, a channel's error) always goes in.
class Outbox final {
public:
    Outbox(std::size_t maxFrames, std::size_t maxBytes) : _maxFrames(maxFrames), _maxBytes(maxBytes) {}

    bool push(Frame frame, std::string topic = {}, bool always = false);
    bool empty() const { return _frames.empty(); }
    const Frame &front() const { return _frames.front().frame; }
    void pop();
    // Drops the waiting frames of the channel (but the first, which may be being written);
    // answers how many.
    std::size_t dropTopic(const std::string &topic);
    std::size_t bytes() const { return _bytes; }
    std::size_t size() const { return _frames.size(); }
    void clear();

private:
    struct Entry {
        Frame frame;
        std::string topic;
    };
    std::size_t _maxFrames;
    std::size_t _maxBytes;
    std::size_t _bytes = 0;
    std::deque<Entry> _frames;
};

} // namespace gateway::realtime
