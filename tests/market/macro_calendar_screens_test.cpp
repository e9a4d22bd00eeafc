// The calendar's screens over a scripted back end on 127.0.0.1: the filters screen (pruning, "All",
// its three results), the event card (badges, tap gate), the day header's Polish genitive and the
// event page (AI area, live row updates, refresh, header time). Screenshots in both languages.

#include "scripted_screens.h"
#include "macro_event_names.h"
#include "timezone_test_support.h"

#include "features/market/fear_greed.h"
#include "features/market/date_range_picker_dialog.h"
#include "features/market/macro_calendar_filters_screen.h"
#include "features/market/macro_calendar_screen.h"
#include "features/market/macro_day_header.h"
#include "features/market/macro_event_card.h"
#include "features/market/macro_event_detail_screen.h"

#include "core/preferences.h"
#include "providers/auth_provider.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/orvanta_theme.h"
#include "ui/scenario_card.h"

#include "test_support.h"

#include <QCalendarWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testing_support::FakeHttpServer;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

const QJsonObject kAnalysis{
    {"numbers", QJsonObject{{"previous", "3.3"}, {"forecast", "3.4"}, {"actual", ""}}},
    {"about", "Indeks cen konsumpcyjnych mierzy zmianę cen koszyka dóbr i usług."},
    {"watchlist", QJsonArray{"DXY i rentowności", "Rentowność UST 10Y", "Volatility index", "EUR/USD"}},
    {"scenarios", QJsonObject{{"higher_than_forecast", QJsonObject{{"summary", "Dolar zyskuje."}}},
                              {"equal_to_forecast", QJsonObject{{"summary", "Rynek bez zmian."}}}}}};

QJsonObject eventRow() {
    return QJsonObject{{"id", "0d000000-0000-4000-8000-000000000001"},
                       {"event_time", "2025-01-15 14:30:00+00"},
                       {"event", "Non-Farm Employment Change"},
                       {"currency", "USD"},
                       {"impact", "High"},
                       {"previous", "3.3%"},
                       {"forecast", "3.4%"},
                       {"actual", QJsonValue::Null},
                       {"ai_explanation", kAnalysis},
                       {"ai_explanation_en", kAnalysis},
                       {"ai_post_publication", QJsonValue::Null}};
}

class CalendarScreens : public market_testing::ScriptedScreens {
protected:
    void SetUp() override {
        MarketSentimentCacheService::resetForTesting();
        server->setHandler([this](const FakeHttpServer::Request &r) { return answer(r); });
        openRoot(QSize(1000, 900));
    }
    void TearDown() override {
        closeRoot();
        MarketSentimentCacheService::resetForTesting();
    }

    FakeHttpServer::Reply answer(const FakeHttpServer::Request &r) {
        if (r.path() == QLatin1String("/rest/v1/fear_greed_index"))
            return FakeHttpServer::jsonValue(200, QJsonObject{{"id", "fg"},
                                                              {"current_value", 62},
                                                              {"sentiment", "Greed"},
                                                              {"last_updated", "2025-01-15 14:00"},
                                                              {"scraped_at", "2025-01-15T14:01:00Z"}});
        if (r.path() == QLatin1String("/rest/v1/macro_news")) {
            if (r.query("select") == QLatin1String("currency")) {
                if (currencyStatus)
                    return FakeHttpServer::json(*currencyStatus, R"({"code":"","message":"upstream unavailable"})");
                QJsonArray rows;
                for (const QString &code : currencies)
                    rows.append(QJsonObject{{"currency", code}});
                FakeHttpServer::Reply reply = FakeHttpServer::jsonValue(200, rows);
                reply.delayMs = 150;
                return reply;
            }
            if (r.query("select") == QLatin1String("*") && r.query("id").isEmpty() &&
                !r.query("event_time").isEmpty() && r.url.query().contains(QLatin1String("event_time=lt."))) {
                // A period's rows: the day's answer may be held back, the back end may fail or
                // have none.
                if (periodStatus)
                    return FakeHttpServer::json(*periodStatus, R"({"code":"","message":"upstream unavailable"})");
                if (emptyPeriod)
                    return FakeHttpServer::jsonValue(200, QJsonArray());
                const bool day = r.url.query(QUrl::FullyDecoded).contains(QString(QLatin1String("lt.") + dayEnd));
                FakeHttpServer::Reply reply = FakeHttpServer::jsonValue(
                    200, QJsonArray{QJsonObject{{"id", day ? "d1" : "w1"},
                                                {"event_time", QString(dayEnd.left(10) + QStringLiteral(" 00:00:00+00"))},
                                                {"event", day ? "day row" : "week row"},
                                                {"currency", "USD"},
                                                {"impact", "High"}}});
                reply.delayMs = day ? dayDelayMs : 0;
                return reply;
            }
            // A read of one row asks for a list and takes its first: none is an empty list.
            if (!storedRow)
                return FakeHttpServer::jsonValue(200, QJsonArray());
            return FakeHttpServer::jsonValue(200, *storedRow);
        }
        return FakeHttpServer::json(404, "{}");
    }

