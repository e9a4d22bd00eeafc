// The calendar and the fear-and-greed readers against the local back end: the zone-less bounds
// on the stored Warsaw digits, days, weeks and ranges in the device's zone, the day cache with the
// back end up and stopped, the currency lists, and the two-table fear-and-greed chain on rows the
// back end itself returns.

#include "live_backend.h"
#include "macro_event_names.h"
#include "timezone_test_support.h"

#include "core/clock.h"
#include "core/detached.h"
#include "features/market/fear_greed.h"
#include "features/market/macro_calendar_service.h"
#include "services/cache_service.h"
#include "supabase/backend_error.h"
#include "supabase/realtime_channel.h"
#include "supabase/supabase_client.h"

#include "test_support.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QUuid>

#include <gtest/gtest.h>

using supabase::SupabaseClient;
using testing_support::LogCapture;
using testing_support::runTask;
using testing_support::waitUntil;
using timezone_testing::DeviceZone;
using timezone_testing::reading;

namespace {

QDateTime local(int y, int m, int d, int h, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

// A loopback port nobody listens on: the back end "stopped".
QString closedAddress() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

class MarketLive : public testing_support::LiveBackend {
protected:
    void SetUp() override {
        LiveBackend::SetUp();
        if (IsSkipped())
            return;
        service = makeServiceClient();
        usePublicClient(env.url);
    }
    void TearDown() override {
        Clock::setForTesting(nullptr);
        MarketSentimentCacheService::resetForTesting();
        if (SupabaseClient::isInitialized())
            SupabaseClient::dispose();
    }

    // The process-wide client the services use, as a signed-out reader of `url`.
    void usePublicClient(const QString &url) {
        if (SupabaseClient::isInitialized())
            SupabaseClient::dispose();
        supabase::ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(url, env.anonKey, options));
    }

    void setClock(const QDateTime &at) {
        const qint64 ms = at.toMSecsSinceEpoch();
        Clock::setForTesting([ms] { return ms; });
    }

    // Stored as the collector writes it: Warsaw digits labelled +00:00.
    QString addEvent(const QString &warsawTime, const QString &name, QJsonObject extra = {}) {
        extra.insert("event_time", QString(warsawTime + QStringLiteral("+00")));
        extra.insert("event", name);
        if (!extra.contains("currency"))
            extra.insert("currency", "USD");
        if (!extra.contains("impact"))
            extra.insert("impact", "High");
        const auto result = runTask(service->from("macro_news").insert(extra).select("id").single().execute());
        return result.row().value_or(QJsonObject{}).value("id").toString();
    }

    // Each test owns a stretch of days far from the seed's and clears it first.
    void clearDays(const QString &from, const QString &to) {
        runTask(service->from("macro_news").remove().gte("event_time", from).lt("event_time", to).execute());
    }

    void clearFearGreed() {
        for (const char *table : {"fear_greed_index", "feer_greed_index"})
            runTask(service->from(table).remove().notFilter("id", "is", QVariant()).execute());
    }

    void addReading(const char *table, QJsonObject row) { runTask(service->from(table).insert(row).execute()); }

    std::unique_ptr<SupabaseClient> service;
    testing_support::TemporaryPreferences prefs;
    DeviceZone device{"Europe/Warsaw"};
};

} // namespace

