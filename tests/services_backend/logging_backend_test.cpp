#include "backend_test_env.h"
#include "core/device_info.h"
#include "services/app_log_service.h"
#include "services/cache_service.h"
#include "services/error_logger.h"
#include "services/prefetch_service.h"
#include "services/version_check_service.h"
#include "supabase/supabase_client.h"

#include "test_support.h"

#include <QCoroNetworkReply>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUuid>

#include <gtest/gtest.h>

using orvanta::backend_test::BackendTestEnv;
using supabase::SupabaseClient;
using testing_support::runTask;

namespace {

std::optional<BackendTestEnv> &env() {
    static std::optional<BackendTestEnv> e = BackendTestEnv::fromEnvironment();
    return e;
}

QString unique(const QString &prefix) {
    return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

QByteArray base64Url(const QByteArray &data) {
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// A token of a signed-in user, as the authentication service would issue it.
QByteArray userToken(const QString &userId) {
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QByteArray payload = base64Url(
        QJsonDocument(
            QJsonObject{
                {"sub", userId}, {"role", "authenticated"}, {"aud", "authenticated"}, {"iat", now}, {"exp", now + 600}})
            .toJson(QJsonDocument::Compact));
    const QByteArray signature = QMessageAuthenticationCode::hash(
        header + '.' + payload, QByteArray::fromStdString(env()->jwtSecret), QCryptographicHash::Sha256);
    return header + '.' + payload + '.' + base64Url(signature);
}

// A confirmed user made with the service key: the gateway refuses tokens of users that do not exist.
QString createdUserId() {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QString::fromStdString(env()->url) + "/auth/v1/admin/users"));
    request.setRawHeader("apikey", QByteArray::fromStdString(env()->serviceKey));
    request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(env()->serviceKey));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const QByteArray body = QJsonDocument(QJsonObject{{"email", QString(unique("logger-") + "@example.test")},
                                                      {"password", "Logger-password-1"},
                                                      {"email_confirm", true}})
                                .toJson(QJsonDocument::Compact);
    std::unique_ptr<QNetworkReply> reply(network.post(request, body));
    runTask([](QNetworkReply *r) -> QCoro::Task<> {
        co_await r;
    }(reply.get()));
    return QJsonDocument::fromJson(reply->readAll()).object().value("id").toString();
}

class LoggingBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (env() && !SupabaseClient::isInitialized())
            runTask(
                SupabaseClient::initialize(QString::fromStdString(env()->url), QString::fromStdString(env()->anonKey)));
    }
    void SetUp() override {
        if (!env())
            GTEST_SKIP() << "no local back end (ORVANTA_BACKEND_ENV)";
        service = runTask(
            SupabaseClient::create(QString::fromStdString(env()->url), QString::fromStdString(env()->serviceKey)));
    }
    std::unique_ptr<SupabaseClient> service;
};

} // namespace

TEST_F(LoggingBackendTest, SignedOutErrorRowHasNoUserAndTheRealPlatform) {
    const QString screen = unique("TestScreen_");
    testing_support::LogCapture log;
    runTask(ErrorLogger::logError("boom", "platform_error", screen, QString()));
    EXPECT_TRUE(log.contains("✅ [ERROR_LOGGER] Error saved to database: " + screen + " - boom"));
    const auto rows = runTask(service->from("app_errors").select("*").eq("screen_name", screen).execute()).rows();
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject row = rows.first();
    EXPECT_TRUE(row.value("user_id").isNull());
    EXPECT_TRUE(row.value("email").isNull());
    EXPECT_TRUE(row.value("member_id").isNull());
    EXPECT_TRUE(row.value("stack_trace").isNull()) << "an empty stack trace is stored as null";
    EXPECT_EQ(row.value("error_type").toString(), "platform_error");
    EXPECT_EQ(row.value("device_info").toObject().value("platform").toString(), DeviceInfo::platform());
}

