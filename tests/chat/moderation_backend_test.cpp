// Moderation against the local back end: a member's own block list and reports through the
// process-wide client, and the administrators' procedures, which members cannot use.

#include "chat_live.h"

#include "features/chat/chat_error.h"
#include "features/chat/chat_repository.h"
#include "features/social/blocked_users_provider.h"
#include "services/moderation_api.h"
#include "supabase/file_session_storage.h"

#include <gtest/gtest.h>

using chat_testing::ChatLive;
using chat_testing::Member;
using supabase::SupabaseClient;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class ModerationLive : public ChatLive {
protected:
    void TearDown() override { SupabaseClient::dispose(); }

    // The app's own client, signed in as a new member.
    QString signInAppMember() {
        supabase::ClientOptions options;
        options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(dir.filePath("app-session.json"));
        runTask(SupabaseClient::initialize(env.url, env.anonKey, options));
        const auto response =
            runTask(SupabaseClient::instance().auth().signInWithPassword(createUser(), chat_testing::kPassword));
        const QString id = response.user ? response.user->id : QString();
        setProfile(id, {{"nickname", unique("me")}});
        return id;
    }

    Member admin() {
        Member m = member();
        runTask(service->from("users_auth").update({{"is_admin", true}}).eq("id", m.id).execute());
        return m;
    }

    QJsonObject call(SupabaseClient &client, const QString &procedure, const QJsonObject &args) {
        return runTask(client.rpc(procedure, args).execute()).data.toObject();
    }

    testing_support::TemporaryPreferences prefs;
};

} // namespace

TEST_F(ModerationLive, AMembersBlockListIsTheirsAlone) {
    const QString me = signInAppMember();
    Member troll = member();
    Member other = member();

    BlockedUsersProvider provider;
    int notified = 0;
    provider.addListener([&] { ++notified; });
    EXPECT_FALSE(provider.isUserBlocked(troll.id)) << "nothing is blocked before the first load";
    runTask(provider.loadBlockedUsers());
    EXPECT_TRUE(provider.blockedUserIds().isEmpty());
    EXPECT_EQ(notified, 2);

    EXPECT_TRUE(runTask(provider.blockUser(troll.id)));
    EXPECT_TRUE(provider.isUserBlocked(troll.id));
    EXPECT_FALSE(runTask(provider.blockUser(me))) << "oneself";
    EXPECT_EQ(provider.blockedUserIds(), QStringList{troll.id});
    EXPECT_EQ(runTask(ModerationApi::getMyBlockedUsers()), QStringList{troll.id});
    // Nobody else sees whom I blocked, and nobody can block in my name.
    EXPECT_TRUE(runTask(other.client->from("user_blocks").select().execute()).rows().isEmpty());
    EXPECT_THROW(runTask(other.client->from("user_blocks")
                             .insert(QJsonObject{{"blocker_user_id", me}, {"blocked_user_id", other.id}})
                             .execute()),
                 supabase::BackendError);

    // A load while one runs does nothing; the running one's answer stands.
    runTask(service->from("user_blocks")
                .insert(QJsonObject{{"blocker_user_id", me}, {"blocked_user_id", other.id}})
                .execute());
    auto first = provider.loadBlockedUsers();
    EXPECT_TRUE(provider.isLoading());
    runTask(provider.loadBlockedUsers());
    EXPECT_TRUE(provider.isLoading());
    runTask(std::move(first));
    EXPECT_FALSE(provider.isLoading());
    EXPECT_EQ(provider.blockedUserIds().size(), 2);

    EXPECT_TRUE(runTask(provider.unblockUser(troll.id)));
    EXPECT_EQ(provider.blockedUserIds(), QStringList{other.id});
    EXPECT_EQ(runTask(ModerationApi::getMyBlockedUsers()), QStringList{other.id});
    // A member who is not (or no longer) blocked is no unblocking to report.
    EXPECT_FALSE(runTask(provider.unblockUser(troll.id)));
    EXPECT_EQ(provider.blockedUserIds(), QStringList{other.id});

    // Signed out, a load empties the list.
    runTask(SupabaseClient::instance().auth().signOut());
    runTask(provider.loadBlockedUsers());
    EXPECT_TRUE(provider.blockedUserIds().isEmpty());
}

