// The course progress store: the derived values of CourseProgress, the exact record text, the
// ranged key, how unreadable records read, and the summary with its count fetched from a scripted
// course-content service when none is stored.

#include "course_fake.h"

#include "core/preferences.h"
#include "services/course_progress_service.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace course_testing;
using testing_support::runTask;
using testing_support::TemporaryPreferences;

namespace {

const QString kMember = QStringLiteral("mem_42");

QString stored(const QString &key) {
    return Preferences::instance().getString(key).value_or(QStringLiteral("<none>"));
}

} // namespace

TEST(CourseProgress, WatchedAndCompletedFromIndexAndCount) {
    struct Case {
        int lastIndex, total, watched;
        bool completed;
    };
    // watched() is lastIndex + 1 held between 0 and the total: 5 of 13 gives 6, 20 of 13 gives 13,
    // and -1 gives 0. Completion also needs a positive total, so index 3 of 0 episodes counts as 0
    // watched and not completed.
    const Case cases[] = {{5, 13, 6, false},  {12, 13, 13, true}, {20, 13, 13, true},
                          {-1, 13, 0, false}, {-1, 0, 0, false},  {3, 0, 0, false}};
    for (const Case &c : cases) {
        const CourseProgress p{c.lastIndex, c.total};
        EXPECT_EQ(p.watched(), c.watched) << c.lastIndex << "/" << c.total;
        EXPECT_EQ(p.isCompleted(), c.completed) << c.lastIndex << "/" << c.total;
    }
}

TEST(CourseProgressStore, RecordsAreCompactJsonWithLastIndexFirst) {
    TemporaryPreferences prefs;
    // The empty third argument means no range, and the key then ends at the course id.
    const QString key = CourseProgressService::_key(kMember, kBasic, {});
    EXPECT_EQ(key, "progress|mem_42|" + kBasic);
    EXPECT_FALSE(CourseProgressService::getLastIndex(kMember, kBasic));
    EXPECT_TRUE(CourseProgressService::getCompleted(kMember, kBasic).isEmpty());

    // With no record yet, marking creates one and takes the marked index, 4, as lastIndex too.
    CourseProgressService::markCompleted(kMember, kBasic, 4);
    EXPECT_EQ(stored(key), R"({"lastIndex":4,"completed":[4]})");

    // Seeded by hand with a lastIndex of 7 that differs from the mark. Marking 4 must leave an
    // existing lastIndex alone and only add to the list; the second call shows that an index is
    // never listed twice.
    Preferences::instance().setString(key, R"({"lastIndex":7,"completed":[1]})");
    CourseProgressService::markCompleted(kMember, kBasic, 4);
    EXPECT_EQ(stored(key), R"({"lastIndex":7,"completed":[1,4]})");
    CourseProgressService::markCompleted(kMember, kBasic, 4);
    EXPECT_EQ(stored(key), R"({"lastIndex":7,"completed":[1,4]})");

    // Setting the index overwrites it even when it goes backwards, here from 7 to 2, and leaves
    // the completed list as it was.
    CourseProgressService::setLastIndex(kMember, kBasic, 2);
    EXPECT_EQ(stored(key), R"({"lastIndex":2,"completed":[1,4]})");
    EXPECT_EQ(CourseProgressService::getLastIndex(kMember, kBasic), 2);
    EXPECT_EQ(CourseProgressService::getCompleted(kMember, kBasic), QList<int>({1, 4}));
}

TEST(CourseProgressStore, ARangeHasARecordOfItsOwn) {
    TemporaryPreferences prefs;
    const EpisodeRange range{13, 16};
    EXPECT_EQ(range.key(), "r13-16");
    // The two writes use different indexes, 1 and 9. If the range were left out of the key, the
    // second write would replace the first and both reads below would give 9.
    CourseProgressService::setLastIndex(kMember, kBootcamp, 1, range);
    CourseProgressService::setLastIndex(kMember, kBootcamp, 9);
    EXPECT_EQ(stored("progress|mem_42|" + kBootcamp + "|r13-16"), R"({"lastIndex":1,"completed":[]})");
    EXPECT_EQ(CourseProgressService::getLastIndex(kMember, kBootcamp, range), 1);
    EXPECT_EQ(CourseProgressService::getLastIndex(kMember, kBootcamp), 9);
    // Keys hold "|" and ":" and outside ids as they are.
    CourseProgressService::setLastIndex("a|b:c/d", kBasic, 3);
    EXPECT_EQ(CourseProgressService::getLastIndex("a|b:c/d", kBasic), 3);
    // The shorter id is a prefix of the stored one. It must find nothing, because the whole id is
    // part of the key.
    EXPECT_FALSE(CourseProgressService::getLastIndex("a|b:c", kBasic));
}

