#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "screens/animated_splash_screen.h"
#include "screens/root_router.h"
#include "services/inactivity_service.h"
#include "toolkit/navigator.h"

#include "test_support.h"

#include <gtest/gtest.h>

using testing_support::LogCapture;

TEST(RootRouter, WithoutABackEndItGoesToMainOnceTheSplashEnds) {
    Navigator nav;
    nav.addRoute("/main", [](const QVariant &) { return new QWidget; });
    nav.addRoute("/guard", [](const QVariant &) { return new QWidget; });
    nav.resize(800, 600);
    nav.QWidget::show();
    LogCapture log;
    auto *router = new RootRouter;
    nav.push(router, "/");
    QPointer<RootRouter> guard(router);
    EXPECT_TRUE(testing_support::waitUntil([&] { return nav.currentRoute()->name == "/main"; },
                                           AnimatedSplashScreen::totalDurationMs() + 3000));
    EXPECT_TRUE(log.contains("⚠️ [ROOT_ROUTER] Init error: "));
    EXPECT_TRUE(log.contains("🔄 [ROOT_ROUTER] → /main"));
    EXPECT_EQ(log.lines().count("🚀 [ROOT_ROUTER] All ready - navigating!"), 1);
    EXPECT_EQ(nav.depth(), 1) << "the root route replaced itself";
    testing_support::pump(50);
    EXPECT_TRUE(guard.isNull());
}

TEST(AnimatedSplashScreen, TypesTheTitleAndCallsBackOnce) {
    int calls = 0;
    AnimatedSplashScreen splash([&] { ++calls; });
    splash.resize(800, 600);
    splash.show();
    EXPECT_TRUE(testing_support::waitUntil([&] { return splash.visibleCharacters() == 3; }, 3000));
    testing_support::saveScreenshot(&splash, "splash_typing");
    EXPECT_TRUE(testing_support::waitUntil([&] { return calls == 1; }, AnimatedSplashScreen::totalDurationMs() + 2000));
    EXPECT_EQ(splash.visibleCharacters(), 7);
    EXPECT_FALSE(splash.cursorShown());
    testing_support::pump(200);
    EXPECT_EQ(calls, 1);
}

TEST(AnimatedSplashScreen, StopsWhenNoLongerShown) {
    int calls = 0;
    auto splash = std::make_unique<AnimatedSplashScreen>([&] { ++calls; });
    splash->show();
    testing_support::pump(50);
    splash->hide();
    testing_support::pump(AnimatedSplashScreen::totalDurationMs() + 200);
    EXPECT_EQ(calls, 0);
}

TEST(AnimatedSplashScreen, TheRootRouteTakesOverTheSplashStartUpPutUpAndGoesOnFromWhereItWas) {
    int calls = 0;
    AnimatedSplashScreen *early = AnimatedSplashScreen::startEarly();
    early->resize(800, 600);
    early->show();
    ASSERT_TRUE(testing_support::waitUntil([&] { return early->hasPainted() && early->visibleCharacters() >= 2; },
                                           AnimatedSplashScreen::totalDurationMs()));
    const int typed = early->visibleCharacters();

    QWidget holder;
    holder.resize(800, 600);
    AnimatedSplashScreen *taken = AnimatedSplashScreen::adopt([&] { ++calls; }, &holder);
    EXPECT_EQ(taken, early) << "the splash on screen goes on, not a new one";
    EXPECT_EQ(taken->parentWidget(), &holder);
    EXPECT_GE(taken->visibleCharacters(), typed);
    // Put up a turn of the loop later, as the root component is.
    QTimer::singleShot(0, &holder, [&] { holder.show(); });
    EXPECT_TRUE(testing_support::waitUntil([&] { return calls == 1; }, AnimatedSplashScreen::totalDurationMs() + 2000));

    AnimatedSplashScreen *fresh = AnimatedSplashScreen::adopt({}, &holder);
    EXPECT_NE(fresh, early) << "the early splash is taken over once";
    EXPECT_EQ(fresh->visibleCharacters(), 0);
}

TEST(AnimatedSplashScreen, HeldItWaitsOnItsLastFrameAndFadesOnlyOnceReleased) {
    int calls = 0;
    AnimatedSplashScreen splash([&] { ++calls; });
    splash.holdBeforeFading();
    splash.resize(800, 600);
    splash.show();
    ASSERT_TRUE(testing_support::waitUntil([&] { return splash.isHolding(); },
                                           AnimatedSplashScreen::totalDurationMs() + 2000));
    // Held for as long as the fade and more: still the full title at full strength.
    testing_support::pump(1200);
    EXPECT_TRUE(splash.isHolding());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(splash.visibleCharacters(), 7);
    EXPECT_DOUBLE_EQ(splash.opacity(), 1.0);
    splash.release();
    EXPECT_TRUE(testing_support::waitUntil([&] { return calls == 1; }, 3000));
    EXPECT_LT(splash.opacity(), 0.01);
}
