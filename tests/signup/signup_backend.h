#pragma once

#include "live_backend.h"

#include "providers/auth_provider.h"
#include "supabase/http_transport.h"
#include "supabase/supabase_client.h"

#include "core/preferences.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>

namespace signup_test {

inline const QString strongPassword = QStringLiteral("Trader-pass9!");

inline QString freshEmail(const QString &prefix) {
    return prefix + u'-' + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral("@example.com");
}

// The process-wide client against the back end at `url`, as the application has it.
inline void initProcessClient(const QString &url, const QString &anonKey) {
    if (supabase::SupabaseClient::isInitialized())
        return;
    static QTemporaryDir sessions;
    supabase::ClientOptions options;
    options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(sessions.filePath("session.json"));
    testing_support::runTask(supabase::SupabaseClient::initialize(url, anonKey, options));
}

inline supabase::HttpResponse send(const QString &url, const QByteArray &method, const QString &key,
                                   const QByteArray &body = {}) {
    QNetworkAccessManager network;
    supabase::HttpRequest request;
    request.method = method;
    request.url = QUrl(url);
    request.setHeader("apikey", key.toUtf8());
    request.setHeader("Authorization", "Bearer " + key.toUtf8());
    request.setHeader("Content-Type", "application/json");
    request.body = body;
    return testing_support::runTask(supabase::sendHttp(&network, request, supabase::BackendError::Source::Auth));
}

// The mail the back end would have sent to `email`, newest first.
inline QJsonArray outbox(const testing_support::LiveBackendEnv &env, const QString &email) {
    const auto response =
        send(env.url + "/auth/v1/admin/outbox?email=" + QUrl::toPercentEncoding(email), "GET", env.serviceKey);
    return QJsonDocument::fromJson(response.body).array();
}

inline QString latestResetCode(const testing_support::LiveBackendEnv &env, const QString &email) {
    for (const QJsonValue &mail : outbox(env, email)) {
        if (mail[QStringLiteral("kind")].toString() != u"password_reset_otp")
            continue;
        const auto match = QRegularExpression(QStringLiteral("\\b(\\d{6})\\b")).match(mail["body"].toString());
        return match.captured(1);
    }
    return {};
}

// The token of the newest link of `kind` ("signup", "recovery") mailed to `email`.
inline QString latestLinkToken(const testing_support::LiveBackendEnv &env, const QString &email, const QString &kind) {
    for (const QJsonValue &mail : outbox(env, email))
        if (mail[QStringLiteral("kind")].toString() == kind)
            return QUrlQuery(QUrl(mail["link"].toString())).queryItemValue(QStringLiteral("token"));
    return {};
}

inline std::unique_ptr<supabase::SupabaseClient> serviceClient(const testing_support::LiveBackendEnv &env) {
    supabase::ClientOptions options;
    options.persistSession = false;
    return testing_support::runTask(supabase::SupabaseClient::create(env.url, env.serviceKey, options));
}

// A member of their own client (not the process-wide one), for referrers and bystanders.
struct OtherMember {
    std::unique_ptr<supabase::SupabaseClient> client;
    QString id;
    QString email;
};

inline OtherMember otherMember(const testing_support::LiveBackendEnv &env, const QTemporaryDir &dir) {
    OtherMember m;
    supabase::ClientOptions options;
    options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(
        dir.filePath(QUuid::createUuid().toString(QUuid::Id128) + ".json"));
    m.client = testing_support::runTask(supabase::SupabaseClient::create(env.url, env.anonKey, options));
    m.email = freshEmail(QStringLiteral("member"));
    const auto response = testing_support::runTask(m.client->auth().signUp(m.email, strongPassword));
    m.id = response.user ? response.user->id : QString();
    return m;
}

// Gives `owner` the referral code `code` (written past the policies, as an administrator would).
inline void createReferralCode(const testing_support::LiveBackendEnv &env, const QString &code, const QString &owner) {
    auto service = serviceClient(env);
    const QJsonObject row{{QStringLiteral("code"), code}, {QStringLiteral("user_id"), owner}};
    testing_support::runTask(service->from(QStringLiteral("referral_codes")).insert(row).execute());
}

inline std::optional<QJsonObject> accountRow(const testing_support::LiveBackendEnv &env, const QString &userId) {
    auto service = serviceClient(env);
    return testing_support::runTask(service->from(QStringLiteral("users_auth"))
                                        .select(QStringLiteral("*"))
                                        .eq(QStringLiteral("id"), userId)
                                        .maybeSingle()
                                        .execute())
        .row();
}

inline QList<QJsonObject> referralRows(const testing_support::LiveBackendEnv &env, const QString &referredId) {
    auto service = serviceClient(env);
    return testing_support::runTask(service->from(QStringLiteral("referrals"))
                                        .select(QStringLiteral("referrer_id,referred_id,referral_code"))
                                        .eq(QStringLiteral("referred_id"), referredId)
                                        .execute())
        .rows();
}

inline QString uniqueCode(const QString &prefix) {
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
}

} // namespace signup_test
