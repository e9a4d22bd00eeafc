// The desktop notification service against the local back end: the member's room mutes as the
// service reads them, and one outbox insert reaching a signed-in member over the realtime feed.

#include "../chat/chat_live.h"
#include "desktop/widgets/desktop_notification_bell.h"

#include "core/json_fields.h"
#include "providers/auth_provider.h"
#include "services/desktop_notification_service.h"
#include "services/local_notifier.h"
#include "supabase/backend_error.h"
#include "supabase/realtime_channel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

using chat_testing::ChatLive;
using chat_testing::Member;
using testing_support::LogCapture;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

class SilentNotifier final : public LocalNotifier {
public:
    void setup(const QString &) override { throw std::runtime_error("no server in this test"); }
    void show(const QString &, const QString &, std::function<void()>) override {}
};

class DesktopNotificationsLive : public ChatLive {
protected:
    void SetUp() override {
        ChatLive::SetUp();
        if (IsSkipped())
            return;
        desktop().resetForTesting();
        desktop().setNotifier(std::make_unique<SilentNotifier>());
        desktop().setSystemLocaleSource([] { return QLocale(QLocale::Polish); });
    }
    void TearDown() override {
        desktop().resetForTesting();
        desktop().useClient(nullptr);
        desktop().setSystemLocaleSource({});
    }
    static DesktopNotificationService &desktop() { return DesktopNotificationService::instance(); }

    // The member signed in for the service: its client answers the mute reads and carries the feed.
    void signIn(Member &m) {
        auth.setSessionForTesting(m.client->auth().currentSession());
        desktop().setAuthProvider(&auth);
        desktop().useClient(m.client.get());
    }
    void deliver(const char *rowJson) {
        supabase::PostgresChangePayload event;
        event.newRecord = QJsonDocument::fromJson(QByteArray(rowJson)).object();
        runTask(desktop().onOutboxInsert(event));
    }

    // A new signal of the second trader, as the admin tools write it: its trigger fills the outbox.
    // Answers the signal's id.
    QString addBrastowSignal() {
        const QJsonObject signal = runTask(service->from("brastow_signals")
                                               .insert(QJsonObject{{"symbol", "EURUSD"},
                                                                   {"type", "BUY LIMIT"},
                                                                   {"entry", "1.0850"},
                                                                   {"sl", 1.0820},
                                                                   {"tp", 1.0910},
                                                                   {"description", unique("Sygnał")},
                                                                   {"is_free", false}})
                                               .select("id")
                                               .single()
                                               .execute())
                                       .row()
                                       .value_or(QJsonObject());
        return json_fields::anyAsText(signal, "id").value_or(QString());
    }
    const DesktopNotification *notificationOfSignal(const QString &signalId) {
        const auto &list = desktop().notifications();
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const DesktopNotification &n) { return n.data.value("signal_id") == signalId; });
        return it == list.end() ? nullptr : &*it;
    }

    AuthProvider auth;
};

TEST_F(DesktopNotificationsLive, AMutedRoomAndItsEnglishTwinStaySilentOtherRoomsShow) {
    Member ann = member(QString());
    Member bob = member(QString());
    signIn(ann);
    runTask(ann.client
                ->rpc("upsert_chat_channel_mute",
                      QJsonObject{{"p_user_id", ann.id}, {"p_channel_id", "analizy"}, {"p_is_muted", true}})
                .execute());
    // Another member's mute is not Ann's.
    runTask(bob.client
                ->rpc("upsert_chat_channel_mute",
                      QJsonObject{{"p_user_id", bob.id}, {"p_channel_id", "community"}, {"p_is_muted", true}})
                .execute());

    LogCapture log;
    deliver(R"({"id":1,"event_type":"CHAT_MESSAGE","payload":{"channel_id":"analizy"}})");
    deliver(R"({"id":2,"event_type":"CHAT_MESSAGE","payload":{"channel_id":"Analizy_EN"}})");
    deliver(R"({"id":3,"event_type":"CHAT_MESSAGE","payload":{"channel_id":"community","author_display_name":"Bob"}})");
    EXPECT_FALSE(log.contains("[DesktopNotif] Mute check error: ")) << log.lines().join('\n').toStdString();
    ASSERT_EQ(desktop().notifications().size(), 1);
    EXPECT_EQ(desktop().notifications().first().id, "3");
    EXPECT_EQ(desktop().notifications().first().title, "Bob · Dyskusja");

    // Unmuted again: the room shows.
    runTask(ann.client
                ->rpc("upsert_chat_channel_mute",
                      QJsonObject{{"p_user_id", ann.id}, {"p_channel_id", "analizy"}, {"p_is_muted", false}})
                .execute());
    deliver(R"({"id":4,"event_type":"CHAT_MESSAGE","payload":{"channel_id":"analizy_en"}})");
    EXPECT_EQ(desktop().notifications().size(), 2);
}

