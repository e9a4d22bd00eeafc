// The gateway's realtime pieces that need no socket: messages, filters, change notifications and
// the bounded queue of a connection.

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
        return std::make_shared<const std::string>(bytes, 'x');
    };

    Outbox byCount(3, 1000);
    EXPECT_TRUE(byCount.push(frame(10)));
    EXPECT_TRUE(byCount.push(frame(10)));
    EXPECT_TRUE(byCount.push(frame(10)));
    EXPECT_FALSE(byCount.push(frame(10)));
    byCount.pop();
    EXPECT_TRUE(byCount.push(frame(10)));
    EXPECT_EQ(byCount.bytes(), 30u);

    Outbox byBytes(100, 50);
    EXPECT_TRUE(byBytes.push(frame(500))); // alone it fits, however large
    EXPECT_FALSE(byBytes.push(frame(1)));
    byBytes.pop();
    EXPECT_TRUE(byBytes.push(frame(30)));
    EXPECT_TRUE(byBytes.push(frame(20)));
    EXPECT_FALSE(byBytes.push(frame(1)));
}
