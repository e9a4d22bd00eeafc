// The client against the real local back end: auth flows and their events, query-builder cases
// checked on real rows, a row policy seen through the client, storage, server functions, and a
// back end that goes away mid-test.

#include "live_backend.h"
#include "tcp_proxy.h"

#include "supabase/supabase_client.h"

#include "test_support.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QUuid>

#include <gtest/gtest.h>

#include "printers.h"

using namespace supabase;
using testing_support::LiveBackend;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

const QString kPassword = QStringLiteral("correct horse 42");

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

QStringList eventsOf(const QueryResult &result) {
    QStringList events;
    for (const QJsonObject &row : result.rows())
        events.append(row.value("event").toString());
    return events;
}

// --- query-builder cases on real rows -----------------------------------------------------------

// Four rows of one test, told apart from every other test's rows by their platform.
struct Seed {
    QString platform;
    QList<qint64> ids; // alpha, beta, Gamma, "delta,x", in insertion order
};

struct QueryCase {
    const char *name;
    std::function<void(QueryBuilder &, const Seed &)> build;
    QStringList events; // rows expected, in order
    enum Shape { Rows, Object, Null } shape = Rows;
    std::optional<qint64> count = std::nullopt;
    QString errorCode = {}; // the service's code when the query must fail
};

const QueryCase kQueryCases[] = {
    {"eq", [](QueryBuilder &q, const Seed &) { q.eq("event", "alpha"); }, {"alpha"}},
    {"neq", [](QueryBuilder &q, const Seed &) { q.neq("event", "alpha").order("id"); }, {"beta", "Gamma", "delta,x"}},
    {"gt and lte on keys",
     [](QueryBuilder &q, const Seed &s) { q.gt("id", s.ids[0]).lte("id", s.ids[2]).order("id"); },
     {"beta", "Gamma"}},
    {"gte and lt on keys",
     [](QueryBuilder &q, const Seed &s) { q.gte("id", s.ids[2]).lt("id", s.ids[3] + 1).order("id"); },
     {"Gamma", "delta,x"}},
    {"like is case-sensitive",
     [](QueryBuilder &q, const Seed &) { q.like("event", "%a").order("id"); },
     {"alpha", "beta", "Gamma"}},
    {"ilike is not", [](QueryBuilder &q, const Seed &) { q.ilike("event", "g*"); }, {"Gamma"}},
    {"in with a quoted item",
     [](QueryBuilder &q, const Seed &) {
         q.inList("event", QStringList{"alpha", "delta,x"}).order("id");
     },
     {"alpha", "delta,x"}},
    {"is null", [](QueryBuilder &q, const Seed &) { q.isNull("user_id").order("id"); }, {"alpha", "Gamma"}},
    {"not is null",
     [](QueryBuilder &q, const Seed &) { q.notFilter("user_id", "is", QVariant()).order("id"); },
     {"beta", "delta,x"}},
    {"not in",
     [](QueryBuilder &q, const Seed &) {
         q.notFilter("event", "in", QVariantList{"alpha", "beta"}).order("id");
     },
     {"Gamma", "delta,x"}},
    {"or",
     [](QueryBuilder &q, const Seed &) { q.orFilter("event.eq.alpha,event.eq.Gamma").order("id"); },
     {"alpha", "Gamma"}},
    {"order descending with a limit",
     [](QueryBuilder &q, const Seed &) { q.order("id", Order::Desc).limit(2); },
     {"delta,x", "Gamma"}},
    {"two orders, nulls first",
     [](QueryBuilder &q, const Seed &) { q.order("user_id", Order::Asc, Nulls::First).order("id", Order::Desc); },
     {"Gamma", "alpha", "delta,x", "beta"}},
    {"paging by range", [](QueryBuilder &q, const Seed &) { q.order("id").range(1, 2); }, {"beta", "Gamma"}},
    {"single on one row",
     [](QueryBuilder &q, const Seed &) { q.eq("event", "beta").single(); },
     {"beta"},
     QueryCase::Object},
    {"single on no row",
     [](QueryBuilder &q, const Seed &) { q.eq("event", "none").single(); },
     {},
     QueryCase::Rows,
     std::nullopt,
     "PGRST116"},
    {"single on two rows",
     [](QueryBuilder &q, const Seed &) { q.isNull("user_id").single(); },
     {},
     QueryCase::Rows,
     std::nullopt,
     "PGRST116"},
    {"maybe-single on no row",
     [](QueryBuilder &q, const Seed &) { q.eq("event", "none").maybeSingle(); },
     {},
     QueryCase::Null},
    {"maybe-single on one row",
     [](QueryBuilder &q, const Seed &) { q.eq("event", "Gamma").maybeSingle(); },
     {"Gamma"},
     QueryCase::Object},
    {"maybe-single on two rows",
     [](QueryBuilder &q, const Seed &) { q.isNull("user_id").maybeSingle(); },
     {},
     QueryCase::Rows,
     std::nullopt,
     "PGRST116"},
    {"count beside a page",
     [](QueryBuilder &q, const Seed &) { q.order("id").limit(1).count(); },
     {"alpha"},
     QueryCase::Rows,
     4},
    {"count alone", [](QueryBuilder &q, const Seed &) { q.isNull("user_id").count().head(); }, {}, QueryCase::Null, 2},
};

