// The member's panels of the dashboard and the position calculator: the level tables, the
// overall title and colour, the money and calculator rules as tables; the performance, journal
// and checklist panels over the scripted back end, signed in and out; screenshots in both
// languages, closed and open.

#include "workspace_fixture.h"
#include "click_support.h"

#include "desktop/panels/panel_widget.h"
#include "desktop/workspace/level_config.h"
#include "features/onboarding/onboarding_targets.h"
#include "l10n/s.h"
#include "supabase/reachability.h"
#include "ui/orvanta_theme.h"
#include "widgets/server_unreachable_notice.h"

#include "core/preferences.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <array>

using namespace dashboard_testing;
using testing_support::runTask;
using testing_support::saveScreenshot;

namespace {

QJsonObject journalRow(const char *status, std::optional<double> pnl = std::nullopt,
                       std::optional<double> pips = std::nullopt) {
    QJsonObject row{{"user_id", kUserId},
                    {"instrument", "EURUSD"},
                    {"position_size", 1},
                    {"setup_description", "retest"},
                    {"created_at", "2026-01-05T08:00:00Z"},
                    {"updated_at", "2026-01-05T08:00:00Z"},
                    {"trade_date", QDate::currentDate().toString(Qt::ISODate)},
                    {"trade_status", status}};
    if (pnl)
        row.insert("net_pnl", *pnl);
    if (pips)
        row.insert("result_pips", *pips);
    return row;
}

qint64 localMs(const char *iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch();
}

class PersonalPanelsTest : public WorkspaceFixture {
protected:
    QWidget *slotOf(const QString &name) const { return workspace->findChild<QWidget *>(name); }
    QWidget *performance() const { return slotOf(OnboardingTargets::desktopPerformance); }
    QWidget *checklist() const { return slotOf(OnboardingTargets::desktopChecklist); }
    QWidget *journal() const { return slotOf("dashboard_journal"); }
    QWidget *calculator() const { return slotOf("dashboard_calculator"); }

