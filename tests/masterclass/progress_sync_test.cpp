// The synchronisation's steps without a back end: the merge rule, the lenient row reader, the
// local snapshot and how a merged snapshot is regrouped into module records.

#include "fixture_course.h"

#include "core/preferences.h"
#include "features/masterclass/services/masterclass_progress_service.h"

#include "test_support.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace masterclass_testing;
using Service = MasterclassProgressService;
using testing_support::runTask;

namespace {

QJsonObject lesson(const QString &id, std::optional<QString> viewed, bool completed = false, bool passed = false,
                   std::optional<int> score = {}) {
    return LessonProgress{
        id,    completed,    passed,
        score, std::nullopt, viewed ? std::optional(QDateTime::fromString(*viewed, Qt::ISODateWithMs)) : std::nullopt}
        .toJson();
}

MasterclassSnapshot withLessons(QList<std::pair<QString, QJsonObject>> lessons) {
    MasterclassSnapshot snapshot;
    snapshot.lessonsProgress = std::move(lessons);
    return snapshot;
}

QStringList ids(const MasterclassSnapshot &snapshot) {
    QStringList list;
    for (const auto &entry : snapshot.lessonsProgress)
        list.append(entry.first);
    return list;
}

QJsonObject stored(const QString &key) {
    return QJsonDocument::fromJson(Preferences::instance().getString(key).value_or(QString()).toUtf8()).object();
}

const QString kEarly = QStringLiteral("2025-03-01T10:00:00.000");
const QString kLate = QStringLiteral("2025-03-02T10:00:00.000");

} // namespace

TEST(ProgressMerge, EachLessonTakesTheLaterSideAndKeepsCompletionFromEither) {
    const struct {
        const char *name;
        QJsonObject local, cloud;
        bool takesLocal;
        bool completed, passed;
    } cases[] = {
        {"local later", lesson("l", kLate, false, false, 40), lesson("l", kEarly, false, false, 90), true, false,
         false},
        {"cloud later", lesson("l", kEarly, false, false, 40), lesson("l", kLate, false, false, 90), false, false,
         false},
        {"equal times go to the cloud", lesson("l", kLate, true, true, 40), lesson("l", kLate, false, false, 90), false,
         true, true},
        {"local without a time loses", lesson("l", std::nullopt, false, false, 40),
         lesson("l", kEarly, false, false, 90), false, false, false},
        {"completed elsewhere, opened later here", lesson("l", kLate, false, false, 40),
         lesson("l", kEarly, true, true, 90), true, true, true},
        {"an unreadable time counts as 1970",
         [] {
             QJsonObject o = lesson("l", std::nullopt, false, false, 40);
             o.insert("lastViewedAt", "someday");
             return o;
         }(),
         lesson("l", "1970-01-02T00:00:00.000", false, false, 90), false, false, false},
    };
    for (const auto &c : cases) {
        const MasterclassSnapshot merged =
            Service::_mergeProgress(withLessons({{"l", c.local}}), withLessons({{"l", c.cloud}}));
        ASSERT_EQ(merged.lessonsProgress.size(), 1) << c.name;
        const QJsonObject &result = merged.lessonsProgress.first().second;
        EXPECT_EQ(result.value("quizScore").toInt(), c.takesLocal ? 40 : 90) << c.name;
        EXPECT_EQ(result.value("lastViewedAt"), (c.takesLocal ? c.local : c.cloud).value("lastViewedAt")) << c.name;
        EXPECT_EQ(result.value("isCompleted").toBool(), c.completed) << c.name;
        EXPECT_EQ(result.value("quizPassed").toBool(), c.passed) << c.name;
    }
}

