// The process-wide client: initialisation that start-up can retry, and its end.

#include "fake_http_server.h"

#include "supabase/session_storage.h"
#include "supabase/supabase_client.h"

#include "test_support.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include "printers.h"

using namespace supabase;
using testing_support::FakeHttpServer;
using testing_support::runTask;

namespace {

// Counts loads, and holds each load until released, so two initialisations can overlap.
class SlowStorage final : public SessionStorage {
public:
    QCoro::Task<std::optional<QByteArray>> load() override {
        ++loads;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(50);
        co_await timer;
        co_return std::nullopt;
    }
    QCoro::Task<> save(QByteArray) override { co_return; }
    QCoro::Task<> clear() override { co_return; }
    QString describe() const override { return QStringLiteral("slow memory"); }
    int loads = 0;
};

class ProcessClient : public ::testing::Test {
protected:
    void TearDown() override { SupabaseClient::dispose(); }
    FakeHttpServer server;
};

TEST_F(ProcessClient, IsMissingUntilInitialisedAndTellsSo) {
    EXPECT_FALSE(SupabaseClient::isInitialized());
    try {
        SupabaseClient::instance();
        FAIL() << "expected an error";
    } catch (const std::logic_error &e) {
        EXPECT_NE(std::string(e.what()).find("not initialized"), std::string::npos) << e.what();
    }
}

TEST_F(ProcessClient, AFailedInitialisationCanBeRetried) {
    EXPECT_THROW(runTask(SupabaseClient::initialize("not a url", "key")), std::invalid_argument);
    EXPECT_THROW(runTask(SupabaseClient::initialize(server.url().toString(), "  ")), std::invalid_argument);
    EXPECT_FALSE(SupabaseClient::isInitialized());

    ClientOptions options;
    options.persistSession = false;
    runTask(SupabaseClient::initialize(server.url().toString() + "/", "key-of-the-test", options));
    ASSERT_TRUE(SupabaseClient::isInitialized());
    EXPECT_EQ(SupabaseClient::instance().url(), server.url()) << "a trailing slash is dropped";
}

TEST_F(ProcessClient, OverlappingInitialisationsMakeOneClient) {
    auto storage = std::make_shared<SlowStorage>();
    ClientOptions options;
    options.sessionStorage = storage;
    auto first = SupabaseClient::initialize(server.url().toString(), "key-of-the-test", options);
    auto second = SupabaseClient::initialize(server.url().toString(), "key-of-the-test", options);
    EXPECT_FALSE(SupabaseClient::isInitialized()) << "not before the stored session is read";
    runTask(std::move(second));
    EXPECT_TRUE(SupabaseClient::isInitialized());
    runTask(std::move(first));
    runTask(SupabaseClient::initialize(server.url().toString(), "key-of-the-test", options));
    EXPECT_EQ(storage->loads, 1);
}

TEST_F(ProcessClient, DisposeEndsItAndAllowsANewOne) {
    ClientOptions options;
    options.persistSession = false;
    runTask(SupabaseClient::initialize(server.url().toString(), "key-of-the-test", options));
    SupabaseClient::dispose();
    EXPECT_FALSE(SupabaseClient::isInitialized());
    runTask(SupabaseClient::initialize(server.url().toString(), "key-of-the-test", options));
    EXPECT_TRUE(SupabaseClient::isInitialized());
}

// A repository that falls back to a second query when the first fails must not reach the half-ended client when
// the failure came from that end.
TEST_F(ProcessClient, ARequestStartedWhileTheClientEndsFailsCleanly) {
    server.setHandler([](const FakeHttpServer::Request &) {
        FakeHttpServer::Reply reply;
        reply.never = true;
        return reply;
    });
    ClientOptions options;
    options.persistSession = false;
    runTask(SupabaseClient::initialize(server.url().toString(), "key-of-the-test", options));
    QPointer<SupabaseClient> client(&SupabaseClient::instance());
    QStringList failures;
    auto withFallback = [](QPointer<SupabaseClient> client, QStringList *failures) -> QCoro::Task<> {
        try {
            co_await client->from(QStringLiteral("questions")).select().execute();
        } catch (const BackendError &e) {
            failures->append(QStringLiteral("first: ") + e.code());
        }
        try {
            // Still non-null here: the client is inside its destructor.
            co_await client->from(QStringLiteral("questions")).select(QStringLiteral("id")).execute();
        } catch (const BackendError &e) {
            failures->append(QStringLiteral("second: ") + e.code());
        }
    };
    auto task = withFallback(client, &failures);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !server.requests().isEmpty(); }));
    SupabaseClient::dispose();
    runTask(std::move(task));
    EXPECT_EQ(failures, (QStringList{QStringLiteral("first: network_error"), QStringLiteral("second: network_error")}));
}

} // namespace

// A service that takes the connection and never answers: every kind of request ends with a
// network error once its transfer has stood still for the client's bound, and says so.
TEST_F(ProcessClient, EveryRequestEndsWhenTheServiceNeverAnswers) {
    server.setHandler([](const FakeHttpServer::Request &) {
        FakeHttpServer::Reply reply;
        reply.never = true;
        return reply;
    });
    ClientOptions options;
    options.persistSession = false;
    runTask(SupabaseClient::initialize(server.url().toString(), "key-of-the-test", options));
    SupabaseClient &client = SupabaseClient::instance();
    client.network()->setTransferTimeout(300);
    const std::pair<const char *, std::function<QCoro::Task<>()>> requests[] = {
        {"query",
         [&]() -> QCoro::Task<> {
             co_await client.from(QStringLiteral("signals")).select().execute();
         }},
        {"procedure",
         [&]() -> QCoro::Task<> {
             co_await client.rpc(QStringLiteral("get_total_users_count")).execute();
         }},
        {"function",
         [&]() -> QCoro::Task<> {
             co_await client.functions().invoke(QStringLiteral("notify"));
         }},
        {"storage",
         [&]() -> QCoro::Task<> {
             co_await client.storage().from(QStringLiteral("avatars")).download("a.png");
         }},
        {"auth",
         [&]() -> QCoro::Task<> {
             co_await client.auth().signInWithPassword("ann@example.com", "secret-1");
         }},
    };
    for (const auto &[kind, send] : requests) {
        SCOPED_TRACE(kind);
        const int before = int(server.requests().size());
        try {
            // Far longer than the bound: without it the request would wait here for ever.
            runTask(send(), std::chrono::seconds(20));
            ADD_FAILURE() << "expected a network error";
        } catch (const BackendError &e) {
            EXPECT_TRUE(e.isNetworkError()) << e.what();
            EXPECT_NE(QString::fromUtf8(e.what()).indexOf("No answer from the back end within 0.3 s"), -1) << e.what();
        }
        EXPECT_GT(int(server.requests().size()), before) << "the request reached the service";
    }
}
