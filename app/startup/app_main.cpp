#include "startup/app_main.h"

#include "core/detached.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "services/error_handler.h"
#include "services/inactivity_service.h"
#include "startup/app_startup_services.h"
#include "startup/orvanta_app.h"
#include "toolkit/app_runner.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QApplication>

void appMain() {
    ErrorHandler::initialize();
    // The three objects live as long as the process.
    auto *authProvider = new AuthProvider(qApp);
    auto *inactivityService = new InactivityService(qApp);
    auto *localeProvider = new LocaleProvider(qApp);
    auto services = std::make_shared<AppStartupServices>(authProvider, inactivityService, localeProvider, [=] {
        if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
            OrvantaTheme::apply(*app);
        Icons::initialize(); // says now, not at the first icon, when the font is missing
        runApp(new OrvantaApp(authProvider, inactivityService, localeProvider));
    });
    runDetached(startup::runBeforeUi(services));
}
