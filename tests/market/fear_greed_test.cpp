// The fear-and-greed readings: the lenient full record, the strict compact one, the bands, and
// the process-wide 10-minute cache against a scripted back end.

#include "features/market/fear_greed.h"

#include "core/clock.h"
#include "fake_http_server.h"
#include "supabase/supabase_client.h"

#include "l10n/s.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using testing_support::FakeHttpServer;
using testing_support::LogCapture;
using testing_support::runTask;

TEST(FearGreedIndex, ReadsNumbersAndTimesLeniently) {
    struct Case {
        QJsonValue value;
        int expected;
    } values[] = {
        {47.5, 48},
        {"47.5", 48},
        {-47.5, -48},
        {" 62 ", 62},
        {61, 61},
        {"abc", 0},
        {true, 0},
        {QJsonValue::Null, 0},
        {QJsonValue::Undefined, 0},
        {QJsonArray{1}, 0},
    };
    for (const Case &c : values) {
        SCOPED_TRACE(c.value.toVariant().toString().toStdString());
        EXPECT_EQ(FearGreedIndex::asInt(c.value), c.expected);
    }
    struct TimeCase {
        QJsonValue value;
        std::optional<QDateTime> expected;
    } times[] = {
        {"2025-03-01 14:05:00 UTC", QDateTime(QDate(2025, 3, 1), QTime(14, 5), Qt::UTC)},
        {"2025-03-01T15:05:00+01:00", QDateTime(QDate(2025, 3, 1), QTime(14, 5), Qt::UTC)},
        {"yesterday", std::nullopt},
        {12, std::nullopt},
        {QJsonValue::Null, std::nullopt},
    };
    for (const TimeCase &c : times) {
        SCOPED_TRACE(c.value.toVariant().toString().toStdString());
        const auto read = FearGreedIndex::asDate(c.value);
        EXPECT_EQ(read, c.expected);
        if (read)
            EXPECT_EQ(read->timeSpec(), Qt::UTC);
    }

    const FearGreedIndex index = FearGreedIndex::fromMap({{"previous_close", "40"},
                                                          {"one_week_ago", 30.4},
                                                          {"one_month_ago", 20},
                                                          {"one_year_ago", "x"},
                                                          {"last_updated", "2025-03-01 14:05:00 UTC"},
                                                          {"scraped_at", 5},
                                                          {"sentiment", "  Greed "}});
    EXPECT_EQ(index.currentValue, 0);
    EXPECT_EQ(index.previousClose, 40);
    EXPECT_EQ(index.oneWeekAgo, 30);
    EXPECT_EQ(index.oneYearAgo, 0);
    EXPECT_EQ(index.sentiment, "Greed");
    EXPECT_EQ(index.lastUpdated, QDateTime(QDate(2025, 3, 1), QTime(14, 5), Qt::UTC));
    // What makes the lenient reader refuse a row.
    EXPECT_THROW(FearGreedIndex::fromMap({{"sentiment", 5}}), std::invalid_argument);
    EXPECT_THROW(FearGreedIndex::fromMap({{"current_value", "NaN"}}), std::invalid_argument);
}

TEST(MarketSentiment, ReadsStrictly) {
    const QJsonObject good{{"id", "8c2e"},           {"scraped_at", "2025-03-01T14:06:00+00:00"},
                           {"current_value", 48},    {"previous_close", 45},
                           {"sentiment", "Neutral"}, {"last_updated", "2025-03-01 14:05:00 UTC"}};
    const MarketSentiment reading = MarketSentiment::fromMap(good);
    EXPECT_EQ(reading, (MarketSentiment{48, "Neutral", "2025-03-01 14:05:00 UTC"}));
    EXPECT_EQ(MarketSentiment::fromMap({}), (MarketSentiment{0, "", ""}));

    struct Case {
        const char *key;
        QJsonValue value;
    } refused[] = {
        {"current_value", 47.5}, {"current_value", "48"}, {"id", 5},
        {"last_updated", 0},     {"previous_close", 1.5}, {"one_year_ago", "7"},
        {"scraped_at", "later"}, {"scraped_at", 17},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.key);
        QJsonObject row = good;
        row.insert(c.key, c.value);
        EXPECT_THROW(MarketSentiment::fromMap(row), std::invalid_argument);
        // The full reading takes the same row.
        EXPECT_NO_THROW(FearGreedIndex::fromMap(row)) << c.key;
    }
    // Both readers refuse a sentiment that is not text.
    QJsonObject row = good;
    row.insert("sentiment", 1);
    EXPECT_THROW(MarketSentiment::fromMap(row), std::invalid_argument);
    EXPECT_THROW(FearGreedIndex::fromMap(row), std::invalid_argument);
}

