#pragma once

#include "desktop/shell/shell_views.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class AuthProvider;
class DesktopToastOverlay;
class QHBoxLayout;
class QKeyEvent;
class QScrollArea;
class SidebarNavigation;

// The frame of the main screen: the sidebar and the one selected view. Only the selected view
// exists; selecting another destroys it. Owns the keyboard shortcuts and starts the onboarding
// for a new user.
class DesktopShell final : public QWidget {
    Q_OBJECT
public:
    static constexpr int onboardingDelayMs = 800;

    DesktopShell(int initialIndex, bool openSocialRooms, QWidget *parent = nullptr);
    ~DesktopShell() override;

    int selectedIndex() const { return _selectedIndex; }
    bool isCollapsed() const { return _collapsed; }
    bool openRoomsRequested() const { return _openRooms; }
    QWidget *currentView() const { return _view; }
    shell_views::Kind currentKind() const { return _viewKind; }
    SidebarNavigation *sidebar() const { return _sidebar; }
    DesktopToastOverlay *toastOverlay() const { return _toastOverlay; }

    void selectView(int index);
    void toggleCollapsed();
    // Asks the shown view to show its times again (the user's zone changed).
    void refreshView();

    QCoro::Task<> checkAndStartOnboarding();
    QCoro::Task<> restartOnboarding();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void installShortcuts();
    void handleKeyEvent(const QKeyEvent &event);
    void onAccountChanged();
    void refreshSidebar();
    void showSelectedView();
    void guardHeatMapView();
    bool isAdministrator() const;
    bool heatMapVisible() const;
    void goToSocialTradingRoomsDesktop();
    QCoro::Task<> runIntroAndTour();

    int _selectedIndex;
    bool _collapsed = false;
    bool _openRooms;
    bool _firstShown = false;
    AuthProvider *_auth = nullptr;
    SidebarNavigation *_sidebar;
    DesktopToastOverlay *_toastOverlay;
    QHBoxLayout *_row;
    QScrollArea *_viewport;
    QPointer<QWidget> _view;
    shell_views::Kind _viewKind = shell_views::Kind::Dashboard;
};