TEST(ProgressMerge, LocalIdsComeFirstThenCloudOnlyOnesAndMapsLayLocalOverCloud) {
    MasterclassSnapshot local = withLessons({{"b", lesson("b", kLate)}, {"a", lesson("a", kLate)}});
    local.notes = {{"a", "local a"}, {"c", "local c"}};
    local.homework = {{"a", QJsonArray{true}}};
    local.lastViewedLessonId = "b";
    MasterclassSnapshot cloud = withLessons({{"z", lesson("z", kEarly)}, {"a", lesson("a", kEarly)}});
    cloud.notes = {{"a", "cloud a"}, {"d", "cloud d"}};
    cloud.homework = {{"a", QJsonArray{false, true, true}}, {"d", QJsonArray{true}}};
    cloud.lastViewedModuleId = "m_cloud";
    cloud.lastViewedLessonId = "z";

    const MasterclassSnapshot merged = Service::_mergeProgress(local, cloud);
    EXPECT_EQ(ids(merged), (QStringList{"b", "a", "z"}));
    EXPECT_EQ(merged.notes, (QMap<QString, QString>{{"a", "local a"}, {"c", "local c"}, {"d", "cloud d"}}));
    // Whole arrays, not tick by tick.
    EXPECT_EQ(merged.homework.value("a"), QJsonArray{true});
    EXPECT_EQ(merged.homework.value("d"), QJsonArray{true});
    EXPECT_EQ(merged.lastViewedModuleId, QStringLiteral("m_cloud"));
    EXPECT_EQ(merged.lastViewedLessonId, QStringLiteral("b"));
}

// Each note carries the time of its last edit; emptying is an edit, so it is not undone by an
// older copy on either side.
TEST(ProgressMerge, TheLaterNoteEditWinsAndAnEmptiedNoteStaysEmpty) {
    const QString t1 = QStringLiteral("2025-03-01T10:00:00.000Z");
    const QString t2 = QStringLiteral("2025-03-02T10:00:00.000Z");
    using Side = std::pair<std::optional<QString>, std::optional<QString>>; // the note and its edit time
    const struct {
        const char *name;
        Side local, cloud, merged;
    } cases[] = {
        {"emptied here after the cloud's copy", {std::nullopt, t2}, {"old", t1}, {std::nullopt, t2}},
        {"emptied elsewhere after this copy", {"mine", t1}, {std::nullopt, t2}, {std::nullopt, t2}},
        {"edited elsewhere later", {"mine", t1}, {"theirs", t2}, {"theirs", t2}},
        {"edited here later", {"mine", t2}, {"theirs", t1}, {"mine", t2}},
        {"written again after emptying elsewhere", {"again", t2}, {std::nullopt, t1}, {"again", t2}},
        {"equal times keep this device's", {"mine", t1}, {"theirs", t1}, {"mine", t1}},
        {"no times on either side: this device's", {"mine", {}}, {"theirs", {}}, {"mine", {}}},
        {"a note from before edit times loses to a timed one", {"mine", {}}, {"theirs", t1}, {"theirs", t1}},
        {"only in the cloud", {{}, {}}, {"theirs", t1}, {"theirs", t1}},
        {"only emptied in the cloud", {{}, {}}, {std::nullopt, t1}, {std::nullopt, t1}},
    };
    const auto snapshotOf = [](const Side &side) {
        MasterclassSnapshot snapshot;
        if (side.first)
            snapshot.notes.insert("l", *side.first);
        if (side.second)
            snapshot.noteEditedAt.insert("l", *side.second);
        return snapshot;
    };
    for (const auto &c : cases) {
        const MasterclassSnapshot merged = Service::_mergeProgress(snapshotOf(c.local), snapshotOf(c.cloud));
        EXPECT_EQ(merged.notes.contains("l") ? std::optional(merged.notes.value("l")) : std::nullopt, c.merged.first)
            << c.name;
        EXPECT_EQ(merged.noteEditedAt.contains("l") ? std::optional(merged.noteEditedAt.value("l")) : std::nullopt,
                  c.merged.second)
            << c.name;
    }
}