    template <typename Screen>
    Screen *open(Screen *screen, QCoro::Task<QVariant> *result = nullptr) {
        auto task = navigator->push(screen);
        if (result)
            *result = std::move(task);
        pump(20);
        return screen;
    }

public:
    static const QList<FakeHttpServer::Request> &requests() { return server->requests(); }

protected:
    QStringList currencies{"GBP", "JPY", "USD"};
    std::optional<QJsonObject> storedRow;
    QString dayEnd;
    int dayDelayMs = 0;
    std::optional<int> periodStatus;
    std::optional<int> currencyStatus;
    bool emptyPeriod = false;
};

// Whether a currency list was asked for with this in its address.
bool asked(const char *part) {
    for (const auto &request : CalendarScreens::requests())
        if (request.url.toString(QUrl::FullyDecoded).contains(QLatin1String(part)))
            return true;
    return false;
}

QStringList labelTexts(const QWidget *root) {
    QStringList out;
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            out.append(label->text());
    return out;
}

} // namespace

// ---- filters -----------------------------------------------------------------------------------

TEST_F(CalendarScreens, FiltersPruneTheSelectionOnlyOnceThePeriodsListHasArrived) {
    auto *screen = open(new MacroCalendarFiltersScreen(MacroFilters{{"USD", "EUR"}, {"HIGH", "Low", "critical"}},
                                                       QDate(2025, 1, 15), false));
    // Still loading: the given currencies stay and the summary shows them.
    EXPECT_FALSE(screen->available().has_value());
    EXPECT_EQ(screen->selectedCurrencies(), QStringList({"EUR", "USD"}));
    EXPECT_EQ(screen->selectedImpacts(), ImpactSelection({ImpactLevel::high, ImpactLevel::low}));
    EXPECT_EQ(screen->summaryText(), "EUR, USD · Wysoki, Mały");

    ASSERT_TRUE(waitUntil([&] { return screen->available().has_value(); }));
    EXPECT_EQ(screen->selectedCurrencies(), QStringList({"USD"}));
    EXPECT_EQ(screen->shownCurrencies(), QStringList({"GBP", "JPY", "USD"}));
    // The day's currencies were asked for, not the week's.
    EXPECT_TRUE(asked("event_time=gte.2025-01-15T00:00:00.000"));
    saveScreenshot(root.get(), "macro_filters_pl");

    // "All" adds the nine table codes; the period then keeps its own three.
    EXPECT_EQ(screen->currencyToggleButton()->text(), "Wszystkie");
    QTest::mouseClick(screen->currencyToggleButton(), Qt::LeftButton);
    pump(10);
    EXPECT_EQ(screen->selectedCurrencies(), QStringList({"USD", "GBP", "JPY"}));
    EXPECT_EQ(screen->currencyToggleButton()->text(), "Wszystkie");

    screen->_toggleAllImpacts();
    EXPECT_TRUE(screen->_allImpactsSelected());
    screen->_toggleAllImpacts();
    EXPECT_TRUE(screen->selectedImpacts().isEmpty());

    speak("en");
    pump(10);
    saveScreenshot(root.get(), "macro_filters_en");
}

