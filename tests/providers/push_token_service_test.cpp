// Push registration apart from a real back end: the device ids in the preferences, the keep-alive
// and language updates that need a messaging token (which the desktop never has), the check of the
// member's records and the registration entry of the sign-in paths, against a scripted back end
// on 127.0.0.1.

#include "fake_http_server.h"

#include "core/clock.h"
#include "core/preferences.h"
#include "services/fcm_token_manager.h"
#include "services/push_token_service.h"
#include "services/push_token_sync.h"
#include "supabase/supabase_client.h"

#include "test_support.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

using supabase::SupabaseClient;
using testing_support::FakeHttpServer;
using testing_support::LogCapture;
using testing_support::runTask;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

namespace {

const QString kUser = QStringLiteral("0a0a0a0a-0000-4000-8000-00000000000a");

class PushRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        server.setHandler([this](const Request &r) { return answer(r); });
        supabase::ClientOptions options;
        options.persistSession = false;
        client = runTask(SupabaseClient::create(server.url().toString(QUrl::StripTrailingSlash),
                                                QStringLiteral("anon-key-of-the-scripted-back-end"), options));
        push().resetForTesting();
        push().useClient(client.get());
        PushTokenSync::instance().useClient(client.get());
    }
    void TearDown() override {
        push().resetForTesting();
        push().useClient(nullptr);
        PushTokenSync::instance().useClient(nullptr);
    }
    static PushTokenService &push() { return PushTokenService::instance(); }

    void signIn() {
        runTask(client->auth().signInWithPassword(QStringLiteral("ann@example.com"), QStringLiteral("pw")));
    }
    Reply answer(const Request &r) {
        if (r.path() == "/auth/v1/token")
            return FakeHttpServer::jsonValue(
                200, QJsonObject{{"access_token", "access-token-of-the-test"},
                                 {"refresh_token", "refresh-token-of-the-test"},
                                 {"token_type", "bearer"},
                                 {"expires_in", 3600},
                                 {"user", QJsonObject{{"id", kUser}, {"email", "ann@example.com"}}}});
        if (r.path() == "/functions/v1/verify-and-fix-user-token")
            return verifyReply;
        if (r.path() == "/rest/v1/push_tokens")
            return pushTokensReply;
        if (r.path() == "/rest/v1/rpc/migrate_push_tokens_for_user")
            return migrateReply;
        return FakeHttpServer::json(404, "{}");
    }
    int requestsTo(const QString &path) const { return server.countRequests(path); }
    QJsonObject lastBodyTo(const QString &path) const {
        QJsonObject body;
        for (const Request &r : server.requests())
            if (r.path() == path)
                body = QJsonDocument::fromJson(r.body).object();
        return body;
    }

    testing_support::TemporaryPreferences prefs;
    FakeHttpServer server;
    std::unique_ptr<SupabaseClient> client;
    Reply verifyReply = FakeHttpServer::json(200, R"({"fixed":false,"fixed_count":0,"has_tokens":true})");
    Reply pushTokensReply = FakeHttpServer::json(200, "[]");
    Reply migrateReply = FakeHttpServer::json(200, "null");
};

} // namespace

TEST(PushDeviceId, TheStableIdIsTheNameBasedIdOfTheTimeInTheDnsNamespace) {
    // uuid5(NAMESPACE_DNS, "unknown-device-1700000000000|com.orvanta.app")
    EXPECT_EQ(PushTokenService::stableDeviceIdAt(1'700'000'000'000), "0d916fd0-97af-5c4f-a750-bd749b2b3bd7");
}

