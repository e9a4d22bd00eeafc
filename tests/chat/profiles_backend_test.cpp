// Community profiles against the local back end: the row's round trip and the server's rules for
// nicknames and member ids, cache-first reads, and the batch reads of profiles and avatars.

#include "chat_live.h"

#include "core/clock.h"
#include "features/social/profiles_repository.h"
#include "services/cache_service.h"

#include <gtest/gtest.h>

using chat_testing::ChatLive;
using chat_testing::Member;
using social::UserProfile;
using supabase::BackendError;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class ProfilesLive : public ChatLive {
protected:
    void TearDown() override { Clock::setForTesting(nullptr); }

    UserProfile profileOf(const QString &userId, const QString &nickname) {
        UserProfile p;
        p.userId = userId;
        p.nickname = nickname;
        return p;
    }

    testing_support::TemporaryPreferences prefs;
};

} // namespace

TEST_F(ProfilesLive, AProfileRoundTripsAndTheServerKeepsItsRules) {
    Member ola = member(QString());
    ProfilesRepository repository(*ola.client);
    EXPECT_FALSE(runTask(repository.getMyProfile()).has_value()) << "no row yet";
    EXPECT_FALSE(runTask(repository.isProfileComplete()));
    runTask(repository.ensureProfile());
    ASSERT_TRUE(runTask(repository.getMyProfile()).has_value());

    UserProfile mine = profileOf(ola.id, unique("Ola"));
    mine.memberId = QStringLiteral("FORGED-1");
    mine.bio = QStringLiteral("Złoto i DAX");
    mine.instruments = {QStringLiteral("Forex"), QStringLiteral("Indeksy")};
    mine.sessions = {QStringLiteral("Nowy Jork")};
    mine.strategy = QStringLiteral("Wybicia");
    mine.countryCode = QStringLiteral("pl");
    runTask(repository.upsertMyProfile(mine));
    const auto stored = runTask(repository.getMyProfile());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->nickname, mine.nickname);
    EXPECT_EQ(stored->instruments, mine.instruments);
    EXPECT_EQ(stored->sessions, mine.sessions);
    EXPECT_EQ(stored->countryCode, QStringLiteral("pl")) << "stored as given";
    EXPECT_TRUE(stored->updatedAt.has_value());
    const QString accountMemberId = serviceRows("users_auth", "id", ola.id).first().value("member_id").toString();
    EXPECT_EQ(stored->memberId, accountMemberId) << "the member id is the account's, never the client's";
    EXPECT_TRUE(runTask(repository.isProfileComplete()));

    // A save without a country leaves the stored one.
    runTask(repository.upsertMyProfile(profileOf(ola.id, *mine.nickname)));
    EXPECT_EQ(runTask(repository.getMyProfile())->countryCode, QStringLiteral("pl"));

    // Nicknames: taken ones answer 23505 naming the index; the empty nickname may repeat; no
    // control characters; a blank one is no nickname.
    Member jan = member(QString());
    ProfilesRepository janRepository(*jan.client);
    try {
        runTask(janRepository.upsertMyProfile(profileOf(jan.id, *mine.nickname)));
        ADD_FAILURE() << "a taken nickname must be refused";
    } catch (const BackendError &e) {
        EXPECT_EQ(e.code(), QStringLiteral("23505"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("user_profiles_nickname_key"))) << e.message().toStdString();
    }
    runTask(janRepository.upsertMyProfile(profileOf(jan.id, QString(""))));
    runTask(repository.upsertMyProfile(profileOf(ola.id, QString(""))));
    EXPECT_FALSE(runTask(repository.isProfileComplete()));
    EXPECT_THROW(runTask(janRepository.upsertMyProfile(profileOf(jan.id, QStringLiteral("Jan\nAdmin")))), BackendError);
    runTask(janRepository.upsertMyProfile(profileOf(jan.id, QStringLiteral("   "))));
    EXPECT_FALSE(runTask(janRepository.isProfileComplete()));
    // and blanks repeat as the empty nickname does
    EXPECT_NO_THROW(runTask(repository.upsertMyProfile(profileOf(ola.id, QStringLiteral("   ")))));
    // Nobody writes another member's profile.
    EXPECT_THROW(runTask(janRepository.upsertMyProfile(profileOf(ola.id, QStringLiteral("taken over")))), BackendError);
}