TEST(CourseProgressStore, UnreadableRecordsReadAsAbsentAndAreReplacedByTheNextWrite) {
    TemporaryPreferences prefs;
    const QString key = CourseProgressService::_key(kMember, kBasic, {});
    // In order: an array at the top, text that is no JSON, a string among the indexes, a fraction
    // among them, and a list that is no array. The last three hold a valid lastIndex of 3, yet one
    // bad part makes the whole record unreadable.
    const char *unreadable[] = {"[1,2]", "not json", R"({"lastIndex":3,"completed":[1,"2"]})",
                                R"({"lastIndex":3,"completed":[1.5]})", R"({"lastIndex":3,"completed":"1"})"};
    for (const char *text : unreadable) {
        // Seeded on each pass, since the mark at the end of the previous pass left a readable
        // record behind.
        Preferences::instance().setString(key, QString::fromUtf8(text));
        EXPECT_FALSE(CourseProgressService::getLastIndex(kMember, kBasic)) << text;
        EXPECT_TRUE(CourseProgressService::getCompleted(kMember, kBasic).isEmpty()) << text;
        // The new record has lastIndex 2, not the 3 that some of the broken texts held: nothing is
        // carried over from an unreadable record.
        CourseProgressService::markCompleted(kMember, kBasic, 2);
        EXPECT_EQ(stored(key), R"({"lastIndex":2,"completed":[2]})") << text;
    }
    // A record without "lastIndex" keeps its completed list.
    Preferences::instance().setString(key, R"({"completed":[0,1]})");
    EXPECT_FALSE(CourseProgressService::getLastIndex(kMember, kBasic));
    EXPECT_EQ(CourseProgressService::getCompleted(kMember, kBasic), QList<int>({0, 1}));
}

TEST(CourseProgressSummary, StoredCountIsUsedAsItIs) {
    TemporaryPreferences prefs;
    EXPECT_EQ(CourseProgressService::lastIndexKey(kBasic), "course:" + kBasic + ":last_index");
    EXPECT_EQ(CourseProgressService::episodesCountKey(kBasic), "course:" + kBasic + ":episodes_count");
    // The summary is kept per course, without a member id, unlike the records above.
    CourseProgressService::saveProgress(kBasic, 5, 13);
    // No scripted service is set up in this test, so the count of 13 has to come from the store.
    const CourseProgress p = runTask(CourseProgressService::getProgress(kBasic));
    EXPECT_EQ(p.lastIndex, 5);
    EXPECT_EQ(p.totalEpisodes, 13);
    EXPECT_EQ(p.watched(), 6);
}

TEST(CourseProgressSummary, AMissingCountIsFetchedAndOnlyAPositiveOneStored) {
    TemporaryPreferences prefs;
    FakeCourseService service;
    // The environment is built from the service, so the service is declared first and, by the
    // reverse order of destruction, outlives it.
    CourseEnvironment env(CourseEnvironment::forService(service));
    ShortTiming timing;
    // Only the index is stored. The missing count is what makes getProgress ask the service.
    Preferences::instance().setInt(CourseProgressService::lastIndexKey(kBasic), 4);

    // A failed fetch still gives the stored index, with a total of 0. That 0 is not written: a
    // stored count is used as it is, so it would stop later calls from asking again.
    service.status = 500;
    CourseProgress p = runTask(CourseProgressService::getProgress(kBasic));
    EXPECT_EQ(p.lastIndex, 4);
    EXPECT_EQ(p.totalEpisodes, 0);
    EXPECT_FALSE(Preferences::instance().contains(CourseProgressService::episodesCountKey(kBasic)));

    service.status.reset();
    // An empty course is treated like a failure as far as storing goes. The next step also shows
    // that the empty answer is not held on to, as 13 episodes are then found.
    service.collections[kBasic] = QJsonArray{};
    EXPECT_EQ(runTask(CourseProgressService::getProgress(kBasic)).totalEpisodes, 0);
    EXPECT_FALSE(Preferences::instance().contains(CourseProgressService::episodesCountKey(kBasic)));

    service.collections[kBasic] = numbered(13);
    p = runTask(CourseProgressService::getProgress(kBasic));
    EXPECT_EQ(p.totalEpisodes, 13);
    EXPECT_EQ(Preferences::instance().getInt(CourseProgressService::episodesCountKey(kBasic)), 13);
    // From now on the stored count answers without a request.
    const int requests = service.requestCount();
    runTask(CourseProgressService::getProgress(kBasic));
    EXPECT_EQ(service.requestCount(), requests);
    // One request for each of the three calls above. The failed call therefore asked once and did
    // not repeat its request.
    EXPECT_EQ(requests, 3);
}
