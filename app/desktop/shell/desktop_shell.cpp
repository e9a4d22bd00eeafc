#include "desktop/shell/desktop_shell.h"

#include "core/detached.h"
#include "core/log.h"
#include "desktop/depth_map_visibility/desktop_depth_map_visibility.h"
#include "desktop/shell/sidebar_navigation.h"
#include "desktop/widgets/desktop_toast_overlay.h"
#include "features/onboarding/onboarding_coach_service.h"
#include "features/onboarding/onboarding_intro_screen.h"
#include "navigation/main_nav_intent.h"
#include "providers/auth_provider.h"
#include "services/desktop_notification_service.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "ui/orvanta_theme.h"
#include "widgets/tutorial_dialog.h"

#include <QApplication>
#include <QCoroTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QCoro::Task<> restartThrough(QPointer<DesktopShell> shell) {
    if (shell)
        co_await shell->restartOnboarding();
}

QCoro::Task<> startAfterFirstFrame(QPointer<DesktopShell> shell) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(DesktopShell::onboardingDelayMs));
    if (!shell)
        co_return;
    try {
        co_await shell->checkAndStartOnboarding();
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("[DESKTOP_SHELL] Onboarding check failed: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

DesktopShell::DesktopShell(int initialIndex, bool openSocialRooms, QWidget *parent)
    : QWidget(parent), _selectedIndex(initialIndex), _openRooms(openSocialRooms) {
    setObjectName(QStringLiteral("desktop_shell"));
    QPointer<DesktopShell> self(this);
    MainNavIntent::registerHooks(
        this,
        [self] {
            if (self)
                self->goToSocialTradingRoomsDesktop();
        },
        [self] { return restartThrough(self); });

    // New notifications become toasts only while the window is the active one: the state as it is
    // now, then each change of it.
    DesktopNotificationService::instance().lifecycleState =
        DesktopNotificationService::lifecycleStateName(QGuiApplication::applicationState());
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
        DesktopNotificationService::instance().lifecycleState = DesktopNotificationService::lifecycleStateName(state);
    });

    // The shell holds the keyboard focus so that its shortcuts work wherever the focus is inside it.
    setFocusPolicy(Qt::StrongFocus);
    installShortcuts();

    // The sidebar and the view sit under the toast layer, so toasts float above both.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("shell_page"));
    _row = new QHBoxLayout(page);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(0);
    _sidebar = new SidebarNavigation([this](int index) { selectView(index); }, [this] { toggleCollapsed(); }, page);
    _row->addWidget(_sidebar);
    // A view taller or wider than a small (or scaled) screen scrolls instead of making the
    // window larger than the screen.
    _viewport = new QScrollArea(page);
    _viewport->setObjectName(QStringLiteral("shell_viewport"));
    _viewport->setFrameShape(QFrame::NoFrame);
    _viewport->setWidgetResizable(true);
    _viewport->setStyleSheet(QStringLiteral("QScrollArea#shell_viewport { background: transparent; }"));
    _viewport->viewport()->setAutoFillBackground(false);
    _row->addWidget(_viewport, 1);
    _toastOverlay = new DesktopToastOverlay(page, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_toastOverlay);
    // The hook stays installed after this shell is gone; it then finds no overlay and shows nothing.
    QPointer<DesktopToastOverlay> overlay(_toastOverlay);
    DesktopNotificationService::instance().onToast = [overlay](const DesktopNotification &notification) {
        if (overlay)
            overlay->show(notification);
    };
    // A click on a system notification brings the window forward before the router opens its screen.
    DesktopNotificationService::instance().raiseWindow = [self] {
        if (!self)
            return;
        QWidget *top = self->window();
        // Raised and focused, but left maximised or full-screen if it was.
        top->setWindowState((top->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        top->show();
        top->raise();
        top->activateWindow();
    };
    refreshSidebar();
    showSelectedView();
}

DesktopShell::~DesktopShell() {
    MainNavIntent::clearHooks(this);
}

void DesktopShell::installShortcuts() {
    // Watched, not grabbed: a field with the focus still receives the Meta combinations it handles.
    qApp->installEventFilter(this);
}

bool DesktopShell::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A key press travels up from the focus widget; it counts once, where it starts.
        auto *target = qobject_cast<QWidget *>(watched);
        if (target && target == QApplication::focusWidget() && (target == this || isAncestorOf(target)))
            handleKeyEvent(*key);
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopShell::handleKeyEvent(const QKeyEvent &event) {
    if (event.isAutoRepeat() || !event.modifiers().testFlag(Qt::MetaModifier))
        return;
    // Meta+1 .. Meta+8; no shortcut selects the profile view.
    const int key = event.key();
    if (key >= Qt::Key_1 && key <= Qt::Key_8) {
        const int view = key - Qt::Key_1;
        if (view != 6 || heatMapVisible())
            selectView(view);
    } else if (key == Qt::Key_BracketLeft) {
        toggleCollapsed();
    }
}

void DesktopShell::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_firstShown)
        return;
    _firstShown = true;
    // The account is reachable once the shell hangs in the screen tree.
    if ((_auth = Provider::maybeOf<AuthProvider>(this)))
        _auth->addListener([this] { onAccountChanged(); }, this);
    onAccountChanged();
    setFocus(Qt::OtherFocusReason);
    QPointer<DesktopShell> self(this);
    QTimer::singleShot(0, this, [self] { runDetached(startAfterFirstFrame(self)); });
}

