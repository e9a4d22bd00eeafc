#include "core/clock.h"
#include "core/preferences.h"
#include "providers/auth_provider.h"

#include "test_support.h"

#include <gtest/gtest.h>

using testing_support::LogCapture;
using testing_support::runTask;

namespace {

auth::UserProfile member() {
    return {"mem_1", "a@example.com", QString("Anna"), QString("Nowak"), std::nullopt, QString("https://x/a.png"), false};
}

class AuthProviderLocalTest : public ::testing::Test {
protected:
    void SetUp() override {
        provider.userProfile = member();
        provider.memberId = QStringLiteral("mem_1");
        provider.addListener([this] { ++notifications; });
        Clock::setForTesting([] { return 1'700'000'000'000LL; });
    }
    void TearDown() override { Clock::setForTesting(nullptr); }

    testing_support::TemporaryPreferences prefs;
    AuthProvider provider;
    int notifications = 0;
};

} // namespace

TEST_F(AuthProviderLocalTest, AvatarUpdatesCarryAVersionSoCachesReload) {
    const QList<std::pair<std::optional<QString>, std::optional<QString>>> cases = {
        {QString("https://cdn/a.png"), QString("https://cdn/a.png?v=1700000000000")},
        {QString("https://cdn/a.png?size=64"), QString("https://cdn/a.png?size=64&v=1700000000000")},
        {QString(""), QString("")},
        {std::nullopt, std::nullopt},
    };
    for (const auto &[given, stored] : cases) {
        provider.updateAvatarLocally(given);
        EXPECT_EQ(provider.userProfile->avatarUrl, stored) << given.value_or("<none>").toStdString();
    }
    EXPECT_EQ(notifications, 4);
}

TEST_F(AuthProviderLocalTest, LocalUpdatesReplaceTheRecordAndDoNothingWithoutAProfile) {
    const auth::UserProfile before = *provider.userProfile;
    provider.updateNameLocally(QString("Ewa"), std::nullopt);
    provider.updateBioLocally(QString("Scalper"));
    provider.updateEmailLocally("e@example.com");
    provider.updateAdminStatusLocally(true);
    EXPECT_EQ(provider.userProfile->firstName, QString("Ewa"));
    EXPECT_EQ(provider.userProfile->lastName, std::nullopt);
    EXPECT_TRUE(provider.userProfile->isAdmin);
    EXPECT_EQ(before.firstName, QString("Anna")) << "the old record is untouched";
    provider.userProfile.reset();
    notifications = 0;
    provider.updateBioLocally(QString("x"));
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(provider.userProfile);
}

TEST_F(AuthProviderLocalTest, AccountRowEventsApplyOnlyWhatChanged) {
    QJsonObject row{{"member_id", "mem_1"}, {"email", "a@example.com"}, {"first_name", "Anna"},
                    {"last_name", "Nowak"},  {"bio", QJsonValue()},       {"avatar_url", "https://x/a.png"},
                    {"is_admin", false}};
    LogCapture log;
    provider.handleAccountRows({row});
    EXPECT_TRUE(log.contains("🔍 [AUTH_PROVIDER] No changes detected in real-time update"));

    row.insert("is_admin", true);
    row.insert("first_name", ""); // empty text differs from none
    provider.handleAccountRows({row});
    EXPECT_TRUE(provider.userProfile->isAdmin);
    EXPECT_EQ(provider.userProfile->firstName, QString(""));
    EXPECT_TRUE(log.contains("🔍 [AUTH_PROVIDER] Admin status changed from false to true"));
    EXPECT_TRUE(log.contains("✅ [AUTH_PROVIDER] Profile updated via real-time listener"));

    provider.handleAccountRows({});
    EXPECT_TRUE(log.contains("⚠️ [AUTH_PROVIDER] Real-time update received but no data found"));
    provider.userProfile.reset();
    const int lines = log.lines().size();
    provider.handleAccountRows({row});
    EXPECT_EQ(log.lines().size(), lines) << "without a profile events are ignored";
}

TEST_F(AuthProviderLocalTest, SignOutClearsEverythingEvenWithoutABackEnd) {
    for (const char *key : {"supabase_session", "user_profile", "avatar_url", "first_name", "last_name", "email",
                            "member_id", "unrelated"})
        Preferences::instance().setString(key, "x");
    LogCapture log;
    runTask(provider.signOut());
    EXPECT_FALSE(provider.userProfile);
    EXPECT_FALSE(provider.memberId);
    EXPECT_FALSE(provider.isLoggedIn());
    EXPECT_EQ(Preferences::instance().keys(), QStringList{"unrelated"});
    EXPECT_TRUE(log.contains("✅ [AUTH_PROVIDER] SignOut completed successfully"));
    EXPECT_GE(notifications, 1);
}

TEST(AuthProvider, NullIfEmptyAndGettersWithoutAClient) {
    EXPECT_EQ(AuthProvider::nullIfEmpty(QString("  ")), std::nullopt);
    EXPECT_EQ(AuthProvider::nullIfEmpty(std::nullopt), std::nullopt);
    EXPECT_EQ(AuthProvider::nullIfEmpty(QString(" a ")), QString(" a "));
    AuthProvider provider;
    EXPECT_TRUE(provider.isAnonymous());
    EXPECT_EQ(provider.supabaseUserId(), std::nullopt);
    EXPECT_THROW(provider.supabase(), std::logic_error);
}
