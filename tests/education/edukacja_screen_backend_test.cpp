// The education hub against the local back end: its leaderboard follows the answers table's change
// feed at once (a change forces a read past the local cache), other members' answers arrive at once
// through the standings' feed (and with the periodic refresh), and the nickname check is the
// community profile's own.

#include "quiz_live.h"
#include "quiz_screen_root.h"

#include "features/quiz/data/repositories/quiz_repository.h"
#include "screens/edukacja_screen.h"
#include "startup/orvanta_app.h"
#include "toolkit/overlays.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::pump;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class HubBackend : public quiz_testing::QuizLive {
protected:
    void SetUp() override {
        QuizLive::SetUp();
        if (IsSkipped())
            return;
        supabase::ClientOptions options;
        options.persistSession = false;
        runTask(supabase::SupabaseClient::initialize(env.url, env.anonKey, options));
    }
    void TearDown() override {
        screens.close();
        EdukacjaScreen::leaderboardRefreshMs = 15000;
        if (!category.isEmpty())
            runTask(service->from("questions").remove().eq("category", category).execute());
        if (supabase::SupabaseClient::isInitialized())
            supabase::SupabaseClient::dispose();
    }

    // The process-wide client signed in as a fresh member (with a nickname unless none is asked for).
    quiz_testing::Member signInHubMember(const QString &nickname) {
        email = createConfirmedUser(QString::fromLatin1(quiz_testing::kPassword));
        const auto session =
            runTask(supabase::SupabaseClient::instance().auth().signInWithPassword(email, quiz_testing::kPassword));
        quiz_testing::Member m;
        m.userId = session.user ? session.user->id : QString();
        m.memberId = serviceRows("users_auth", "id", m.userId).first().value("member_id").toString();
        EXPECT_FALSE(m.memberId.isEmpty());
        if (!nickname.isEmpty())
            runTask(service->from("user_profiles")
                        .upsert(QJsonObject{{"user_id", m.userId}, {"nickname", nickname}})
                        .execute());
        screens.auth.setSessionForTesting(session.session);
        screens.auth.memberId = m.memberId;
        return m;
    }

    EdukacjaScreen *openHub(const char *language) {
        screens.open(QLocale(QString::fromLatin1(language)));
        screens.navigator->addObserver(&OrvantaApp::routeObserver());
        screens.navigator->addRoute("/profile-gate", [](const QVariant &) { return new QLabel("gate"); });
        hub = new EdukacjaScreen;
        screens.navigator->push(hub, "/edu");
        EXPECT_TRUE(waitUntil([this] { return !hub->isProgressLoading() && !hub->isLeaderboardLoading(); }, 20000));
        return hub;
    }

    // The points of the board's leader now (earlier tests on the same back end leave theirs).
    int leaderPoints() {
        const auto result = runTask(service->rpc("get_quiz_leaderboard_top5").execute());
        const QJsonArray rows = result.data.toArray();
        return rows.isEmpty() ? 0 : rows.first().toObject().value("total_points").toInt();
    }

    // The points the hub's leaderboard shows for a member; -1 when the member is not on it.
    int shownPoints(const QString &memberId) const {
        for (const QuizLeaderboardEntry &e : hub->leaderboard())
            if (e.memberId == memberId)
                return e.totalPoints;
        return -1;
    }

    // The leaderboard's cache among them: a copy left by another test would answer first.
    testing_support::TemporaryPreferences prefs;
    quiz_testing::ScreenRoot screens;
    QPointer<EdukacjaScreen> hub;
    QString category;
    QString email;
};

} // namespace

TEST_F(HubBackend, AnAnswerOfTheMembersOtherSessionRefreshesTheOpenHubAtOnce) {
    // Far beyond the test: whatever refreshes the list comes from the change feed.
    EdukacjaScreen::leaderboardRefreshMs = 10 * 60 * 1000;
    category = unique("hubfeed");
    // Enough to lead the board: one answer more than the leader, and four to spare.
    const int lead = leaderPoints() + 5;
    const QStringList ids = questions(category, lead + 5);
    const quiz_testing::Member me = signInHubMember(unique("hub_me"));
    storeRightAnswers(me, ids, lead, category, QDateTime::currentDateTimeUtc());

    testing_support::LogCapture log;
    openHub("pl");
    ASSERT_TRUE(waitUntil([&] { return shownPoints(me.memberId) == lead; }, 10000)) << "the member leads the board";
    ASSERT_TRUE(waitUntil(
        [&] { return hub->hasRealtimeChannel() && supabase::SupabaseClient::instance().realtime().isConnected(); }));
    pump(500); // the channel has joined

    // The same member in another client: an insert; then the service's correction of that answer.
    auto other = makeClient();
    runTask(other->auth().signInWithPassword(email, quiz_testing::kPassword));
    QuizRepository repository(*other);
    runTask(repository.saveQuizResult(category, me.memberId, ids[lead], lead % 3, me.userId));
    // Only a read past the cache (which still holds the old figure) shows the new one.
    EXPECT_TRUE(waitUntil([&] { return shownPoints(me.memberId) == lead + 1; }, 5000));
    EXPECT_TRUE(log.contains("🔄 [EDU] Quiz result INSERT detected, refreshing leaderboard..."));

    runTask(service->from("quiz_results")
                .update(QJsonObject{{"selected_index", (lead + 1) % 3}})
                .eq("member_id", me.memberId)
                .eq("question_id", ids[lead])
                .execute());
    EXPECT_TRUE(waitUntil([&] { return shownPoints(me.memberId) == lead; }, 5000));
    EXPECT_TRUE(log.contains("🔄 [EDU] Quiz result UPDATE detected, refreshing leaderboard..."));
    testing_support::saveScreenshot(screens.window.get(), "edu_hub_live_pl");
}

