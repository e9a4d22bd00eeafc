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

// The pieces of the realtime socket that need no network: the Phoenix channel messages (the JSON
// form of serializer version 1.0.0), the filters of a change subscription, the gateway's change
// notifications and the bounded queue of a connection.
namespace gateway::realtime {

// {"topic", "event", "payload", "ref", "join_ref"}; ref and join_ref are strings or null.
struct Message {
    std::string topic;
    std::string event;
    nlohmann::json payload = nlohmann::json::object();
    nlohmann::json ref;
    nlohmann::json joinRef;
};

// nullopt for text that is not a JSON object with a string topic and event; `why` then says why.
std::optional<Message> parseMessage(std::string_view text, std::string *why = nullptr);
std::string encode(const Message &message);
// A phx_reply to `request` with status "ok" or "error" and its response.
std::string reply(const Message &request, std::string_view status, nlohmann::json response);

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

// Frames waiting for one connection. Bounded by frames and bytes so that a client that does not
// read cannot make the gateway hold its changes without end: a push over either bound fails and
// the connection is dropped.
class Outbox final {
public:
    Outbox(std::size_t maxFrames, std::size_t maxBytes) : _maxFrames(maxFrames), _maxBytes(maxBytes) {}

    bool push(std::shared_ptr<const std::string> frame);
    bool empty() const { return _frames.empty(); }
    const std::shared_ptr<const std::string> &front() const { return _frames.front(); }
    void pop();
    std::size_t bytes() const { return _bytes; }
    std::size_t size() const { return _frames.size(); }
    void clear();

private:
    std::size_t _maxFrames;
    std::size_t _maxBytes;
    std::size_t _bytes = 0;
    std::deque<std::shared_ptr<const std::string>> _frames;
};

} // namespace gateway::realtime
