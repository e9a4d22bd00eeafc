// The social page's server rules against the local back end: the online count over the push devices,
// the chat terms, the mute procedure's checks and the friend invitations' visibility.

#include "chat_live.h"

#include "features/social/friends_repository.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using chat_testing::ChatLive;
using chat_testing::Member;
using testing_support::runTask;

namespace {

const QString kZeroId = QStringLiteral("00000000-0000-0000-0000-000000000000");

class SocialLive : public ChatLive {
protected:
    int onlineCount(supabase::SupabaseClient &client) {
        const auto result = runTask(client.rpc("get_online_count").execute());
        EXPECT_TRUE(result.data.isDouble());
        return result.data.toInt();
    }

    void device(const QString &userId, int secondsAgo, bool active = true) {
        const QDateTime seen = QDateTime::currentDateTimeUtc().addSecs(-secondsAgo);
        runTask(service->from("push_tokens")
                    .insert(QJsonObject{{"user_id", userId},
                                        {"device_id", unique("device")},
                                        {"device_token", unique("token")},
                                        {"is_active", active},
                                        {"last_seen_at", seen.toString(Qt::ISODateWithMs)}})
                    .execute());
    }

    bool refused(supabase::QueryBuilder query) {
        try {
            runTask(query.execute());
            return false;
        } catch (const supabase::BackendError &) {
            return true;
        }
    }
};

} // namespace

TEST_F(SocialLive, TheOnlineCountTakesDistinctActiveMembersSeenWithinFiveMinutes) {
    if (IsSkipped())
        return;
    Member ann = member();
    Member ben = member();
    Member cid = member();
    Member dan = member();
    auto anonymous = makeClient();
    const int before = onlineCount(*anonymous);
    device(ann.id, 0);
    device(ann.id, 10); // a second device counts once
    device(dan.id, 290);
    device(ben.id, 310); // beyond five minutes
    device(cid.id, 0, false);
    device(kZeroId, 0);
    EXPECT_EQ(onlineCount(*anonymous) - before, 2);
    EXPECT_EQ(onlineCount(*ann.client) - before, 2);

    // The count is all a member learns of other devices.
    const auto mine = runTask(ann.client->from("push_tokens").select("user_id, device_token").execute()).rows();
    EXPECT_EQ(mine.size(), 2);
    for (const QJsonObject &row : mine)
        EXPECT_EQ(row.value("user_id").toString(), ann.id);
    bool anonymousSeesRows = false;
    try {
        anonymousSeesRows = !runTask(anonymous->from("push_tokens").select().execute()).rows().isEmpty();
    } catch (const supabase::BackendError &) {
        // refused outright: nothing seen either
    }
    EXPECT_FALSE(anonymousSeesRows);
}

TEST_F(SocialLive, TermsAreTheCallersOwnAndFalseWithoutOne) {
    if (IsSkipped())
        return;
    Member ann = member();
    Member ben = member();
    auto anonymous = makeClient();
    const auto accepted = [this](supabase::SupabaseClient &client) {
        const auto result = runTask(client.rpc("get_chat_terms_accepted").execute());
        EXPECT_TRUE(result.data.isBool());
        return result.data.toBool();
    };
    EXPECT_FALSE(accepted(*anonymous));
    EXPECT_FALSE(accepted(*ann.client));
    runTask(ann.client->rpc("set_chat_terms_accepted").execute());
    runTask(ann.client->rpc("set_chat_terms_accepted").execute()); // again: no duplicate
    EXPECT_TRUE(accepted(*ann.client));
    EXPECT_FALSE(accepted(*ben.client));
    EXPECT_TRUE(refused(anonymous->rpc("set_chat_terms_accepted")));
    EXPECT_TRUE(runTask(ben.client->from("chat_terms_acceptance").select().execute()).rows().isEmpty());
}

TEST_F(SocialLive, MutesAreStoredLowerCaseAndOnlyForTheCaller) {
    if (IsSkipped())
        return;
    Member ann = member();
    Member ben = member();
    runTask(ann.client->rpc("upsert_chat_channel_mute",
                            QJsonObject{{"p_user_id", ann.id}, {"p_channel_id", "ANALIZY"}, {"p_is_muted", true}})
                .execute());
    const auto rows = serviceRows("chat_channel_mute", "user_id", ann.id);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("channel_id").toString(), "analizy");
    EXPECT_TRUE(rows[0].value("is_muted").toBool());
    EXPECT_TRUE(refused(ben.client->rpc(
        "upsert_chat_channel_mute",
        QJsonObject{{"p_user_id", ann.id}, {"p_channel_id", "analizy"}, {"p_is_muted", false}})));
    EXPECT_TRUE(serviceRows("chat_channel_mute", "user_id", ann.id)[0].value("is_muted").toBool());
    EXPECT_TRUE(runTask(ben.client->from("chat_channel_mute").select().eq("user_id", ann.id).execute())
                    .rows()
                    .isEmpty());
}

TEST_F(SocialLive, InvitationsShowToTheirTwoEndsAndAcceptedOnesMakeFriendsBothWays) {
    if (IsSkipped())
        return;
    Member ann = member();
    Member ben = member();
    Member cid = member();
    const auto invite = [this](const Member &from, const Member &to, const char *status) {
        runTask(service->from("social_friend_invites")
                    .insert(QJsonObject{{"sender_user_id", from.id},
                                        {"receiver_user_id", to.id},
                                        {"sender_display_name", from.nickname},
                                        {"status", status}})
                    .execute());
    };
    invite(ben, ann, "pending");
    invite(cid, ann, "accepted");

    FriendsRepository anns(*ann.client);
    EXPECT_EQ(runTask(anns.incoming()).size(), 2);
    EXPECT_EQ(runTask(anns.myFriendsIds()), QStringList{cid.id});
    FriendsRepository cids(*cid.client);
    EXPECT_TRUE(runTask(cids.incoming()).isEmpty()) << "sent, not received";
    EXPECT_EQ(runTask(cids.myFriendsIds()), QStringList{ann.id});
    EXPECT_EQ(runTask(cid.client->from("social_friend_invites").select().execute()).rows().size(), 1);
    Member dan = member();
    EXPECT_TRUE(runTask(dan.client->from("social_friend_invites").select().execute()).rows().isEmpty());
    EXPECT_TRUE(refused(dan.client->from("social_friend_invites")
                            .insert(QJsonObject{{"sender_user_id", dan.id}, {"receiver_user_id", ann.id}})));
}