TEST_F(HubBackend, AnotherMembersAnswerRefreshesEveryOpenHubAtOnceThroughTheTotalsNotTheAnswers) {
    EdukacjaScreen::leaderboardRefreshMs = 10 * 60 * 1000;
    category = unique("hubrival");
    const int lead = leaderPoints() + 5;
    const QStringList ids = questions(category, lead);
    const quiz_testing::Member me = signInHubMember(unique("hub_watcher"));
    const quiz_testing::Member rival = member(QStringLiteral("hub_rival"));
    // One answer short of the lead before the hub opens; the last one comes from the rival's client.
    storeRightAnswers(rival, ids, lead - 1, category, QDateTime::currentDateTimeUtc());

    testing_support::LogCapture log;
    openHub("pl");
    ASSERT_TRUE(waitUntil(
        [&] { return hub->hasRealtimeChannel() && supabase::SupabaseClient::instance().realtime().isConnected(); }));
    pump(500); // the channel has joined
    const int before = shownPoints(rival.memberId);

    QuizRepository repository(*rival.client);
    const QuizJudgement judged =
        runTask(repository.saveQuizResult(category, rival.memberId, ids[lead - 1], (lead - 1) % 3, rival.userId));
    ASSERT_TRUE(judged.correct);
    EXPECT_TRUE(waitUntil([&] { return shownPoints(rival.memberId) == lead; }, 5000)) << "was " << before;
    EXPECT_TRUE(log.contains("🔄 [EDU] Quiz standings change detected, refreshing leaderboard..."));
    testing_support::saveScreenshot(screens.window.get(), "edu_hub_rival_answer_pl");

    // What the watcher may read of the rival: the totals, none of the answers.
    auto &watcher = supabase::SupabaseClient::instance();
    EXPECT_TRUE(runTask(watcher.from("quiz_results").select().eq("member_id", rival.memberId).execute())
                    .rows()
                    .isEmpty());
    const QList<QJsonObject> totals =
        runTask(watcher.from("quiz_member_standings").select().eq("member_id", rival.memberId).execute()).rows();
    ASSERT_EQ(totals.size(), 1);
    EXPECT_EQ(totals.first().value("total_points").toInt(), lead);
    EXPECT_EQ(totals.first().value("total_answered").toInt(), lead);
    for (const char *answerColumn : {"question_id", "selected_index", "correct", "category"})
        EXPECT_FALSE(totals.first().contains(answerColumn)) << answerColumn;
    // Nobody writes the totals but the server.
    try {
        runTask(watcher.from("quiz_member_standings")
                    .update(QJsonObject{{"total_points", 100000}})
                    .eq("member_id", rival.memberId)
                    .execute());
    } catch (const std::exception &) {
        // refused, as it should be; the row tells
    }
    EXPECT_EQ(serviceRows("quiz_member_standings", "member_id", rival.memberId).first().value("total_points").toInt(),
              lead);
}

TEST_F(HubBackend, OtherMembersAnswersArriveWithThePeriodicRefreshAndNoNicknameMeansTheDialog) {
    EdukacjaScreen::leaderboardRefreshMs = 300;
    category = unique("hubtick");
    const int lead = leaderPoints() + 5;
    const QStringList ids = questions(category, lead);
    const quiz_testing::Member me = signInHubMember(QString());
    openHub("en");

    const quiz_testing::Member rival = member(QStringLiteral("hub_rival"));
    storeRightAnswers(rival, ids, lead, category, QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(waitUntil([&] { return shownPoints(rival.memberId) == lead; }, 10000));

    // Without a nickname the quiz cards lead to the dialog, never to the quiz.
    auto *card = hub->findChild<QWidget *>("edu_quiz_podstawy");
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return currentBarrierDialog(hub) != nullptr; }, 5000));
    EXPECT_EQ(screens.navigator->currentRoute()->name, "/edu");
    testing_support::saveScreenshot(screens.window.get(), "edu_hub_no_nickname_en");
}
