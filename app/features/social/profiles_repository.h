#pragma once

#include <QCoroTask>

namespace supabase {
class SupabaseClient;
}

// Community profiles. So far the question the main screen asks on arrival and the row a new
// account needs.
class ProfilesRepository final {
public:
    explicit ProfilesRepository(supabase::SupabaseClient &client) : _client(client) {}

    // True when a user is signed in and their community profile holds a non-blank nickname; false
    // when nobody is signed in or the profile has none. Throws when the read fails: no answer.
    QCoro::Task<bool> isProfileComplete();
    // Creates the signed-in user's community profile when it is missing. Throws on failure.
    QCoro::Task<> ensureProfile();

private:
    supabase::SupabaseClient &_client;
};