    void tap(QWidget *within, const QString &name) {
        auto *target = within->findChild<QWidget *>(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        ASSERT_TRUE(testing_support::clickWhenReachable(target, QPoint(4, 4))) << name.toStdString();
        pump(30);
    }
    QWidget *checklistItem(const QString &key) const {
        for (QWidget *item : checklist()->findChildren<QWidget *>("checklist_item"))
            if (item->property("key") == key)
                return item;
        return nullptr;
    }
    void tapItem(const QString &key) {
        QWidget *item = checklistItem(key);
        ASSERT_NE(item, nullptr) << key.toStdString();
        ASSERT_TRUE(testing_support::clickWhenReachable(item, QPoint(6, 6))) << key.toStdString();
        pump(30);
    }
    void setRows(QJsonArray rows) { backend.journalRows = std::move(rows); }
    void calculate(const QString &capital, const QString &risk, const QString &stopLoss) {
        const auto type = [&](const char *name, const QString &value) {
            auto *edit = calculator()->findChild<QLineEdit *>(name);
            ASSERT_NE(edit, nullptr) << name;
            edit->setText(value);
        };
        type("calc_capital_edit", capital);
        type("calc_risk_input_edit", risk);
        type("calc_stop_loss_edit", stopLoss);
        QTest::mouseClick(calculator()->findChild<QPushButton *>("calc_button"), Qt::LeftButton);
        pump(20);
    }
    QStringList result() const {
        QStringList shown;
        for (const char *name : {"calc_lot", "calc_risk", "calc_pip"})
            if (const QString value = labelText(name, calculator()); !value.isEmpty())
                shown.append(value);
        return shown;
    }
};

} // namespace

// --- the rules ------------------------------------------------------------------------------------

TEST(LevelConfig, EachMinimumReachesItsLevelAtZeroProgressAndThePastTheLastIsMax) {
    const struct {
        const char *name;
        const LevelConfig::Table &table;
        std::array<int, 7> minimums;
    } tables[] = {
        {"streak", LevelConfig::streakLevels(), {3, 7, 30, 90, 180, 360, 720}},
        {"journal", LevelConfig::journalLevels(), {5, 15, 30, 60, 100, 200, 500}},
        {"quiz", LevelConfig::quizLevels(), {50, 150, 300, 600, 1000, 2000, 5000}},
        {"lessons", LevelConfig::lessonLevels(), {5, 15, 30, 50, 80, 120, 200}},
        {"community", LevelConfig::communityLevels(), {10, 50, 150, 300, 500, 1000, 2500}},
    };
    const QColor colours[] = {OrvantaTheme::role("level1"), OrvantaTheme::role("level2"), OrvantaTheme::role("level3"),
                              OrvantaTheme::role("level4"), OrvantaTheme::role("level5"), OrvantaTheme::role("level6"),
                              OrvantaTheme::role("level7")};
    for (const auto &t : tables) {
        ASSERT_EQ(t.table.size(), 7) << t.name;
        EXPECT_EQ(LevelConfig::calculateLevel(t.minimums[0] - 1, t.table), 0) << t.name;
        EXPECT_FALSE(LevelConfig::getCurrentLevelDef(t.minimums[0] - 1, t.table)) << t.name;
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(t.table.at(i).minValue, t.minimums[i]) << t.name << i;
            EXPECT_EQ(LevelConfig::calculateLevel(t.minimums[i], t.table), i + 1) << t.name << i;
            EXPECT_EQ(LevelConfig::getCurrentLevelDef(t.minimums[i], t.table)->colour, colours[i]) << t.name << i;
            EXPECT_DOUBLE_EQ(LevelConfig::getProgressToNext(t.minimums[i], t.table), i < 6 ? 0.0 : 1.0) << t.name << i;
        }
        EXPECT_EQ(LevelConfig::calculateLevel(t.minimums[6] * 10, t.table), 7) << t.name;
        EXPECT_DOUBLE_EQ(LevelConfig::getProgressToNext(t.minimums[6] + 1, t.table), 1.0) << t.name;
    }
    EXPECT_EQ(LevelConfig::calculateLevel(20, LevelConfig::journalLevels()), 2);
    EXPECT_NEAR(LevelConfig::getProgressToNext(20, LevelConfig::journalLevels()), 0.333, 0.001);
    EXPECT_EQ(LevelConfig::calculateLevel(2, LevelConfig::streakLevels()), 0);
    EXPECT_NEAR(LevelConfig::getProgressToNext(2, LevelConfig::streakLevels()), 0.667, 0.001);
    EXPECT_DOUBLE_EQ(LevelConfig::getProgressToNext(-5, LevelConfig::streakLevels()), 0.0) << "clamped";
}

TEST(PersonalPanelRules, TheTitleAndColourOfTheOverallLevel) {
    const struct {
        int level;
        const char *pl;
        const char *en;
        QColor colour;
    } cases[] = {
        {0, "Nowicjusz", "Novice", OrvantaTheme::role("userLevelNovice")},
        {1, "Początkujący", "Beginner", OrvantaTheme::role("userLevelBeginner")},
        {4, "Początkujący", "Beginner", OrvantaTheme::role("userLevelBeginner")},
        {5, "Praktyk", "Practitioner", OrvantaTheme::role("userLevelPractitioner")},
        {9, "Praktyk", "Practitioner", OrvantaTheme::role("userLevelPractitioner")},
        {10, "Zaawansowany", "Advanced", OrvantaTheme::role("userLevelAdvanced")},
        {14, "Zaawansowany", "Advanced", OrvantaTheme::role("userLevelAdvanced")},
        {15, "Expert", "Expert", OrvantaTheme::role("userLevelExpert")},
        {19, "Expert", "Expert", OrvantaTheme::role("userLevelExpert")},
        {20, "Master", "Master", OrvantaTheme::role("userLevelMaster")},
        {24, "Master", "Master", OrvantaTheme::role("userLevelMaster")},
        {25, "Elite Trader", "Elite Trader", OrvantaTheme::role("userLevelElite")},
        {29, "Elite Trader", "Elite Trader", OrvantaTheme::role("userLevelElite")},
        {30, "Legenda", "Legend", OrvantaTheme::role("userLevelLegend")},
        {35, "Legenda", "Legend", OrvantaTheme::role("userLevelLegend")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DesktopWorkspace::_getUserTitle(c.level, S::forLanguage(u"pl")), QString::fromUtf8(c.pl)) << c.level;
        EXPECT_EQ(DesktopWorkspace::_getUserTitle(c.level, S::forLanguage(u"en")), c.en) << c.level;
        EXPECT_EQ(DesktopWorkspace::_userLevelColor(c.level), c.colour) << c.level;
    }
    EXPECT_EQ(OrvantaTheme::role("userLevelNovice"), QColor(0xAA, 0xAA, 0xAA));

    DesktopWorkspace::State zero;
    EXPECT_EQ(DesktopWorkspace::_userLevel(zero), 0);
    DesktopWorkspace::State top;
    top.currentStreak = 720;
    top.journalEntries = 500;
    top.quizPoints = 5000;
    top.completedLessons = 200;
    top.chatMessages = 2500;
    EXPECT_EQ(DesktopWorkspace::_userLevel(top), 35);
    top.completedLessons = 14; // level 1 of the lessons
    EXPECT_EQ(DesktopWorkspace::_userLevel(top), 29);
}