TEST_F(MarketLive, ZonelessBoundsCompareWithTheStoredDigits) {
    clearDays("2031-01-14", "2031-01-15");
    addEvent("2031-01-14 13:30:00", "Pinned");
    // The cluster runs in UTC: a bound without zone is read as those digits in UTC, so it lands
    // exactly on the stored Warsaw wall clock.
    const auto inside = runTask(SupabaseClient::instance()
                                    .from("macro_news")
                                    .select()
                                    .gte("event_time", "2031-01-14T13:30:00.000")
                                    .lt("event_time", "2031-01-14T13:30:00.001")
                                    .execute())
                            .rows();
    ASSERT_EQ(inside.size(), 1);
    EXPECT_TRUE(inside.first().value("event_time").toString().startsWith("2031-01-14"));
    EXPECT_EQ(reading(MacroEvent::fromMap(inside.first()).eventTime), "2031-01-14 13:30:00");
    const auto after = runTask(SupabaseClient::instance()
                                   .from("macro_news")
                                   .select("id")
                                   .gte("event_time", "2031-01-14T13:30:00.001")
                                   .lt("event_time", "2031-01-15T00:00:00.000")
                                   .execute())
                           .rows();
    EXPECT_TRUE(after.isEmpty());
    // Rows of every column kind come back in forms the reader takes.
    const QString id = addEvent("2031-01-14 14:00:00", "Typed",
                                {{"previous", "1.5"},
                                 {"fear_greed_index_value", 64},
                                 {"ai_explanation", QJsonObject{{"numbers", QJsonObject{{"previous", 1.5}}}}},
                                 {"ai_post_publication", QJsonArray{"Wyżej", "b"}},
                                 {"ai_post_publication_en", "Higher"}});
    const auto typed = runTask(MacroCalendarService::getEventById(id));
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->eventName, "Typed");
    EXPECT_EQ(typed->previousDb, "1.5");
    EXPECT_EQ(typed->fearGreedIndexValue, 64);
    EXPECT_EQ(typed->aiPostPublicationSimple, "Wyżej");
    EXPECT_EQ(typed->getAiPostPublication("en"), "Higher");
    EXPECT_EQ(typed->createdAt.timeSpec(), Qt::UTC);
    EXPECT_EQ(runTask(MacroCalendarService::getEventById("6f1d3b4e-0000-4000-8000-000000000000")), std::nullopt);
    EXPECT_EQ(runTask(MacroCalendarService::getEventById("not-a-uuid")), std::nullopt);
    // Only the collector writes.
    EXPECT_THROW(runTask(SupabaseClient::instance()
                             .from("macro_news")
                             .insert(QJsonObject{{"event_time", "2031-01-14T15:00:00Z"}})
                             .execute()),
                 supabase::BackendError);
}

TEST_F(MarketLive, DaysWeeksAndRangesFollowTheDevicesCalendar) {
    clearDays("2031-03-01", "2031-04-05");
    // 30 March 2031: Warsaw's clocks go forward; the day (23 hours) still ends at the next midnight,
    // so that 00:30 of the next day is shown under that day alone.
    addEvent("2031-03-29 23:59:00", "before the day");
    addEvent("2031-03-30 00:00:00", "midnight");
    addEvent("2031-03-30 23:59:00", "late");
    addEvent("2031-03-31 00:30:00", "past midnight");
    addEvent("2031-03-31 01:00:00", "next day");
    addEvent("2031-03-30 12:00:00", "noon");
    EXPECT_EQ(names(runTask(MacroCalendarService::getEventsForDate(QDate(2031, 3, 30)))),
              QStringList({"midnight", "noon", "late"}));
    EXPECT_EQ(names(runTask(MacroCalendarService::getEventsForDate(QDate(2031, 3, 31)))),
              QStringList({"past midnight", "next day"}));

    // Week of Wednesday 12 March 2031, 10:00, and of its Sunday.
    addEvent("2031-03-09 23:59:00", "previous Sunday");
    addEvent("2031-03-10 00:00:00", "Monday");
    addEvent("2031-03-16 23:59:00", "Sunday");
    addEvent("2031-03-17 00:00:00", "next Monday");
    for (const QDateTime &now : {local(2031, 3, 12, 10), local(2031, 3, 16, 22), local(2031, 3, 10, 0)}) {
        SCOPED_TRACE(now.toString().toStdString());
        setClock(now);
        EXPECT_EQ(names(runTask(MacroCalendarService::getEventsForWeek())), QStringList({"Monday", "Sunday"}));
    }

    // A range of one day is that whole day; the bounds are logged as sent.
    LogCapture log;
    EXPECT_EQ(names(runTask(MacroCalendarService::getEventsForDateRange(QDate(2031, 3, 16), QDate(2031, 3, 16)))),
              QStringList({"Sunday"}));
    EXPECT_TRUE(
        log.contains("📅 [MACRO_SERVICE] Loading events for range: 2031-03-16T00:00:00.000 to 2031-03-17T00:00:00.000"));
    EXPECT_TRUE(log.contains("📅 [MACRO_SERVICE] Loaded 1 events for date range"));
    EXPECT_EQ(names(runTask(MacroCalendarService::getEventsForDateRange(QDate(2031, 3, 29), QDate(2031, 3, 30)))),
              QStringList({"before the day", "midnight", "noon", "late"}));

    // The same stored rows seen from another device zone: the bounds are that zone's days.
    device.set("America/New_York");
    EXPECT_EQ(names(runTask(MacroCalendarService::getEventsForDate(QDate(2031, 3, 30)))),
              QStringList({"midnight", "noon", "late"}));
}

