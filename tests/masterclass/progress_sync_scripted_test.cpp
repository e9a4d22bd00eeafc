// The synchronisation against a scripted back end on 127.0.0.1, for what the real one will not do
// on demand: a change landing while the push is in flight, a failing push, a malformed row.

#include "fake_http_server.h"
#include "fixture_course.h"

#include "core/detached.h"
#include "core/preferences.h"
#include "features/masterclass/services/masterclass_progress_service.h"
#include "supabase/supabase_client.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace masterclass_testing;
using Service = MasterclassProgressService;
using supabase::ClientOptions;
using supabase::SupabaseClient;
using testing_support::FakeHttpServer;
using testing_support::runTask;
using testing_support::waitUntil;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

namespace {

const QString kUserId = QStringLiteral("6f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f");

Reply json(int status, const QJsonValue &body) {
    return FakeHttpServer::jsonValue(status, body);
}

class ScriptedSync : public ::testing::Test {
protected:
    void SetUp() override {
        Service::syncDelayMs = 60000;
        server.setHandler([this](const Request &r) { return handle(r); });
        ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash), "anon-key-of-the-test",
                                           options));
        runTask(SupabaseClient::instance().auth().signInWithPassword("ann@example.com", "pw"));
    }
    void TearDown() override {
        Service::cancelScheduledSyncs();
        waitUntil([] { return !Service::isSyncing(); });
        SupabaseClient::dispose();
        Service::syncDelayMs = 2000;
    }

    Reply handle(const Request &r) {
        if (r.path() == "/auth/v1/token")
            return json(200, QJsonObject{{"access_token", "access-token-secret-abcdef"},
                                         {"refresh_token", "refresh-token-secret-abcdef"},
                                         {"token_type", "bearer"},
                                         {"expires_in", 3600},
                                         {"user", QJsonObject{{"id", kUserId}, {"email", "ann@example.com"}}}});
        if (r.path() == "/rest/v1/masterclass_progress") {
            if (duringFetch)
                std::exchange(duringFetch, nullptr)();
            return json(200, cloudRow ? QJsonArray{*cloudRow} : QJsonArray{});
        }
        if (r.path() == "/rest/v1/rpc/merge_masterclass_progress") {
            pushes.append(QJsonDocument::fromJson(r.body).object());
            if (duringPush)
                std::exchange(duringPush, nullptr)();
            return pushFails ? json(500, QJsonObject{{"code", "XX000"}, {"message", "the disk is full"}})
                             : json(200, pushAnswer);
        }
        return json(404, QJsonObject{});
    }
    int fetches() const { return server.countRequests("/rest/v1/masterclass_progress"); }

    testing_support::TemporaryPreferences temporary;
    FixtureCourse course;
    FakeHttpServer server;
    std::optional<QJsonObject> cloudRow;
    QList<QJsonObject> pushes;
    std::function<void()> duringPush;
    std::function<void()> duringFetch;
    QJsonObject pushAnswer{{"success", true}};
    bool pushFails = false;
};

} // namespace

TEST_F(ScriptedSync, TheMergedStateIsPushedAsNamedParameters) {
    runTask(Service::markLessonCompleted("fx_m1", "fx_l1"));
    runTask(Service::saveLessonNotes("fx_l1", "notatka"));
    runTask(Service::syncWithCloud());
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject &params = pushes.first();
    EXPECT_EQ(params.keys(), (QStringList{"p_homework", "p_last_viewed_lesson_id", "p_last_viewed_module_id",
                                          "p_lessons_progress", "p_note_times", "p_notes", "p_user_id"}));
    EXPECT_EQ(params.value("p_user_id").toString(), kUserId);
    EXPECT_TRUE(params.value("p_lessons_progress").toObject().value("fx_l1").toObject().value("isCompleted").toBool());
    EXPECT_EQ(params.value("p_notes").toObject(), (QJsonObject{{"fx_l1", "notatka"}}));
    EXPECT_EQ(params.value("p_note_times").toObject().keys(), QStringList{"fx_l1"});
    EXPECT_EQ(params.value("p_homework").toObject(), QJsonObject{});
    EXPECT_TRUE(params.value("p_last_viewed_module_id").isNull());
    EXPECT_FALSE(runTask(Service::hasPendingSync()));
    EXPECT_TRUE(Preferences::instance().getString("masterclass:last_sync").has_value());
}

TEST_F(ScriptedSync, AChangeDuringThePushIsPushedByOneMoreRound) {
    runTask(Service::markLessonCompleted("fx_m1", "fx_l1"));
    duringPush = [] {
        runTask(Service::markLessonCompleted("fx_m2", "fx_l4"));
    };
    runTask(Service::syncWithCloud());
    ASSERT_EQ(pushes.size(), 2);
    EXPECT_FALSE(pushes[0].value("p_lessons_progress").toObject().contains("fx_l4"));
    EXPECT_TRUE(pushes[1].value("p_lessons_progress").toObject().contains("fx_l4"));
    EXPECT_FALSE(runTask(Service::hasPendingSync()));
    EXPECT_TRUE(runTask(Service::getLessonProgress("fx_m2", "fx_l4"))->isCompleted) << "the sync kept the change";
}

TEST_F(ScriptedSync, ASyncStartedWhileOneRunsDoesNothing) {
    runTask(Service::updateLastViewed("fx_m1", "fx_l1"));
    runDetached(Service::syncWithCloud());
    ASSERT_TRUE(Service::isSyncing());
    runTask(Service::syncWithCloud());
    ASSERT_TRUE(waitUntil([] { return !Service::isSyncing(); }));
    EXPECT_EQ(fetches(), 1);
    EXPECT_EQ(pushes.size(), 1);
}

