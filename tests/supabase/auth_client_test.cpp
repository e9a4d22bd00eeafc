// The auth client against a fake service on 127.0.0.1: session renewal and its failures, the
// headers every request carries, persistence across a restart, and what reaches the log.

#include "fake_http_server.h"

#include "supabase/file_session_storage.h"
#include "supabase/supabase_client.h"

#include "core/clock.h"
#include "core/log.h"
#include "test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "printers.h"

using namespace supabase;
using testing_support::FakeHttpServer;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

const QString kAnonKey = QStringLiteral("anon-key-for-the-fake-service");

// A fake auth service: password "right-password" signs in; refresh tokens rotate and each is
// accepted once, unless the test makes refreshes fail.
class FakeAuthService {
public:
    enum class RefreshMode { Rotate, Refuse, Drop };

    FakeAuthService() {
        server.setHandler([this](const FakeHttpServer::Request &r) { return handle(r); });
    }

    QUrl url() const { return server.url(); }
    int refreshCount() const { return _refreshes; }
    QString lastAccessToken() const { return QStringLiteral("access-token-%1-abcdef").arg(_issued); }

    FakeHttpServer server;
    RefreshMode refreshMode = RefreshMode::Rotate;
    qint64 expiresIn = 3600;
    std::function<FakeHttpServer::Reply(const FakeHttpServer::Request &)> rest; // /rest/v1 and /functions/v1
    std::optional<FakeHttpServer::Reply> logoutReply;                           // instead of a successful sign-out

private:
    FakeHttpServer::Reply session() {
        ++_issued;
        _validRefresh = QStringLiteral("refresh-token-%1-abcdef").arg(_issued);
        const QJsonObject body{
            {"access_token", lastAccessToken()},
            {"refresh_token", _validRefresh},
            {"token_type", "bearer"},
            {"expires_in", expiresIn},
            {"user", QJsonObject{{"id", "user-1"},
                                 {"email", "ann@example.com"},
                                 {"user_metadata", QJsonObject{{"member_id", "mem_1"}}}}},
        };
        return FakeHttpServer::json(200, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    FakeHttpServer::Reply handle(const FakeHttpServer::Request &r) {
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        if (r.path() == "/auth/v1/token" && r.query("grant_type") == "password") {
            if (body.value("password").toString() == "right-password")
                return session();
            return FakeHttpServer::json(
                400, R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})");
        }
        if (r.path() == "/auth/v1/token" && r.query("grant_type") == "refresh_token") {
            ++_refreshes;
            if (refreshMode == RefreshMode::Drop) {
                FakeHttpServer::Reply drop;
                drop.drop = true;
                return drop;
            }
            if (refreshMode == RefreshMode::Refuse || body.value("refresh_token").toString() != _validRefresh)
                return FakeHttpServer::json(
                    400,
                    R"({"code":400,"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token: Refresh Token Not Found"})");
            return session();
        }
        if (r.path() == "/auth/v1/user" && r.method == "GET") {
            if (r.header("Authorization") != "Bearer link-access-token-abcdef")
                return FakeHttpServer::json(401, R"({"code":401,"error_code":"bad_jwt","msg":"invalid JWT"})");
            return FakeHttpServer::json(200, R"({"id":"user-2","email":"bob@example.com","user_metadata":{}})");
        }
        if (r.path() == "/auth/v1/logout") {
            if (logoutReply)
                return *logoutReply;
            _validRefresh.clear();
            return FakeHttpServer::json(204, "");
        }
        if (rest)
            return rest(r);
        return FakeHttpServer::json(404, R"({"message":"not here"})");
    }

    int _issued = 0;
    int _refreshes = 0;
    QString _validRefresh;
};

// Collects the names of auth-state events, and whether each carried a session.
struct EventLog {
    explicit EventLog(AuthClient &auth) {
        subscription = auth.onAuthStateChange().listen([this](const AuthStateEvent &e) {
            names.append(authChangeEventName(e.event) + (e.session ? "+session" : ""));
        });
    }
    bool waitFor(qsizetype count) {
        return waitUntil([&] { return names.size() >= count; }, 5000);
    }
    QStringList names;
    StreamSubscription subscription;
};

class AuthClientTest : public ::testing::Test {
protected:
    void TearDown() override { Clock::setForTesting(nullptr); }

