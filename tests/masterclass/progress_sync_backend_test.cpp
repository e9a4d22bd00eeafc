// The progress synchronisation against the local back end: what a member does reaches their row
// about 2 s later, a second device gets it back, a stopped back end leaves the changes pending,
// the procedure writes only the caller's row, and a second member on the same device pushes
// nothing of the first one's.

#include "chat_live.h"
#include "fixture_course.h"
#include "tcp_proxy.h"

#include "core/preferences.h"
#include "features/masterclass/services/masterclass_progress_service.h"
#include "supabase/file_session_storage.h"

#include "test_support.h"

#include <QElapsedTimer>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace masterclass_testing;
using Service = MasterclassProgressService;
using supabase::BackendError;
using supabase::ClientOptions;
using supabase::FileSessionStorage;
using supabase::SupabaseClient;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class MasterclassSyncLive : public chat_testing::ChatLive {
protected:
    void SetUp() override {
        ChatLive::SetUp();
        if (IsSkipped())
            return;
        // The server takes progress of the lessons it knows: the fixture course's join them.
        QJsonArray lessons;
        for (const MasterclassModule *module : fixtureCourse())
            for (const MasterclassLesson &lesson : module->lessons)
                lessons.append(QJsonObject{{"lesson_id", lesson.id}, {"module_id", module->id}});
        testing_support::runTask(service->from("masterclass_lessons").upsert(lessons, "lesson_id").execute());
        device.emplace();
    }
    void TearDown() override {
        Service::cancelScheduledSyncs();
        waitUntil([] { return !Service::isSyncing(); }, 20000);
        SupabaseClient::dispose();
        Service::syncDelayMs = 2000;
        device.reset();
        ChatLive::TearDown();
    }

    // Signs the member in on this device's process-wide client (made on first use); their id.
    QString signIn(const QString &email) {
        if (!SupabaseClient::isInitialized()) {
            ClientOptions options;
            options.sessionStorage = std::make_shared<FileSessionStorage>(dir.filePath(unique("session") + ".json"));
            runTask(SupabaseClient::initialize(url.isEmpty() ? env.url : url, env.anonKey, options));
        }
        const auto response =
            runTask(SupabaseClient::instance().auth().signInWithPassword(email, chat_testing::kPassword));
        return response.user ? response.user->id : QString();
    }
    // Another device: a fresh preferences store and a client of its own.
    void switchDevice() {
        Service::cancelScheduledSyncs();
        EXPECT_TRUE(waitForIdle());
        SupabaseClient::dispose();
        device.reset();
        device.emplace();
    }
    std::optional<QJsonObject> cloudRow(const QString &userId) {
        return runTask(service->from("masterclass_progress").select().eq("user_id", userId).maybeSingle().execute())
            .row();
    }
    bool waitForIdle() {
        return waitUntil([] { return !Service::isSyncing(); }, 20000);
    }

    std::optional<testing_support::TemporaryPreferences> device;
    QString url;
    FixtureCourse course;
};

} // namespace

TEST_F(MasterclassSyncLive, ChangesReachTheRowAfterTheDelayAndASecondDeviceGetsThem) {
    const QString email = createUser();
    const QString userId = signIn(email);
    ASSERT_FALSE(userId.isEmpty());

    QElapsedTimer sinceChange;
    sinceChange.start();
    runTask(Service::updateLastViewed("fx_m1", "fx_l3"));
    runTask(Service::saveQuizResult("fx_m1", "fx_l3", 83, true));
    runTask(Service::markLessonCompleted("fx_m1", "fx_l3"));
    runTask(Service::saveLessonNotes("fx_l3", "Stop loss zawsze przed wejściem"));
    runTask(Service::toggleHomeworkTask("fx_l2", 1, true));
    EXPECT_TRUE(runTask(Service::hasPendingSync()));

    std::optional<QJsonObject> row;
    ASSERT_TRUE(waitUntil(
        [&] {
            row = cloudRow(userId);
            return row && row->value("homework").toObject().contains("fx_l2");
        },
        20000));
    EXPECT_GE(sinceChange.elapsed(), 1900) << "the first attempt waits 2 s";
    ASSERT_TRUE(waitForIdle());
    EXPECT_FALSE(runTask(Service::hasPendingSync()));
    row = cloudRow(userId);
    const QJsonObject lesson = row->value("lessons_progress").toObject().value("fx_l3").toObject();
    EXPECT_TRUE(lesson.value("isCompleted").toBool());
    EXPECT_TRUE(lesson.value("quizPassed").toBool());
    EXPECT_EQ(lesson.value("quizScore").toInt(), 83);
    EXPECT_EQ(row->value("notes").toObject().value("fx_l3").toString(),
              QStringLiteral("Stop loss zawsze przed wejściem"));
    EXPECT_EQ(row->value("homework").toObject().value("fx_l2").toArray(), (QJsonArray{false, true}));
    EXPECT_EQ(row->value("last_viewed_module_id").toString(), QStringLiteral("fx_m1"));
    EXPECT_EQ(row->value("last_viewed_lesson_id").toString(), QStringLiteral("fx_l3"));

    switchDevice();
    ASSERT_EQ(signIn(email), userId);
    EXPECT_FALSE(runTask(Service::getLessonProgress("fx_m1", "fx_l3")).has_value());
    runTask(Service::initializeSync());
    const auto restored = runTask(Service::getLessonProgress("fx_m1", "fx_l3"));
    ASSERT_TRUE(restored.has_value());
    EXPECT_TRUE(restored->isCompleted);
    EXPECT_TRUE(restored->quizPassed);
    EXPECT_EQ(restored->quizScore, 83);
    EXPECT_EQ(runTask(Service::getLessonNotes("fx_l3")), QStringLiteral("Stop loss zawsze przed wejściem"));
    EXPECT_EQ(runTask(Service::getHomeworkStatus("fx_l2", 3)), (QList<bool>{false, true, false}));
    EXPECT_EQ(runTask(Service::getCompletedLessonsCount(fixtureCourse())), 1);
    EXPECT_FALSE(runTask(Service::hasPendingSync()));
}

