// Scheduled meetings, the daily overview and the rate-decision odds against the local back end:
// the next meeting per tier (audience, link withheld until its lead, no tier raised by asking),
// who may read and write the meetings, writes that change nothing reported as failures, the
// server-kept membership tier, and the overview's and odds' readers over real rows.

#include "../chat/chat_live.h"

#include "features/market/daily_overview.h"
#include "features/market/fed_watch_data.h"
#include "features/market/scheduled_events_service.h"

#include "core/iso_date_time.h"
#include "supabase/backend_error.h"

#include <QJsonArray>
#include <QUuid>

#include <gtest/gtest.h>

using chat_testing::Member;
using testing_support::runTask;

namespace {

class MeetingsLive : public chat_testing::ChatLive {
protected:
    void SetUp() override {
        ChatLive::SetUp();
        if (IsSkipped())
            return;
        clearMeetings();
    }
    void TearDown() override {
        ScheduledEventsService::useClient(nullptr);
        if (service) {
            clearMeetings();
            runTask(service->from("daily_market_overview").remove().gte("date", "2100-01-01").execute());
            runTask(service->from("fedwatch_snapshots").remove().gte("meeting_date", "2100-01-01").execute());
        }
    }

    // Meetings from 1970 on are this fixture's; other suites write theirs before it, at the same time.
    static QList<ScheduledEvent> ownMeetings() {
        QList<ScheduledEvent> own;
        const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
        for (const ScheduledEvent &event : runTask(ScheduledEventsService::getAllEvents()))
            if (event.scheduledAt >= epoch)
                own.append(event);
        return own;
    }

    // The procedure picks among all meetings, so each test starts from none.
    void clearMeetings() {
        runTask(service->from("scheduled_events").remove().gte("scheduled_at", "1970-01-01T00:00:00Z").execute());
    }

    QString meeting(const QString &title, qint64 startInMinutes, const QJsonValue &audience, QJsonObject extra = {}) {
        extra.insert("title", title);
        extra.insert("scheduled_at",
                     formatIsoDateTime(QDateTime::currentDateTimeUtc().addSecs(startInMinutes * 60)));
        extra.insert("target_audience", audience);
        if (!extra.contains("meeting_link"))
            extra.insert("meeting_link", QString("https://zoom.us/j/" + title));
        const auto result =
            runTask(service->from("scheduled_events").insert(extra).select("id").single().execute());
        return result.row().value_or(QJsonObject{}).value("id").toString();
    }

    Member admin() {
        Member m = member(QString());
        runTask(service->from("users_auth").update({{"is_admin", true}}).eq("id", m.id).execute());
        return m;
    }
    Member premium() {
        Member m = member(QString());
        runTask(service->from("users_auth").update({{"membership_status", "premium"}}).eq("id", m.id).execute());
        return m;
    }

    static QJsonObject upcoming(supabase::SupabaseClient &client, const QString &status) {
        const auto result =
            runTask(client.rpc("get_upcoming_event", QJsonObject{{"p_user_status", status}}).execute());
        return result.row().value_or(QJsonObject{});
    }

    static bool refused(const std::function<void()> &call) {
        try {
            call();
        } catch (const supabase::BackendError &) {
            return true;
        }
        return false;
    }
};

} // namespace

