// The calendar's screens against the local back end: the calendar opens on today, a row the
// collector inserts or updates reaches the open list (first in the regular list, in its place in
// the week form), the event page follows its own row and no other, and the two views drawn with
// the back end's rows.

#include "live_backend.h"
#include "macro_event_names.h"
#include "timezone_test_support.h"

#include "features/market/fear_greed.h"
#include "features/market/macro_calendar_filters_screen.h"
#include "features/market/macro_calendar_screen.h"
#include "features/market/macro_event_detail_screen.h"
#include "core/preferences.h"
#include "supabase/realtime_channel.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"

#include "test_support.h"

#include <QUuid>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using supabase::SupabaseClient;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

// Drives the calendar screens in a real window while a separate service client writes the rows, so
// whatever a screen shows has passed through the database. SetUp prepares that client, the shared
// SupabaseClient and a Navigator; a test then adds rows, pushes a screen and waits on its state.
// Before a test counts on live rows in the list it calls waitForLiveList, because a row sent
// before the channel has joined is lost. The ids gathered by addEvent are what TearDown deletes.
class CalendarLive : public testing_support::LiveBackend {
protected:
    void SetUp() override {
        LiveBackend::SetUp();
        // A skip raised in the base SetUp does not leave this override by itself. TearDown still
        // runs after it, and copes because root is null and added is empty, so the unset service
        // is not touched.
        if (IsSkipped())
            return;
        service = makeServiceClient();
        // The shared client is static and may outlive a test, so an earlier one is disposed before
        // initialize applies this test's options.
        if (SupabaseClient::isInitialized())
            SupabaseClient::dispose();
        supabase::ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(env.url, env.anonKey, options));
        MarketSentimentCacheService::resetForTesting();
        root = std::make_unique<QWidget>();
        root->resize(1100, 900);
        // Child widgets inherit the locale of root, which lets a test switch an open screen to
        // English later with one call.
        root->setLocale(QLocale("pl"));
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(root.get());
        layout->addWidget(navigator);
        root->show();
    }
    void TearDown() override {
        // The window goes while the shared client still exists, and the pump lets pending events
        // run before the rows are deleted and the client is disposed.
        root.reset();
        testing_support::pump(20);
        for (const QString &id : std::as_const(added))
            runTask(service->from("macro_news").remove().eq("id", id).execute());
        if (SupabaseClient::isInitialized())
            SupabaseClient::dispose();
    }

    // As the collector writes it: Warsaw digits labelled +00:00.
    QString addEvent(QDate day, const char *time, const QString &name, const char *impact = "High",
                     const char *currency = "USD") {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // With 2025-03-12 and "06:15:00" the stored text is "2025-03-12 06:15:00+00". The id is
        // made here, so a test can update the row without reading it back.
        runTask(service->from("macro_news")
                    .insert(QJsonObject{{"id", id},
                                        {"event_time", QString(day.toString(Qt::ISODate) + u' ' + QLatin1String(time) + "+00")},
                                        {"event", name},
                                        {"currency", currency},
                                        {"impact", impact},
                                        {"previous", "1.0%"},
                                        {"forecast", "1.2%"}})
                    .execute());
        added.append(id);
        return id;
    }

    // ASSERT cannot be used in a function that returns a value, so a load longer than 15 seconds
    // records a failure and the screen is still returned.
    MacroCalendarScreen *openCalendar() {
        auto *screen = new MacroCalendarScreen;
        navigator->push(screen, "/macroCalendar");
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }, 15000));
        return screen;
    }

    // The list's channel has joined once a probe row of its own arrives; rows sent before the
    // join are not replayed, so the probe is sent again until one comes.
    void waitForLiveList(MacroCalendarScreen *screen, QDate day) {
        // Up to ten probes of two seconds each, with a new name every time. The day must lie in
        // the period on screen, otherwise the list refuses the probe and the wait cannot succeed.
        for (int attempt = 0; attempt < 10; ++attempt) {
            const QString probe = unique("probe");
            addEvent(day, "23:59:00", probe, "Low");
            if (waitUntil([&] { return names(screen->allEvents()).contains(probe); }, 2000))
                return;
        }
        // FAIL leaves this helper only; the calling test goes on to its own waits.
        FAIL() << "the calendar's channel never delivered";
    }

    std::unique_ptr<SupabaseClient> service;
    testing_support::TemporaryPreferences prefs;
    // With the device in Warsaw, QDate::currentDate() names the same day as the Warsaw digits in
    // the stored rows.
    timezone_testing::DeviceZone device{"Europe/Warsaw"};
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
    // Ids in the order of insertion, probes included.
    QStringList added;
};

} // namespace

