#include "realtime_protocol.h"

#include "api_error.h"
#include "http_types.h"
#include "json_body.h"

#include <stdexcept>

namespace gateway::realtime {

std::optional<Message> parseMessage(std::string_view text, std::string *why) {
    auto parsed = parseJson(text);
    if (why)
        *why = parsed.ok() ? std::string("a message is a JSON object with a topic and an event") : parsed.why();
    auto &json = parsed.value;
    if (!parsed.ok() || !json.is_object())
        return std::nullopt;
    auto topic = json.find("topic");
    auto event = json.find("event");
    if (topic == json.end() || !topic->is_string() || event == json.end() || !event->is_string())
        return std::nullopt;
    Message m;
    m.topic = topic->get<std::string>();
    m.event = event->get<std::string>();
    if (auto p = json.find("payload"); p != json.end() && p->is_object())
        m.payload = std::move(*p);
    // Refs are opaque to the server; numbers are kept as their text so replies echo them.
    auto refOf = [&](const char *key) -> nlohmann::json {
        auto it = json.find(key);
        if (it == json.end() || it->is_null())
            return nullptr;
        if (it->is_string())
            return *it;
        if (it->is_number_integer())
            return std::to_string(it->get<std::int64_t>());
        return nullptr;
    };
    m.ref = refOf("ref");
    m.joinRef = refOf("join_ref");
    return m;
}

std::string encode(const Message &message) {
    nlohmann::json j = {
        {"topic", message.topic}, {"event", message.event}, {"payload", message.payload}, {"ref", message.ref}};
    if (!message.joinRef.is_null())
        j["join_ref"] = message.joinRef;
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string reply(const Message &request, std::string_view status, nlohmann::json response) {
    Message m;
    m.topic = request.topic;
    m.event = "phx_reply";
    m.payload = {{"status", status}, {"response", std::move(response)}};
    m.ref = request.ref;
    m.joinRef = request.joinRef;
    return encode(m);
}

std::optional<unsigned> changeMask(std::string_view event) {
    if (event == "*")
        return kAllChanges;
    if (event == "INSERT")
        return unsigned(ChangeType::Insert);
    if (event == "UPDATE")
        return unsigned(ChangeType::Update);
    if (event == "DELETE")
        return unsigned(ChangeType::Delete);
    return std::nullopt;
}

const char *changeName(ChangeType type) {
    switch (type) {
    case ChangeType::Insert:
        return "INSERT";
    case ChangeType::Update:
        return "UPDATE";
    case ChangeType::Delete:
        return "DELETE";
    }
    return "INSERT";
}

rest::Condition parseFilter(std::string_view text) {
    const auto eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0 || eq + 1 >= text.size())
        throw std::invalid_argument("a filter reads column=operator.value");
    rest::Condition c;
    try {
        rest::FieldRef field = rest::parseField(text.substr(0, eq));
        if (!field.path.empty())
            throw std::invalid_argument("a filter names a column, not a JSON path");
        c = rest::parseCondition(field, text.substr(eq + 1));
    } catch (const ApiError &e) {
        throw std::invalid_argument(std::string("malformed filter: ") + e.what());
    }
    using rest::Op;
    const bool allowed = c.op == Op::Eq || c.op == Op::Neq || c.op == Op::Lt || c.op == Op::Lte || c.op == Op::Gt ||
                         c.op == Op::Gte || c.op == Op::In;
    if (!allowed || c.negate)
        throw std::invalid_argument("a filter's operator is one of eq, neq, lt, lte, gt, gte and in");
    if (c.op == Op::In && c.list.size() > 100)
        throw std::invalid_argument("an in filter takes at most 100 values");
    return c;
}

std::optional<Change> parseChange(std::string_view payload) {
    auto j = parseJson(payload).value;
    if (!j.is_object())
        return std::nullopt;
    auto str = [&](const char *key) -> std::optional<std::string> {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    };
    auto schema = str("schema");
    auto table = str("table");
    auto type = str("type");
    auto mask = type ? changeMask(*type) : std::nullopt;
    auto key = j.find("key");
    if (!schema || !table || !mask || key == j.end() || !key->is_object() || key->empty())
        return std::nullopt;
    const unsigned bits = *mask;
    if (bits == kAllChanges)
        return std::nullopt;
    Change c;
    c.schema = *schema;
    c.table = *table;
    c.type = static_cast<ChangeType>(bits);
    c.key = *key;
    if (auto it = j.find("old_key"); it != j.end() && it->is_object())
        c.oldKey = *it;
    else
        c.oldKey = c.key;
    if (auto it = j.find("old"); it != j.end() && it->is_object())
        c.oldRow = *it;
    c.commitTimestamp = str("commit_timestamp").value_or("");
    return c;
}

std::string columnTypeName(unsigned oid, const std::string &formatted) {
    switch (oid) {
    case 16:
        return "bool";
    case 17:
        return "bytea";
    case 20:
        return "int8";
    case 21:
        return "int2";
    case 23:
        return "int4";
    case 25:
        return "text";
    case 114:
        return "json";
    case 700:
        return "float4";
    case 701:
        return "float8";
    case 1000:
        return "_bool";
    case 1005:
        return "_int2";
    case 1007:
        return "_int4";
    case 1009:
        return "_text";
    case 1016:
        return "_int8";
    case 1042:
        return "bpchar";
    case 1043:
        return "varchar";
    case 1082:
        return "date";
    case 1083:
        return "time";
    case 1114:
        return "timestamp";
    case 1184:
        return "timestamptz";
    case 1700:
        return "numeric";
    case 2950:
        return "uuid";
    case 2951:
        return "_uuid";
    case 3802:
        return "jsonb";
    case 3807:
        return "_jsonb";
    default:
        return formatted;
    }
}

bool Outbox::push(std::shared_ptr<const std::string> frame) {
    // One frame alone always fits, however large its row.
    if (!_frames.empty() && (_frames.size() >= _maxFrames || _bytes + frame->size() > _maxBytes))
        return false;
    _bytes += frame->size();
    _frames.push_back(std::move(frame));
    return true;
}

void Outbox::pop() {
    _bytes -= _frames.front()->size();
    _frames.pop_front();
}

void Outbox::clear() {
    _frames.clear();
    _bytes = 0;
}

} // namespace gateway::realtime
