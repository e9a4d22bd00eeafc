#include "navigation/main_nav_intent.h"

namespace {

struct Hooks {
    const void *owner = nullptr;
    std::function<void()> socialTradingRooms;
    MainNavIntent::RestartHook restart;
};

Hooks &hooks() {
    static Hooks h;
    return h;
}

} // namespace

void MainNavIntent::goToSocialTradingRooms() {
    if (auto hook = hooks().socialTradingRooms)
        hook();
}

QCoro::Task<> MainNavIntent::restartOnboarding() {
    // A copy: the hook may replace the registration while it runs.
    if (auto hook = hooks().restart)
        co_await hook();
}

void MainNavIntent::registerHooks(const void *owner, std::function<void()> socialTradingRooms, RestartHook restart) {
    hooks() = Hooks{owner, std::move(socialTradingRooms), std::move(restart)};
}

void MainNavIntent::clearHooks(const void *owner) {
    if (hooks().owner == owner)
        hooks() = Hooks{};
}

bool MainNavIntent::hasHooks() {
    return bool(hooks().socialTradingRooms);
}