TEST_F(PushRegistration, BothDeviceIdsAreMadeOnceAndReusedAfterARestart) {
    Clock::setForTesting([] { return qint64(1'700'000'000'000); });
    LogCapture first;
    runTask(push().initialize());
    Clock::setForTesting(nullptr);
    const QString stable = Preferences::instance().getString(PushTokenService::deviceIdKey).value_or("");
    EXPECT_EQ(stable, "0d916fd0-97af-5c4f-a750-bd749b2b3bd7");
    EXPECT_TRUE(first.contains("[PUSH] Generated new stable device ID: " + stable));
    EXPECT_TRUE(first.contains("[PUSH] Current language: pl"));

    signIn();
    runTask(PushTokenSync::instance().migratePushTokensForUser());
    const QString installation = Preferences::instance().getString(PushTokenSync::deviceIdKey).value_or("");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(installation)
                    .hasMatch())
        << installation.toStdString();
    EXPECT_EQ(lastBodyTo("/rest/v1/rpc/migrate_push_tokens_for_user"), (QJsonObject{{"p_device_id", installation}}));

    // The next run of the app starts with a fresh service over the same preferences.
    push().resetForTesting();
    LogCapture second;
    runTask(push().initialize());
    runTask(PushTokenSync::instance().migratePushTokensForUser());
    EXPECT_EQ(push().deviceId(), stable);
    EXPECT_TRUE(second.contains("[PUSH] Using existing stable device ID: " + stable));
    EXPECT_EQ(Preferences::instance().getString(PushTokenSync::deviceIdKey), installation);
    EXPECT_EQ(lastBodyTo("/rest/v1/rpc/migrate_push_tokens_for_user"), (QJsonObject{{"p_device_id", installation}}));
}

TEST_F(PushRegistration, WithoutATokenNothingIsEverSent) {
    runTask(push().initialize());
    ASSERT_TRUE(push().isInitialized());
    EXPECT_TRUE(push().keepAliveRunning());
    LogCapture log;
    push().tickForTesting();
    EXPECT_TRUE(log.lines().isEmpty()) << "a tick without a token is silent";
    EXPECT_FALSE(runTask(push().updateLanguage("en")));
    EXPECT_FALSE(runTask(push().keepAlive()));
    EXPECT_EQ(log.lines(), (QStringList{"[PUSH] Service not initialized or no token, skipping language update",
                                        "[PUSH] Service not initialized or no token, skipping keep-alive"}));
    EXPECT_EQ(push().language(), "pl");
    EXPECT_FALSE(Preferences::instance().contains(PushTokenService::lastLanguageKey));
    EXPECT_FALSE(Preferences::instance().contains(PushTokenService::lastTokenKey));
    EXPECT_EQ(requestsTo("/rest/v1/push_tokens"), 0);
}

TEST_F(PushRegistration, ALanguageUpdateIsKeptOnlyOnceTheRecordTookIt) {
    Preferences::instance().setString(PushTokenService::lastTokenKey, "messaging-token-1");
    Preferences::instance().setString(PushTokenService::lastLanguageKey, "pl");
    runTask(push().initialize());

    pushTokensReply = FakeHttpServer::json(500, R"({"code":"XX000","message":"scripted failure"})");
    LogCapture failing;
    EXPECT_FALSE(runTask(push().updateLanguage("en")));
    EXPECT_EQ(push().language(), "pl");
    EXPECT_EQ(Preferences::instance().getString(PushTokenService::lastLanguageKey), "pl");
    EXPECT_TRUE(std::any_of(failing.lines().begin(), failing.lines().end(),
                            [](const QString &line) { return line.startsWith("[PUSH] Error updating language: "); }));

    pushTokensReply = FakeHttpServer::json(200, "[]");
    EXPECT_TRUE(runTask(push().updateLanguage("en")));
    EXPECT_EQ(push().language(), "en");
    EXPECT_EQ(Preferences::instance().getString(PushTokenService::lastLanguageKey), "en");
    const Request &sent = server.requests().last();
    EXPECT_EQ(sent.method, "PATCH");
    EXPECT_EQ(sent.query("device_token"), "eq.messaging-token-1");
    const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
    EXPECT_EQ(body.value("language"), "en");
    EXPECT_TRUE(body.value("last_seen_at").toString().endsWith('Z'));

    // The keep-alive of a known token refreshes the same record.
    EXPECT_TRUE(runTask(push().keepAlive()));
    EXPECT_EQ(QJsonDocument::fromJson(server.requests().last().body).object().value("device_token"),
              "messaging-token-1");
}

