// The course-content client against a scripted service on 127.0.0.1: the request it sends, the
// retry policy (three attempts with short injected waits), the failure descriptions, the
// episode-number look-up, the number bounds and the position range, and the 30-minute cache with
// the clock set by the test.

#include "course_fake.h"

#include "core/clock.h"
#include "services/course_content_client.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace course_testing;
using testing_support::LogCapture;
using testing_support::runTask;

namespace {

// An item without any number shows as -1, so a test can see that a filter kept it.
QList<int> numbersOf(const QList<QJsonObject> &items) {
    QList<int> numbers;
    for (const QJsonObject &i : items)
        numbers.append(CourseContentClient::_extractEpisodeNumber(i).value_or(-1));
    return numbers;
}

QStringList idsOf(const QList<QJsonObject> &items) {
    QStringList ids;
    for (const QJsonObject &i : items)
        ids.append(i.value("id").toString());
    return ids;
}

// Turns the fake's JSON array into the list form that the client's static filters take, so they
// can be tested without a request.
QList<QJsonObject> listOf(const QJsonArray &array) {
    QList<QJsonObject> list;
    for (const QJsonValue &v : array)
        list.append(v.toObject());
    return list;
}

// The episode cache, the clock, the timing and the environment are shared by the whole process, so
// each test starts with an empty cache and puts back what it replaced.
class CourseContentTest : public ::testing::Test {
protected:
    void SetUp() override { CourseContentClient::clearCacheForTesting(); }
    // A test's clock function may refer to a local variable of the test body, which is gone by
    // now, so it must not stay installed for the next test.
    void TearDown() override {
        CourseContentClient::clearCacheForTesting();
        Clock::setForTesting(nullptr);
    }
    // Runs the load to its end before returning. The default selection asks for the whole course,
    // which has a cache entry separate from a ranged one.
    CourseContentClient::Outcome load(const QString &collection, CourseContentClient::Selection selection = {}) {
        return runTask(CourseContentClient::loadEpisodes(collection, selection));
    }

    // The order of these members matters: env takes its address from the running service, and
    // destruction in reverse order resets the environment before the server goes.
    FakeCourseService service;
    CourseEnvironment env{CourseEnvironment::forService(service)};
    ShortTiming timing;
};

} // namespace

TEST_F(CourseContentTest, SendsOneBearerGetWithTheFieldListAndSortsByEpisodeNumber) {
    service.collections[kBasic] = QJsonArray{item("c", 3), item("a", 1), item("none", -1), item("b", 2)};
    const auto outcome = load(kBasic);
    ASSERT_TRUE(outcome.episodes) << outcome.error.toStdString();
    // An item without "numer-odcinka" sorts as 0, before episode 1.
    EXPECT_EQ(idsOf(*outcome.episodes), QStringList({"none", "a", "b", "c"}));
    // A success on the first attempt ends the loop, so no retry reaches the server.
    ASSERT_EQ(service.requestCount(), 1);
    const auto &request = service.server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Accept"), "application/json");
    // The service's own token stays on the server: the call carries the public key and the session.
    EXPECT_EQ(request.header("apikey"), kAnonKey.toUtf8());
    EXPECT_EQ(request.header("Authorization"), "Bearer " + kToken.toUtf8());
    // The field list is written out here because the fake compares the query with the client's own
    // constant and would accept a changed list.
    EXPECT_EQ(request.url.toString(QUrl::FullyEncoded),
              kFunction + "/v2/collections/" + kBasic +
                  "/items?fields=name,naglowek-podgladu,kod-video-2,numer-odcinka,opis-odcinka");
}

TEST_F(CourseContentTest, EqualNumbersKeepTheServicesOrder) {
    // Both pairs of equal numbers are interleaved, so only a stable sort gives y1 before w1 and x2
    // before z2.
    service.collections[kBasic] = QJsonArray{item("x2", 2), item("y1", 1), item("z2", 2), item("w1", 1)};
    const auto outcome = load(kBasic);
    ASSERT_TRUE(outcome.episodes);
    EXPECT_EQ(idsOf(*outcome.episodes), QStringList({"y1", "w1", "x2", "z2"}));
}

