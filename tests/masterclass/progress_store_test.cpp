// The local progress store: lesson records, notes, homework ticks, the counts over modules, the
// pending mark and whose progress the store holds. No member is signed in here.

#include "fixture_course.h"

#include "core/clock.h"
#include "core/preferences.h"
#include "features/masterclass/services/masterclass_progress_service.h"

#include "test_support.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace masterclass_testing;
using Service = MasterclassProgressService;
using testing_support::runTask;

namespace {

class ProgressStore : public ::testing::Test {
protected:
    void SetUp() override {
        Service::syncDelayMs = 60000;
        now = QDateTime(QDate(2025, 3, 7), QTime(9, 30, 15, 250), Qt::LocalTime).toMSecsSinceEpoch();
        Clock::setForTesting([this] { return now; });
    }
    void TearDown() override {
        Service::cancelScheduledSyncs();
        Clock::setForTesting(nullptr);
        Service::syncDelayMs = 2000;
    }

    QJsonObject storedModule(const QString &moduleId) {
        return QJsonDocument::fromJson(prefs().getString("masterclass:progress:" + moduleId)->toUtf8()).object();
    }
    static Preferences &prefs() { return Preferences::instance(); }

    testing_support::TemporaryPreferences temporary;
    qint64 now = 0;
};

} // namespace

TEST_F(ProgressStore, AnUntouchedModuleReadsEmptyAndNothingIsPending) {
    const ModuleProgress progress = runTask(Service::getModuleProgress("fx_m1"));
    EXPECT_EQ(progress.moduleId, QStringLiteral("fx_m1"));
    EXPECT_TRUE(progress.lessonsProgress.isEmpty());
    EXPECT_EQ(progress.completedLessons(), 0);
    EXPECT_FALSE(runTask(Service::getLessonProgress("fx_m1", "fx_l1")).has_value());
    EXPECT_FALSE(runTask(Service::hasPendingSync()));
    EXPECT_EQ(runTask(Service::getOverallProgress({})), 0.0);
    const MasterclassModule empty = moduleOf("empty", 1, {});
    EXPECT_EQ(runTask(Service::getOverallProgress({&empty, &empty})), 0.0);
}

TEST_F(ProgressStore, OpeningCompletingAndQuizzesChangeOneRecordEach) {
    runTask(Service::updateLastViewed("fx_m1", "fx_l3"));
    auto record = runTask(Service::getLessonProgress("fx_m1", "fx_l3"));
    ASSERT_TRUE(record.has_value());
    EXPECT_FALSE(record->isCompleted);
    EXPECT_FALSE(record->completedAt.has_value());
    EXPECT_EQ(record->lastViewedAt, Clock::now());
    const QJsonObject lastViewed =
        QJsonDocument::fromJson(prefs().getString("masterclass:last_viewed")->toUtf8()).object();
    EXPECT_EQ(lastViewed.value("moduleId").toString(), QStringLiteral("fx_m1"));
    EXPECT_EQ(lastViewed.value("lessonId").toString(), QStringLiteral("fx_l3"));
    EXPECT_EQ(lastViewed.value("timestamp").toString(), QStringLiteral("2025-03-07T09:30:15.250"));
    EXPECT_TRUE(runTask(Service::hasPendingSync()));

    // Local times with fractional seconds and no zone.
    const QJsonObject stored = storedModule("fx_m1").value("lessonsProgress").toObject().value("fx_l3").toObject();
    EXPECT_EQ(stored.value("lastViewedAt").toString(), QStringLiteral("2025-03-07T09:30:15.250"));
    EXPECT_TRUE(stored.value("completedAt").isNull());
    EXPECT_TRUE(stored.value("quizScore").isNull());

    runTask(Service::markLessonCompleted("fx_m1", "fx_l3"));
    now += 60000;
    runTask(Service::markLessonCompleted("fx_m1", "fx_l3"));
    record = runTask(Service::getLessonProgress("fx_m1", "fx_l3"));
    EXPECT_TRUE(record->isCompleted);
    EXPECT_EQ(record->completedAt, Clock::now()) << "the latest completion's time";

    runTask(Service::saveQuizResult("fx_m1", "fx_l3", 83, true));
    runTask(Service::saveQuizResult("fx_m1", "fx_l3", 50, false));
    record = runTask(Service::getLessonProgress("fx_m1", "fx_l3"));
    EXPECT_TRUE(record->isCompleted) << "a failed retry leaves the lesson completed";
    EXPECT_FALSE(record->quizPassed);
    EXPECT_EQ(record->quizScore, 50);

    // Other lessons of the module keep their records.
    runTask(Service::updateLastViewed("fx_m1", "fx_l1"));
    EXPECT_EQ(runTask(Service::getModuleProgress("fx_m1")).lessonsProgress.keys(), (QList<QString>{"fx_l1", "fx_l3"}));
}