TEST(ProgressRow, AnEmptiedNoteIsReadWithItsTimeAndRemovesTheLocalCopy) {
    testing_support::TemporaryPreferences temporary;
    const MasterclassSnapshot cloud = Service::snapshotFromRow(
        {{"notes", QJsonObject{{"l1", ""}, {"l2", "kept"}, {"l3", ""}}},
         {"note_times", QJsonObject{{"l1", "2025-03-02T10:00:00.000Z"}, {"l2", "2025-03-01T10:00:00.000Z"}}}});
    EXPECT_EQ(cloud.notes, (QMap<QString, QString>{{"l2", "kept"}}));
    EXPECT_EQ(cloud.noteEditedAt.keys(), (QStringList{"l1", "l2"})) << "a blank note without a time is no note";

    Preferences &prefs = Preferences::instance();
    prefs.setString("masterclass:notes:l1", "written before it was emptied elsewhere");
    prefs.setString("masterclass:note_edited:l1", "2025-03-01T09:00:00.000Z");
    Service::_saveAllLocalData(Service::_mergeProgress(Service::_getAllLocalData(), cloud));
    EXPECT_FALSE(prefs.contains("masterclass:notes:l1"));
    EXPECT_EQ(prefs.getString("masterclass:note_edited:l1"), QStringLiteral("2025-03-02T10:00:00.000Z"));
    EXPECT_EQ(prefs.getString("masterclass:notes:l2"), QStringLiteral("kept"));
    const MasterclassSnapshot local = Service::_getAllLocalData();
    EXPECT_FALSE(local.notes.contains("l1"));
    EXPECT_TRUE(local.noteEditedAt.contains("l1")) << "the emptying travels on with its time";
}

TEST(ProgressRow, AMalformedRowIsReadAsFarAsItIsSound) {
    testing_support::LogCapture log;
    QJsonObject badTime = lesson("l3", kEarly);
    badTime.insert("lastViewedAt", 12);
    const QJsonObject row{
        {"user_id", "u"},
        {"lessons_progress",
         QJsonObject{{"l1", lesson("l1", kEarly, true)}, {"l2", "done"}, {"l3", badTime}, {"l4", QJsonValue()}}},
        {"notes", QJsonObject{{"l1", "note"}, {"l2", 5}, {"l3", "   "}}},
        {"homework", QJsonObject{{"l1", QJsonArray{true, false}}, {"l2", "[true]"}, {"l3", QJsonArray{1}}}},
        {"last_viewed_module_id", "m1"},
        {"last_viewed_lesson_id", QJsonValue()},
    };
    const MasterclassSnapshot snapshot = Service::snapshotFromRow(row);
    EXPECT_EQ(ids(snapshot), QStringList{"l1"});
    EXPECT_TRUE(snapshot.lessonsProgress.first().second.value("isCompleted").toBool());
    EXPECT_EQ(snapshot.notes, (QMap<QString, QString>{{"l1", "note"}}));
    EXPECT_EQ(snapshot.homework.keys(), QStringList{"l1"});
    EXPECT_EQ(snapshot.lastViewedModuleId, QStringLiteral("m1"));
    EXPECT_FALSE(snapshot.lastViewedLessonId.has_value());
    EXPECT_GE(log.lines().size(), 5);

    // Map columns of the wrong kind read as empty rather than failing the synchronisation.
    const MasterclassSnapshot odd =
        Service::snapshotFromRow({{"lessons_progress", QJsonArray{1}}, {"notes", "text"}, {"homework", QJsonValue()}});
    EXPECT_TRUE(odd.lessonsProgress.isEmpty());
    EXPECT_TRUE(odd.notes.isEmpty());
    EXPECT_TRUE(odd.homework.isEmpty());
}

