#include "services/cache_service.h"

#include "core/clock.h"
#include "core/preferences.h"

#include "test_support.h"

#include <QJsonArray>
#include <QTimer>

#include <algorithm>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::LogCapture;

namespace {

constexpr qint64 start = 1'750'000'000'000LL;
constexpr qint64 dayMs = 24LL * 3600 * 1000;

class CacheServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setForTesting([this] { return now; });
    }
    void TearDown() override { Clock::setForTesting(nullptr); }

    Preferences &prefs() { return Preferences::instance(); }
    // An entry of `units` UTF-16 units written at `at`.
    void putRaw(const QString &key, int units, qint64 at) {
        prefs().setString("cache_" + key, QString(units, u'x'));
        prefs().setInt("timestamp_" + key, at);
    }

    testing_support::TemporaryPreferences temp;
    qint64 now = start;
};

CacheService::Rows rows(int n) {
    CacheService::Rows r;
    for (int i = 0; i < n; ++i)
        r.append(QJsonObject{{"id", i}});
    return r;
}

} // namespace

TEST_F(CacheServiceTest, EntryIsReturnedUpToItsMaximumAgeAndRemovedAfter) {
    CacheService::cacheData("k", QJsonObject{{"a", 1}});
    EXPECT_EQ(prefs().getInt("timestamp_k"), start);
    now = start + 1000;
    EXPECT_EQ(CacheService::getCachedData("k", 1000ms)->value("a").toInt(), 1);
    now = start + 1001;
    EXPECT_FALSE(CacheService::getCachedData("k", 1000ms).has_value());
    EXPECT_FALSE(prefs().contains("cache_k"));
    EXPECT_FALSE(prefs().contains("timestamp_k"));
}

TEST_F(CacheServiceTest, UnreadableEntriesAreRemovedOnFirstRead) {
    const QList<std::pair<QString, std::function<void(Preferences &)>>> broken = {
        {"list", [](Preferences &p) { p.setString("cache_list", "[1,2]"); }},
        {"number", [](Preferences &p) { p.setString("cache_number", "42"); }},
        {"garbage", [](Preferences &p) { p.setString("cache_garbage", "{not json"); }},
        {"wrongkind", [](Preferences &p) { p.setInt("cache_wrongkind", 5); }},
        {"wrongtime", [](Preferences &p) {
             p.setString("cache_wrongtime", "{}");
             p.setString("timestamp_wrongtime", "yesterday");
         }},
    };
    for (const auto &[key, write] : broken) {
        write(prefs());
        if (!prefs().contains("timestamp_" + key) && key != "wrongkind")
            prefs().setInt("timestamp_" + key, now);
        EXPECT_FALSE(CacheService::getCachedData(key, 1h).has_value()) << key.toStdString();
        EXPECT_FALSE(prefs().contains("cache_" + key)) << key.toStdString();
        EXPECT_FALSE(prefs().contains("timestamp_" + key)) << key.toStdString();
    }
}

TEST_F(CacheServiceTest, TextWithoutItsTimeIsNeverReturnedNorRemovedByARead) {
    prefs().setString("cache_orphan", "{\"a\":1}");
    EXPECT_FALSE(CacheService::getCachedData("orphan", 1h).has_value());
    EXPECT_TRUE(prefs().contains("cache_orphan"));
}

TEST_F(CacheServiceTest, ChatMessagesKeepTheLastHundred) {
    CacheService::cacheChatMessages("room", rows(101));
    auto stored = CacheService::getCachedData("chat_messages_room", 1h);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("count").toInt(), 100);
    const auto messages = CacheService::getCachedChatMessages("room");
    ASSERT_TRUE(messages);
    ASSERT_EQ(messages->size(), 100);
    EXPECT_EQ(messages->first().value("id").toInt(), 1);
    EXPECT_EQ(messages->last().value("id").toInt(), 100);
    EXPECT_TRUE(stored->value("cached_at").toString().contains('T'));

    CacheService::cacheChatMessages("room", rows(100));
    EXPECT_EQ(CacheService::getCachedChatMessages("room")->size(), 100);
    EXPECT_EQ(CacheService::getCachedChatMessages("room")->first().value("id").toInt(), 0);
}