TEST_F(CourseContentTest, FailsAfterThreeAttemptsSpacedByTheRetryGapWithTheLastDescription) {
    // The headers are still valid, so the fake passes its own check and answers with the forced
    // status and the body "denied", which the client joins into its description.
    service.status = 401;
    LogCapture log;
    const auto outcome = load(kBasic);
    EXPECT_FALSE(outcome.episodes);
    EXPECT_EQ(outcome.error, "HTTP 401: denied");
    ASSERT_EQ(service.arrivals.size(), 3);
    // The injected gap is 60 ms; the limit of 55 leaves room for timer and millisecond rounding.
    EXPECT_GE(service.arrivals[1] - service.arrivals[0], 55);
    EXPECT_GE(service.arrivals[2] - service.arrivals[1], 55);
    EXPECT_TRUE(log.contains("❌ [COURSE] Fetch attempt 1 failed: HTTP 401: denied"));
    // The text reads 1 seconds although the wait here is 60 ms; the real spacing is checked
    // through the arrivals above.
    EXPECT_TRUE(log.contains("⏳ [COURSE] Waiting 1 seconds before retry 2"));
    EXPECT_TRUE(log.contains("❌ [COURSE] Final error after 3 attempts: HTTP 401: denied"));
    // The session token must not leak into any log line, including those that describe a refused
    // request.
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(kToken)) << line.toStdString();
}

