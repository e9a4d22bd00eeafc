// The journal service apart from a real back end: the payloads and figures it computes, and its
// rules against a scripted back end on 127.0.0.1 (the cache's five minutes, the month ranges, what
// it refuses to store or write after a failure, the trading-plan read).

#include "fake_http_server.h"

#include "core/clock.h"
#include "core/detached.h"
#include "features/journal/trading_journal_service.h"
#include "services/cache_service.h"
#include "services/trading_plan_service.h"
#include "supabase/backend_error.h"
#include "supabase/supabase_client.h"

#include "test_support.h"
#include "timezone_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using supabase::ClientOptions;
using supabase::SupabaseClient;
using testing_support::FakeHttpServer;
using testing_support::LogCapture;
using testing_support::runTask;
using testing_support::waitUntil;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;
using Fields = TradingJournalService::Fields;

namespace {

const QString kUser = QStringLiteral("0a0a0a0a-0000-4000-8000-000000000001");
const IsoTimestamp kNow = *IsoTimestamp::parse("2025-05-03T12:00:00Z", ZonelessTime::Utc);

QStringList keysOf(const Fields &fields) {
    QStringList keys;
    for (const auto &field : fields)
        keys.append(field.first);
    return keys;
}

QJsonObject rowOn(const QString &day, const QString &id, std::optional<double> pnl = std::nullopt) {
    QJsonObject row{{"id", id},
                    {"user_id", kUser},
                    {"trade_date", day},
                    {"instrument", "EURUSD"},
                    {"position_size", 1},
                    {"setup_description", "Setup"},
                    {"trade_status", pnl ? "closed" : "open"},
                    {"created_at", QString(day + "T08:00:00+00:00")},
                    {"updated_at", QString(day + "T08:00:00+00:00")}};
    if (pnl)
        row.insert("net_pnl", *pnl);
    return row;
}

TradingJournalEntry entry(std::optional<double> pnl, std::optional<double> pips = std::nullopt) {
    TradingJournalEntry e = TradingJournalEntry::fromJson(rowOn("2025-05-03", "e", pnl));
    e.resultPips = pips;
    return e;
}

} // namespace

TEST(JournalPayloads, TheClosePayloadKeepsOnlyItsKeysInOrder) {
    const Fields bare = TradingJournalService::cleanClosePayload({}, kNow);
    EXPECT_EQ(keysOf(bare), (QStringList{"post_trade_emotions", "followed_trading_plan", "followed_money_management",
                                         "macro_impact", "was_impulsive", "part_of_weekly_plan",
                                         "aligned_with_weekly_trend", "trade_status", "updated_at"}));
    const QJsonObject bareSent = TradingJournalService::toObject(bare);
    EXPECT_EQ(bareSent.value("post_trade_emotions"), QJsonArray());
    EXPECT_EQ(bareSent.value("was_impulsive"), false);
    EXPECT_EQ(bareSent.value("trade_status"), "closed");
    EXPECT_EQ(bareSent.value("updated_at"), "2025-05-03T12:00:00.000Z");

    const QJsonObject full{{"close_price", 2},
                           {"exit_reason", ""},
                           {"result_pips", -12.5},
                           {"net_pnl", QJsonValue::Null},
                           {"post_trade_emotions", QJsonArray{QJsonValue::Null, "", "Ulga", 3}},
                           {"post_trade_screenshot_url", "  "},
                           {"macro_impact", true},
                           {"was_impulsive", QJsonValue::Null},
                           {"final_thoughts", ""},
                           {"would_take_trade_again", "NIE WIEM"},
                           {"exit_time", "10:00"},
                           {"trade_date", "2025-06-01"},
                           {"trade_status", "open"}};
    const Fields cleaned = TradingJournalService::cleanClosePayload(full, kNow);
    EXPECT_EQ(keysOf(cleaned),
              (QStringList{"close_price", "result_pips", "post_trade_emotions", "post_trade_screenshot_url",
                           "followed_trading_plan", "followed_money_management", "macro_impact", "was_impulsive",
                           "part_of_weekly_plan", "aligned_with_weekly_trend", "would_take_trade_again", "trade_status",
                           "updated_at"}));
    const QJsonObject sent = TradingJournalService::toObject(cleaned);
    EXPECT_EQ(sent.value("close_price").toDouble(), 2.0);
    EXPECT_EQ(sent.value("post_trade_emotions"), (QJsonArray{"Ulga", "3"}));
    // Texts are not trimmed; only empty ones are left out.
    EXPECT_EQ(sent.value("post_trade_screenshot_url"), "  ");
    EXPECT_EQ(sent.value("macro_impact"), true);
    EXPECT_EQ(sent.value("was_impulsive"), false);
    EXPECT_EQ(sent.value("trade_status"), "closed");

    for (const char *key : {"close_price", "result_pips", "net_pnl"})
        EXPECT_THROW(TradingJournalService::cleanClosePayload(QJsonObject{{key, "1,5"}}, kNow), std::invalid_argument)
            << key;
}

