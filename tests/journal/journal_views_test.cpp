// The journal's month grid, the calendar and the day view without a back end: the grid, the
// figures and formats the panels show, the month window of the live feeds, the day's summary
// writes as figures, and how both screens look and act for a member who is not signed in.

#include "features/journal/calendar_entry_generator.h"
#include "features/journal/journal_entry_detail_screen.h"
#include "features/journal/trading_journal_calendar_screen.h"
#include "features/journal/trading_journal_day_screen.h"
#include "features/journal/trading_journal_entry_screen.h"

#include "core/log.h"
#include "startup/orvanta_app.h"
#include "toolkit/navigator.h"
#include "ui/orvanta_theme.h"

#include "desk_window.h"
#include "test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;
using Calendar = TradingJournalCalendarScreen;
using Day = TradingJournalDayScreen;

namespace {

// A window in one language with a navigator, as the app's root sets them up.
struct Window {
    // The observer belongs to the app and is shared by all windows, so it is attached before a
    // screen is pushed and detached again in the destructor. A page under /profile-gate has to be
    // registered because the signed-out calendar goes there on a day tap; a plain label is enough,
    // since the tests read only the route's name and the depth.
    explicit Window(bool polish) : widget(deskWindow(polish)) {
        auto *layout = new QVBoxLayout(widget.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(widget.get());
        navigator->addObserver(&OrvantaApp::routeObserver());
        navigator->addRoute(QStringLiteral("/profile-gate"), [](const QVariant &) { return new QLabel("gate"); });
        layout->addWidget(navigator);
        widget->show();
    }
    // The body runs before the members are destroyed, so the navigator still exists when the app's
    // observer lets go of it. The default locale is process-wide: setting English here keeps the
    // language of one window from reaching the next test.
    ~Window() {
        navigator->removeObserver(&OrvantaApp::routeObserver());
        QLocale::setDefault(QLocale(QLocale::English));
    }
    std::unique_ptr<QWidget> widget;
    // Not owned here: adding it to the layout makes it a child of the widget, which deletes it.
    Navigator *navigator;
};

// Searches for the label inside the named row, because the same value name occurs in several rows.
// A missing row is recorded as a failure but does not end the test; a missing label only gives an
// empty string, which then fails the caller's comparison with a real text.
QString valueOf(QWidget *root, const QString &rowName, const QString &valueName = QStringLiteral("row_value")) {
    auto *row = root->findChild<QWidget *>(rowName);
    EXPECT_NE(row, nullptr) << rowName.toStdString();
    auto *value = row ? row->findChild<QLabel *>(valueName) : nullptr;
    return value ? value->text() : QString();
}

// Serves both as a stored row and as the payload of a live event. It has no daily_change_percent,
// so a test that needs that column writes its own object.
QJsonObject summary(const QString &date, double pnl) {
    return {{"summary_date", date}, {"daily_pnl", pnl}, {"daily_volatility", 0}};
}

// A closed long trade with its columns filled in. The pips are a tenth of the profit, so a pnl of
// -40 gives -4 pips, a figure the live entries test relies on. createdAt decides the place in the
// day's list.
QJsonObject entryRow(const QString &id, const QString &date, const QString &createdAt, double pnl) {
    return {{"id", id},
            {"user_id", "u1"},
            {"trade_date", date},
            {"instrument", "EURUSD"},
            {"position_size", 1},
            {"trade_type", "Long"},
            {"setup_description", "Retest"},
            {"timeframes_used", QJsonArray{}},
            {"post_trade_emotions", QJsonArray{}},
            {"net_pnl", pnl},
            {"result_pips", pnl / 10},
            {"trade_status", "closed"},
            {"created_at", createdAt},
            {"updated_at", createdAt}};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The month grid

TEST(MonthGrid, AlwaysFortyTwoCellsFromMonday) {
    // Leading blanks, days and trailing blanks add up to the 42 cells of six weeks: March 2026
    // starts on a Sunday, so 6 + 31 + 5.
    const struct {
        int year, month, leading, days, trailing;
    } cases[] = {
        {2027, 2, 0, 28, 14},  // February from a Monday: the last two rows empty
        {2026, 3, 6, 31, 5},   // 31 days from a Sunday
        {2028, 2, 1, 29, 12},  // leap February from a Tuesday
        {2025, 12, 0, 31, 11}, // December: its last day without the month rolling over
        {2026, 8, 5, 31, 6},
    };
    for (const auto &c : cases) {
        const auto cells = CalendarEntryGenerator::generateCalendarGridEntries(c.month, c.year);
        ASSERT_EQ(cells.size(), 42) << c.year << "-" << c.month;
        // Counts up on in-month cells only, so it is both the number expected in the next such
        // cell and, after the loop, the total of days seen.
        int day = 0;
        for (int i = 0; i < cells.size(); ++i) {
            // For March 2026 the cells 6 to 36 belong to the month; 0 to 5 and 37 to 41 have to be
            // blank with day number 0.
            const bool inMonth = i >= c.leading && i < c.leading + c.days;
            EXPECT_EQ(cells[i].isEmpty, !inMonth) << c.month << " cell " << i;
            if (inMonth) {
                EXPECT_EQ(cells[i].dayNumber, ++day);
                EXPECT_EQ(cells[i].date, QDate(c.year, c.month, day).startOfDay());
            } else {
                EXPECT_EQ(cells[i].dayNumber, 0);
            }
        }
        EXPECT_EQ(day, c.days);
        // Checks the table above against itself, so that a mistyped case shows up as such.
        EXPECT_EQ(42 - c.leading - c.days, c.trailing);
    }
}

// The generator is called twice under one capture: first without summaries, which has to leave the
// log empty, then with one for the 14th, which has to add a single line although the month has 31
// days.
TEST(MonthGrid, LogsOnlyTheDaysWithASummary) {
    testing_support::LogCapture log;
    CalendarEntryGenerator::generateCalendarGridEntries(3, 2026);
    EXPECT_TRUE(log.lines().isEmpty());
    CalendarEntryGenerator::generateCalendarGridEntries(
        3, 2026, {{QDate(2026, 3, 14), QJsonObject{{"daily_volatility", 12.5}, {"daily_pnl", -40}}}});
    // An assertion that ends the test, because first() must not be called on an empty list.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first(), "📅 [GENERATOR] Day 14: volatility = 12.5, daily_pnl = -40");
}

// ---------------------------------------------------------------------------------------------
// Figures and formats of the calendar

TEST(CalendarFigures, PossibleTradingDaysAreTheWeekdays) {
    // Five Saturdays (1, 8, 15, 22, 29) and five Sundays (2, 9, 16, 23, 30) leave 31 - 10 = 21.
    EXPECT_EQ(Calendar::possibleTradingDays(QDate(2026, 8, 1)), 21); // 31 days from a Saturday
    // 28 days from a Monday are four whole weeks, 4 * 5 = 20.
    EXPECT_EQ(Calendar::possibleTradingDays(QDate(2027, 2, 1)), 20);
    // March 2026 has five Sundays and four Saturdays, 31 - 9 = 22, and the 17th gives the count of
    // the whole month, not of the days left.
    EXPECT_EQ(Calendar::possibleTradingDays(QDate(2026, 3, 17)), 22); // any day of the month names it
}

TEST(CalendarFigures, AmountsMonthNamesDirectionsAndPrices) {
    // The short form starts at 10000 by absolute value, so -10000 takes it too, while 9999.99
    // keeps its two decimals. 12345.6 is divided by 1000 and rounded to one decimal, 12.3k.
    const struct {
        double amount;
        const char *text;
    } amounts[] = {{9999.99, "9999.99"}, {10000, "10.0k"}, {-10000, "-10.0k"}, {12345.6, "12.3k"},
                   {-15000, "-15.0k"},   {250, "250.00"},  {0, "0.00"}};
    for (const auto &a : amounts)
        EXPECT_EQ(Calendar::_formatPnLWithK(a.amount), a.text) << a.amount;

    // Month numbers outside 1 to 12 give an empty name instead of failing.
    EXPECT_EQ(Calendar::_getMonthName(13, true), "");
    EXPECT_EQ(Calendar::_getMonthName(0, false), "");
    // The month title needs the nominative, "Marzec"; dates with a day use the genitive, "marca",
    // as the day view's format does.
    EXPECT_EQ(Calendar::_getMonthName(3, true), "Marzec");
    EXPECT_EQ(Calendar::_getMonthName(10, true), "Październik");
    EXPECT_EQ(Calendar::_getMonthName(12, false), "December");

    // Upper and lower case are treated alike, and words may follow, as in "buy limit". "Longer" is
    // no buy, so a bare prefix test would be wrong here. A missing type counts as not a buy.
    const struct {
        std::optional<QString> type;
        bool buy;
    } directions[] = {{"Long", true},    {"LONG", true},        {"buy limit", true}, {"Short", false},
                      {"Longer", false}, {std::nullopt, false}, {"Sell Stop", false}};
    for (const auto &d : directions)
        EXPECT_EQ(Calendar::isBuy(d.type), d.buy) << d.type.value_or("none").toStdString();

    // Small prices get five decimals and larger ones two; the change lies somewhere between 1.0845
    // and 10.
    EXPECT_EQ(Calendar::openTradePrice(1.0845), "1.08450");
    EXPECT_EQ(Calendar::openTradePrice(2345.5), "2345.50");
    EXPECT_EQ(Calendar::openTradePrice(10), "10.00");
    // Zero takes the plus sign. The sign comes from the value before rounding, so -0.4 without
    // decimals reads "-0".
    EXPECT_EQ(Calendar::signedText(0, 0), "+0");
    EXPECT_EQ(Calendar::signedText(-0.4, 0), "-0");
}

TEST(CalendarFigures, BestAndWorstDayTakeTheEarliestRowOfATie) {
    // The result is a pair of indexes into the rows, best first. Rows 0 and 2 share 420, rows 1
    // and 3 share -130, and the earlier of each wins, which gives (0, 1).
    const QList<QJsonObject> rows{summary("2026-03-02", 420), summary("2026-03-03", -130), summary("2026-03-04", 420),
                                  summary("2026-03-05", -130)};
    EXPECT_EQ(Calendar::bestAndWorst(rows), std::make_pair(0, 1));
    // Losses only: the best day is the smallest loss.
    EXPECT_EQ(Calendar::bestAndWorst({summary("2026-03-02", -50), summary("2026-03-03", -10)}), std::make_pair(1, 0));
    // A single row is both the best and the worst day whatever its sign, so a panel that wants a
    // real loss has to check the sign itself.
    EXPECT_EQ(Calendar::bestAndWorst({summary("2026-03-02", 5)}), std::make_pair(0, 0));
    // Without rows both indexes are -1, which a caller has to rule out before it reads a row.
    EXPECT_EQ(Calendar::bestAndWorst({}), std::make_pair(-1, -1));
}

TEST(CalendarFigures, TheLiveFeedsCountOnlyTheSelectedMonth) {
    const QDate march(2026, 3, 1);
    // There are three answers: in the month, outside it, and no answer for a text that is not a
    // date. Both bare dates and timestamps have to be understood, and the month's end is exclusive
    // at midnight of the next first.
    const struct {
        const char *date;
        std::optional<bool> counts;
    } cases[] = {
        {"2026-04-01T00:00:00", false}, // the next month's first moment
        {"2026-03-31T23:59:00", true},  // the last day's last minute
        {"2026-03-01", true},           {"2026-02-28", false}, {"2026-04-01", false}, {"not a date", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Calendar::inMonth(QString::fromUtf8(c.date), march), c.counts) << c.date;
}

// ---------------------------------------------------------------------------------------------
// Figures, formats and the summary writes of the day view

TEST(DayFigures, MoneyPipsDatesAndColours) {
    // Unlike the calendar's short amounts, these carry a plus sign and the currency. Zero has no
    // sign, and the k form again starts at 10000 in either direction.
    const struct {
        double amount;
        const char *text;
    } money[] = {{0, "0.00 $"},         {9999.99, "+9999.99 $"}, {10000, "+10.0k $"},
                 {12345.6, "+12.3k $"}, {-250, "-250.00 $"},     {-10000, "-10.0k $"}};
    for (const auto &m : money)
        EXPECT_EQ(Day::_formatPnL(m.amount), m.text) << m.amount;
    EXPECT_EQ(Day::_formatPips(0), "0");
    EXPECT_EQ(Day::_formatPips(15.4), "+15");
    // The text is rounded but keeps the sign of the exact value, and the colour follows the exact
    // value as well: -0.4 shows as "-0" in the error colour, while a true 0 is neutral.
    EXPECT_EQ(Day::_formatPips(-0.4), "-0");
    EXPECT_EQ(Day::pipsColour(-0.4), OrvantaTheme::error);
    EXPECT_EQ(Day::pipsColour(0), OrvantaTheme::textPrimary);

    // The Polish month stands in the genitive because a day number precedes it.
    EXPECT_EQ(Day::_formatDate(QDate(2025, 3, 7), true), "7 marca 2025");
    EXPECT_EQ(Day::_formatDate(QDate(2025, 3, 7), false), "7 March 2025");
    EXPECT_EQ(Day::_formatDate(QDate(2026, 12, 16), true), "16 grudnia 2026");

    // The bounds are inclusive from below: 50 already leaves the error colour and 70 already
    // reaches the secondary one. No rate at all is grey and differs from a rate of 0, which is a
    // real result.
    const struct {
        std::optional<double> rate;
        QColor colour;
    } rates[] = {{100.0 / 3, OrvantaTheme::error},    // 1 win, 2 losses: 33 %
                 {200.0 / 3, OrvantaTheme::tertiary}, // 2 wins, 1 open: 67 %
                 {50, OrvantaTheme::tertiary},
                 {70, OrvantaTheme::secondary},
                 {0, OrvantaTheme::error},
                 {std::nullopt, OrvantaTheme::deskTextGrey}};
    // The -1 appears only in a failure message, to tell a missing rate from 0.
    for (const auto &r : rates)
        EXPECT_EQ(Day::winRateColour(r.rate), r.colour) << r.rate.value_or(-1);
}

TEST(DayFigures, StatusBadgeColours) {
    // One entry is changed step by step, so each check also depends on the values set before it.
    TradingJournalEntry entry;
    entry.tradeStatus = "closed";
    EXPECT_EQ(Day::statusColour(entry), OrvantaTheme::deskLoss) << "closed without pips";
    // The edge of the winning side: 0 pips counts as green, whereas no pips value at all took the
    // loss colour above.
    entry.resultPips = 0;
    EXPECT_EQ(Day::statusColour(entry), OrvantaTheme::deskGreen);
    entry.resultPips = -3;
    EXPECT_EQ(Day::statusColour(entry), OrvantaTheme::deskLoss);
    // The pips are still -3 here, so the amber shows that the status is looked at before the
    // result.
    entry.tradeStatus = "open";
    EXPECT_EQ(Day::statusColour(entry), OrvantaTheme::deskAmber);
    entry.tradeStatus = "pending";
    EXPECT_EQ(Day::statusColour(entry), OrvantaTheme::deskTextGrey);
}

TEST(DayFigures, TheSummaryRowCarriesFourColumnsAndARatioOnlyAgainstABalance) {
    // The ratio is the profit divided by the balance, times 100: 60 / 2000 gives 3. With a
    // negative balance the signs cancel, so -50 / -1000 gives 5.
    const struct {
        double pnl;
        std::optional<double> balance;
        double ratio;
    } cases[] = {
        {50, std::nullopt, 0}, // no morning test: no ratio, not 5000 %
        {50, 0.0, 0},          // a balance of 0 would divide by 0
        {60, 2000.0, 3},       {-50, -1000.0, 5}, {0, 2000.0, 0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(Day::changeRatio(c.pnl, c.balance), c.ratio) << c.pnl;

    // The names are compared as an ordered list, so an added, missing or moved column fails.
    // daily_volatility is not among the columns written. The last argument is the finished ratio,
    // 3 for 60 against 2000.
    const auto row = Day::summaryRow("u1", "2026-03-02", 60, 3);
    QStringList keys;
    for (const auto &[key, value] : row)
        keys.append(key);
    EXPECT_EQ(keys, (QStringList{"user_id", "summary_date", "daily_pnl", "daily_change_percent"}));
}

// ---------------------------------------------------------------------------------------------
// The screens for a member who is not signed in

TEST(CalendarScreen, SignedOutShowsAnEmptyMonthAndADayTapOpensTheProfileGate) {
    for (const bool polish : {false, true}) {
        Window window(polish);
        auto *screen = new Calendar;
        window.navigator->push(screen, QStringLiteral("/main"));
        // The figures are read only once the load has ended.
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoadingMonthData(); }));
        pump(20);
        const QDate today = QDate::currentDate();
        EXPECT_EQ(screen->findChild<QLabel *>("month_title")->text(),
                  Calendar::_getMonthName(today.month(), polish) + u' ' + QString::number(today.year()));
        // The strip shows two decimals and a space before the currency, whereas the statistics
        // below use shorter forms without the space. Its labels are called stat_value instead of
        // the helper's default row_value.
        EXPECT_EQ(valueOf(screen, "strip_pnl", "stat_value"), "+0.00 $");
        EXPECT_EQ(valueOf(screen, "strip_activity", "stat_value"),
                  QStringLiteral("0 / %1").arg(Calendar::possibleTradingDays(today)));
        // Without summaries the two panels are not created at all, so the lookup finds nothing;
        // merely hidden ones would be found and fail here.
        EXPECT_EQ(screen->findChild<QWidget *>("month_overview"), nullptr);
        EXPECT_EQ(screen->findChild<QWidget *>("highlights"), nullptr);
        ASSERT_NE(screen->findChild<QLabel *>("open_none"), nullptr);
        EXPECT_EQ(valueOf(screen, "stats_win_rate"), "0.0%");
        EXPECT_EQ(valueOf(screen, "stats_total_pnl"), "+0$");
        EXPECT_EQ(valueOf(screen, "stats_average_pnl"), "+0.0$");
        EXPECT_EQ(valueOf(screen, "stats_average_pips"), "0.0");
        // Anchored at both ends, so that child widgets with longer names are not counted. The
        // blank cells of the grid must carry no tile name: a month of 31 days has 31 tiles, not
        // 42.
        EXPECT_EQ(screen->findChildren<QWidget *>(QRegularExpression("^day_tile_\\d+$")).size(), today.daysInMonth());
        EXPECT_EQ(screen->findChild<QWidget *>("day_tile_1")->findChild<QLabel *>("tile_amount"), nullptr);
        saveScreenshot(window.widget.get(), polish ? "calendar_signed_out_pl" : "calendar_signed_out_en");

        // The first day exists in each month, so the tap works whatever the date of the run.
        QWidget *tile = screen->findChild<QWidget *>("day_tile_1");
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        // Depth 2 is the calendar with the gate on top of it.
        ASSERT_TRUE(waitUntil([&] { return window.navigator->depth() == 2; }));
        EXPECT_EQ(window.navigator->currentRoute()->name, "/profile-gate");
        // Coming back while nothing loads loads the month again.
        const int loads = screen->monthLoadCount();
        window.navigator->pop();
        // Read straight after the pop without waiting, so the new load has to start during the pop
        // itself.
        EXPECT_EQ(screen->monthLoadCount(), loads + 1);
    }
}

TEST(CalendarScreen, ArrowsCrossTheYearAndLiveEventsCountOnlyTheMonthShown) {
    Window window(false);
    auto *screen = new Calendar;
    window.navigator->push(screen, QStringLiteral("/main"));
    pump(20);
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    // Thirteen steps cross a year's end from any starting month.
    for (int i = 0; i < 13; ++i)
        screen->_changeMonth(true);
    EXPECT_EQ(screen->selectedMonth(), first.addMonths(13));
    // Fourteen steps back from +13 end one month before the start and cross the year again in the
    // other direction.
    for (int i = 0; i < 14; ++i)
        screen->_changeMonth(false);
    EXPECT_EQ(screen->selectedMonth(), first.addMonths(-1));
    // Returns to the current month, because the title and the live events below are checked
    // against it.
    screen->_changeMonth(true);
    pump(20);
    EXPECT_EQ(screen->findChild<QLabel *>("month_title")->text(),
              Calendar::_getMonthName(first.month(), false) + u' ' + QString::number(first.year()));

    // Entries: the next month's first moment starts nothing, the last minute of this one a load.
    const QString next = TradingJournalService::dayKey(first.addMonths(1));
    // For March 2026 next would be 2026-04-01 and last 2026-03-31; the times are appended below to
    // reach both sides of the month's end.
    const QString last = TradingJournalService::dayKey(first.addMonths(1).addDays(-1));
    // The baseline for the three events that must start no load: one outside the month, one
    // without a date and one with an unreadable date. The count is compared once, after all three.
    int loads = screen->monthLoadCount();
    screen->onEntryChanged({{"trade_date", QString(next + "T00:00:00")}}, "UPDATE");
    screen->onEntryChanged({{"id", "e1"}}, "DELETE"); // a delete carries no date
    screen->onEntryChanged({{"trade_date", "soon"}}, "INSERT");
    EXPECT_EQ(screen->monthLoadCount(), loads);
    screen->onEntryChanged({{"trade_date", QString(last + "T23:59:00")}}, "INSERT");
    // Only that a load was started is checked, not how many one event may cause.
    EXPECT_GT(screen->monthLoadCount(), loads);

    // A summary of the month replaces the row of its date or is appended; another month's is ignored.
    pump(20);
    // Two days after the first is the third, the day number read back below.
    const QString day = TradingJournalService::dayKey(first.addDays(2));
    screen->onSummaryChanged(summary(day, 120), true);
    screen->onSummaryChanged(summary(day, -30), false);
    screen->onSummaryChanged(summary(next, 999), true);
    // 120 and then -30 for the same date leave one row with -30, and the 999 of the next month
    // leaves no trace.
    ASSERT_EQ(screen->monthSummaries().size(), 1);
    EXPECT_EQ(screen->_getDayPnl(3), -30);
    // A day without a row reads as 0, not as an error.
    EXPECT_EQ(screen->_getDayPnl(4), 0);
}

TEST(CalendarScreen, TheHighlightsNameOnlyAWinningBestDayAndALosingWorstDayWithTheDateInTheGenitive) {
    for (const bool polish : {true, false}) {
        Window window(polish);
        auto *screen = new Calendar;
        window.navigator->push(screen, QStringLiteral("/main"));
        pump(20);
        // Moves on to December, twelve minus the current month steps and none in December itself,
        // so the expected month name does not depend on the date of the run.
        for (int i = QDate::currentDate().month(); i < 12; ++i)
            screen->_changeMonth(true);
        // The summary is sent only when no load is running any more, so that it meets a settled
        // month.
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoadingMonthData(); }));
        pump(20);
        const QString year = QString::number(QDate::currentDate().year());
        screen->onSummaryChanged(summary(year + "-12-16", 50), true);
        // The panel exists only once the month has a summary, so its appearance shows that the
        // event has been drawn.
        ASSERT_TRUE(waitUntil([&] { return screen->findChild<QWidget *>("highlights") != nullptr; }));
        pump(20);
        EXPECT_EQ(valueOf(screen, "best_day", "highlight_date"), polish ? "16 grudnia" : "16 December");
        EXPECT_EQ(valueOf(screen, "best_day", "highlight_value"), "+50$");
        // With this single row the worst index also points at the 16th; the panel has to see that
        // +50 is no loss and show a dash.
        EXPECT_EQ(valueOf(screen, "worst_day", "highlight_date"), "—") << "a winning day is no worst day";
        EXPECT_EQ(valueOf(screen, "worst_day", "highlight_value"), "—");

