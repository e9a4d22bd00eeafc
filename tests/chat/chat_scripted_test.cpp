// The chat's data access and the members' moderation tools against a scripted back end on
// 127.0.0.1: the answers the real one gives only by accident (a failed view read, a delete event
// with a full old row) and the guards that must answer without any request.

#include "fake_http_server.h"

#include "features/chat/chat_error.h"
#include "features/chat/chat_repository.h"
#include "features/social/blocked_users_provider.h"
#include "features/social/profiles_repository.h"
#include "services/moderation_api.h"
#include "supabase/supabase_client.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using supabase::BackendError;
using supabase::ClientOptions;
using supabase::SupabaseClient;
using testing_support::FakeHttpServer;
using testing_support::runTask;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

namespace {

const QString kAnonKey = QStringLiteral("anon-key-of-the-scripted-back-end");
const QString kUserId = QStringLiteral("5e55a000-0000-4000-8000-000000000001");
const QString kRoom = QStringLiteral("70589ac0-4e73-4733-b502-284e23f35630");

Reply json(int status, const QJsonValue &body) {
    return FakeHttpServer::jsonValue(status, body);
}

Reply refusal(int status) {
    return json(status, QJsonObject{{"code", "XX000"}, {"message", "scripted failure"}});
}

QJsonObject viewRow(const QString &id, const QString &room = kRoom) {
    return {{"id", id},
            {"chat_id", room},
            {"sender_user_id", kUserId},
            {"body", "from the view"},
            {"message_type", "text"},
            {"created_at", "2024-05-01T10:00:00Z"}};
}

bool single(const Request &r) {
    return r.header("Accept") == "application/vnd.pgrst.object+json";
}

class ScriptedChat : public ::testing::Test {
protected:
    void SetUp() override {
        server.setHandler([this](const Request &r) { return handler ? handler(r) : refusal(500); });
        ClientOptions options;
        options.persistSession = false;
        client = runTask(SupabaseClient::create(server.url().toString(QUrl::StripTrailingSlash), kAnonKey, options));
    }

    int restRequests() const {
        int n = 0;
        for (const Request &r : server.requests())
            n += r.path().startsWith(QLatin1String("/rest/v1/")) ? 1 : 0;
        return n;
    }

    FakeHttpServer server;
    std::function<Reply(const Request &)> handler;
    std::unique_ptr<SupabaseClient> client;
};

} // namespace

TEST_F(ScriptedChat, ASendWhoseViewReadFailsComesFromTheTableAsText) {
    handler = [](const Request &r) -> Reply {
        if (r.method == "POST" && r.path() == "/rest/v1/chat_messages")
            return json(201, QJsonObject{{"id", "m-new"}});
        if (r.path() == "/rest/v1/chat_messages_v")
            return refusal(500);
        if (r.method == "GET" && r.path() == "/rest/v1/chat_messages" && single(r))
            return json(200, QJsonObject{{"id", "m-new"},
                                         {"chat_id", kRoom},
                                         {"user_id", kUserId},
                                         {"content", QJsonValue::Null},
                                         {"created_at", "2024-05-01T10:00:00Z"}});
        return refusal(500);
    };
    ChatRepository repository(*client);
    const ChatMessage sent = runTask(repository.sendMessage(kRoom, QStringLiteral("hej"), kUserId));
    EXPECT_EQ(sent.id, QStringLiteral("m-new"));
    EXPECT_EQ(sent.senderUserId, kUserId);
    EXPECT_EQ(sent.body, QString());
    EXPECT_EQ(sent.messageType, QStringLiteral("text"));
    EXPECT_EQ(sent.viewsCount, 0);
    EXPECT_FALSE(sent.isPending);

    // An image send has no such fallback: the failure reaches the caller in Polish, with the cause.
    try {
        runTask(repository.sendImageMessage(QString(), kRoom, QStringLiteral("https://x/1.png"),
                                            QStringLiteral("image"), std::nullopt, kUserId));
        ADD_FAILURE() << "the image send should have failed";
    } catch (const ChatError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Błąd wysyłania wiadomości ze zdjęciem: ")));
        ASSERT_TRUE(e.cause().has_value());
        EXPECT_EQ(e.cause()->status(), 500);
    }
}