    std::unique_ptr<SupabaseClient> makeClient(ClientOptions options = {}) {
        if (!options.sessionStorage)
            options.sessionStorage = storage;
        return runTask(SupabaseClient::create(service.url().toString(), kAnonKey, options));
    }

    void signIn(SupabaseClient &client) {
        runTask(client.auth().signInWithPassword("ann@example.com", "right-password"));
    }

    QTemporaryDir dir;
    QString sessionFile = dir.filePath("session.json");
    std::shared_ptr<FileSessionStorage> storage = std::make_shared<FileSessionStorage>(sessionFile);
    FakeAuthService service;
};

TEST_F(AuthClientTest, ARefusedRefreshTokenEndsTheSessionCleanly) {
    auto client = makeClient();
    EventLog events(client->auth());
    signIn(*client);
    ASSERT_TRUE(QFile::exists(sessionFile));

    service.refreshMode = FakeAuthService::RefreshMode::Refuse;
    try {
        runTask(client->auth().refreshSession());
        FAIL() << "a refused refresh must throw";
    } catch (const BackendError &e) {
        EXPECT_EQ(e.status(), 400);
        EXPECT_EQ(e.code(), "refresh_token_not_found");
    }
    EXPECT_FALSE(client->auth().currentSession());
    EXPECT_FALSE(QFile::exists(sessionFile)) << "the ended session must leave storage too";
    ASSERT_TRUE(events.waitFor(3));
    EXPECT_EQ(events.names, QStringList({"initialSession", "signedIn+session", "signedOut"}));
}

TEST_F(AuthClientTest, ARefreshWithoutAnswerKeepsTheSession) {
    auto client = makeClient();
    EventLog events(client->auth());
    signIn(*client);
    const QString token = client->auth().currentSession()->accessToken;

    service.refreshMode = FakeAuthService::RefreshMode::Drop;
    try {
        runTask(client->auth().refreshSession());
        FAIL() << "a refresh without answer must throw";
    } catch (const BackendError &e) {
        EXPECT_TRUE(e.isNetworkError()) << e.what();
    }
    ASSERT_TRUE(client->auth().currentSession());
    EXPECT_EQ(client->auth().currentSession()->accessToken, token);
    testing_support::pump(50);
    EXPECT_EQ(events.names, QStringList({"initialSession", "signedIn+session"}));
}

TEST_F(AuthClientTest, ConcurrentRefreshesShareOneRequest) {
    auto client = makeClient();
    signIn(*client);
    auto first = client->auth().refreshSession();
    auto second = client->auth().refreshSession();
    const Session a = runTask(std::move(first));
    const Session b = runTask(std::move(second));
    EXPECT_EQ(service.refreshCount(), 1) << "each refresh token is accepted once";
    EXPECT_EQ(a.accessToken, b.accessToken);
    EXPECT_EQ(client->auth().currentSession()->accessToken, a.accessToken);
}

TEST_F(AuthClientTest, RenewsTheTokenBeforeItExpires) {
    ClientOptions options;
    options.autoRefreshTick = std::chrono::milliseconds(20);
    options.refreshMargin = std::chrono::seconds(60);
    auto client = makeClient(options);
    EventLog events(client->auth());
    signIn(*client);
    testing_support::pump(100);
    EXPECT_EQ(service.refreshCount(), 0) << "an hour is left: nothing to do yet";

    const qint64 later = Clock::nowMs() + (3600 - 30) * 1000LL;
    Clock::setForTesting([later] { return later; });
    ASSERT_TRUE(events.waitFor(3));
    EXPECT_EQ(events.names.last(), "tokenRefreshed+session");
    EXPECT_EQ(service.refreshCount(), 1);
    EXPECT_EQ(client->auth().currentSession()->accessToken, service.lastAccessToken());
    EXPECT_GT(client->auth().currentSession()->secondsLeft(), 3000);
}

TEST_F(AuthClientTest, RenewalThatCannotReachTheServiceBacksOff) {
    ClientOptions options;
    options.autoRefreshTick = std::chrono::milliseconds(10);
    auto client = makeClient(options);
    signIn(*client);
    service.refreshMode = FakeAuthService::RefreshMode::Drop;
    // Counted on the client's side: Qt itself may send a dropped request twice.
    testing_support::LogCapture log;
    const auto failures = [&] {
        return log.lines().filter("Token refresh failed").size();
    };

    // The device clock stands still unless the test moves it, so the pauses are exact.
    qint64 now = Clock::nowMs() + (3600 - 30) * 1000LL;
    Clock::setForTesting([&now] { return now; });
    ASSERT_TRUE(waitUntil([&] { return failures() == 1; }));
    testing_support::pump(150);
    EXPECT_EQ(failures(), 1) << "no new attempt before the pause is over";

    now += 20; // first pause: two ticks
    ASSERT_TRUE(waitUntil([&] { return failures() == 2; }));
    now += 20; // second pause: four ticks
    testing_support::pump(100);
    EXPECT_EQ(failures(), 2);
    now += 20;
    ASSERT_TRUE(waitUntil([&] { return failures() == 3; }));

    const QString before = client->auth().currentSession()->accessToken;
    service.refreshMode = FakeAuthService::RefreshMode::Rotate;
    now += 80;
    ASSERT_TRUE(waitUntil([&] { return client->auth().currentSession()->accessToken != before; }));
    EXPECT_EQ(client->auth().currentSession()->accessToken, service.lastAccessToken());
    EXPECT_EQ(failures(), 3);
}

TEST_F(AuthClientTest, RequestsCarryThePublicKeyAndTheSessionsBearer) {
    service.rest = [](const FakeHttpServer::Request &) {
        return FakeHttpServer::json(200, "[]");
    };
    auto client = makeClient();
    const auto lastRequest = [&] {
        return service.server.requests().last();
    };

    runTask(client->from("chats").select().execute());
    EXPECT_EQ(lastRequest().header("apikey"), kAnonKey.toUtf8());
    EXPECT_EQ(lastRequest().header("Authorization"), "Bearer " + kAnonKey.toUtf8());
    runTask(client->functions().invoke("hello"));
    EXPECT_EQ(lastRequest().header("Authorization"), "Bearer " + kAnonKey.toUtf8());

    signIn(*client);
    const QByteArray bearer = "Bearer " + client->auth().currentSession()->accessToken.toUtf8();
    runTask(client->from("chats").select().execute());
    EXPECT_EQ(lastRequest().header("apikey"), kAnonKey.toUtf8());
    EXPECT_EQ(lastRequest().header("Authorization"), bearer);
    runTask(client->rpc("fn").execute());
    EXPECT_EQ(lastRequest().header("Authorization"), bearer);
    runTask(client->functions().invoke("hello"));
    EXPECT_EQ(lastRequest().header("Authorization"), bearer);
    runTask(client->functions().invoke("hello", QJsonObject(), {{"Authorization", "Bearer own"}}));
    EXPECT_EQ(lastRequest().header("Authorization"), "Bearer own");
}

TEST_F(AuthClientTest, ARestartRestoresTheStoredSession) {
    QString token;
    {
        auto first = makeClient();
        signIn(*first);
        token = first->auth().currentSession()->accessToken;
    }
    auto second = makeClient();
    EventLog events(second->auth());
    ASSERT_TRUE(second->auth().currentSession());
    EXPECT_EQ(second->auth().currentSession()->accessToken, token);
    EXPECT_EQ(second->auth().currentUser()->userMetadata.value("member_id").toString(), "mem_1");
    ASSERT_TRUE(events.waitFor(1));
    EXPECT_EQ(events.names, QStringList({"initialSession+session"}));
    EXPECT_EQ(service.refreshCount(), 0);
}

TEST_F(AuthClientTest, AStoredSessionThatHasExpiredIsRenewedOrEndedAtStart) {
    {
        auto first = makeClient();
        signIn(*first);
    }
    const qint64 nextDay = Clock::nowMs() + 24 * 3600 * 1000LL;
    Clock::setForTesting([nextDay] { return nextDay; });

    auto renewed = makeClient();
    EventLog renewal(renewed->auth());
    ASSERT_TRUE(renewal.waitFor(1));
    EXPECT_EQ(renewal.names, QStringList({"initialSession+session"})) << "the renewal folds into the first event";
    EXPECT_EQ(renewed->auth().currentSession()->accessToken, service.lastAccessToken());
    EXPECT_FALSE(renewed->auth().currentSession()->isExpired());
    renewed.reset();

    Clock::setForTesting([nextDay] { return nextDay + 2 * 3600 * 1000LL; });
    service.refreshMode = FakeAuthService::RefreshMode::Refuse;
    auto ended = makeClient();
    EventLog events(ended->auth());
    ASSERT_TRUE(events.waitFor(1));
    EXPECT_EQ(events.names, QStringList({"initialSession"}));
    EXPECT_FALSE(ended->auth().currentSession());
    EXPECT_FALSE(QFile::exists(sessionFile));
}

TEST_F(AuthClientTest, RequestsDuringTheRenewalAtStartWaitForItsToken) {
    service.rest = [](const FakeHttpServer::Request &) {
        return FakeHttpServer::json(200, "[]");
    };
    {
        auto first = makeClient();
        signIn(*first);
    }
    const qint64 nextDay = Clock::nowMs() + 24 * 3600 * 1000LL;
    Clock::setForTesting([nextDay] { return nextDay; });
    auto client = makeClient();
    runTask(client->from("chats").select().execute());
    EXPECT_EQ(service.refreshCount(), 1);
    EXPECT_EQ(service.server.requests().last().header("Authorization"), "Bearer " + service.lastAccessToken().toUtf8());
}

TEST_F(AuthClientTest, SignOutEndsTheLocalSessionWhateverTheServiceAnswers) {
    // No answer, a server failure and a session the service forgot: this device is signed out
    // in every case, and the stored copy goes with it.
    const QList<std::pair<const char *, FakeHttpServer::Reply>> answers = {
        {"no answer",
         [] {
             FakeHttpServer::Reply r;
             r.drop = true;
             return r;
         }()},
        {"500", FakeHttpServer::json(500, R"({"code":500,"error_code":"unexpected_failure","msg":"boom"})")},
        {"503", FakeHttpServer::json(503, R"({"message":"unavailable"})")},
        {"401", FakeHttpServer::json(401, R"({"code":401,"error_code":"bad_jwt","msg":"invalid JWT"})")},
    };
    for (const auto &[name, reply] : answers) {
        SCOPED_TRACE(name);
        service.logoutReply.reset();
        auto client = makeClient();
        signIn(*client);
        ASSERT_TRUE(QFile::exists(sessionFile));
        EventLog events(client->auth());
        service.logoutReply = reply;
        runTask(client->auth().signOut());
        EXPECT_FALSE(client->auth().currentSession());
        EXPECT_FALSE(QFile::exists(sessionFile));
        EXPECT_TRUE(waitUntil([&] { return events.names.contains("signedOut"); }, 5000));
        client.reset();
        // The next start finds nobody signed in.
        EXPECT_FALSE(makeClient()->auth().currentSession());
    }
}

TEST_F(AuthClientTest, SigningOutTheOtherSessionsKeepsThisOneAndReportsAFailure) {
    auto client = makeClient();
    signIn(*client);
    FakeHttpServer::Reply drop;
    drop.drop = true;
    service.logoutReply = drop;
    EXPECT_THROW(runTask(client->auth().signOut(SignOutScope::Others)), BackendError);
    EXPECT_TRUE(client->auth().currentSession());
}

void expectNotLoggedIn(QCoro::Task<User> task) {
    try {
        runTask(std::move(task));
        FAIL() << "expected a refusal";
    } catch (const BackendError &e) {
        EXPECT_TRUE(e.isSessionMissing());
        EXPECT_EQ(e.message(), "Not logged in.");
        EXPECT_EQ(e.source(), BackendError::Source::Auth);
    }
}

TEST_F(AuthClientTest, AnOperationThatNeedsASessionRefusesWithoutOne) {
    auto client = makeClient();
    expectNotLoggedIn(
        client->auth().updateUser(UserAttributes{std::nullopt, QStringLiteral("new-password"), std::nullopt}));
    expectNotLoggedIn(client->auth().getUser());
    EXPECT_EQ(service.server.requests().size(), 0);
}

TEST_F(AuthClientTest, TokensNeverReachTheLog) {
    testing_support::LogCapture log;
    auto client = makeClient();
    signIn(*client);
    const Session session = *client->auth().currentSession();
    service.refreshMode = FakeAuthService::RefreshMode::Refuse;
    EXPECT_THROW(runTask(client->auth().refreshSession()), BackendError);
    Log::print("debug " + session.accessToken + " " + session.refreshToken + " " + kAnonKey);

    ASSERT_FALSE(log.lines().isEmpty());
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.contains(session.accessToken)) << line.toStdString();
        EXPECT_FALSE(line.contains(session.refreshToken)) << line.toStdString();
        EXPECT_FALSE(line.contains(kAnonKey)) << line.toStdString();
    }
    EXPECT_TRUE(log.contains("Refresh token refused"));
}