        // The second row is a loss, so the worst day now gets a date while the best one stays as
        // it was.
        screen->onSummaryChanged(summary(year + "-12-03", -20), true);
        ASSERT_TRUE(waitUntil([&] { return valueOf(screen, "worst_day", "highlight_value") == "-20$"; }));
        EXPECT_EQ(valueOf(screen, "worst_day", "highlight_date"), polish ? "3 grudnia" : "3 December");
        EXPECT_EQ(valueOf(screen, "best_day", "highlight_value"), "+50$");
    }
}

TEST(DayScreen, SignedOutEndsInTheErrorViewAndTheAddButtonOpensTheForm) {
    for (const bool polish : {false, true}) {
        Window window(polish);
        // The time of day is there on purpose: the header has to show the date alone.
        auto *screen = new Day(QDateTime(QDate(2025, 3, 7), QTime(15, 30)));
        window.navigator->push(screen);
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        pump(20);
        // Without a member the load ends as an error and not in an empty day. The "Exception: "
        // prefix is the same in both languages; only the words after it are translated.
        EXPECT_TRUE(screen->hasError());
        const QString message = polish ? "Exception: Brak autoryzacji użytkownika" : "Exception: User not authorized";
        EXPECT_EQ(screen->errorMessage(), message);
        EXPECT_EQ(screen->findChild<QLabel *>("day_error_text")->text(), message);
        EXPECT_EQ(screen->findChild<QLabel *>("day_date")->text(), polish ? "7 marca 2025" : "7 March 2025");
        EXPECT_EQ(screen->findChild<QPushButton *>("day_retry")->text(), polish ? "Ponów" : "Retry");
        saveScreenshot(window.widget.get(), polish ? "day_signed_out_pl" : "day_signed_out_en");

        QTest::mouseClick(screen->findChild<QPushButton *>("day_retry"), Qt::LeftButton);
        // The first load was the screen's own, so the retry makes two. The flag alone would not
        // do, since it is already false from the first load if the second has not begun.
        ASSERT_TRUE(waitUntil([&] { return screen->loadCount() == 2 && !screen->isLoading(); }));

        QTest::mouseClick(screen->findChild<QPushButton *>("day_add"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return window.navigator->depth() == 2; }));
        EXPECT_NE(qobject_cast<JournalEntryScreen *>(window.navigator->currentRoute()->page.data()), nullptr);
        // The form's end reloads the day from the back end.
        window.navigator->pop();
        ASSERT_TRUE(waitUntil([&] { return screen->loadCount() == 3 && !screen->isLoading(); }));
        // None of the three loads may have come from the cache.
        EXPECT_EQ(screen->cachedLoadCount(), 0);
    }
}