TEST_F(MeetingsLive, EachTierGetsItsEarliestMeetingAndTheLinkOnlyWithinItsLead) {
    meeting("ended", -180, QJsonValue::Null);
    meeting("premium", 10, "premium");    // inside its 15-minute lead
    meeting("free", 20, "Free");          // free and premium members
    meeting("guests", 120, QJsonArray{"anon"}); // a list names exactly its levels

    auto guest = makeClient();
    Member free = member(QString());
    Member paid = premium();
    Member boss = admin();

    struct Case {
        const char *who;
        supabase::SupabaseClient *client;
        const char *status;
        const char *title;
        bool link;
    } cases[] = {
        {"guest", guest.get(), "anon", "guests", false},
        {"guest asking for premium", guest.get(), "premium", "guests", false},
        {"free member", free.client.get(), "member", "free", false},
        {"free member asking for premium", free.client.get(), "premium", "free", false},
        {"premium member", paid.client.get(), "member", "premium", true},
        {"premium member as a guest", paid.client.get(), "anon", "guests", false},
        {"premium member as free", paid.client.get(), "free", "free", false},
        {"administrator", boss.client.get(), "member", "premium", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        const QJsonObject row = upcoming(*c.client, QString::fromLatin1(c.status));
        EXPECT_EQ(row.value("title").toString(), QString::fromLatin1(c.title));
        EXPECT_EQ(row.value("is_link_active").toBool(), c.link);
        EXPECT_EQ(row.value("has_meeting_link").toBool(), true);
        EXPECT_EQ(row.value("meeting_link").toString(), c.link ? QString("https://zoom.us/j/" + QString::fromLatin1(c.title)) : QString());
        EXPECT_FALSE(row.contains("created_by"));
    }

    // The service reads the answer into the record, minutes truncated.
    ScheduledEventsService::useClient(free.client.get());
    const auto next = runTask(ScheduledEventsService::getUpcomingEvent("member"));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->title, "free");
    EXPECT_EQ(next->minutesUntilStart, 19);
    EXPECT_EQ(next->targetAudience, QStringList({"FREE", "PREMIUM"}));
    EXPECT_TRUE(next->hasMeetingLink);
    EXPECT_FALSE(next->meetingLink);
}

TEST_F(MeetingsLive, ALiveOrStartedMeetingGivesItsLinkAndAnEndedOneNothing) {
    const QString later = meeting("later", 240, QJsonValue::Null, {{"unlock_minutes_before", 15}});
    auto guest = makeClient();
    EXPECT_FALSE(upcoming(*guest, "anon").value("is_link_active").toBool());

    Member boss = admin();
    ScheduledEventsService::useClient(boss.client.get());
    ASSERT_TRUE(runTask(ScheduledEventsService::setEventLive(later, true)));
    QJsonObject row = upcoming(*guest, "anon");
    EXPECT_TRUE(row.value("is_link_active").toBool());
    EXPECT_EQ(row.value("meeting_link").toString(), "https://zoom.us/j/later");
    ASSERT_TRUE(runTask(ScheduledEventsService::setEventLive(later, false)));

    meeting("started", -5, QJsonValue::Null, {{"meeting_link", QJsonValue::Null}});
    row = upcoming(*guest, "anon");
    EXPECT_EQ(row.value("title").toString(), "started");
    EXPECT_LE(row.value("minutes_until_start").toInt(), -4);
    EXPECT_TRUE(row.value("is_link_active").toBool());
    EXPECT_FALSE(row.value("has_meeting_link").toBool());

    clearMeetings();
    meeting("over", -61, QJsonValue::Null);
    EXPECT_TRUE(runTask(guest->rpc("get_upcoming_event", QJsonObject{{"p_user_status", "anon"}}).execute()).rows().isEmpty());
}

// Members are shown the meeting the manager set live, not an earlier one, and still when it runs
// over its slot; once it is switched off the earliest meeting not ended comes back.
TEST_F(MeetingsLive, TheMeetingSetLiveIsTheOneMembersAreShown) {
    meeting("earlier", 30, QJsonValue::Null);
    const QString chosen = meeting("chosen", 180, QJsonValue::Null);
    const QString overrun = meeting("overrun", -120, QJsonValue::Null, {{"duration_minutes", 60}});
    auto guest = makeClient();
    EXPECT_EQ(upcoming(*guest, "anon").value("title").toString(), "earlier");

    Member boss = admin();
    ScheduledEventsService::useClient(boss.client.get());
    ASSERT_TRUE(runTask(ScheduledEventsService::setEventLive(chosen, true)));
    QJsonObject row = upcoming(*guest, "anon");
    EXPECT_EQ(row.value("title").toString(), "chosen");
    EXPECT_TRUE(row.value("is_live_now").toBool());
    EXPECT_EQ(row.value("meeting_link").toString(), "https://zoom.us/j/chosen");

    ASSERT_TRUE(runTask(ScheduledEventsService::setEventLive(chosen, false)));
    ASSERT_TRUE(runTask(ScheduledEventsService::setEventLive(overrun, true)));
    row = upcoming(*guest, "anon");
    EXPECT_EQ(row.value("title").toString(), "overrun") << "live past its hour";
    EXPECT_TRUE(row.value("is_link_active").toBool());

    ASSERT_TRUE(runTask(ScheduledEventsService::setEventLive(overrun, false)));
    EXPECT_EQ(upcoming(*guest, "anon").value("title").toString(), "earlier");
}