TEST_F(CalendarScreens, FiltersAllAndClearOverTheWholeTableAndOtherCurrencies) {
    currencies = {"AUD", "CAD", "CHF", "CNY", "EUR", "GBP", "JPY", "NZD", "USD"};
    auto *screen = open(new MacroCalendarFiltersScreen({}, std::nullopt, true));
    ASSERT_TRUE(waitUntil([&] { return screen->available().has_value(); }));
    EXPECT_EQ(screen->shownCurrencies(),
              QStringList({"CHF", "EUR", "GBP", "JPY", "USD", "AUD", "CAD", "NZD", "CNY"}));
    screen->_toggleAllCurrencies();
    EXPECT_TRUE(screen->_allCurrenciesSelected());
    EXPECT_EQ(screen->currencyToggleButton()->text(), "Wyczyść");
    screen->_toggleAllCurrencies();
    EXPECT_TRUE(screen->selectedCurrencies().isEmpty());

    // A currency outside the table stays selected while the period offers it, without a row.
    currencies = {"SEK"};
    auto *other = open(new MacroCalendarFiltersScreen(MacroFilters{{"SEK"}, {}}, std::nullopt, true));
    ASSERT_TRUE(waitUntil([&] { return other->available().has_value(); }));
    EXPECT_EQ(other->selectedCurrencies(), QStringList({"SEK"}));
    EXPECT_TRUE(other->shownCurrencies().isEmpty());
    EXPECT_EQ(other->summaryText(), "SEK");
}

TEST_F(CalendarScreens, FiltersReturnTheirResultThroughTheNavigator) {
    QCoro::Task<QVariant> result;
    auto *screen = open(new MacroCalendarFiltersScreen(MacroFilters{{"USD"}, {}}, QDate(2025, 1, 15), false), &result);
    ASSERT_TRUE(waitUntil([&] { return screen->available().has_value(); }));
    screen->setImpacts({ImpactLevel::medium});
    QTest::mouseClick(screen->findChild<QPushButton *>("filters_apply"), Qt::LeftButton);
    const QVariant applied = runTask(std::move(result));
    ASSERT_TRUE(applied.canConvert<MacroFilters>());
    EXPECT_EQ(applied.value<MacroFilters>(), (MacroFilters{{"USD"}, {"medium"}}));

    screen = open(new MacroCalendarFiltersScreen({}, QDate(2025, 1, 15), false), &result);
    QTest::mouseClick(screen->findChild<QPushButton *>("filters_clear"), Qt::LeftButton);
    const QVariant cleared = runTask(std::move(result));
    ASSERT_TRUE(cleared.canConvert<MacroFilters>());
    EXPECT_TRUE(cleared.value<MacroFilters>().isDefault());

    screen = open(new MacroCalendarFiltersScreen(MacroFilters{{"USD"}, {}}, QDate(2025, 1, 15), false), &result);
    QTest::mouseClick(screen->findChild<QPushButton *>("filters_cancel"), Qt::LeftButton);
    EXPECT_FALSE(runTask(std::move(result)).isValid());
}

// ---- card and day header -----------------------------------------------------------------------

TEST_F(CalendarScreens, CardBadgesAndTheSignedOutTap) {
    MacroEvent e = MacroEvent::fromMap(eventRow());
    e.actual = QStringLiteral("3.6%");
    auto *host = new QWidget;
    auto *column = new QVBoxLayout(host);
    auto *card = new MacroEventCard(e, host);
    column->addWidget(card);
    MacroEvent empty = e;
    empty.actual = QStringLiteral("Brak");
    empty.forecast = QStringLiteral(" ");
    empty.previous = std::nullopt;
    auto *noData = new MacroEventCard(empty, host);
    column->addWidget(noData);
    MacroEvent bare = e;
    bare.actual = bare.forecast = bare.previous = std::nullopt;
    bare.eventName = std::nullopt;
    bare.impact = QStringLiteral("n/a");
    auto *none = new MacroEventCard(bare, host);
    column->addWidget(none);
    open(host);

    EXPECT_EQ(card->badgeTexts(), QStringList({"Poprz.: 3.3%", "Prog.: 3.4%", "Akt.: 3.6%"}));
    EXPECT_EQ(card->actualBadgeColor(), OrvantaTheme::secondary);
    EXPECT_TRUE(card->pulses());
    EXPECT_EQ(card->impactMarks(), 3);
    EXPECT_EQ(noData->badgeTexts(), QStringList({"Poprz.: —", "Prog.: —", "Akt.: —"}));
    EXPECT_EQ(noData->actualBadgeColor().alpha(), 128);
    EXPECT_TRUE(none->badgeTexts().isEmpty());
    EXPECT_FALSE(none->pulses());
    EXPECT_TRUE(labelTexts(none).contains("Unknown Event"));

    // Signed out, a tap opens the profile gate over the calendar.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(200, 50));
    pump(20);
    ASSERT_EQ(navigator->currentRoute()->name, "/profile-gate");
}

