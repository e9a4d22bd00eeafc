#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "screens/animated_splash_screen.h"
#include "screens/root_router.h"
#include "services/inactivity_service.h"
#include "toolkit/navigator.h"

#include "fake_http_server.h"
#include "supabase/supabase_client.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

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

// A signed-in member whose account check does not answer: the splash stays on its last frame
// while the router waits, and the route changes once the check's bound has passed.
TEST(RootRouter, WhileTheAccountCheckRunsTheSplashStaysOnItsLastFrame) {
    testing_support::FakeHttpServer server([](const testing_support::FakeHttpServer::Request &r) {
        if (r.path() == "/auth/v1/token")
            return testing_support::FakeHttpServer::jsonValue(
                200, QJsonObject{{"access_token", "access-token-of-the-test"},
                                 {"refresh_token", "refresh-token-of-the-test"},
                                 {"token_type", "bearer"},
                                 {"expires_in", 3600},
                                 {"user", QJsonObject{{"id", "5e55a000-0000-4000-8000-000000000031"}}}});
        testing_support::FakeHttpServer::Reply reply;
        reply.never = r.path() == "/rest/v1/users_auth";
        reply.body = "[]";
        return reply;
    });
    supabase::ClientOptions options;
    options.persistSession = false;
    testing_support::runTask(supabase::SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash),
                                                                  QStringLiteral("anon-key"), options));
    testing_support::runTask(supabase::SupabaseClient::instance().auth().signInWithPassword(
        QStringLiteral("ann@example.com"), QStringLiteral("pw")));

    Navigator nav;
    nav.addRoute("/main", [](const QVariant &) { return new QWidget; });
    nav.addRoute("/guard", [](const QVariant &) { return new QWidget; });
    nav.resize(800, 600);
    nav.QWidget::show();
    LogCapture log;
    auto *router = new RootRouter;
    nav.push(router, "/");
    auto *splash = router->findChild<AnimatedSplashScreen *>();
    ASSERT_NE(splash, nullptr);
    ASSERT_TRUE(testing_support::waitUntil([&] { return log.contains("⏳ [ROOT_ROUTER] Waiting for services..."); },
                                           AnimatedSplashScreen::totalDurationMs() + 3000));
    testing_support::pump(AnimatedSplashScreen::fadeOutMs + 200);
    EXPECT_FALSE(router->hasNavigated());
    EXPECT_DOUBLE_EQ(splash->opacity(), 1.0) << "the splash has not faded into a dark window";
    EXPECT_EQ(splash->visibleCharacters(), 7);
    EXPECT_TRUE(testing_support::waitUntil([&] { return nav.currentRoute()->name == "/main"; },
                                           RootRouter::accountCheckTimeoutMs + 3000));
    EXPECT_TRUE(log.contains("⚠️ [ROOT_ROUTER] Account check timeout - assuming active"));
    supabase::SupabaseClient::dispose();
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