TEST_F(CacheServiceTest, TypedEntriesUseTheirKeysAndTimeToLive) {
    struct Case {
        QString key;
        qint64 ttlSeconds;
        std::function<void()> write;
        std::function<bool()> readable;
    };
    const QJsonObject map{{"x", 1}};
    const QList<Case> cases = {
        {"chat_messages_r", 300, [&] { CacheService::cacheChatMessages("r", rows(2)); },
         [] { return CacheService::getCachedChatMessages("r").has_value(); }},
        {"user_profile_u", 21600, [&] { CacheService::cacheUserProfile("u", map); },
         [] { return CacheService::getCachedUserProfile("u").has_value(); }},
        {"trader_analyses_k", 900, [&] { CacheService::cacheTraderAnalyses("k", rows(1)); },
         [] { return CacheService::getCachedTraderAnalyses("k").has_value(); }},
        {"news_first_page_en", 7200, [&] { CacheService::cacheNewsFirstPage(rows(1), "en"); },
         [] { return CacheService::getCachedNewsFirstPage("en").has_value(); }},
        {"closed_signals", 3600, [&] { CacheService::cacheClosedSignals(rows(1)); },
         [] { return CacheService::getCachedClosedSignals().has_value(); }},
        {"macro_calendar_date_2025-01-02", 1800,
         [&] { CacheService::cacheMacroCalendarEvents("date_2025-01-02", rows(1)); },
         [] { return CacheService::getCachedMacroCalendarEvents("date_2025-01-02").has_value(); }},
        {"trading_journal_day_u_2025-01-02", 300,
         [&] { CacheService::cacheTradingJournalDay("u", "2025-01-02", rows(1)); },
         [] { return CacheService::getCachedTradingJournalDay("u", "2025-01-02").has_value(); }},
        {"trading_journal_u_2025-01", 300, [&] { CacheService::cacheTradingJournalMonth("u", "2025-01", map); },
         [] { return CacheService::getCachedTradingJournalMonth("u", "2025-01").has_value(); }},
        {"trading_journal_day_screen_u_2025-01-02", 300,
         [&] { CacheService::cacheTradingJournalDayScreen("u", "2025-01-02", map); },
         [] { return CacheService::getCachedTradingJournalDayScreen("u", "2025-01-02").has_value(); }},
        {"quiz_leaderboard", 300, [&] { CacheService::cacheQuizLeaderboard(rows(5)); },
         [] { return CacheService::getCachedQuizLeaderboard().has_value(); }},
    };
    for (const Case &c : cases) {
        now = start;
        c.write();
        EXPECT_TRUE(prefs().contains("cache_" + c.key)) << c.key.toStdString();
        now = start + c.ttlSeconds * 1000;
        EXPECT_TRUE(c.readable()) << c.key.toStdString() << " at its time-to-live";
        now += 1;
        EXPECT_FALSE(c.readable()) << c.key.toStdString() << " after its time-to-live";
    }
}

TEST_F(CacheServiceTest, PayloadWithoutItsKeyReadsAsNothing) {
    CacheService::cacheData("quiz_leaderboard", QJsonObject{{"other", 1}});
    EXPECT_FALSE(CacheService::getCachedQuizLeaderboard().has_value());
}

TEST_F(CacheServiceTest, JournalInvalidationsRemoveTheirEntries) {
    CacheService::cacheTradingJournalDay("u", "2025-01-02", rows(1));
    CacheService::cacheTradingJournalDayScreen("u", "2025-01-02", {});
    CacheService::cacheTradingJournalMonth("u", "2025-01", {});
    CacheService::invalidateTradingJournalDay("u", "2025-01-02");
    EXPECT_FALSE(prefs().contains("cache_trading_journal_day_u_2025-01-02"));
    EXPECT_FALSE(prefs().contains("cache_trading_journal_day_screen_u_2025-01-02"));
    EXPECT_TRUE(prefs().contains("cache_trading_journal_u_2025-01"));
    CacheService::invalidateTradingJournalMonth("u", "2025-01");
    EXPECT_FALSE(prefs().contains("timestamp_trading_journal_u_2025-01"));
}

