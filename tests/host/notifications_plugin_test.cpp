// Operating-system notifications against a fake notification server on a private session bus: what
// the server is sent, how a click and a closing come back, and what happens without a server; and
// the whole way from an outbox insert through the engine's plug-in to the server and back.

#include "engine/method_channel.h"
#include "host/engine_project.h"
#include "host/register_plugins.h"
#include "plugins/notifications/dbus_notifier.h"
#include "plugins/notifications/notifications_plugin.h"
#include "providers/auth_provider.h"
#include "services/desktop_notification_service.h"
#include "services/local_notifier.h"
#include "supabase/realtime_channel.h"
#include "supabase/supabase_client.h"

#include "private_bus.h"
#include "test_support.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonDocument>

#include <gtest/gtest.h>

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// The freedesktop notification server as the tests need it: it records each Notify and answers
// ids from 1 on.
class FakeNotificationServer final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Sent {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        uint id;
    };
    explicit FakeNotificationServer(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    QList<Sent> sent;

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString &appName, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &, int) {
        sent.append({appName, summary, body, actions, uint(sent.size() + 1)});
        return sent.last().id;
    }
    void CloseNotification(uint) {}
};

// A server process of its own: its own connection on the private bus, owning the service name.
struct ServerOnBus {
    explicit ServerOnBus(const QString &address)
        : bus(QDBusConnection::connectToBus(address, QStringLiteral("fake_notification_server")))
        , server(new FakeNotificationServer(&object)) {
        registered = bus.registerObject(DbusNotifier::path, &object) && bus.registerService(DbusNotifier::service);
    }
    ~ServerOnBus() {
        bus.unregisterService(DbusNotifier::service);
        bus.unregisterObject(DbusNotifier::path);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake_notification_server"));
    }
    void emitSignal(const char *name, uint id, const QVariant &second) {
        QDBusMessage signal =
            QDBusMessage::createSignal(DbusNotifier::path, DbusNotifier::service, QString::fromLatin1(name));
        signal << id << second;
        bus.send(signal);
    }

    QDBusConnection bus;
    QObject object;
    FakeNotificationServer *server;
    bool registered = false;
};

class Notifications : public ::testing::Test {
protected:
    void SetUp() override {
        if (bus.address.isEmpty())
            GTEST_SKIP() << "no dbus-daemon";
    }
    QDBusConnection clientBus(const QString &name) { return QDBusConnection::connectToBus(bus.address, name); }

    testing_support::PrivateBus bus;
};

TEST_F(Notifications, SendsTheAppNameADefaultActionAndTheTextsAndHearsClicksAndClosings) {
    ServerOnBus server(bus.address);
    ASSERT_TRUE(server.registered);
    for (bool markup : {false, true}) {
        SCOPED_TRACE(markup ? "markup" : "plain");
        server.server->sent.clear();
        if (markup)
            server.server->capabilities.append(QStringLiteral("body-markup"));
        DbusNotifier notifier(clientBus(QStringLiteral("app")));
        QString error;
        ASSERT_TRUE(notifier.setup(QStringLiteral("Orvanta"), &error)) << error.toStdString();
        EXPECT_EQ(notifier.rendersBodyMarkup(), markup);
        QStringList clicked, closed;
        QObject::connect(&notifier, &DbusNotifier::clicked, [&](const QString &key) { clicked.append(key); });
        QObject::connect(&notifier, &DbusNotifier::closed, [&](const QString &key) { closed.append(key); });

        notifier.show(QStringLiteral("a"), QStringLiteral("Ala · Czat <b>"), QStringLiteral("1 < 2 & \"tak\" 'nie'"));
        notifier.show(QStringLiteral("b"), QStringLiteral("Brastow – Nowy sygnał 📈"), QStringLiteral("EURUSD BUY"));
        ASSERT_TRUE(waitUntil([&] { return notifier.openCount() == 2; }));
        ASSERT_EQ(server.server->sent.size(), 2);
        const auto &first = server.server->sent.first();
        EXPECT_EQ(first.appName, QStringLiteral("Orvanta"));
        EXPECT_EQ(first.actions.value(0), QStringLiteral("default"));
        EXPECT_EQ(first.actions.size(), 2);
        EXPECT_EQ(first.summary, QStringLiteral("Ala · Czat <b>")) << "the summary is plain text by the protocol";
        EXPECT_EQ(first.body, markup ? QStringLiteral("1 &lt; 2 &amp; &quot;tak&quot; &apos;nie&apos;")
                                     : QStringLiteral("1 < 2 & \"tak\" 'nie'"));
        EXPECT_EQ(server.server->sent.last().summary, QStringLiteral("Brastow – Nowy sygnał 📈"));

        // Only the default action of a notification we sent is a click.
        server.emitSignal("ActionInvoked", 2, QStringLiteral("other"));
        server.emitSignal("ActionInvoked", 99, QStringLiteral("default"));
        server.emitSignal("ActionInvoked", 2, QStringLiteral("default"));
        ASSERT_TRUE(waitUntil([&] { return !clicked.isEmpty(); }));
        testing_support::pump(50);
        EXPECT_EQ(clicked, QStringList({"b"}));

        // A closed notification is forgotten: a late click on its id does nothing.
        server.emitSignal("NotificationClosed", 1, uint(2));
        ASSERT_TRUE(waitUntil([&] { return !closed.isEmpty(); }));
        server.emitSignal("ActionInvoked", 1, QStringLiteral("default"));
        testing_support::pump(50);
        EXPECT_EQ(closed, QStringList({"a"}));
        EXPECT_EQ(clicked, QStringList({"b"}));
        EXPECT_EQ(notifier.openCount(), 1);
        QDBusConnection::disconnectFromBus(QStringLiteral("app"));
    }
}

