#include "startup/app_main.h"

#include "core/date_locale.h"
#include "core/env_loader.h"
#include "core/log.h"
#include "core/stream.h"
#include "core/with_timeout.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "services/error_handler.h"
#include "services/inactivity_service.h"
#include "services/timezone_service.h"
#include "startup/orvanta_app.h"
#include "supabase/supabase_client.h"
#include "toolkit/app_runner.h"
#include "ui/orvanta_theme.h"

#include <QApplication>

using supabase::SupabaseClient;

namespace {

// A bounded step of the parallel start: the expiry of its time-out is silent (the work goes
// on); its error is kept for the combined report.
QCoro::Task<> bounded(QCoro::Task<> task, int ms, std::shared_ptr<std::exception_ptr> firstError) {
    try {
        co_await withTimeout(std::move(task), ms);
    } catch (const TimeoutError &) {
    } catch (...) {
        if (!*firstError)
            *firstError = std::current_exception();
    }
}

QCoro::Task<> connectClient() {
    const QString url = EnvLoader::getRequired(QStringLiteral("SUPABASE_URL"));
    const QString key = EnvLoader::getRequired(QStringLiteral("SUPABASE_ANON_KEY"));
    co_await SupabaseClient::initialize(url, key);
}

QCoro::Task<> start() {
    ErrorHandler::initialize();
    Log::print(QStringLiteral("🚀 [main] Starting Orvanta Platform..."));

    // Three initialisations side by side; all three are awaited.
    auto firstError = std::make_shared<std::exception_ptr>();
    auto env = bounded(EnvLoader::initialize(), 1000, firstError);
    auto dates = bounded(DateLocale::ensureInitialized(), 500, firstError);
    auto zones = bounded(TimezoneService::initialize(), 500, firstError);
    co_await env;
    co_await dates;
    co_await zones;
    if (*firstError)
        Log::print(QStringLiteral("⚠️ [main] Parallel init warning (non-blocking): ") + streamErrorMessage(*firstError));

    try {
        co_await withTimeout(connectClient(), 1000);
        Log::print(QStringLiteral("✅ [main] Supabase ready"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [main] Supabase init: ") + QString::fromUtf8(e.what()));
    }

    // The three objects live as long as the process.
    auto *authProvider = new AuthProvider(qApp);
    try {
        co_await withTimeout(authProvider->initialize(), 500);
    } catch (...) {
    }
    auto *inactivityService = new InactivityService(qApp);
    auto *localeProvider = new LocaleProvider(qApp);
    try {
        co_await withTimeout(localeProvider->init(), 300);
    } catch (...) {
    }

    Log::print(QStringLiteral("🚀 [main] Launching UI..."));
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        OrvantaTheme::apply(*app);
    runApp(new OrvantaApp(authProvider, inactivityService, localeProvider));
}

} // namespace

void appMain() {
    start();
}
