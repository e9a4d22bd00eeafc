// The dashboard over the scripted back end: what the load reads for anonymous and signed-in users,
// reads that fail or hang, leaving mid-load, the two refreshes, and what the market panels show;
// the panels' rules as tables; screenshots filled and empty in both languages.

#include "workspace_fixture.h"

#include "desktop/panels/panel_widget.h"
#include "desktop/shell/sidebar_navigation.h"
#include "desktop/workspace/desktop_workspace.h"
#include "features/journal/trading_journal_service.h"
#include "features/market/macro_calendar_service.h"
#include "features/masterclass/data/masterclass_course.h"
#include "features/masterclass/services/masterclass_progress_service.h"
#include "features/onboarding/onboarding_targets.h"
#include "providers/auth_provider.h"
#include "services/cache_service.h"
#include "services/timezone_service.h"
#include "services/total_users_count.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "ui/orvanta_theme.h"
#include "widgets/gates/gate_overlay.h"
#include "widgets/gates/login_prompt_dialog.h"

#include "core/clock.h"
#include "core/detached.h"
#include "test_support.h"

#include "l10n/s.h"
#include "supabase/reachability.h"
#include "widgets/server_unreachable_notice.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace dashboard_testing;
using namespace std::chrono_literals;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

QDateTime utc(const char *iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

QJsonObject macroRow(int n, const QString &warsawTime, const QString &currency, const QString &name = {}) {
    QJsonObject row{{"id", QStringLiteral("e%1").arg(n)},
                    {"event_time", QString(warsawTime + "+00:00")},
                    {"currency", currency},
                    {"impact", "High"}};
    if (!name.isEmpty())
        row.insert("event", name);
    return row;
}

QJsonObject fedRow(const QString &meetingDate, const QJsonObject &extra = {}) {
    QJsonObject row{
        {"id", 7},
        {"meeting_date", meetingDate},
        {"current_rate", "4.25-4.50"},
        {"target_rate_probabilities", QJsonArray{QJsonObject{{"target_rate", "4.00-4.25"}, {"probability_now", 61.9}},
                                                 QJsonObject{{"target_rate", "4.25-4.50"}, {"probability_now", 36.9}},
                                                 QJsonObject{{"target_rate", "3.75-4.00"}, {"probability_now", 1.2}}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

class DesktopWorkspaceTest : public WorkspaceFixture {
protected:
    void fillMarket() {
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        backend.overview =
            QJsonArray{QJsonObject{{"date", today},
                                   {"market_analysis", QJsonArray{"EURUSD testuje opór 1,0950.", "   "}},
                                   {"macro_data", QJsonArray{"CPI w USA +0,3% m/m."}},
                                   {"general_context", QJsonArray{"Rynek czeka na Fed.", "Czwarta linia."}},
                                   {"market_analysis_en", QJsonArray{"EURUSD tests 1.0950."}},
                                   {"macro_data_en", QJsonArray{"US CPI +0.3% m/m."}},
                                   {"general_context_en", QJsonArray{"The market awaits the Fed."}}}};
        const QString day = QDate::currentDate().toString(Qt::ISODate);
        backend.macroEvents =
            QJsonArray{macroRow(1, day + "T00:10:00", "EUR", "CPI Flash Estimate y/y"),
                       macroRow(2, day + "T23:50:00", "usd", "FOMC Statement"), macroRow(3, day + "T23:55:00", "SEK")};
        backend.fearGreed = QJsonArray{QJsonObject{{"current_value", 62},
                                                   {"previous_close", 58},
                                                   {"one_week_ago", 44},
                                                   {"one_month_ago", 25},
                                                   {"one_year_ago", 80},
                                                   {"sentiment", "Greed"},
                                                   {"last_updated", "2026-01-05T10:00:00Z"}}};
        QJsonArray news;
        for (int i = 0; i < 5; ++i)
            news.append(QJsonObject{{"id", i},
                                    {"title", QStringLiteral("Wiadomość %1: Fed utrzymuje stopy bez zmian, rynki "
                                                             "czekają na konferencję prezesa")
                                                  .arg(i + 1)},
                                    {"timestamp", QString("2026-01-05T0" + QString::number(i) + ":30:00Z")}});
        backend.news = news;
        backend.analyses = QJsonArray{QJsonObject{{"id", "a1"},
                                                  {"title", "Złoto przed FOMC"},
                                                  {"subtitle", "Strefa 2300 USD jako wsparcie"},
                                                  {"title_en", "Gold before the FOMC"},
                                                  {"subtitle_en", "The 2300 USD zone as support"},
                                                  {"published_at", "2026-01-05T07:15:00Z"},
                                                  {"analysis_type", "daily"}},
                                      QJsonObject{{"id", "a2"},
                                                  {"title", "EURUSD: plan na dziś"},
                                                  {"published_at", "2026-01-04T06:00:00Z"},
                                                  {"analysis_type", "daily"}}};
        backend.fedWatchAhead = QJsonArray{
            fedRow(QDate::currentDate().addDays(21).toString(Qt::ISODate),
                   {{"ease_probability", 62.5}, {"no_change_probability", 36.9}, {"hike_probability", 0.6}})};
    }
};

} // namespace

// --- what the load reads --------------------------------------------------------------------------

TEST_F(DesktopWorkspaceTest, AnAnonymousUserGetsTheMarketButNoPersonalFigure) {
    fillMarket();
    open();
    const DesktopWorkspace::State &s = workspace->state();
    EXPECT_TRUE(s.dailyOverview.has_value());
    EXPECT_EQ(s.highImpactEvents.size(), 3);
    EXPECT_TRUE(s.fearGreed.has_value());
    EXPECT_EQ(s.news.size(), 5);
    EXPECT_EQ(s.analyses.size(), 2);
    EXPECT_TRUE(waitUntil([&] { return workspace->state().fedWatch.has_value(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return workspace->state().totalUsers == 42; }, 5000));
    EXPECT_EQ(backend.personalRequests(), 0) << "nothing of a member is asked for";
    EXPECT_EQ(s.currentStreak + s.journalEntries + s.todayEntries + s.quizPoints + s.chatMessages + s.completedLessons +
                  s.totalTrades,
              0);
    EXPECT_EQ(s.checklistTicks.size(), 13);
    EXPECT_TRUE(workspace->refreshTimersActive());
}

TEST_F(DesktopWorkspaceTest, AMemberGetsTheirFiguresAndWithoutAMemberIdNoQuizPoints) {
    const auto entry = [](const char *instrument, const QJsonObject &result) {
        QJsonObject row{{"user_id", kUserId},
                        {"instrument", instrument},
                        {"position_size", 1},
                        {"setup_description", "breakout"},
                        {"created_at", "2026-01-05T08:00:00Z"},
                        {"updated_at", "2026-01-05T08:00:00Z"},
                        {"trade_date", QDate::currentDate().toString(Qt::ISODate)}};
        for (auto it = result.begin(); it != result.end(); ++it)
            row.insert(it.key(), it.value());
        return row;
    };
    backend.journalRows =
        QJsonArray{entry("EURUSD", {{"trade_status", "closed"}, {"net_pnl", 50}, {"result_pips", 10}}),
                   entry("GBPUSD", {{"trade_status", "closed"}, {"net_pnl", -20}, {"result_pips", -4}}),
                   entry("XAUUSD", {{"trade_status", "open"}})};
    signIn(std::nullopt);
    open();
    const DesktopWorkspace::State &s = workspace->state();
    EXPECT_EQ(s.currentStreak, 12);
    EXPECT_EQ(s.journalEntries, 17);
    EXPECT_EQ(s.todayEntries, 3);
    EXPECT_EQ(s.todayClosedTrades, 2) << "the open trade has no result";
    EXPECT_EQ(s.todayWinningTrades, 1);
    EXPECT_DOUBLE_EQ(s.todayResult, 30);
    EXPECT_DOUBLE_EQ(s.pipsThisMonth, 6);
    EXPECT_EQ(s.chatMessages, 1234) << "the back end's exact count, not a page of ids";
    EXPECT_EQ(s.quizPoints, 0);
    EXPECT_EQ(backend.count("/rest/v1/rpc/get_user_quiz_stats"), 0);
    const auto heads = [&] {
        int n = 0;
        for (const Request &r : backend.server.requests())
            if (r.path() == "/rest/v1/chat_messages")
                n += r.method == "HEAD" && r.header("Prefer").contains("count=exact") &&
                     r.query("user_id") == "eq." + kUserId;
        return n;
    };
    EXPECT_EQ(heads(), 1);

    root.reset();
    auth.memberId = QStringLiteral("mem_1");
    runTask(MasterclassProgressService::markLessonCompleted("podstawy_m1", "p1_l1"));
    open();
    EXPECT_EQ(workspace->state().quizPoints, 340);
    EXPECT_EQ(workspace->state().completedLessons, 1);
}

// The completed-lesson count runs over what the masterclass landing offers, as its own figures do:
// a lesson of the meta-thinking module, which no section lists, is kept but not counted.
// A journal read the back end refuses while the other reads answer is no figure of 0: the figures shown
// stay, and the dashboard's saved copy keeps the ones last read.
TEST_F(DesktopWorkspaceTest, ARefusedJournalReadIsNeitherShownNorKeptAsZero) {
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const auto trade = [&](const char *status, const QJsonValue &pnl) {
        return QJsonObject{{"user_id", kUserId},
                           {"instrument", "EURUSD"},
                           {"position_size", 1},
                           {"setup_description", "x"},
                           {"trade_status", status},
                           {"net_pnl", pnl},
                           {"result_pips", 10},
                           {"trade_date", today},
                           {"created_at", "2026-01-05T08:00:00Z"},
                           {"updated_at", "2026-01-05T08:00:00Z"}};
    };
    backend.journalRows = QJsonArray{trade("closed", 50), trade("closed", -20)};
    signIn(std::nullopt);
    open();
    const DesktopWorkspace::State &s = workspace->state();
    ASSERT_EQ(s.journalEntries, 17);
    ASSERT_EQ(s.totalTrades, 2);
    ASSERT_EQ(s.todayEntries, 2);
    const auto copy = [] {
        return CacheService::getCachedData(QStringLiteral("dashboard_personal_") + kUserId, std::chrono::hours(1))
            .value_or(QJsonObject());
    };
    ASSERT_EQ(copy().value("journalEntries").toInt(), 17);

    backend.overrides.insert("/rest/v1/trading_journal_entries", refusal());
    QSignalSpy loaded(workspace, &DesktopWorkspace::loaded);
    workspace->retryLoad();
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_TRUE(supabase::Reachability::isReachable()) << "the other reads answered";
    EXPECT_EQ(s.journalEntries, 17);
    EXPECT_EQ(s.totalTrades, 2);
    EXPECT_EQ(s.todayEntries, 2);
    EXPECT_DOUBLE_EQ(s.pipsThisMonth, 20);
    EXPECT_DOUBLE_EQ(s.winRate, 50);
    EXPECT_EQ(s.chatMessages, 1234);
    const QJsonObject kept = copy();
    EXPECT_EQ(kept.value("journalEntries").toInt(), 17);
    EXPECT_EQ(kept.value("totalTrades").toInt(), 2);
    EXPECT_EQ(kept.value("todayEntries").toInt(), 2);
    EXPECT_DOUBLE_EQ(kept.value("pipsThisMonth").toDouble(), 20);
}

// The dashboard counts today's win rate by the journal's one rule: an open trade whose result has been
// filled in has neither won nor lost yet.
TEST_F(DesktopWorkspaceTest, TodaysWinRateCountsClosedTradesOnly) {
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const auto trade = [&](const char *status, const QJsonValue &pnl) {
        return QJsonObject{{"user_id", kUserId},
                           {"instrument", "EURUSD"},
                           {"position_size", 1},
                           {"setup_description", "x"},
                           {"trade_status", status},
                           {"net_pnl", pnl},
                           {"trade_date", today},
                           {"created_at", "2026-01-05T08:00:00Z"},
                           {"updated_at", "2026-01-05T08:00:00Z"}};
    };
    backend.journalRows =
        QJsonArray{trade("closed", 50), trade("closed", QJsonValue()), trade("open", 30), trade("open", QJsonValue())};
    signIn(std::nullopt);
    open();
    const DesktopWorkspace::State &s = workspace->state();
    EXPECT_EQ(s.todayEntries, 4);
    EXPECT_EQ(s.todayClosedTrades, 2) << "a closed trade without a result counts, an open one with a result does not";
    EXPECT_EQ(s.todayWinningTrades, 1);
    EXPECT_DOUBLE_EQ(s.todayResult, 50);
    EXPECT_DOUBLE_EQ(s.winRate, 50) << "the statistics count the same two";
    QList<TradingJournalEntry> entries;
    for (const QJsonValue &row : backend.journalRows)
        entries.append(TradingJournalEntry::fromJson(row.toObject()));
    const WinTally tally = WinTally::of(entries);
    EXPECT_EQ(tally.closed, s.todayClosedTrades);
    EXPECT_EQ(tally.winning, s.todayWinningTrades);
    EXPECT_EQ(tally.rate(), s.winRate);
    EXPECT_EQ(WinTally().rate(), std::nullopt) << "no closed trade, no win rate";
}

TEST_F(DesktopWorkspaceTest, TheLessonCountLeavesOutModulesNoSectionOffers) {
    signIn(QStringLiteral("mem_1"));
    runTask(MasterclassProgressService::markLessonCompleted("podstawy_m1", "p1_l1"));
    runTask(MasterclassProgressService::markLessonCompleted("mod_meta_myslenie", "meta_l1"));
    open();
    EXPECT_EQ(workspace->state().completedLessons, 1);
    EXPECT_EQ(runTask(MasterclassProgressService::getCompletedLessonsCount(masterclassCourse())), 2);
}

// Each read stands alone: one refused and one that never answers leave only their own figures,
// and the dashboard appears once the bound has passed.
TEST_F(DesktopWorkspaceTest, AFailingOrHangingReadLeavesOnlyItsOwnFigure) {
    DesktopWorkspace::readTimeoutMs = 400;
    fillMarket();
    backend.overrides.insert("/rest/v1/rpc/get_user_streak", refusal());
    backend.overrides.insert("/rest/v1/chat_messages", hang());
    backend.overrides.insert("/rest/v1/news", hang());
    backend.overrides.insert("/rest/v1/fear_greed_index", refusal());
    backend.overrides.insert("/rest/v1/feer_greed_index", refusal());
    signIn(QStringLiteral("mem_1"));
    open();
    const DesktopWorkspace::State &s = workspace->state();
    EXPECT_EQ(s.currentStreak, 0);
    EXPECT_EQ(s.chatMessages, 0);
    EXPECT_EQ(s.journalEntries, 17);
    EXPECT_EQ(s.quizPoints, 340);
    EXPECT_TRUE(s.news.isEmpty());
    EXPECT_FALSE(s.fearGreed.has_value());
    EXPECT_EQ(s.analyses.size(), 2);
    EXPECT_TRUE(s.dailyOverview.has_value());
    EXPECT_EQ(labelTexts("empty_state", panel(OnboardingTargets::desktopNewsroom)), QStringList{"No recent news"});
    EXPECT_EQ(labelTexts("empty_state", panel(OnboardingTargets::desktopFearGreed)), QStringList{"Loading..."});
}

// A refused calendar read is no quiet day: the panel says the read failed, and an answered empty
// day still says there are no high-impact events.
TEST_F(DesktopWorkspaceTest, ARefusedCalendarReadIsToldApartFromADayWithoutEvents) {
    fillMarket();
    for (const QDate day : {QDate::currentDate(), Clock::now().date()})
        CacheService::cacheMacroCalendarEvents(MacroCalendarService::cacheKey(day), {}); // counts as missing
    backend.overrides.insert("/rest/v1/macro_news", refusal());
    open();
    ASSERT_TRUE(workspace->state().calendarFailed);
    EXPECT_TRUE(supabase::Reachability::isReachable());
    EXPECT_EQ(labelTexts("empty_state", panel(OnboardingTargets::desktopCalendar)),
              QStringList{ServerUnreachableNotice::message(false)});

    backend.overrides.remove("/rest/v1/macro_news");
    backend.macroEvents = QJsonArray();
    open();
    EXPECT_FALSE(workspace->state().calendarFailed);
    EXPECT_EQ(labelTexts("empty_state", panel(OnboardingTargets::desktopCalendar)),
              QStringList{"No high-impact events today"});
}

// The member's reads go out together: the last of them is asked while the first still waits.
TEST_F(DesktopWorkspaceTest, ThePersonalReadsGoOutTogether) {
    fillMarket();
    backend.overrides.insert("/rest/v1/rpc/get_user_streak", hang());
    signIn(QStringLiteral("mem_1"));
    testing_support::LogCapture log;
    open("en", false);
    ASSERT_TRUE(waitUntil([&] { return backend.count("/rest/v1/chat_messages") > 0; }, 10000));
    EXPECT_FALSE(log.contains("Streak failed")) << "the chat count waited for the streak read";
    EXPECT_TRUE(workspace->state().loading);
    EXPECT_TRUE(waitUntil([&] { return !workspace->state().loading; }, 10000));
    EXPECT_EQ(workspace->state().journalEntries, 17);
    EXPECT_EQ(workspace->state().quizPoints, 340);
}

// While it loads, the dashboard stands in its place: every panel pulses where it will be, and the
// panels take their places when the load ends.
TEST_F(DesktopWorkspaceTest, WhileItLoadsEveryPanelHasAPlaceholderInItsPlace) {
    DesktopWorkspace::readTimeoutMs = 600;
    fillMarket();
    backend.overrides.insert("/rest/v1/news", hang());
    open("en", false);
    const auto shownPlaceholders = [&] {
        int n = 0;
        for (QWidget *w : workspace->findChildren<QWidget *>("dashboard_placeholder"))
            n += w->isVisible() ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return shownPlaceholders() == 11; }, 5000));
    EXPECT_TRUE(workspace->state().loading);
    EXPECT_TRUE(panel(OnboardingTargets::desktopCalendar)->isVisible());
    EXPECT_TRUE(workspace->findChildren<PanelWidget *>().isEmpty());
    saveScreenshot(root.get(), "dashboard_loading");
    EXPECT_TRUE(waitUntil([&] { return !workspace->state().loading; }, 10000));
    pump(30);
    EXPECT_EQ(shownPlaceholders(), 0);
    EXPECT_FALSE(workspace->findChildren<PanelWidget *>().isEmpty());
}

TEST_F(DesktopWorkspaceTest, WithTheBackEndDownTheDashboardShowsItsEmptyStates) {
    supabase::SupabaseClient::dispose(); // no client at all
    for (const char *language : {"en", "pl"}) {
        open(language);
        EXPECT_FALSE(panel("dashboard_brief")->isVisibleTo(workspace)) << "no overview: no brief panel";
        EXPECT_EQ(labelTexts("empty_state", panel(OnboardingTargets::desktopCalendar)).size(), 1);
        EXPECT_EQ(labelText("calendar_badge"), "0") << "the badge shows 0 too";
        EXPECT_EQ(workspace->findChild<QLabel *>("hero_users"), nullptr) << "no count read: no \"0 users\"";
        for (const QString &key : {OnboardingTargets::desktopCalendar, OnboardingTargets::desktopFearGreed,
                                   OnboardingTargets::desktopNewsroom, OnboardingTargets::desktopAnalysis,
                                   OnboardingTargets::desktopPerformance, OnboardingTargets::desktopChecklist})
            EXPECT_NE(OnboardingTargets::mounted(workspace, key), nullptr) << key.toStdString();
        pump(100);
        saveScreenshot(root.get(), QStringLiteral("dashboard_empty_%1").arg(QLatin1String(language)));
    }
}

TEST_F(DesktopWorkspaceTest, AStoppedBackEndKeepsThePanelsSaysSoAndARetryReadsAgain) {
    fillMarket();
    backend.totalUsers = 1234;
    open("pl");
    ASSERT_TRUE(waitUntil([&] { return !labelText("hero_users").isEmpty(); }));
    auto *notice = workspace->findChild<ServerUnreachableNotice *>("server_unreachable_notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisibleTo(workspace));
    const QString unreachable = ServerUnreachableNotice::message(true);

    // Every read gets no answer: what the panels showed stays, and the notice says why.
    backend.down = true;
    QSignalSpy loaded(workspace, &DesktopWorkspace::loaded);
    workspace->retryLoad();
    ASSERT_TRUE(loaded.wait(5000));
    pump(30);
    const DesktopWorkspace::State &s = workspace->state();
    EXPECT_TRUE(s.unreachable);
    EXPECT_TRUE(notice->isVisibleTo(workspace));
    EXPECT_EQ(notice->text(), unreachable);
    EXPECT_TRUE(s.fearGreed.has_value());
    EXPECT_EQ(s.analyses.size(), 2);
    EXPECT_EQ(s.news.size(), 5);
    EXPECT_TRUE(s.dailyOverview.has_value());
    EXPECT_EQ(labelText("hero_users"), "1234 użytkowników");
    pump(100);
    saveScreenshot(root.get(), "dashboard_backend_down_pl");

    // The server answers again: the retry button reads again and the notice goes.
    backend.down = false;
    notice->findChild<QPushButton *>("server_unreachable_retry")->click();
    ASSERT_TRUE(loaded.wait(5000));
    pump(30);
    EXPECT_FALSE(workspace->state().unreachable);
    EXPECT_FALSE(notice->isVisibleTo(workspace));
}

TEST_F(DesktopWorkspaceTest, AFirstLoadWithoutAnswerShowsTheNoticeNotEmptyStates) {
    backend.down = true;
    open("en");
    const QString unreachable = ServerUnreachableNotice::message(false);
    EXPECT_TRUE(workspace->state().unreachable);
    EXPECT_EQ(labelTexts("empty_state", panel(OnboardingTargets::desktopFearGreed)), QStringList{unreachable})
        << "never an endless \"Loading...\"";
    EXPECT_EQ(labelTexts("empty_state", panel(OnboardingTargets::desktopAnalysis)), QStringList{unreachable});
    EXPECT_EQ(labelTexts("empty_state", panel(OnboardingTargets::desktopNewsroom)), QStringList{unreachable});
    EXPECT_EQ(workspace->findChild<QLabel *>("hero_users"), nullptr);
    // FED Watch reads on its own, after the panels: it too ends on the notice, not on "Loading...".
    EXPECT_TRUE(waitUntil([&] { return workspace->state().fedWatchUnanswered; }));
    EXPECT_EQ(labelTexts("empty_state", panel("dashboard_fedwatch")), QStringList{unreachable});
    backend.down = false;
    supabase::Reachability::instance().record(true);
}

TEST_F(DesktopWorkspaceTest, LeavingMidLoadStartsNoTimerAndReadsNothingMore) {
    Reply slow = json(200, QJsonArray());
    slow.delayMs = 250;
    backend.overrides.insert("/rest/v1/news", slow);
    signIn(QStringLiteral("mem_1"));
    open("en", false);
    ASSERT_TRUE(waitUntil([&] { return backend.count("/rest/v1/news") == 1; }, 5000));
    QPointer<DesktopWorkspace> gone(workspace);
    delete workspace;
    pump(600);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(backend.count("/rest/v1/v_fedwatch_latest"), 0);
    EXPECT_EQ(backend.count("/rest/v1/rpc/get_total_users_count"), 0);
    EXPECT_EQ(backend.personalRequests(), 0);
}

// --- the two refreshes ----------------------------------------------------------------------------

TEST_F(DesktopWorkspaceTest, TheUsersCountChangesOnlyForACountAboveZero) {
    DesktopWorkspace::refreshIntervalMs = 150;
    open();
    ASSERT_TRUE(waitUntil([&] { return labelText("hero_users") == "42 users"; }, 5000));
    const struct {
        const char *what;
        std::optional<QJsonValue> answer;
        QJsonArray accountRows;
        const char *shown;
    } steps[] = {
        {"rows carrying the count", QJsonValue(QJsonArray{QJsonObject{{"total_count", 57}}}), {}, "57 users"},
        {"a bare 0", QJsonValue(0), {}, "57 users"},
        {"an empty list", QJsonValue(QJsonArray()), {}, "57 users"},
        {"a row without the key", QJsonValue(QJsonArray{QJsonObject{{"other", 3}}}), {}, "57 users"},
        // Row-level security shows a member their own row only: that is no count ("1 users").
        {"a failure, then the caller's own row", std::nullopt,
         QJsonArray{QJsonObject{{"id", kUserId}, {"deleted_at", QJsonValue()}}}, "57 users"},
        {"a failure, then every row, one deleted", std::nullopt,
         QJsonArray{QJsonObject{{"id", kUserId}, {"deleted_at", QJsonValue()}},
                    QJsonObject{{"id", "user-2"}, {"deleted_at", QJsonValue()}},
                    QJsonObject{{"id", "user-3"}, {"deleted_at", "2026-01-02T03:04:05Z"}}},
         "2 users"},
    };
    for (const auto &step : steps) {
        backend.totalUsers = step.answer;
        backend.accountRows = step.accountRows;
        const int before = backend.count("/rest/v1/rpc/get_total_users_count");
        ASSERT_TRUE(waitUntil([&] { return backend.count("/rest/v1/rpc/get_total_users_count") >= before + 2; }, 5000));
        EXPECT_EQ(labelText("hero_users"), step.shown) << step.what;
    }
}

TEST_F(DesktopWorkspaceTest, TheAnswerOfTheUsersProcedureReadsAsACount) {
    const struct {
        QJsonValue answer;
        int count;
    } cases[] = {{42, 42},          {QJsonArray{QJsonObject{{"total_count", 42}}}, 42}, {0, 0},
                 {QJsonArray(), 0}, {QJsonArray{QJsonObject{{"count", 42}}}, 0},        {"42", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(TotalUsersCount::fromAnswer(c.answer), c.count)
            << QJsonDocument(QJsonArray{c.answer}).toJson().data();
}

TEST_F(DesktopWorkspaceTest, TheSessionIsRedrawnOnlyWhenItsRegionOrPhaseChanges) {
    qint64 now = utc("2026-01-05T10:00:00Z").toMSecsSinceEpoch(); // a Monday: Frankfurt in session
    Clock::setForTesting([&] { return now; });
    DesktopWorkspace::refreshIntervalMs = 100;
    open();
    EXPECT_EQ(workspace->state().session.region, "Europe");
    // The users count is a read of its own that redraws the strip when it lands: wait for it first.
    ASSERT_TRUE(waitUntil([&] { return workspace->state().totalUsers > 0; }, 3000));
    pump(20);
    QPointer<QWidget> strip = workspace->findChild<QWidget *>("hero_strip");
    ASSERT_TRUE(strip);

    const auto countdowns = [&] {
        QStringList texts;
        for (QLabel *label : strip->findChildren<QLabel *>("hero_event_time"))
            texts.append(label->text());
        return texts;
    };
    const QStringList before = countdowns();
    ASSERT_FALSE(before.isEmpty());

    now += 20 * 60 * 1000; // still Frankfurt's session
    pump(350);
    EXPECT_TRUE(strip) << "the same session: nothing redrawn";
    // ... but its countdowns go on.
    QStringList expected;
    for (const UpcomingSessionEvent &event :
         TradingSessionService::getUpcomingEvents(workspace->state().session).mid(0, DesktopWorkspace::heroEvents))
        expected.append(DesktopWorkspace::_formatSessionCountdown(event.remaining));
    EXPECT_EQ(countdowns(), expected);
    EXPECT_NE(countdowns().first(), before.first());

    now = utc("2026-01-05T15:00:00Z").toMSecsSinceEpoch(); // New York in its session
    ASSERT_TRUE(waitUntil([&] { return strip.isNull(); }, 5000));
    EXPECT_EQ(workspace->state().session.region, "USA");
    EXPECT_EQ(labelText("hero_phase_chip"), "SESSION");
}

// --- what the panels show -------------------------------------------------------------------------

TEST_F(DesktopWorkspaceTest, TheHeroStripShowsTheSessionItsPhaseAndTheNextThreeOpensOrCloses) {
    Clock::setForTesting([] { return utc("2026-01-05T07:30:00Z").toMSecsSinceEpoch(); }); // Monday
    open();
    EXPECT_EQ(labelText("hero_session_label"), "Europe – pre-market");
    EXPECT_EQ(labelText("hero_phase_chip"), "PRE-MARKET");
    // Frankfurt opens at 09:00 and New York at 09:30 EST; Tokyo has closed for the day.
    EXPECT_EQ(labelTexts("hero_event_time"), (QStringList{"30m", "7h 0m"}));
    EXPECT_EQ(labelTexts("hero_event_word"), (QStringList{"opening", "opening"}));

    root.reset();
    Clock::setForTesting([] { return utc("2026-01-03T12:00:00Z").toMSecsSinceEpoch(); }); // Saturday
    open("pl");
    EXPECT_EQ(labelText("hero_session_label"), "Rynek zamknięty");
    EXPECT_TRUE(labelText("hero_phase_chip").isEmpty()) << "no phase on the weekend";
    EXPECT_EQ(labelTexts("hero_event_word"), QStringList{"otwarcie"});
    EXPECT_EQ(labelTexts("hero_event_time"), QStringList{"1d 10h"}) << "Sunday 17:00 New York";
}

TEST_F(DesktopWorkspaceTest, TheCalendarShowsSevenRowsThenTheLink) {
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    for (int total : {7, 8}) {
        QJsonArray rows;
        for (int i = 0; i < total; ++i)
            rows.append(macroRow(i, day + QStringLiteral("T%1:00:00").arg(10 + i), "EUR", "Event"));
        backend.macroEvents = rows;
        for (const char *language : {"en", "pl"}) {
            testing_support::TemporaryPreferences fresh; // no cached day
            open(language);
            QWidget *calendar = panel(OnboardingTargets::desktopCalendar);
            EXPECT_EQ(calendar->findChildren<QWidget *>("macro_row").size(), 7) << total;
            EXPECT_EQ(labelText("calendar_badge"), QString::number(total));
            const QString link = labelText("calendar_view_all_text");
            if (total == 7) {
                EXPECT_TRUE(link.isEmpty());
            } else {
                EXPECT_EQ(link, language == QByteArray("en") ? "View all 8 events" : "Zobacz wszystkie (8)");
            }
            root.reset();
        }
    }
}

TEST_F(DesktopWorkspaceTest, TimesAreShownInTheUsersZoneAcrossAClockChange) {
    runTask(TimezoneService::initialize());
    runTask(TimezoneService::setSelectedTimezone(QStringLiteral("America/New_York")));
    // 20 March: New York has moved its clocks, Warsaw not yet, so the two are five hours apart.
    Clock::setForTesting([] { return utc("2024-03-20T12:00:00Z").toMSecsSinceEpoch(); });
    backend.macroEvents = QJsonArray{macroRow(1, "2024-03-20T09:00:00", "EUR", "Earlier"),
                                     macroRow(2, "2024-03-20T14:30:00", "USD", "Later")};
    backend.news = QJsonArray{QJsonObject{{"id", 1}, {"title", "Before"}, {"timestamp", "2024-03-31T00:30:00Z"}},
                              QJsonObject{{"id", 2}, {"title", "After"}, {"timestamp", "2024-03-31T01:30:00Z"}}};
    backend.analyses = QJsonArray{
        QJsonObject{{"id", "a1"}, {"title", "T"}, {"title_en", "T"}, {"published_at", "2024-03-10T07:15:00Z"}}};
    open();
    EXPECT_EQ(labelTexts("macro_time"), (QStringList{"04:00", "09:30"}));
    QList<QWidget *> rows = panel(OnboardingTargets::desktopCalendar)->findChildren<QWidget *>("macro_row");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0]->property("past").toBool()) << "08:00 UTC is before noon UTC";
    EXPECT_FALSE(rows[1]->property("past").toBool()) << "13:30 UTC is after";
    // Across Europe's change the UTC gap between the items stays an hour, and in New York too.
    EXPECT_EQ(labelTexts("news_time"), (QStringList{"20:30", "21:30"}));
    EXPECT_EQ(labelText("analysis_time"), "10.03 • 03:15") << "New York on daylight time since that morning";

    root.reset();
    runTask(TimezoneService::setSelectedTimezone(QStringLiteral("Europe/Warsaw")));
    open();
    EXPECT_EQ(labelTexts("news_time"), (QStringList{"01:30", "03:30"})) << "Warsaw skips 02:00-03:00";
    EXPECT_EQ(labelTexts("macro_time"), (QStringList{"09:00", "14:30"}));
}

TEST_F(DesktopWorkspaceTest, AnAnalysisLoadedInPolishLosesOnlyItsMissingEnglishLinesAfterASwitch) {
    backend.analyses = QJsonArray{QJsonObject{{"id", "a1"},
                                              {"title", "Złoto przed FOMC"},
                                              {"subtitle", "Wsparcie 2300"},
                                              {"published_at", "2026-01-05T07:15:00Z"}}};
    open("pl");
    QWidget *analysis = panel(OnboardingTargets::desktopAnalysis);
    ASSERT_EQ(analysis->findChildren<QWidget *>("analysis_card").size(), 1);
    EXPECT_NE(analysis->findChild<QWidget *>("analysis_title"), nullptr);
    root->setLocale(QLocale(QLocale::English));
    pump(50);
    analysis = panel(OnboardingTargets::desktopAnalysis);
    ASSERT_EQ(analysis->findChildren<QWidget *>("analysis_card").size(), 1);
    EXPECT_EQ(analysis->findChild<QWidget *>("analysis_title"), nullptr);
    EXPECT_EQ(analysis->findChild<QWidget *>("analysis_subtitle"), nullptr);
    EXPECT_FALSE(labelText("analysis_time", analysis).isEmpty()) << "the time remains";
    EXPECT_EQ(labelText("panel_title_text", analysis), "Latest Analysis");
    EXPECT_EQ(workspace->loadedLanguage(), "pl");

    auto *title = analysis->findChild<PanelWidget *>();
    ASSERT_TRUE(title && title->hasTitleAction());
    QTest::mouseClick(title->titleButton(), Qt::LeftButton, {}, QPoint(4, 4));
    pump(20);
    EXPECT_EQ(selected, QList<int>{2}) << "the title leads to the Blog view";
}

TEST_F(DesktopWorkspaceTest, ThePanelTitlesOpenTheirScreens) {
    fillMarket();
    open("pl");
    const struct {
        QString panel;
        const char *screen;
    } cases[] = {{OnboardingTargets::desktopCalendar, "MacroCalendarScreen"},
                 {OnboardingTargets::desktopFearGreed, "MarketSentimentScreen"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.screen);
        auto *frame = panel(c.panel) ? panel(c.panel)->findChild<PanelWidget *>() : nullptr;
        ASSERT_TRUE(frame && frame->hasTitleAction());
        const int depth = navigator->depth();
        QTest::mouseClick(frame->titleButton(), Qt::LeftButton, {}, QPoint(4, 4));
        ASSERT_TRUE(waitUntil([&] { return navigator->depth() == depth + 1; }));
        QWidget *page = navigator->currentRoute()->page;
        ASSERT_NE(page, nullptr);
        EXPECT_STREQ(page->metaObject()->className(), c.screen);
        navigator->pop();
        ASSERT_TRUE(waitUntil([&] { return navigator->depth() == depth; }));
    }
}

// An article's texts are for members: a guest is asked to sign in, as from the analyses list.
TEST_F(DesktopWorkspaceTest, AGuestIsAskedToSignInBeforeAnAnalysisOpens) {
    backend.analyses = QJsonArray{
        QJsonObject{{"id", "a1"}, {"title", "T"}, {"visibility", "premium"}, {"published_at", "2026-01-05T07:15:00Z"}}};
    for (const bool member : {false, true}) {
        root.reset();
        if (member)
            signIn(QStringLiteral("mem_1"));
        open();
        const int depth = navigator->depth();
        QWidget *card = panel(OnboardingTargets::desktopAnalysis)->findChild<QWidget *>("analysis_card");
        ASSERT_NE(card, nullptr);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(4, 4));
        pump(30);
        if (member) {
            EXPECT_TRUE(waitUntil([&] { return navigator->depth() == depth + 1; })) << "a member reads the article";
            EXPECT_EQ(GateOverlay::current(workspace), nullptr);
        } else {
            ASSERT_NE(GateOverlay::current(workspace), nullptr) << "the guest gets the login prompt";
            EXPECT_NE(qobject_cast<LoginPromptDialog *>(GateOverlay::current(workspace)->content()), nullptr);
            EXPECT_EQ(navigator->depth(), depth) << "and no article";
            GateOverlay::current(workspace)->close();
            pump(30);
        }
    }
}

TEST_F(DesktopWorkspaceTest, FedWatchFallsBackToTheNewestPastMeetingAndShowsItsChips) {
    const struct {
        const char *what;
        QJsonArray ahead;
        QJsonArray any;
        QStringList chips;
        bool countdown;
    } cases[] = {
        {"only a hold of 100",
         {fedRow(QDate::currentDate().addDays(30).toString(Qt::ISODate), {{"no_change_probability", 100}})},
         {},
         {"Hold"},
         true},
        {"all three absent, the newest past meeting", {}, {fedRow("2025-12-10")}, {}, false},
        {"a cut, a hold and a hike",
         {fedRow(QDate::currentDate().addDays(3).toString(Qt::ISODate),
                 {{"ease_probability", 62.5}, {"no_change_probability", 36.9}, {"hike_probability", 0.6}})},
         {},
         {"Cut", "Hold", "Hike"},
         true},
    };
    for (const auto &c : cases) {
        backend.fedWatchAhead = c.ahead;
        backend.fedWatchAny = c.any;
        open();
        ASSERT_TRUE(waitUntil([&] { return workspace->state().fedWatch.has_value(); }, 2000)) << c.what;
        pump(20);
        QWidget *fed = panel("dashboard_fedwatch");
        EXPECT_EQ(labelTexts("fed_action_label", fed), c.chips) << c.what;
        EXPECT_EQ(!labelText("fed_countdown", fed).isEmpty(), c.countdown) << c.what;
        EXPECT_EQ(labelText("fed_current_rate", fed), "4.25-4.50");
        EXPECT_EQ(fed->findChildren<QWidget *>("fed_bucket").size() +
                      fed->findChildren<QWidget *>("fed_bucket_top").size(),
                  3);
        if (QString(c.what) == "only a hold of 100") {
            EXPECT_EQ(labelTexts("fed_action_value", fed), QStringList{"100.0%"});
        }
        if (QString(c.what).startsWith("all three")) {
            EXPECT_EQ(labelText("fed_meeting_date", fed), "10 Dec 2025");
        }
        root.reset();
    }
}

TEST_F(DesktopWorkspaceTest, TheFilledDashboardInBothLanguages) {
    fillMarket();
    backend.macroEvents = QJsonArray{};
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    const char *names[] = {"CPI Flash Estimate y/y", "Core CPI m/m",       "FOMC Statement",   "BOJ Policy Rate",
                           "Employment Change",      "Official Bank Rate", "Retail Sales m/m", "GDP q/q"};
    const char *currencies[] = {"EUR", "USD", "USD", "JPY", "CAD", "GBP", "AUD", "CNY"};
    QJsonArray rows;
    for (int i = 0; i < 8; ++i)
        rows.append(macroRow(i, day + QStringLiteral("T%1:30:00").arg(8 + 2 * i, 2, 10, QLatin1Char('0')),
                             currencies[i], names[i]));
    backend.macroEvents = rows;
    for (const char *language : {"en", "pl"}) {
        open(language);
        ASSERT_TRUE(waitUntil([&] { return workspace->state().fedWatch.has_value(); }, 5000));
        pump(100);
        EXPECT_TRUE(panel("dashboard_brief")->isVisibleTo(workspace));
        EXPECT_EQ(labelText("fg_value"), "62");
        EXPECT_EQ(labelText("fg_sentiment"), "GREED");
        EXPECT_EQ(labelText("hero_users"), language == QByteArray("en") ? "42 users" : "42 użytkowników");
        saveScreenshot(root.get(), QStringLiteral("dashboard_filled_%1").arg(QLatin1String(language)));
        root.reset();
    }
}

// The smallest window (800 x 600) leaves the dashboard the width beside the open sidebar: it scrolls
// down, never sideways.
TEST_F(DesktopWorkspaceTest, TheDashboardFitsTheSmallestWindowsWidth) {
    // A pre-market with two openings ahead: the hero strip at its longest.
    Clock::setForTesting([] { return utc("2026-01-05T07:30:00Z").toMSecsSinceEpoch(); });
    fillMarket();
    // And a long event name.
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    backend.macroEvents.append(macroRow(9, day + "T22:55:00", "USD", "Philly Fed Manufacturing Index Prices Paid"));
    for (const char *language : {"en", "pl"}) {
        open(language);
        ASSERT_TRUE(waitUntil([&] { return workspace->state().fedWatch.has_value(); }, 5000));
        root->resize(800 - SidebarNavigation::expandedWidth, 600);
        pump(100);
        for (QScrollArea *area : workspace->findChildren<QScrollArea *>()) {
            if (!area->isVisibleTo(root.get()))
                continue;
            EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0)
                << area->objectName().toStdString() << " in " << language << ": content " << area->widget()->width()
                << " in " << area->viewport()->width();
        }
        // Nothing asks for more than the width beside the sidebar (the shell would scroll sideways).
        EXPECT_EQ(root->width(), 800 - SidebarNavigation::expandedWidth) << language;
        EXPECT_LE(workspace->minimumSizeHint().width(), 800 - SidebarNavigation::expandedWidth) << language;
        saveScreenshot(root.get(), QStringLiteral("dashboard_800x600_%1").arg(QLatin1String(language)));
        root.reset();
    }
}

// --- the panels' rules ----------------------------------------------------------------------------

TEST(DesktopWorkspaceRules, Countdowns) {
    const struct {
        std::chrono::milliseconds remaining;
        const char *session;
        const char *meeting;
    } cases[] = {
        {24h + 30min, "24h 30m", "1d 0h"}, {25h, "1d 1h", "1d 1h"},          {40min, "40m", "40m"},
        {2 * 24h + 5h, "2d 5h", "2d 5h"},  {3h + 20min, "3h 20m", "3h 20m"}, {59s, "0m", "0m"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DesktopWorkspace::_formatSessionCountdown(c.remaining), c.session) << c.session;
        EXPECT_EQ(DesktopWorkspace::_formatMeetingCountdown(c.remaining), c.meeting) << c.meeting;
    }
}

TEST(DesktopWorkspaceRules, FlagsBandsAndTheDot) {
    EXPECT_EQ(DesktopWorkspace::_flag("usd"), "🇺🇸");
    EXPECT_EQ(DesktopWorkspace::_flag("PLN"), "🇵🇱");
    EXPECT_EQ(DesktopWorkspace::_flag("SEK"), "🌍");
    const struct {
        int value;
        QColor colour;
    } bands[] = {{25, OrvantaTheme::deskRed},
                 {26, OrvantaTheme::role("deskFearOrange")},
                 {44, OrvantaTheme::role("deskFearOrange")},
                 {45, OrvantaTheme::deskTextGrey},
                 {55, OrvantaTheme::deskTextGrey},
                 {56, OrvantaTheme::deskGreen},
                 {74, OrvantaTheme::deskGreen},
                 {75, OrvantaTheme::role("deskDeepGreen")}};
    for (const auto &b : bands)
        EXPECT_EQ(DesktopWorkspace::_bandColour(b.value), b.colour) << b.value;
    EXPECT_DOUBLE_EQ(DesktopWorkspace::_dotPosition(0), -1);
    EXPECT_DOUBLE_EQ(DesktopWorkspace::_dotPosition(50), 0);
    EXPECT_DOUBLE_EQ(DesktopWorkspace::_dotPosition(100), 1);
}

TEST(DesktopWorkspaceRules, TheBriefTakesThreeNonBlankLinesAndTheSessionChangesByRegionOrPhase) {
    DailyOverview overview;
    overview.marketAnalysis = {"  ", "A"};
    overview.macroData = {"", "B", "C"};
    overview.generalContext = {"D"};
    EXPECT_EQ(DesktopWorkspace::_briefText(overview), QString("A\n\nB\n\nC"));
    EXPECT_EQ(DesktopWorkspace::_briefText(DailyOverview{{" "}, {"\t"}, {}}), std::nullopt);
    EXPECT_EQ(DesktopWorkspace::_briefText(std::nullopt), std::nullopt);

    const TradingSession europe{"Europe", QString("session"), "Europa"};
    EXPECT_FALSE(DesktopWorkspace::_sessionChanged(europe, {"Europe", QString("session"), "other label"}));
    EXPECT_TRUE(DesktopWorkspace::_sessionChanged(europe, {"Europe", QString("pre-market"), "Europa"}));
    EXPECT_TRUE(DesktopWorkspace::_sessionChanged(europe, {"USA", QString("session"), "USA"}));
    EXPECT_EQ(DesktopWorkspace::_getPhaseLabel({"Weekend", std::nullopt, "Rynek zamknięty"}), std::nullopt);
    EXPECT_EQ(DesktopWorkspace::_getPhaseLabel({"USA", QString("post-market"), "USA"}), QString("POST-MARKET"));
}
