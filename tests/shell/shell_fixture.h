#pragma once

#include "desktop/shell/desktop_shell.h"
#include "desktop/shell/sidebar_navigation.h"
#include "features/onboarding/onboarding_coach_service.h"
#include "navigation/main_nav_intent.h"
#include "providers/auth_provider.h"
#include "providers/timezone_provider.h"
#include "screens/main_navigation_screen.h"
#include "services/signals_service.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"

#include "core/preferences.h"
#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace shell_test {

// A root like the application's: the account and zone providers over a navigator, with the
// arrival steps that reach other features replaced by quiet stand-ins.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SignalsService::setSource([this] { return signals.stream(); });
        MainNavigationScreen::arrivalSteps() = {};
        root = std::make_unique<QWidget>();
        root->resize(1280, 800);
        root->setLocale(QLocale(QLocale::English));
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        scope->provide<TimezoneProvider>([] { return std::make_unique<TimezoneProvider>(); });
        navigator = new Navigator(root.get());
        navigator->resize(root->size());
        navigator->addRoute("/", [](const QVariant &) { return new QLabel("root"); });
        navigator->pushNamed("/");
    }
    void TearDown() override {
        root.reset();
        testing_support::pump(10);
        SignalsService::resetSource();
        MainNavigationScreen::resetArrivalSteps();
    }

    static void markOnboardingDone() { Preferences::instance().setBool(OnboardingCoachService::completedKey, true); }

    MainNavigationScreen *openMain(int initialIndex = 0, bool openRooms = false) {
        auto *screen = new MainNavigationScreen(initialIndex, openRooms);
        navigator->push(screen, "/main");
        root->show();
        root->activateWindow();
        QApplication::setActiveWindow(root.get());
        testing_support::pump(20);
        return screen;
    }

    // A key press with the Meta modifier, delivered where the focus is.
    void metaKey(Qt::Key key) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : root.get();
        QTest::keyClick(target, key, Qt::MetaModifier);
        testing_support::pump(10);
    }

    testing_support::TemporaryPreferences prefs;
    StreamController<SignalsService::ActiveRows> signals{true};
    AuthProvider auth;
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
};

} // namespace shell_test