TEST_F(MarketLive, TheDayCacheServesAtOnceRefreshesAndStandsInForTheBackEnd) {
    clearDays("2031-05-01", "2031-05-10");
    std::vector<std::exception_ptr> uncaught;
    const auto previousHandler = setUncaughtErrorHandler([&](std::exception_ptr e) { uncaught.push_back(e); });

    // A cached empty day counts as missing: the call waits for the back end.
    const QDate quiet(2031, 5, 2);
    CacheService::cacheMacroCalendarEvents(MacroCalendarService::cacheKey(quiet), {});
    addEvent("2031-05-02 10:00:00", "arrived");
    EXPECT_EQ(names(runTask(MacroCalendarService::getEventsForDate(quiet))), QStringList({"arrived"}));

    // A cached day is served as it is while the back end refreshes the cache behind it.
    const QDate busy(2031, 5, 3);
    addEvent("2031-05-03 09:00:00", "first");
    EXPECT_EQ(names(runTask(MacroCalendarService::getEventsForDate(busy))), QStringList({"first"}));
    addEvent("2031-05-03 08:00:00", "second");
    EXPECT_EQ(names(runTask(MacroCalendarService::getEventsForDate(busy))), QStringList({"first"}));
    EXPECT_TRUE(waitUntil([&] {
        const auto cached = CacheService::getCachedMacroCalendarEvents(MacroCalendarService::cacheKey(busy));
        return cached && cached->size() == 2;
    }));
    EXPECT_EQ(names(runTask(MacroCalendarService::getEventsForDate(busy))), QStringList({"second", "first"}));

    // With the back end stopped: the cached day, else the failure itself, never an empty day; the
    // failed refresh stays quiet.
    usePublicClient(closedAddress());
    EXPECT_EQ(names(runTask(MacroCalendarService::getEventsForDate(busy))), QStringList({"second", "first"}));
    const auto refused = [](auto task) {
        try {
            runTask(std::move(task));
        } catch (const supabase::BackendError &e) {
            return e.isNetworkError();
        }
        return false;
    };
    EXPECT_TRUE(refused(MacroCalendarService::getEventsForDate(QDate(2031, 5, 4))));
    EXPECT_TRUE(refused(MacroCalendarService::getEventsForWeek()));
    EXPECT_TRUE(refused(MacroCalendarService::getUniqueCurrencies()));
    EXPECT_TRUE(refused(MacroCalendarService::getUniqueCurrenciesForWeek()));
    EXPECT_TRUE(refused(MacroCalendarService::getUniqueCurrenciesForDate(busy)));
    EXPECT_TRUE(refused(MacroCalendarService::getEventById("6f1d3b4e-0000-4000-8000-000000000000")));
    // An id that is no uuid names no event, with or without a back end.
    EXPECT_EQ(runTask(MacroCalendarService::getEventById("x")), std::nullopt);
    {
        LogCapture log;
        EXPECT_TRUE(refused(MacroCalendarService::getEventsForDateRange(busy, busy)));
        EXPECT_TRUE(log.contains("❌ [MACRO_SERVICE] Error loading events for date range: "));
    }
    {
        LogCapture log;
        setClock(QDateTime(QDate(2031, 5, 20), QTime(12, 0), Qt::UTC));
        EXPECT_TRUE(refused(MacroCalendarService::getOldestEventDate()));
        EXPECT_TRUE(log.contains("❌ [MACRO_SERVICE] Error getting oldest event date: "));
    }
    // Today's high-impact events fail with today's day when it has no cached copy.
    EXPECT_TRUE(refused(MacroCalendarService::getHighImpactToday()));
    testing_support::pump(200);
    EXPECT_TRUE(uncaught.empty());
    setUncaughtErrorHandler(previousHandler);
}