TEST_F(CacheServiceTest, SizeCountsOnlyTextUnderTheCachePrefix) {
    putRaw("a", 1048576, now);
    prefs().setString("cache_orphan", QString(524288, u'y'));
    prefs().setInt("cache_last_cleanup_timestamp", now);
    prefs().setString("unrelated", QString(1048576, u'z'));
    EXPECT_DOUBLE_EQ(CacheService::cacheSizeMb(), 1.5);
}

TEST_F(CacheServiceTest, FirstMaintenanceExpiresOldEntriesWhateverTheirOwnTimeToLive) {
    CacheService::cacheUserProfile("u", {}); // 6 h of its own
    putRaw("exactly", 10, start);
    prefs().setString("cache_orphan", "{}");
    now = start + 300'000;
    putRaw("fresh", 10, now);
    now = start + 300'001;
    prefs().setInt("timestamp_exactly", start + 1); // exactly 300 s old at maintenance
    LogCapture log;
    testing_support::runTask(CacheService::performMaintenance());
    EXPECT_EQ(log.lines(),
              (QStringList{"🧹 [CACHE] First cleanup - initializing...", "🧹 [CACHE] Starting cache maintenance...",
                           "✅ [CACHE] Cleaned up 2 expired cache entries", "✅ [CACHE] Cache maintenance complete"}));
    EXPECT_FALSE(prefs().contains("cache_user_profile_u"));
    EXPECT_TRUE(prefs().contains("cache_exactly"));
    EXPECT_TRUE(prefs().contains("cache_fresh"));
    EXPECT_FALSE(prefs().contains("cache_orphan")) << "a text without its time ages as the oldest";
    EXPECT_EQ(prefs().getInt("cache_last_cleanup_timestamp"), now);
}

TEST_F(CacheServiceTest, MaintenanceIsWeeklyUnlessTheCacheIsOverItsCap) {
    prefs().setInt("cache_last_cleanup_timestamp", start);
    putRaw("old", 10, start);
    now = start + 7 * dayMs; // exactly 7 days: not due
    {
        LogCapture log;
        testing_support::runTask(CacheService::performMaintenance());
        EXPECT_EQ(log.lines(), (QStringList{"✅ [CACHE] Skipping cleanup (last cleanup: 7 days ago, next in 0 days)",
                                            "✅ [CACHE] Cache maintenance skipped (not needed)"}));
        EXPECT_TRUE(prefs().contains("cache_old"));
    }
    now = start + 2 * dayMs + 5000;
    {
        LogCapture log;
        testing_support::runTask(CacheService::performMaintenance());
        EXPECT_EQ(log.lines().first(), "✅ [CACHE] Skipping cleanup (last cleanup: 2 days ago, next in 4 days)");
    }
    now = start + 7 * dayMs + 1;
    {
        LogCapture log;
        testing_support::runTask(CacheService::performMaintenance());
        EXPECT_EQ(log.lines().first(), "🧹 [CACHE] Weekly cleanup due (last cleanup: 7 days ago)");
        EXPECT_FALSE(prefs().contains("cache_old"));
        EXPECT_EQ(prefs().getInt("cache_last_cleanup_timestamp"), now);
    }
}

TEST_F(CacheServiceTest, ExactlyFiftyMegabytesForcesNothing) {
    prefs().setInt("cache_last_cleanup_timestamp", start);
    putRaw("big", 50 * 1048576, start - 1'000'000);
    now = start + dayMs;
    LogCapture log;
    testing_support::runTask(CacheService::performMaintenance());
    EXPECT_EQ(log.lines().last(), "✅ [CACHE] Cache maintenance skipped (not needed)");
    EXPECT_TRUE(prefs().contains("cache_big"));
}