TEST_F(ModerationLive, AReportReachesTheAdministratorsOnly) {
    const QString me = signInAppMember();
    Member troll = member();
    Member bystander = member();
    const QString roomId = room();
    const QString message = post(roomId, troll.id, "kup lajki tanio", QDateTime::currentDateTimeUtc());

    EXPECT_TRUE(runTask(ModerationApi::reportMessage(message, "kup lajki tanio", troll.id, "spam")));
    const auto reports = serviceRows("content_reports", "message_id", message);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.first().value("status").toString(), QStringLiteral("new"));
    EXPECT_EQ(reports.first().value("reported_by").toString(), me);
    EXPECT_EQ(reports.first().value("reason").toString(), QStringLiteral("spam"));

    // The reporter sees their report, the offender and bystanders do not; a report cannot be filed
    // in another's name or as already handled.
    EXPECT_EQ(runTask(SupabaseClient::instance().from("content_reports").select("id").execute()).rows().size(), 1);
    EXPECT_TRUE(runTask(troll.client->from("content_reports").select().execute()).rows().isEmpty());
    EXPECT_TRUE(runTask(bystander.client->from("content_reports").select().execute()).rows().isEmpty());
    EXPECT_THROW(runTask(bystander.client->from("content_reports")
                             .insert(QJsonObject{{"message_id", message}, {"reported_by", me}, {"reason", "spam"}})
                             .execute()),
                 supabase::BackendError);
    EXPECT_THROW(
        runTask(bystander.client->from("content_reports")
                    .insert(QJsonObject{{"message_id", message}, {"reported_by", bystander.id}, {"status", "resolved"}})
                    .execute()),
        supabase::BackendError);
}

TEST_F(ModerationLive, OnlyAdministratorsBlockAndDeleteAndTheyArchiveWhatTheyRemove) {
    Member troll = member();
    Member member1 = member();
    Member staff = admin();
    const QString roomId = room();
    const QString a = post(roomId, troll.id, "spam 1", QDateTime::currentDateTimeUtc());
    const QString b = post(roomId, troll.id, "spam 2", QDateTime::currentDateTimeUtc());
    const QString keep = post(roomId, member1.id, "hello", QDateTime::currentDateTimeUtc());
    const QString report =
        runTask(
            member1.client->from("content_reports")
                .insert(QJsonObject{
                    {"message_id", a}, {"offender_user_id", troll.id}, {"reported_by", member1.id}, {"reason", "spam"}})
                .select("id")
                .single()
                .execute())
            .row()
            ->value("id")
            .toString();

    // A member's call changes nothing.
    for (const auto &[procedure, args] :
         {std::pair{QStringLiteral("block_user_and_archive_messages"),
                    QJsonObject{{"p_user_id", troll.id}, {"p_block_reason", "x"}, {"p_report_id", report}}},
          std::pair{QStringLiteral("delete_message_and_archive"),
                    QJsonObject{{"p_message_id", a}, {"p_report_id", report}}}}) {
        SCOPED_TRACE(procedure.toStdString());
        const QJsonObject answer = call(*member1.client, procedure, args);
        EXPECT_FALSE(answer.value("success").toBool());
        EXPECT_FALSE(answer.value("error").toString().isEmpty());
    }
    EXPECT_EQ(serviceRows("chat_messages", "user_id", troll.id).size(), 2);
    EXPECT_TRUE(serviceRows("admin_user_blocks", "blocked_user_id", troll.id).isEmpty());
    EXPECT_EQ(serviceRows("content_reports", "id", report).first().value("status").toString(), "new");
    // Nor can a member write a block row themselves.
    EXPECT_THROW(
        runTask(member1.client->from("admin_user_blocks").insert(QJsonObject{{"blocked_user_id", troll.id}}).execute()),
        supabase::BackendError);

    // An administrator deletes one message, then blocks the sender with the rest.
    EXPECT_TRUE(call(*staff.client, "delete_message_and_archive", {{"p_message_id", b}, {"p_report_id", QJsonValue()}})
                    .value("success")
                    .toBool());
    EXPECT_TRUE(serviceRows("chat_messages", "id", b).isEmpty());
    const QJsonObject blocked = call(
        *staff.client, "block_user_and_archive_messages",
        {{"p_user_id", troll.id}, {"p_block_reason", "Blokada przez administratora z chatu"}, {"p_report_id", report}});
    EXPECT_TRUE(blocked.value("success").toBool());
    EXPECT_EQ(blocked.value("deleted_messages").toInt(), 1);
    EXPECT_EQ(blocked.value("archived_messages").toInt(), 1);
    EXPECT_TRUE(serviceRows("chat_messages", "user_id", troll.id).isEmpty());
    EXPECT_EQ(serviceRows("chat_messages", "id", keep).size(), 1);
    EXPECT_EQ(serviceRows("chat_messages_archive", "user_id", troll.id).size(), 2);
    EXPECT_EQ(serviceRows("content_reports", "id", report).first().value("status").toString(), "resolved");

    // The blocked member sees their block and can no longer post.
    const auto own = runTask(troll.client->from("admin_user_blocks")
                                 .select("is_active, block_reason")
                                 .eq("blocked_user_id", troll.id)
                                 .eq("is_active", true)
                                 .maybeSingle()
                                 .execute());
    ASSERT_TRUE(own.row().has_value());
    EXPECT_EQ(own.row()->value("block_reason").toString(), QStringLiteral("Blokada przez administratora z chatu"));
    EXPECT_TRUE(runTask(member1.client->from("admin_user_blocks").select().execute()).rows().isEmpty());
    try {
        runTask(ChatRepository(*troll.client).sendMessage(roomId, QStringLiteral("I'm back"), troll.id));
        ADD_FAILURE() << "a blocked member must not post";
    } catch (const ChatError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("blocked from sending messages")));
    }
}