TEST_F(AuthClientTest, AnAnswerCutOffIsANetworkErrorNotAHang) {
    service.rest = [](const FakeHttpServer::Request &) {
        FakeHttpServer::Reply drop;
        drop.drop = true;
        return drop;
    };
    auto client = makeClient();
    try {
        runTask(client->from("chats").select().execute(), std::chrono::seconds(10));
        FAIL() << "expected a network error";
    } catch (const BackendError &e) {
        EXPECT_TRUE(e.isNetworkError()) << e.what();
        EXPECT_EQ(e.source(), BackendError::Source::Database);
    }
}

TEST_F(AuthClientTest, DisposingTheClientEndsRequestsInFlightAndItsEventStreams) {
    service.rest = [](const FakeHttpServer::Request &) {
        FakeHttpServer::Reply never;
        never.never = true;
        return never;
    };
    auto client = makeClient();
    bool streamEnded = false;
    StreamSubscription events =
        client->auth().onAuthStateChange().listen([](const AuthStateEvent &) {}, {}, [&] { streamEnded = true; });
    bool failedWithoutAnswer = false;
    bool finished = false;
    auto watch = [&](QCoro::Task<QueryResult> task) -> QCoro::Task<> {
        try {
            co_await task;
        } catch (const BackendError &e) {
            failedWithoutAnswer = e.isNetworkError();
        }
        finished = true;
    };
    auto running = watch(client->from("chats").select().execute());
    ASSERT_TRUE(waitUntil([&] { return service.server.requests().size() == 1; }));
    client.reset();
    EXPECT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(failedWithoutAnswer);
    EXPECT_TRUE(waitUntil([&] { return streamEnded; }));
}

