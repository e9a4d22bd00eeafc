/*
 * Sends notifications over D-Bus and turns the server's signals back into the caller's keys.
 * setup() must succeed before show() does anything. The table from server id to key joins the two
 * directions: the reply to Notify fills it, a click reads it and a closing empties it.
 */
#include "plugins/notifications/dbus_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {
const QString interfaceName = DbusNotifier::service;
} // namespace

DbusNotifier::DbusNotifier(QDBusConnection bus, QObject *parent) : QObject(parent), _bus(std::move(bus)) {}

bool DbusNotifier::setup(const QString &appName, QString *error) {
    _appName = appName;
    // Cleared first, so that after a failed repeat of setup() nothing is sent.
    _ready = false;
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!_bus.isConnected())
        return fail(QStringLiteral("no D-Bus session bus: ") + _bus.lastError().message());
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interfaceName, QStringLiteral("GetCapabilities"));
    // BlockWithGui keeps events running, so other handlers may run during this wait; show() then
    // still returns early.
    const QDBusMessage reply = _bus.call(call, QDBus::BlockWithGui, setupTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return fail(QStringLiteral("no notification server: ") + reply.errorMessage());
    const QStringList capabilities = reply.arguments().value(0).toStringList();
    _bodyMarkup = capabilities.contains(QStringLiteral("body-markup"));
    // The signals come from whichever connection owns the service name.
    if (!_listening) {
        // setup() may be called again; the subscriptions are made once.
        _listening = true;
        _bus.connect(service, path, interfaceName, QStringLiteral("ActionInvoked"), this,
                     SLOT(onActionInvoked(uint, QString)));
        _bus.connect(service, path, interfaceName, QStringLiteral("NotificationClosed"), this,
                     SLOT(onNotificationClosed(uint, uint)));
    }
    _ready = true;
    return true;
}

QString DbusNotifier::escapeMarkup(const QString &text) {
    QString escaped = text.toHtmlEscaped();
    // Comes after toHtmlEscaped(), which leaves the apostrophe alone and would otherwise escape
    // the new ampersand: "a & b's" becomes "a &amp; b&apos;s".
    escaped.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    return escaped;
}

void DbusNotifier::show(const QString &key, const QString &title, const QString &body) {
    if (!_ready)
        return;
    // Id 0 asks for a new notification instead of replacing one, the actions are pairs of key and
    // label, and -1 leaves the display time to the server.
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interfaceName, QStringLiteral("Notify"));
    // The summary is plain text by the protocol; only the body may be read as markup.
    call << _appName << uint(0) << QString() << title << (_bodyMarkup ? escapeMarkup(body) : body)
         << QStringList{QStringLiteral("default"), _appName} << QVariantMap() << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        // The id is known only from the reply, so a failed send leaves no entry.
        if (reply.isValid())
            _keys.insert(reply.value(), key);
    });
}

void DbusNotifier::onActionInvoked(uint id, const QString &action) {
    // Ids this object did not record are ignored. The entry stays after a click, since the closing
    // still needs it.
    const auto it = _keys.constFind(id);
    if (it == _keys.constEnd() || action != u"default")
        return;
    Q_EMIT clicked(*it);
}

void DbusNotifier::onNotificationClosed(uint id, uint) {
    // take() gives a null string for an unknown id, which isNull() tells from a key that is merely
    // empty.
    const QString key = _keys.take(id);
    if (!key.isNull())
        Q_EMIT closed(key);
}