TEST_F(CalendarLive, TheCalendarOpensOnTodayAndTakesTheCollectorsRowsAtOnce) {
    const QDate today = QDate::currentDate();
    const QString early = unique("early");
    addEvent(today, "00:00:00", early);
    addEvent(today.addDays(1), "00:00:00", unique("tomorrow"));
    auto *screen = openCalendar();
    EXPECT_EQ(screen->selectedTab(), DateTab::today);
    EXPECT_TRUE(names(screen->filteredEvents()).contains(early));
    waitForLiveList(screen, today);

    const QString inserted = unique("inserted");
    addEvent(today, "06:15:00", inserted);
    // The wait also guards the first() calls below, which need a list that is not empty. At 06:15
    // the row is later than the 00:00 one and earlier than the 23:59 probe, so its first place
    // comes from arrival and not from time.
    ASSERT_TRUE(waitUntil([&] { return names(screen->filteredEvents()).contains(inserted); }, 15000));
    // New rows come first in the regular list.
    EXPECT_EQ(screen->filteredEvents().first().eventName, inserted);
    EXPECT_EQ(screen->shownRows().first(), inserted);

    // An update of a shown event changes its actual value in place.
    const QString updatedId = added.first();
    // The first id in added belongs to the early row, since that was this test's first insert.
    runTask(service->from("macro_news").update({{"actual", "1.5%"}}).eq("id", updatedId).execute());
    ASSERT_TRUE(waitUntil(
        [&] {
            // Searched by id, because each live row put in front shifts the positions.
            for (const MacroEvent &e : screen->allEvents())
                if (e.id == updatedId)
                    return e.actual == QStringLiteral("1.5%");
            return false;
        },
        15000));

    // A row of another day stays out of today's list.
    const QString later = unique("later");
    addEvent(today.addDays(2), "10:00:00", later);
    const QString marker = unique("marker");
    addEvent(today, "07:00:00", marker);
    // An absence cannot be waited for. The marker is written after the later row, so once it has
    // arrived the later row has had its turn and its absence means it was refused.
    ASSERT_TRUE(waitUntil([&] { return names(screen->allEvents()).contains(marker); }, 15000));
    EXPECT_FALSE(names(screen->allEvents()).contains(later));
    testing_support::pump(400);
    saveScreenshot(root.get(), "macro_calendar_today_pl");
    root->setLocale(QLocale("en"));
    testing_support::pump(400);
    saveScreenshot(root.get(), "macro_calendar_today_en");
}

TEST_F(CalendarLive, TheSavedFilterOpensTheCalendarAndTheFiltersScreenReplacesIt) {
    const QDate today = QDate::currentDate();
    const QString dollar = unique("dollar");
    const QString euro = unique("euro");
    addEvent(today, "10:00:00", dollar);
    addEvent(today, "11:00:00", euro, "High", "EUR");
    // Written before the calendar is opened, which is when the saved choice is read. An empty list
    // sets no limit, so here only the currency narrows the rows.
    Preferences::instance().setString(SavedMacroFilters::preferenceKey, R"({"currencies":["USD"],"impacts":[]})");
    auto *screen = openCalendar();
    EXPECT_EQ(screen->selectedTab(), DateTab::today);
    EXPECT_EQ(screen->filters(), (MacroFilters{{"USD"}, {}}));
    EXPECT_TRUE(screen->filterButtonHighlighted());
    EXPECT_TRUE(names(screen->filteredEvents()).contains(dollar));
    EXPECT_FALSE(names(screen->filteredEvents()).contains(euro));

    // Clear on the filters screen: the list widens without a reload and the choice is saved.
    auto opened = screen->_openFiltersScreen();
    // The task is held in opened and not yet awaited, because it spans the whole visit to the
    // filters screen. The pump lets that page become the current route.
    testing_support::pump(20);
    auto *filters = qobject_cast<MacroCalendarFiltersScreen *>(navigator->currentRoute()->page.data());
    ASSERT_NE(filters, nullptr);
    filters->_clearAllFilters();
    runTask(std::move(opened));
    EXPECT_FALSE(screen->isLoading());
    EXPECT_TRUE(screen->filters().isDefault());
    // Checked without a wait: the EUR row was loaded from the start and only hidden by the filter.
    EXPECT_TRUE(names(screen->filteredEvents()).contains(euro));
    EXPECT_EQ(Preferences::instance().getString(SavedMacroFilters::preferenceKey),
              R"({"currencies":[],"impacts":[]})");

    // A new calendar (a restart) opens with that choice.
    auto *again = openCalendar();
    // Had the cleared choice not been saved, this second screen would still read USD from the
    // preferences.
    EXPECT_TRUE(again->filters().isDefault());
    EXPECT_FALSE(again->filterButtonHighlighted());
}