TEST_F(ProfilesLive, AProfileReadIsCacheFirstForSixHours) {
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    Clock::setForTesting([&] { return now; });
    Member reader = member();
    Member ola = member(QStringLiteral("before"));
    const QString before = ola.nickname;
    ProfilesRepository repository(*reader.client);
    EXPECT_EQ(runTask(repository.fetchProfile(ola.id))->nickname, before);
    ASSERT_TRUE(CacheService::getCachedUserProfile(ola.id).has_value());

    // Within six hours the cached copy answers at once, and the entry is refreshed behind it.
    setProfile(ola.id, {{"nickname", unique("after")}});
    const QString after = serviceRows("user_profiles", "user_id", ola.id).first().value("nickname").toString();
    now += 6 * 3600 * 1000 - 1000;
    EXPECT_EQ(runTask(repository.fetchProfile(ola.id))->nickname, before);
    EXPECT_TRUE(waitUntil([&] {
        const auto cached = CacheService::getCachedUserProfile(ola.id);
        return cached && cached->value("nickname").toString() == after;
    }));

    // Past six hours the back end is asked first.
    setProfile(ola.id, {{"nickname", unique("latest")}});
    const QString latest = serviceRows("user_profiles", "user_id", ola.id).first().value("nickname").toString();
    now += 6 * 3600 * 1000 + 1000;
    EXPECT_EQ(runTask(repository.fetchProfile(ola.id))->nickname, latest);

    // A user without a row is none, and nothing is cached for them.
    Member nobody = member(QString());
    EXPECT_FALSE(runTask(repository.fetchProfile(nobody.id)).has_value());
    EXPECT_FALSE(CacheService::getCachedUserProfile(nobody.id).has_value());
}

TEST_F(ProfilesLive, BatchReadsAnswerEveryIdInOrder) {
    Member reader = member();
    Member ola = member();
    Member hidden = member();
    setProfile(hidden.id, {{"visibility", false}});
    Member nameless = member(QString());
    runTask(service->from("users_auth")
                .update({{"avatar_url", "  https://cdn.example/ola.png "}})
                .eq("id", ola.id)
                .execute());
    runTask(service->from("users_auth").update({{"avatar_url", "   "}}).eq("id", hidden.id).execute());

    ProfilesRepository repository(*reader.client);
    EXPECT_TRUE(runTask(repository.getProfilesByUserIds({})).isEmpty());
    const auto profiles = runTask(repository.getProfilesByUserIds({nameless.id, ola.id, hidden.id, ola.id}));
    ASSERT_EQ(profiles.size(), 3);
    EXPECT_EQ(profiles[0].first, nameless.id);
    EXPECT_FALSE(profiles[0].second.has_value());
    EXPECT_EQ(profiles[1].first, ola.id);
    ASSERT_TRUE(profiles[1].second.has_value());
    EXPECT_EQ(profiles[1].second->userId, ola.id);
    EXPECT_FALSE(profiles[2].second.has_value()) << "a hidden profile is not for others to read";
    // The batch fills the cache for later single reads.
    ASSERT_TRUE(CacheService::getCachedUserProfile(ola.id).has_value());
    EXPECT_EQ(UserProfile::fromMap(*CacheService::getCachedUserProfile(ola.id)), *profiles[1].second);

    const auto avatars = runTask(repository.getAvatarUrlsByUserIds({ola.id, hidden.id, nameless.id}));
    ASSERT_EQ(avatars.size(), 3);
    EXPECT_EQ(avatars[0].second, QStringLiteral("https://cdn.example/ola.png"));
    EXPECT_FALSE(avatars[1].second.has_value()) << "a blank address is none";
    EXPECT_FALSE(avatars[2].second.has_value());
    // The account rows behind the avatars stay closed.
    EXPECT_TRUE(runTask(reader.client->from("users_auth").select().eq("id", ola.id).execute()).rows().isEmpty());
}
