#include "startup/orvanta_app.h"

#include "core/detached.h"
#include "core/log.h"
#include "features/social/blocked_users_provider.h"
#include "features/social/social_provider.h"
#include "navigation/app_routes.h"
#include "navigation/push_navigation.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "providers/timezone_provider.h"
#include "screens/root_router.h"
#include "services/deep_link_service.h"
#include "services/error_handler.h"
#include "services/inactivity_service.h"
#include "startup/app_startup_services.h"
#include "startup/qt_translations.h"
#include "supabase/supabase_client.h"
#include "toolkit/key_activation.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/orvanta_theme.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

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
    setStyleSheet(OrvantaTheme::css(QStringLiteral("QWidget#orvanta_app { background: @screenBackground; }")));

    // The provider tree, outermost first.
    auto *scope = new ProviderScope(this);
    scope->provideValue<AuthProvider>(authProvider);
    // It needs the back-end client: read before there is one, it fails in the screen that reads it.
    scope->provide<ProfileController>([] {
        if (!supabase::SupabaseClient::isInitialized())
            throw std::logic_error("ProfileController needs the back-end client");
        return std::make_unique<ProfileController>();
    });
    scope->provide<BlockedUsersProvider>([] { return std::make_unique<BlockedUsersProvider>(); });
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
    installEnterPressesButtons(qApp);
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
    // The one place that decides the language. Qt passes a widget's locale down to its children
    // but not to windows (dialogs, the window holding this one); those start from the default
    // locale, so the default is the app's, and windows already open take it up again. Screens
    // re-read their texts on the change.
    const auto chosen = _localeProvider ? _localeProvider->locale() : std::nullopt;
    const QLocale resolved = LocaleProvider::resolveLocale(chosen, QLocale::system());
    QLocale::setDefault(resolved);
    installQtTranslations(resolved);
    setLocale(resolved);
    for (QWidget *window : QApplication::topLevelWidgets())
        if (!window->testAttribute(Qt::WA_SetLocale))
            window->unsetLocale();
}

void OrvantaApp::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Inside the host the window is the host's and keeps its own title ("orvanta_app").
    if (window() == this)
        setWindowTitle(title);
    if (_postFrameScheduled)
        return;
    _postFrameScheduled = true;
    // After the first frame: the post-frame phase, never blocking the UI.
    QTimer::singleShot(0, this, [this] {
        // The deep-link intake first, then the second phase; neither is awaited.
        runDetached(DeepLinkService::initialize(this));
        runDetached(initializeServicesAfterUI());
    });
}

QCoro::Task<> OrvantaApp::initializeServicesAfterUI() {
    co_await startup::runAfterFirstFrame(
        std::make_shared<AppStartupServices>(_authProvider, _inactivityService, _localeProvider));
}
