// The notification outbox: what each published row announces and with which payload keys, what
// publishes nothing or only once, that a failing announcement never fails the write, that only
// the server writes the outbox, and which reader sees which announcement.
#include "backend_fixture.h"

#include <functional>
#include <map>
#include <random>
#include <set>

using namespace orvanta::backend_test;
using nlohmann::json;

namespace {

const std::string kVelkoRoomEn = "e5f6a7b8-9012-34ab-cdef-555555555555";
const std::string kBroadcastRoomEn = "e4f5a6b7-8901-23ab-cdef-444444444444";
// News without a time would sort first in the newest-first feed that other tests page through.
const std::string kPastNews = "1950-01-01T00:00:00Z";

std::set<std::string> keysOf(const json &object) {
    std::set<std::string> keys;
    for (const auto &[key, value] : object.items())
        keys.insert(key);
    return keys;
}

// A day before 1970 of its own: the meeting and overview tests clear the rows from 1970 and from
// 2100 on, and readers of the newest overview never meet these.
std::string oldDay() {
    static std::mt19937 random{std::random_device{}()};
    const int days = std::uniform_int_distribution<int>(0, 60 * 365)(random);
    return "to_char(date '1905-01-01' + " + std::to_string(days) + ", 'YYYY-MM-DD')";
}

} // namespace

class NotificationOutbox : public BackendFixture {
protected:
    Reply asService(const std::string &method, const std::string &target, const json &body = nullptr) const {
        return be().request(method, target, serviceKey(), body.is_null() ? std::string() : body.dump(),
                            {{"apikey", serviceKey()}, {"Prefer", "return=representation"}});
    }
    // Writes one row with the service key and answers it.
    json write(const std::string &table, const json &row) const {
        const Reply made = asService("POST", "/rest/v1/" + table, row);
        EXPECT_EQ(made.status, 201) << table << ": " << made.body;
        return made.json().is_array() && !made.json().empty() ? made.json()[0] : json::object();
    }
    json change(const std::string &table, const std::string &filter, const json &values) const {
        const Reply changed = asService("PATCH", "/rest/v1/" + table + "?" + filter, values);
        EXPECT_EQ(changed.status, 200) << table << ": " << changed.body;
        return changed.json();
    }
    // The announcements of one row, oldest first, as the server sees them.
    json announced(const std::string &table, const std::string &id) const {
        return asService("GET", "/rest/v1/notifications_outbox?source_table=eq." + table + "&source_id=eq." +
                                    urlEncode(id) + "&order=id")
            .json();
    }
    std::vector<std::string> types(const std::string &table, const std::string &id) const {
        std::vector<std::string> out;
        for (const auto &row : announced(table, id))
            out.push_back(row.value("event_type", ""));
        return out;
    }
    // How many announcements of one row (or, without a table, of a source id) a reader sees;
    // -1 when the reader may not read the outbox at all.
    int seen(const std::string &filter, const std::string &token) const {
        const Reply r = be().get("/rest/v1/notifications_outbox?" + filter, token);
        if (r.status != 200)
            return -1;
        return static_cast<int>(r.json().size());
    }
    static std::string of(const std::string &table, const std::string &id) {
        return "source_table=eq." + table + "&source_id=eq." + urlEncode(id);
    }

    Backend::User admin() const {
        const auto user = be().createUser();
        change("users_auth", "id=eq." + user.id, {{"is_admin", true}});
        return user;
    }
    Backend::User premium() const {
        const auto user = be().createUser();
        change("users_auth", "id=eq." + user.id, {{"membership_status", "premium"}});
        return user;
    }
    Backend::User withNickname(const std::string &nickname) const {
        const auto user = be().createUser();
        const Reply r = be().request("POST", "/rest/v1/user_profiles", serviceKey(),
                                     json{{"user_id", user.id}, {"nickname", nickname}}.dump(),
                                     {{"apikey", serviceKey()}, {"Prefer", "resolution=merge-duplicates"}});
        EXPECT_TRUE(r.status == 201 || r.status == 200) << r.body;
        return user;
    }
    std::string room() const {
        return write("chats", {{"name", "room-" + randomHexString(8)}, {"type", "group"}})["id"];
    }
    std::string message(const std::string &roomId, const std::string &userId, const std::string &text) const {
        return write("chat_messages", {{"chat_id", roomId}, {"user_id", userId}, {"content", text}})["id"];
    }
    // A row the server writes itself, through the outbox's one writer.
    std::string enqueue(const std::string &arguments) const {
        return ownerSql(be().env(), "select app_private.enqueue_notification(" + arguments + ");");
    }
};