TEST_F(ScriptedChat, APageReadTellsAFailureFromAnEmptyRoom) {
    bool fail = true;
    handler = [&](const Request &r) -> Reply {
        if (r.path() != "/rest/v1/chat_messages_v")
            return refusal(500);
        return fail ? refusal(503) : json(200, QJsonArray());
    };
    ChatRepository repository(*client);
    try {
        runTask(repository.fetchInitial(kRoom));
        ADD_FAILURE() << "a failed read should throw";
    } catch (const BackendError &e) {
        EXPECT_EQ(e.status(), 503);
    }
    fail = false;
    const auto empty = runTask(repository.fetchNewest(kRoom));
    EXPECT_TRUE(empty.isEmpty());

    // A page with a row of the wrong shape is a failed read too.
    handler = [](const Request &) {
        QJsonObject bad = viewRow("m1");
        bad.insert("id", 7);
        return json(200, QJsonArray{viewRow("m2"), bad});
    };
    try {
        runTask(repository.fetchOlder(QDateTime::currentDateTimeUtc(), kRoom));
        ADD_FAILURE() << "a page with an unreadable row should throw";
    } catch (const BackendError &e) {
        EXPECT_TRUE(e.isInvalidAnswer());
    }
}

TEST_F(ScriptedChat, ReactionCountsTellAFailureFromNone) {
    bool fail = true;
    handler = [&](const Request &r) -> Reply {
        if (r.path() != "/rest/v1/chat_message_reaction_counts")
            return refusal(500);
        return fail ? refusal(503) : json(200, QJsonArray());
    };
    ChatRepository repository(*client);
    try {
        runTask(repository.getReactionCounts(QStringLiteral("m1")));
        ADD_FAILURE() << "a failed read should throw";
    } catch (const BackendError &e) {
        EXPECT_EQ(e.status(), 503);
    }
    fail = false;
    EXPECT_TRUE(runTask(repository.getReactionCounts(QStringLiteral("m1"))).isEmpty());
}

TEST_F(ScriptedChat, BatchProfileReadsTellAFailureFromNobodyToShow) {
    bool fail = true;
    handler = [&](const Request &r) -> Reply {
        if (r.path() != "/rest/v1/community_profiles" && r.path() != "/rest/v1/member_avatars")
            return refusal(500);
        return fail ? refusal(503) : json(200, QJsonArray());
    };
    ProfilesRepository repository(*client);
    const QStringList ids{QStringLiteral("u1"), QStringLiteral("u2")};
    EXPECT_THROW(runTask(repository.getProfilesByUserIds(ids)), BackendError);
    EXPECT_THROW(runTask(repository.getAvatarUrlsByUserIds(ids)), BackendError);
    // An answer without their rows is every id with none.
    fail = false;
    const auto profiles = runTask(repository.getProfilesByUserIds(ids));
    ASSERT_EQ(profiles.size(), 2);
    EXPECT_FALSE(profiles[0].second.has_value());
    const auto avatars = runTask(repository.getAvatarUrlsByUserIds(ids));
    ASSERT_EQ(avatars.size(), 2);
    EXPECT_FALSE(avatars[1].second.has_value());
}

