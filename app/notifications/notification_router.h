#pragma once

#include "notifications/notification_message.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

class Navigator;
class QWidget;

// The one place that turns an opened notification or an incoming link into navigation. It reads
// the payload, waits until the app-wide navigator is ready and then either replaces the whole stack
// with one screen, or replaces it with the main screen on a tab and pushes a second screen over it
// behind a full-window cover. It reaches screens only through the app-wide navigator key and their
// route names.
class NotificationRouter final {
public:
    // Tabs of the main screen the router opens.
    static constexpr int dashboardTab = 0;
    static constexpr int signalsTab = 1;
    static constexpr int analysesTab = 2;
    static constexpr int socialTab = 4;
    static constexpr int profileTab = 8;

    static constexpr int debounceMs = 500;
    static constexpr int retryPendingMs = 2000;
    // Shown in both languages.
    static inline const QString coverText = QStringLiteral("Przekierowuję...");

    // One of the fixed chat rooms the router opens by id.
    struct ChatRoomEntry {
        QString id;
        QString channelKey;
        QString displayName;
    };

    static NotificationRouter &instance();

    // Never raises; every failure is logged. Completes when the handling (waits included) ends.
    QCoro::Task<> handleNotificationOpen(NotificationMessage message);

    // The fifteen rooms, from the chat's own room ids.
    static const QList<ChatRoomEntry> &chatRooms();
    static QString channelIdFromChatId(const QString &chatId);
    static QString chatNameFromChannel(const QString &channel, const QString &chatId);
    static bool isBroadcastChannel(const QString &channelKey);

    // Whether a link is the back end's password-recovery link: https, the configured back end's
    // host or a host under the configured back-end domain, the path "/auth/v1/verify" exactly and
    // "type" equal to "recovery".
    static bool isRecoveryLink(const QUrl &link);

    // Every pause of the router (the waits between tries, the pauses of the handlers and the
    // delayed re-run) goes through this one sleep; tests put a virtual timeline in its place.
    using Sleep = std::function<QCoro::Task<>(int ms)>;
    static void setSleepForTesting(Sleep sleep);
    static QCoro::Task<> pause(int ms);

    // The cover over every route while a two-step open runs, or null.
    QWidget *loadingCover() const;
    bool hasPendingMessage() const { return _pendingMessage.has_value(); }
    // Forgets the debounce stamp, the pending message and the cover (tests).
    void resetForTesting();

private:
    NotificationRouter() = default;

    using Context = QPointer<Navigator>;

    QCoro::Task<> dispatch(QVariantMap data);
    QCoro::Task<Context> getCurrentContextWithRetry(int maxRetries = 10, int delay = 300);
    QCoro::Task<> retryPendingLater();
    void showLoadingOverlay(Navigator *context);
    void hideLoadingOverlay();
    bool isAnonymous(Navigator *context) const;

    // Navigation patterns.
    void replaceStack(Navigator *context, const QString &route, const QVariant &arguments = {});
    void replaceWithMain(Navigator *context, int tab);
    QCoro::Task<> twoStepOpen(Context context, int tab, QString route, QVariant arguments, QString targetName);

    // Payload and links.
    QCoro::Task<> handleScreenDestination(QString screen, std::optional<QString> params);
    QCoro::Task<> handleDeepLink(QString link);
    QCoro::Task<> handleOrvantaScheme(QUrl link);
    QCoro::Task<> handleHttpsScheme(QUrl link);
    QCoro::Task<> openResetPassword(std::optional<QString> token);

    // Destinations.
    QCoro::Task<> handleSignal(QVariantMap payload);
    QCoro::Task<> openSignalDetail(QString signalId, std::optional<QString> trader);
    QCoro::Task<> openSignalsWithTrader(std::optional<QString> trader);
    QCoro::Task<> openSignals();
    QCoro::Task<> navigateToSignals(Context context, std::optional<QString> trader);
    QCoro::Task<> openHomeWithFreeSignalSection();
    QCoro::Task<> handleTraderAnalysis(QVariantMap payload, QString subject, QString route, QString targetName);
    QCoro::Task<> openHomeForDailyOverview();
    QCoro::Task<> openNewsroom();
    QCoro::Task<> handleBlogPost(QVariantMap payload);
    QCoro::Task<> openBlogPost(QString postId, std::optional<QString> type);
    QCoro::Task<> openBlogList();
    QCoro::Task<> handleChatMessage(QVariantMap payload);
    QCoro::Task<> navigateToChatRoom(QString chatId, QString name);
    QCoro::Task<> handleManualPush(QVariantMap payload);
    QCoro::Task<> openProfile();
    QCoro::Task<> openSocial();
    QCoro::Task<> openHome();
    QCoro::Task<> openMacroCalendar();
    QCoro::Task<> openLoginGate(std::optional<QString> redirect);
    // Log, wait with the defaults, the login gate for a guest where it is for members only, then
    // replace the stack with the route.
    QCoro::Task<> openAfterShortWait(QString openingLine, bool membersOnly, QString userLine, QString route,
                                     QVariant arguments);
    QCoro::Task<> openSignalsAfterLongWait(QString failureLine, std::optional<QString> trader);
    // The long-wait steps: pause, wait, clear the pending message, check the navigator.
    QCoro::Task<Context> longWait(int tries, QString failureLine);
    void openLoginGateNow(Navigator *context);

    std::optional<qint64> _lastOpenTime;
    std::optional<NotificationMessage> _pendingMessage;
    QPointer<QWidget> _loadingOverlay;
};
