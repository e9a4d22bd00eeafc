#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace supabase {

// The authentication service's user record. The known fields are read out; `raw` keeps the
// whole record as the service sent it.
struct User {
    QString id;
    QString email;
    QString phone;
    QString role;
    QString createdAt;
    QString emailConfirmedAt;
    QJsonObject userMetadata; // written by the user ("data" on sign-up and update)
    QJsonObject appMetadata;  // written by the server only
    QJsonObject raw;

    static std::optional<User> fromJson(const QJsonObject &json); // none without an "id"
};

// A signed-in session: the access token sent as bearer, the refresh token that renews it, and
// the instant (seconds since the epoch, device clock) at which the access token expires.
struct Session {
    QString accessToken;
    QString refreshToken;
    QString tokenType = QStringLiteral("bearer");
    qint64 expiresIn = 0;
    qint64 expiresAt = 0;
    User user;

    // From a token answer of the service. The expiry counts from now on the device clock, so a
    // skewed clock does not make a fresh token look expired. None without both tokens.
    static std::optional<Session> fromTokenResponse(const QJsonObject &json);
    // From what toJson() stored.
    static std::optional<Session> fromStored(const QJsonObject &json);
    QJsonObject toJson() const;

    // Seconds until expiry on the device clock (negative once expired).
    qint64 secondsLeft() const;
    bool isExpired() const { return secondsLeft() <= 0; }
};

} // namespace supabase