TEST_F(NotificationOutbox, EachPublishedRowAnnouncesItselfWithTheKeysTheClientsRead) {
    const auto boss = admin();
    const std::string nickname = "nick-" + randomHexString(8);
    const auto author = withNickname(nickname);
    const std::string ownRoom = room();
    const std::string velkoSignal =
        write("signals", {{"symbol", "GBPUSD"}, {"type", "SELL STOP"}, {"is_free", true}})["id"];
    const std::string brastowSignal = write("brastow_signals", {{"symbol", "XAUUSD"}, {"type", "BUY"}})["id"];
    std::vector<std::string> fixedRoomMessages;
    const auto made = [&](const std::string &table, const json &row) {
        return std::pair{table, write(table, row)["id"].get<std::string>()};
    };

    struct Case {
        const char *what;
        std::function<std::pair<std::string, std::string>()> publish; // the announced row: table, id
        std::string type;
        std::set<std::string> keys;
        json values; // some of the payload's values
    };
    const std::string preview(150, 'x');
    const std::vector<Case> cases = {
        {"first trader's signal",
         [&] {
             return std::pair{std::string("signals"), velkoSignal};
         },
         "SIGNAL_NEW",
         {"symbol", "type", "trader", "signal_id", "is_free_signal"},
         {{"symbol", "GBPUSD"},
          {"type", "SELL STOP"},
          {"trader", "velko"},
          {"signal_id", velkoSignal},
          {"is_free_signal", true}}},
        {"second trader's signal",
         [&] {
             return std::pair{std::string("brastow_signals"), brastowSignal};
         },
         "SIGNAL_NEW",
         {"symbol", "type", "trader", "signal_id", "is_free_signal"},
         {{"trader", "brastow"}, {"is_free_signal", false}}},
        {"signal update",
         [&] {
             return made("signals_updates", {{"signal_id", velkoSignal}, {"message", "TP1 ✅"}});
         },
         "SIGNAL_UPDATE",
         {"trader", "update_text", "signal_id", "is_free_signal"},
         {{"trader", "velko"}, {"update_text", "TP1 ✅"}, {"signal_id", velkoSignal}, {"is_free_signal", true}}},
        {"second trader's signal update",
         [&] {
             return made("brastow_signals_updates", {{"signal_id", brastowSignal}, {"message", "SL BE"}});
         },
         "SIGNAL_UPDATE",
         {"trader", "update_text", "signal_id", "is_free_signal"},
         {{"trader", "brastow"}, {"signal_id", brastowSignal}}},
        {"signal close",
         [&] {
             change("signals", "id=eq." + velkoSignal, {{"is_active", false}, {"result", "+40 pips ✅"}});
             return std::pair{std::string("signals"), velkoSignal};
         },
         "SIGNAL_CLOSED",
         {"symbol", "result", "trader", "signal_id", "is_free_signal"},
         {{"symbol", "GBPUSD"}, {"result", "+40 pips ✅"}, {"trader", "velko"}}},
        {"free analysis",
         [&] {
             return made("trader_analyses", {{"title", "Analiza"},
                                             {"title_en", "Analysis"},
                                             {"visibility", "public"},
                                             {"is_published", true},
                                             {"author_id", boss.id}});
         },
         "BLOG_NEW_FREE",
         {"title", "title_en", "post_id"},
         {{"title", "Analiza"}, {"title_en", "Analysis"}}},
        {"premium analysis without English",
         [&] {
             return made(
                 "trader_analyses",
                 {{"title", "Premium"}, {"visibility", "premium"}, {"is_published", true}, {"author_id", boss.id}});
         },
         "BLOG_NEW_PREMIUM",
         {"title", "post_id"},
         {{"title", "Premium"}}},
        {"post in the first trader's English trading room",
         [&] {
             fixedRoomMessages.push_back(message(kVelkoRoomEn, boss.id, "EURUSD long"));
             return std::pair{std::string("chat_messages"), fixedRoomMessages.back()};
         },
         "VELKO_ANALYSIS",
         {"body", "body_en", "chat_id", "message_id", "channel_id"},
         {{"body", "EURUSD long"},
          {"body_en", "EURUSD long"},
          {"chat_id", kVelkoRoomEn},
          {"channel_id", "velko_tradingroom"}}},
        {"message in the English broadcast room",
         [&] {
             fixedRoomMessages.push_back(message(kBroadcastRoomEn, author.id, "  Webinar at 8  "));
             return std::pair{std::string("chat_messages"), fixedRoomMessages.back()};
         },
         "CHAT_MESSAGE",
         {"author_display_name", "message_preview", "channel_id", "target_channel", "chat_id", "message_id"},
         {{"author_display_name", nickname},
          {"message_preview", "Webinar at 8"},
          {"channel_id", "ogloszenia_en"},
          {"target_channel", "ogloszenia_en"},
          {"chat_id", kBroadcastRoomEn}}},
        {"long message in a room without a key",
         [&] {
             return std::pair{std::string("chat_messages"), message(ownRoom, author.id, "ż" + preview)};
         },
         "CHAT_MESSAGE",
         {"author_display_name", "message_preview", "channel_id", "target_channel", "chat_id", "message_id"},
         {{"message_preview", "ż" + preview.substr(0, 99)}, {"channel_id", ""}, {"chat_id", ownRoom}}},
        {"high-impact news stored as JSON text",
         [&] {
             const json document = {{"event_name", "Decyzja Fed"}, {"market_context", {{"impact", " High "}}}};
             return made("news", {{"timestamp", kPastNews}, {"ai_explanation", document.dump()},
                                  {"ai_explanation_en", {{"event_name", "Fed decision"}}}});
         },
         "NEWS_HIGH_IMPACT",
         {"title", "title_en", "news_id"},
         {{"title", "Decyzja Fed"}, {"title_en", "Fed decision"}}},
        {"meeting",
         [&] {
             return made("scheduled_events", {{"title", "Webinar"},
                                              {"scheduled_at", "1969-06-01T18:00:00Z"},
                                              {"meeting_link", "https://meet.example.test/secret"}});
         },
         "EVENT_NEW",
         {"event_name", "title", "event_id"},
         {{"event_name", "Webinar"}, {"title", "Webinar"}}},
        {"daily overview",
         [&] {
             const std::string day = ownerSql(be().env(), "select " + oldDay() + ";");
             write("daily_market_overview", {{"date", day}, {"macro_data", {"CPI"}}});
             return std::pair{std::string("daily_market_overview"), day};
         },
         "DAILY_OVERVIEW",
         {"date"},
         json::object()},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto [table, id] = c.publish();
        const json rows = announced(table, id);
        ASSERT_FALSE(rows.empty());
        const json &row = rows.back();
        EXPECT_EQ(row.value("event_type", ""), c.type);
        EXPECT_EQ(keysOf(row["payload"]), c.keys) << row["payload"].dump();
        for (const auto &[key, value] : c.values.items())
            EXPECT_EQ(row["payload"][key], value) << key;
        EXPECT_TRUE(row["target_user_id"].is_null());
        EXPECT_FALSE(row.value("created_at", "").empty());
        if (table == "daily_market_overview") {
            EXPECT_EQ(row["payload"]["date"], id);
        }
        if (table == "chat_messages") {
            EXPECT_EQ(row["payload"]["message_id"], id);
        }
    }
    for (const std::string &id : fixedRoomMessages)
        asService("DELETE", "/rest/v1/chat_messages?id=eq." + id);
}