TEST_F(MasterclassSyncLive, WithTheBackEndStoppedTheChangesStayPending) {
    Service::syncDelayMs = 600000;
    const QUrl upstream(env.url);
    testing_support::TcpProxy proxy(QHostAddress(upstream.host()), quint16(upstream.port()));
    ASSERT_TRUE(proxy.start());
    QUrl viaProxy(env.url);
    viaProxy.setPort(proxy.port());
    url = viaProxy.toString();
    const QString userId = signIn(createUser());

    runTask(Service::markLessonCompleted("fx_m2", "fx_l4"));
    runTask(Service::syncWithCloud());
    EXPECT_FALSE(runTask(Service::hasPendingSync()));

    runTask(Service::markLessonCompleted("fx_m2", "fx_l5"));
    const quint16 port = proxy.port();
    proxy.stop();
    {
        testing_support::LogCapture log;
        runTask(Service::syncWithCloud());
        EXPECT_TRUE(runTask(Service::hasPendingSync()));
        EXPECT_TRUE(log.contains("[MasterclassSync] Error fetching from cloud: "));
        EXPECT_TRUE(log.contains("[MasterclassSync] Sync failed: "));
    }
    EXPECT_FALSE(cloudRow(userId)->value("lessons_progress").toObject().contains("fx_l5"));

    ASSERT_TRUE(proxy.start(port));
    runTask(Service::syncWithCloud());
    EXPECT_FALSE(runTask(Service::hasPendingSync()));
    EXPECT_TRUE(cloudRow(userId)->value("lessons_progress").toObject().contains("fx_l5"));
}