TEST(JournalPayloads, APositionUpdateSendsItsOwnTimeAndNoBlanks) {
    const QJsonObject data{{"update_text", "SL na BE"},
                           {"emotions_during", QJsonArray{"Spokój", "", QJsonValue::Null}},
                           {"emotions_description", ""},
                           {"screenshot_url", "https://example.com/a.png"},
                           {"update_time", "2020-01-01T00:00:00Z"},
                           {"journal_entry_id", "other"}};
    const Fields payload = TradingJournalService::cleanPositionUpdatePayload("e1", data, kNow);
    EXPECT_EQ(keysOf(payload),
              (QStringList{"journal_entry_id", "update_text", "emotions_during", "screenshot_url", "update_time"}));
    const QJsonObject sent = TradingJournalService::toObject(payload);
    EXPECT_EQ(sent.value("journal_entry_id"), "e1");
    EXPECT_EQ(sent.value("emotions_during"), QJsonArray{"Spokój"});
    EXPECT_EQ(sent.value("update_time"), "2025-05-03T12:00:00.000Z");
    const QJsonObject empty =
        TradingJournalService::toObject(TradingJournalService::cleanPositionUpdatePayload("e1", {}, kNow));
    EXPECT_EQ(empty.value("update_text"), "");
    EXPECT_EQ(empty.value("emotions_during"), QJsonArray());
}

TEST(JournalPayloads, ANewEntryIsOpenWithDefaultsAndACalendarDate) {
    QVariantMap data{{"trade_status", "closed"},
                     {"trade_type", QVariant()},
                     {"trade_date", QDateTime(QDate(2025, 5, 3), QTime(23, 30), Qt::UTC)},
                     {"entry_price", 1.085}};
    const QJsonObject sent = TradingJournalService::completeEntryPayload(kUser, data);
    EXPECT_EQ(sent.value("user_id"), kUser);
    EXPECT_EQ(sent.value("trade_status"), "open");
    EXPECT_EQ(sent.value("trade_type"), "Long");
    EXPECT_EQ(sent.value("order_type"), "Market");
    EXPECT_EQ(sent.value("timeframes_used"), QJsonArray());
    EXPECT_EQ(sent.value("post_trade_emotions"), QJsonArray());
    EXPECT_EQ(sent.value("trade_date"), "2025-05-03");
    EXPECT_EQ(sent.value("entry_price").toDouble(), 1.085);

    data = {{"trade_date", "2025-05-03T10:00:00"}, {"trade_type", "Short"}, {"order_type", "Limit"}};
    const QJsonObject asGiven = TradingJournalService::completeEntryPayload(kUser, data);
    EXPECT_EQ(asGiven.value("trade_date"), "2025-05-03T10:00:00");
    EXPECT_EQ(asGiven.value("trade_type"), "Short");
    EXPECT_EQ(asGiven.value("order_type"), "Limit");
    EXPECT_EQ(
        TradingJournalService::completeEntryPayload(kUser, {{"trade_date", QDate(2025, 12, 31)}}).value("trade_date"),
        "2025-12-31");
}