TEST_F(NotificationOutbox, WritesThatPublishNothingAnnounceNothingAndClosesAndPublicationsCountOnce) {
    const auto boss = admin();
    using Types = std::vector<std::string>;

    const std::string inactive = write("signals", {{"symbol", "EURUSD"}, {"is_active", false}})["id"];
    EXPECT_EQ(types("signals", inactive), Types{}) << "a signal written closed is no news";

    const std::string signal = write("brastow_signals", {{"symbol", "EURUSD"}})["id"];
    change("brastow_signals", "id=eq." + signal, {{"note", "edited"}});
    change("brastow_signals", "id=eq." + signal, {{"is_active", false}, {"result", "+10 pips"}});
    change("brastow_signals", "id=eq." + signal, {{"is_active", true}});
    change("brastow_signals", "id=eq." + signal, {{"is_active", false}, {"result", "+12 pips"}});
    change("brastow_signals", "id=eq." + signal, {{"result", "+15 pips"}});
    EXPECT_EQ(types("brastow_signals", signal), (Types{"SIGNAL_NEW", "SIGNAL_CLOSED"}));
    EXPECT_EQ(announced("brastow_signals", signal).back()["payload"]["result"], "+10 pips");

    const std::string draft =
        write("trader_analyses", {{"title", "Draft"}, {"is_published", false}, {"author_id", boss.id}})["id"];
    EXPECT_EQ(types("trader_analyses", draft), Types{}) << "a draft is not published";
    change("trader_analyses", "id=eq." + draft, {{"is_published", true}});
    change("trader_analyses", "id=eq." + draft, {{"is_published", false}});
    change("trader_analyses", "id=eq." + draft, {{"is_published", true}, {"visibility", "public"}});
    EXPECT_EQ(types("trader_analyses", draft), Types{"BLOG_NEW_PREMIUM"});

    const std::string quiet =
        write("news", {{"timestamp", kPastNews}, {"title", "Low"}, {"ai_explanation", {{"market_context", {{"impact", "low"}}}}}})["id"];
    const std::string later = write("news", {{"timestamp", kPastNews}, {"title", "Rated later"}})["id"];
    EXPECT_EQ(types("news", quiet), Types{});
    EXPECT_EQ(types("news", later), Types{});
    change("news", "id=eq." + later, {{"ai_explanation_en", {{"market_context", {{"impact", "high"}}}}}});
    change("news", "id=eq." + later, {{"ai_explanation", {{"market_context", {{"impact", "high"}}}}}});
    EXPECT_EQ(types("news", later), Types{"NEWS_HIGH_IMPACT"});
    EXPECT_EQ(keysOf(announced("news", later)[0]["payload"]), (std::set<std::string>{"title", "news_id"}))
        << "no English headline, no title_en";
}

