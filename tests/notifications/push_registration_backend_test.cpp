// Push registration against the local back end: moving an installation's records to the member
// who signed in, the check of the member's own records, and what a member may not touch.

#include "../chat/chat_live.h"

#include "core/preferences.h"
#include "services/push_token_sync.h"
#include "supabase/backend_error.h"

#include <QUuid>

#include <gtest/gtest.h>

using chat_testing::ChatLive;
using chat_testing::Member;
using testing_support::LogCapture;
using testing_support::runTask;

namespace {

// Rows are written and read back through `service`, while the action under test goes through a
// member's own client or a guest's. An expectation therefore sees what the table holds, not what
// the acting client was told.
class PushRegistrationLive : public ChatLive {
protected:
    void TearDown() override {
        // The sync object is a single shared instance holding a raw pointer to a client owned by a
        // test's Member. Clearing it keeps that pointer from being carried into the next test.
        PushTokenSync::instance().useClient(nullptr);
        ChatLive::TearDown();
    }

    // A device record as a phone would leave it; answers its device token.
    QString addRecord(const QString &deviceId, const QJsonValue &userId, const QJsonValue &active = true) {
        // The token is unique per record because `record()` later finds the row by it alone.
        const QString token = unique("token");
        runTask(service->from("push_tokens")
                    .insert(QJsonObject{
                        {"device_id", deviceId}, {"device_token", token}, {"user_id", userId}, {"is_active", active}})
                    .execute());
        return token;
    }
    QJsonObject record(const QString &token) {
        // A missing row gives an empty object, whose values are Undefined rather than Null. An
        // expectation of Null therefore also proves that the row still exists.
        const auto rows = serviceRows("push_tokens", "device_token", token);
        return rows.isEmpty() ? QJsonObject() : rows.first();
    }
    static QString freshDeviceId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

    testing_support::TemporaryPreferences prefs;
};

} // namespace

TEST_F(PushRegistrationLive, AfterASignInThisInstallationsRecordsMoveToTheMemberAndNoOthers) {
    Member ann = member();
    Member bob = member();
    const QString installation = freshDeviceId();
    Preferences::instance().setString(PushTokenSync::deviceIdKey, installation);
    // Each of the three records differs in one condition: this installation without an owner, this
    // installation with an owner, and another installation without an owner. Only the first may
    // move.
    const QString orphan = addRecord(installation, QJsonValue());
    const QString bobsOld = addRecord(installation, bob.id);
    const QString elsewhere = addRecord(freshDeviceId(), QJsonValue());

    PushTokenSync::instance().useClient(ann.client.get());
    runTask(PushTokenSync::instance().migratePushTokensForUser());
    EXPECT_EQ(record(orphan).value("user_id"), ann.id);
    EXPECT_EQ(record(bobsOld).value("user_id"), bob.id) << "another member's record stays theirs";
    EXPECT_EQ(record(elsewhere).value("user_id"), QJsonValue::Null);
    EXPECT_EQ(Preferences::instance().getString(PushTokenSync::deviceIdKey), installation);

    // Nobody signed in: refused, nothing moves.
    auto guest = makeClient();
    const QString another = addRecord(freshDeviceId(), QJsonValue());
    try {
        runTask(guest->rpc("migrate_push_tokens_for_user", {{"p_device_id", another}}).execute());
        // Reached only if the call did not throw. The failure is recorded without stopping the
        // test.
        ADD_FAILURE() << "a guest moved records";
    } catch (const supabase::BackendError &e) {
        // 42501 is PostgreSQL's code for insufficient privilege.
        EXPECT_EQ(e.code(), "42501");
    }
    EXPECT_EQ(record(another).value("user_id"), QJsonValue::Null);

    // A caller cannot sweep through guessed ids: after thirty moves in ten minutes it is refused.
    Member cleo = member();
    // Each call names a fresh device id that matches no record, so calls that move nothing count
    // too. These thirty stand outside the try block: the limit must not strike before the 31st.
    for (int i = 0; i < 30; ++i)
        runTask(cleo.client->rpc("migrate_push_tokens_for_user", {{"p_device_id", freshDeviceId()}}).execute());
    try {
        runTask(cleo.client->rpc("migrate_push_tokens_for_user", {{"p_device_id", another}}).execute());
        ADD_FAILURE() << "no limit";
    } catch (const supabase::BackendError &e) {
        // PostgREST turns a code of the form PTnnn into HTTP status nnn, so this one is 429, too
        // many requests.
        EXPECT_EQ(e.code(), "PT429");
    }
    EXPECT_EQ(record(another).value("user_id"), QJsonValue::Null);
}