TEST_F(CalendarLive, TheWeekFormPutsANewRowInItsPlaceUnderItsDay) {
    const QDate today = QDate::currentDate();
    // dayOfWeek runs from 1 for Monday to 7 for Sunday. Wednesday 12 March gives 3, and two days
    // back is Monday the 10th.
    const QDate monday = today.addDays(-(today.dayOfWeek() - 1));
    addEvent(monday, "09:00:00", unique("monday"));
    auto *screen = openCalendar();
    screen->_selectDateTab(DateTab::thisWeek);
    // Both conditions are needed, since isLoading alone could still be false from the load before
    // the tab change.
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->selectedTab() == DateTab::thisWeek; }, 15000));
    ASSERT_TRUE(screen->groupedEvents().contains(monday));
    waitForLiveList(screen, today);

    const QString noon = unique("noon");
    addEvent(today, "12:00:00", noon);
    ASSERT_TRUE(waitUntil([&] { return names(screen->groupedEvents().value(today)).contains(noon); }, 15000));
    // By time within its day, not first.
    const QList<MacroEvent> day = screen->groupedEvents().value(today);
    // Equal times are allowed because repeated probes share 23:59.
    for (int i = 1; i < day.size(); ++i)
        EXPECT_LE(day.at(i - 1).eventTime, day.at(i).eventTime);
    // In the week form the shown rows start with a day heading, marked by "# ".
    EXPECT_TRUE(screen->shownRows().first().startsWith("# "));
    testing_support::pump(400);
    saveScreenshot(root.get(), "macro_calendar_week_pl");
    root->setLocale(QLocale("en"));
    testing_support::pump(400);
    saveScreenshot(root.get(), "macro_calendar_week_en");
}

TEST_F(CalendarLive, TheEventPageFollowsItsOwnRowAndNoOther) {
    // The page is opened from a stored row, so the day need not fall in a period the calendar
    // shows.
    const QDate day(2031, 10, 6);
    const QString id = addEvent(day, "14:30:00", "Non-Farm Employment Change");
    const QString otherId = addEvent(day, "16:00:00", "Other");
    const auto stored = runTask(MacroCalendarService::getEventById(id));
    ASSERT_TRUE(stored.has_value());

    // The detail channel hears its own row's updates only.
    auto reader = makeClient();
    QList<supabase::PostgresChangePayload> heard;
    bool joined = false;
    auto *channel = reader->channel("public:macro_news:detail:" + id);
    channel
        ->onPostgresChanges(supabase::PostgresChangeEvent::Update, "public", "macro_news", "id=eq." + id,
                            [&](const supabase::PostgresChangePayload &p) { heard.append(p); })
        .subscribe([&](supabase::RealtimeSubscribeStatus s, const QString &) {
            // Once true it stays true, whatever status follows.
            joined = joined || s == supabase::RealtimeSubscribeStatus::Subscribed;
        });
    auto *screen = new MacroEventDetailScreen(*stored);
    navigator->push(screen);
    ASSERT_TRUE(waitUntil([&] { return joined; }, 15000));
    // joined speaks for the reader's channel only; the pause gives the screen's own subscription
    // time to join too.
    testing_support::pump(500);

    // The other row is updated first, so a stray delivery would have its chance before the page's
    // own row arrives. The later pump leaves room for late ones, and a count of exactly one then
    // shows that the filter held.
    runTask(service->from("macro_news").update({{"actual", "9.9%"}}).eq("id", otherId).execute());
    runTask(service->from("macro_news").update({{"actual", "2.5%"}}).eq("id", id).execute());
    ASSERT_TRUE(waitUntil([&] { return screen->event().actual == QStringLiteral("2.5%"); }, 15000));
    ASSERT_TRUE(waitUntil([&] { return !heard.isEmpty(); }, 15000));
    testing_support::pump(300);
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard.first().newRecord.value("id").toString(), id);
    EXPECT_FALSE(screen->showsPostPublication());

    // This update writes the text column alone, and the 2.5% set before must survive it.
    runTask(service->from("macro_news")
                .update({{"ai_post_publication", "Dane powyżej prognozy wspierają dolara."}})
                .eq("id", id)
                .execute());
    ASSERT_TRUE(waitUntil([&] { return screen->showsPostPublication(); }, 15000));
    EXPECT_EQ(screen->event().actual, "2.5%");
    runTask(reader->removeChannel(channel));
}