class LiveQueries : public LiveBackend {
protected:
    Seed seed(SupabaseClient &service) {
        Seed s{unique("qb")};
        const QString someone = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QJsonArray rows;
        for (const auto &[event, withUser] :
             {std::pair{"alpha", false}, {"beta", true}, {"Gamma", false}, {"delta,x", true}})
            rows.append(QJsonObject{{"platform", s.platform},
                                    {"event", event},
                                    {"user_id", withUser ? QJsonValue(someone) : QJsonValue()}});
        const QueryResult inserted = runTask(service.from("app_client_logs").insert(rows).select("id,event").execute());
        for (const QJsonObject &row : inserted.rows())
            s.ids.append(row.value("id").toInteger());
        std::sort(s.ids.begin(), s.ids.end());
        return s;
    }
};

TEST_F(LiveQueries, BuilderCasesHaveTheirEffectOnRealRows) {
    auto service = makeServiceClient();
    const Seed s = seed(*service);
    ASSERT_EQ(s.ids.size(), 4);

    for (const QueryCase &c : kQueryCases) {
        SCOPED_TRACE(c.name);
        QueryBuilder query = service->from("app_client_logs");
        query.select("event").eq("platform", s.platform);
        c.build(query, s);
        if (!c.errorCode.isEmpty()) {
            try {
                runTask(query.execute());
                ADD_FAILURE() << "expected the service's " << c.errorCode.toStdString();
            } catch (const BackendError &e) {
                EXPECT_EQ(e.code(), c.errorCode);
                EXPECT_EQ(e.status(), 406);
                EXPECT_EQ(e.source(), BackendError::Source::Database);
            }
            continue;
        }
        const QueryResult result = runTask(query.execute());
        switch (c.shape) {
        case QueryCase::Rows:
            EXPECT_TRUE(result.data.isArray());
            EXPECT_EQ(eventsOf(result), c.events);
            break;
        case QueryCase::Object:
            EXPECT_TRUE(result.data.isObject());
            EXPECT_EQ(eventsOf(result), c.events);
            break;
        case QueryCase::Null:
            EXPECT_TRUE(result.data.isNull());
            break;
        }
        EXPECT_EQ(result.count, c.count);
    }
}

