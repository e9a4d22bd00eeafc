// The notification outbox's feed as the desktop clients use it (one unfiltered insert feed): an
// announcement reaches each subscriber live whose policies show it, and nobody else.

#include "realtime_support.h"

#include "test_support.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace supabase;
using realtime_test::ChangeLog;
using realtime_test::RealtimeBackend;
using testing_support::runTask;

namespace {

class OutboxFeed : public RealtimeBackend {
protected:
    RealtimeChannel *listen(SupabaseClient &client, ChangeLog &log) {
        auto *channel = client.channel("desktop-notif-outbox");
        channel->onPostgresChanges(PostgresChangeEvent::Insert, "public", "notifications_outbox", QString(),
                                   log.callback());
        return channel;
    }
    QString write(SupabaseClient &service, const QString &table, const QJsonObject &row) {
        return runTask(service.from(table).insert(row).select("id").single().execute())
            .row()
            .value_or(QJsonObject())
            .value("id")
            .toString();
    }
};

// The announcements of the given rows that a subscriber heard, as event type and source id.
QStringList heardOf(const ChangeLog &log, const QSet<QString> &sources) {
    QStringList out;
    for (const auto &change : log.changes) {
        const QString source = change.newRecord.value("source_id").toString();
        if (sources.contains(source))
            out.append(change.newRecord.value("event_type").toString() + " " + source);
    }
    return out;
}

} // namespace

TEST_F(OutboxFeed, AnAnnouncementReachesLiveEverySubscriberItsPolicyShowsItTo) {
    auto ann = signUp();
    auto bob = signUp();
    auto cid = signUp();
    auto guest = makeClient();
    quickTimings(*guest);
    auto service = makeServiceClient();
    runTask(cid.client
                ->rpc("upsert_chat_channel_mute",
                      QJsonObject{{"p_user_id", cid.id}, {"p_channel_id", "newsroom"}, {"p_is_muted", true}})
                .execute());

    ChangeLog annHeard, bobHeard, cidHeard, guestHeard;
    ASSERT_TRUE(subscribe(listen(*ann.client, annHeard)));
    ASSERT_TRUE(subscribe(listen(*bob.client, bobHeard)));
    ASSERT_TRUE(subscribe(listen(*cid.client, cidHeard)));
    QString guestError;
    const bool guestSubscribed = subscribe(listen(*guest, guestHeard), &guestError);

    const QString room = write(*service, "chats", {{"name", unique("room")}, {"type", "group"}});
    const QString byAnn = write(*service, "chat_messages", {{"chat_id", room}, {"user_id", ann.id}, {"content", "hi"}});
    const QString news = write(
        *service, "news",
        // A past time: news without one would head the newest-first feed other tests page through.
        {{"title", "Rate hike"},
         {"timestamp", "1950-01-01T00:00:00Z"},
         {"ai_explanation", QJsonObject{{"market_context", QJsonObject{{"impact", "high"}}}}}});
    // Written last: once Ann and Cid have it, they have had everything before it.
    const QString byBob = write(*service, "chat_messages", {{"chat_id", room}, {"user_id", bob.id}, {"content", "yo"}});
    const QSet<QString> ours = {byAnn, news, byBob};

    ASSERT_TRUE(testing_support::waitUntil([&] { return heardOf(bobHeard, ours).size() >= 2; }, 10000));
    ASSERT_TRUE(testing_support::waitUntil([&] { return heardOf(annHeard, ours).size() >= 2; }, 10000));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !heardOf(cidHeard, ours).isEmpty(); }, 10000));
    testing_support::pump(300);

    EXPECT_EQ(heardOf(bobHeard, ours), QStringList({"CHAT_MESSAGE " + byAnn, "NEWS_HIGH_IMPACT " + news}))
        << "nobody hears of their own message";
    EXPECT_EQ(heardOf(annHeard, ours), QStringList({"NEWS_HIGH_IMPACT " + news, "CHAT_MESSAGE " + byBob}));
    EXPECT_EQ(heardOf(cidHeard, ours), QStringList({"CHAT_MESSAGE " + byAnn, "CHAT_MESSAGE " + byBob}))
        << "the newsroom is muted";
    EXPECT_TRUE(heardOf(guestHeard, ours).isEmpty())
        << "guests get nothing (subscribed: " << guestSubscribed << ", " << guestError.toStdString() << ")";

    // The row as the desktop reads it from the event.
    const PostgresChangePayload *event = nullptr;
    for (const auto &change : bobHeard.changes)
        if (change.newRecord.value("source_id").toString() == byAnn)
            event = &change;
    ASSERT_NE(event, nullptr);
    const QJsonObject row = event->newRecord;
    EXPECT_EQ(event->table, "notifications_outbox");
    EXPECT_TRUE(row.value("id").isDouble());
    EXPECT_EQ(row.value("source_table").toString(), "chat_messages");
    EXPECT_TRUE(row.value("target_user_id").isNull());
    EXPECT_FALSE(row.value("created_at").toString().isEmpty());
    const QJsonObject payload = row.value("payload").toObject();
    EXPECT_EQ(payload.value("message_id").toString(), byAnn);
    EXPECT_EQ(payload.value("chat_id").toString(), room);
    EXPECT_EQ(payload.value("message_preview").toString(), "hi");
}