TEST_F(AuthClientTest, ARecoveryLinkBecomesARecoverySession) {
    auto client = makeClient();
    EventLog events(client->auth());
    const AuthResponse response = runTask(client->auth().getSessionFromUrl(
        QUrl("orvanta://reset-password#access_token=link-access-token-abcdef&refresh_token=link-refresh-token-abcdef"
             "&expires_in=3600&token_type=bearer&type=recovery")));
    ASSERT_TRUE(response.session);
    EXPECT_EQ(client->auth().currentUser()->email, "bob@example.com");
    EXPECT_EQ(client->auth().currentSession()->refreshToken, "link-refresh-token-abcdef");
    EXPECT_GT(client->auth().currentSession()->secondsLeft(), 3500);
    ASSERT_TRUE(events.waitFor(2));
    EXPECT_EQ(events.names.last(), "passwordRecovery+session");
    EXPECT_TRUE(QFile::exists(sessionFile));
}

TEST_F(AuthClientTest, ALinkWithForgedTokensOrTheServicesErrorIsRefused) {
    auto client = makeClient();
    EXPECT_THROW(runTask(client->auth().getSessionFromUrl(QUrl(
                     "orvanta://reset#access_token=forged-access-token&refresh_token=forged-refresh&type=recovery"))),
                 BackendError);
    EXPECT_FALSE(client->auth().currentSession());
    try {
        runTask(client->auth().getSessionFromUrl(QUrl("orvanta://"
                                                      "reset#error=access_denied&error_code=otp_expired&error_"
                                                      "description=Email+link+is+invalid+or+has+expired")));
        FAIL() << "expected the link's error";
    } catch (const BackendError &e) {
        EXPECT_EQ(e.code(), "otp_expired");
        EXPECT_TRUE(e.message().contains("invalid or has expired")) << e.what();
    }
}

