// The profile screen's data over scripted sources, without a widget: which of two overlapping
// referral checks counts, and where the community profile comes from (the cache, the back end)
// or why it did not come.
#include "core/detached.h"
#include "screens/profile_data.h"
#include "services/cache_service.h"

#include "test_support.h"

#include <QCoroSignal>

#include <gtest/gtest.h>

#include <stdexcept>

using testing_support::pump;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class ProfileDataTest : public ::testing::Test {
protected:
    void TearDown() override { ProfileData::resetSources(); }

    testing_support::TemporaryPreferences prefs;
};

social::UserProfile profileNamed(const QString &userId, const QString &nickname) {
    social::UserProfile profile;
    profile.userId = userId;
    profile.memberId = QStringLiteral("mem_") + userId;
    profile.nickname = nickname;
    return profile;
}

} // namespace

TEST_F(ProfileDataTest, OnlyTheNewestReferralCheckCounts) {
    QObject gate;
    int calls = 0;
    bool olderAnswered = false;
    ProfileData::sources().referralCode = [&](QString) -> QCoro::Task<std::optional<QString>> {
        if (++calls == 1) {
            // The first check's answer is held back until the second one has answered.
            co_await qCoro(&gate, &QObject::objectNameChanged);
            olderAnswered = true;
            co_return QString("ANNA2024");
        }
        co_return std::nullopt;
    };
    ProfileData data;
    int announced = 0;
    QObject::connect(&data, &ProfileData::referralChanged, [&] { ++announced; });
    runDetached(data.checkReferralCode(QString("u1")));
    runDetached(data.checkReferralCode(QString("u1")));
    EXPECT_EQ(data.hasReferralCode(), false) << "the newer check found no code";
    gate.setObjectName("answer");
    ASSERT_TRUE(waitUntil([&] { return olderAnswered; }));
    pump();
    EXPECT_EQ(data.hasReferralCode(), false) << "the older answer came last and is dropped";
    EXPECT_EQ(announced, 1);

    runTask(data.checkReferralCode(std::nullopt));
    EXPECT_EQ(data.hasReferralCode(), std::nullopt) << "no account: no answer";
    EXPECT_EQ(calls, 2) << "and no read";
}

TEST_F(ProfileDataTest, TheCommunityProfileComesFromTheCacheOrTheBackEndOrSaysWhyNot) {
    const struct {
        const char *name;
        bool cached, fetchFails;
        std::optional<QString> nickname, error;
    } cases[] = {
        {"the back end's answer", false, false, QString("remote"), std::nullopt},
        {"a failure without a cached copy", false, true, std::nullopt, QString("connection refused")},
        {"the cached copy, then the back end's", true, false, QString("remote"), std::nullopt},
        {"the cached copy stays when the refresh fails", true, true, QString("cached"), std::nullopt},
    };
    int index = 0;
    for (const auto &c : cases) {
        const QString userId = QStringLiteral("d%1").arg(++index);
        if (c.cached)
            CacheService::cacheUserProfile(userId,
                                           social::UserProfile::cacheForm(profileNamed(userId, "cached").toUpsert()));
        int fetches = 0;
        ProfileData::sources().fetchProfile = [&](QString id) -> QCoro::Task<std::optional<social::UserProfile>> {
            ++fetches;
            if (c.fetchFails)
                throw std::runtime_error("connection refused");
            co_return profileNamed(id, "remote");
        };
        ProfileData data;
        runTask(data.loadProfile(userId));
        ASSERT_TRUE(waitUntil([&] { return fetches == 1; })) << c.name;
        pump();
        EXPECT_FALSE(data.isProfileLoading()) << c.name;
        EXPECT_EQ(data.profileError(), c.error) << c.name;
        EXPECT_EQ(data.socialProfile() ? data.socialProfile()->nickname : std::nullopt, c.nickname) << c.name;
        const auto stored = CacheService::getCachedUserProfile(userId);
        EXPECT_EQ(stored ? std::optional<QString>(stored->value("nickname").toString()) : std::nullopt,
                  c.fetchFails ? (c.cached ? c.nickname : std::nullopt) : c.nickname)
            << c.name << ": the back end's answer is cached, a failure writes nothing";
    }

    ProfileData signedOut;
    runTask(signedOut.loadProfile(std::nullopt));
    EXPECT_FALSE(signedOut.isProfileLoading());
    EXPECT_FALSE(signedOut.socialProfile());
    EXPECT_FALSE(signedOut.profileError()) << "no account: nothing to read, nothing failed";
}
