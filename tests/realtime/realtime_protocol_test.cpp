// The gateway's realtime pieces that need no socket: messages in both serializers, filters, change
// notifications and the bounded queue of a connection.

#include "realtime_hub.h"
#include "realtime_protocol.h"

#include <gtest/gtest.h>

using namespace gateway;
using namespace gateway::realtime;

TEST(RealtimeMessages, RepliesEchoRefsAsTheyCameAndRefuseWhatIsNoMessage) {
    auto join = parseMessage(R"({"topic":"realtime:room","event":"phx_join","payload":{},"ref":7,"join_ref":"7"})");
    ASSERT_TRUE(join);
    const auto answer = nlohmann::json::parse(reply(*join, "ok", {{"postgres_changes", nlohmann::json::array()}}));
    EXPECT_EQ(answer["event"], "phx_reply");
    EXPECT_EQ(answer["topic"], "realtime:room");
    EXPECT_EQ(answer["ref"], "7");
    EXPECT_EQ(answer["join_ref"], "7");
    EXPECT_EQ(answer["payload"]["status"], "ok");

    for (const char *text : {"", "[]", "not json", R"({"topic":"t"})", R"({"topic":1,"event":"x"})"})
        EXPECT_FALSE(parseMessage(text)) << text;
}

TEST(RealtimeMessages, Version2IsArraysOfJoinRefRefTopicEventPayload) {
    EXPECT_EQ(serializerFor("1.0.0"), Serializer::V1);
    EXPECT_EQ(serializerFor("2.0.0"), Serializer::V2);
    EXPECT_FALSE(serializerFor("3.0.0"));

    auto join = parseMessage(R"(["3","4","realtime:room","phx_join",{"config":{}}])", Serializer::V2);
    ASSERT_TRUE(join);
    EXPECT_EQ(join->topic, "realtime:room");
    EXPECT_EQ(join->event, "phx_join");
    EXPECT_EQ(join->joinRef, "3");
    EXPECT_EQ(join->ref, "4");
    EXPECT_TRUE(join->payload.contains("config"));
    const auto answer = nlohmann::json::parse(encode(replyTo(*join, "ok", nlohmann::json::object()), Serializer::V2));
    EXPECT_EQ(answer, nlohmann::json::parse(R"(["3","4","realtime:room","phx_reply",
                                                {"status":"ok","response":{}}])"));
    auto heartbeat = parseMessage(R"([null,"9","phoenix","heartbeat",{}])", Serializer::V2);
    ASSERT_TRUE(heartbeat);
    EXPECT_TRUE(heartbeat->joinRef.is_null());

    for (const char *text :
         {"{}", R"(["1","2","t","e"])", R"(["1","2",3,"e",{}])", R"({"topic":"t","event":"e","payload":{}})"})
        EXPECT_FALSE(parseMessage(text, Serializer::V2)) << text;

    // A push is serialised once per form and keeps its payload as given.
    Push push("realtime:room", "postgres_changes", R"({"ids":[1],"data":{}})");
    EXPECT_EQ(nlohmann::json::parse(*push.frame(Serializer::V2).bytes),
              nlohmann::json::parse(R"([null,null,"realtime:room","postgres_changes",{"ids":[1],"data":{}}])"));
    EXPECT_EQ(push.frame(Serializer::V2).bytes, push.frame(Serializer::V2).bytes);
    EXPECT_EQ(nlohmann::json::parse(*push.frame(Serializer::V1).bytes)["payload"]["ids"], nlohmann::json({1}));
}

