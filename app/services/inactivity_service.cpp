#include "services/inactivity_service.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/log.h"
#include "core/preferences.h"
#include "providers/auth_provider.h"
#include "services/push_token_sync.h"
#include "supabase/supabase_client.h"

#include <QGuiApplication>
#include <QTimeZone>
#include <QWidget>

using supabase::SupabaseClient;

namespace {

constexpr qint64 dayMs = 24LL * 3600 * 1000;

qint64 limitMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(InactivityService::inactivityLimit).count();
}

// A desktop never suspends an application: there, losing the focus (which minimising the window
// also does) is the pause.
QString lifecycleName(Qt::ApplicationState state) {
    return state == Qt::ApplicationActive ? QStringLiteral("resumed") : QStringLiteral("paused");
}

QString iso(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

} // namespace

InactivityService::InactivityService(QObject *parent) : QObject(parent) {
    _heartbeat.setInterval(heartbeatPeriod);
    connect(&_heartbeat, &QTimer::timeout, this, &InactivityService::heartbeatTick);
}

QCoro::Task<> InactivityService::init(AuthProvider *authProvider) {
    if (_initialized)
        co_return;
    _authProvider = authProvider;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { onLifecycleStateChanged(lifecycleName(state)); });
        // A minimised window need not take the application's focus with it.
        app->installEventFilter(this);
    }
    _initialized = true;
    Log::print(QStringLiteral("✅ [INACTIVITY] Service initialized"));
    if (_authProvider && _authProvider->currentSession())
        startHeartbeatTimer();
}

QCoro::Task<> InactivityService::markActive() {
    if (!_initialized)
        co_return;
    const qint64 now = Clock::nowMs();
    Preferences::instance().setInt(lastActiveKey, now);
    Log::print(QStringLiteral("✅ [INACTIVITY] markActive saved: ") + iso(now));
}

QCoro::Task<bool> InactivityService::isExpired() {
    if (!_initialized)
        co_return false;
    const auto last = Preferences::instance().getInt(lastActiveKey);
    if (!last) {
        Log::print(QStringLiteral("⚠️ [INACTIVITY] No last_active_at found, not expired"));
        co_return false;
    }
    const qint64 now = Clock::nowMs();
    const qint64 delta = now - *last;
    const bool expired = delta > limitMs();
    Log::print(QStringLiteral("🔍 [INACTIVITY] Check: now=%1, lastActive=%2, delta=%3 days, threshold=30 days, expired=%4")
                   .arg(iso(now), iso(*last))
                   .arg(delta / dayMs)
                   .arg(expired ? QStringLiteral("true") : QStringLiteral("false")));
    co_return expired;
}

QCoro::Task<> InactivityService::clearLastActive() {
    Preferences::instance().remove(lastActiveKey);
    Log::print(QStringLiteral("🔄 [INACTIVITY] last_active_at cleared"));
    co_return;
}

void InactivityService::startHeartbeatTimer() {
    _heartbeat.stop();
    _heartbeat.start();
    Log::print(QStringLiteral("🔄 [INACTIVITY] Heartbeat timer started (5 min interval)"));
}

void InactivityService::stopHeartbeatTimer() {
    _heartbeat.stop();
    Log::print(QStringLiteral("🔄 [INACTIVITY] Heartbeat timer stopped"));
}

void InactivityService::heartbeatTick() {
    if (_authProvider && _authProvider->currentSession())
        runDetached(markActive());
    else
        stopHeartbeatTimer();
}

bool InactivityService::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::WindowStateChange) {
        const auto *window = qobject_cast<QWidget *>(watched);
        if (window && window->isWindow() && window->isMinimized())
            onLifecycleStateChanged(QStringLiteral("paused"));
    }
    return QObject::eventFilter(watched, event);
}

void InactivityService::onLifecycleStateChanged(const QString &state) {
    if (!_initialized || !_authProvider)
        return;
    // Minimising also deactivates: one pause, not two.
    const bool paused = state == u"paused";
    if (paused && _paused)
        return;
    _paused = paused;
    Log::print(QStringLiteral("🔄 [INACTIVITY] App lifecycle state changed: ") + state);
    if (state == u"resumed")
        runDetached(handleAppResumed());
    else if (state == u"paused")
        runDetached(markActive());
}