TEST_F(MasterclassSyncLive, TheProcedureWritesOnlyTheCallersRow) {
    chat_testing::Member ola = member(QString());
    chat_testing::Member jan = member(QString());
    const auto params = [](const QString &userId, const QJsonValue &notes) {
        return QJsonObject{{"p_user_id", userId},
                           {"p_lessons_progress", QJsonObject{{"fx_l1", LessonProgress{"fx_l1", true}.toJson()}}},
                           {"p_notes", notes},
                           {"p_homework", QJsonObject{}},
                           {"p_last_viewed_module_id", "fx_m1"},
                           {"p_last_viewed_lesson_id", QJsonValue()}};
    };
    const auto refusal = [](supabase::SupabaseClient &client, const QJsonObject &p) -> QString {
        try {
            runTask(client.rpc("merge_masterclass_progress", p).execute());
            return QStringLiteral("accepted");
        } catch (const BackendError &e) {
            return e.code();
        }
    };
    const auto answer = runTask(
        ola.client->rpc("merge_masterclass_progress", params(ola.id, QJsonObject{{"fx_l1", "mine"}})).execute());
    EXPECT_EQ(answer.data.toObject(), (QJsonObject{{"success", true}}));

    EXPECT_EQ(refusal(*jan.client, params(ola.id, QJsonObject{{"fx_l1", "jan was here"}})), QStringLiteral("42501"));
    auto anonymous = makeClient();
    EXPECT_EQ(refusal(*anonymous, params(ola.id, QJsonObject{})), QStringLiteral("42501"));
    for (const QJsonValue &notMap : {QJsonValue(QJsonArray{"x"}), QJsonValue(3), QJsonValue(true)})
        EXPECT_EQ(refusal(*ola.client, params(ola.id, notMap)), QStringLiteral("22023"));
    // A text is refused already where the gateway reads it as JSON.
    EXPECT_NE(refusal(*ola.client, params(ola.id, QJsonValue("text"))), QStringLiteral("accepted"));

    // Members cannot write the table past the procedure, nor read another member's row.
    try {
        runTask(jan.client->from("masterclass_progress").insert(QJsonObject{{"user_id", jan.id}}).execute());
        ADD_FAILURE() << "a direct insert must be refused";
    } catch (const BackendError &e) {
        EXPECT_EQ(e.code(), QStringLiteral("42501"));
    }
    EXPECT_TRUE(
        runTask(jan.client->from("masterclass_progress").select().eq("user_id", ola.id).execute()).rows().isEmpty());

    // A second push lays its maps over the stored ones; a missing last-viewed id keeps the stored one.
    runTask(ola.client->rpc("merge_masterclass_progress", params(ola.id, QJsonObject{{"fx_l2", "second"}})).execute());
    const auto row = cloudRow(ola.id);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->value("notes").toObject(), (QJsonObject{{"fx_l1", "mine"}, {"fx_l2", "second"}}));
    EXPECT_EQ(row->value("last_viewed_module_id").toString(), QStringLiteral("fx_m1"));
    EXPECT_FALSE(cloudRow(jan.id).has_value());
}

TEST_F(MasterclassSyncLive, ASecondMemberOnTheSameDevicePushesNothingOfTheFirst) {
    Service::syncDelayMs = 600000;
    const QString aEmail = createUser();
    const QString bEmail = createUser();
    const QString aId = signIn(aEmail);
    runTask(Service::markLessonCompleted("fx_m1", "fx_l1"));
    runTask(Service::saveLessonNotes("fx_l1", "A's private note"));
    runTask(Service::toggleHomeworkTask("fx_l2", 0, true));

    // Signed out past the app's sign-out (so nothing is pushed): a visitor at this machine is never
    // shown A's note, and the read removes nothing of A's.
    runTask(SupabaseClient::instance().auth().signOut());
    EXPECT_FALSE(runTask(Service::getLessonNotes("fx_l1")).has_value());
    EXPECT_FALSE(runTask(Service::hasPendingSync()));

    const QString bId = signIn(bEmail);
    EXPECT_FALSE(runTask(Service::getLessonNotes("fx_l1")).has_value()) << "B is never shown A's note";
    EXPECT_EQ(runTask(Service::getHomeworkStatus("fx_l2", 3)), (QList<bool>{false, false, false}));
    runTask(Service::markLessonCompleted("fx_m2", "fx_l4"));
    runTask(Service::initializeSync());
    EXPECT_FALSE(runTask(Service::hasPendingSync()));

    const auto row = cloudRow(bId);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->value("lessons_progress").toObject().keys(), QStringList{"fx_l4"});
    EXPECT_EQ(row->value("notes").toObject(), QJsonObject{});
    EXPECT_EQ(row->value("homework").toObject(), QJsonObject{});
    EXPECT_FALSE(cloudRow(aId).has_value()) << "A never synchronised";
    EXPECT_FALSE(runTask(Service::getLessonNotes("fx_l1")).has_value());
    EXPECT_EQ(Preferences::instance().getString("masterclass:owner"), bId);

    // A's next sign-in on this device brings A's changes to A's row, and nothing of B's.
    runTask(Service::clearAtSignOut());
    runTask(SupabaseClient::instance().auth().signOut());
    ASSERT_EQ(signIn(aEmail), aId);
    runTask(Service::initializeSync());
    EXPECT_FALSE(runTask(Service::hasPendingSync()));
    const auto aRow = cloudRow(aId);
    ASSERT_TRUE(aRow.has_value());
    EXPECT_EQ(aRow->value("lessons_progress").toObject().keys(), QStringList{"fx_l1"});
    EXPECT_EQ(aRow->value("notes").toObject().value("fx_l1").toString(), QStringLiteral("A's private note"));
    EXPECT_EQ(aRow->value("homework").toObject().keys(), QStringList{"fx_l2"});
    EXPECT_EQ(cloudRow(bId)->value("lessons_progress").toObject().keys(), QStringList{"fx_l4"});
}