TEST(RealtimeMessages, Version2BroadcastsTravelAsBinaryFrames) {
    // The client's push: kind 3, five sizes, the encoding, then join_ref, ref, topic, event, metadata, payload.
    auto clientPush = [](const std::string &joinRef, const std::string &ref, const std::string &topic,
                         const std::string &event, const std::string &meta, char encoding, const std::string &body) {
        std::string b{
            char(3), char(joinRef.size()), char(ref.size()), char(topic.size()), char(event.size()), char(meta.size()),
            encoding};
        return b + joinRef + ref + topic + event + meta + body;
    };
    auto json = parseBinaryMessage(clientPush("1", "7", "realtime:lobby", "wave", "", 1, R"({"n":1,"t":"żółw"})"));
    ASSERT_TRUE(json);
    EXPECT_EQ(json->topic, "realtime:lobby");
    EXPECT_EQ(json->event, "broadcast");
    EXPECT_EQ(json->ref, "7");
    EXPECT_EQ(json->joinRef, "1");
    EXPECT_EQ(json->payload,
              nlohmann::json::parse(R"({"type":"broadcast","event":"wave","payload":{"n":1,"t":"żółw"}})"));

    const std::string raw("\x00\x01\xff", 3);
    auto bytes = parseBinaryMessage(clientPush("", "", "realtime:lobby", "blob", "", 0, raw));
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->ref.is_null());
    EXPECT_EQ(bytes->binaryPayload, raw);

    for (const std::string &bad : {std::string(), std::string("\x04\x00\x00\x00\x00\x00\x01", 7),
                                   clientPush("1", "7", "realtime:lobby", "wave", "", 1, "{").substr(0, 12),
                                   clientPush("1", "7", "realtime:lobby", "wave", "", 1, "{not json")})
        EXPECT_FALSE(parseBinaryMessage(bad));

    // To a 2.0.0 client: kind 4, topic, event and metadata sizes, the encoding, then the fields.
    const Frame out = frameOf(*json, Serializer::V2);
    ASSERT_TRUE(out.bytes);
    EXPECT_TRUE(out.binary);
    const std::string body = R"({"n":1,"t":"żółw"})";
    const std::string jsonHeader{char(4), char(14), char(4), char(0), char(1)};
    EXPECT_EQ(*out.bytes, jsonHeader + "realtime:lobby" + "wave" + body);
    const Frame rawOut = frameOf(*bytes, Serializer::V2);
    const std::string rawHeader{char(4), char(14), char(4), char(0), char(0)};
    EXPECT_EQ(*rawOut.bytes, rawHeader + "realtime:lobby" + "blob" + raw);
    // 1.0.0 clients get broadcasts as JSON, and raw bytes not at all.
    const Frame v1 = frameOf(*json, Serializer::V1);
    EXPECT_FALSE(v1.binary);
    EXPECT_EQ(nlohmann::json::parse(*v1.bytes)["payload"]["payload"]["n"], 1);
    EXPECT_FALSE(frameOf(*bytes, Serializer::V1).bytes);
}

TEST(RealtimeFilters, TheServicesOperatorsParseAndOthersAreRefused) {
    struct Case {
        const char *text;
        bool valid;
        rest::Op op = rest::Op::Eq;
        const char *value = "";
        std::size_t listSize = 0;
    };
    const Case cases[] = {
        {"chat_id=eq.5f1c", true, rest::Op::Eq, "5f1c"},
        {"chat_id=eq.a.b.c", true, rest::Op::Eq, "a.b.c"},
        {"priority=neq.3", true, rest::Op::Neq, "3"},
        {"priority=lt.3", true, rest::Op::Lt, "3"},
        {"priority=lte.3", true, rest::Op::Lte, "3"},
        {"priority=gt.3", true, rest::Op::Gt, "3"},
        {"priority=gte.3", true, rest::Op::Gte, "3"},
        {"room_id=in.(a,b,\"c,d\")", true, rest::Op::In, "", 3},
        {"room_id=like.a*", false},
        {"room_id=not.eq.a", false},
        {"room_id", false},
        {"=eq.a", false},
        {"room_id=", false},
        {"data->x=eq.1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        if (!c.valid) {
            EXPECT_THROW(parseFilter(c.text), std::invalid_argument);
            continue;
        }
        const rest::Condition f = parseFilter(c.text);
        EXPECT_EQ(f.op, c.op);
        if (c.op == rest::Op::In)
            EXPECT_EQ(f.list.size(), c.listSize);
        else
            EXPECT_EQ(f.value, c.value);
    }
}