TEST_F(NotificationOutbox, AnAnnouncementThatFailsLeavesEveryWriteInPlace) {
    const auto author = be().createUser();
    const std::string roomId = room();
    const std::string tag = "fail-" + randomHexString(8);
    // The outbox refuses every row for this transaction only; each write must still go through.
    const std::string answer = ownerSql(be().env(), R"(
begin;
alter table public.notifications_outbox add constraint refuse_all check (false) not valid;
insert into public.signals (symbol) values (')" + tag + R"(');
insert into public.signals_updates (signal_id, message) select id, 'x' from public.signals where symbol = ')" +
                                                        tag + R"(';
update public.signals set is_active = false where symbol = ')" +
                                                        tag + R"(';
insert into public.trader_analyses (title, is_published) values (')" +
                                                        tag + R"(', true);
insert into public.chat_messages (chat_id, user_id, content) values (')" +
                                                        roomId + "', '" + author.id + "', '" + tag + R"(');
insert into public.news (title, ai_explanation) values (')" +
                                                        tag + R"(', '{"market_context": {"impact": "high"}}');
insert into public.scheduled_events (title, scheduled_at) values (')" +
                                                        tag + R"(', '1969-01-01T00:00:00Z');
insert into public.daily_market_overview (date) values ()" +
                                                        oldDay() + R"(::date);
select 'written ' || ((select count(*) from public.signals where symbol = ')" +
                                                        tag + R"(' and not is_active)
    + (select count(*) from public.signals_updates u join public.signals s on s.id = u.signal_id where s.symbol = ')" +
                                                        tag + R"(')
    + (select count(*) from public.trader_analyses where title = ')" +
                                                        tag + R"(')
    + (select count(*) from public.chat_messages where content = ')" +
                                                        tag + R"(')
    + (select count(*) from public.news where title = ')" +
                                                        tag + R"(')
    + (select count(*) from public.scheduled_events where title = ')" +
                                                        tag + R"('));
rollback;
)");
    EXPECT_NE(answer.find("written 6"), std::string::npos) << answer;
    std::size_t warnings = 0;
    for (std::size_t at = answer.find("WARNING:  notification of"); at != std::string::npos;
         at = answer.find("WARNING:  notification of", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 8u) << answer; // new signal, update, close, analysis, message, news, meeting, overview
}

TEST_F(NotificationOutbox, NobodyButTheServerWritesTheOutbox) {
    const auto member = be().createUser();
    const std::string type = "TEST_" + randomHexString(8);
    enqueue("'" + type + "', '{\"title\": \"Orvanta\"}'");
    const std::string mine = "event_type=eq." + type;
    ASSERT_EQ(seen(mine, member.token), 1);

    const json row = {{"event_type", type}, {"payload", json::object()}};
    EXPECT_GE(be().post("/rest/v1/notifications_outbox", row, member.token).status, 400);
    EXPECT_GE(be().post("/rest/v1/notifications_outbox", row).status, 400);
    EXPECT_GE(asService("POST", "/rest/v1/notifications_outbox", row).status, 400) << "not even the service key";
    be().patch("/rest/v1/notifications_outbox?" + mine, {{"payload", json::object()}}, member.token);
    be().remove("/rest/v1/notifications_outbox?" + mine, member.token);
    asService("DELETE", "/rest/v1/notifications_outbox?" + mine);
    for (const std::string &caller : {member.token, serviceKey()})
        EXPECT_NE(be().rpc("enqueue_notification", {{"p_event_type", "MANUAL_PUSH"}}, caller).status, 200);
    const json left = asService("GET", "/rest/v1/notifications_outbox?" + mine).json();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["payload"], (json{{"title", "Orvanta"}}));

    // The writer refuses what no reader could use.
    const auto signal = write("signals", {{"symbol", "EURUSD"}, {"is_active", false}})["id"].get<std::string>();
    for (const std::string arguments :
         {"''", "'X', '[1]'", "'X', '{}', 'no_such_table', '1'", "'X', '{}', 'signals', 'not-a-uuid'",
          "'X', '{}', 'signals', '00000000-0000-4000-8000-000000000000'"})
        EXPECT_THROW(enqueue(arguments), std::runtime_error) << arguments;
    EXPECT_NO_THROW(enqueue("'X', '{}', 'signals', '" + signal + "'"));
}

TEST_F(NotificationOutbox, EachReaderSeesWhatTheAnnouncedRowsOwnPoliciesLetThemRead) {
    const auto author = withNickname("nick-" + randomHexString(8));
    const auto member = be().createUser();
    const auto paid = premium();
    const auto boss = admin();
    const auto target = be().createUser();
    const auto muted = be().createUser();
    const auto unmuted = be().createUser();
    ASSERT_EQ(be().rpc("upsert_chat_channel_mute",
                       {{"p_user_id", muted.id}, {"p_channel_id", "newsroom"}, {"p_is_muted", true}}, muted.token)
                      .status /
                  100,
              2);
    ASSERT_EQ(be().rpc("upsert_chat_channel_mute",
                       {{"p_user_id", unmuted.id}, {"p_channel_id", "newsroom"}, {"p_is_muted", false}}, unmuted.token)
                      .status /
                  100,
              2);

    const std::string roomId = room();
    const std::string chat = message(roomId, author.id, "hello");
    const std::string removed = message(roomId, author.id, "removed by a moderator");
    asService("DELETE", "/rest/v1/chat_messages?id=eq." + removed);
    const std::string withdrawn =
        write("trader_analyses", {{"title", "Withdrawn"}, {"is_published", true}, {"author_id", boss.id}})["id"];
    change("trader_analyses", "id=eq." + withdrawn, {{"is_published", false}});
    const auto meeting = [&](const json &audience) {
        return write("scheduled_events",
                     {{"title", "M"}, {"scheduled_at", "1969-03-01T10:00:00Z"}, {"target_audience", audience}})["id"]
            .get<std::string>();
    };
    const std::string forAll = meeting(nullptr), forPremium = meeting("premium"), forGuests = meeting({"anon"});
    const std::string news =
        write("news", {{"timestamp", kPastNews}, {"title", "Hike"}, {"ai_explanation", {{"market_context", {{"impact", "high"}}}}}})["id"];
    enqueue("'MANUAL_PUSH', '{\"title\": \"Orvanta\"}', null, null, '" + target.id + "'");
    const std::string targeted = "target_user_id=eq." + target.id;

    struct Case {
        const char *what;
        std::string filter;
        std::vector<std::pair<const Backend::User *, int>> readers; // reader, rows seen
    };
    const Backend::User guest{};
    const std::vector<Case> cases = {
        {"chat message", of("chat_messages", chat), {{&guest, -1}, {&member, 1}, {&author, 0}, {&muted, 1}}},
        {"message removed since", of("chat_messages", removed), {{&member, 0}, {&boss, 0}}},
        {"analysis withdrawn since", of("trader_analyses", withdrawn), {{&member, 0}, {&boss, 1}}},
        {"meeting for everyone", of("scheduled_events", forAll), {{&guest, -1}, {&member, 1}, {&paid, 1}}},
        {"premium meeting", of("scheduled_events", forPremium), {{&member, 0}, {&paid, 1}, {&boss, 1}}},
        {"meeting for guests only", of("scheduled_events", forGuests), {{&member, 0}, {&paid, 0}}},
        {"high-impact news", of("news", news), {{&member, 1}, {&muted, 0}, {&unmuted, 1}}},
        {"push to one member", targeted, {{&target, 1}, {&member, 0}, {&guest, -1}}},
    };
    const std::map<const Backend::User *, std::string> names = {
        {&guest, "guest"}, {&author, "author"}, {&member, "member"},        {&paid, "premium member"},
        {&boss, "admin"},  {&target, "target"}, {&muted, "newsroom muted"}, {&unmuted, "newsroom unmuted"}};
    for (const Case &c : cases)
        for (const auto &[reader, count] : c.readers) {
            SCOPED_TRACE(std::string(c.what) + ", " + names.at(reader));
            EXPECT_EQ(seen(c.filter, reader->token), count);
        }
}
