#pragma once

#include "features/social/user_profile.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace supabase {
class SupabaseClient;
}

// Community profiles (user_profiles) over the back-end client it is given; holds nothing else.
// Profile reads answer from the local cache (6 hours) and refresh it in the background; batch reads
// take one query for a list of ids.
class ProfilesRepository final {
public:
    // One entry per requested id, in the order given (a repeated id once).
    template <typename V> using ById = QList<std::pair<QString, std::optional<V>>>;

    explicit ProfilesRepository(supabase::SupabaseClient &client);

    // Any user's profile, cache first; none when there is no row or the read fails. A cached copy
    // that cannot be read throws its conversion error.
    QCoro::Task<std::optional<social::UserProfile>> fetchProfile(QString userId);
    // The signed-in user's row, always from the back end; none when signed out or without a row.
    // Throws on failure.
    QCoro::Task<std::optional<social::UserProfile>> getMyProfile();
    // Writes the profile's fields that are set. Throws the back end's error: a nickname already in
    // use is code "23505" naming user_profiles_nickname_key.
    QCoro::Task<> upsertMyProfile(social::UserProfile profile);
    // Writes the nickname alone (creating the row when missing), leaving every other choice of the
    // member as stored. Throws the back end's error, as upsertMyProfile does.
    QCoro::Task<> upsertMyNickname(QString userId, QString nickname);
    // Creates the signed-in user's community profile when it is missing. Throws on failure.
    QCoro::Task<> ensureProfile();
    QCoro::Task<> refreshCompleteness();
    // True when a user is signed in and their community profile holds a non-blank nickname; false
    // when nobody is signed in or the profile has none. Throws when the read fails: no answer.
    QCoro::Task<bool> isProfileComplete();
    // Every id once, in order, with none for an id the caller may not read. Throw BackendError when
    // the read fails. Each profile read lands in the cache.
    QCoro::Task<ById<social::UserProfile>> getProfilesByUserIds(QStringList userIds);
    QCoro::Task<ById<QString>> getAvatarUrlsByUserIds(QStringList userIds);

private:
    static QCoro::Task<std::optional<social::UserProfile>>
    fetchProfileFromNetwork(QPointer<supabase::SupabaseClient> client, QString userId);

    QPointer<supabase::SupabaseClient> _client;
};