TEST_F(CalendarScreens, DayHeaderInTheAppsLanguageWithTheGenitiveMonth) {
    const QDateTime day(QDate(2024, 3, 14), QTime(0, 0), Qt::LocalTime);
    auto *header = new MacroDayHeader(day, 5);
    open(header);
    EXPECT_EQ(QString(header->weekdayText() + header->dateText()), "czwartek, 14 marca 2024");
    EXPECT_EQ(header->count(), 5);
    speak("en");
    pump(10);
    EXPECT_EQ(QString(header->weekdayText() + header->dateText()), "Thursday, 14 March 2024");
    EXPECT_EQ(MacroDayHeader::date(QDateTime(QDate(2024, 1, 2), QTime(0, 0), Qt::LocalTime), QLocale("pl")),
              "2 stycznia 2024");
}

// ---- event page --------------------------------------------------------------------------------

TEST_F(CalendarScreens, EventPageShowsTheAnalysisWithTheRowsFiguresAndFollowsItsRow) {
    auto *screen = open(new MacroEventDetailScreen(MacroEvent::fromMap(eventRow())));
    EXPECT_EQ(screen->aiArea(), MacroEventDetailScreen::AiArea::panel);
    EXPECT_EQ(screen->channelName(), "public:macro_news:detail:0d000000-0000-4000-8000-000000000001");
    EXPECT_TRUE(screen->hasChannel());
    ASSERT_TRUE(screen->showsNumbers());
    const QStringList shown = labelTexts(screen);
    // The row's figures, not the analysis's "3.30%".
    EXPECT_TRUE(shown.contains("3.3%"));
    EXPECT_FALSE(shown.contains("3.30%"));
    EXPECT_TRUE(shown.contains("Impact: High"));
    EXPECT_FALSE(screen->showsPostPublication());
    ASSERT_TRUE(waitUntil([&] { return screen->findChild<QLabel *>("sentimentBadge") != nullptr; }));
    pump(50);
    saveScreenshot(root.get(), "macro_event_page_pl");

    // The actual arrives live; the comment shows once its text exists.
    screen->applyRowUpdate(QJsonObject{{"id", "x"}, {"actual", "3.6%"}});
    EXPECT_EQ(screen->event().actual, "3.6%");
    EXPECT_FALSE(screen->showsPostPublication());
    // Not text: the change is not applied.
    screen->applyRowUpdate(QJsonObject{{"actual", 9}, {"ai_post_publication", "ignored"}});
    EXPECT_EQ(screen->event().actual, "3.6%");
    screen->applyRowUpdate(QJsonObject{{"ai_post_publication", "Dane powyżej prognozy wspierają dolara."}});
    EXPECT_TRUE(screen->showsPostPublication());
    pump(10);
    const QLabel *actual = nullptr;
    for (const QWidget *column : screen->findChildren<QWidget *>("number_actual"))
        if (column->isVisibleTo(screen))
            actual = column->findChild<QLabel *>("number_value");
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(actual->text(), "3.6%");
    EXPECT_EQ(actual->property("colour").value<QColor>(), OrvantaTheme::signalGreen);

    screen->selectTab(1);
    pump(350);
    int scenarios = 0;
    for (const ScenarioCard *card : screen->findChildren<ScenarioCard *>())
        scenarios += card->isVisibleTo(screen);
    EXPECT_EQ(scenarios, 2);

    // English has no English comment: the card goes; the English document is parsed.
    speak("en");
    pump(20);
    EXPECT_EQ(screen->parsedLanguage(), "en");
    EXPECT_FALSE(screen->showsPostPublication());
    screen->selectTab(0);
    pump(350);
    saveScreenshot(root.get(), "macro_event_page_en");
}

