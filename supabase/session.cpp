#include "supabase/session.h"

#include "core/clock.h"

namespace supabase {

namespace {

std::optional<Session> readTokens(const QJsonObject &json) {
    Session session;
    session.accessToken = json.value(QLatin1String("access_token")).toString();
    session.refreshToken = json.value(QLatin1String("refresh_token")).toString();
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty())
        return std::nullopt;
    session.tokenType = json.value(QLatin1String("token_type")).toString(QStringLiteral("bearer"));
    session.expiresIn = json.value(QLatin1String("expires_in")).toInteger();
    if (auto user = User::fromJson(json.value(QLatin1String("user")).toObject()))
        session.user = *user;
    return session;
}

} // namespace

std::optional<User> User::fromJson(const QJsonObject &json) {
    User user;
    user.id = json.value(QLatin1String("id")).toString();
    if (user.id.isEmpty())
        return std::nullopt;
    user.email = json.value(QLatin1String("email")).toString();
    user.phone = json.value(QLatin1String("phone")).toString();
    user.role = json.value(QLatin1String("role")).toString();
    user.createdAt = json.value(QLatin1String("created_at")).toString();
    user.emailConfirmedAt = json.value(QLatin1String("email_confirmed_at")).toString();
    user.userMetadata = json.value(QLatin1String("user_metadata")).toObject();
    user.appMetadata = json.value(QLatin1String("app_metadata")).toObject();
    user.raw = json;
    return user;
}

std::optional<Session> Session::fromTokenResponse(const QJsonObject &json) {
    auto session = readTokens(json);
    if (!session)
        return std::nullopt;
    const qint64 now = Clock::nowMs() / 1000;
    if (session->expiresIn > 0)
        session->expiresAt = now + session->expiresIn;
    else
        session->expiresAt = json.value(QLatin1String("expires_at")).toInteger(now + 3600);
    return session;
}

std::optional<Session> Session::fromStored(const QJsonObject &json) {
    auto session = readTokens(json);
    if (!session)
        return std::nullopt;
    session->expiresAt = json.value(QLatin1String("expires_at")).toInteger(0);
    return session;
}

QJsonObject Session::toJson() const {
    return QJsonObject{
        {QStringLiteral("access_token"), accessToken}, {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("token_type"), tokenType},     {QStringLiteral("expires_in"), expiresIn},
        {QStringLiteral("expires_at"), expiresAt},     {QStringLiteral("user"), user.raw},
    };
}

qint64 Session::secondsLeft() const {
    return expiresAt - Clock::nowMs() / 1000;
}

} // namespace supabase
