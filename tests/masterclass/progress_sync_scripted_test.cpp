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
        if (r.path() == "/rest/v1/masterclass_progress")
            return json(200, cloudRow ? QJsonArray{*cloudRow} : QJsonArray{});
        if (r.path() == "/rest/v1/rpc/merge_masterclass_progress") {
            pushes.append(QJsonDocument::fromJson(r.body).object());
            if (duringPush)
                std::exchange(duringPush, nullptr)();
            return pushFails ? json(500, QJsonObject{{"code", "XX000"}, {"message", "the disk is full"}})
                             : json(200, QJsonObject{{"success", true}});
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
                                          "p_lessons_progress", "p_notes", "p_user_id"}));
    EXPECT_EQ(params.value("p_user_id").toString(), kUserId);
    EXPECT_TRUE(params.value("p_lessons_progress").toObject().value("fx_l1").toObject().value("isCompleted").toBool());
    EXPECT_EQ(params.value("p_notes").toObject(), (QJsonObject{{"fx_l1", "notatka"}}));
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
