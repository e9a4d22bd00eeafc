#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace social {

// A member's community profile: a user_profiles row, keyed by the back-end user id. Not the account
// profile of auth::UserProfile. A value: a changed profile is a new record.
struct UserProfile {
    QString userId;
    std::optional<QString> memberId;
    std::optional<QString> nickname; // unique over the table (user_profiles_nickname_key)
    std::optional<QString> bio;
    QStringList instruments; // "Forex", "Indeksy", "Akcje", "Krypto", "Towary"
    QStringList sessions;    // "Azjatycka", "Londyn", "Nowy Jork"
    std::optional<QString> strategy;
    bool visibility = true;
    std::optional<QString> countryCode; // trimmed, never blank
    std::optional<QDateTime> updatedAt; // read only

    // Reads a row or a cached copy. A missing or non-text user_id, or another field of the wrong
    // kind, throws std::invalid_argument; an updated_at that is not a date-time reads as none.
    static UserProfile fromMap(const QJsonObject &row);
    // The upsert's map: every field but updated_at, without those that are none, so that an upsert
    // leaves their columns as stored.
    QJsonObject toUpsert() const;
    // The cache form of a row: the ten columns, absent ones as null, updated_at as text.
    static QJsonObject cacheForm(const QJsonObject &row);

    bool operator==(const UserProfile &) const = default;
};

} // namespace social