void DesktopShell::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), OrvantaTheme::shellBackground);
}

bool DesktopShell::isAdministrator() const {
    return _auth && _auth->userProfile && _auth->userProfile->isAdmin;
}

bool DesktopShell::heatMapVisible() const {
    return _auth && desktopDepthMapSidebarVisible(*_auth);
}

void DesktopShell::onAccountChanged() {
    refreshSidebar();
    // Rights decide only whether view 6 is the heat-map or the dashboard.
    if (shell_views::kindFor(_selectedIndex, heatMapVisible()) != _viewKind)
        showSelectedView();
    else
        guardHeatMapView();
}

void DesktopShell::refreshSidebar() {
    _sidebar->setState(_selectedIndex, _collapsed, isAdministrator(), heatMapVisible());
}

void DesktopShell::selectView(int index) {
    if (index == _selectedIndex)
        return;
    _selectedIndex = index;
    showSelectedView();
    refreshSidebar();
}

void DesktopShell::toggleCollapsed() {
    _collapsed = !_collapsed;
    refreshSidebar();
}

void DesktopShell::goToSocialTradingRoomsDesktop() {
    _openRooms = true;
    if (_selectedIndex == 4)
        showSelectedView(); // the social view hears the flag again
    else
        selectView(4);
}

void DesktopShell::showSelectedView() {
    if (QWidget *old = _viewport->takeWidget()) {
        old->hide();
        // Later: the request may come from inside the view itself.
        old->deleteLater();
    }
    _viewKind = shell_views::kindFor(_selectedIndex, heatMapVisible());
    QPointer<DesktopShell> self(this);
    shell_views::Context context;
    context.selectView = [self](int index) {
        if (self)
            self->selectView(index);
    };
    context.openSocialRooms = _openRooms;
    context.onRoomsConsumed = [self] {
        if (self)
            self->_openRooms = false;
    };
    _view = shell_views::build(_viewKind, context);
    _viewport->setWidget(_view);
    _view->show();
    guardHeatMapView();
}

void DesktopShell::guardHeatMapView() {
    if (_selectedIndex != 6 || heatMapVisible())
        return;
    QPointer<DesktopShell> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->_selectedIndex == 6 && !self->heatMapVisible())
            self->selectView(0);
    });
}

void DesktopShell::refreshView() {
    // The views compute their times when they are built: the visible one is built anew, in the
    // same place, so that it shows them in the new zone.
    if (_view)
        showSelectedView();
}

QCoro::Task<> DesktopShell::checkAndStartOnboarding() {
    QPointer<DesktopShell> self(this);
    const OnboardingCoachService::RunningScope running;
    if (co_await OnboardingCoachService::isCompleted())
        co_return;
    if (!self)
        co_return;
    co_await self->runIntroAndTour();
}

QCoro::Task<> DesktopShell::restartOnboarding() {
    QPointer<DesktopShell> self(this);
    co_await OnboardingCoachService::reset();
    if (!self)
        co_return;
    self->selectView(0);
    co_await QCoro::sleepFor(std::chrono::milliseconds(300));
    if (!self)
        co_return;
    co_await self->runIntroAndTour();
}

QCoro::Task<> DesktopShell::runIntroAndTour() {
    QPointer<DesktopShell> self(this);
    const OnboardingCoachService::RunningScope running;
    Navigator *navigator = Navigator::of(this);
    const QVariant accepted = co_await navigator->pushBuilt([] { return new OnboardingIntroScreen; });
    if (self)
        self->setFocus(Qt::OtherFocusReason);
    if (!(accepted.isValid() && accepted.toBool())) {
        co_await OnboardingCoachService::markCompleted();
        co_return;
    }
    if (!self)
        co_return;
    self->selectView(0);
    co_await QCoro::sleepFor(std::chrono::milliseconds(800));
    if (!self)
        co_return;
    OnboardingCoachService coach(self, [self](int index) {
        if (self)
            self->selectView(index);
    });
    co_await coach.run();
    co_await TutorialDialog::markAsDismissed();
}
