#pragma once

#include <QCoroTask>

namespace supabase {
class SupabaseClient;
}

// Community profiles. So far only the question the main screen asks on arrival.
class ProfilesRepository final {
public:
    explicit ProfilesRepository(supabase::SupabaseClient &client) : _client(client) {}

    // True when a user is signed in and their community profile holds a non-blank nickname;
    // false otherwise, also when the read fails.
    QCoro::Task<bool> isProfileComplete();

private:
    supabase::SupabaseClient &_client;
};