TEST_F(PushRegistrationLive, TheCheckRepairsOnlyTheCallersOwnRecords) {
    Member ann = member();
    Member bob = member();
    // The null is passed explicitly because `addRecord` defaults to active. Ann gets one record to
    // repair and one already in order, so a count of 1 shows that the active one was not counted.
    const QString annsUnknown = addRecord(freshDeviceId(), ann.id, QJsonValue());
    const QString annsActive = addRecord(freshDeviceId(), ann.id, true);
    const QString bobsUnknown = addRecord(freshDeviceId(), bob.id, QJsonValue());

    // The body cannot name another member.
    const auto fixed = runTask(ann.client->functions().invoke("verify-and-fix-user-token", {{"user_id", bob.id}}));
    EXPECT_EQ(fixed.status, 200);
    // The whole object is compared, so an extra or missing field fails as well.
    EXPECT_EQ(fixed.data.toObject(), (QJsonObject{{"fixed", true}, {"fixed_count", 1}, {"has_tokens", true}}));
    EXPECT_EQ(record(annsUnknown).value("is_active"), true);
    EXPECT_EQ(record(annsActive).value("is_active"), true);
    // Bob's record stays null although the body named him. The last step of this test relies on
    // that.
    EXPECT_EQ(record(bobsUnknown).value("is_active"), QJsonValue::Null);

    // The first call left no null among Ann's records, so the count falls to 0 while `has_tokens`
    // stays true.
    const auto again = runTask(ann.client->functions().invoke("verify-and-fix-user-token", QJsonObject()));
    EXPECT_EQ(again.data.toObject(), (QJsonObject{{"fixed", false}, {"fixed_count", 0}, {"has_tokens", true}}));

    Member cleo = member();
    const auto none = runTask(cleo.client->functions().invoke("verify-and-fix-user-token", QJsonObject()));
    EXPECT_EQ(none.data.toObject(), (QJsonObject{{"fixed", false}, {"fixed_count", 0}, {"has_tokens", false}}));

    auto guest = makeClient();
    // A refused function call hands back its status here instead of throwing, unlike the refused
    // rpc calls in the test above.
    EXPECT_EQ(runTask(guest->functions().invoke("verify-and-fix-user-token", QJsonObject())).status, 401);

    // The client logs the repair it was told of.
    PushTokenSync::instance().useClient(bob.client.get());
    // The capture must exist before the check runs. The count of 1 in the message is
    // `bobsUnknown`, still unrepaired at this point.
    LogCapture log;
    runTask(PushTokenSync::instance().verifyAndFixTokens());
    EXPECT_TRUE(log.contains("✅ [PUSH_TOKEN_SYNC] Fixed 1 token(s) for user"));
}

TEST_F(PushRegistrationLive, AnUpdateByDeviceTokenReachesOnlyTheMembersOwnRecord) {
    Member ann = member();
    Member bob = member();
    const QString bobs = addRecord(freshDeviceId(), bob.id);
    // The update is expected to finish without an error even though it changes nothing, so only
    // rereading the row shows that it was kept out.
    runTask(ann.client->from("push_tokens")
                .update(QJsonObject{{"language", "en"}, {"last_seen_at", "2026-01-01T00:00:00Z"}})
                .eq("device_token", bobs)
                .execute());
    // `addRecord` sets no language, so "pl" is the value the back end filled in.
    EXPECT_EQ(record(bobs).value("language"), "pl");
    EXPECT_EQ(record(bobs).value("last_seen_at"), QJsonValue::Null);

    // The same filter and column work for the owner, which shows that ownership made the
    // difference above.
    runTask(bob.client->from("push_tokens").update(QJsonObject{{"language", "en"}}).eq("device_token", bobs).execute());
    EXPECT_EQ(record(bobs).value("language"), "en");
}