TEST_F(MarketLive, CurrenciesAndTodaysHighImpactEvents) {
    clearDays("2031-07-01", "2031-07-20");
    for (const char *code : {" usd ", "USD", "ALL", "eur", "", "SEK"})
        addEvent("2031-07-09 10:00:00", "c", {{"currency", code}});
    addEvent("2031-07-09 11:00:00", "no currency", {{"currency", QJsonValue::Null}});
    addEvent("2031-07-14 10:00:00", "next week", {{"currency", "CHF"}});
    EXPECT_EQ(runTask(MacroCalendarService::getUniqueCurrenciesForDate(QDate(2031, 7, 9))),
              QStringList({"EUR", "SEK", "USD"}));
    setClock(local(2031, 7, 10, 12));
    EXPECT_EQ(runTask(MacroCalendarService::getUniqueCurrenciesForWeek()), QStringList({"EUR", "SEK", "USD"}));
    EXPECT_TRUE(runTask(MacroCalendarService::getUniqueCurrencies()).contains("CHF"));

    // Today's high-impact events come out by time, whatever order the day arrives in (the cache
    // keeps what it was given).
    setClock(local(2031, 7, 16, 7));
    const auto cached = [](const char *time, const char *name, const char *impact) {
        return MacroEvent::fromMap(
                   {{"id", name}, {"event_time", time}, {"event", name}, {"impact", impact}, {"currency", "USD"}})
            .toMap();
    };
    CacheService::cacheMacroCalendarEvents(
        MacroCalendarService::cacheKey(QDate(2031, 7, 16)),
        {cached("2031-07-16T15:00:00", "late", "High"), cached("2031-07-16T08:00:00", "medium", "Medium"),
         cached("2031-07-16T09:00:00", "early", "HIGH"), cached("2031-07-16T12:00:00", "noon", "high")});
    EXPECT_EQ(names(runTask(MacroCalendarService::getHighImpactToday())), QStringList({"early", "noon", "late"}));
}

TEST_F(MarketLive, ARowsChangesReachAReaderThatIsNotSignedIn) {
    // The calendar and the detail screen listen to the collector's inserts and updates.
    clearDays("2031-09-01", "2031-09-02");
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto reader = makeClient();
    QList<supabase::PostgresChangePayload> heard;
    QList<supabase::RealtimeSubscribeStatus> statuses;
    auto *channel = reader->channel("public:macro_news:detail:" + id);
    channel
        ->onPostgresChanges(supabase::PostgresChangeEvent::All, "public", "macro_news", "id=eq." + id,
                            [&](const supabase::PostgresChangePayload &p) {
                                // Every delete of the table reaches every delete listener, its key
                                // alone: the other tests' clean-ups are no change of this row.
                                if (p.eventType != QLatin1String("DELETE"))
                                    heard.append(p);
                            })
        .subscribe([&](supabase::RealtimeSubscribeStatus s, const QString &) { statuses.append(s); });
    ASSERT_TRUE(waitUntil([&] { return statuses.contains(supabase::RealtimeSubscribeStatus::Subscribed); }, 15000));
    addEvent("2031-09-01 14:30:00", "Live", {{"id", id}});
    ASSERT_TRUE(waitUntil([&] { return !heard.isEmpty(); }, 15000));
    EXPECT_EQ(heard.first().eventType, "INSERT");
    EXPECT_EQ(MacroEvent::fromMap(heard.first().newRecord).eventName, "Live");
    runTask(service->from("macro_news").update({{"actual", "2.5%"}}).eq("id", id).execute());
    ASSERT_TRUE(waitUntil([&] { return heard.size() >= 2; }, 15000));
    EXPECT_EQ(heard.at(1).eventType, "UPDATE");
    const MacroEvent updated = MacroEvent::fromMap(heard.at(1).newRecord);
    EXPECT_EQ(updated.actual, "2.5%");
    EXPECT_EQ(reading(updated.eventTime), "2031-09-01 14:30:00");
    runTask(reader->removeChannel(channel));
}

