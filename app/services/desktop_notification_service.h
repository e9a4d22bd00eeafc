#pragma once

#include "notifications/notification_message.h"
#include "providers/auth_provider.h"
#include "supabase/realtime_channel.h"
#include "supabase/supabase_client.h"
#include "toolkit/change_notifier.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class LocalNotifier;

// The notification categories, in the order of the settings list and of the category look-up.
enum class NotifCategory { signals, traderAnalyses, market, blog, chat, other };

// One entry of the in-app list, built once per accepted outbox row.
struct DesktopNotification {
    QString id;
    QString eventType;
    QString title;
    QString body;
    QMap<QString, QString> data; // what the router opens
    QDateTime createdAt;
    bool isRead = false;
};

// Turns the rows the back end adds to notifications_outbox into desktop notifications: it hears
// every insert over the realtime channel "desktop-notif-outbox", drops what the member should not
// see (nobody signed in, category switched off, chat room muted), keeps the newest 80 in memory
// and shows each as an in-app toast while the window is active, else as an operating-system
// notification. When a member signs in, the list is filled with what the outbox holds for them of
// the last week (read up to the last time they had read everything here). Which rows a member may
// read at all is the back end's policy.
class DesktopNotificationService final : public ChangeNotifier {
    Q_OBJECT
public:
    static constexpr int maxNotifications = 80;
    // How far back the list is filled from the outbox when a member signs in.
    static constexpr int recentDays = 7;
    static inline const QString channelName = QStringLiteral("desktop-notif-outbox");
    static inline const QString preferencePrefix = QStringLiteral("desktop_notif_enabled_");

    static DesktopNotificationService &instance();

    static const QList<NotifCategory> &categories();
    static QString prefKey(NotifCategory category);
    static QStringList eventTypes(NotifCategory category);
    static std::optional<NotifCategory> categoryForEvent(const QString &eventType);

    // Set by the application core before initialize(). The list belongs to the account signed in:
    // a sign-out, or another member signing in, empties it.
    void setAuthProvider(AuthProvider *provider);
    AuthProvider *authProvider() const { return _authProvider; }
    // The application lifecycle state the desktop shell forwards; "resumed" until it does.
    QString lifecycleState = QStringLiteral("resumed");
    // "resumed" for the active application, "inactive", "hidden" or "paused" otherwise.
    static QString lifecycleStateName(Qt::ApplicationState state);
    // Installed by the desktop shell: shows a notification in its toast overlay.
    std::function<void(const DesktopNotification &)> onToast;
    // Installed by the desktop shell: brings its window to the front (a system notification's click).
    std::function<void()> raiseWindow;

    // Effective once per process; later calls return at once.
    QCoro::Task<> initialize();
    void dispose();

    const QList<DesktopNotification> &notifications() const { return _notifications; }
    int unreadCount() const;
    void markRead(const QString &id);
    void markAllRead();
    QMap<NotifCategory, bool> categoryEnabled() const { return _categoryEnabled; }
    QCoro::Task<> setCategoryEnabled(NotifCategory category, bool enabled);
    // A click in the panel or on a toast: marks the entry read and opens its screen.
    QCoro::Task<> handleNotificationTap(DesktopNotification notification);
    bool localNotifierReady() const { return _localNotifierReady; }

    // "en" when the operating system's language is English, "pl" for every other.
    QString currentLanguage() const;

    struct TitleBody {
        QString title;
        QString body;
    };
    static TitleBody buildTitleBody(const QString &eventType, const QJsonObject &payload, const QString &language);
    static QString traderDisplayName(const QString &trader);
    static QString channelDisplayName(const QString &channelId, const QString &language);

    // One insert as the realtime channel delivers it.
    QCoro::Task<> onOutboxInsert(supabase::PostgresChangePayload event);

    // Seams for tests: the client (nullptr: the process-wide one), the operating system's locale,
    // the platform notifier, the read of the member's mute row for a room id (none: no row), and
    // what opens a clicked notification (the router by default).
    void useClient(supabase::SupabaseClient *client) { _client = client; }
    using LocaleSource = std::function<QLocale()>;
    void setSystemLocaleSource(LocaleSource source) { _systemLocale = std::move(source); }
    void setNotifier(std::unique_ptr<LocalNotifier> notifier);
    using MuteRowReader = std::function<QCoro::Task<std::optional<QJsonObject>>(QString channelId)>;
    void setMuteRowReaderForTesting(MuteRowReader reader) { _muteRowReader = std::move(reader); }
    using Opener = std::function<QCoro::Task<>(NotificationMessage message)>;
    void setOpenerForTesting(Opener opener) { _opener = std::move(opener); }
    // Back to a fresh, uninitialised service (the seams stay).
    void resetForTesting();

private:
    DesktopNotificationService();
    ~DesktopNotificationService() override;

    supabase::SupabaseClient &_supabase() const;
    void _loadPreferences();
    void _initLocalNotifications();
    void _subscribeToOutbox();
    bool _shouldShowNotification() const;
    void _followAccount();
    // The row as an entry of the list, or none when the member should not see it.
    QCoro::Task<std::optional<DesktopNotification>> _accept(QJsonObject row);
    QCoro::Task<> _loadRecent(QString owner);
    bool _holds(const QString &id) const;
    static QString _seenKey(const QString &owner);
    void _rememberSeen();
    QCoro::Task<bool> _isChannelMuted(QString channelId);
    QCoro::Task<std::optional<QJsonObject>> _readMuteRow(QString channelId);
    void _showSystemNotification(const DesktopNotification &notification);
    void _onWindowsNotificationTap(const DesktopNotification &notification);
    QCoro::Task<> _open(NotificationMessage message);

    QPointer<AuthProvider> _authProvider;
    QMetaObject::Connection _accountWatch;
    std::optional<QString> _listOwner; // the member the list was gathered for
    QList<DesktopNotification> _notifications;
    QMap<NotifCategory, bool> _categoryEnabled;
    bool _initialized = false;
    bool _disposed = false;
    bool _localNotifierReady = false;
    QPointer<supabase::RealtimeChannel> _channel;
    QPointer<supabase::SupabaseClient> _client;
    LocaleSource _systemLocale;
    std::unique_ptr<LocalNotifier> _notifier;
    MuteRowReader _muteRowReader;
    Opener _opener;
};
