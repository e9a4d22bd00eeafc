#include "startup/orvanta_app.h"

#include "core/detached.h"
#include "core/env_loader.h"
#include "core/log.h"
#include "core/with_timeout.h"
#include "navigation/app_routes.h"
#include "navigation/push_navigation.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "providers/timezone_provider.h"
#include "screens/root_router.h"
#include "services/cache_service.h"
#include "services/error_handler.h"
#include "services/inactivity_service.h"
#include "services/read_status_service.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

using supabase::SupabaseClient;

namespace {

} // namespace

// Every push and pop counts as user activity; replacing and removing routes do not.
class OrvantaApp::InactivityNavigatorObserver final : public NavigatorObserver {
public:
    explicit InactivityNavigatorObserver(InactivityService *service) : _service(service) {}
    void didPush(const RouteInfo &, const RouteInfo *) override { mark(); }
    void didPop(const RouteInfo &, const RouteInfo *) override { mark(); }

private:
    void mark() {
        if (_service)
            runDetached(_service->markActive());
    }
    QPointer<InactivityService> _service;
};

namespace {

QCoro::Task<> initializeClient() {
    const QString url = EnvLoader::getRequired(QStringLiteral("SUPABASE_URL"));
    const QString key = EnvLoader::getRequired(QStringLiteral("SUPABASE_ANON_KEY"));
    co_await SupabaseClient::initialize(url, key);
}

QString errorText(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

} // namespace

RouteObserver &OrvantaApp::routeObserver() {
    static RouteObserver observer;
    return observer;
}

OrvantaApp::OrvantaApp(AuthProvider *authProvider, InactivityService *inactivityService,
                       LocaleProvider *localeProvider, QWidget *parent)
    : QWidget(parent), _authProvider(authProvider), _inactivityService(inactivityService),
      _localeProvider(localeProvider), _navigator(new Navigator(this)) {
    setObjectName(QStringLiteral("orvanta_app"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#orvanta_app { background: #0D0D0D; }"));

    // The provider tree, outermost first.
    auto *scope = new ProviderScope(this);
    scope->provideValue<AuthProvider>(authProvider);
    scope->provide<TimezoneProvider>([] { return std::make_unique<TimezoneProvider>(); });
    scope->provideValue<LocaleProvider>(localeProvider);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_navigator);

    PushNavigation::navigatorKey().attach(_navigator);
    _navigator->setRoutes(appRoutes());
    _navigator->setErrorBuilder([](const QString &route, const QString &error) {
        ErrorHandler::reportToolkitError(QStringLiteral("Route ") + route + QStringLiteral(" failed to build: ") + error);
        return ErrorHandler::buildErrorWidget();
    });
    _navigator->addObserver(&routeObserver());
    _inactivityObserver = std::make_unique<InactivityNavigatorObserver>(inactivityService);
    _navigator->addObserver(_inactivityObserver.get());

    installFocusClearer(this);
    if (_localeProvider)
        _localeProvider->addListener([this] { applyLocale(); }, this);
    applyLocale();

    _navigator->push(new RootRouter, QStringLiteral("/"));
}

OrvantaApp::~OrvantaApp() {
    // The navigator goes with this widget; it must not call the observer on its way out.
    _navigator->removeObserver(_inactivityObserver.get());
}

void OrvantaApp::applyLocale() {
    // Qt passes the locale down to every widget; screens re-read their texts on the change.
    const auto chosen = _localeProvider ? _localeProvider->locale() : std::nullopt;
    setLocale(LocaleProvider::resolveLocale(chosen, QLocale::system()));
}

void OrvantaApp::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (window())
        window()->setWindowTitle(title);
    if (_postFrameScheduled)
        return;
    _postFrameScheduled = true;
    // After the first frame: the post-frame phase, never blocking the UI.
    QTimer::singleShot(0, this, [this] { runDetached(initializeServicesAfterUI()); });
}

QCoro::Task<> OrvantaApp::initializeServicesAfterUI() {
    QPointer<OrvantaApp> self(this);
    AuthProvider *auth = _authProvider;
    InactivityService *inactivity = _inactivityService;
    try {
        Log::print(QStringLiteral("🔄 [OrvantaApp] Initializing services after UI ready..."));

        // 1. Back-end client retry.
        if (SupabaseClient::isInitialized()) {
            Log::print(QStringLiteral("✅ [OrvantaApp] Supabase already initialized"));
        } else {
            Log::print(QStringLiteral("🔄 [OrvantaApp] Supabase not initialized, will initialize now..."));
            Log::print(QStringLiteral("🔄 [OrvantaApp] Initializing Supabase (retry after UI)..."));
            bool retried = false;
            try {
                co_await withTimeout(initializeClient(), 5000);
                Log::print(QStringLiteral("✅ [OrvantaApp] Supabase initialized after UI"));
                retried = true;
            } catch (const TimeoutError &) {
                Log::print(QStringLiteral("⚠️ [OrvantaApp] Supabase init timed out (non-blocking)"));
            } catch (const std::exception &e) {
                Log::print(QStringLiteral("⚠️ [OrvantaApp] Supabase init error (non-blocking): ") + errorText(e));
            }
            if (retried && auth && !auth->isInitialized()) {
                Log::print(QStringLiteral("🔄 [OrvantaApp] Initializing AuthProvider after Supabase..."));
                try {
                    co_await withTimeout(auth->initialize(), 3000);
                    Log::print(QStringLiteral("✅ [OrvantaApp] AuthProvider initialized after Supabase"));
                } catch (const TimeoutError &) {
                    Log::print(QStringLiteral("⚠️ [OrvantaApp] AuthProvider init timed out (non-blocking)"));
                } catch (const std::exception &e) {
                    Log::print(QStringLiteral("⚠️ [OrvantaApp] AuthProvider init error (non-blocking): ") + errorText(e));
                }
            }
        }

        // 2. Session restore.
        Log::print(QStringLiteral("🔄 [OrvantaApp] Restoring existing session..."));
        try {
            co_await withTimeout(auth->restoreExistingSession(), 10000);
            Log::print(QStringLiteral("✅ [OrvantaApp] Session restoration completed"));
        } catch (const TimeoutError &) {
            Log::print(QStringLiteral("⚠️ [OrvantaApp] Session restoration timed out (non-blocking)"));
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("⚠️ [OrvantaApp] Session restoration error (non-blocking): ") + errorText(e));
        }

        // 3. Cache maintenance, detached.
        Log::print(QStringLiteral("🧹 [OrvantaApp] Checking cache maintenance..."));
        QTimer::singleShot(0, [] {
            try {
                CacheService::performMaintenance();
            } catch (const std::exception &e) {
                Log::print(QStringLiteral("⚠️ [OrvantaApp] Cache maintenance error (non-blocking): ") + errorText(e));
            }
        });

        // 4. Inactivity.
        Log::print(QStringLiteral("🔄 [OrvantaApp] Initializing InactivityService..."));
        try {
            auth->setInactivityService(inactivity);
            try {
                co_await withTimeout(inactivity->init(auth), 5000);
                Log::print(QStringLiteral("✅ [OrvantaApp] InactivityService initialized"));
            } catch (const TimeoutError &) {
                Log::print(QStringLiteral("⚠️ [OrvantaApp] InactivityService init timed out (non-blocking)"));
            }
            if (auth->currentSession()) {
                try {
                    const bool clientHasSession =
                        SupabaseClient::isInitialized() && SupabaseClient::instance().auth().currentSession();
                    if (!clientHasSession) {
                        Log::print(QStringLiteral("⚠️ [OrvantaApp] No Supabase session found, signing out..."));
                        co_await auth->signOut();
                    } else {
                        bool expired = false;
                        try {
                            expired = co_await withTimeout(inactivity->isExpired(), 3000);
                        } catch (const TimeoutError &) {
                            expired = false;
                        }
                        if (expired) {
                            Log::print(QStringLiteral("⚠️ [OrvantaApp] User inactive for 30+ days, signing out..."));
                            co_await auth->signOut();
                        } else {
                            co_await inactivity->markActive();
                        }
                    }
                } catch (const std::exception &e) {
                    Log::print(QStringLiteral("⚠️ [OrvantaApp] Session expiry check error (non-blocking): ") +
                               errorText(e));
                }
            }
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("⚠️ [OrvantaApp] InactivityService error (non-blocking): ") + errorText(e));
        }

        // 5. Read status.
        Log::print(QStringLiteral("🔄 [OrvantaApp] Initializing ReadStatusService..."));
        try {
            co_await withTimeout(ReadStatusService::instance().init(), 3000);
            Log::print(QStringLiteral("✅ [OrvantaApp] ReadStatusService initialized"));
        } catch (const TimeoutError &) {
            Log::print(QStringLiteral("⚠️ [OrvantaApp] ReadStatusService init timed out (non-blocking)"));
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("⚠️ [OrvantaApp] ReadStatusService error (non-blocking): ") + errorText(e));
        }

        Log::print(QStringLiteral("✅ [OrvantaApp] All services initialized after UI"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [OrvantaApp] Error initializing services after UI: ") + errorText(e));
        Log::print(QStringLiteral("⚠️ [OrvantaApp] Stack: "));
    }
}