TEST_F(CacheServiceTest, OverTheCapEvictsOldestFirstUntilFortyMegabytes) {
    // Recent entries (not expired) so that only the size pass removes anything.
    now = start;
    putRaw("e1", 6 * 1048576, now - 4000);
    putRaw("e2", 6 * 1048576, now - 3000);
    putRaw("e3", 6 * 1048576, now - 2000);
    putRaw("e4", 34 * 1048576, now - 1000);
    prefs().setString("cache_orphan", QString(1048576, u'o')); // counts, and ages as the oldest
    prefs().setInt("cache_last_cleanup_timestamp", now);
    LogCapture log;
    testing_support::runTask(CacheService::performMaintenance());
    // 53 MB -> the expiry pass removes the text without its time (52) -> e1 (46) -> e2 (40): stop,
    // e3 stays although older than e4.
    EXPECT_FALSE(prefs().contains("cache_orphan"));
    EXPECT_FALSE(prefs().contains("cache_e1"));
    EXPECT_FALSE(prefs().contains("cache_e2"));
    EXPECT_TRUE(prefs().contains("cache_e3"));
    EXPECT_TRUE(prefs().contains("cache_e4"));
    EXPECT_TRUE(log.contains("⚠️ [CACHE] Cache size (53.00MB) exceeds limit - forcing cleanup"));
    EXPECT_TRUE(log.contains("✅ [CACHE] Cleaned up 1 expired cache entries"));
    EXPECT_TRUE(log.contains("⚠️ [CACHE] Cache size (52.00MB) exceeds limit (50.0MB), cleaning up..."));
    EXPECT_TRUE(log.contains("✅ [CACHE] Removed 2 oldest cache entries. New size: 40.00MB"));
}

TEST_F(CacheServiceTest, MaintenanceGoesInSlicesWithTheEventLoopTurningBetweenThem) {
    // Over the cap as well, so that the size pass scans and evicts too.
    const int entries = 3 * CacheService::maintenanceSlice + 1;
    for (int i = 0; i < entries; ++i)
        putRaw(QString("old%1").arg(i, 4, 10, QLatin1Char('0')), 10, start - 1'000'000);
    const int big = 4 * CacheService::maintenanceSlice;
    for (int i = 0; i < big; ++i)
        putRaw(QString("big%1").arg(i, 4, 10, QLatin1Char('0')), 1048576 / 4, start - 1000 + i);
    QList<qsizetype> expiredLeft, bigLeft;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        expiredLeft.append(prefs().keysWithPrefix("cache_old").size());
        bigLeft.append(prefs().keysWithPrefix("cache_big").size());
    });
    turns.start();
    LogCapture log;
    testing_support::runTask(CacheService::performMaintenance());
    turns.stop();
    EXPECT_TRUE(prefs().keysWithPrefix("cache_old").isEmpty());
    // 64 MB of recent entries: the oldest go until 40 MB are left.
    EXPECT_EQ(prefs().keysWithPrefix("cache_big").size(), 160);
    EXPECT_FALSE(prefs().contains("cache_big0095"));
    EXPECT_TRUE(prefs().contains("cache_big0096"));
    EXPECT_TRUE(log.contains("✅ [CACHE] Removed 96 oldest cache entries. New size: 40.00MB"));
    // The loop turned while each pass was under way: some expired entries gone and some still there;
    // then some of the evicted ones gone and some still there.
    const auto midway = [](const QList<qsizetype> &left, qsizetype total, qsizetype end) {
        return std::any_of(left.begin(), left.end(), [&](qsizetype n) { return n < total && n > end; });
    };
    EXPECT_TRUE(midway(expiredLeft, entries, 0));
    EXPECT_TRUE(midway(bigLeft, big, 160));
}