TEST(JournalFigures, StatisticsCountOnlyResultsAsWinsOrLosses) {
    TradingJournalEntry noResult = entry(std::nullopt);
    noResult.tradeStatus = QStringLiteral("closed");
    const TradingStats three = TradingJournalService::statsOf({entry(50, 10), entry(-20, -4), noResult});
    EXPECT_EQ(three.totalTrades, 3);
    EXPECT_EQ(three.winningTrades, 1);
    EXPECT_EQ(three.losingTrades, 1);
    EXPECT_NEAR(three.winRate, 100.0 / 3, 1e-9);
    EXPECT_EQ(three.totalPnl, 30);
    EXPECT_EQ(three.averagePnl, 10);
    EXPECT_EQ(three.totalPips, 6);
    EXPECT_EQ(three.averagePips, 2);
    EXPECT_EQ(TradingJournalService::statsOf({}), TradingStats());
    const TradingStats flat = TradingJournalService::statsOf({entry(0), entry(0)});
    EXPECT_EQ(flat.totalTrades, 2);
    EXPECT_EQ(flat.winningTrades + flat.losingTrades, 0);
    EXPECT_EQ(QStringList(TradingStats().toJson().keys()).size(), 8);
}

TEST(JournalFigures, TheDailySummaryOfADay) {
    struct Case {
        QList<std::optional<double>> results;
        std::optional<double> balance;
        DailySummaryFigures figures;
    };
    const Case cases[] = {
        {{std::nullopt, std::nullopt}, std::nullopt, {0, 0, 0}},
        {{100, -40}, std::nullopt, {60, 140, 0}},
        {{-40, std::nullopt}, std::nullopt, {-40, 40, 0}},
        {{0, 25}, std::nullopt, {25, 25, 0}},
        {{30, 30}, 2000, {60, 0, 3}},
        {{60}, 0, {60, 60, 0}},
        {{60}, -500, {60, 60, 0}},
        {{-50, 10, 200}, 5000, {160, 250, 3.2}},
        {{}, 1000, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        QList<TradingJournalEntry> entries;
        for (const auto &r : c.results)
            entries.append(entry(r));
        const DailySummaryFigures f = TradingJournalService::summaryFigures(entries, c.balance);
        EXPECT_DOUBLE_EQ(f.dailyPnl, c.figures.dailyPnl);
        EXPECT_DOUBLE_EQ(f.dailyVolatility, c.figures.dailyVolatility);
        EXPECT_DOUBLE_EQ(f.dailyChangePercent, c.figures.dailyChangePercent);
    }
}

TEST(JournalFigures, KeysAndTheLocalBoundsOfADay) {
    EXPECT_EQ(TradingJournalService::dayKey(QDate(2025, 5, 3)), "2025-05-03");
    EXPECT_EQ(TradingJournalService::monthKey(QDate(2025, 5, 31)), "2025-05");
    timezone_testing::DeviceZone warsaw("Europe/Warsaw");
    // The day daylight saving time ends has 25 hours; its window still ends at the next midnight.
    EXPECT_EQ(TradingJournalService::localDayBounds(QDate(2025, 10, 26)),
              (QPair<QString, QString>("2025-10-26T00:00:00.000+02:00", "2025-10-27T00:00:00.000+01:00")));
    EXPECT_EQ(TradingJournalService::localDayBounds(QDate(2025, 12, 31)),
              (QPair<QString, QString>("2025-12-31T00:00:00.000+01:00", "2026-01-01T00:00:00.000+01:00")));
}

namespace {

// The service over the process-wide client, here pointed at a scripted back end.
class ScriptedJournal : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new FakeHttpServer;
        ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(server->url().toString(QUrl::StripTrailingSlash), "anon-key", options));
    }
    static void TearDownTestSuite() {
        SupabaseClient::dispose();
        delete server;
    }
    void SetUp() override {
        Clock::setForTesting([this] { return now; });
        server->setHandler([this](const Request &r) { return handler ? handler(r) : FakeHttpServer::json(500, "{}"); });
        before = int(server->requests().size());
        previousHandler = setUncaughtErrorHandler([this](std::exception_ptr) { ++uncaught; });
    }
    void TearDown() override {
        setUncaughtErrorHandler(previousHandler);
        Clock::setForTesting(nullptr);
    }
    QList<Request> since() const { return server->requests().mid(before); }
    QList<Request> to(const QByteArray &method, const QString &table) const {
        QList<Request> found;
        for (const Request &r : since())
            if (r.method == method && r.path() == "/rest/v1/" + table)
                found.append(r);
        return found;
    }
    static QStringList filters(const Request &r, const QString &column) {
        return QUrlQuery(r.url).allQueryItemValues(column, QUrl::FullyDecoded);
    }
    static Reply rows(const QList<QJsonObject> &list) {
        QJsonArray array;
        for (const auto &row : list)
            array.append(row);
        return FakeHttpServer::json(200, QJsonDocument(array).toJson(QJsonDocument::Compact));
    }
    static Reply refusal() { return FakeHttpServer::json(500, R"({"code":"XX000","message":"down"})"); }

    static inline FakeHttpServer *server = nullptr;
    testing_support::TemporaryPreferences temp;
    timezone_testing::DeviceZone device{"Europe/Warsaw"};
    qint64 now = 1'746'270'000'000LL; // 2025-05-03, mid-morning
    std::function<Reply(const Request &)> handler;
    UncaughtErrorHandler previousHandler;
    int before = 0;
    int uncaught = 0;
};

} // namespace

