#include "screens/main_navigation_screen.h"

#include "core/detached.h"
#include "core/log.h"
#include "core/with_timeout.h"
#include "desktop/shell/desktop_shell.h"
#include "desktop/shell/shell_views.h"
#include "features/market/event_popup.h"
#include "features/masterclass/services/masterclass_progress_service.h"
#include "features/social/profiles_repository.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "providers/timezone_provider.h"
#include "services/error_handler.h"
#include "services/version_check_service.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/orvanta_theme.h"

#include <QCoroTimer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QCoro::Task<bool> profileCompleteFromBackend() {
    // Without a client there is no answer either (instance() throws).
    ProfilesRepository repository(supabase::SupabaseClient::instance());
    co_return co_await repository.isProfileComplete();
}

MainNavigationScreen::ArrivalSteps defaultSteps() {
    MainNavigationScreen::ArrivalSteps steps;
    steps.refreshMembershipStatus = [](AuthProvider &auth) {
        auth.refreshMembershipStatus();
    };
    steps.initializeMasterclassSync = [] {
        runDetached(MasterclassProgressService::initializeSync());
    };
    steps.isProfileComplete = profileCompleteFromBackend;
    steps.checkAndShowUpdateDialog = VersionCheckService::checkAndShowUpdateDialog;
    steps.showEventPopup = EventPopup::checkAndShow;
    return steps;
}

QCoro::Task<> pushProfile(Navigator *navigator) {
    // Unnamed: only the route "/profile" itself sends a guest on to the profile gate.
    co_await navigator->pushBuilt([] { return shell_views::buildProfileScreen(true); });
}

} // namespace

MainNavigationScreen::ArrivalSteps &MainNavigationScreen::arrivalSteps() {
    static ArrivalSteps steps = defaultSteps();
    return steps;
}

void MainNavigationScreen::resetArrivalSteps() {
    arrivalSteps() = defaultSteps();
}

MainNavigationScreen::MainNavigationScreen(int initialIndex, bool openSocialRooms, QWidget *parent)
    : QWidget(parent), _selectedIndex(initialIndex) {
    setObjectName(QStringLiteral("main_navigation_screen"));
    ErrorHandler::currentScreen = QStringLiteral("MainNavigationScreen");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The shell reads both values only now: later rebuilds keep the view the user has chosen.
    _shell = new DesktopShell(_selectedIndex, openSocialRooms, this);
    layout->addWidget(_shell);
}

MainNavigationScreen::~MainNavigationScreen() {
    if (_timezone)
        _timezone->removeListener(_timezoneListener);
}

void MainNavigationScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_postFrameScheduled)
        return;
    _postFrameScheduled = true;
    QPointer<MainNavigationScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if ((self->_timezone = Provider::maybeOf<TimezoneProvider>(self)))
            self->_timezoneListener =
                self->_timezone->addListener([raw = self.data()] { raw->onTimezoneChanged(); }, self);
        runDetached(self->runArrivalSteps());
    });
}

void MainNavigationScreen::onTimezoneChanged() {
    ++_rebuilds;
    _shell->refreshView();
}

QCoro::Task<> MainNavigationScreen::runArrivalSteps() {
    QPointer<MainNavigationScreen> self(this);
    const ArrivalSteps steps = arrivalSteps();
    AuthProvider *auth = Provider::maybeOf<AuthProvider>(this);
    const bool hasSession = auth && auth->currentSession();

    // 1 and 2 are started, not awaited.
    if (auth && steps.refreshMembershipStatus)
        steps.refreshMembershipStatus(*auth);
    if (hasSession && steps.initializeMasterclassSync)
        steps.initializeMasterclassSync();

    // 3. Nickname check, once per instance. A read that failed counts as no nickname: the member is
    // taken to the profile page all the same.
    if (hasSession && !_profileCheckStarted) {
        _profileCheckStarted = true;
        try {
            bool complete = true;
            if (steps.isProfileComplete) {
                try {
                    complete = co_await steps.isProfileComplete();
                } catch (...) {
                    complete = false;
                }
            }
            if (!complete && self) {
                runDetached(pushProfile(Navigator::of(self)));
                SnackBarOptions options;
                options.background = OrvantaTheme::primary;
                options.durationMs = nicknameSnackBarMs;
                SnackBar::show(self, S::of(self).setYourNickname(), options);
            }
        } catch (...) {
        }
    }

    // 4. The update check, waited for at most 5 s (it goes on by itself after that).
    co_await QCoro::sleepFor(std::chrono::milliseconds(1000));
    if (self && steps.checkAndShowUpdateDialog) {
        try {
            co_await withTimeout(steps.checkAndShowUpdateDialog(), updateCheckLimitMs);
        } catch (...) {
        }
    }

    // 5. The live-meeting pop-up.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1000));
    if (self && steps.showEventPopup) {
        try {
            co_await steps.showEventPopup(self, hasSession ? signedInViewerStatus : QStringLiteral("anon"));
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("❌ [MAIN_NAV] Event popup check failed: ") + QString::fromUtf8(e.what()));
        }
    }
    if (self)
        self->_arrivalFinished = true;
}
