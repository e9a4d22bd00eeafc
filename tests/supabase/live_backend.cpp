#include "live_backend.h"

#include "backend_test_env.h"

#include "supabase/http_transport.h"

#include "test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace testing_support {

std::optional<LiveBackendEnv> LiveBackendEnv::load() {
    using orvanta::backend_test::BackendTestEnv;
    auto env = BackendTestEnv::fromEnvironment();
#ifdef ORVANTA_BACKEND_TEST_ENV_FILE
    if (!env)
        env = BackendTestEnv::fromFile(ORVANTA_BACKEND_TEST_ENV_FILE);
#endif
    if (!env)
        return std::nullopt;
    return LiveBackendEnv{QString::fromStdString(env->url), QString::fromStdString(env->anonKey),
                          QString::fromStdString(env->serviceKey)};
}

void LiveBackend::SetUp() {
    auto loaded = LiveBackendEnv::load();
    if (!loaded)
        GTEST_SKIP() << "no local back end: run through CTest with the backend fixture";
    env = *loaded;
}

std::unique_ptr<supabase::SupabaseClient> LiveBackend::makeClient(const QString &sessionFile) {
    supabase::ClientOptions options;
    options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(
        sessionFile.isEmpty() ? dir.filePath(unique("session") + ".json") : sessionFile);
    return runTask(supabase::SupabaseClient::create(env.url, env.anonKey, options));
}

std::unique_ptr<supabase::SupabaseClient> LiveBackend::makeServiceClient() {
    supabase::ClientOptions options;
    options.persistSession = false;
    return runTask(supabase::SupabaseClient::create(env.url, env.serviceKey, options));
}

void LiveBackend::requireRoute(const QByteArray &method, const QString &path) {
    QNetworkAccessManager network;
    supabase::HttpRequest request;
    request.method = method;
    request.url = QUrl(env.url + path);
    request.setHeader("apikey", env.anonKey.toUtf8());
    request.setHeader("Content-Type", "application/json");
    if (method != "GET")
        request.body = "{}";
    const auto response = runTask(supabase::sendHttp(&network, request, supabase::BackendError::Source::Database));
    // The gateway's answer for a path it does not route, as the hosted service's gateway words it.
    const bool unrouted =
        response.status == 404 && QJsonDocument::fromJson(response.body).object().value("message").toString() ==
                                      QLatin1String("no Route matched with those values");
    if (unrouted)
        GTEST_SKIP() << "the gateway does not serve " << method.toStdString() << ' ' << path.toStdString() << " yet";
}

QString LiveBackend::createConfirmedUser(const QString &password) {
    const QString email = freshEmail();
    QNetworkAccessManager network;
    supabase::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(env.url + QStringLiteral("/auth/v1/admin/users"));
    request.setHeader("apikey", env.serviceKey.toUtf8());
    request.setHeader("Authorization", "Bearer " + env.serviceKey.toUtf8());
    request.setHeader("Content-Type", "application/json");
    request.body = QJsonDocument(QJsonObject{{"email", email}, {"password", password}, {"email_confirm", true}})
                       .toJson(QJsonDocument::Compact);
    const auto response = runTask(supabase::sendHttp(&network, request, supabase::BackendError::Source::Auth));
    EXPECT_TRUE(response.status == 200 || response.status == 201) << response.body.toStdString();
    return email;
}

QString LiveBackend::freshEmail() {
    return unique("client-test") + "@example.com";
}

QString LiveBackend::unique(const QString &prefix) {
    return prefix + u'-' + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

} // namespace testing_support