TEST_F(ScriptedJournal, ADayComesFromTheCacheForFiveMinutesWhileTheBackEndRefreshesIt) {
    const QDate day(2025, 5, 3);
    QList<QJsonObject> onServer = {rowOn("2025-05-03", "e1", 10)};
    bool answer = true;
    handler = [&](const Request &) -> Reply {
        if (!answer) {
            Reply silent;
            silent.never = true;
            return silent;
        }
        return rows(onServer);
    };
    const auto first = runTask(TradingJournalService::getJournalEntriesForDate(kUser, day));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 1);
    const Request read = to("GET", "trading_journal_entries").first();
    EXPECT_EQ(filters(read, "trade_date"), (QStringList{"gte.2025-05-03", "lt.2025-05-04"}));
    EXPECT_EQ(filters(read, "user_id"), QStringList{"eq." + kUser});
    EXPECT_EQ(read.query("order"), "created_at.desc");

    // Exactly five minutes on, the copy answers even though the back end never does.
    now += 300'000;
    answer = false;
    onServer = {rowOn("2025-05-03", "e2", 20), rowOn("2025-05-03", "e1", 10)};
    LogCapture log;
    const auto cached = runTask(TradingJournalService::getJournalEntriesForDate(kUser, day), std::chrono::seconds(5));
    ASSERT_TRUE(cached);
    ASSERT_EQ(cached->size(), 1);
    EXPECT_EQ(cached->first().id, "e1");
    EXPECT_TRUE(log.contains("✅ [TRADING_JOURNAL_SERVICE] Using cached entries for 2025-05-03"));
    ASSERT_TRUE(waitUntil([&] { return to("GET", "trading_journal_entries").size() == 2; }));

    // A millisecond later it is stale, and the back end's list is read and stored.
    now += 1;
    answer = true;
    const auto fresh = runTask(TradingJournalService::getJournalEntriesForDate(kUser, day));
    ASSERT_TRUE(fresh);
    ASSERT_EQ(fresh->size(), 2);
    const auto stored = CacheService::getCachedTradingJournalDay(kUser, "2025-05-03");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 2);
    EXPECT_EQ(TradingJournalEntry::fromJson(stored->first()), fresh->first());
}

TEST_F(ScriptedJournal, AFailedBackgroundRefreshReachesTheErrorHookAndAFailedReadGivesNothing) {
    const QDate day(2025, 5, 3);
    CacheService::cacheTradingJournalDay(kUser, "2025-05-03",
                                         {TradingJournalEntry::fromJson(rowOn("2025-05-03", "e1")).toJson()});
    handler = [](const Request &) {
        return refusal();
    };
    EXPECT_EQ(runTask(TradingJournalService::getJournalEntriesForDate(kUser, day))->size(), 1);
    ASSERT_TRUE(waitUntil([&] { return uncaught == 1; }));

    LogCapture log;
    EXPECT_EQ(runTask(TradingJournalService::getJournalEntriesForDate(kUser, day.addDays(1))), std::nullopt)
        << "a failed read is no empty day";
    EXPECT_TRUE(log.contains("❌ [TRADING_JOURNAL_SERVICE] Error fetching journal entries for date: "));
    EXPECT_EQ(uncaught, 1);
}