TEST(FearGreedBands, BoundsColoursAndLabels) {
    struct Case {
        int value;
        FgCategory band;
        QRgb colour;
        const char *polish;
        const char *english;
    } cases[] = {
        {-3, FgCategory::extremeFear, 0xFFFF5C5C, "Ekstremalny strach", "Extreme Fear"},
        {25, FgCategory::extremeFear, 0xFFFF5C5C, "Ekstremalny strach", "Extreme Fear"},
        {26, FgCategory::fear, 0xFFFFB84D, "Strach", "Fear"},
        {44, FgCategory::fear, 0xFFFFB84D, "Strach", "Fear"},
        {45, FgCategory::neutral, 0xFF88C9F2, "Neutralny", "Neutral"},
        {55, FgCategory::neutral, 0xFF88C9F2, "Neutralny", "Neutral"},
        {56, FgCategory::greed, 0xFF2AD17B, "Chciwość", "Greed"},
        {74, FgCategory::greed, 0xFF2AD17B, "Chciwość", "Greed"},
        {75, FgCategory::extremeGreed, 0xFF00D46E, "Ekstremalna chciwość", "Extreme Greed"},
        {130, FgCategory::extremeGreed, 0xFF00D46E, "Ekstremalna chciwość", "Extreme Greed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(categoryFromValue(c.value), c.band);
        EXPECT_EQ(getCategoryColorFromValue(c.value).rgba(), c.colour);
        EXPECT_EQ(categoryLabel(c.band, S::forLanguage(u"pl")), QString::fromUtf8(c.polish));
        EXPECT_EQ(categoryLabel(c.band, S::forLanguage(u"en")), QString::fromUtf8(c.english));
    }
}

namespace {

// The cache over the process-wide client, pointed at a scripted back end whose answer the test
// chooses, with the clock in the test's hand.
class SentimentCache : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new FakeHttpServer;
        supabase::ClientOptions options;
        options.persistSession = false;
        runTask(supabase::SupabaseClient::initialize(server->url().toString(QUrl::StripTrailingSlash),
                                                     QStringLiteral("anon-key-for-tests"), options));
    }
    static void TearDownTestSuite() {
        supabase::SupabaseClient::dispose();
        delete server;
    }
    void SetUp() override {
        MarketSentimentCacheService::resetForTesting();
        Clock::setForTesting([this] { return nowMs; });
        server->setHandler([this](const FakeHttpServer::Request &r) {
            ++fetches;
            if (r.path() != QLatin1String("/rest/v1/fear_greed_index"))
                return FakeHttpServer::json(404, "{}");
            if (!value)
                return FakeHttpServer::json(406, R"({"code":"PGRST116","message":"0 rows"})");
            return FakeHttpServer::json(200, QJsonDocument(QJsonObject{{"id", "r1"},
                                                                       {"current_value", *value},
                                                                       {"sentiment", "Greed"},
                                                                       {"last_updated", "2025-03-01T14:05:00+00:00"},
                                                                       {"scraped_at", "2025-03-01T14:06:00+00:00"}})
                                                 .toJson(QJsonDocument::Compact));
        });
    }
    void TearDown() override {
        Clock::setForTesting(nullptr);
        MarketSentimentCacheService::resetForTesting();
    }
    std::optional<int> latest() {
        const auto reading = runTask(MarketSentimentCacheService::getLatest());
        return reading ? std::optional(reading->currentValue) : std::nullopt;
    }

    static inline FakeHttpServer *server = nullptr;
    qint64 nowMs = QDateTime(QDate(2025, 3, 1), QTime(15, 0), Qt::UTC).toMSecsSinceEpoch();
    std::optional<int> value = 60;
    int fetches = 0;
};

} // namespace

TEST_F(SentimentCache, ServesAReadingForTenWholeMinutes) {
    struct Step {
        const char *name;
        qint64 advanceMs;
        int backEndValue;
        int expected;
        int fetchesAfter;
    } steps[] = {
        {"first call fetches", 0, 60, 60, 1},
        {"9:59 later is fresh", 9 * 60000 + 59000, 61, 60, 1},
        {"10:00 after the fetch is stale", 1000, 62, 62, 2},
        // The clock moved back: a fetch time after now counts as fresh.
        {"clock moved back", -3600000, 63, 62, 2},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        nowMs += s.advanceMs;
        value = s.backEndValue;
        EXPECT_EQ(latest(), s.expected);
        EXPECT_EQ(fetches, s.fetchesAfter);
    }
}

TEST_F(SentimentCache, NoneIsStoredButNeverServed) {
    value.reset();
    LogCapture log;
    EXPECT_EQ(latest(), std::nullopt);
    EXPECT_TRUE(log.contains("❌ [SENTIMENT] Exception fetching market sentiment: "));
    EXPECT_TRUE(log.contains("❌ [SENTIMENT_CACHE] No data received from service"));
    // At once again: nothing is served from the cache.
    value = 55;
    EXPECT_EQ(latest(), 55);
    EXPECT_EQ(fetches, 2);
    // A failure after a reading was cached leaves a none in the cache: the next call asks again.
    nowMs += 11 * 60000;
    value.reset();
    EXPECT_EQ(latest(), std::nullopt);
    value = 40;
    EXPECT_EQ(latest(), 40);
    EXPECT_EQ(fetches, 4);
}

TEST_F(SentimentCache, AReadingTheStrictReaderRefusesIsNone) {
    server->setHandler([](const FakeHttpServer::Request &) {
        return FakeHttpServer::json(200, R"({"id":"r1","current_value":47.5,"scraped_at":"2025-03-01T14:06:00Z"})");
    });
    LogCapture log;
    EXPECT_EQ(runTask(MarketSentimentService::getLatestSentiment()), std::nullopt);
    EXPECT_TRUE(log.contains("✅ [SENTIMENT] Found market sentiment data: 47.5"));
    EXPECT_TRUE(log.contains("❌ [SENTIMENT] Exception fetching market sentiment: "));
}
