#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

// Desktop notifications through the freedesktop notification server on a D-Bus session bus
// (org.freedesktop.Notifications). Each notification carries a "default" action, so a click on it
// comes back as ActionInvoked(id, "default"); the caller's key travels with it instead of the
// server's id.
class DbusNotifier final : public QObject {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    // How long set-up waits for the server's capabilities (events keep running meanwhile); a server
    // that is there answers at once.
    static constexpr int setupTimeoutMs = 2000;

    explicit DbusNotifier(QDBusConnection bus, QObject *parent = nullptr);

    // Asks the server for its capabilities. False, with the reason in `error`, when the bus or the
    // server is missing; notifications are then never sent.
    bool setup(const QString &appName, QString *error = nullptr);
    bool isReady() const { return _ready; }
    bool rendersBodyMarkup() const { return _bodyMarkup; }

    // Sends one notification; does nothing before a successful setup().
    void show(const QString &key, const QString &title, const QString &body);
    // How many sent notifications the server has not yet closed.
    int openCount() const { return int(_keys.size()); }

    // The body as the server reads it: a server that renders markup would take "<b>" or "&amp;"
    // in a member's text as markup.
    static QString escapeMarkup(const QString &text);

Q_SIGNALS:
    void clicked(const QString &key);
    void closed(const QString &key);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection _bus;
    QString _appName;
    bool _ready = false;
    bool _bodyMarkup = false;
    bool _listening = false;
    QHash<uint, QString> _keys; // server id -> caller's key, until the server closes it
};