TEST_F(MeetingsLive, OnlyAdministratorsReadAndWriteTheMeetings) {
    const QString existing = meeting("existing", 60, QJsonValue::Null);
    Member boss = admin();
    Member plain = premium();
    auto guest = makeClient();

    // Members and guests never see the table, with every meeting's link in it.
    ScheduledEventsService::useClient(plain.client.get());
    EXPECT_TRUE(runTask(ScheduledEventsService::getAllEvents()).isEmpty());
    EXPECT_FALSE(runTask(ScheduledEventsService::createEvent("mine", "", "zoom", "https://x.test", QDateTime::currentDateTimeUtc(),
                                                             60, 15, {"FREE"})));
    EXPECT_FALSE(runTask(ScheduledEventsService::updateEvent(existing, {{"title", "taken"}})));
    EXPECT_FALSE(runTask(ScheduledEventsService::deleteEvent(existing)));
    EXPECT_TRUE(refused([&] { runTask(guest->from("scheduled_events").select().execute()); }));

    ScheduledEventsService::useClient(boss.client.get());
    const auto created = runTask(ScheduledEventsService::createEvent(
        "Webinar", "", "webinar", "https://meet.test/a", QDateTime::currentDateTimeUtc().addDays(1), 90, 10,
        {"FREE", "PREMIUM"}));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->title, "Webinar");
    EXPECT_EQ(created->targetAudience, QStringList({"FREE", "PREMIUM"}));
    EXPECT_EQ(created->durationMinutes, 90);
    const QList<ScheduledEvent> all = ownMeetings();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.first().id, existing) << "earliest first";

    // The author is the signed-in administrator, whatever the client sends.
    runTask(boss.client->from("scheduled_events")
                .insert(QJsonObject{{"scheduled_at", "2100-01-01T00:00:00Z"}, {"created_by", plain.id}})
                .execute());
    const auto stored = serviceRows("scheduled_events", "scheduled_at", "2100-01-01T00:00:00Z");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().value("created_by").toString(), boss.id);
    EXPECT_EQ(stored.first().value("title").toString(), "Spotkanie");

    // A write that matches no meeting is no success.
    const QString nobody = QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_FALSE(runTask(ScheduledEventsService::updateEvent(nobody, {{"title", "x"}})));
    EXPECT_FALSE(runTask(ScheduledEventsService::deleteEvent(nobody)));
    EXPECT_TRUE(runTask(ScheduledEventsService::updateEvent(created->id, {{"title", "Webinar 2"}})));
    EXPECT_TRUE(runTask(ScheduledEventsService::deleteEvent(created->id)));
    EXPECT_EQ(ownMeetings().size(), 2);

    // Stored audiences are only what the reader understands.
    EXPECT_TRUE(refused([&] {
        runTask(boss.client->from("scheduled_events")
                    .insert(QJsonObject{{"scheduled_at", "2100-01-02T00:00:00Z"}, {"target_audience", QJsonArray{1}}})
                    .execute());
    }));
}

TEST_F(MeetingsLive, MembersCannotRaiseTheirOwnMembershipTier) {
    Member m = member(QString());
    runTask(m.client->from("users_auth").update({{"membership_status", "premium"}, {"first_name", "Ola"}}).eq("id", m.id).execute());
    const auto row = serviceRows("users_auth", "id", m.id);
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row.first().value("membership_status").toString(), "free");
    EXPECT_EQ(row.first().value("first_name").toString(), "Ola");
}