// Needs the outbox and its triggers; a back end without them skips it. The service starts with
// nobody signed in, as many start-ups do; the member signs in afterwards on the same client.
TEST_F(DesktopNotificationsLive, OneInsertReachesTheMemberWhoSignedInAfterStartUpLive) {
    const QString email = createUser();
    auto client = makeClient();
    try {
        runTask(client->from("notifications_outbox").select("id").limit(1).execute());
    } catch (const supabase::BackendError &e) {
        // A guest is refused the table that exists; any other answer means there is none.
        if (e.code() != u"42501")
            GTEST_SKIP() << "no notifications_outbox in this back end: " << e.what();
    }
    desktop().setAuthProvider(&auth);
    desktop().useClient(client.get());
    LogCapture log;
    runTask(desktop().initialize());
    // A guest may read no outbox row (this back end even refuses the guest's join); the channel
    // keeps trying and, once the member signs in, carries the member's token.
    testing_support::pump(500);

    runTask(client->auth().signInWithPassword(email, chat_testing::kPassword));
    auth.setSessionForTesting(client->auth().currentSession());
    ASSERT_TRUE(waitUntil([&] { return log.contains("[DesktopNotif] Realtime status: SUBSCRIBED"); }, 20000))
        << log.lines().join('\n').toStdString();
    testing_support::pump(200);
    const QString signalId = addBrastowSignal();
    ASSERT_FALSE(signalId.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return notificationOfSignal(signalId) != nullptr; }, 15000));
    const DesktopNotification &n = *notificationOfSignal(signalId);
    EXPECT_EQ(n.title, "Brastow – Nowy sygnał 📈");
    EXPECT_EQ(n.body, "EURUSD BUY");
    EXPECT_EQ(n.data.value("trader"), "brastow");
    EXPECT_EQ(n.data.value("is_free_signal"), "false");
    EXPECT_FALSE(n.id.isEmpty());
    EXPECT_TRUE(n.createdAt.isValid());
}

