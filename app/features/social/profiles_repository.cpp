#include "features/social/profiles_repository.h"

#include "core/detached.h"
#include "core/log.h"
#include "services/cache_service.h"
#include "supabase/supabase_client.h"

using social::UserProfile;
using supabase::BackendError;
using supabase::SupabaseClient;

namespace {

const QString profilesTable = QStringLiteral("user_profiles");
// Other members' profiles: what the chat, the blocked-members screen and the traders' cards show.
const QString communityProfiles = QStringLiteral("community_profiles");
const QString communityColumns =
    QStringLiteral("user_id, nickname, country_code, visibility, bio, instruments, sessions, strategy");

SupabaseClient &live(const QPointer<SupabaseClient> &client) {
    if (!client)
        throw BackendError::network(BackendError::Source::Database, QStringLiteral("the back-end client is gone"));
    return *client;
}

template <typename V> ProfilesRepository::ById<V> allNone(const QStringList &ids) {
    ProfilesRepository::ById<V> result;
    QStringList seen;
    for (const QString &id : ids) {
        if (seen.contains(id))
            continue;
        seen.append(id);
        result.append({id, std::nullopt});
    }
    return result;
}

template <typename V> void put(ProfilesRepository::ById<V> &result, const QString &id, V value) {
    for (auto &[key, slot] : result)
        if (key == id)
            slot = std::move(value);
}

QString text(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

} // namespace

ProfilesRepository::ProfilesRepository(SupabaseClient &client) : _client(&client) {}

QCoro::Task<std::optional<UserProfile>> ProfilesRepository::fetchProfileFromNetwork(QPointer<SupabaseClient> client,
                                                                                    QString userId) {
    try {
        // The member's own row is whole; anyone else's comes through the narrower view.
        const auto user = live(client).auth().currentUser();
        const bool own = user && user->id == userId;
        const auto result =
            co_await live(client)
                .from(own ? profilesTable : communityProfiles)
                .select(own ? QStringLiteral("user_id, member_id, nickname, bio, instruments, sessions, strategy, "
                                             "visibility, country_code, updated_at")
                            : communityColumns)
                .eq(QStringLiteral("user_id"), userId)
                .maybeSingle()
                .execute();
        const auto row = result.row();
        if (!row)
            co_return std::nullopt;
        const UserProfile profile = UserProfile::fromMap(*row);
        CacheService::cacheUserProfile(userId, *row);
        co_return profile;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [PROFILES] Error fetching profile: ") + text(e));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<UserProfile>> ProfilesRepository::fetchProfile(QString userId) {
    if (const auto cached = CacheService::getCachedUserProfile(userId)) {
        Log::print(QStringLiteral("✅ [PROFILES] Using cached profile for ") + userId);
        const UserProfile profile = UserProfile::fromMap(*cached);
        // Refreshes the entry for the next read; the answer is the cached copy.
        runDetached([](QPointer<SupabaseClient> client, QString id) -> QCoro::Task<> {
            co_await fetchProfileFromNetwork(client, id);
        }(_client, userId));
        co_return profile;
    }
    co_return co_await fetchProfileFromNetwork(_client, userId);
}

QCoro::Task<std::optional<UserProfile>> ProfilesRepository::getMyProfile() {
    const QPointer<SupabaseClient> client = _client;
    const auto user = live(client).auth().currentUser();
    if (!user)
        co_return std::nullopt;
    const auto result = co_await live(client)
                            .from(profilesTable)
                            .select()
                            .eq(QStringLiteral("user_id"), user->id)
                            .maybeSingle()
                            .execute();
    const auto row = result.row();
    if (!row)
        co_return std::nullopt;
    co_return UserProfile::fromMap(*row);
}

QCoro::Task<> ProfilesRepository::upsertMyProfile(UserProfile profile) {
    const QPointer<SupabaseClient> client = _client;
    co_await live(client).from(profilesTable).upsert(profile.toUpsert()).select().execute();
}

QCoro::Task<> ProfilesRepository::upsertMyNickname(QString userId, QString nickname) {
    const QPointer<SupabaseClient> client = _client;
    const QJsonObject row{{QStringLiteral("user_id"), userId}, {QStringLiteral("nickname"), nickname}};
    co_await live(client).from(profilesTable).upsert(row).select().execute();
}

QCoro::Task<> ProfilesRepository::ensureProfile() {
    const QPointer<SupabaseClient> client = _client;
    co_await live(client).rpc(QStringLiteral("ensure_profile")).execute();
}

QCoro::Task<> ProfilesRepository::refreshCompleteness() {
    co_await ensureProfile();
}

QCoro::Task<bool> ProfilesRepository::isProfileComplete() {
    const QPointer<SupabaseClient> client = _client;
    try {
        const auto user = live(client).auth().currentUser();
        if (!user)
            co_return false;
        const auto result = co_await live(client)
                                .from(profilesTable)
                                .select(QStringLiteral("nickname"))
                                .eq(QStringLiteral("user_id"), user->id)
                                .maybeSingle()
                                .execute();
        const auto row = result.row();
        const QString nickname = row ? row->value(QStringLiteral("nickname")).toString().trimmed() : QString();
        const bool complete = !nickname.isEmpty();
        Log::print(QStringLiteral("🔍 [PROFILE] isComplete=") +
                   (complete ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" (nickname=\"") +
                   nickname + QStringLiteral("\")"));
        co_return complete;
    } catch (const std::exception &e) {
        // A read that failed says nothing about the nickname: the caller hears the failure.
        Log::print(QStringLiteral("⚠️ [PROFILE] isProfileComplete error: ") + text(e));
        throw;
    }
}

QCoro::Task<ProfilesRepository::ById<UserProfile>> ProfilesRepository::getProfilesByUserIds(QStringList userIds) {
    if (userIds.isEmpty())
        co_return ById<UserProfile>();
    const QPointer<SupabaseClient> client = _client;
    ById<UserProfile> result = allNone<UserProfile>(userIds);
    try {
        const auto rows = (co_await live(client)
                               .from(communityProfiles)
                               .select(communityColumns)
                               .inList(QStringLiteral("user_id"), userIds)
                               .execute())
                              .rows();
        for (const QJsonObject &row : rows) {
            const QJsonValue id = row.value(QStringLiteral("user_id"));
            if (!id.isString())
                continue;
            put(result, id.toString(), UserProfile::fromMap(row));
            CacheService::cacheUserProfile(id.toString(), UserProfile::cacheForm(row));
        }
        co_return result;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [PROFILES] Error batch loading profiles: ") + text(e));
        throw BackendError::of(std::current_exception(), BackendError::Source::Database);
    }
}

QCoro::Task<ProfilesRepository::ById<QString>> ProfilesRepository::getAvatarUrlsByUserIds(QStringList userIds) {
    if (userIds.isEmpty())
        co_return ById<QString>();
    const QPointer<SupabaseClient> client = _client;
    ById<QString> result = allNone<QString>(userIds);
    try {
        // A view of live accounts' avatars: members may not read each other's account rows.
        const auto rows = (co_await live(client)
                               .from(QStringLiteral("member_avatars"))
                               .select(QStringLiteral("id, avatar_url"))
                               .inList(QStringLiteral("id"), userIds)
                               .execute())
                              .rows();
        for (const QJsonObject &row : rows) {
            const QJsonValue id = row.value(QStringLiteral("id"));
            if (!id.isString())
                continue;
            const QString url = row.value(QStringLiteral("avatar_url")).toString().trimmed();
            if (!url.isEmpty())
                put(result, id.toString(), url);
        }
        co_return result;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [PROFILES] Error batch loading avatars: ") + text(e));
        throw BackendError::of(std::current_exception(), BackendError::Source::Database);
    }
}