TEST_F(PushRegistration, ASecondInitializeChangesNothingAndStartsNoSecondTimer) {
    LogCapture log;
    runTask(push().initialize());
    const auto id = push().deviceId();
    runTask(push().initialize());
    EXPECT_EQ(push().deviceId(), id);
    EXPECT_EQ(log.lines().count("[PUSH] Keep-alive timer started (10 min interval)"), 1);
    EXPECT_EQ(log.lines().count("[PUSH] PushTokenService initialized successfully"), 1);
    EXPECT_TRUE(push().keepAliveRunning());
}

TEST_F(PushRegistration, TheCheckOfTheMembersRecordsOnlyLogsWhatTheBackEndAnswered) {
    struct Case {
        const char *name;
        int status;
        const char *body;
        QStringList expected; // the lines after the two response lines
    };
    const QList<Case> cases{
        {"fixed",
         200,
         R"({"fixed":true,"fixed_count":2,"has_tokens":true})",
         {"✅ [PUSH_TOKEN_SYNC] Fixed 2 token(s) for user"}},
        {"no tokens",
         200,
         R"({"fixed":false,"fixed_count":0,"has_tokens":false})",
         {"⚠️ [PUSH_TOKEN_SYNC] User has no active tokens - they won't receive push notifications"}},
        {"all correct",
         200,
         R"({"fixed":false,"fixed_count":0,"has_tokens":true})",
         {"✅ [PUSH_TOKEN_SYNC] All tokens are correct"}},
        {"server error",
         500,
         R"({"error":"boom"})",
         {"⚠️ [PUSH_TOKEN_SYNC] Token verification failed: 500",
          R"(⚠️ [PUSH_TOKEN_SYNC] Response data: {"error":"boom"})"}},
        {"not an object",
         200,
         R"([1,2])",
         {"⚠️ [PUSH_TOKEN_SYNC] Token verification error: the answer is not a JSON object",
          "⚠️ [PUSH_TOKEN_SYNC] Stack trace: (not available)"}},
    };
    signIn();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        verifyReply = FakeHttpServer::json(c.status, c.body);
        LogCapture log;
        EXPECT_NO_THROW(runTask(PushTokenSync::instance().verifyAndFixTokens()));
        const QStringList expected =
            QStringList{"🔍 [PUSH_TOKEN_SYNC] Starting token verification for user: " + kUser,
                        "🔍 [PUSH_TOKEN_SYNC] Edge Function response status: " + QString::number(c.status),
                        "🔍 [PUSH_TOKEN_SYNC] Edge Function response data: " + QString::fromUtf8(c.body)} +
            c.expected;
        EXPECT_EQ(log.lines(), expected);
    }
    EXPECT_EQ(lastBodyTo("/functions/v1/verify-and-fix-user-token"), QJsonObject());
}

TEST_F(PushRegistration, WithoutAMemberTheCheckSendsNothing) {
    LogCapture log;
    runTask(PushTokenSync::instance().verifyAndFixTokens());
    EXPECT_EQ(log.lines(), QStringList{"ℹ️ [PUSH_TOKEN_SYNC] No user logged in, skipping token verification"});
    EXPECT_EQ(requestsTo("/functions/v1/verify-and-fix-user-token"), 0);
}

TEST_F(PushRegistration, AFailedMoveIsSwallowedAndTheTokenStepsEndWithTheirError) {
    signIn();
    migrateReply = FakeHttpServer::json(403, R"({"code":"42501","message":"refused"})");
    EXPECT_NO_THROW(runTask(PushTokenSync::instance().migratePushTokensForUser()));
    EXPECT_EQ(requestsTo("/rest/v1/rpc/migrate_push_tokens_for_user"), 1);

    EXPECT_ANY_THROW(runTask(PushTokenSync::instance().upsertCurrentToken()));
    EXPECT_TRUE(Preferences::instance().contains(PushTokenSync::deviceIdKey));

    // The registration starts the push-token service before it fails.
    EXPECT_ANY_THROW(runTask(FCMTokenManager::registerIosFcmToken()));
    EXPECT_TRUE(push().isInitialized());
    EXPECT_TRUE(Preferences::instance().contains(PushTokenService::deviceIdKey));
}