TEST_F(ProgressStore, AnUnreadableModuleRecordStartsAfresh) {
    for (const char *broken :
         {"not json", "[1,2]", R"({"moduleId":7})",
          R"({"moduleId":"fx_m1","lessonsProgress":{"fx_l1":{"isCompleted":true}}})",
          R"({"moduleId":"fx_m1","lessonsProgress":{"fx_l1":{"lessonId":"fx_l1","lastViewedAt":"yesterday"}}})"}) {
        prefs().setString("masterclass:progress:fx_m1", QString::fromUtf8(broken));
        testing_support::LogCapture log;
        const ModuleProgress progress = runTask(Service::getModuleProgress("fx_m1"));
        EXPECT_TRUE(progress.lessonsProgress.isEmpty()) << broken;
        EXPECT_EQ(progress.moduleId, QStringLiteral("fx_m1"));
        ASSERT_EQ(log.lines().size(), 1) << broken;
        EXPECT_TRUE(log.lines().first().startsWith("[MasterclassProgress] Error parsing progress: ")) << broken;
    }
    runTask(Service::markLessonCompleted("fx_m1", "fx_l2"));
    EXPECT_EQ(storedModule("fx_m1").value("lessonsProgress").toObject().keys(), QStringList{"fx_l2"});
}

TEST_F(ProgressStore, LessonRecordsReadLenientlyOnlyWhereTheFormAllows) {
    const LessonProgress bare = LessonProgress::fromJson({{"lessonId", "a"}, {"isCompleted", QJsonValue()}});
    EXPECT_EQ(bare, LessonProgress{"a"});
    const LessonProgress zoned =
        LessonProgress::fromJson({{"lessonId", "a"}, {"lastViewedAt", "2025-03-07T08:00:00Z"}});
    EXPECT_EQ(zoned.lastViewedAt, QDateTime(QDate(2025, 3, 7), QTime(8, 0), Qt::UTC));
    const QJsonObject refused[] = {
        {{"lessonId", 1}},
        {{"lessonId", "a"}, {"quizScore", 3.5}},
        {{"lessonId", "a"}, {"quizPassed", "yes"}},
        {{"lessonId", "a"}, {"completedAt", 1700000000}},
        {{"lessonId", "a"}, {"completedAt", "not a time"}},
    };
    for (const QJsonObject &json : refused)
        EXPECT_THROW(LessonProgress::fromJson(json), std::invalid_argument) << QJsonDocument(json).toJson().constData();

    LessonProgress full{"a", true, true, 90, Clock::now(), Clock::now()};
    EXPECT_EQ(LessonProgress::fromJson(full.toJson()), full);
}

TEST_F(ProgressStore, NotesAreKeptAsTypedAndBlankOnesRemoved) {
    runTask(Service::saveLessonNotes("fx_l1", "  ważna uwaga \n"));
    EXPECT_EQ(runTask(Service::getLessonNotes("fx_l1")), QStringLiteral("  ważna uwaga \n"));
    for (const char *blank : {"", "   ", " \t\n "}) {
        runTask(Service::saveLessonNotes("fx_l1", "x"));
        runTask(Service::saveLessonNotes("fx_l1", QString::fromUtf8(blank)));
        EXPECT_FALSE(runTask(Service::getLessonNotes("fx_l1")).has_value()) << '"' << blank << '"';
        EXPECT_FALSE(prefs().contains("masterclass:notes:fx_l1"));
    }
    EXPECT_TRUE(runTask(Service::hasPendingSync()));
}