TEST(ProgressLocal, SavingRegroupsLessonsByModuleAndLeavesTheRestAlone) {
    testing_support::TemporaryPreferences temporary;
    FixtureCourse course;
    Preferences &prefs = Preferences::instance();
    prefs.setString("masterclass:progress:fx_m3",
                    R"({"moduleId":"fx_m3","lessonsProgress":{"fx_l6":{"lessonId":"fx_l6","isCompleted":true}}})");
    prefs.setString("masterclass:notes:fx_l6", "kept");
    // A record kept under the wrong module is read like any other.
    prefs.setString("masterclass:progress:fx_m2",
                    QString::fromUtf8(
                        QJsonDocument(QJsonObject{{"moduleId", "fx_m2"},
                                                  {"lessonsProgress", QJsonObject{{"fx_l1", lesson("fx_l1", kEarly)}}}})
                            .toJson(QJsonDocument::Compact)));

    MasterclassSnapshot snapshot = withLessons({{"fx_l1", lesson("fx_l1", kLate, true)},
                                                {"fx_l4", lesson("fx_l4", kLate)},
                                                {"retired_lesson", lesson("retired_lesson", kLate, true)}});
    snapshot.notes = {{"fx_l1", "note"}};
    snapshot.homework = {{"fx_l2", QJsonArray{true, false, true}}};
    Service::_saveAllLocalData(snapshot);

    EXPECT_EQ(Service::_extractModuleId("fx_l5"), QStringLiteral("fx_m2"));
    EXPECT_EQ(Service::_extractModuleId("retired_lesson"), QStringLiteral("unknown"));
    EXPECT_EQ(stored("masterclass:progress:fx_m1").value("lessonsProgress").toObject().keys(), QStringList{"fx_l1"});
    EXPECT_EQ(stored("masterclass:progress:fx_m2").value("lessonsProgress").toObject().keys(), QStringList{"fx_l4"});
    EXPECT_EQ(stored("masterclass:progress:unknown").value("moduleId").toString(), QStringLiteral("unknown"));
    EXPECT_EQ(stored("masterclass:progress:unknown").value("lessonsProgress").toObject().keys(),
              QStringList{"retired_lesson"});
    EXPECT_TRUE(stored("masterclass:progress:fx_m3").value("lessonsProgress").toObject().contains("fx_l6"));
    EXPECT_EQ(prefs.getString("masterclass:notes:fx_l6"), QStringLiteral("kept"));
    EXPECT_EQ(prefs.getString("masterclass:homework:fx_l2"), QStringLiteral("[true,false,true]"));
    EXPECT_FALSE(prefs.contains("masterclass:last_viewed")) << "no module id, nothing to write";

    // Read back, the store gives what was saved, "unknown" included.
    const MasterclassSnapshot local = Service::_getAllLocalData();
    QStringList localIds = ids(local);
    localIds.sort();
    EXPECT_EQ(localIds, (QStringList{"fx_l1", "fx_l4", "fx_l6", "retired_lesson"}));
    EXPECT_EQ(local.notes, (QMap<QString, QString>{{"fx_l1", "note"}, {"fx_l6", "kept"}}));
    EXPECT_EQ(local.homework.value("fx_l2"), (QJsonArray{true, false, true}));

    snapshot.lastViewedModuleId = "fx_m1";
    Service::_saveAllLocalData(snapshot);
    EXPECT_EQ(stored("masterclass:last_viewed").value("moduleId").toString(), QStringLiteral("fx_m1"));
    EXPECT_TRUE(stored("masterclass:last_viewed").value("lessonId").isNull());
}

TEST(ProgressLocal, WithNobodySignedInASyncDoesNothing) {
    testing_support::TemporaryPreferences temporary;
    Service::syncDelayMs = 60000;
    runTask(Service::saveLessonNotes("fx_l1", "note"));
    testing_support::LogCapture log;
    runTask(Service::syncWithCloud());
    EXPECT_TRUE(log.contains("[MasterclassSync] No user logged in, skipping sync"));
    EXPECT_TRUE(runTask(Service::hasPendingSync()));
    Service::cancelScheduledSyncs();
    Service::syncDelayMs = 2000;
}
