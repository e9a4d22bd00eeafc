// Masterclass progress under the back end's faults, through the relay: each row is what a member
// did while the back end held, cut, slowed or lost its answers, and what each account's row holds
// once the member has signed out, another member has used the device and the first one has come
// back, with what the member was told on the way.

#include "chat_live.h"
#include "fixture_course.h"
#include "tcp_proxy.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/preferences.h"
#include "features/masterclass/services/masterclass_progress_service.h"
#include "providers/auth_provider.h"

#include "test_support.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace masterclass_testing;
using Service = MasterclassProgressService;
using supabase::ClientOptions;
using supabase::SupabaseClient;
using testing_support::AnswerFault;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

const QString kNote = QStringLiteral("Stop loss zawsze przed wejściem");

class MasterclassWriteFaults : public chat_testing::ChatLive {
protected:
    void SetUp() override {
        ChatLive::SetUp();
        if (IsSkipped())
            return;
        QJsonArray lessons;
        for (const MasterclassModule *module : fixtureCourse())
            for (const MasterclassLesson &lesson : module->lessons)
                lessons.append(QJsonObject{{"lesson_id", lesson.id}, {"module_id", module->id}});
        runTask(service->from("masterclass_lessons").upsert(lessons, "lesson_id").execute());
        Service::syncDelayMs = 600000; // the rows start each synchronisation themselves
        preferences.emplace();
    }
    void TearDown() override {
        Service::cancelScheduledSyncs();
        if (proxy) {
            proxy->setAnswerFault(AnswerFault::None);
            proxy->releaseHeld();
        }
        waitUntil([] { return !Service::isSyncing(); }, 20000);
        SupabaseClient::dispose();
        Service::syncDelayMs = 2000;
        Clock::setForTesting(nullptr);
        devices.clear();
        preferences.reset();
        proxy.reset();
        ChatLive::TearDown();
    }

public:
    // Device n: its own preferences store and a client of its own through the relay.
    void onDevice(int n, int transferTimeoutMs) {
        waitUntil([] { return !Service::isSyncing(); }, 20000);
        SupabaseClient::dispose();
        auto &dir = devices[n];
        if (!dir)
            dir = std::make_unique<QTemporaryDir>();
        Preferences::useDirectory(dir->path());
        QUrl viaProxy(env.url);
        viaProxy.setPort(proxy->port());
        ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(viaProxy.toString(), env.anonKey, options));
        SupabaseClient::instance().network()->setTransferTimeout(transferTimeoutMs);
    }
    QString signIn(const QString &email) {
        const auto response =
            runTask(SupabaseClient::instance().auth().signInWithPassword(email, chat_testing::kPassword));
        return response.user ? response.user->id : QString();
    }
    // The app's sign-out, the inactivity sign-out's too.
    void appSignOut() {
        AuthProvider auth;
        runTask(auth.signOut(), std::chrono::seconds(60));
    }
    void waitForIdle() {
        ASSERT_TRUE(waitUntil([] { return !Service::isSyncing(); }, 30000));
    }
    QJsonObject cloudRow(const QString &userId) {
        return runTask(service->from("masterclass_progress").select().eq("user_id", userId).maybeSingle().execute())
            .row()
            .value_or(QJsonObject{});
    }
    bool keptFor(const QString &userId) {
        return !Preferences::instance().keysWithPrefix("masterclass-kept:" + userId + ":").isEmpty();
    }

    // The member's writes: a lesson completed with its quiz passed, then a note and a homework tick.
    static void completeLesson() {
        runTask(Service::updateLastViewed("fx_m1", "fx_l1"));
        runTask(Service::saveQuizResult("fx_m1", "fx_l1", 90, true));
        runTask(Service::markLessonCompleted("fx_m1", "fx_l1"));
    }
    static void noteAndTick(const QString &note = kNote) {
        runTask(Service::saveLessonNotes("fx_l1", note));
        runTask(Service::toggleHomeworkTask("fx_l2", 0, true));
    }

    std::optional<testing_support::TemporaryPreferences> preferences;
    std::map<int, std::unique_ptr<QTemporaryDir>> devices;
    std::unique_ptr<testing_support::TcpProxy> proxy;
    FixtureCourse course;
    QString aEmail, bEmail, aId, bId;
};

} // namespace