TEST_F(ScriptedJournal, AReadOverlappedByAWriteOnItsDayStoresNothing) {
    handler = [](const Request &) {
        // The write lands while the read is on its way back.
        CacheService::invalidateTradingJournalDay(kUser, "2025-05-03");
        return rows({rowOn("2025-05-03", "old", 5)});
    };
    EXPECT_EQ(runTask(TradingJournalService::getJournalEntriesForDate(kUser, QDate(2025, 5, 3)))->size(), 1);
    EXPECT_FALSE(CacheService::getCachedTradingJournalDay(kUser, "2025-05-03"));
    handler = [](const Request &) {
        return rows({rowOn("2025-05-03", "new", 5)});
    };
    runTask(TradingJournalService::getJournalEntriesForDate(kUser, QDate(2025, 5, 3)));
    EXPECT_TRUE(CacheService::getCachedTradingJournalDay(kUser, "2025-05-03"));
}

TEST_F(ScriptedJournal, TheSummaryWritesZerosForAnEmptyDayAndNothingWhenTheDayCannotBeRead) {
    bool entriesFail = false;
    handler = [&](const Request &r) -> Reply {
        if (r.path() == "/rest/v1/trading_journal_entries")
            return entriesFail ? refusal() : rows({});
        if (r.path() == "/rest/v1/morning_psych_tests")
            return FakeHttpServer::json(200, "[]");
        return FakeHttpServer::json(201, "");
    };
    runTask(TradingJournalService::updateDailySummary(kUser, QDate(2025, 10, 26)));
    const Request test = to("GET", "morning_psych_tests").first();
    // The window of the day is local, sent with its offsets.
    EXPECT_EQ(filters(test, "created_at"),
              (QStringList{"gte.2025-10-26T00:00:00.000+02:00", "lt.2025-10-27T00:00:00.000+01:00"}));
    EXPECT_EQ(test.query("order"), "created_at.desc");
    EXPECT_EQ(test.query("limit"), "1");
    const QList<Request> writes = to("POST", "daily_summary");
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes.first().query("on_conflict"), "user_id,summary_date");
    EXPECT_TRUE(writes.first().header("Prefer").contains("resolution=merge-duplicates"));
    const QJsonObject row = QJsonDocument::fromJson(writes.first().body).object();
    EXPECT_EQ(row.value("summary_date"), "2025-10-26");
    EXPECT_EQ(row.value("daily_pnl"), 0.0);
    EXPECT_EQ(row.value("daily_change_percent"), 0.0);

    before = int(server->requests().size());
    entriesFail = true;
    CacheService::invalidateTradingJournalDay(kUser, "2025-10-26");
    LogCapture log;
    runTask(TradingJournalService::updateDailySummary(kUser, QDate(2025, 10, 26)));
    EXPECT_TRUE(to("POST", "daily_summary").isEmpty());
    EXPECT_TRUE(log.contains("❌ [TRADING_JOURNAL_SERVICE] Error updating daily summary: "));
}

TEST_F(ScriptedJournal, MonthReadsRunFromTheFirstToTheFirstOfTheNextMonth) {
    handler = [](const Request &r) -> Reply {
        if (r.query("select") == "result_pips")
            return FakeHttpServer::json(200, R"([{"result_pips":12.5},{"result_pips":null},{"result_pips":-2}])");
        if (r.query("select") == "trade_date")
            return FakeHttpServer::json(
                200, R"([{"trade_date":"2025-12-31"},{"trade_date":"2025-12-01"},{"trade_date":"2025-12-31"}])");
        return FakeHttpServer::json(200, R"([{"summary_date":"2025-12-01","daily_pnl":5}])");
    };
    const QDate december(2025, 12, 15);
    EXPECT_EQ(runTask(TradingJournalService::getTotalPipsForMonth(december, kUser)), 10.5);
    EXPECT_EQ(runTask(TradingJournalService::getUniqueTradingDays(december, kUser)),
              (QStringList{"2025-12-31", "2025-12-01"}));
    EXPECT_EQ(runTask(TradingJournalService::getSummariesForMonth(december, kUser))->size(), 1);
    const QList<Request> reads = since();
    ASSERT_EQ(reads.size(), 3);
    EXPECT_EQ(filters(reads[0], "trade_date"), (QStringList{"gte.2025-12-01", "lt.2026-01-01"}));
    EXPECT_EQ(filters(reads[0], "trade_status"), QStringList{"eq.closed"});
    EXPECT_EQ(filters(reads[1], "trade_date"), (QStringList{"gte.2025-12-01", "lt.2026-01-01"}));
    EXPECT_TRUE(filters(reads[1], "trade_status").isEmpty()) << "open trades are trading days too";
    EXPECT_EQ(filters(reads[2], "summary_date"), (QStringList{"gte.2025-12-01", "lt.2026-01-01"}));
    EXPECT_EQ(reads[2].query("order"), "summary_date.asc");
}