TEST_F(MarketLive, OldestEventDateReadsTheStoredInstant) {
    // Only this program writes the calendar, and its tests run one after another.
    runTask(service->from("macro_news").remove().notFilter("id", "is", QVariant()).execute());
    setClock(QDateTime(QDate(2031, 8, 31), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(runTask(MacroCalendarService::getOldestEventDate()), QDateTime(QDate(2031, 8, 1), QTime(12, 0), Qt::UTC));
    addEvent("1971-02-03 04:05:00", "oldest");
    addEvent("1999-02-03 04:05:00", "younger");
    LogCapture log;
    // Read as an instant, without the calendar's wall-clock repair.
    const QDateTime oldest = runTask(MacroCalendarService::getOldestEventDate());
    EXPECT_EQ(oldest, QDateTime(QDate(1971, 2, 3), QTime(4, 5), Qt::UTC));
    EXPECT_EQ(oldest.timeSpec(), Qt::UTC);
    EXPECT_TRUE(log.contains("📅 [MACRO_SERVICE] Oldest event date: 1971-02-03T04:05:00.000Z"));
    clearDays("1971-01-01", "2000-01-01");
}

TEST_F(MarketLive, FearAndGreedChainOverTheTwoTables) {
    clearFearGreed();
    LogCapture log;
    // Both empty: no reading.
    EXPECT_EQ(runTask(FearGreedService::fetchLatest()), std::nullopt);
    EXPECT_EQ(runTask(MarketSentimentService::getLatestSentiment()), std::nullopt);
    EXPECT_TRUE(log.contains("❌ [SENTIMENT] Exception fetching market sentiment: "));

    // Only the second source has a row.
    addReading("feer_greed_index", {{"scraped_at", "2031-01-01T10:00:00Z"},
                                    {"current_value", 47},
                                    {"last_updated", "2031-01-01T09:55:00Z"},
                                    {"sentiment", " Neutral "}});
    auto index = runTask(FearGreedService::fetchLatest());
    ASSERT_TRUE(index);
    EXPECT_EQ(index->currentValue, 47);
    EXPECT_EQ(index->sentiment, "Neutral");
    EXPECT_TRUE(log.contains("[F&G] Loaded from feer_greed_index: 47 (Neutral)"));

    // Every last_updated empty: the row newest by scraped_at wins.
    addReading("fear_greed_index", {{"scraped_at", "2031-01-02T10:00:00Z"}, {"current_value", 30}});
    addReading(
        "fear_greed_index",
        {{"scraped_at", "2031-01-03T10:00:00Z"}, {"current_value", 31}, {"previous_close", 29}, {"one_year_ago", 70}});
    index = runTask(FearGreedService::fetchLatest());
    ASSERT_TRUE(index);
    EXPECT_EQ(index->currentValue, 31);
    EXPECT_EQ(index->previousClose, 29);
    EXPECT_EQ(index->oneYearAgo, 70);
    EXPECT_EQ(index->lastUpdated, std::nullopt);

    // A row with last_updated is preferred, even when scraped earlier.
    addReading("fear_greed_index", {{"scraped_at", "2031-01-01T00:00:00Z"},
                                    {"current_value", 80},
                                    {"last_updated", "2031-01-01T00:00:00Z"},
                                    {"sentiment", "Extreme Greed"}});
    index = runTask(FearGreedService::fetchLatest());
    ASSERT_TRUE(index);
    EXPECT_EQ(index->currentValue, 80);
    EXPECT_EQ(index->lastUpdated, QDateTime(QDate(2031, 1, 1), QTime(0, 0), Qt::UTC));

    // The strict compact reader takes the back end's own column types; it reads by scraped_at.
    const auto sentiment = runTask(MarketSentimentService::getLatestSentiment());
    ASSERT_TRUE(sentiment);
    EXPECT_EQ(sentiment->currentValue, 31);
    EXPECT_EQ(sentiment->sentiment, "");
    EXPECT_EQ(sentiment->lastUpdated, "");
    const auto cached = runTask(MarketSentimentCacheService::getLatest());
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->currentValue, 31);
    addReading("fear_greed_index", {{"scraped_at", "2031-01-04T10:00:00Z"},
                                    {"current_value", 12},
                                    {"last_updated", "2031-01-04T09:59:00Z"},
                                    {"sentiment", "Extreme Fear"}});
    const auto newest = runTask(MarketSentimentService::getLatestSentiment());
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->currentValue, 12);
    EXPECT_FALSE(newest->lastUpdated.isEmpty());
    // The cache still serves the reading of a moment ago.
    EXPECT_EQ(runTask(MarketSentimentCacheService::getLatest())->currentValue, 31);

    // Only the collector writes.
    EXPECT_THROW(
        runTask(
            SupabaseClient::instance().from("fear_greed_index").insert(QJsonObject{{"current_value", 1}}).execute()),
        supabase::BackendError);
    clearFearGreed();
}