TEST_F(LiveQueries, UpdatesAndDeletesTouchOnlyTheFilteredRows) {
    auto service = makeServiceClient();
    const Seed s = seed(*service);

    const QueryResult renamed = runTask(service->from("app_client_logs")
                                            .update(QJsonObject{{"event", "beta renamed"}})
                                            .eq("platform", s.platform)
                                            .eq("event", "beta")
                                            .select("event")
                                            .execute());
    EXPECT_EQ(eventsOf(renamed), QStringList({"beta renamed"}));

    const QueryResult removed = runTask(
        service->from("app_client_logs").remove().eq("platform", s.platform).isNull("user_id").count().execute());
    EXPECT_EQ(removed.count, 2);
    EXPECT_TRUE(removed.data.isNull()) << "no rows asked back";

    const QueryResult left =
        runTask(service->from("app_client_logs").select("event").eq("platform", s.platform).order("id").execute());
    EXPECT_EQ(eventsOf(left), QStringList({"beta renamed", "delta,x"}));
}

TEST_F(LiveQueries, UpsertMergesOnItsConflictTargetOrKeepsTheRow) {
    auto service = makeServiceClient();
    const QString platform = unique("upsert");
    auto upsert = [&](int build, bool ignoreDuplicates) {
        return runTask(
            service->from("app_versions")
                .upsert(QJsonObject{{"platform", platform}, {"latest_version", "1.2.0"}, {"build_number", build}},
                        "platform", ignoreDuplicates)
                .select("platform,build_number")
                .execute());
    };
    EXPECT_EQ(upsert(1, false).row()->value("build_number").toInt(), 1);
    EXPECT_EQ(upsert(2, false).row()->value("build_number").toInt(), 2);
    EXPECT_TRUE(upsert(3, true).rows().isEmpty()) << "an ignored duplicate returns nothing";

    const QueryResult stored =
        runTask(service->from("app_versions").select("build_number").eq("platform", platform).count().execute());
    EXPECT_EQ(stored.count, 1);
    EXPECT_EQ(stored.row()->value("build_number").toInt(), 2);
    runTask(service->from("app_versions").remove().eq("platform", platform).execute());
}

TEST_F(LiveQueries, ProceduresAnswerScalarsAndRowsAndUnknownOnesFail) {
    auto client = makeClient();
    const QueryResult total = runTask(client->rpc("get_online_count").execute());
    EXPECT_TRUE(total.data.isDouble()) << "a scalar comes back as itself";

    const QueryResult top = runTask(client->rpc("get_top_streak_users", {{"limit_count", 3}}).execute());
    EXPECT_TRUE(top.data.isArray());
    EXPECT_LE(top.rows().size(), 3);

    try {
        runTask(client->rpc("no_such_procedure_here").execute());
        FAIL() << "expected an error";
    } catch (const BackendError &e) {
        EXPECT_EQ(e.status(), 404);
        EXPECT_FALSE(e.code().isEmpty());
    }
}

// --- auth --------------------------------------------------------------------------------------

class LiveAuth : public LiveBackend {
protected:
    // Raw refresh with a given token, past the client: whether the service still accepts it.
    int refreshStatus(const QString &refreshToken) {
        QNetworkAccessManager network;
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(env.url + "/auth/v1/token?grant_type=refresh_token");
        request.setHeader("apikey", env.anonKey.toUtf8());
        request.setHeader("Content-Type", "application/json");
        request.body = QJsonDocument(QJsonObject{{"refresh_token", refreshToken}}).toJson(QJsonDocument::Compact);
        return runTask(sendHttp(&network, request, BackendError::Source::Auth)).status;
    }

    // Raw global sign-out with an access token of the session, as another device would send it.
    int signOutEverywhere(const QString &accessToken) {
        QNetworkAccessManager network;
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(env.url + "/auth/v1/logout?scope=global");
        request.setHeader("apikey", env.anonKey.toUtf8());
        request.setHeader("Authorization", "Bearer " + accessToken.toUtf8());
        return runTask(sendHttp(&network, request, BackendError::Source::Auth)).status;
    }

    // The link of the newest mail to `email` in the local outbox.
    QString latestMailedLink(const QString &email) {
        QNetworkAccessManager network;
        HttpRequest request;
        request.url = QUrl(env.url + "/auth/v1/admin/outbox?limit=1&email=" + QUrl::toPercentEncoding(email));
        request.setHeader("apikey", env.serviceKey.toUtf8());
        request.setHeader("Authorization", "Bearer " + env.serviceKey.toUtf8());
        const HttpResponse response = runTask(sendHttp(&network, request, BackendError::Source::Auth));
        return QJsonDocument::fromJson(response.body).array().first().toObject().value("link").toString();
    }