QCoro::Task<> InactivityService::handleAppResumed() {
    if (!_initialized || !_authProvider)
        co_return;
    QPointer<InactivityService> self(this);
    const qint64 now = Clock::nowMs();
    Log::print(QStringLiteral("🔄 [INACTIVITY] App resumed, checking session expiry..."));
    try {
        SupabaseClient &client = SupabaseClient::instance();
        const auto session = client.auth().currentSession();
        if (!session) {
            Log::print(QStringLiteral("⚠️ [INACTIVITY] No Supabase session found, user already logged out"));
            co_return;
        }
        if (session->expiresAt > 0) {
            const qint64 expiresMs = session->expiresAt * 1000;
            const QString expiry = iso(expiresMs);
            if (expiresMs <= now) {
                Log::print(QStringLiteral("⚠️ [INACTIVITY] Supabase access token expired at %1 (%2 hours ago)")
                               .arg(expiry)
                               .arg((now - expiresMs) / 3'600'000));
                Log::print(QStringLiteral(
                    "🔄 [INACTIVITY] Supabase should auto-refresh - attempting manual refresh if needed..."));
                bool refreshTokenDead = false;
                try {
                    co_await client.auth().refreshSession();
                    Log::print(QStringLiteral("✅ [INACTIVITY] Session refreshed successfully"));
                } catch (const std::exception &e) {
                    const QString error = QString::fromUtf8(e.what());
                    Log::print(QStringLiteral("⚠️ [INACTIVITY] Failed to refresh session: ") + error);
                    const QString lower = error.toLower();
                    refreshTokenDead = lower.contains(u"refresh_token") &&
                                       (lower.contains(u"expired") || lower.contains(u"invalid") ||
                                        lower.contains(u"revoked"));
                }
                if (refreshTokenDead) {
                    Log::print(QStringLiteral("❌ [INACTIVITY] Refresh token expired/invalid - signing out"));
                    if (self && _authProvider)
                        co_await _authProvider->signOut();
                    co_return;
                }
            } else {
                const qint64 minutes = (expiresMs - now) / 60'000;
                Log::print(QStringLiteral("✅ [INACTIVITY] Supabase session valid until %1 (%2h %3m remaining)")
                               .arg(expiry)
                               .arg(minutes / 60)
                               .arg(minutes % 60));
            }
        }
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [INACTIVITY] Error checking Supabase session: ") + QString::fromUtf8(e.what()));
    }
    if (!self || !_authProvider)
        co_return;

    const auto last = Preferences::instance().getInt(lastActiveKey);
    if (!last) {
        Log::print(QStringLiteral("✅ [INACTIVITY] No previous activity record, marking as active"));
    } else {
        const qint64 delta = now - *last;
        if (delta > limitMs()) {
            Log::print(QStringLiteral("⚠️ [INACTIVITY] User inactive for %1 days (max: 30 days), signing out")
                           .arg(delta / dayMs));
            co_await _authProvider->signOut();
            co_return;
        }
        Log::print(QStringLiteral("✅ [INACTIVITY] User active (%1 days since last activity, max: 30 days)").arg(delta / dayMs));
    }
    co_await markActive();
    if (self)
        co_await syncPushTokenOnResume();
}

QCoro::Task<> InactivityService::syncPushTokenOnResume() {
    const bool loggedIn = _authProvider && _authProvider->currentSession();
    Log::print(QStringLiteral("🔄 [INACTIVITY] Syncing push token on app resume (isLoggedIn: ") +
               (loggedIn ? QStringLiteral("true") : QStringLiteral("false")) + u')');
    if (!loggedIn)
        co_return;
    try {
        co_await PushTokenSync::instance().verifyAndFixTokens();
        Log::print(QStringLiteral("✅ [INACTIVITY] Push tokens verified and fixed"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [INACTIVITY] Push token sync failed (non-blocking): ") + QString::fromUtf8(e.what()));
    }
}