TEST_F(ScriptedChat, TheRoomListenersReadingOfEachChange) {
    enum class View { Row, NoRow, Fails };
    struct Case {
        const char *name;
        const char *op;
        QJsonObject payload;
        View view;
        bool emitted;
        std::function<void(const RealtimeMessage &)> check;
    };
    const QJsonObject fullOld{{"id", "m1"},
                              {"chat_id", kRoom},
                              {"user_id", kUserId},
                              {"content", "bye"},
                              {"message_type", QJsonValue::Null},
                              {"created_at", "2024-05-01T10:00:00Z"},
                              {"image_url", QJsonValue::Null}};
    const Case cases[] = {
        {"insert, re-read from the view",
         "INSERT",
         {{"new", viewRow("m1")}},
         View::Row,
         true,
         [](const RealtimeMessage &e) {
             ASSERT_TRUE(e.newMessage.has_value());
             EXPECT_EQ(e.newMessage->body, QStringLiteral("from the view"));
             EXPECT_EQ(e.op(), QStringLiteral("INSERT"));
         }},
        {"insert under another client's key", "INSERT", {{"new_record", viewRow("m1")}}, View::Row, true, {}},
        {"insert of another room", "INSERT", {{"new", viewRow("m1", "other-room")}}, View::Row, false, {}},
        {"insert the view no longer returns", "INSERT", {{"new", viewRow("m1")}}, View::NoRow, false, {}},
        {"insert whose re-read fails", "INSERT", {{"record", viewRow("m1")}}, View::Fails, false, {}},
        {"insert without a row", "INSERT", {{"old", viewRow("m1")}}, View::Row, false, {}},
        {"update takes no new_record", "UPDATE", {{"new_record", viewRow("m1")}}, View::Row, false, {}},
        {"update",
         "UPDATE",
         {{"newRecord", viewRow("m1")}},
         View::Row,
         true,
         [](const RealtimeMessage &e) {
             EXPECT_TRUE(e.newMessage.has_value());
         }},
        {"delete with a full old row, row gone",
         "DELETE",
         {{"old", fullOld}},
         View::NoRow,
         true,
         [](const RealtimeMessage &e) {
             ASSERT_TRUE(e.oldMessage.has_value());
             EXPECT_EQ(e.oldMessage->id, QStringLiteral("m1"));
             EXPECT_EQ(e.oldMessage->body, QStringLiteral("bye"));
             EXPECT_EQ(e.oldMessage->messageType, QStringLiteral("text"));
         }},
        {"delete with a full old row, read fails",
         "DELETE",
         {{"old_record", fullOld}},
         View::Fails,
         true,
         [](const RealtimeMessage &e) {
             EXPECT_TRUE(e.oldMessage.has_value());
         }},
        {"delete of a row the view still returns: its old row is what counts",
         "DELETE",
         {{"oldRecord", fullOld}},
         View::Row,
         true,
         [](const RealtimeMessage &e) {
             ASSERT_TRUE(e.oldMessage.has_value());
             EXPECT_EQ(e.oldMessage->body, QStringLiteral("bye"));
         }},
        {"delete with the id only, row gone",
         "DELETE",
         {{"old", QJsonObject{{"id", "m1"}}}},
         View::NoRow,
         true,
         [](const RealtimeMessage &e) {
             EXPECT_FALSE(e.oldMessage.has_value());
             EXPECT_EQ(e.raw.value("old").toObject().value("id").toString(), QStringLiteral("m1"));
             EXPECT_EQ(e.op(), QStringLiteral("DELETE"));
         }},
        {"delete without an old row",
         "DELETE",
         {{"schema", "public"}},
         View::Row,
         true,
         [](const RealtimeMessage &e) {
             EXPECT_FALSE(e.oldMessage.has_value());
         }},
        {"delete of another room",
         "DELETE",
         {{"old", QJsonObject{{"id", "m1"}, {"chat_id", "other"}}}},
         View::Row,
         false,
         {}},
    };
    ChatRepository repository(*client);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int requests = 0;
        handler = [&c, &requests](const Request &r) -> Reply {
            ++requests;
            if (r.path() != "/rest/v1/chat_messages_v" || c.view == View::Fails)
                return refusal(500);
            if (c.view == View::NoRow)
                return single(r) ? json(406, QJsonObject{{"code", "PGRST116"}, {"message", "0 rows"}})
                                 : json(200, QJsonArray());
            return single(r) ? json(200, viewRow("m1")) : json(200, QJsonArray{viewRow("m1")});
        };
        const auto event = runTask(repository.readChange(QString::fromLatin1(c.op), c.payload, kRoom));
        ASSERT_EQ(event.has_value(), c.emitted);
        if (event && c.check)
            c.check(*event);
        // A delete reaches every open room: it is read from what it carries, never from the back end.
        if (QLatin1String(c.op) == QLatin1String("DELETE"))
            EXPECT_EQ(requests, 0);
    }
}