    // Where the service sends a browser that opens `link`, back to a page of ours on loopback.
    QUrl openLink(const QString &link) {
        QNetworkAccessManager network;
        network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        HttpRequest request;
        request.url = QUrl(link + "&redirect_to=" + QUrl::toPercentEncoding("http://127.0.0.1/reset-password"));
        const HttpResponse response = runTask(sendHttp(&network, request, BackendError::Source::Auth));
        return QUrl(QString::fromUtf8(response.header("Location")));
    }
};

TEST_F(LiveAuth, SignUpSignInRestartRefreshAndSignOutInTheirOrder) {
    REQUIRE_ROUTE("POST", "/auth/v1/signup");
    const QString sessionFile = dir.filePath("session.json");
    const QString email = freshEmail();
    auto client = makeClient(sessionFile);
    EventLog events(client->auth());

    const AuthResponse signedUp = runTask(client->auth().signUp(email, kPassword, QJsonObject{{"first_name", "Ann"}}));
    ASSERT_TRUE(signedUp.session) << "the local back end confirms sign-ups at once";
    EXPECT_EQ(signedUp.user->email, email);
    EXPECT_EQ(signedUp.user->userMetadata.value("first_name").toString(), "Ann");
    runTask(client->auth().signOut());
    EXPECT_FALSE(client->auth().currentSession());

    try {
        runTask(client->auth().signInWithPassword(email, "wrong password"));
        FAIL() << "a wrong password must be refused";
    } catch (const BackendError &e) {
        EXPECT_EQ(e.status(), 400);
        EXPECT_TRUE(e.message().contains("Invalid login credentials")) << e.what();
    }
    EXPECT_FALSE(client->auth().currentSession());

    const AuthResponse signedIn = runTask(client->auth().signInWithPassword(email, kPassword));
    const QString userId = signedIn.user->id;
    const Session renewed = runTask(client->auth().refreshSession());
    EXPECT_NE(renewed.refreshToken, signedIn.session->refreshToken) << "refresh tokens rotate";
    EXPECT_EQ(renewed.user.id, userId);

    ASSERT_TRUE(events.waitFor(5));
    EXPECT_EQ(events.names, QStringList({"initialSession", "signedIn+session", "signedOut", "signedIn+session",
                                         "tokenRefreshed+session"}));

    // A restart: a new client finds the session where the first one left it.
    client.reset();
    auto restarted = makeClient(sessionFile);
    EventLog afterRestart(restarted->auth());
    ASSERT_TRUE(restarted->auth().currentSession());
    EXPECT_EQ(restarted->auth().currentSession()->refreshToken, renewed.refreshToken);
    EXPECT_EQ(runTask(restarted->auth().getUser()).id, userId);

    runTask(restarted->auth().signOut());
    EXPECT_FALSE(restarted->auth().currentSession());
    EXPECT_NE(refreshStatus(renewed.refreshToken), 200) << "sign-out revokes the refresh token";
    ASSERT_TRUE(afterRestart.waitFor(2));
    EXPECT_EQ(afterRestart.names, QStringList({"initialSession+session", "signedOut"}));
    EXPECT_FALSE(QFile::exists(sessionFile));
}

TEST_F(LiveAuth, ARefreshTokenTheServiceRefusesEndsTheSessionCleanly) {
    REQUIRE_ROUTE("POST", "/auth/v1/signup");
    const QString sessionFile = dir.filePath("session.json");
    auto client = makeClient(sessionFile);
    const AuthResponse signedUp = runTask(client->auth().signUp(freshEmail(), kPassword));
    runTask(client->auth().refreshSession());
    EventLog events(client->auth());

    // The member signs out everywhere from another device: the service ends the whole session.
    EXPECT_EQ(signOutEverywhere(client->auth().currentSession()->accessToken), 204);
    EXPECT_EQ(refreshStatus(signedUp.session->refreshToken), 400);
    try {
        runTask(client->auth().refreshSession());
        FAIL() << "the session's refresh token must be refused now";
    } catch (const BackendError &e) {
        EXPECT_GE(e.status(), 400);
        EXPECT_LT(e.status(), 500);
    }
    EXPECT_FALSE(client->auth().currentSession());
    EXPECT_FALSE(QFile::exists(sessionFile));
    ASSERT_TRUE(events.waitFor(2));
    EXPECT_EQ(events.names, QStringList({"initialSession+session", "signedOut"}));
}

