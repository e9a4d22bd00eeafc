// The account provider's default account-row feed (the users_auth table stream of the member) on
// the real back end, with two members: an update of one's own row reaches one's profile; another
// member's update does not even make the feed read again.

#include "realtime_support.h"

#include "providers/auth_provider.h"
#include "supabase/file_session_storage.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace supabase;
using realtime_test::RealtimeBackend;
using testing_support::LogCapture;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class AccountRowFeed : public RealtimeBackend {
protected:
    void TearDown() override { SupabaseClient::dispose(); }
};

int feedEvents(const LogCapture &log) {
    int n = 0;
    for (const QString &line : log.lines())
        if (line.contains(QStringLiteral("[AUTH_PROVIDER] Real-time update for member")))
            ++n;
    return n;
}

} // namespace

TEST_F(AccountRowFeed, DeliversTheMembersOwnRowAndNotAnotherMembers) {
    testing_support::TemporaryPreferences prefs;
    ClientOptions options;
    options.sessionStorage = std::make_shared<FileSessionStorage>(dir.filePath("process-session.json"));
    runTask(SupabaseClient::initialize(env.url, env.anonKey, options));
    SupabaseClient &client = SupabaseClient::instance();
    quickTimings(client);
    const QString annId = runTask(client.auth().signUp(freshEmail(), "correct horse 42")).user->id;
    const QJsonObject annRow = *runTask(client.from("users_auth").select().eq("id", annId).single().execute()).row();
    auto bob = signUp();

    LogCapture log;
    AuthProvider provider;
    provider.userProfile = auth::UserProfile{annRow.value("member_id").toString(),
                                             annRow.value("email").toString(),
                                             std::nullopt,
                                             std::nullopt,
                                             std::nullopt,
                                             std::nullopt,
                                             false};
    provider.memberId = provider.userProfile->memberId;
    provider.initializeMembershipStatusListener();
    ASSERT_TRUE(provider.hasMembershipStatusListener());
    ASSERT_TRUE(waitUntil([&] { return feedEvents(log) == 1; })) << "the first list of the member's row";

    runTask(bob.client->from("users_auth").update({{"first_name", "Bob"}}).eq("id", bob.id).execute());
    runTask(client.from("users_auth").update({{"first_name", "Anna"}}).eq("id", annId).execute());

    ASSERT_TRUE(waitUntil([&] { return provider.userProfile && provider.userProfile->firstName == "Anna"; }));
    testing_support::pump(300);
    // Changes reach the feed in commit order, so Bob's would have come first.
    EXPECT_EQ(feedEvents(log), 2);
    EXPECT_EQ(provider.userProfile->memberId, annRow.value("member_id").toString());
    EXPECT_FALSE(log.contains("Bob"));

    provider.disposeMembershipStatusListener();
    EXPECT_TRUE(waitUntil([&] { return client.realtime().channels().isEmpty(); }));
}
