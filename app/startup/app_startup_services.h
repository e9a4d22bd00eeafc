#pragma once

#include "startup/startup_sequence.h"

#include <QPointer>

#include <functional>

class AuthProvider;
class InactivityService;
class LocaleProvider;

// The start-up steps over the application's own services.
class AppStartupServices final : public StartupServices {
public:
    AppStartupServices(AuthProvider *auth, InactivityService *inactivity, LocaleProvider *locale,
                       std::function<void()> launch = {});

    QCoro::Task<> showSplash() override;
    QCoro::Task<> loadEnvironment() override;
    QCoro::Task<> loadDateSymbols() override;
    QCoro::Task<> loadTimeZones() override;
    QCoro::Task<> connectClient() override;
    QCoro::Task<> initializeAuth() override;
    QCoro::Task<> initializeLocale() override;
    void launchUi() override;

    bool clientReady() const override;
    bool authInitialized() const override;
    QCoro::Task<> restoreSession() override;
    QCoro::Task<> performCacheMaintenance() override;
    QCoro::Task<> initializeInactivity() override;
    bool providerHasSession() const override;
    bool clientHasSession() const override;
    QCoro::Task<bool> inactiveTooLong() override;
    QCoro::Task<> signOut() override;
    QCoro::Task<> markActive() override;
    QCoro::Task<> initializeReadStatus() override;
    QCoro::Task<> initializeDesktopNotifications() override;

private:
    QPointer<AuthProvider> _auth;
    QPointer<InactivityService> _inactivity;
    QPointer<LocaleProvider> _locale;
    std::function<void()> _launch;
};