TEST_F(MeetingsLive, TheOverviewOfADayInEachLanguageAndWhoWritesIt) {
    runTask(service->from("daily_market_overview")
                .insert(QJsonObject{{"date", "2100-01-01"},
                                    {"macro_data", QJsonArray{"CPI 3%", "  "}},
                                    {"market_analysis", QJsonArray{"EURUSD w górę"}},
                                    {"macro_data_en", QJsonArray{}}})
                .execute());
    auto guest = makeClient();
    const DailyOverviewService reader(*guest);
    const auto polish = runTask(reader.fetchForDate(QDate(2100, 1, 1)));
    ASSERT_TRUE(polish);
    EXPECT_EQ(polish->macroData, QStringList({"CPI 3%", "  "}));
    EXPECT_EQ(polish->marketAnalysis, QStringList({"EURUSD w górę"}));
    const auto english = runTask(reader.fetchForDate(QDate(2100, 1, 1), "en"));
    ASSERT_TRUE(english);
    EXPECT_EQ(*english, DailyOverview{}) << "no Polish in place of English";
    EXPECT_FALSE(runTask(reader.fetchForDate(QDate(2100, 1, 2))));

    Member plain = member(QString());
    EXPECT_TRUE(refused([&] {
        runTask(plain.client->from("daily_market_overview").insert(QJsonObject{{"date", "2100-01-03"}}).execute());
    }));
    Member boss = admin();
    runTask(boss.client->from("daily_market_overview")
                .upsert(QJsonObject{{"date", "2100-01-01"}, {"macro_data_en", QJsonArray{"CPI 3%"}}})
                .execute());
    EXPECT_EQ(runTask(reader.fetchForDate(QDate(2100, 1, 1), "en"))->macroData, QStringList({"CPI 3%"}));

    // Failures reach the caller.
    supabase::ClientOptions options;
    options.persistSession = false;
    auto unreachable = runTask(supabase::SupabaseClient::create("http://127.0.0.1:9", env.anonKey, options));
    EXPECT_ANY_THROW(runTask(DailyOverviewService(*unreachable).fetchForDate(QDate(2100, 1, 1))));
}

TEST_F(MeetingsLive, TheOddsViewAnswersTheNewestSnapshotOfEachMeeting) {
    const QJsonArray older{QJsonObject{{"target_rate", "4.00-4.25"}, {"probability_now", 50}}};
    const QJsonArray newer{QJsonObject{{"target_rate", "4.00-4.25"}, {"probability_now", 0.4}},
                           QJsonObject{{"target_rate", "4.25-4.50"}, {"probability_now", 2.6}},
                           QJsonObject{{"target_rate", "4.50-4.75"}, {"probability_now", 95}}};
    runTask(service->from("fedwatch_snapshots")
                .insert(QJsonArray{QJsonObject{{"meeting_date", "2100-01-05"}, {"ease_probability", 10},
                                               {"target_rate_probabilities", older}, {"current_rate", "old"},
                                               {"last_updated", QJsonValue::Null},
                                               {"captured_at", "2099-12-01T00:00:00Z"}},
                                   QJsonObject{{"meeting_date", "2100-01-05"}, {"ease_probability", 25},
                                               {"target_rate_probabilities", newer}, {"current_rate", "4.25-4.50"},
                                               {"last_updated", "2099-12-02T10:00:00Z"},
                                               {"captured_at", "2099-12-02T00:00:00Z"}}})
                .execute());
    auto guest = makeClient();
    const auto rows = runTask(guest->from("v_fedwatch_latest").select().eq("meeting_date", "2100-01-05").execute()).rows();
    ASSERT_EQ(rows.size(), 1);
    const FedWatchData data = FedWatchData::fromJson(rows.first());
    EXPECT_EQ(data.easeProbability, 25.0);
    EXPECT_EQ(data.currentRate, "4.25-4.50");
    ASSERT_EQ(data.targetRateProbabilities.size(), 2);
    EXPECT_EQ(data.targetRateProbabilities.first().targetRate, "4.50-4.75");
    EXPECT_NEAR(data.targetRateProbabilities.first().probabilityNow, 97.34, 0.01);

    Member boss = admin();
    EXPECT_TRUE(refused([&] {
        runTask(boss.client->from("fedwatch_snapshots").insert(QJsonObject{{"meeting_date", "2100-01-06"}}).execute());
    }));
}
