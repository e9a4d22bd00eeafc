#include "screens/root_router.h"

#include "core/log.h"
#include "core/with_timeout.h"
#include "screens/animated_splash_screen.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"

#include <QCoroTimer>
#include <QVBoxLayout>

using supabase::SupabaseClient;

namespace {

QCoro::Task<supabase::QueryResult> readAccountRow(QString userId) {
    co_return co_await SupabaseClient::instance()
        .from(QStringLiteral("users_auth"))
        .select(QStringLiteral("id,status,deleted_at"))
        .eq(QStringLiteral("id"), userId)
        .maybeSingle()
        .execute();
}

} // namespace

RootRouter::RootRouter(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("root_router"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The splash start-up put on screen goes on here; a new one starts when there was none.
    _splash = AnimatedSplashScreen::adopt([this] { onAnimationComplete(); }, this);
    // It fades out only once the background work has ended, so that nothing dark stands between
    // the splash and the next screen.
    _splash->holdBeforeFading();
    connect(_splash, &AnimatedSplashScreen::holding, this,
            [] { Log::print(QStringLiteral("⏳ [ROOT_ROUTER] Waiting for services...")); });
    layout->addWidget(_splash);

    Log::print(QStringLiteral("🔄 [ROOT_ROUTER] Starting..."));
    _safetyTimer.setSingleShot(true);
    _safetyTimer.setInterval(safetyTimeoutMs);
    connect(&_safetyTimer, &QTimer::timeout, this, &RootRouter::onSafetyTimeout);
    _safetyTimer.start();
    initializeServicesInBackground();
}

RootRouter::~RootRouter() = default;

QCoro::Task<> RootRouter::initializeServicesInBackground() {
    QPointer<RootRouter> self(this);
    try {
        Log::print(QStringLiteral("🔄 [ROOT_ROUTER] Initializing services in background..."));
        QTimer delay;
        delay.setSingleShot(true);
        delay.start(100);
        co_await delay;
        if (!self)
            co_return;
        _session = SupabaseClient::instance().auth().currentSession();
        Log::print(QStringLiteral("🔄 [ROOT_ROUTER] Session: ") +
                   (_session ? QStringLiteral("authenticated") : QStringLiteral("anonymous")));
        if (_session)
            co_await checkAccountStatus();
        if (!self)
            co_return;
        Log::print(QStringLiteral("✅ [ROOT_ROUTER] Background initialization complete"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [ROOT_ROUTER] Init error: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    _servicesReady = true;
    _splash->release();
    tryNavigate();
}

QCoro::Task<> RootRouter::checkAccountStatus() {
    QPointer<RootRouter> self(this);
    const auto user = SupabaseClient::instance().auth().currentUser();
    if (!user)
        co_return;
    Log::print(QStringLiteral("🔄 [ROOT_ROUTER] Checking account status..."));
    std::optional<QJsonObject> row;
    try {
        const auto result = co_await withTimeout(readAccountRow(user->id), accountCheckTimeoutMs);
        row = result.row();
    } catch (const TimeoutError &) {
        Log::print(QStringLiteral("⚠️ [ROOT_ROUTER] Account check timeout - assuming active"));
    } catch (const supabase::BackendError &e) {
        Log::print((e.isNetworkError() ? QStringLiteral("⚠️ [ROOT_ROUTER] Account check socket error: ")
                                       : QStringLiteral("⚠️ [ROOT_ROUTER] Account check error: ")) +
                   QString::fromUtf8(e.what()));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [ROOT_ROUTER] Account check error: ") + QString::fromUtf8(e.what()));
    }
    if (!self || !row)
        co_return;
    const QJsonValue deletedAt = row->value(QStringLiteral("deleted_at"));
    _accountDeleted = row->value(QStringLiteral("status")).toString().toUpper() == u"DELETED" ||
                      !(deletedAt.isNull() || deletedAt.isUndefined());
    Log::print(QStringLiteral("🔄 [ROOT_ROUTER] Account deleted: ") +
               (_accountDeleted ? QStringLiteral("true") : QStringLiteral("false")));
}

void RootRouter::onAnimationComplete() {
    Log::print(QStringLiteral("✅ [ROOT_ROUTER] Animation complete"));
    _animationComplete = true;
    tryNavigate();
}

void RootRouter::tryNavigate() {
    if (_hasNavigated)
        return;
    if (!_animationComplete) {
        Log::print(QStringLiteral("⏳ [ROOT_ROUTER] Waiting for animation..."));
        return;
    }
    if (!_servicesReady) {
        Log::print(QStringLiteral("⏳ [ROOT_ROUTER] Waiting for services..."));
        return;
    }
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator)
        return;
    _hasNavigated = true;
    _safetyTimer.stop();
    Log::print(QStringLiteral("🚀 [ROOT_ROUTER] All ready - navigating!"));
    const QString route = (_session && _accountDeleted) ? QStringLiteral("/guard") : QStringLiteral("/main");
    Log::print(QStringLiteral("🔄 [ROOT_ROUTER] → ") + route);
    navigator->pushReplacementNamed(route);
}

void RootRouter::onSafetyTimeout() {
    if (_hasNavigated)
        return;
    Log::print(QStringLiteral("⚠️ [ROOT_ROUTER] Safety timeout - forcing navigation"));
    _animationComplete = true;
    _servicesReady = true;
    _splash->release();
    tryNavigate();
}