TEST_F(LiveAuth, ARecoveryLinkGivesARecoverySessionThatSetsANewPassword) {
    REQUIRE_ROUTE("POST", "/auth/v1/recover");
    const QString email = freshEmail();
    auto client = makeClient();
    runTask(client->auth().signUp(email, kPassword));
    runTask(client->auth().signOut());
    EventLog events(client->auth());

    runTask(client->auth().resetPasswordForEmail(email));
    const QString link = latestMailedLink(email);
    ASSERT_FALSE(link.isEmpty()) << "the recovery mail lands in the outbox";

    // The member opens the link: the service answers with a redirect that carries the session.
    const QUrl landing = openLink(link);
    ASSERT_TRUE(landing.hasFragment()) << landing.toString().toStdString();
    const AuthResponse recovered = runTask(client->auth().getSessionFromUrl(landing));
    ASSERT_TRUE(recovered.session);
    EXPECT_EQ(client->auth().currentUser()->email, email);
    ASSERT_TRUE(events.waitFor(2));
    EXPECT_EQ(events.names, QStringList({"initialSession", "passwordRecovery+session"}));

    runTask(
        client->auth().updateUser(UserAttributes{std::nullopt, QStringLiteral("recovered horse 44"), std::nullopt}));
    runTask(client->auth().signOut());
    EXPECT_THROW(runTask(client->auth().signInWithPassword(email, kPassword)), BackendError);
    EXPECT_NO_THROW(runTask(client->auth().signInWithPassword(email, "recovered horse 44")));

    // A link works once.
    EXPECT_THROW(runTask(client->auth().getSessionFromUrl(openLink(link))), BackendError);
}

TEST_F(LiveAuth, UpdatingTheUserChangesMetadataAndPassword) {
    REQUIRE_ROUTE("POST", "/auth/v1/signup");
    const QString email = freshEmail();
    auto client = makeClient();
    runTask(client->auth().signUp(email, kPassword));
    EventLog events(client->auth());

    const User updated = runTask(client->auth().updateUser(
        UserAttributes{std::nullopt, QStringLiteral("another horse 43"), QJsonObject{{"member_id", "mem_client"}}}));
    EXPECT_EQ(updated.userMetadata.value("member_id").toString(), "mem_client");
    EXPECT_EQ(client->auth().currentUser()->userMetadata.value("member_id").toString(), "mem_client");
    ASSERT_TRUE(events.waitFor(2));
    EXPECT_EQ(events.names.last(), "userUpdated+session");

    runTask(client->auth().signOut());
    EXPECT_THROW(runTask(client->auth().signInWithPassword(email, kPassword)), BackendError);
    runTask(client->auth().signInWithPassword(email, "another horse 43"));
    EXPECT_EQ(runTask(client->auth().getUser()).userMetadata.value("member_id").toString(), "mem_client");
}