struct FunctionCase {
    const char *name;
    int status;
    QByteArray contentType;
    QByteArray body;
    QJsonValue data;
};

class FunctionAnswers : public ::testing::TestWithParam<FunctionCase> {};

TEST_P(FunctionAnswers, AreHandedBackWhateverTheirStatus) {
    const FunctionCase c = GetParam();
    FakeHttpServer server([c](const FakeHttpServer::Request &) {
        FakeHttpServer::Reply reply = FakeHttpServer::json(c.status, c.body);
        reply.contentType = c.contentType;
        return reply;
    });
    ClientOptions options;
    options.persistSession = false;
    auto client = runTask(SupabaseClient::create(server.url().toString(), kAnonKey, options));
    const FunctionResponse response =
        runTask(client->functions().invoke("password_reset_otp", QJsonObject{{"action", "verify"}}));
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.data, c.data);
    EXPECT_EQ(server.requests().last().path(), "/functions/v1/password_reset_otp");
    EXPECT_EQ(server.requests().last().body, R"({"action":"verify"})");
}

const FunctionCase kFunctionCases[] = {
    {"refusal_with_json", 400, "application/json", R"({"error":"Invalid code","code":"INVALID_OTP"})",
     QJsonObject{{"error", "Invalid code"}, {"code", "INVALID_OTP"}}},
    {"success_with_json", 200, "application/json; charset=utf-8", R"({"success":true})",
     QJsonObject{{"success", true}}},
    {"text_answer", 500, "text/plain", "upstream failed", QJsonValue("upstream failed")},
    {"empty_answer", 204, "", "", QJsonValue(QString())},
    {"json_scalar", 200, "application/json", "42", QJsonValue(42)},
};

INSTANTIATE_TEST_SUITE_P(Cases, FunctionAnswers, ::testing::ValuesIn(kFunctionCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Functions, AJsonAnswerThatDoesNotParseIsAnError) {
    FakeHttpServer server([](const FakeHttpServer::Request &) { return FakeHttpServer::json(200, "{not json"); });
    ClientOptions options;
    options.persistSession = false;
    auto client = runTask(SupabaseClient::create(server.url().toString(), kAnonKey, options));
    try {
        runTask(client->functions().invoke("upload_avatar"));
        FAIL() << "expected an error";
    } catch (const BackendError &e) {
        EXPECT_EQ(e.source(), BackendError::Source::Functions);
        EXPECT_EQ(e.code(), "invalid_response");
    }
}

} // namespace