namespace {

// The members' tools over the process-wide client, here pointed at the scripted back end.
class ScriptedModeration : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new FakeHttpServer;
        ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(server->url().toString(QUrl::StripTrailingSlash), kAnonKey, options));
    }
    static void TearDownTestSuite() {
        SupabaseClient::dispose();
        delete server;
    }
    void SetUp() override {
        server->setHandler([this](const Request &r) { return handle(r); });
        runTask(SupabaseClient::instance().auth().signOut());
        before = int(server->requests().size());
    }

    Reply handle(const Request &r) {
        if (r.path() == "/auth/v1/token")
            return json(200, QJsonObject{{"access_token", "access-token-secret-abcdef"},
                                         {"refresh_token", "refresh-token-secret-abcdef"},
                                         {"token_type", "bearer"},
                                         {"expires_in", 3600},
                                         {"user", QJsonObject{{"id", kUserId}, {"email", "ann@example.com"}}}});
        if (r.path() == "/rest/v1/content_reports" && r.method == "GET")
            return probeFails ? refusal(403) : json(200, QJsonArray());
        if (r.path() == "/rest/v1/user_blocks" && r.method == "GET")
            return blocksFail ? refusal(503) : json(200, blocks);
        if (r.path().startsWith(QLatin1String("/rest/v1/")))
            return json(201, QJsonArray());
        return json(200, QJsonObject{});
    }
    void signIn() {
        runTask(SupabaseClient::instance().auth().signInWithPassword(QStringLiteral("ann@example.com"),
                                                                     QStringLiteral("pw")));
        before = int(server->requests().size());
    }
    QList<Request> since() const { return server->requests().mid(before); }

    static inline FakeHttpServer *server = nullptr;
    int before = 0;
    bool probeFails = false;
    bool blocksFail = false;
    QJsonArray blocks;
};

} // namespace

TEST_F(ScriptedModeration, SignedOutEverythingAnswersNoWithoutARequest) {
    EXPECT_FALSE(runTask(ModerationApi::blockUser(QStringLiteral("someone"))));
    EXPECT_FALSE(runTask(ModerationApi::unblockUser(QStringLiteral("someone"))));
    EXPECT_TRUE(runTask(ModerationApi::getMyBlockedUsers()).isEmpty());
    EXPECT_FALSE(runTask(ModerationApi::reportMessage("m1", "text", "someone", "spam")));
    EXPECT_TRUE(since().isEmpty());
}

TEST_F(ScriptedModeration, OneselfIsNeitherBlockedNorReported) {
    signIn();
    EXPECT_FALSE(runTask(ModerationApi::blockUser(kUserId)));
    EXPECT_FALSE(runTask(ModerationApi::reportMessage("m1", "text", kUserId, "spam")));
    EXPECT_TRUE(since().isEmpty());
}

TEST_F(ScriptedModeration, AFailedReadOfTheBlockListKeepsTheBlockedMembersHidden) {
    signIn();
    blocks = QJsonArray{QJsonObject{{"blocked_user_id", "troll"}}};
    BlockedUsersProvider provider;
    runTask(provider.loadBlockedUsers());
    EXPECT_TRUE(provider.isUserBlocked(QStringLiteral("troll")));

    // The failure reaches the caller as the back end's error, never as "nobody is blocked".
    blocksFail = true;
    try {
        runTask(ModerationApi::getMyBlockedUsers());
        ADD_FAILURE() << "a failed read should throw";
    } catch (const BackendError &e) {
        EXPECT_EQ(e.status(), 503);
    }
    runTask(provider.loadBlockedUsers());
    EXPECT_TRUE(provider.isUserBlocked(QStringLiteral("troll"))) << "the last list read stands";
    EXPECT_FALSE(provider.isLoading());

    // An answer of nobody is a real empty list.
    blocksFail = false;
    blocks = QJsonArray();
    runTask(provider.loadBlockedUsers());
    EXPECT_FALSE(provider.isUserBlocked(QStringLiteral("troll")));
}

TEST_F(ScriptedModeration, AReportWhoseTableCannotBeReadIsNotSent) {
    signIn();
    probeFails = true;
    EXPECT_FALSE(runTask(ModerationApi::reportMessage("m1", "text", "someone", "spam")));
    for (const Request &r : since())
        EXPECT_NE(r.method, "POST") << r.path().toStdString();

    // With the table readable the report goes out as new, in the reporter's name.
    probeFails = false;
    EXPECT_TRUE(runTask(ModerationApi::reportMessage("m1", "text", "someone", "spam")));
    const auto posts = since();
    const auto report = std::find_if(posts.begin(), posts.end(), [](const Request &r) {
        return r.method == "POST" && r.path() == "/rest/v1/content_reports";
    });
    ASSERT_NE(report, posts.end());
    const QJsonDocument body = QJsonDocument::fromJson(report->body);
    const QJsonObject row = body.isArray() ? body.array().first().toObject() : body.object();
    EXPECT_EQ(row.value("status").toString(), QStringLiteral("new"));
    EXPECT_EQ(row.value("reported_by").toString(), kUserId);
}
