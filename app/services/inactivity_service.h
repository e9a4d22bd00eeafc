#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class AuthProvider;

// Signs a member out after more than 30 days without activity, keeps the record of the last
// activity fresh while they work, and checks the session when the application comes back to the
// foreground.
class InactivityService final : public QObject {
    Q_OBJECT
public:
    static inline const QString lastActiveKey = QStringLiteral("last_active_at");
    static constexpr std::chrono::hours inactivityLimit{24 * 30};
    static constexpr std::chrono::seconds heartbeatPeriod{300};

    explicit InactivityService(QObject *parent = nullptr);

    QCoro::Task<> init(AuthProvider *authProvider);
    QCoro::Task<> markActive();
    QCoro::Task<bool> isExpired();
    QCoro::Task<> clearLastActive();

    void startHeartbeatTimer();
    void stopHeartbeatTimer();
    bool isHeartbeatRunning() const { return _heartbeat.isActive(); }
    bool isInitialized() const { return _initialized; }

    // The application's lifecycle: "resumed" or "paused" (the application lost the focus or its
    // window was minimised).
    void onLifecycleStateChanged(const QString &state);
    QCoro::Task<> handleAppResumed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void heartbeatTick();
    QCoro::Task<> syncPushTokenOnResume();

    QPointer<AuthProvider> _authProvider;
    QTimer _heartbeat;
    bool _initialized = false;
    bool _paused = false;
};