TEST_F(ScriptedJournal, TheEntryCountIsTheBackEndsCountNotTheRowsReceived) {
    handler = [](const Request &) {
        Reply reply = FakeHttpServer::json(200, "");
        reply.headers.append(qMakePair(QByteArray("Content-Range"), QByteArray("0-999/1234")));
        return reply;
    };
    EXPECT_EQ(runTask(TradingJournalService::getTotalEntriesCount(kUser)), 1234);
    const Request r = since().first();
    EXPECT_EQ(r.method, "HEAD");
    EXPECT_TRUE(r.header("Prefer").contains("count=exact"));
    handler = [](const Request &) {
        return refusal();
    };
    EXPECT_EQ(runTask(TradingJournalService::getTotalEntriesCount(kUser)), std::nullopt)
        << "a failure is no count of 0";
}

// Every read says when it failed: none, never an empty list or 0 that a screen would show or keep.
TEST_F(ScriptedJournal, EveryReadThatFailsAnswersNone) {
    handler = [](const Request &) {
        return refusal();
    };
    const QDate day(2025, 11, 3);
    const auto failed = [](const auto &answer) {
        return !answer.has_value();
    };
    EXPECT_TRUE(failed(runTask(TradingJournalService::getJournalEntriesForDate(kUser, day)))) << "the day";
    EXPECT_TRUE(failed(runTask(TradingJournalService::getOpenTrades(kUser)))) << "open trades";
    EXPECT_TRUE(failed(runTask(TradingJournalService::getClosedTrades(kUser)))) << "closed trades";
    EXPECT_TRUE(failed(runTask(TradingJournalService::getTradingStats(kUser)))) << "statistics";
    EXPECT_TRUE(failed(runTask(TradingJournalService::getTotalPipsForMonth(day, kUser)))) << "pips";
    EXPECT_TRUE(failed(runTask(TradingJournalService::getTotalEntriesCount(kUser)))) << "entry count";
    EXPECT_TRUE(failed(runTask(TradingJournalService::getUniqueTradingDays(day, kUser)))) << "trading days";
    EXPECT_TRUE(failed(runTask(TradingJournalService::getSummariesForMonth(day, kUser)))) << "summaries";
    EXPECT_TRUE(failed(runTask(TradingJournalService::getPositionUpdates(kUser, "e1")))) << "position updates";

    // An answer without rows is an answer: the member has none.
    handler = [](const Request &r) {
        if (r.method == "HEAD") {
            Reply reply = FakeHttpServer::json(200, "");
            reply.headers.append(qMakePair(QByteArray("Content-Range"), QByteArray("*/0")));
            return reply;
        }
        return FakeHttpServer::json(200, "[]");
    };
    EXPECT_EQ(runTask(TradingJournalService::getOpenTrades(kUser)), QList<TradingJournalEntry>());
    EXPECT_EQ(runTask(TradingJournalService::getTradingStats(kUser)), TradingStats());
    EXPECT_EQ(runTask(TradingJournalService::getTotalEntriesCount(kUser)), 0);
    EXPECT_EQ(runTask(TradingJournalService::getTotalPipsForMonth(day, kUser)), 0.0);
}

