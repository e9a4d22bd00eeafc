#pragma once

#include <QJsonObject>

namespace social {

// One friend invitation row (social_friend_invites). Nothing keeps its values yet; reading it
// checks that the row has the invitation's shape.
struct Invite {
    // Throws std::invalid_argument when "id", "sender_user_id", "receiver_user_id" or "status" is not
    // text, "sender_avatar_url" is neither text nor null, or "created_at" is not an ISO-8601 time.
    static Invite fromMap(const QJsonObject &row);
};

} // namespace social
