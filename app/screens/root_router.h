#pragma once

#include "supabase/session.h"

#include <QCoroTask>
#include <QTimer>
#include <QWidget>

#include <optional>

class AnimatedSplashScreen;

// The first route: plays the splash while it reads the session and, for a signed-in member, the
// account's status; then replaces itself once with "/guard" (deleted account) or "/main".
class RootRouter final : public QWidget {
    Q_OBJECT
public:
    static constexpr int safetyTimeoutMs = 12000;
    static constexpr int accountCheckTimeoutMs = 8000;

    explicit RootRouter(QWidget *parent = nullptr);
    ~RootRouter() override;

    bool hasNavigated() const { return _hasNavigated; }
    bool isAccountDeleted() const { return _accountDeleted; }

private:
    QCoro::Task<> initializeServicesInBackground();
    QCoro::Task<> checkAccountStatus();
    void onAnimationComplete();
    void tryNavigate();
    void onSafetyTimeout();

    std::optional<supabase::Session> _session;
    bool _hasNavigated = false;
    bool _animationComplete = false;
    bool _servicesReady = false;
    bool _accountDeleted = false;
    QTimer _safetyTimer;
    AnimatedSplashScreen *_splash;
};