TEST_F(CourseContentTest, EveryKindOfFailureCostsThreeAttempts) {
    // A script changes one thing on a working fake with three items, so the expected error has a
    // single cause. An env list replaces the service's address for cases that must fail before any
    // request is sent.
    struct Case {
        const char *name;
        std::function<void(FakeCourseService &)> script;
        QStringList env; // empty: the service's own
        const char *error;
        int requests;
    };
    // The oversized answer is valid JSON followed by 5 MB of spaces, so only the size limit can
    // reject it. The time-out case delays 1500 ms against an attempt limit of 400 ms.
    const QList<Case> cases = {
        {"not JSON", [](FakeCourseService &s) { s.raw = "<html>"; }, {}, "Invalid JSON", 3},
        {"no items", [](FakeCourseService &s) { s.raw = R"({"data":[]})"; }, {}, "no \"items\" array", 3},
        {"text episode number",
         [](FakeCourseService &s) { s.raw = R"({"items":[{"id":"a","fieldData":{"numer-odcinka":"5"}}]})"; },
         {},
         "\"numer-odcinka\" is not an integer",
         3},
        {"server error", [](FakeCourseService &s) { s.status = 500; }, {}, "HTTP 500: denied", 3},
        {"time-out", [](FakeCourseService &s) { s.delayMs = 1500; }, {}, "timed out after 400 ms", 3},
        {"answer over 4 MB",
         [](FakeCourseService &s) { s.raw = R"({"items":[]})" + QByteArray(5 * 1024 * 1024, ' '); },
         {},
         "the answer is larger than 4 MB",
         3},
        {"the server's refusal of the session",
         [](FakeCourseService &s) { s.memberToken = QStringLiteral("another-session"); },
         {},
         "HTTP 401: {\"code\":\"UNAUTHORIZED_INVALID_JWT_FORMAT\",\"message\":\"Invalid JWT\"}",
         3},
        {"functions off the back end's domain",
         [](FakeCourseService &) {},
         {"SUPABASE_FUNCTIONS_BASE=https://functions.example.com/functions/v1"},
         "course content service not configured",
         0},
        {"plain http off loopback",
         [](FakeCourseService &) {},
         {"SUPABASE_FUNCTIONS_BASE=http://courses.example.com/functions/v1"},
         "course content service not configured",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case starts its request count at zero and carries over no forced
        // status, body or delay.
        FakeCourseService fake;
        fake.collections[kBasic] = numbered(3);
        c.script(fake);
        QStringList lines = c.env.isEmpty() ? CourseEnvironment::forService(fake) : c.env;
        // This takes the place of the fixture's environment, and its destructor clears the
        // settings and the bearer without bringing the fixture's back. Code after the loop could
        // not rely on the fixture's service.
        CourseEnvironment scoped(lines);
        LogCapture log;
        const auto outcome = load(kBasic);
        EXPECT_FALSE(outcome.episodes);
        EXPECT_TRUE(outcome.error.contains(QString::fromUtf8(c.error))) << outcome.error.toStdString();
        EXPECT_EQ(fake.requestCount(), c.requests);
        // An unconfigured service sends 0 requests, yet the three attempts still run and are
        // logged.
        EXPECT_EQ(log.lines().filter("Fetch attempt").size(), 3);
    }
}

TEST_F(CourseContentTest, TheCountIsOneShortAttemptAndZeroOnAnyFailure) {
    service.collections[kBasic] = numbered(13);
    EXPECT_EQ(runTask(CourseContentClient::fetchEpisodesCount(kBasic)), 13);
    service.status = 500;
    EXPECT_EQ(runTask(CourseContentClient::fetchEpisodesCount(kBasic)), 0);
    // Two calls made two requests: the failure was not retried, and the earlier count of 13 was
    // not reused.
    EXPECT_EQ(service.requestsFor(kBasic), 2);
    // With the forced status gone, the delay alone makes the next call fail, as 1500 ms exceeds
    // the 400 ms allowed for a count.
    service.status.reset();
    service.delayMs = 1500;
    EXPECT_EQ(runTask(CourseContentClient::fetchEpisodesCount(kBasic)), 0);
    EXPECT_EQ(service.requestsFor(kBasic), 3);
}

TEST_F(CourseContentTest, CacheServesFor30MinutesAndAFailureNeverFallsBackToAStaleEntry) {
    qint64 now = 1'800'000'000'000;
    // The lambda reads now by reference, so adding to the variable moves the client's clock
    // without waiting.
    Clock::setForTesting([&now] { return now; });
    service.collections[kBasic] = numbered(3);
    ASSERT_TRUE(load(kBasic).episodes);
    ASSERT_EQ(service.requestCount(), 1);

    now += 29 * 60 * 1000;
    EXPECT_TRUE(load(kBasic).episodes);
    EXPECT_EQ(service.requestCount(), 1);

    // 29 + 1 minutes makes the entry exactly 30 minutes old, which already counts as stale.
    now += 60 * 1000; // 30 minutes old
    service.status = 500;
    const auto failed = load(kBasic);
    EXPECT_FALSE(failed.episodes);
    // One request from the first load plus three failed attempts.
    EXPECT_EQ(service.requestCount(), 4);
    // The stale entry is still there but still stale; a later success replaces it.
    EXPECT_FALSE(CourseContentClient::cachedEpisodes(kBasic, {}));
    service.status.reset();
    service.collections[kBasic] = numbered(5);
    ASSERT_EQ(load(kBasic).episodes->size(), 5);
    // The first entry would be 31 minutes old here, so a hit with five items shows that the new
    // load also renewed the time stamp.
    now += 60 * 1000;
    EXPECT_EQ(CourseContentClient::cachedEpisodes(kBasic, {})->size(), 5);
}

TEST_F(CourseContentTest, ARangedCourseHasItsOwnCacheEntry) {
    EXPECT_EQ(CourseContentClient::_cacheKey(kBootcamp, {}), "course_" + kBootcamp);
    EXPECT_EQ(CourseContentClient::_cacheKey(kBootcamp, "r13-16"), "course_" + kBootcamp + ":r13-16");
    service.collections[kBootcamp] = numbered(16);
    // The first two values bound the episode number, the range picks positions, and the text
    // becomes the cache key's suffix.
    CourseContentClient::Selection w4{13, 16, EpisodeRange{13, 16}, "r13-16"};
    EXPECT_EQ(load(kBootcamp, w4).episodes->size(), 4);
    EXPECT_EQ(load(kBootcamp).episodes->size(), 16);
    // The full load after the ranged one asks the server again; sharing an entry would have
    // returned 4 items instead of 16.
    EXPECT_EQ(service.requestCount(), 2);
}

TEST(CourseEpisodeNumber, LooksUpEpisodeOrderIndexAndNumberThenDigitsOfTheName) {
    struct Case {
        const char *name;
        QJsonObject item;
        std::optional<int> number;
    };
    // A value that is no whole number is skipped and the search goes on: "5a" gives way to 8, and
    // 2.5 to 4. Names come last and yield their first run of digits, so "Lekcja 12 z 20" gives 12.
    const Case cases[] = {
        {"episode before numer-odcinka", QJsonObject{{"fieldData", QJsonObject{{"numer-odcinka", 7}, {"episode", 3}}}},
         3},
        {"order as text", QJsonObject{{"fieldData", QJsonObject{{"order", "5"}}}}, 5},
        {"text that is not a whole number moves on",
         QJsonObject{{"fieldData", QJsonObject{{"order", "5a"}, {"numer-odcinka", 8}}}}, 8},
        {"a real moves on", QJsonObject{{"fieldData", QJsonObject{{"index", 2.5}, {"numer-odcinka", 4}}}}, 4},
        {"top level when fieldData has none", QJsonObject{{"index", 9}, {"fieldData", QJsonObject{}}}, 9},
        {"fieldData wins over top level", QJsonObject{{"episode", 1}, {"fieldData", QJsonObject{{"episode", 2}}}}, 2},
        {"digits in the name", QJsonObject{{"fieldData", QJsonObject{{"name", "Lekcja 12 z 20"}}}}, 12},
        {"top-level title", QJsonObject{{"title", "Part 4"}}, 4},
        {"top-level name", QJsonObject{{"name", "Ep 6"}}, 6},
        {"no digits", QJsonObject{{"fieldData", QJsonObject{{"name", "Wstęp"}}}}, std::nullopt},
        {"nothing", QJsonObject{}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CourseContentClient::_extractEpisodeNumber(c.item), c.number) << c.name;
}

TEST(CourseEpisodeSelection, BoundsAndRangeAsTheCourseIsOpened) {
    const QList<QJsonObject> twenty = listOf(numbered(20));
    // Bounds 13-16 by number; a numberless item stays.
    QList<QJsonObject> withNameless = twenty;
    withNameless.insert(0, QJsonObject{{"id", "intro"}, {"fieldData", QJsonObject{{"name", "Wstęp"}}}});
    EXPECT_EQ(numbersOf(CourseContentClient::_filterEpisodesByRange(withNameless, 13, 16)),
              QList<int>({-1, 13, 14, 15, 16}));
    // A missing bound leaves that side open, and the given bound is inclusive.
    EXPECT_EQ(numbersOf(CourseContentClient::_filterEpisodesByRange(twenty, std::nullopt, 2)), QList<int>({1, 2}));
    EXPECT_EQ(CourseContentClient::_filterEpisodesByRange(twenty, std::nullopt, std::nullopt).size(), 20);

    struct RangeCase {
        int size;
        QList<int> kept;
    };
    // Positions count from 1 and the range is clipped to the list: 14 items leave positions 13 and
    // 14, and 10 items leave none.
    for (const RangeCase &c : {RangeCase{20, {13, 14, 15, 16}}, RangeCase{14, {13, 14}}, RangeCase{10, {}}}) {
        const auto kept = CourseContentClient::_applyRange(listOf(numbered(c.size)), EpisodeRange{13, 16});
        EXPECT_EQ(numbersOf(kept), c.kept) << c.size << " items";
    }

    // Opened with both (the four-week bootcamp): numbered items by their numbers, numberless by position.
    const CourseContentClient::Selection both{13, 16, EpisodeRange{13, 16}, "r13-16"};
    // The number bounds alone cut twenty items to four. Taking positions 13 to 16 of those four
    // would leave nothing, so numbered items must not go through both steps in turn.
    EXPECT_EQ(numbersOf(CourseContentClient::select(twenty, both)), QList<int>({13, 14, 15, 16}));
    // "Wideo" holds no digits, so the number bounds cannot drop any of these items and only the
    // position range narrows them.
    QList<QJsonObject> nameless;
    for (int i = 0; i < 20; ++i)
        nameless.append(
            QJsonObject{{"id", QStringLiteral("n%1").arg(i + 1)}, {"fieldData", QJsonObject{{"name", "Wideo"}}}});
    EXPECT_EQ(idsOf(CourseContentClient::select(nameless, both)), QStringList({"n13", "n14", "n15", "n16"}));
}
