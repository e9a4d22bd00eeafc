/*
 * Turns client text and binary frames into Messages and Messages back into frames, in the two wire
 * forms the serializer selects. Incoming data that does not fit gives an empty optional, while a
 * bad subscription filter throws with a reason. Outgoing bytes sit behind shared pointers so that
 * many peers can queue one encoding; Push does this for a payload that is already JSON text. The
 * rest reads change notifications and keeps the bounded queue of frames waiting for a socket.
 */
#include "realtime_protocol.h"

#include "api_error.h"
#include "http_types.h"
#include "json_body.h"

#include <stdexcept>

namespace gateway::realtime {

std::optional<Serializer> serializerFor(std::string_view vsn) {
    if (vsn == "1.0.0")
        return Serializer::V1;
    if (vsn == "2.0.0")
        return Serializer::V2;
    return std::nullopt;
}

namespace {

// Refs are opaque to the server; numbers are kept as their text so replies echo them.
nlohmann::json refOf(const nlohmann::json &v) {
    // Anything that is neither a string nor an integer becomes null, as if no ref had been given.
    if (v.is_string())
        return v;
    if (v.is_number_integer())
        return std::to_string(v.get<std::int64_t>());
    return nullptr;
}

std::optional<Message> messageOf(nlohmann::json topic, nlohmann::json event, nlohmann::json payload,
                                 const nlohmann::json &ref, const nlohmann::json &joinRef) {
    if (!topic.is_string() || !event.is_string())
        return std::nullopt;
    Message m;
    m.topic = topic.get<std::string>();
    m.event = event.get<std::string>();
    // A payload of another type is not an error: the message keeps its default payload.
    if (payload.is_object())
        m.payload = std::move(payload);
    m.ref = refOf(ref);
    m.joinRef = refOf(joinRef);
    return m;
}

// Appends the size byte alone; the field's text is added later, after the whole header. The field
// must be at most 255 bytes, since 256 would be written as 0.
void putSized(std::string &out, std::string_view field) {
    out.push_back(static_cast<char>(field.size()));
}

} // namespace

std::optional<Message> parseMessage(std::string_view text, Serializer serializer, std::string *why) {
    auto parsed = parseJson(text);
    // Filled in before the shape is checked, so it holds text even when parsing succeeds. Callers
    // have to go by the returned optional, not by whether this is empty.
    if (why)
        *why = parsed.ok() ? std::string(serializer == Serializer::V2
                                              ? "a message is a JSON array of join_ref, ref, topic, event and payload"
                                              : "a message is a JSON object with a topic and an event")
                           : parsed.why();
    if (!parsed.ok())
        return std::nullopt;
    auto &json = parsed.value;
    if (serializer == Serializer::V2) {
        if (!json.is_array() || json.size() != 5)
            return std::nullopt;
        // The wire order is join_ref, ref, topic, event, payload, hence indexes 1 and 0 for the
        // last two arguments.
        return messageOf(std::move(json[2]), std::move(json[3]), std::move(json[4]), json[1], json[0]);
    }
    if (!json.is_object())
        return std::nullopt;
    const nlohmann::json none;
    // Moves the value out of the parsed object, so each key can be read just once. A missing key
    // reads as null, which messageOf refuses for a topic or event and accepts for the refs.
    auto field = [&](const char *key) -> nlohmann::json {
        auto it = json.find(key);
        return it == json.end() ? none : std::move(*it);
    };
    const nlohmann::json ref = field("ref");
    const nlohmann::json joinRef = field("join_ref");
    return messageOf(field("topic"), field("event"), field("payload"), ref, joinRef);
}

// The layout is a type byte of 3, five size bytes, an encoding byte, then join_ref, ref, topic,
// event and metadata, and the body up to the end. With sizes 1, 1, 4, 3 and 0 the fields take 9
// bytes, so the body starts at offset 16.
std::optional<Message> parseBinaryMessage(std::string_view bytes) {
    constexpr std::size_t kHeader = 7;
    if (bytes.size() < kHeader || static_cast<unsigned char>(bytes[0]) != 3)
        return std::nullopt;
    std::size_t sizes[5];
    std::size_t at = kHeader;
    for (int i = 0; i < 5; ++i) {
        sizes[i] = static_cast<unsigned char>(bytes[std::size_t(1 + i)]);
        at += sizes[i];
    }
    const unsigned encoding = static_cast<unsigned char>(bytes[6]);
    // Must precede the substr calls, which throw when they start past the end. A total equal to
    // the frame's size is accepted and means an empty body.
    if (at > bytes.size() || encoding > 1)
        return std::nullopt;
    std::string_view fields[5];
    std::size_t offset = kHeader;
    for (int i = 0; i < 5; ++i) {
        fields[i] = bytes.substr(offset, sizes[i]);
        offset += sizes[i];
    }
    const std::string_view body = bytes.substr(offset);
    Message m;
    m.topic = std::string(fields[2]);
    m.event = "broadcast";
    m.ref = fields[1].empty() ? nlohmann::json() : nlohmann::json(std::string(fields[1]));
    m.joinRef = fields[0].empty() ? nlohmann::json() : nlohmann::json(std::string(fields[0]));
    m.payload = nlohmann::json::object();
    // Metadata that is not a JSON object is ignored and the broadcast still goes through.
    if (!fields[4].empty()) {
        auto meta = parseJson(fields[4]).value;
        if (meta.is_object())
            m.payload = std::move(meta);
    }
    // Written after the metadata is taken over, so a "type" or "event" key in it cannot replace
    // these.
    m.payload["type"] = "broadcast";
    m.payload["event"] = std::string(fields[3]);
    // Encoding 1 marks a JSON body, and one that does not parse refuses the whole message.
    // Encoding 0 keeps the bytes untouched in binaryPayload, outside the JSON payload.
    if (encoding == 1) {
        auto inner = parseJson(body);
        if (!inner.ok())
            return std::nullopt;
        m.payload["payload"] = std::move(inner.value);
    } else {
        m.binaryPayload = std::string(body);
    }
    return m;
}

std::string encode(const Message &message, Serializer serializer) {
    nlohmann::json j;
    if (serializer == Serializer::V2) {
        j = nlohmann::json::array({message.joinRef, message.ref, message.topic, message.event, message.payload});
    } else {
        j = {{"topic", message.topic}, {"event", message.event}, {"payload", message.payload}, {"ref", message.ref}};
        // The object form leaves join_ref out when there is none, whereas the array form has a
        // fixed place for it and carries null.
        if (!message.joinRef.is_null())
            j["join_ref"] = message.joinRef;
    }
    // The replace handler swaps invalid UTF-8 for the replacement character; the default handler
    // would throw on it.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A V2 broadcast with a string event is packed in the binary layout below, and other messages
// become JSON text. Raw bytes that cannot be packed this way give a Frame with null bytes, which
// callers must test for before sending. Topic "room", event "msg" and payload {"a":1} give the
// header 4, 4, 3, 0, 1 and 14 more bytes, 19 in total.
Frame frameOf(const Message &message, Serializer serializer) {
    const bool broadcast =
        message.event == "broadcast" && message.payload.contains("event") && message.payload["event"].is_string();
    if (message.binaryPayload && (serializer == Serializer::V1 || !broadcast))
        return {};
    if (serializer == Serializer::V1 || !broadcast)
        return {std::make_shared<const std::string>(encode(message, serializer)), false};
    // [4, topic size, event size, metadata size, encoding, topic, event, metadata, payload]
    const std::string event = message.payload["event"].get<std::string>();
    nlohmann::json meta = nlohmann::json::object();
    // These three keys travel elsewhere in the frame or are implied by it; what is left is the
    // metadata.
    for (const auto &[key, value] : message.payload.items())
        if (key != "type" && key != "event" && key != "payload")
            meta[key] = value;
    std::string metaText =
        meta.empty() ? std::string() : meta.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (message.topic.size() > 255 || event.size() > 255)
        return {std::make_shared<const std::string>(encode(message, serializer)), false};
    // Too long for its size byte, the metadata is dropped whole, because a cut piece would not
    // parse as JSON. The broadcast itself is still sent.
    if (metaText.size() > 255)
        metaText.clear();
    std::string out;
    out.push_back(4);
    putSized(out, message.topic);
    putSized(out, event);
    putSized(out, metaText);
    out.push_back(message.binaryPayload ? 0 : 1);
    out += message.topic;
    out += event;
    out += metaText;
    if (message.binaryPayload) {
        out += *message.binaryPayload;
    } else {
        // A broadcast without an inner payload is sent with an empty object.
        const auto inner = message.payload.find("payload");
        out += (inner == message.payload.end() ? nlohmann::json::object() : *inner)
                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return {std::make_shared<const std::string>(std::move(out)), true};
}

// Carries over the request's ref and join_ref, by which the client matches the answer to its
// request and channel.
Message replyTo(const Message &request, std::string_view status, nlohmann::json response) {
    Message m;
    m.topic = request.topic;
    m.event = "phx_reply";
    m.payload = {{"status", status}, {"response", std::move(response)}};
    m.ref = request.ref;
    m.joinRef = request.joinRef;
    return m;
}

std::string reply(const Message &request, std::string_view status, nlohmann::json response) {
    return encode(replyTo(request, status, std::move(response)));
}

// The payload must already be valid JSON text: it is spliced into the frames as it stands, neither
// parsed nor escaped.
Push::Push(std::string topic, std::string event, std::string payload)
    : _topic(std::move(topic)), _event(std::move(event)), _payload(std::move(payload)) {}

// Builds each form on first use and keeps it, so later calls share the same bytes. The returned
// reference points into this Push, and the cache has no lock, so one Push should not be used from
// several threads at once.
const Frame &Push::frame(Serializer serializer) {
    Frame &f = _frames[serializer == Serializer::V2 ? 1 : 0];
    if (!f.bytes) {
        const std::string topic = nlohmann::json(_topic).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        const std::string event = nlohmann::json(_event).dump();
        f.bytes = std::make_shared<const std::string>(serializer == Serializer::V2
                                                          ? "[null,null," + topic + "," + event + "," + _payload + "]"
                                                          : "{\"topic\":" + topic + ",\"event\":" + event +
                                                                ",\"payload\":" + _payload + ",\"ref\":null}");
    }
    return f;
}

// Names one join in the frame, so the result differs per join and is built anew on each call
// instead of being cached.
Frame Push::frameFor(Serializer serializer, const std::string &joinRef) const {
    auto text = [](const std::string &value) {
        return nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    const std::string topic = text(_topic), event = text(_event), join = text(joinRef);
    return {std::make_shared<const std::string>(serializer == Serializer::V2
                                                    ? "[" + join + ",null," + topic + "," + event + "," + _payload + "]"
                                                    : "{\"topic\":" + topic + ",\"event\":" + event + ",\"payload\":" +
                                                          _payload + ",\"ref\":null,\"join_ref\":" + join + "}"),
            false};
}

// Matching is exact and case-sensitive: "insert" gives nothing.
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
    // Splits at the first "=", so "id=eq.5" gives column "id" and condition "eq.5", and a later
    // "=" stays in the value. Both sides must be non-empty.
    if (eq == std::string_view::npos || eq == 0 || eq + 1 >= text.size())
        throw std::invalid_argument("a filter reads column=operator.value");
    rest::Condition c;
    try {
        rest::FieldRef field = rest::parseField(text.substr(0, eq));
        if (!field.path.empty())
            throw std::invalid_argument("a filter names a column, not a JSON path");
        c = rest::parseCondition(field, text.substr(eq + 1));
    } catch (const ApiError &e) {
        // Callers then have one exception type to handle; the invalid_argument thrown inside the
        // try passes this handler untouched.
        throw std::invalid_argument(std::string("malformed filter: ") + e.what());
    }
    using rest::Op;
    // The condition parser serves a wider syntax, so other operators and negated conditions that
    // it accepts are refused here.
    const bool allowed = c.op == Op::Eq || c.op == Op::Neq || c.op == Op::Lt || c.op == Op::Lte || c.op == Op::Gt ||
                         c.op == Op::Gte || c.op == Op::In;
    if (!allowed || c.negate)
        throw std::invalid_argument("a filter's operator is one of eq, neq, lt, lte, gt, gte and in");
    if (c.op == Op::In && c.list.size() > 100)
        throw std::invalid_argument("an in filter takes at most 100 values");
    return c;
}

// Schema, table, a known type and a non-empty key object are required. The old key, old row and
// commit timestamp are optional.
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
    // changeMask also accepts "*", but a change is of one kind, and the cast below needs a single
    // type's bit.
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

// Answers the short catalog names of common built-in PostgreSQL types, where a leading underscore
// marks an array. For other oids the caller's formatted name is passed through.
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

// Returns false and leaves the queue unchanged when a limit would be passed. With room for 100
// bytes and 90 queued, a 20-byte frame is refused and a 10-byte one accepted. Frames forced in
// with always skip the test but still count, leaving less room for later ones. The frame's bytes
// must not be null.
bool Outbox::push(Frame frame, std::string topic, bool always) {
    // One frame alone always fits, however large its row.
    if (!always && !_frames.empty() && (_frames.size() >= _maxFrames || _bytes + frame.bytes->size() > _maxBytes))
        return false;
    // Counted before the frame is moved into the queue, which empties its pointer.
    _bytes += frame.bytes->size();
    _frames.push_back({std::move(frame), std::move(topic)});
    return true;
}

// The queue must not be empty. The size is subtracted while the front frame still exists.
void Outbox::pop() {
    _bytes -= _frames.front().frame.bytes->size();
    _frames.pop_front();
}

// The front frame stays even when it is on the topic, so a caller still working with it can pop()
// it afterwards. With frames on A, B and A, dropping A removes the last one and returns 1.
std::size_t Outbox::dropTopic(const std::string &topic) {
    std::size_t dropped = 0;
    for (auto it = _frames.empty() ? _frames.end() : std::next(_frames.begin()); it != _frames.end();) {
        if (it->topic == topic) {
            _bytes -= it->frame.bytes->size();
            it = _frames.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    return dropped;
}

// Unlike dropTopic this removes the front frame as well, so pop() must not follow until something
// has been pushed.
void Outbox::clear() {
    _frames.clear();
    _bytes = 0;
}

} // namespace gateway::realtime
