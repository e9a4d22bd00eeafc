#pragma once

#include <QCoroTask>

#include <memory>

// What the two start-up phases start. The application's own set drives the real services; tests
// give fakes to check the order, the bounds and what a hanging or failing step does.
class StartupServices {
public:
    virtual ~StartupServices() = default;

    // Before the first frame. The splash goes up first and ends when it has been painted, so that
    // the window never opens empty.
    virtual QCoro::Task<> showSplash() = 0;
    virtual QCoro::Task<> loadEnvironment() = 0;
    virtual QCoro::Task<> loadDateSymbols() = 0;
    virtual QCoro::Task<> loadTimeZones() = 0;
    virtual QCoro::Task<> connectClient() = 0;
    virtual QCoro::Task<> initializeAuth() = 0;
    virtual QCoro::Task<> initializeLocale() = 0;
    virtual void launchUi() = 0;

    // After the first frame.
    virtual bool clientReady() const = 0;
    virtual bool authInitialized() const = 0;
    virtual QCoro::Task<> restoreSession() = 0;
    // Started, never awaited: it runs beside the later steps.
    virtual QCoro::Task<> performCacheMaintenance() = 0;
    // Hands the inactivity service to the session provider, then initialises it.
    virtual QCoro::Task<> initializeInactivity() = 0;
    virtual bool providerHasSession() const = 0;
    virtual bool clientHasSession() const = 0;
    virtual QCoro::Task<bool> inactiveTooLong() = 0;
    virtual QCoro::Task<> signOut() = 0;
    virtual QCoro::Task<> markActive() = 0;
    virtual QCoro::Task<> initializeReadStatus() = 0;
    // Hands the session provider to the desktop notifications, then initialises them.
    virtual QCoro::Task<> initializeDesktopNotifications() = 0;
};

namespace startup {

// The bounds of the steps, in milliseconds.
struct Bounds {
    // The wait for the splash's first frame (a window that is never drawn must not hold start-up).
    int splash = 500;
    int environment = 1000;
    int dateSymbols = 500;
    int timeZones = 500;
    int client = 1000;
    int auth = 500;
    int locale = 300;
    int clientRetry = 5000;
    int authRetry = 3000;
    int restore = 10000;
    int inactivity = 5000;
    int expiryCheck = 3000;
    int readStatus = 3000;
};

// The first phase: the splash, then bounded initialisations, then the UI. Never fails; every
// failure is logged. Each step starts on a turn of the event loop of its own, so that the splash
// is painted between them.
QCoro::Task<> runBeforeUi(std::shared_ptr<StartupServices> services, Bounds bounds = {});
// The second phase, after the first frame: each step bounded (the cache maintenance detached,
// the desktop notifications, the last step, awaited without a bound), logged and skipped when it
// fails.
QCoro::Task<> runAfterFirstFrame(std::shared_ptr<StartupServices> services, Bounds bounds = {});

} // namespace startup
