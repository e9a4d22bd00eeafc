#pragma once

#include "features/social/invite.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QStringList>

namespace supabase {
class SupabaseClient;
}

// The signed-in member's friends (social_friends_v) and the invitations sent to them
// (social_friend_invites). Both reads answer empty lists when nobody is signed in (without a
// request) and throw BackendError when they fail.
class FriendsRepository final {
public:
    explicit FriendsRepository(supabase::SupabaseClient &client);

    QCoro::Task<QStringList> myFriendsIds();
    // Newest first; one row of the wrong shape fails the whole answer.
    QCoro::Task<QList<social::Invite>> incoming();

private:
    QPointer<supabase::SupabaseClient> _client;
};