// The day's win rate counts closed trades only, the one rule of the dashboard and the statistics:
// an open trade has neither won nor lost.
TEST(DayScreen, TheWinRateCountsClosedTradesOnly) {
    // Builds on the full row and takes both result columns out when there is no profit, because an
    // absent column is the case to test, not a 0. The 0 passed for a missing profit is removed
    // again with them.
    const auto row = [](const QString &id, std::optional<double> pnl, const char *status) {
        QJsonObject r = entryRow(id, "2025-03-07", "2025-03-07T09:00:00Z", pnl.value_or(0));
        if (!pnl) {
            r.remove("net_pnl");
            r.remove("result_pips");
        }
        // Replaces the "closed" that entryRow has set.
        r.insert("trade_status", status);
        return r;
    };
    // One win of one closed trade is 100, one of two is 50. In the last case an open trade already
    // shows 20, yet without a closed trade there is no rate at all, which differs from 0.
    const struct {
        const char *what;
        QList<QJsonObject> rows;
        std::optional<double> rate;
    } cases[] = {
        {"one closed win and one open trade", {row("a", 155, "closed"), row("b", std::nullopt, "open")}, 100},
        {"a win, a loss and an open trade",
         {row("a", 155, "closed"), row("b", -40, "closed"), row("c", std::nullopt, "open")},
         50},
        {"open trades only", {row("a", std::nullopt, "open"), row("b", 20, "open")}, std::nullopt},
    };
    for (const auto &c : cases) {
        Window window(false);
        auto *screen = new Day(QDateTime(QDate(2025, 3, 7), QTime(0, 0)));
        window.navigator->push(screen);
        // The signed-out load has to end first; the rows then arrive as live events, so the list
        // can be filled without a back end.
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        for (const QJsonObject &r : c.rows)
            screen->onEntryInserted(r);
        pump(10);
        // Makes sure that every row was taken in; otherwise a dropped open trade could give the
        // right rate for the wrong reason.
        ASSERT_EQ(screen->entries().size(), c.rows.size()) << c.what;
        EXPECT_EQ(screen->_calculateDailyWinRate(), c.rate) << c.what;
    }
}