// Losses keep their minus in front of the dollar, as well as their red.
TEST(PersonalPanelRules, MoneyReadsCompactWithItsSign) {
    const struct {
        double amount;
        const char *compact;
        const char *signedText;
    } cases[] = {
        {1234.5, "1.23k", "+$1.23k"}, {12345, "12.3k", "+$12.3k"},     {2500000, "2.5M", "+$2.5M"},
        {87.456, "87.46", "+$87.46"}, {-250, "250.00", "-$250.00"},    {-1234.5, "1.23k", "-$1.23k"},
        {0, "0.00", "+$0.00"},        {999.994, "999.99", "+$999.99"}, {-10000, "10.0k", "-$10.0k"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DesktopWorkspace::_formatCompactMoney(c.amount), c.compact) << c.amount;
        EXPECT_EQ(DesktopWorkspace::_signedMoney(c.amount), c.signedText) << c.amount;
    }
}

TEST(PersonalPanelRules, TheCalculatorReadsDotDecimalsOnly) {
    const struct {
        const char *capital, *risk, *stopLoss;
        std::optional<std::array<const char *, 3>> shown; // lot, risk, value per pip
    } cases[] = {
        {"10000", "1", "20", {{"0.50", "100.00", "5.00"}}},
        {"2500", "2", "15", {{"0.33", "50.00", "3.33"}}},
        {"10000", "0.5", "7.5", {{"0.67", "50.00", "6.67"}}},
        {" 1e4 ", "+1", "2E1", {{"0.50", "100.00", "5.00"}}},
        {"10000", "1,5", "20", std::nullopt},
        {"10000", "", "20", std::nullopt},
        {"0", "1", "20", std::nullopt},
        {"10000", "-1", "20", std::nullopt},
        {"10000", "1", "0.0", std::nullopt},
        {"10 000", "1", "20", std::nullopt},
        {"10000", "1%", "20", std::nullopt},
        {"10000", "1", "inf", std::nullopt},
        {"10000", "1", "1e999", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto position = DesktopWorkspace::_positionSize(c.capital, c.risk, c.stopLoss);
        ASSERT_EQ(position.has_value(), c.shown.has_value()) << c.capital << " " << c.risk << " " << c.stopLoss;
        if (!position)
            continue;
        EXPECT_EQ(QString::number(position->lotSize, 'f', 2), (*c.shown)[0]) << c.capital;
        EXPECT_EQ(QString::number(position->riskUsd, 'f', 2), (*c.shown)[1]) << c.capital;
        EXPECT_EQ(QString::number(position->pipValue, 'f', 2), (*c.shown)[2]) << c.capital;
    }
}

// --- the panels -----------------------------------------------------------------------------------

TEST_F(PersonalPanelsTest, SignedOutThePanelsAreLockedAndSwitchAtOnceOnSignIn) {
    for (const char *language : {"en", "pl"}) {
        open(language);
        const bool en = language == QByteArray("en");
        EXPECT_EQ(labelText("performance_locked_text", performance()),
                  en ? "Log in to see your stats" : "Zaloguj się, aby zobaczyć statystyki");
        EXPECT_EQ(labelText("journal_locked_text", journal()),
                  en ? "Log in to track journal" : "Zaloguj się, aby śledzić dziennik");
        EXPECT_EQ(performance()->findChild<QWidget *>("performance_header"), nullptr);
        EXPECT_EQ(labelText("checklist_count", checklist()), "0 / 13") << "the checklist needs no account";
        saveScreenshot(root.get(), QStringLiteral("dashboard_personal_signed_out_%1").arg(QLatin1String(language)));
        root.reset();
    }

    open();
    signIn(QStringLiteral("mem_1"));
    auth.notifyListeners();
    pump(30);
    EXPECT_EQ(labelText("performance_level", performance()), "Lvl 0") << "the figures of the load: zero";
    EXPECT_EQ(labelText("performance_title", performance()), "Novice");
    EXPECT_TRUE(labelText("journal_locked_text", journal()).isEmpty());
    EXPECT_EQ(labelText("journal_no_trades", journal()), "No trades today");
    EXPECT_EQ(backend.personalRequests(), 0) << "signing in reads nothing more";

    runTask(supabase::SupabaseClient::instance().auth().signOut());
    auth.notifyListeners();
    pump(30);
    EXPECT_EQ(labelText("performance_locked_text", performance()), "Log in to see your stats");
    EXPECT_EQ(labelText("journal_locked_text", journal()), "Log in to track journal");
}

TEST_F(PersonalPanelsTest, ThePerformancePanelOpensToItsFiveRows) {
    backend.streak = 0;
    backend.journalEntries = 0;
    backend.quizPoints = 0;
    backend.chatMessages = 0;
    signIn(QStringLiteral("mem_1"));
    open();
    QWidget *panel = performance();
    EXPECT_EQ(labelText("performance_level", panel), "Lvl 0");
    EXPECT_EQ(labelText("performance_title", panel), "Novice");
    EXPECT_EQ(panel->findChild<QWidget *>("performance_header")->property("colour").value<QColor>(),
              OrvantaTheme::role("userLevelNovice"));
    EXPECT_FALSE(panel->findChild<QWidget *>("performance_rows")->isVisibleTo(panel)) << "closed at first";
    tap(panel, "performance_header");
    ASSERT_TRUE(panel->findChild<QWidget *>("performance_rows")->isVisibleTo(panel));
    const QList<QWidget *> rows = panel->findChildren<QWidget *>("stat_row");
    ASSERT_EQ(rows.size(), 5);
    const QColor accents[] = {OrvantaTheme::role("statStreak"), OrvantaTheme::role("statJournal"),
                              OrvantaTheme::role("statQuiz"), OrvantaTheme::role("statLessons"),
                              OrvantaTheme::role("statCommunity")};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(labelText("stat_badge", rows[i]), "Lvl 0") << i;
        EXPECT_EQ(rows[i]->property("badgeColour").value<QColor>(), accents[i]) << "no level: the accent " << i;
        EXPECT_EQ(labelText("stat_progress", rows[i]), "0%") << i;
    }
    EXPECT_EQ(labelTexts("stat_label", panel), (QStringList{"Streak", "Journal", "Quizzes", "Lessons", "Community"}));
    tap(panel, "performance_header");
    EXPECT_FALSE(panel->findChild<QWidget *>("performance_rows")->isVisibleTo(panel)) << "a second tap closes";

    root.reset();
    backend.streak = 720;
    backend.journalEntries = 20;
    backend.quizPoints = 5000;
    backend.chatMessages = 2500;
    open("pl");
    panel = performance();
    tap(panel, "performance_header");
    const QList<QWidget *> top = panel->findChildren<QWidget *>("stat_row");
    ASSERT_EQ(top.size(), 5);
    const struct {
        const char *value;
        const char *badge;
        const char *progress;
        double bar;
    } expected[] = {{"720 dni z rzędu", "Poz. 7", "MAX", 1.0},
                    {"20 wpisów", "Poz. 2", "33%", 1.0 / 3},
                    {"5000 punktów", "Poz. 7", "MAX", 1.0},
                    {"0 ukończonych", "Poz. 0", "0%", 0.0},
                    {"2500 wiadomości", "Poz. 7", "MAX", 1.0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(labelText("stat_value", top[i]), QString::fromUtf8(expected[i].value)) << i;
        EXPECT_EQ(labelText("stat_badge", top[i]), expected[i].badge) << i;
        EXPECT_EQ(labelText("stat_progress", top[i]), expected[i].progress) << i;
        EXPECT_NEAR(top[i]->findChild<QWidget *>("stat_bar")->property("share").toDouble(), expected[i].bar, 0.001);
    }
    EXPECT_EQ(top[1]->property("badgeColour").value<QColor>(), OrvantaTheme::role("level2"));
    EXPECT_EQ(labelText("performance_level", panel), "Poz. 23");
    EXPECT_EQ(labelText("performance_title", panel), "Master");
}

TEST_F(PersonalPanelsTest, TheStreakTakesThePluralFormOfItsNumber) {
    const struct {
        const char *language;
        int streak;
        const char *shown;
    } cases[] = {{"pl", 1, "1 dzień z rzędu"}, {"pl", 3, "3 dni z rzędu"},  {"pl", 5, "5 dni z rzędu"},
                 {"pl", 22, "22 dni z rzędu"}, {"en", 1, "1 day in a row"}, {"en", 2, "2 days in a row"}};
    signIn(QStringLiteral("mem_1"));
    for (const auto &c : cases) {
        root.reset();
        backend.streak = c.streak;
        open(c.language);
        QWidget *panel = performance();
        tap(panel, "performance_header");
        const QList<QWidget *> rows = panel->findChildren<QWidget *>("stat_row");
        ASSERT_EQ(rows.size(), 5);
        EXPECT_EQ(labelText("stat_value", rows[0]), QString::fromUtf8(c.shown)) << c.language << c.streak;
    }
}

TEST_F(PersonalPanelsTest, TheTodayBoxAndTheOverallStats) {
    const struct {
        const char *what;
        QJsonArray rows;
        QStringList today;     // the line, or the empty state
        QStringList figures;   // win rate, result, trades
        QList<QColor> colours; // of the figures
        bool overall;
    } cases[] = {
        {"two open, none closed", {journalRow("open"), journalRow("open")}, {"No trades today"}, {}, {}, false},
        {"one closed winner",
         {journalRow("closed", 120.5, 12)},
         {"Today", "  ·  1 entry"},
         {"100%", "+$120.50", "1"},
         {OrvantaTheme::deskGreen, OrvantaTheme::deskGreen, OrvantaTheme::deskTextBright},
         true},
        {"two of four winning, a loss overall",
         {journalRow("closed", 100, 10), journalRow("closed", 50, 5), journalRow("closed", -300, -25),
          journalRow("closed", -100, -2.5), journalRow("open")},
         {"Today", "  ·  5 entries"},
         {"50%", "-$250.00", "4"},
         {OrvantaTheme::deskRed, OrvantaTheme::deskRed, OrvantaTheme::deskTextBright},
         true},
    };
    signIn(QStringLiteral("mem_1"));
    for (const auto &c : cases) {
        testing_support::TemporaryPreferences fresh; // no cached day
        setRows(c.rows);
        open();
        QWidget *panel = journal();
        QStringList today = labelTexts("journal_no_trades", panel);
        today += labelTexts("journal_today_title", panel);
        today += labelTexts("journal_today_entries", panel);
        EXPECT_EQ(today, c.today) << c.what;
        EXPECT_EQ(labelTexts("journal_mini_value", panel), c.figures) << c.what;
        QList<QColor> colours;
        for (QWidget *mini : panel->findChildren<QWidget *>("journal_mini"))
            colours.append(mini->property("colour").value<QColor>());
        EXPECT_EQ(colours, c.colours) << c.what;
        EXPECT_EQ(panel->findChild<QWidget *>("journal_overall_header") != nullptr, c.overall) << c.what;
        root.reset();
    }

    // The last case's overall stats, opened.
    open("pl");
    QWidget *panel = journal();
    EXPECT_EQ(labelTexts("journal_today_entries", panel), QStringList{"  ·  5 wpisy"});
    EXPECT_FALSE(panel->findChild<QWidget *>("journal_overall")->isVisibleTo(panel));
    tap(panel, "journal_overall_header");
    ASSERT_TRUE(panel->findChild<QWidget *>("journal_overall")->isVisibleTo(panel));
    EXPECT_EQ(labelTexts("journal_stat_label", panel),
              (QStringList{"Łącznie transakcji", "Skuteczność", "Łączny P&L", "Pipsy w tym miesiącu"}));
    EXPECT_EQ(labelTexts("journal_stat_value", panel), (QStringList{"4", "50%", "-$250.00", "-12.5"}));
    QList<QColor> colours;
    for (QWidget *row : panel->findChildren<QWidget *>("journal_stat_row"))
        colours.append(row->property("colour").value<QColor>());
    EXPECT_EQ(colours, (QList<QColor>{OrvantaTheme::deskTextBright, OrvantaTheme::deskGreen, OrvantaTheme::deskRed,
                                      OrvantaTheme::deskRed}))
        << "a win rate of 50 is green overall, while today it needs more than half";

    auto *frame = panel->findChild<PanelWidget *>();
    ASSERT_TRUE(frame && frame->hasTitleAction());
    frame->triggerTitleAction();
    EXPECT_EQ(selected, QList<int>{DesktopWorkspace::journalView});
}

TEST_F(PersonalPanelsTest, AChecklistTickIsStoredForTheDayOfTheTapAndShownOnlyOnceStored) {
    qint64 now = localMs("2026-03-05T23:59:00");
    Clock::setForTesting([&] { return now; });
    Preferences::instance().setBool("trader_routine_2026-03-05_know_sl", true);
    Preferences::instance().setBool("trader_routine_2026-03-04_check_zones", true);
    open();
    ASSERT_TRUE(waitUntil([&] { return workspace->state().checklistTicks.size() == 13; }, 2000));
    pump(20);
    EXPECT_EQ(labelText("checklist_count", checklist()), "1 / 13") << "yesterday's ticks are not today's";
    tap(checklist(), "checklist_header");
    ASSERT_TRUE(checklist()->findChild<QWidget *>("checklist_items")->isVisibleTo(checklist()));
    EXPECT_EQ(labelTexts("checklist_label", checklist()).first(), "I checked What's on the market today");

    tapItem("check_market");
    EXPECT_EQ(Preferences::instance().getBool("trader_routine_2026-03-05_check_market"), true);
    EXPECT_TRUE(checklistItem("check_market")->property("ticked").toBool());
    EXPECT_EQ(labelText("checklist_count", checklist()), "2 / 13");
    EXPECT_TRUE(checklist()->findChild<QWidget *>("checklist_items")->isVisibleTo(checklist())) << "stays open";

    // Past midnight the shown ticks are still the evening's; a tap writes the new day's key with
    // the opposite of what is shown.
    now = localMs("2026-03-06T00:01:00");
    tapItem("know_sl");
    EXPECT_EQ(Preferences::instance().getBool("trader_routine_2026-03-06_know_sl"), false);
    EXPECT_EQ(Preferences::instance().getBool("trader_routine_2026-03-05_know_sl"), true);
    EXPECT_EQ(Preferences::instance().getBool("trader_routine_2026-03-04_check_zones"), true) << "never removed";
    EXPECT_FALSE(checklistItem("know_sl")->property("ticked").toBool());

    // A store that refuses the write leaves the tick as it was.
    QSignalSpy toggled(workspace, &DesktopWorkspace::checklistToggled);
    QTemporaryFile blocker;
    ASSERT_TRUE(blocker.open());
    Preferences::useDirectory(blocker.fileName() + QStringLiteral("/prefs"));
    tapItem("trigger_exists");
    Preferences::useDirectory(prefs.path());
    ASSERT_EQ(toggled.size(), 1);
    EXPECT_FALSE(toggled.at(0).at(1).toBool());
    EXPECT_FALSE(checklistItem("trigger_exists")->property("ticked").toBool());
    EXPECT_EQ(Preferences::instance().getBool("trader_routine_2026-03-06_trigger_exists"), std::nullopt);

    // Coming back the next day: the new day's ticks only.
    root.reset();
    open("pl");
    ASSERT_TRUE(waitUntil([&] { return workspace->state().checklistTicks.size() == 13; }, 2000));
    pump(20);
    EXPECT_EQ(labelText("checklist_count", checklist()), "0 / 13");
    tap(checklist(), "checklist_header");
    tapItem("journal_entry");
    root.reset();
    open();
    ASSERT_TRUE(waitUntil([&] { return workspace->state().checklistTicks.value("journal_entry"); }, 2000));
}

TEST_F(PersonalPanelsTest, TheCalculatorChangesItsResultOnlyOnAPress) {
    open();
    EXPECT_EQ(calculator()->findChild<QWidget *>("calc_result"), nullptr) << "no result at first";
    calculate("10000", "1", "20");
    EXPECT_EQ(result(), (QStringList{"0.50", "$100.00", "$5.00/pip"}));

    calculator()->findChild<QLineEdit *>("calc_risk_input_edit")->clear();
    pump(20);
    EXPECT_EQ(result(), (QStringList{"0.50", "$100.00", "$5.00/pip"})) << "a cleared field keeps the old result";
    QTest::mouseClick(calculator()->findChild<QPushButton *>("calc_button"), Qt::LeftButton);
    pump(20);
    EXPECT_TRUE(result().isEmpty()) << "the next press removes it";

    EXPECT_EQ(labelText("calc_missing", calculator()), "Enter a number above 0: Risk (%)")
        << "and says which field it could not read";

    calculate("10000", "1,5", "20");
    EXPECT_TRUE(result().isEmpty()) << "a decimal comma is missing";
    calculate("", "1,5", "0");
    EXPECT_EQ(labelText("calc_missing", calculator()),
              "Enter a number above 0: Account capital ($), Risk (%), Stop Loss (pips)");
    root->setLocale(QLocale(QLocale::Polish));
    pump(30);
    EXPECT_EQ(labelText("calc_missing", calculator()),
              "Wpisz liczbę większą od 0: Kapitał konta ($), Ryzyko (%), Stop Loss (pips)");
    saveScreenshot(calculator(), "dashboard_calculator_missing_pl");
    root->setLocale(QLocale(QLocale::English));
    pump(30);
    saveScreenshot(calculator(), "dashboard_calculator_missing_en");
    calculate("2500", "2", "15");
    EXPECT_EQ(result(), (QStringList{"0.33", "$50.00", "$3.33/pip"}));
    EXPECT_EQ(calculator()->findChild<QWidget *>("calc_missing"), nullptr) << "a result says nothing is missing";

    root->setLocale(QLocale(QLocale::Polish)); // a redraw keeps what was typed and the result
    pump(30);
    EXPECT_EQ(calculator()->findChild<QLineEdit *>("calc_capital_edit")->text(), "2500");
    EXPECT_EQ(result(), (QStringList{"0.33", "$50.00", "$3.33/pips"}));
    EXPECT_EQ(calculator()->findChild<QLineEdit *>("calc_risk_input_edit")->placeholderText(), "Ryzyko (%)");
}

TEST_F(PersonalPanelsTest, TheChecklistTicksGoWithTheAccountThatTickedThem) {
    const QString today = DesktopWorkspace::_todayKey();
    open();
    ASSERT_TRUE(waitUntil([&] { return workspace->state().checklistTicks.size() == 13; }, 2000));
    tap(checklist(), "checklist_header");
    tapItem("check_market");
    EXPECT_EQ(Preferences::instance().getBool("trader_routine_" + today + "_check_market"), true)
        << "a visitor's ticks are the device's";

    const auto switchAccount = [&](bool signedIn, const char *count) {
        if (signedIn)
            backend.signIn();
        else
            runTask(supabase::SupabaseClient::instance().auth().signOut());
        auth.notifyListeners();
        EXPECT_TRUE(waitUntil([&] { return labelText("checklist_count", checklist()) == count; }, 2000))
            << (signedIn ? "signed in: " : "signed out: ") << count << ", shown "
            << labelText("checklist_count", checklist()).toStdString();
    };
    switchAccount(true, "0 / 13");
    ASSERT_TRUE(checklist()->findChild<QWidget *>("checklist_items")->isVisibleTo(checklist())) << "still open";
    tapItem("know_sl");
    tapItem("check_zones");
    EXPECT_EQ(Preferences::instance().getBool(
                  DesktopWorkspace::checklistPreference(social_testing::kUserId, today, "know_sl")),
              true);
    EXPECT_EQ(Preferences::instance().getBool("trader_routine_" + today + "_know_sl"), std::nullopt);
    switchAccount(false, "1 / 13");
    switchAccount(true, "2 / 13");
    // A new dashboard of the signed-in member reads the member's ticks.
    root.reset();
    open();
    EXPECT_TRUE(waitUntil([&] { return labelText("checklist_count", checklist()) == "2 / 13"; }, 2000));
}

TEST_F(PersonalPanelsTest, ThePersonalPanelsInBothLanguagesClosedAndOpen) {
    backend.streak = 12;
    backend.journalEntries = 47;
    backend.quizPoints = 340;
    backend.chatMessages = 164;
    setRows({journalRow("closed", 180, 18), journalRow("open"), journalRow("closed", -1234.5, -40)});
    signIn(QStringLiteral("mem_1"));
    for (const char *language : {"en", "pl"}) {
        open(language);
        root->resize(1280, 1500);
        ASSERT_TRUE(waitUntil([&] { return workspace->state().checklistTicks.size() == 13; }, 2000));
        Preferences::instance().setBool(DesktopWorkspace::checklistPreference(
                                            social_testing::kUserId, DesktopWorkspace::_todayKey(), "check_market"),
                                        true);
        pump(50);
        saveScreenshot(root.get(), QStringLiteral("dashboard_personal_closed_%1").arg(QLatin1String(language)));
        tap(performance(), "performance_header");
        tap(checklist(), "checklist_header");
        tapItem("check_zones");
        tap(journal(), "journal_overall_header");
        calculate("10000", "1", "20");
        pump(300);
        EXPECT_EQ(labelText("journal_stat_value", journal()), "2");
        saveScreenshot(root.get(), QStringLiteral("dashboard_personal_open_%1").arg(QLatin1String(language)));
        auto *side = workspace->findChild<QScrollArea *>("dashboard_side_column");
        side->verticalScrollBar()->setValue(side->verticalScrollBar()->maximum());
        pump(50);
        saveScreenshot(root.get(), QStringLiteral("dashboard_personal_open_end_%1").arg(QLatin1String(language)));
        root.reset();
    }
}

// With the server gone the member's figures are no level 0: never read, the performance and journal
// panels say the server cannot be reached; read once, they stay (in a later dashboard from the
// copy); and they fill in by themselves once the server answers again.
TEST_F(PersonalPanelsTest, WithTheServerGoneTheLevelIsKeptOrSaysSoNeverZero) {
    signIn(QStringLiteral("mem_1"));
    backend.down = true;
    for (const char *language : {"pl", "en"}) {
        open(language);
        const QString unreachable = ServerUnreachableNotice::message(QString(language) == "pl");
        EXPECT_TRUE(workspace->state().personalUnanswered);
        EXPECT_EQ(performance()->findChild<QLabel *>("performance_level"), nullptr) << "not level 0";
        EXPECT_EQ(labelTexts("empty_state", performance()), QStringList{unreachable});
        EXPECT_EQ(journal()->findChild<QLabel *>("journal_no_trades"), nullptr) << "not \"no trades today\"";
        EXPECT_EQ(labelTexts("empty_state", journal()), QStringList{unreachable});
        saveScreenshot(root.get(), QStringLiteral("dashboard_personal_server_gone_%1").arg(QLatin1String(language)));
        if (QString(language) == "pl")
            root.reset();
    }

    // The server answers again: the dashboard reads by itself and shows the level.
    backend.down = false;
    QSignalSpy loaded(workspace, &DesktopWorkspace::loaded);
    supabase::Reachability::instance().record(true);
    ASSERT_TRUE(loaded.wait(5000));
    pump(30);
    EXPECT_FALSE(workspace->state().personalUnanswered);
    const QString level = labelText("performance_level", performance());
    ASSERT_FALSE(level.isEmpty());
    EXPECT_NE(level, "Lvl 0");
    EXPECT_EQ(labelText("journal_no_trades", journal()), S::of(workspace).noTradesToday());

    // Gone again: the figures shown stay, and a new dashboard shows them from the copy.
    backend.down = true;
    workspace->retryLoad();
    ASSERT_TRUE(loaded.wait(5000));
    pump(30);
    EXPECT_TRUE(workspace->state().personalUnanswered);
    EXPECT_EQ(labelText("performance_level", performance()), level);
    root.reset();
    open("en");
    EXPECT_TRUE(workspace->state().personalUnanswered);
    EXPECT_EQ(labelText("performance_level", performance()), level) << "from the copy";
    EXPECT_EQ(workspace->state().quizPoints, backend.quizPoints);
    backend.down = false;
    supabase::Reachability::instance().record(true);
}