TEST_F(MasterclassWriteFaults, EachAccountHoldsExactlyWhatItsMemberDid) {
    using Self = MasterclassWriteFaults;
    struct Told {
        bool keptOnDevice = false; // progress stays on the device for the member (nothing is shown)
        bool noteRefused = false;  // the notes tab names the refused note
    };
    struct Case {
        const char *name;
        AnswerFault fault;
        const char *match; // request lines the fault hits; empty: every request
        int delayMs;
        int transferTimeoutMs;
        std::function<Told(Self &)> act; // ends with member A signed out, on device 1
        std::optional<QString> noteInA;  // A's note of fx_l1 in A's row, none when the row has no note
    };
    const Case cases[] = {
        {"back end stopped, then the member signs out", AnswerFault::None, "", 0, 1500,
         [](Self &t) {
             t.onDevice(1, 1500);
             t.aId = t.signIn(t.aEmail);
             const quint16 port = t.proxy->port();
             t.proxy->stop();
             completeLesson();
             noteAndTick();
             runTask(Service::syncWithCloud());
             EXPECT_TRUE(runTask(Service::hasPendingSync()));
             t.appSignOut();
             Told told{t.keptFor(t.aId)};
             EXPECT_TRUE(t.proxy->start(port));
             return told;
         },
         kNote},
        {"every answer slower than the sign-out's push bound", AnswerFault::Slow, "", 3500, 10000,
         [](Self &t) {
             t.proxy->setAnswerFault(AnswerFault::None);
             t.onDevice(1, 10000);
             t.aId = t.signIn(t.aEmail);
             completeLesson();
             noteAndTick();
             t.proxy->setAnswerFault(AnswerFault::Slow, 3500);
             t.appSignOut(); // its push waits 3 s, the answers come later
             t.waitForIdle();
             Told told{t.keptFor(t.aId)};
             return told;
         },
         kNote},
        {"push held past the client's bound while the member writes on and signs out", AnswerFault::Hold,
         "POST /rest/v1/rpc/merge_masterclass_progress", 0, 1500,
         [](Self &t) {
             t.onDevice(1, 1500);
             t.aId = t.signIn(t.aEmail);
             completeLesson();
             runDetached(Service::syncWithCloud());
             EXPECT_TRUE(waitUntil([&] { return t.proxy->faultedRequests() >= 1; }, 15000));
             noteAndTick(); // while the push is held
             t.appSignOut();
             t.waitForIdle();
             Told told{t.keptFor(t.aId)};
             t.proxy->releaseHeld();
             return told;
         },
         kNote},
        {"the read held while the member signs out, answered before the session ends", AnswerFault::Hold,
         "GET /rest/v1/masterclass_progress", 0, 15000,
         [](Self &t) {
             t.proxy->setAnswerFault(AnswerFault::None);
             t.onDevice(1, 15000);
             t.aId = t.signIn(t.aEmail);
             completeLesson();
             runTask(Service::syncWithCloud());
             EXPECT_FALSE(runTask(Service::hasPendingSync()));
             noteAndTick();
             t.proxy->setAnswerFault(AnswerFault::Hold);
             runDetached(Service::syncWithCloud());
             EXPECT_TRUE(waitUntil([&] { return t.proxy->faultedRequests() >= 1; }, 15000));
             // The app's sign-out sets the store aside, then ends the session at the server: the
             // held read is answered in between.
             runTask(Service::clearAtSignOut());
             t.proxy->releaseHeld();
             t.waitForIdle();
             runTask(SupabaseClient::instance().auth().signOut());
             return Told{t.keptFor(t.aId)};
         },
         kNote},
        {"the read cut on a device with an older record of the lesson", AnswerFault::Cut,
         "GET /rest/v1/masterclass_progress", 0, 1500,
         [](Self &t) {
             t.proxy->setAnswerFault(AnswerFault::None);
             // Another device opened the lesson an hour ago and has not synchronised since.
             t.onDevice(2, 1500);
             t.aId = t.signIn(t.aEmail);
             const qint64 anHourAgo = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
             Clock::setForTesting([anHourAgo] { return anHourAgo; });
             runTask(Service::updateLastViewed("fx_m1", "fx_l1"));
             Clock::setForTesting(nullptr);
             runTask(SupabaseClient::instance().auth().signOut());
             // Device 1 completes it and synchronises.
             t.onDevice(1, 1500);
             EXPECT_EQ(t.signIn(t.aEmail), t.aId);
             completeLesson();
             noteAndTick();
             runTask(Service::syncWithCloud());
             t.appSignOut();
             // Back on device 2, the read of the row is cut: it pushes its older record.
             t.onDevice(2, 1500);
             EXPECT_EQ(t.signIn(t.aEmail), t.aId);
             t.proxy->setAnswerFault(AnswerFault::Cut);
             runTask(Service::syncWithCloud());
             EXPECT_GE(t.proxy->faultedRequests(), 1);
             t.proxy->setAnswerFault(AnswerFault::None);
             t.appSignOut();
             t.onDevice(1, 1500);
             return Told{};
         },
         kNote},
        {"back end stopped, the session ends past the app's sign-out, a visitor looks, another member signs in",
         AnswerFault::None, "", 0, 1500,
         [](Self &t) {
             t.onDevice(1, 1500);
             t.aId = t.signIn(t.aEmail);
             const quint16 port = t.proxy->port();
             t.proxy->stop();
             completeLesson();
             noteAndTick();
             runTask(Service::syncWithCloud());
             runTask(SupabaseClient::instance().auth().signOut());
             // The landing, signed out: nothing of A's is shown.
             EXPECT_EQ(runTask(Service::getCompletedLessonsCount(fixtureCourse())), 0);
             EXPECT_FALSE(runTask(Service::getLessonNotes("fx_l1")).has_value());
             EXPECT_TRUE(t.proxy->start(port));
             return Told{Preferences::instance().contains("masterclass:notes:fx_l1") || t.keptFor(t.aId)};
         },
         kNote},
        {"a note emptied on one device while another holds it, answers slowed", AnswerFault::Slow, "", 300, 10000,
         [](Self &t) {
             t.onDevice(1, 10000);
             t.aId = t.signIn(t.aEmail);
             completeLesson();
             noteAndTick();
             runTask(Service::syncWithCloud());
             t.onDevice(2, 10000);
             EXPECT_EQ(t.signIn(t.aEmail), t.aId);
             runTask(Service::initializeSync());
             EXPECT_EQ(runTask(Service::getLessonNotes("fx_l1")), kNote);
             runTask(Service::saveLessonNotes("fx_l1", QString()));
             runTask(Service::syncWithCloud());
             // Device 1 still holds the note from before.
             t.onDevice(1, 10000);
             EXPECT_EQ(t.signIn(t.aEmail), t.aId);
             EXPECT_EQ(runTask(Service::getLessonNotes("fx_l1")), kNote);
             runTask(Service::syncWithCloud());
             EXPECT_FALSE(runTask(Service::getLessonNotes("fx_l1")).has_value()) << "emptied here too";
             t.appSignOut();
             return Told{};
         },
         std::nullopt},
        {"a note over the server's limit beside other progress, answers slowed", AnswerFault::Slow, "", 300, 10000,
         [](Self &t) {
             t.onDevice(1, 10000);
             t.aId = t.signIn(t.aEmail);
             completeLesson();
             noteAndTick(QString(Service::kMaxNoteLength + 1, u'a')); // written before the box had its limit
             runTask(Service::syncWithCloud());
             EXPECT_FALSE(runTask(Service::hasPendingSync())) << "the rest is stored";
             const QList<RefusedProgressRecord> refused = Service::refusedRecords();
             Told told{false, refused.size() == 1 && refused.first().part == QLatin1String("notes") &&
                                  refused.first().lessonId == QLatin1String("fx_l1")};
             t.appSignOut();
             told.keptOnDevice = t.keptFor(t.aId);
             return told;
         },
         std::nullopt},
    };
    const Told expectedTold[] = {{true}, {true}, {true}, {true}, {false}, {true}, {false}, {true, true}};
    static_assert(std::size(cases) == std::size(expectedTold));

    const QUrl upstream(env.url);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        proxy = std::make_unique<testing_support::TcpProxy>(QHostAddress(upstream.host()), quint16(upstream.port()));
        ASSERT_TRUE(proxy->start());
        proxy->setFaultMatch(c.match);
        proxy->setAnswerFault(c.fault, c.delayMs);
        devices.clear();
        aEmail = createUser();
        bEmail = createUser();

        const Told told = c.act(*this);
        EXPECT_EQ(told.keptOnDevice, expectedTold[i].keptOnDevice) << "kept on the device for the member";
        EXPECT_EQ(told.noteRefused, expectedTold[i].noteRefused) << "the refused note named";

        // Healthy again: another member uses the device, then the first one comes back to it.
        proxy->setAnswerFault(AnswerFault::None);
        proxy->releaseHeld();
        waitForIdle();
        onDevice(1, 10000);
        bId = signIn(bEmail);
        ASSERT_FALSE(bId.isEmpty());
        EXPECT_FALSE(runTask(Service::getLessonNotes("fx_l1")).has_value()) << "B is never shown A's note";
        runTask(Service::markLessonCompleted("fx_m2", "fx_l4"));
        runTask(Service::initializeSync());
        appSignOut();
        EXPECT_EQ(signIn(aEmail), aId);
        runTask(Service::initializeSync());
        waitForIdle();

        const QJsonObject a = cloudRow(aId);
        const QJsonObject lesson = a.value("lessons_progress").toObject().value("fx_l1").toObject();
        EXPECT_EQ(a.value("lessons_progress").toObject().keys(), QStringList{"fx_l1"});
        EXPECT_TRUE(lesson.value("isCompleted").toBool()) << "the completion is in A's row";
        EXPECT_TRUE(lesson.value("quizPassed").toBool());
        const QJsonObject notes = a.value("notes").toObject();
        if (c.noteInA)
            EXPECT_EQ(notes.value("fx_l1").toString(), *c.noteInA);
        else
            EXPECT_TRUE(notes.value("fx_l1").toString().isEmpty())
                << notes.value("fx_l1").toString().left(40).toStdString();
        EXPECT_EQ(a.value("homework").toObject(), (QJsonObject{{"fx_l2", QJsonArray{true}}}));

        const QJsonObject b = cloudRow(bId);
        EXPECT_EQ(b.value("lessons_progress").toObject().keys(), QStringList{"fx_l4"}) << "nothing of A's in B's row";
        EXPECT_TRUE(b.value("notes").toObject().isEmpty());
        EXPECT_TRUE(b.value("homework").toObject().isEmpty());
        EXPECT_FALSE(runTask(Service::hasPendingSync())) << "A's device has pushed everything";
        appSignOut();
        waitForIdle();
        SupabaseClient::dispose();
        proxy.reset();
    }
}
