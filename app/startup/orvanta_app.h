#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

class AuthProvider;
class InactivityService;
class LocaleProvider;
class Navigator;
class RouteObserver;

// The root component: owns the provider tree every screen reads, the app-wide navigator with the
// named routes, the language and the theme, and starts the second start-up phase once the first
// frame is on screen.
class OrvantaApp final : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Orvanta Platform");

    OrvantaApp(AuthProvider *authProvider, InactivityService *inactivityService, LocaleProvider *localeProvider,
               QWidget *parent = nullptr);
    ~OrvantaApp() override;

    // The process-wide observer of page routes.
    static RouteObserver &routeObserver();

    Navigator *navigator() const { return _navigator; }
    // The second start-up phase; runs once per process.
    QCoro::Task<> initializeServicesAfterUI();

protected:
    void showEvent(QShowEvent *event) override;

private:
    class InactivityNavigatorObserver;
    void applyLocale();

    std::unique_ptr<InactivityNavigatorObserver> _inactivityObserver;
    AuthProvider *_authProvider;
    InactivityService *_inactivityService;
    LocaleProvider *_localeProvider;
    Navigator *_navigator;
    bool _postFrameScheduled = false;
};