TEST_F(LoggingBackendTest, ClientEventRowsCarryThePayload) {
    const QString event = unique("test_event_");
    runTask(AppLogService::instance().log(event, QJsonObject{{"k", 1}}));
    const auto rows = runTask(service->from("app_client_logs").select("*").eq("event", event).execute()).rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value("payload").toObject().value("k").toInt(), 1);
    EXPECT_EQ(rows.first().value("platform").toString(), DeviceInfo::platform());
}

TEST_F(LoggingBackendTest, ARowNamingAnotherUserIsRefused) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QString::fromStdString(env()->url) + "/rest/v1/app_errors"));
    request.setRawHeader("apikey", QByteArray::fromStdString(env()->anonKey));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const QByteArray body = QJsonDocument(QJsonObject{{"user_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                                      {"error_message", "forged"}})
                                .toJson(QJsonDocument::Compact);
    std::unique_ptr<QNetworkReply> reply(network.post(request, body));
    runTask([](QNetworkReply *r) -> QCoro::Task<> {
        co_await r;
    }(reply.get()));
    EXPECT_GE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
}

TEST_F(LoggingBackendTest, ASignedInUserCannotFloodTheErrorLog) {
    const QString userId = createdUserId();
    ASSERT_FALSE(userId.isEmpty());
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QString::fromStdString(env()->url) + "/rest/v1/app_errors"));
    request.setRawHeader("apikey", QByteArray::fromStdString(env()->anonKey));
    request.setRawHeader("Authorization", "Bearer " + userToken(userId));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const QByteArray body =
        QJsonDocument(QJsonObject{{"user_id", userId}, {"error_message", "again"}}).toJson(QJsonDocument::Compact);
    int accepted = 0, refused = 0;
    for (int i = 0; i < 61; ++i) {
        std::unique_ptr<QNetworkReply> reply(network.post(request, body));
        runTask([](QNetworkReply *r) -> QCoro::Task<> {
            co_await r;
        }(reply.get()));
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        (status >= 200 && status < 300 ? accepted : refused)++;
        if (status >= 300)
            EXPECT_EQ(status, 429) << "told to slow down";
    }
    EXPECT_EQ(accepted, 60);
    EXPECT_EQ(refused, 1);
}

TEST_F(LoggingBackendTest, VersionCheckReadsTheRowOfThisProgramsPlatform) {
    const QString platform = VersionCheckService::platform();
    runTask(service->from("app_versions")
                .upsert(QJsonObject{{"platform", platform},
                                    {"latest_version", "99.0.0"},
                                    {"build_number", 1},
                                    {"force_update", true}},
                        "platform")
                .execute());
    VersionCheckService check;
    const auto newer = runTask(check.checkForUpdate());
    ASSERT_TRUE(newer.has_value());
    EXPECT_EQ(newer->latestVersion, "99.0.0");
    EXPECT_TRUE(newer->forceUpdate);

    runTask(service->from("app_versions")
                .update(QJsonObject{{"latest_version", "0.0.1"}, {"force_update", false}})
                .eq("platform", platform)
                .execute());
    EXPECT_FALSE(runTask(check.checkForUpdate()).has_value());
    runTask(service->from("app_versions").remove().eq("platform", platform).execute());
    testing_support::LogCapture log;
    EXPECT_FALSE(runTask(check.checkForUpdate()).has_value());
    EXPECT_TRUE(log.contains("⚠️ [VERSION_CHECK] No version found for platform: " + platform));
}

// Other tests answer quizzes in parallel, so the top five may hold anyone: the cache and the log
// line must agree on what was read.
TEST_F(LoggingBackendTest, PrefetchCachesTheLeaderboardItRead) {
    testing_support::TemporaryPreferences prefs;
    testing_support::LogCapture log;
    runTask(PrefetchService::prefetchCriticalData());
    const auto cached = CacheService::getCachedQuizLeaderboard();
    ASSERT_TRUE(cached.has_value());
    EXPECT_LE(cached->size(), 5);
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [PREFETCH] Quiz leaderboard cached (%1 entries)").arg(cached->size())));
}