// A push message "to all", as the admin composer and the manager composer write it, reaches a
// member signed in on the desktop over the same feed: no push token is needed.
TEST_F(DesktopNotificationsLive, AManualPushToAllReachesTheSignedInDesktopMember) {
    Member anna = member(QString());
    Member boss = member(QString());
    runTask(service->from("users_auth").update({{"is_admin", true}}).eq("id", boss.id).execute());
    signIn(anna);
    LogCapture log;
    runTask(desktop().initialize());
    ASSERT_TRUE(waitUntil([&] { return log.contains("[DesktopNotif] Realtime status: SUBSCRIBED"); }, 20000))
        << log.lines().join('\n').toStdString();
    testing_support::pump(200);

    const auto entryTitled = [&](const QString &title) {
        for (const DesktopNotification &n : desktop().notifications())
            if (n.title == title)
                return &n;
        return static_cast<const DesktopNotification *>(nullptr);
    };
    // The admin composer: saved unsent, then marked sent.
    const QString adminTitle = unique("Do wszystkich");
    const QJsonObject saved = runTask(boss.client->from("manual_notifications")
                                          .insert(QJsonObject{{"title", adminTitle},
                                                              {"body", "Nowa lekcja"},
                                                              {"target_screen", "home"},
                                                              {"created_by", boss.id},
                                                              {"is_sent", false}})
                                          .select("id")
                                          .single()
                                          .execute())
                                  .row()
                                  .value_or(QJsonObject());
    runTask(boss.client->from("manual_notifications")
                .update({{"is_sent", true}})
                .eq("id", saved.value("id").toString())
                .execute());
    ASSERT_TRUE(waitUntil([&] { return entryTitled(adminTitle) != nullptr; }, 15000));
    EXPECT_EQ(entryTitled(adminTitle)->eventType, "MANUAL_PUSH");
    EXPECT_EQ(entryTitled(adminTitle)->body, "Nowa lekcja");

    // The manager composer's one insert, to every group in the desktop's language.
    const QString managerTitle = unique("Wszyscy PL");
    runTask(boss.client->from("manual_notifications")
                .insert(QJsonObject{{"title", managerTitle},
                                    {"body", "Spotkanie o 20:00"},
                                    {"target_audience", QJsonArray{"ANON", "FREE", "PREMIUM"}},
                                    {"target_language", "pl"},
                                    {"target_screen", "home"},
                                    {"created_by", boss.id},
                                    {"is_sent", true}})
                .execute());
    ASSERT_TRUE(waitUntil([&] { return entryTitled(managerTitle) != nullptr; }, 15000));
    EXPECT_FALSE(entryTitled(adminTitle)->isRead);
    EXPECT_FALSE(entryTitled(managerTitle)->isRead);
}

// A push sent while the member was away is in the bell when they sign in, unread; once they have
// read everything, signing in again shows it read.
TEST_F(DesktopNotificationsLive, APushSentWhileAwayIsInTheBellAfterSigningIn) {
    testing_support::TemporaryPreferences prefs;
    Member boss = member(QString());
    runTask(service->from("users_auth").update({{"is_admin", true}}).eq("id", boss.id).execute());
    const QString title = unique("Gdy cię nie było");
    runTask(boss.client->from("manual_notifications")
                .insert(QJsonObject{{"title", title},
                                    {"body", "Nowa lekcja"},
                                    {"target_screen", "home"},
                                    {"created_by", boss.id},
                                    {"is_sent", true}})
                .execute());
    const auto entry = [&]() -> const DesktopNotification * {
        for (const DesktopNotification &n : desktop().notifications())
            if (n.title == title)
                return &n;
        return nullptr;
    };

    Member anna = member(QString());
    desktop().setAuthProvider(&auth);
    desktop().useClient(anna.client.get());
    runTask(desktop().initialize());
    EXPECT_TRUE(desktop().notifications().isEmpty()) << "nobody signed in here yet";
    signIn(anna);
    ASSERT_TRUE(waitUntil([&] { return entry() != nullptr; }, 15000));
    EXPECT_FALSE(entry()->isRead);
    EXPECT_EQ(entry()->eventType, "MANUAL_PUSH");
    for (const char *language : {"pl", "en"}) {
        QWidget window;
        window.resize(900, 700);
        window.setLocale(QLocale(QString::fromLatin1(language)));
        auto *bell = new DesktopNotificationBell(false, &window);
        bell->setGeometry(0, 560, 210, 44);
        window.show();
        testing_support::pump(10);
        QTest::mouseClick(bell, Qt::LeftButton, {}, bell->rect().center());
        testing_support::pump(10);
        ASSERT_TRUE(bell->panel());
        saveScreenshot(&window, QStringLiteral("notification_panel_after_sign_in_") + language);
    }
    desktop().markAllRead();

    // Signed out, then in again: the list is gathered anew, and what was read stays read.
    auth.setSessionForTesting(std::nullopt);
    desktop().setAuthProvider(&auth);
    ASSERT_TRUE(desktop().notifications().isEmpty());
    signIn(anna);
    ASSERT_TRUE(waitUntil([&] { return entry() != nullptr; }, 15000));
    EXPECT_TRUE(entry()->isRead);
}

} // namespace