TEST_F(LiveAuth, ASecondUsersRowsAreInvisibleThroughTheClient) {
    REQUIRE_ROUTE("POST", "/auth/v1/signup");
    auto ann = makeClient();
    auto bob = makeClient();
    const QString annId = runTask(ann->auth().signUp(freshEmail(), kPassword)).user->id;
    const QString bobId = runTask(bob->auth().signUp(freshEmail(), kPassword)).user->id;

    const QueryResult annSees = runTask(ann->from("users_auth").select("id").execute());
    ASSERT_EQ(annSees.rows().size(), 1);
    EXPECT_EQ(annSees.row()->value("id").toString(), annId);
    EXPECT_TRUE(runTask(ann->from("users_auth").select().eq("id", bobId).execute()).rows().isEmpty());

    const QueryResult changed = runTask(
        ann->from("users_auth").update(QJsonObject{{"bio", "not yours"}}).eq("id", bobId).select("id").execute());
    EXPECT_TRUE(changed.rows().isEmpty());
    const QueryResult bobRow = runTask(bob->from("users_auth").select("bio").eq("id", bobId).single().execute());
    EXPECT_NE(bobRow.row()->value("bio").toString(), "not yours");

    try {
        runTask(makeClient()->from("users_auth").select("id").execute());
        FAIL() << "the public key alone may not read account rows";
    } catch (const BackendError &e) {
        EXPECT_EQ(e.code(), "42501") << e.what();
    }
}

// --- storage and server functions --------------------------------------------------------------

TEST_F(LiveBackend, AnUploadIsServedAtItsPublicAddress) {
    REQUIRE_ROUTE("POST", "/auth/v1/signup");
    REQUIRE_ROUTE("GET", "/storage/v1/object/public/avatars/no-such-object");
    auto client = makeClient();
    const QString userId = runTask(client->auth().signUp(freshEmail(), kPassword)).user->id;

    // A PNG signature and a little more: an image bucket checks content against type.
    QByteArray bytes = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489"
                                           "0000000d4944415478da63f8ffff3f0005fe02fea7d6a5e40000000049454e44ae426082");
    const QString path = userId + "/" + unique("avatar") + ".png";
    const QString key = runTask(client->storage().from("avatars").upload(path, bytes, "image/png", true));
    EXPECT_TRUE(key.endsWith(path)) << key.toStdString();

    QNetworkAccessManager network;
    HttpRequest get;
    get.url = client->storage().from("avatars").publicUrl(path);
    const HttpResponse served = runTask(sendHttp(&network, get, BackendError::Source::Storage));
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, bytes);

    // Upsert replaces; without it the same path is a conflict.
    runTask(client->storage().from("avatars").upload(path, bytes, "image/png", true));
    EXPECT_THROW(runTask(client->storage().from("avatars").upload(path, bytes, "image/png", false)), BackendError);
}

TEST_F(LiveBackend, AServerFunctionSeesTheSessionOrThePublicKey) {
    REQUIRE_ROUTE("POST", "/auth/v1/signup");
    REQUIRE_ROUTE("POST", "/functions/v1/echo");
    auto client = makeClient();
    const QJsonObject body{{"action", "verify"}, {"email", "ann@example.com"}};
    const FunctionResponse anonymous = runTask(client->functions().invoke("echo", body));
    EXPECT_EQ(anonymous.status, 200);
    EXPECT_EQ(anonymous.data.toObject().value("body").toObject(), body);
    EXPECT_EQ(anonymous.data.toObject().value("claims").toObject().value("role").toString(), "anon");

    const QString email = freshEmail();
    const QString userId = runTask(client->auth().signUp(email, kPassword)).user->id;
    const FunctionResponse signedIn = runTask(client->functions().invoke("echo", body));
    EXPECT_EQ(signedIn.status, 200);
    const QJsonObject claims = signedIn.data.toObject().value("claims").toObject();
    EXPECT_EQ(claims.value("role").toString(), "authenticated");
    EXPECT_EQ(claims.value("sub").toString(), userId);
    EXPECT_EQ(claims.value("email").toString(), email);

    const FunctionResponse unknown = runTask(client->functions().invoke("no-such-function"));
    EXPECT_EQ(unknown.status, 404) << "a status is an answer, not a failure";
}

// --- a back end that goes away ---------------------------------------------------------------