TEST_F(Notifications, WithoutAServerSetUpFailsAndNothingIsSent) {
    DbusNotifier notifier(clientBus(QStringLiteral("lonely")));
    QString error;
    EXPECT_FALSE(notifier.setup(QStringLiteral("Orvanta"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("no notification server"))) << error.toStdString();
    EXPECT_FALSE(notifier.isReady());
    notifier.show(QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("b"));
    EXPECT_EQ(notifier.openCount(), 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("lonely"));

    DbusNotifier offBus(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("off")));
    EXPECT_FALSE(offBus.setup(QStringLiteral("Orvanta"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("no D-Bus session bus"))) << error.toStdString();
}

// An engine without a view, whose plug-ins reach the private bus.
struct EngineDeleter {
    void operator()(OrvantaEngine *engine) const { orvanta_engine_destroy(engine); }
};

TEST_F(Notifications, AnOutboxInsertWhileTheWindowIsInactiveReachesTheServerAndItsClickOpensIt) {
    NotificationsPlugin::setBusAddressForTesting(bus.address);
    std::unique_ptr<OrvantaEngine, EngineDeleter> engine(
        EngineProject{"data/assets", "", "data/app.so", "", {}}.createEngine());
    registerAllPlugins(engine.get());

    testing_support::TemporaryPreferences preferences;
    auto &service = DesktopNotificationService::instance();
    service.resetForTesting();
    QList<NotificationMessage> opened;
    service.setOpenerForTesting([&opened](NotificationMessage message) -> QCoro::Task<> {
        opened.append(message);
        co_return;
    });
    AuthProvider auth;
    supabase::Session session;
    session.accessToken = QStringLiteral("a");
    session.refreshToken = QStringLiteral("r");
    session.user.id = QStringLiteral("u");
    auth.setSessionForTesting(session);
    service.setAuthProvider(&auth);
    service.setSystemLocaleSource([] { return QLocale(QLocale::Polish); });
    supabase::ClientOptions options;
    options.persistSession = false;
    auto client = runTask(
        supabase::SupabaseClient::create(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("anon"), options));
    service.useClient(client.get());

    {
        // No server yet: set-up fails, the list still fills.
        service.setNotifier(LocalNotifier::fromEngine());
        runTask(service.initialize());
        EXPECT_FALSE(service.localNotifierReady());
        service.resetForTesting();
    }

    ServerOnBus server(bus.address);
    ASSERT_TRUE(server.registered);
    service.setAuthProvider(&auth);
    service.setNotifier(LocalNotifier::fromEngine());
    runTask(service.initialize());
    ASSERT_TRUE(service.localNotifierReady());
    service.lifecycleState = QStringLiteral("inactive");

    supabase::PostgresChangePayload insert;
    insert.newRecord =
        QJsonDocument::fromJson(R"({"id":31,"event_type":"SIGNAL_NEW","created_at":"2026-03-02T10:00:00Z",
        "payload":{"symbol":"eurusd","type":"BUY","trader":"brastow","signal_id":8,"is_free_signal":false}})")
            .object();
    runTask(service.onOutboxInsert(insert));
    ASSERT_TRUE(waitUntil([&] { return server.server->sent.size() == 1; }));
    EXPECT_EQ(server.server->sent.first().appName, QStringLiteral("Orvanta"));
    EXPECT_EQ(server.server->sent.first().summary, QStringLiteral("Brastow – Nowy sygnał 📈"));
    EXPECT_EQ(server.server->sent.first().body, QStringLiteral("EURUSD BUY"));

    testing_support::pump(50); // the server's id reaches the plug-in
    server.emitSignal("ActionInvoked", server.server->sent.first().id, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.first().messageId, std::optional<QString>("desktop_win_31"));
    EXPECT_EQ(opened.first().data.value("trader").toString(), QStringLiteral("brastow"));
    EXPECT_FALSE(service.notifications().first().isRead);

    service.resetForTesting();
    service.setOpenerForTesting({});
    service.setSystemLocaleSource({});
    service.setNotifier(nullptr);
    engine.reset();
    NotificationsPlugin::setBusAddressForTesting({});
}

} // namespace

#include "notifications_plugin_test.moc"
