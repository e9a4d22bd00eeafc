#pragma once

#include <QCoroTask>

#include <functional>

// The process-wide entry through which other screens ask the current desktop shell to open the
// social view on its trading rooms or to restart the onboarding. Both do nothing while no shell
// is registered; the most recently created shell owns the hooks.
class MainNavIntent final {
public:
    using RestartHook = std::function<QCoro::Task<>()>;

    static void goToSocialTradingRooms();
    // Completes when the restarted tour has ended (at once without a shell).
    static QCoro::Task<> restartOnboarding();

    // For the shell: `owner` tells whose hooks they are, so that an older shell's disposal
    // leaves a newer shell's hooks in place.
    static void registerHooks(const void *owner, std::function<void()> socialTradingRooms, RestartHook restart);
    static void clearHooks(const void *owner);
    static bool hasHooks();
};
