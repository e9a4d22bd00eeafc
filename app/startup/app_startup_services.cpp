#include "startup/app_startup_services.h"

#include "core/date_locale.h"
#include "core/env_loader.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "screens/animated_splash_screen.h"
#include "services/cache_service.h"
#include "services/desktop_notification_service.h"
#include "services/inactivity_service.h"
#include "services/read_status_service.h"
#include "services/timezone_service.h"
#include "supabase/supabase_client.h"
#include "toolkit/app_runner.h"

#include <QCoroSignal>

#include <stdexcept>

using supabase::SupabaseClient;

namespace {

std::logic_error gone() {
    return std::logic_error("The start-up service is gone.");
}

} // namespace

AppStartupServices::AppStartupServices(AuthProvider *auth, InactivityService *inactivity, LocaleProvider *locale,
                                       std::function<void()> launch)
    : _auth(auth), _inactivity(inactivity), _locale(locale), _launch(std::move(launch)) {}

QCoro::Task<> AppStartupServices::showSplash() {
    QPointer<AnimatedSplashScreen> splash = AnimatedSplashScreen::startEarly();
    runApp(splash);
    if (splash && !splash->hasPainted())
        co_await qCoro(splash.data(), &AnimatedSplashScreen::firstFramePainted);
}

QCoro::Task<> AppStartupServices::loadEnvironment() {
    return EnvLoader::initialize();
}

QCoro::Task<> AppStartupServices::loadDateSymbols() {
    return DateLocale::ensureInitialized();
}

QCoro::Task<> AppStartupServices::loadTimeZones() {
    return TimezoneService::initialize();
}

QCoro::Task<> AppStartupServices::connectClient() {
    const QString url = EnvLoader::getRequired(QStringLiteral("SUPABASE_URL"));
    const QString key = EnvLoader::getRequired(QStringLiteral("SUPABASE_ANON_KEY"));
    co_await SupabaseClient::initialize(url, key);
}

QCoro::Task<> AppStartupServices::initializeAuth() {
    if (!_auth)
        throw gone();
    co_await _auth->initialize();
}

QCoro::Task<> AppStartupServices::initializeLocale() {
    if (!_locale)
        throw gone();
    co_await _locale->init();
}

void AppStartupServices::launchUi() {
    if (_launch)
        _launch();
}

bool AppStartupServices::clientReady() const {
    return SupabaseClient::isInitialized();
}

bool AppStartupServices::authInitialized() const {
    return _auth && _auth->isInitialized();
}

QCoro::Task<> AppStartupServices::restoreSession() {
    if (!_auth)
        throw gone();
    co_await _auth->restoreExistingSession();
}

QCoro::Task<> AppStartupServices::performCacheMaintenance() {
    return CacheService::performMaintenance();
}

QCoro::Task<> AppStartupServices::initializeInactivity() {
    if (!_auth || !_inactivity)
        throw gone();
    _auth->setInactivityService(_inactivity);
    co_await _inactivity->init(_auth);
}

bool AppStartupServices::providerHasSession() const {
    return _auth && _auth->currentSession();
}

bool AppStartupServices::clientHasSession() const {
    return SupabaseClient::isInitialized() && SupabaseClient::instance().auth().currentSession();
}

QCoro::Task<bool> AppStartupServices::inactiveTooLong() {
    if (!_inactivity)
        co_return false;
    co_return co_await _inactivity->isExpired();
}

QCoro::Task<> AppStartupServices::signOut() {
    if (_auth)
        co_await _auth->signOut();
}

QCoro::Task<> AppStartupServices::markActive() {
    if (_inactivity)
        co_await _inactivity->markActive();
}

QCoro::Task<> AppStartupServices::initializeReadStatus() {
    return ReadStatusService::instance().init();
}

QCoro::Task<> AppStartupServices::initializeDesktopNotifications() {
    DesktopNotificationService &service = DesktopNotificationService::instance();
    service.setAuthProvider(_auth);
    co_await service.initialize();
}