TEST_F(CalendarScreens, EventPageAiAreaIsTheErrorPanelOrNothing) {
    QJsonObject broken = eventRow();
    broken.insert("ai_explanation", QJsonObject{{"numbers", "not an object"}});
    broken.remove("ai_explanation_en");
    broken.insert("ai_response", "{\"about\": 7");
    auto *screen = open(new MacroEventDetailScreen(MacroEvent::fromMap(broken)));
    EXPECT_EQ(screen->aiArea(), MacroEventDetailScreen::AiArea::error);
    EXPECT_EQ(screen->rawText(), R"({"numbers":"not an object"})");
    // The page may still be rebuilt by a late load (a fresh card starts closed), so the toggle
    // of the card on screen is clicked until its raw text shows.
    bool toggleFound = false;
    const bool rawShown = waitUntil([&] {
        QToolButton *toggle = nullptr;
        for (QToolButton *button : screen->findChildren<QToolButton *>("raw_json_toggle"))
            if (button->isVisibleTo(screen))
                toggle = button;
        if (!toggle)
            return false;
        toggleFound = true;
        if (!toggle->isChecked())
            toggle->click();
        bool shown = false;
        for (const QPlainTextEdit *raw : screen->findChildren<QPlainTextEdit *>("raw_json"))
            shown = shown || raw->isVisible();
        return shown;
    });
    ASSERT_TRUE(toggleFound);
    EXPECT_TRUE(rawShown);
    saveScreenshot(root.get(), "macro_event_page_error_pl");

    // English without an English document falls to ai_response, which fails too.
    speak("en");
    pump(20);
    EXPECT_EQ(screen->rawText(), "{\"about\": 7");
    EXPECT_EQ(screen->aiArea(), MacroEventDetailScreen::AiArea::error);
    saveScreenshot(root.get(), "macro_event_page_error_en");

    QJsonObject bare = eventRow();
    bare.remove("ai_explanation");
    bare.remove("ai_explanation_en");
    bare.remove("event");
    auto *plain = open(new MacroEventDetailScreen(MacroEvent::fromMap(bare)));
    EXPECT_EQ(plain->aiArea(), MacroEventDetailScreen::AiArea::none);
    EXPECT_EQ(plain->title(), "-");
}

TEST_F(CalendarScreens, EventPageRefreshAndHeaderTimeInTheUsersZone) {
    testing_support::runTask(TimezoneService::initialize());
    timezone_testing::select(QStringLiteral("America/New_York"));
    auto *screen = open(new MacroEventDetailScreen(MacroEvent::fromMap(eventRow())));
    // 14:30 in Warsaw in January is 08:30 in New York.
    EXPECT_EQ(screen->headerTime(), "2025-01-15 08:30:00");

    runTask(screen->reloadEvent());
    ASSERT_NE(SnackBar::current(screen), nullptr);
    EXPECT_EQ(SnackBar::current(screen)->text(), "Brak nowych danych.");
    EXPECT_EQ(SnackBar::current(screen)->durationMs(), 1000);

    QJsonObject fresh = eventRow();
    fresh.insert("actual", "3.1%");
    storedRow = fresh;
    runTask(screen->reloadEvent());
    EXPECT_EQ(screen->event().actual, "3.1%");
    EXPECT_EQ(SnackBar::current(screen)->text(), "Zaktualizowano dane wydarzenia.");
    timezone_testing::select(std::nullopt);
    TimezoneService::resetForTesting();
}

// ---- calendar ----------------------------------------------------------------------------------

TEST_F(CalendarScreens, ALoadThatFinishesAfterANewerOneIsDropped) {
    timezone_testing::DeviceZone device{"Europe/Warsaw"};
    dayEnd = QDate::currentDate().addDays(1).toString(Qt::ISODate) + QStringLiteral("T00:00:00.000");
    dayDelayMs = 700;
    testing_support::LogCapture log;
    auto *screen = open(new MacroCalendarScreen);
    EXPECT_EQ(screen->body(), MacroCalendarScreen::Body::loading);
    // The week is asked for while today's answer is still on its way, and comes back first.
    screen->_selectDateTab(DateTab::thisWeek);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(names(screen->allEvents()), QStringList({"week row"}));
    ASSERT_TRUE(waitUntil([&] { return log.contains("Dropped a superseded load for today"); }, 3000));
    pump(20);
    EXPECT_EQ(screen->selectedTab(), DateTab::thisWeek);
    EXPECT_EQ(names(screen->allEvents()), QStringList({"week row"}));
    EXPECT_TRUE(screen->shownRows().first().startsWith("# "));
    // Tapping the selected tab does nothing.
    screen->_selectDateTab(DateTab::thisWeek);
    EXPECT_FALSE(screen->isLoading());
}