TEST_F(ProgressStore, HomeworkTicksArePaddedAndTruncated) {
    runTask(Service::toggleHomeworkTask("fx_l2", 3, true));
    EXPECT_EQ(prefs().getString("masterclass:homework:fx_l2"), QStringLiteral("[false,false,false,true]"));
    runTask(Service::toggleHomeworkTask("fx_l2", 3, true));
    runTask(Service::toggleHomeworkTask("fx_l2", 0, true));
    EXPECT_EQ(prefs().getString("masterclass:homework:fx_l2"), QStringLiteral("[true,false,false,true]"))
        << "a tick is set, not inverted";

    const struct {
        std::optional<QString> stored;
        int count;
        QList<bool> expected;
    } cases[] = {
        {std::nullopt, 3, {false, false, false}},
        {"[true]", 3, {true, false, false}},
        {"[true,true,true,true]", 2, {true, true}},
        {"[true,false]", 0, {}},
        {"not json", 2, {false, false}},
        {"[true,1]", 2, {false, false}},
        {R"({"0":true})", 1, {false}},
    };
    for (const auto &c : cases) {
        if (c.stored)
            prefs().setString("masterclass:homework:hw", *c.stored);
        else
            prefs().remove("masterclass:homework:hw");
        EXPECT_EQ(runTask(Service::getHomeworkStatus("hw", c.count)), c.expected)
            << c.stored.value_or("none").toStdString();
    }
    // Ticking an unreadable value starts from an empty list.
    prefs().setString("masterclass:homework:hw", "oops");
    runTask(Service::toggleHomeworkTask("hw", 1, true));
    EXPECT_EQ(prefs().getString("masterclass:homework:hw"), QStringLiteral("[false,true]"));
    EXPECT_THROW(runTask(Service::toggleHomeworkTask("hw", -1, true)), std::invalid_argument);
}

TEST_F(ProgressStore, CountsTakeOnlyLessonsTheModuleHolds) {
    // A record of a lesson that left the module stays in the record but counts for nothing.
    ModuleProgress stale{"fx_m2", {}};
    stale.lessonsProgress.insert("fx_l4", LessonProgress{"fx_l4", true});
    stale.lessonsProgress.insert("gone_1", LessonProgress{"gone_1", true});
    stale.lessonsProgress.insert("gone_2", LessonProgress{"gone_2", true});
    runTask(Service::saveModuleProgress(stale));
    runTask(Service::markLessonCompleted("fx_m3", "fx_l6"));
    runTask(Service::updateLastViewed("fx_m1", "fx_l1"));

    const ModuleProgress read = runTask(Service::getModuleProgress("fx_m2"));
    EXPECT_EQ(read.lessonsProgress.size(), 3);
    EXPECT_EQ(read.completedLessons(), 3);
    EXPECT_EQ(read.completedLessonsIn(*fixtureCourse()[1]), 1);
    EXPECT_EQ(runTask(Service::getCompletedLessonsCount(fixtureCourse())), 2);
    EXPECT_DOUBLE_EQ(runTask(Service::getOverallProgress(fixtureCourse())), 2.0 / 6.0);
}

TEST_F(ProgressStore, TheStoreBelongsToOneMemberAtATime) {
    prefs().setString("unrelated", "stays");
    runTask(Service::saveLessonNotes("fx_l1", "A's note"));
    runTask(Service::markLessonCompleted("fx_m1", "fx_l1"));
    runTask(Service::toggleHomeworkTask("fx_l2", 0, true));
    const QStringList written = prefs().keysWithPrefix("masterclass:");
    // An unmarked store is adopted as it is.
    Service::claimFor("user-a");
    EXPECT_TRUE(prefs().contains("masterclass:notes:fx_l1"));
    EXPECT_EQ(prefs().getString("masterclass:owner"), QStringLiteral("user-a"));
    Service::claimFor("user-a");
    for (const QString &key : written)
        EXPECT_TRUE(prefs().contains(key)) << key.toStdString();

    Service::claimFor("user-b");
    EXPECT_EQ(prefs().keysWithPrefix("masterclass:"), QStringList{"masterclass:owner"});
    EXPECT_EQ(prefs().getString("masterclass:owner"), QStringLiteral("user-b"));
    EXPECT_EQ(prefs().getString("unrelated"), QStringLiteral("stays"));
}

