/*
 * Links the application's "notifications" channel to a DbusNotifier. "initialize" creates the
 * notifier once and sets it up, "show" needs that to have succeeded, and the notifier's signals go
 * back as calls on the events channel. The handlers share one NotifierState per registration,
 * which owns the notifier and any private bus connection.
 */
#include "plugins/notifications/notifications_plugin.h"

#include "plugins/notifications/dbus_notifier.h"
#include "plugins/plugin_channel.h"

#include <QJsonObject>

#include <atomic>
#include <memory>

namespace {

// Shared by the whole process and read when a notifier is created, at its first "initialize".
QString &busAddress() {
    static QString address;
    return address;
}

// One engine's notifier, created at the first "initialize".
struct NotifierState {
    OrvantaMessenger *messenger = nullptr;
    QString connectionName;
    std::unique_ptr<DbusNotifier> notifier;

    ~NotifierState() {
        // The notifier goes before the connection it uses is closed. The name is empty for the
        // session bus, which is shared and stays open.
        notifier.reset();
        if (!connectionName.isEmpty())
            QDBusConnection::disconnectFromBus(connectionName);
    }

    QDBusConnection bus() {
        if (busAddress().isEmpty())
            return QDBusConnection::sessionBus();
        // connectToBus() returns the existing connection when a name is already in use. Counting
        // up, from "orvanta_notifications_1", gives each state its own, so closing one leaves the
        // others working.
        static std::atomic<int> count{0};
        connectionName = QStringLiteral("orvanta_notifications_%1").arg(++count);
        return QDBusConnection::connectToBus(busAddress(), connectionName);
    }

    void send(const QString &method, const QString &key) const {
        orvanta::MethodChannel(messenger, QString::fromLatin1(NotificationsPlugin::eventsChannel)).invoke(method, key);
    }
};

} // namespace

void NotificationsPlugin::setBusAddressForTesting(const QString &address) {
    busAddress() = address;
}

void NotificationsPlugin::registerWithRegistrar(OrvantaPluginRegistrar *registrar) {
    using orvanta::MethodResult;
    auto state = std::make_shared<NotifierState>();
    state->messenger = orvanta_plugin_registrar_get_messenger(registrar);
    orvanta::installPluginChannel(
        registrar, QString::fromLatin1(name),
        {{QStringLiteral("initialize"),
          [state](const QJsonValue &arguments) {
              // A repeated "initialize" keeps the notifier and its signal connections and only
              // runs setup() again, so a failed start can be retried without events arriving
              // twice.
              if (!state->notifier) {
                  state->notifier = std::make_unique<DbusNotifier>(state->bus());
                  // A raw pointer, because a shared one held by the notifier's connections would
                  // keep the state, and so the notifier, alive in a circle. It stays valid as the
                  // state owns the notifier.
                  NotifierState *raw = state.get();
                  QObject::connect(state->notifier.get(), &DbusNotifier::clicked,
                                   [raw](const QString &key) { raw->send(QStringLiteral("click"), key); });
                  QObject::connect(state->notifier.get(), &DbusNotifier::closed,
                                   [raw](const QString &key) { raw->send(QStringLiteral("closed"), key); });
              }
              QString error;
              const QString appName = arguments.toObject().value(QStringLiteral("appName")).toString();
              if (!state->notifier->setup(appName, &error))
                  return MethodResult::error(QStringLiteral("no_server"), error);
              return MethodResult::success(true);
          }},
         {QStringLiteral("show"), [state](const QJsonValue &arguments) {
              // Also refuses when the latest setup() failed, though the notifier exists.
              if (!state->notifier || !state->notifier->isReady())
                  return MethodResult::error(QStringLiteral("not_ready"), QStringLiteral("not initialized"));
              const QJsonObject notification = arguments.toObject();
              state->notifier->show(notification.value(QStringLiteral("key")).toString(),
                                    notification.value(QStringLiteral("title")).toString(),
                                    notification.value(QStringLiteral("body")).toString());
              // Means handed to the notifier, not displayed: the server's reply comes later and an
              // error in it is not reported here.
              return MethodResult::success(true);
          }}});
}