TEST_F(LiveBackend, ABackEndStoppedMidTestYieldsTheErrorTypeNotACrashOrAHang) {
    const QUrl upstream(env.url);
    testing_support::TcpProxy proxy(QHostAddress(upstream.host()), quint16(upstream.port()));
    ASSERT_TRUE(proxy.start());
    ClientOptions options;
    options.persistSession = false;
    auto client =
        runTask(SupabaseClient::create(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()), env.anonKey, options));
    auto read = [&] {
        return client->from("app_versions").select("platform").limit(1).execute();
    };
    EXPECT_NO_THROW(runTask(read()));

    // Stopped while a request is in flight.
    proxy.setHolding(true);
    std::optional<BackendError> inFlight;
    bool finished = false;
    auto watch = [&](QCoro::Task<QueryResult> task) -> QCoro::Task<> {
        try {
            co_await task;
        } catch (const BackendError &e) {
            inFlight = e;
        }
        finished = true;
    };
    auto running = watch(read());
    testing_support::pump(100);
    EXPECT_FALSE(finished);
    proxy.stop();
    ASSERT_TRUE(waitUntil([&] { return finished; }, 10000)) << "no hang";
    ASSERT_TRUE(inFlight);
    EXPECT_TRUE(inFlight->isNetworkError()) << inFlight->what();

    // Stopped between requests: refused at once, with the same error type.
    try {
        runTask(read(), std::chrono::seconds(10));
        FAIL() << "expected a network error";
    } catch (const BackendError &e) {
        EXPECT_TRUE(e.isNetworkError()) << e.what();
    }

    // Back again: the same client goes on.
    proxy.setHolding(false);
    ASSERT_TRUE(proxy.start(proxy.port()));
    EXPECT_NO_THROW(runTask(read()));
}

// The relay's answer faults, as the write tests use them. A cut connection is sent again by Qt's network
// stack before the client hears of it, so a plain insert can be stored once per attempt: the reason every
// write of a member's carries a key made on the client.
TEST_F(LiveBackend, TheRelaysAnswerFaultsLeaveTheRowStoredAndTellTheClientWhatItSaw) {
    using testing_support::AnswerFault;
    struct Case {
        const char *name;
        AnswerFault fault;
        bool clientSeesSuccess;
    };
    const Case cases[] = {
        {"held past the client's bound", AnswerFault::Hold, false},
        {"cut as the answer begins", AnswerFault::Cut, false},
        {"slow but within the bound", AnswerFault::Slow, true},
        {"a request the match leaves alone", AnswerFault::None, true},
    };
    const QUrl upstream(env.url);
    auto service = makeServiceClient();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TcpProxy proxy(QHostAddress(upstream.host()), quint16(upstream.port()));
        ASSERT_TRUE(proxy.start());
        ClientOptions options;
        options.persistSession = false;
        auto client = runTask(
            SupabaseClient::create(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()), env.serviceKey, options));
        client->network()->setTransferTimeout(1500);
        proxy.setAnswerFault(c.fault == AnswerFault::None ? AnswerFault::Cut : c.fault, 200);
        // The last case's fault waits for another table, so its insert passes untouched.
        proxy.setFaultMatch(c.fault == AnswerFault::None ? "/rest/v1/no_such_table" : "POST /rest/v1/app_client_logs");
        const QString platform = unique("relay");
        bool succeeded = false;
        try {
            runTask(
                client->from("app_client_logs").insert(QJsonObject{{"platform", platform}, {"event", "e"}}).execute(),
                std::chrono::seconds(20));
            succeeded = true;
        } catch (const BackendError &e) {
            EXPECT_TRUE(e.isNetworkError()) << e.what();
        }
        EXPECT_EQ(succeeded, c.clientSeesSuccess);
        const QueryResult stored =
            runTask(service->from("app_client_logs").select("id").eq("platform", platform).execute());
        if (c.fault == AnswerFault::None) {
            EXPECT_EQ(proxy.faultedRequests(), 0);
            EXPECT_EQ(stored.rows().size(), 1);
        } else {
            ASSERT_GE(proxy.faultedRequests(), 1);
            EXPECT_EQ(stored.rows().size(), proxy.faultedRequests())
                << "every attempt that reached the server was stored, whatever the client saw";
        }
    }
}

} // namespace