// Pushes from devices that are behind: one whose read of the row failed sends its older record of a
// lesson, one that never saw a note emptied elsewhere sends its old copy. The server keeps what
// the member did last: a completion or a passed quiz, and the later edit of a note.
TEST_F(MasterclassSyncLive, AnOlderPushUndoesNeitherACompletionNorTheLaterNoteEdit) {
    chat_testing::Member ola = member(QString());
    const auto push = [&](const QJsonObject &lessons, const QJsonObject &notes, const QJsonObject &times) {
        return runTask(ola.client
                           ->rpc("merge_masterclass_progress", QJsonObject{{"p_user_id", ola.id},
                                                                           {"p_lessons_progress", lessons},
                                                                           {"p_notes", notes},
                                                                           {"p_homework", QJsonObject{}},
                                                                           {"p_last_viewed_module_id", QJsonValue()},
                                                                           {"p_last_viewed_lesson_id", QJsonValue()},
                                                                           {"p_note_times", times}})
                           .execute())
            .data.toObject();
    };
    const auto record = [](bool completed, bool passed, int score, const char *viewed) {
        return LessonProgress{"fx_l1",
                              completed,
                              passed,
                              score,
                              completed
                                  ? std::optional(QDateTime::fromString("2025-03-01T09:00:00.000", Qt::ISODateWithMs))
                                  : std::nullopt,
                              QDateTime::fromString(viewed, Qt::ISODateWithMs)}
            .toJson();
    };
    push({{"fx_l1", record(true, true, 90, "2025-03-02T10:00:00.000")}}, {{"fx_l2", "the newer note"}, {"fx_l3", ""}},
         {{"fx_l2", "2025-03-02T10:00:00.000Z"}, {"fx_l3", "2025-03-02T10:00:00.000Z"}});

    const struct {
        const char *name;
        QJsonObject lesson;
        bool completed, passed;
        int score;
    } lessonCases[] = {
        {"an older record", record(false, false, 40, "2025-03-01T10:00:00.000"), true, true, 90},
        {"a later view without the flags", record(false, false, 40, "2025-03-03T10:00:00.000"), true, true, 40},
    };
    for (const auto &c : lessonCases) {
        push({{"fx_l1", c.lesson}}, {}, {});
        const QJsonObject stored = cloudRow(ola.id)->value("lessons_progress").toObject().value("fx_l1").toObject();
        EXPECT_EQ(stored.value("isCompleted").toBool(), c.completed) << c.name;
        EXPECT_EQ(stored.value("quizPassed").toBool(), c.passed) << c.name;
        EXPECT_EQ(stored.value("quizScore").toInt(), c.score) << c.name;
        EXPECT_TRUE(stored.value("completedAt").isString()) << c.name;
    }

    const struct {
        const char *name;
        QString lesson, pushed;
        QJsonValue pushedAt;
        QString stored;
    } noteCases[] = {
        {"an older copy", "fx_l2", "the older note", "2025-03-01T10:00:00.000Z", "the newer note"},
        {"a copy without a time", "fx_l2", "the older note", QJsonValue(), "the newer note"},
        {"an old copy of an emptied note", "fx_l3", "written before it was emptied", "2025-03-01T10:00:00.000Z", ""},
        {"a later edit", "fx_l2", "the latest note", "2025-03-04T10:00:00.000Z", "the latest note"},
        {"emptied later", "fx_l2", "", "2025-03-05T10:00:00.000Z", ""},
    };
    for (const auto &c : noteCases) {
        QJsonObject times;
        if (!c.pushedAt.isNull())
            times.insert(c.lesson, c.pushedAt);
        EXPECT_FALSE(push({}, {{c.lesson, c.pushed}}, times).contains("refused")) << c.name;
        EXPECT_EQ(cloudRow(ola.id)->value("notes").toObject().value(c.lesson).toString(), c.stored) << c.name;
    }

    // A note past the limit is refused alone; the lesson beside it is stored.
    const QJsonObject answer = push({{"fx_l4", record(true, false, 0, "2025-03-01T10:00:00.000")}},
                                    {{"fx_l5", QString(20001, u'a')}}, {{"fx_l5", "2025-03-06T10:00:00.000Z"}});
    const QJsonArray refused = answer.value("refused").toArray();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.first().toObject().value("part").toString(), QStringLiteral("notes"));
    EXPECT_EQ(refused.first().toObject().value("lessonId").toString(), QStringLiteral("fx_l5"));
    const auto row = cloudRow(ola.id);
    EXPECT_TRUE(row->value("lessons_progress").toObject().contains("fx_l4"));
    EXPECT_FALSE(row->value("notes").toObject().contains("fx_l5"));
}