TEST(RealtimeChanges, NotificationsGiveTypeKeyAndOldRowOrAreDropped) {
    auto insert = parseChange(R"({"schema":"public","table":"t","type":"INSERT","key":{"id":4},
                                  "commit_timestamp":"2026-01-01T00:00:00.000Z"})");
    ASSERT_TRUE(insert);
    EXPECT_EQ(insert->type, ChangeType::Insert);
    EXPECT_EQ(insert->key, (nlohmann::json{{"id", 4}}));
    EXPECT_TRUE(insert->oldRow.is_null());

    auto update = parseChange(R"({"schema":"public","table":"t","type":"UPDATE","key":{"id":5},
                                  "old_key":{"id":4},"old":{"id":4,"room":"a"}})");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->oldKey, (nlohmann::json{{"id", 4}}));
    EXPECT_EQ(update->oldRow["room"], "a");

    for (const char *text : {R"({"schema":"public","table":"t","type":"TRUNCATE","key":{"id":1}})",
                             R"({"schema":"public","table":"t","type":"*","key":{"id":1}})",
                             R"({"schema":"public","table":"t","type":"INSERT","key":{}})",
                             R"({"schema":"public","type":"INSERT","key":{"id":1}})", "nonsense"})
        EXPECT_FALSE(parseChange(text)) << text;
}

TEST(RealtimeOutbox, HoldsUpToItsBoundsAndAlwaysTakesOneFrame) {
    auto frame = [](std::size_t bytes) {
        return Frame{std::make_shared<const std::string>(bytes, 'x'), false};
    };

    Outbox byCount(3, 1000);
    EXPECT_TRUE(byCount.push(frame(10)));
    EXPECT_TRUE(byCount.push(frame(10)));
    EXPECT_TRUE(byCount.push(frame(10)));
    EXPECT_FALSE(byCount.push(frame(10)));
    byCount.pop();
    EXPECT_TRUE(byCount.push(frame(10)));
    EXPECT_EQ(byCount.bytes(), 30u);
    EXPECT_TRUE(byCount.push(frame(10), "t", true)) << "the connection's own frames always go in";

    Outbox byBytes(100, 50);
    EXPECT_TRUE(byBytes.push(frame(500))); // alone it fits, however large
    EXPECT_FALSE(byBytes.push(frame(1)));
    byBytes.pop();
    EXPECT_TRUE(byBytes.push(frame(30)));
    EXPECT_TRUE(byBytes.push(frame(20)));
    EXPECT_FALSE(byBytes.push(frame(1)));
}

TEST(RealtimeOutbox, AChannelThatOverflowsLosesItsWaitingFramesButTheOneBeingWritten) {
    Outbox box(10, 1000);
    for (const char *topic : {"a", "b", "a", "a", "b"})
        box.push(Frame{std::make_shared<const std::string>(topic), false}, topic);
    EXPECT_EQ(box.dropTopic("a"), 2u);
    EXPECT_EQ(box.size(), 3u);
    EXPECT_EQ(box.bytes(), 3u);
    std::string left;
    for (; !box.empty(); box.pop())
        left += *box.front().bytes;
    EXPECT_EQ(left, "abb");
}

TEST(RealtimeBindings, IdsNameWhatIsSubscribedSoThatAlikeChannelsShareFrames) {
    auto binding = [](unsigned mask, const char *table, const char *filter) {
        Binding b;
        b.mask = mask;
        b.schema = "public";
        b.table = table;
        b.filterText = filter;
        return b;
    };
    const std::int64_t id = Hub::bindingId(binding(1, "rt_messages", "room_id=eq.a"));
    EXPECT_EQ(id, Hub::bindingId(binding(1, "rt_messages", "room_id=eq.a")));
    EXPECT_GT(id, 0);
    EXPECT_LT(id, std::int64_t(1) << 31);
    for (const Binding &other : {binding(7, "rt_messages", "room_id=eq.a"), binding(1, "rt_other", "room_id=eq.a"),
                                 binding(1, "rt_messages", "room_id=eq.b"), binding(1, "rt_messages", "")})
        EXPECT_NE(Hub::bindingId(other), id);
}