TEST(DayScreen, LiveEntriesOfTheDayAreListedOnceNewestFirst) {
    Window window(false);
    auto *screen = new Day(QDateTime(QDate(2025, 3, 7), QTime(0, 0)));
    window.navigator->push(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    // The newer b goes in front of a, the repeated a is dropped by its id, and c and d belong to
    // the days after and before. That leaves b, a, whether a foreign entry comes as an insert or
    // as an update.
    screen->onEntryInserted(entryRow("a", "2025-03-07", "2025-03-07T09:00:00Z", 100));
    screen->onEntryInserted(entryRow("b", "2025-03-07", "2025-03-07T11:00:00Z", -40));
    screen->onEntryInserted(entryRow("a", "2025-03-07", "2025-03-07T09:00:00Z", 100));
    screen->onEntryInserted(entryRow("c", "2025-03-08", "2025-03-08T09:00:00Z", 5));
    screen->onEntryUpdated(entryRow("d", "2025-03-06", "2025-03-06T09:00:00Z", 5));
    ASSERT_EQ(screen->entries().size(), 2);
    EXPECT_EQ(screen->entries()[0].id, "b");
    EXPECT_EQ(screen->entries()[1].id, "a");

    // Changes the entry where it stands: a keeps its place because its creation time is the same.
    screen->onEntryUpdated(entryRow("a", "2025-03-07", "2025-03-07T09:00:00Z", 250));
    EXPECT_EQ(screen->entries()[1].netPnl, 250);
    // The feed sends the key columns only: the id alone removes the entry; an unknown id changes nothing.
    screen->onEntryDeleted({{"id", "zz"}});
    EXPECT_EQ(screen->entries().size(), 2);
    screen->onEntryDeleted({{"id", "a"}});
    ASSERT_EQ(screen->entries().size(), 1);

    // A summary row of the day sets the figures from its change column.
    screen->onSummaryChanged(
        {{"summary_date", "2025-03-07"}, {"daily_pnl", -40}, {"daily_change_percent", -0.4}, {"daily_volatility", 40}},
        false);
    // Another day's summary must not touch the figures, hence the conspicuous 999.
    screen->onSummaryChanged({{"summary_date", "2025-03-08"}, {"daily_pnl", 999}}, true);
    EXPECT_EQ(screen->dailyPnL(), -40);
    // Taken from daily_change_percent and not from daily_volatility, which is set to 40 to tell
    // the two apart.
    EXPECT_EQ(screen->changePercent(), -0.4);
    // Only b is left, a closed loss of -40: no win out of one trade is a rate of 0, and its pips
    // are -40 / 10 = -4.
    EXPECT_EQ(screen->_calculateDailyWinRate(), 0);
    EXPECT_EQ(screen->_calculateDailyPips(), -4);
}

// The calendar and a day (without a member: its header and error view), drawn in Polish and in English,
// show no text of the other language.
TEST(JournalViews, TheCalendarAndADayShowOnlyTheTextsOfTheirLanguage) {
    // Pointers to the getters instead of finished strings, so that the same list can be read in
    // either language.
    const QList<ScreenText> calendarTexts{
        &S::journalCalendarTradingJournal, &S::journalCalendarPips,        &S::journalCalendarProfitable,
        &S::journalCalendarLossDays,       &S::journalCalendarActivity,    &S::journalCalendarTradingDays,
        &S::journalCalendarTotalPL,        &S::journalCalendarOpenTrades,  &S::journalCalendarNoOpenTrades,
        &S::journalCalendarAllTimeStats,   &S::journalCalendarTotalTrades, &S::journalCalendarWinRate,
        &S::journalCalendarWins,           &S::journalCalendarLosses,      &S::journalCalendarAvgPL,
        &S::journalCalendarAvgPips};
    const QList<ScreenText> dayTexts{&S::journalDayAddEntry,
                                     &S::journalDayPositions,
                                     &S::journalDayTotalPips,
                                     &S::journalDayWinRate,
                                     &S::journalDayInPosition,
                                     &S::journalDayClosed,
                                     &S::journalDayAddYourFirstTradingPosition};
    for (const bool polish : {true, false}) {
        {
            // The inner block ends this window before the next one opens, so its destructor has
            // detached the observer and reset the locale by the time the day's window sets up its
            // own language.
            Window window(polish);
            auto *screen = new Calendar;
            window.navigator->push(screen, QStringLiteral("/main"));
            ASSERT_TRUE(waitUntil([&] { return !screen->isLoadingMonthData(); }));
            pump(20);
            expectNoTextOfTheOtherLanguage(screen, polish, calendarTexts, "the calendar");
        }
        Window window(polish);
        auto *screen = new Day(QDateTime(QDate(2025, 3, 7), QTime(0, 0)));
        window.navigator->push(screen);
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        pump(20);
        expectNoTextOfTheOtherLanguage(screen, polish, dayTexts, "the day");
        saveScreenshot(window.widget.get(), polish ? "day_texts_pl" : "day_texts_en");
    }
}