TEST_F(ProgressStore, NobodySignedInSeesNothingOfTheMemberWhoSignedOutAndAReadDeletesNothing) {
    runTask(Service::saveLessonNotes("fx_l1", "A's note"));
    runTask(Service::markLessonCompleted("fx_m1", "fx_l1"));
    Service::claimFor("user-a"); // as a sign-in of A leaves it
    prefs().setString("unrelated", "stays");
    const QStringList written = prefs().keysWithPrefix("masterclass:");

    // Signed out (nobody here is signed in): the landing and module reads find nothing of A's and
    // leave A's unsynchronised store where it is.
    EXPECT_EQ(runTask(Service::getCompletedLessonsCount(fixtureCourse())), 0);
    EXPECT_EQ(runTask(Service::getLessonNotes("fx_l1")), std::nullopt);
    EXPECT_TRUE(runTask(Service::getModuleProgress("fx_m1")).lessonsProgress.isEmpty());
    EXPECT_FALSE(runTask(Service::hasPendingSync()));
    EXPECT_TRUE(Service::refusedRecords().isEmpty());
    EXPECT_EQ(prefs().keysWithPrefix("masterclass:"), written) << "a read deletes nothing";
    EXPECT_EQ(prefs().getString("unrelated"), QStringLiteral("stays"));

    // A visitor's own notes stay theirs until someone signs in; A's store waits for A meanwhile.
    runTask(Service::saveLessonNotes("fx_l2", "visitor's note"));
    EXPECT_EQ(runTask(Service::getLessonNotes("fx_l2")), QStringLiteral("visitor's note"));
    EXPECT_EQ(runTask(Service::getLessonNotes("fx_l1")), std::nullopt);
    EXPECT_EQ(prefs().getString("masterclass-kept:user-a:notes:fx_l1"), QStringLiteral("A's note"));

    // A's next sign-in brings A's progress back, to be pushed.
    Service::claimFor("user-a");
    EXPECT_EQ(prefs().getString("masterclass:notes:fx_l1"), QStringLiteral("A's note"));
    EXPECT_EQ(prefs().getBool("masterclass:pending_sync"), true);
    EXPECT_TRUE(storedModule("fx_m1").value("lessonsProgress").toObject().contains("fx_l1"));
    EXPECT_TRUE(prefs().keysWithPrefix("masterclass-kept:").isEmpty());
}

// Signing out with the back end away leaves the member's unsynchronised progress on the device,
// under their account alone, until their next sign-in; what the server holds already is removed.
TEST_F(ProgressStore, SigningOutKeepsWhatTheServerMayNotHoldForThatMemberAlone) {
    const struct {
        const char *name;
        bool pending;
        bool refused;
        bool kept;
    } cases[] = {
        {"changes waiting", true, false, true},
        {"a record the server refused", false, true, true},
        {"all on the server", false, false, false},
    };
    for (const auto &c : cases) {
        for (const QString &key : prefs().keys())
            prefs().remove(key);
        runTask(Service::saveLessonNotes("fx_l1", "A's note"));
        runTask(Service::toggleHomeworkTask("fx_l2", 0, true));
        Service::claimFor("user-a");
        prefs().setBool("masterclass:pending_sync", c.pending);
        if (c.refused)
            prefs().setString(
                "masterclass:refused",
                R"([{"part":"notes","lessonId":"fx_l1","reason":"the note of lesson fx_l1 is too long"}])");
        prefs().setString("unrelated", "stays");
        runTask(Service::clearAtSignOut(50));
        EXPECT_TRUE(prefs().keysWithPrefix("masterclass:").isEmpty()) << c.name;
        EXPECT_EQ(prefs().getString("unrelated"), QStringLiteral("stays")) << c.name;
        EXPECT_EQ(prefs().getString("masterclass-kept:user-a:notes:fx_l1").has_value(), c.kept) << c.name;

        // Another member on the device neither sees nor removes it.
        Service::claimFor("user-b");
        EXPECT_FALSE(prefs().contains("masterclass:notes:fx_l1")) << c.name;
        runTask(Service::clearAtSignOut(50));
        EXPECT_EQ(prefs().getString("masterclass-kept:user-a:homework:fx_l2").has_value(), c.kept) << c.name;

        Service::claimFor("user-a");
        EXPECT_EQ(prefs().getString("masterclass:notes:fx_l1").has_value(), c.kept) << c.name;
        EXPECT_EQ(prefs().getString("masterclass:homework:fx_l2").has_value(), c.kept) << c.name;
        EXPECT_EQ(prefs().getBool("masterclass:pending_sync").value_or(false), c.kept) << c.name;
        EXPECT_TRUE(prefs().keysWithPrefix("masterclass-kept:").isEmpty()) << c.name;
    }
}