TEST_F(ScriptedSync, AFailedPushKeepsThePendingMarkAndTheMergedLocalState) {
    cloudRow = QJsonObject{{"user_id", kUserId},
                           {"lessons_progress", QJsonObject{{"fx_l5", LessonProgress{"fx_l5", true}.toJson()}}},
                           {"notes", QJsonObject{}},
                           {"homework", QJsonObject{}}};
    runTask(Service::saveLessonNotes("fx_l1", "notatka"));
    pushFails = true;
    testing_support::LogCapture log;
    runTask(Service::syncWithCloud());
    EXPECT_TRUE(runTask(Service::hasPendingSync()));
    EXPECT_TRUE(log.contains("[MasterclassSync] Error pushing to cloud: "));
    EXPECT_TRUE(log.contains("[MasterclassSync] Sync failed: "));
    EXPECT_TRUE(log.contains("[MasterclassSync] Stack: supabase::BackendError"));
    EXPECT_FALSE(Preferences::instance().contains("masterclass:last_sync"));
    EXPECT_TRUE(runTask(Service::getLessonProgress("fx_m2", "fx_l5"))->isCompleted) << "the saved merge stays";
}

TEST_F(ScriptedSync, AMalformedRowDoesNotBlockTheSync) {
    cloudRow = QJsonObject{
        {"user_id", kUserId},
        {"lessons_progress", QJsonObject{{"fx_l5", "done"}, {"fx_l6", LessonProgress{"fx_l6", true}.toJson()}}},
        {"notes", "not a map"},
        {"homework", QJsonArray{true}}};
    runTask(Service::saveLessonNotes("fx_l1", "notatka"));
    runTask(Service::syncWithCloud());
    EXPECT_FALSE(runTask(Service::hasPendingSync()));
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(pushes.first().value("p_lessons_progress").toObject().keys(), QStringList{"fx_l6"});
    EXPECT_TRUE(runTask(Service::getLessonProgress("fx_m3", "fx_l6"))->isCompleted);
}

// The member signs out while the sync waits for the back end: the app's sign-out sets the store
// aside at once (the session is dropped after it), so whatever the sync does next must write
// nothing, neither into the emptied store nor into the next member's.
TEST_F(ScriptedSync, ASyncThatEndsAfterItsMemberLeftWritesNothing) {
    for (const char *stage : {"fetch", "push"}) {
        for (const QString &key : Preferences::instance().keys())
            Preferences::instance().remove(key);
        cloudRow = QJsonObject{{"user_id", kUserId},
                               {"lessons_progress", QJsonObject{{"fx_l5", LessonProgress{"fx_l5", true}.toJson()}}},
                               {"notes", QJsonObject{{"fx_l5", "A's note from the cloud"}}},
                               {"homework", QJsonObject{}}};
        runTask(Service::markLessonCompleted("fx_m1", "fx_l1"));
        const auto signOut = [] {
            runTask(Service::clearAtSignOut(50));
        };
        (QByteArray(stage) == "fetch" ? duringFetch : duringPush) = signOut;
        runTask(Service::syncWithCloud());
        ASSERT_TRUE(waitUntil([] { return !Service::isSyncing(); })) << stage;

        Preferences &prefs = Preferences::instance();
        EXPECT_TRUE(prefs.keysWithPrefix("masterclass:").isEmpty())
            << stage << ": " << prefs.keys().join(' ').toStdString();
        EXPECT_TRUE(prefs.contains("masterclass-kept:" + kUserId + ":progress:fx_m1")) << stage;
        EXPECT_EQ(prefs.getBool("masterclass-kept:" + kUserId + ":pending_sync"), true)
            << stage << ": not known to be on the server, so pushed again at the next sign-in";
        Service::claimFor("the-next-member");
        EXPECT_EQ(prefs.keysWithPrefix("masterclass:"), QStringList{"masterclass:owner"})
            << stage << ": the next member adopts nothing";
        Service::claimFor(kUserId);
    }
}

TEST_F(ScriptedSync, ARecordTheServerRefusedIsNamedAndTheRestIsDone) {
    runTask(Service::markLessonCompleted("fx_m1", "fx_l1"));
    runTask(Service::saveLessonNotes("fx_l1", QString(MasterclassProgressService::kMaxNoteLength + 1, u'a')));
    pushAnswer = QJsonObject{
        {"success", true},
        {"refused",
         QJsonArray{QJsonObject{{"part", "notes"},
                                {"lessonId", "fx_l1"},
                                {"reason", "the note of lesson fx_l1 must be a text of at most 20000 characters"}}}}};
    runTask(Service::syncWithCloud());
    EXPECT_FALSE(runTask(Service::hasPendingSync())) << "the rest is stored";
    const QList<RefusedProgressRecord> refused = Service::refusedRecords();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.first().part, QStringLiteral("notes"));
    EXPECT_EQ(refused.first().lessonId, QStringLiteral("fx_l1"));

    // Once the server takes it, nothing is refused any more.
    pushAnswer = QJsonObject{{"success", true}};
    runTask(Service::saveLessonNotes("fx_l1", "short"));
    runTask(Service::syncWithCloud());
    EXPECT_TRUE(Service::refusedRecords().isEmpty());
}
