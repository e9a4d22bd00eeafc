// The newsroom against the local back end: anyone reads table news page by page with both ends of
// the range included, nobody but the service writes it; the mute switch keeps one row per member,
// refuses another member's id and anonymous callers, and each member reads only their own row.

#include "../chat/chat_live.h"

#include "features/market/newsroom_service.h"
#include "notifications/newsroom_notifications_service.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using chat_testing::ChatLive;
using chat_testing::Member;
using supabase::BackendError;
using supabase::SupabaseClient;
using testing_support::runTask;

namespace {

class NewsroomLive : public ChatLive {
protected:
    void TearDown() override {
        // Both services hold their client as a plain pointer, while the clients sit in smart
        // pointers of the test body, which has ended by now. The pointers are cleared before the
        // clean-up does anything else.
        NewsroomService::useClient(nullptr);
        NewsroomNotificationsService::useClient(nullptr);
        // The filter takes only rows from the year 2100 on, the range the paging test writes in,
        // so ordinary news stays in the table.
        if (service)
            runTask(service->from("news").remove().gte("timestamp", "2100-01-01T00:00:00Z").execute());
    }

    // Turns the outcome of a call into text to compare: the back end's own code, the status number
    // when that code is empty, or "no error" when nothing was thrown. Other exceptions pass
    // through and fail the test.
    static QString code(const std::function<void()> &call) {
        try {
            call();
        } catch (const BackendError &e) {
            return e.code().isEmpty() ? QString::number(e.status()) : e.code();
        }
        return QStringLiteral("no error");
    }

    // Reads through the service client, so the count does not depend on which rows a member may
    // see.
    QList<QJsonObject> muteRows(const QString &userId) {
        return runTask(service->from("chat_channel_mute").select().eq("user_id", userId).execute()).rows();
    }
};

} // namespace

TEST_F(NewsroomLive, AnyoneReadsPagesNewestFirstWithTheRangeIncludedAtBothEnds) {
    // Far in the future, so that these rows are the newest whatever else the table holds.
    QJsonArray rows;
    for (int i = 0; i < 25; ++i)
        rows.append(QJsonObject{{"title", QStringLiteral("row %1").arg(i)},
                                {"timestamp", QStringLiteral("2100-01-01T%1:00:00Z").arg(23 - i, 2, 10, QChar('0'))},
                                {"ai_explanation", QJsonObject{{"about", "opis"}}},
                                {"ai_explanation_en", i % 2 ? QJsonValue(QJsonObject{{"about", "text"}})
                                                            : QJsonValue(QStringLiteral("{\"about\": \"as text\"}"))}});
    runTask(service->from("news").insert(rows).execute());

    auto guest = makeClient();
    NewsroomService::useClient(guest.get());
    // Row i stands at hour 23 - i, so newest first puts row 10 (13:00) at the head of this page.
    // An end left out of the range would give nine rows instead of ten.
    const QList<NewsEvent> page = runTask(NewsroomService::fetchNewsEvents("en", 10, 10));
    ASSERT_EQ(page.size(), 10);
    EXPECT_EQ(page.first().title, "row 10");
    EXPECT_EQ(page.last().title, "row 19");
    // Even rows were inserted with the English explanation as a JSON string, odd rows as an
    // object. Row 10 and row 11 cover both shapes, and "opis" here would mean the Polish column
    // had been read.
    EXPECT_EQ(page.first().about, "as text") << "a document stored as JSON text";
    EXPECT_EQ(page.at(1).about, "text");
    ASSERT_TRUE(page.first().publishedAt);
    EXPECT_EQ(page.first().publishedAt->toUTC().toString(Qt::ISODate), "2100-01-01T13:00:00Z");

    // The local variable hides the fixture's method of the same name from its own declaration on,
    // hence this->.
    Member member = this->member(QString());
    EXPECT_NE(code([&] {
                  runTask(member.client->from("news").insert(QJsonObject{{"title", "mine"}}).execute());
              }),
              "no error");
    EXPECT_NE(code([&] { runTask(guest->from("news").insert(QJsonObject{{"title", "mine"}}).execute()); }), "no error");
}

TEST_F(NewsroomLive, TheMuteSwitchKeepsOneOwnRowAndRefusesOthersAndGuests) {
    Member ann = member(QString());
    Member bob = member(QString());
    NewsroomNotificationsService::useClient(ann.client.get());
    EXPECT_FALSE(runTask(NewsroomNotificationsService::getMuteSetting())) << "no row reads as not muted";
    runTask(NewsroomNotificationsService::updateMuteSetting(true));
    EXPECT_TRUE(runTask(NewsroomNotificationsService::getMuteSetting()));
    // Writing a second time is what tests the single row: a plain insert on each call would leave
    // two rows for Ann.
    runTask(NewsroomNotificationsService::updateMuteSetting(false));
    EXPECT_FALSE(runTask(NewsroomNotificationsService::getMuteSetting()));
    EXPECT_EQ(muteRows(ann.id).size(), 1) << "one row throughout";

    // Calls the database function directly because updateMuteSetting takes no user id and so
    // cannot ask for another member's row.
    const auto set = [](SupabaseClient &client, const QString &userId, const QString &channel) {
        runTask(client
                    .rpc("upsert_chat_channel_mute",
                         {{"p_user_id", userId}, {"p_channel_id", channel}, {"p_is_muted", true}})
                    .execute());
    };
    // 42501 is PostgreSQL's code for insufficient privilege; 22023, expected further down, is the
    // one for an invalid parameter value.
    EXPECT_EQ(code([&] { set(*ann.client, bob.id, "newsroom"); }), "42501") << "another member's id";
    EXPECT_TRUE(muteRows(bob.id).isEmpty());
    auto guest = makeClient();
    EXPECT_NE(code([&] { set(*guest, bob.id, "newsroom"); }), "no error");
    EXPECT_EQ(code([&] { set(*ann.client, ann.id, "no-such-channel"); }), "22023");
    set(*ann.client, ann.id, "analizy"); // the chat channels' keys share the table

    // Bob sees none of Ann's rows; a row with a null value reads as not muted.
    set(*bob.client, bob.id, "newsroom");
    // Ann has rows by now, so an empty answer means they are withheld from Bob, not that there are
    // none.
    EXPECT_TRUE(
        runTask(bob.client->from("chat_channel_mute").select().eq("user_id", ann.id).execute()).rows().isEmpty());
    runTask(service->from("chat_channel_mute").update({{"is_muted", QJsonValue()}}).eq("user_id", bob.id).execute());
    NewsroomNotificationsService::useClient(bob.client.get());
    EXPECT_FALSE(runTask(NewsroomNotificationsService::getMuteSetting()));

    // For a guest the two directions differ: reading falls back to not muted, writing throws.
    NewsroomNotificationsService::useClient(guest.get());
    EXPECT_FALSE(runTask(NewsroomNotificationsService::getMuteSetting()));
    EXPECT_ANY_THROW(runTask(NewsroomNotificationsService::updateMuteSetting(true)));
}