TEST_F(ScriptedJournal, AWriteWithoutAReadableRowReportsNothingAndRunsNoEpilogue) {
    CacheService::cacheTradingJournalDay(kUser, "2025-05-03", {});
    struct Case {
        const char *name;
        Reply reply;
        bool looksForItsOwnClose;
    };
    QJsonObject unreadable = rowOn("2025-05-03", "e1");
    unreadable.insert("entry_price", "1.0850");
    const Case cases[] = {
        {"no open trade", FakeHttpServer::json(406, R"({"code":"PGRST116","message":"0 rows"})"), true},
        {"a row it cannot read", FakeHttpServer::json(200, QJsonDocument(unreadable).toJson()), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        before = int(server->requests().size());
        handler = [&](const Request &) {
            return c.reply;
        };
        EXPECT_FALSE(runTask(TradingJournalService::closeTrade(kUser, "e1", QJsonObject{{"net_pnl", 5}})));
        const QList<Request> sent = since();
        ASSERT_EQ(sent.size(), c.looksForItsOwnClose ? 2 : 1);
        EXPECT_EQ(sent.first().method, "PATCH");
        EXPECT_EQ(filters(sent.first(), "trade_status"), QStringList{"eq.open"});
        EXPECT_EQ(sent.first().header("Accept"), "application/vnd.pgrst.object+json");
        if (c.looksForItsOwnClose) {
            // No open trade: a close of this one, sent before, may have closed it.
            const QString key = QJsonDocument::fromJson(sent.first().body).object().value("close_client_id").toString();
            EXPECT_FALSE(key.isEmpty());
            EXPECT_EQ(sent[1].method, "GET");
            EXPECT_EQ(filters(sent[1], "close_client_id"), QStringList{"eq." + key});
            EXPECT_EQ(filters(sent[1], "trade_status"), QStringList{"eq.closed"});
        }
        EXPECT_TRUE(CacheService::getCachedTradingJournalDay(kUser, "2025-05-03")) << "cache left alone";
    }
    // A close value that is no number sends nothing at all.
    before = int(server->requests().size());
    EXPECT_FALSE(runTask(TradingJournalService::closeTrade(kUser, "e1", QJsonObject{{"close_price", "1.1"}})));
    EXPECT_TRUE(since().isEmpty());
}

TEST_F(ScriptedJournal, TheTradingPlanIsTheNewestRowOfTextColumnsNothingOrTheFailure) {
    struct Case {
        const char *name;
        QByteArray body;
        int status;
        bool plan;
        const char *id;
        bool created;
        bool fails = false;
    };
    const Case cases[] = {
        {"a plan", R"({"id":"p1","generated_plan":"Plan","plan_text":"t","created_at":"2025-05-01T10:00:00.5+00:00"})",
         200, true, "p1", true},
        {"no id", R"({"id":null,"generated_plan":null,"created_at":"yesterday"})", 200, true, "", false},
        {"plan text as an object", R"({"id":"p1","plan_text":{"a":1},"created_at":"2025-05-01T10:00:00Z"})", 200, false,
         nullptr, false, true},
        {"updated_at as a number", R"({"id":"p1","updated_at":5})", 200, false, nullptr, false, true},
        {"id as a number", R"({"id":5})", 200, false, nullptr, false, true},
        {"no row", "null", 200, false, nullptr, false},
        {"no row as a list", "[]", 200, false, nullptr, false},
        {"back end down", R"({"message":"down"})", 503, false, nullptr, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        before = int(server->requests().size());
        handler = [&](const Request &) {
            return FakeHttpServer::json(c.status, c.body);
        };
        LogCapture log;
        std::optional<TradingPlanDto> plan;
        // A failure is the error itself, never "no plan yet".
        bool failed = false;
        try {
            plan = runTask(TradingPlanService::getUserTradingPlan("mem_1234"));
        } catch (const supabase::BackendError &) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails);
        EXPECT_TRUE(log.lines().isEmpty());
        ASSERT_EQ(plan.has_value(), c.plan);
        if (plan) {
            EXPECT_EQ(plan->id, QString::fromLatin1(c.id));
            EXPECT_EQ(plan->createdAt.has_value(), c.created);
        }
        const Request r = since().first();
        EXPECT_EQ(filters(r, "user_id"), QStringList{"eq.mem_1234"});
        EXPECT_EQ(r.query("order"), "created_at.desc");
        EXPECT_EQ(r.query("limit"), "1");
    }
}
