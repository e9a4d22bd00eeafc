#include "features/social/friends_repository.h"

#include "core/log.h"
#include "supabase/backend_error.h"
#include "supabase/supabase_client.h"

#include <stdexcept>

using supabase::Order;
using supabase::SupabaseClient;

namespace {

std::optional<QString> signedInId(const QPointer<SupabaseClient> &client) {
    if (!client)
        return std::nullopt;
    const auto user = client->auth().currentUser();
    if (!user || user->id.isEmpty())
        return std::nullopt;
    return user->id;
}

} // namespace

FriendsRepository::FriendsRepository(SupabaseClient &client) : _client(&client) {}

QCoro::Task<QStringList> FriendsRepository::myFriendsIds() {
    const QPointer<SupabaseClient> client = _client;
    const auto userId = signedInId(client);
    if (!userId)
        co_return QStringList();
    try {
        const auto result = co_await client->from(QStringLiteral("social_friends_v"))
                                .select(QStringLiteral("friend_id"))
                                .eq(QStringLiteral("user_id"), *userId)
                                .execute();
        QStringList ids;
        for (const QJsonObject &row : result.rows()) {
            const QJsonValue id = row.value(QStringLiteral("friend_id"));
            if (!id.isString())
                throw std::invalid_argument("friend_id is not text");
            ids.append(id.toString());
        }
        co_return ids;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("[FriendsRepository] Error fetching friends IDs: ") + QString::fromUtf8(e.what()));
        throw supabase::BackendError::of(std::current_exception(), supabase::BackendError::Source::Database);
    }
}

QCoro::Task<QList<social::Invite>> FriendsRepository::incoming() {
    const QPointer<SupabaseClient> client = _client;
    const auto userId = signedInId(client);
    if (!userId)
        co_return QList<social::Invite>();
    try {
        // The table's receiver column is receiver_user_id, the key the record itself requires.
        const auto result = co_await client->from(QStringLiteral("social_friend_invites"))
                                .select()
                                .eq(QStringLiteral("receiver_user_id"), *userId)
                                .order(QStringLiteral("created_at"), Order::Desc)
                                .execute();
        QList<social::Invite> invites;
        for (const QJsonObject &row : result.rows())
            invites.append(social::Invite::fromMap(row));
        co_return invites;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("[FriendsRepository] Error fetching incoming invites: ") +
                   QString::fromUtf8(e.what()));
        throw supabase::BackendError::of(std::current_exception(), supabase::BackendError::Source::Database);
    }
}