TEST_F(CalendarScreens, ThePickedRangeSelectsTheRangeTabAndIsSaved) {
    dayEnd = QStringLiteral("none");
    auto *screen = open(new MacroCalendarScreen);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->tabLabel(DateTab::customRange), "Zakres");
    EXPECT_EQ(screen->emptyText(), "Brak wydarzeń na dziś");

    // The range tab opens the picker; cancelling changes nothing.
    screen->_selectDateTab(DateTab::customRange);
    DateRangePickerDialog *picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = screen->findChild<DateRangePickerDialog *>()) != nullptr; }));
    EXPECT_EQ(picker->endCalendar()->maximumDate(), QDate::currentDate().addDays(7));
    EXPECT_EQ(picker->start(), QDate::currentDate().addDays(-7));
    picker->reject();
    pump(20);
    EXPECT_EQ(screen->selectedTab(), DateTab::today);

    screen->applyPickedRange(QDate(2025, 2, 28), QDate(2025, 3, 5));
    EXPECT_EQ(screen->selectedTab(), DateTab::customRange);
    EXPECT_EQ(screen->tabLabel(DateTab::customRange), "28.02-05.03");
    EXPECT_EQ(screen->window(), MacroCalendarService::rangeBounds(QDate(2025, 2, 28), QDate(2025, 3, 5)));
    const auto saved = restoreCalendarState(
        Preferences::instance().getString(SavedMacroFilters::preferenceKey).value_or(QString()));
    EXPECT_EQ(saved.customStart, QDate(2025, 2, 28));
    EXPECT_EQ(saved.customEnd, QDate(2025, 3, 5));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    speak("en");
    pump(20);
    EXPECT_EQ(screen->emptyText(), "No events for selected range");
}

TEST_F(CalendarScreens, AFailedReadIsToldApartFromAnEmptyPeriodAndKeepsThePeriodsEvents) {
    dayEnd = QStringLiteral("none");
    auto *screen = open(new MacroCalendarScreen);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    const auto *retry = screen->findChild<QPushButton *>("server_unreachable_retry");
    ASSERT_NE(retry, nullptr);
    const auto noEventsShown = [&] {
        return labelTexts(screen).contains("Brak wydarzeń");
    };

    // A range with no events says so.
    emptyPeriod = true;
    screen->applyPickedRange(QDate(2025, 2, 3), QDate(2025, 2, 4));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->body(), MacroCalendarScreen::Body::empty);
    EXPECT_FALSE(screen->unreachableNoticeShown());
    EXPECT_TRUE(noEventsShown());

    // The same range failing is no empty range: the notice says so and "no events" is not told.
    periodStatus = 503;
    runTask(screen->_loadData());
    EXPECT_TRUE(screen->loadFailed());
    EXPECT_EQ(screen->body(), MacroCalendarScreen::Body::failed);
    EXPECT_TRUE(screen->unreachableNoticeShown());
    EXPECT_FALSE(noEventsShown());
    saveScreenshot(root.get(), "macro_calendar_failed_pl");

    // Its retry reads again; the answer replaces the failure.
    periodStatus.reset();
    emptyPeriod = false;
    QTest::mouseClick(const_cast<QPushButton *>(retry), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !screen->loadFailed() && !screen->isLoading(); }));
    EXPECT_EQ(screen->body(), MacroCalendarScreen::Body::list);
    EXPECT_EQ(names(screen->allEvents()), QStringList({"week row"}));
    EXPECT_FALSE(screen->unreachableNoticeShown());

    // A failed read of the same range keeps its events under the notice; another range's failure
    // shows none of them.
    periodStatus = 500;
    runTask(screen->_loadData());
    EXPECT_EQ(screen->body(), MacroCalendarScreen::Body::list);
    EXPECT_EQ(names(screen->allEvents()), QStringList({"week row"}));
    EXPECT_TRUE(screen->unreachableNoticeShown());
    saveScreenshot(root.get(), "macro_calendar_failed_kept_pl");
    screen->applyPickedRange(QDate(2025, 2, 10), QDate(2025, 2, 11));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_TRUE(screen->allEvents().isEmpty());
    EXPECT_EQ(screen->body(), MacroCalendarScreen::Body::failed);
}

TEST_F(CalendarScreens, FiltersKeepTheSelectionAndSaySoWhenThePeriodsCurrenciesFail) {
    currencyStatus = 503;
    auto *screen = open(new MacroCalendarFiltersScreen(MacroFilters{{"USD", "EUR"}, {}}, QDate(2025, 1, 15), false));
    ASSERT_TRUE(waitUntil([&] { return screen->availableFailed(); }));
    EXPECT_FALSE(screen->available().has_value());
    EXPECT_EQ(screen->selectedCurrencies(), QStringList({"EUR", "USD"}));
    const auto *failed = screen->findChild<QLabel *>("currency_failed");
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->isVisibleTo(screen));
    EXPECT_FALSE(failed->text().isEmpty());
    saveScreenshot(root.get(), "macro_filters_failed_pl");
}
