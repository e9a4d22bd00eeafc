#include "core/preferences.h"
#include "l10n/s.h"
#include "navigation/push_navigation.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "screens/placeholder_screen.h"
#include "services/inactivity_service.h"
#include "startup/orvanta_app.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"

#include "test_support.h"

#include <QLabel>

#include <gtest/gtest.h>

using testing_support::LogCapture;
using testing_support::pump;
using testing_support::runTask;

namespace {

class OrvantaAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        runTask(inactivity.init(&auth));
        app = std::make_unique<OrvantaApp>(&auth, &inactivity, &locale);
        app->resize(800, 600);
    }
    Navigator *nav() { return app->navigator(); }
    QString topTitle() {
        auto *screen = qobject_cast<PlaceholderScreen *>(nav()->currentRoute()->page.data());
        return screen ? screen->title() : QString();
    }

    testing_support::TemporaryPreferences prefs;
    AuthProvider auth;
    InactivityService inactivity;
    LocaleProvider locale;
    std::unique_ptr<OrvantaApp> app;
};

} // namespace

TEST_F(OrvantaAppTest, ProvidesItsObjectsAndTheAppWideNavigator) {
    auto *leaf = new QWidget(nav()->currentRoute()->page);
    EXPECT_EQ(&Provider::of<AuthProvider>(leaf), &auth);
    EXPECT_EQ(&Provider::of<LocaleProvider>(leaf), &locale);
    EXPECT_EQ(PushNavigation::navigatorKey().currentState(), nav());
    EXPECT_EQ(nav()->currentRoute()->name, "/");
}

TEST_F(OrvantaAppTest, RouteArgumentsAreCheckedAsTheTableSays) {
    LogCapture log;
    nav()->pushNamed("/trader-analysis-detail", 42);
    EXPECT_EQ(topTitle(), "TraderAnalysesScreen");
    EXPECT_TRUE(log.contains("⚠️ [ROUTE] /trader-analysis-detail called without valid arguments, redirecting to list"));

    nav()->pushNamed("/trader-analysis-detail", QStringLiteral("post-7"));
    EXPECT_EQ(nav()->currentRoute()->page->property("postId").toString(), "post-7");

    nav()->pushNamed("/reset-password", QVariantMap{{"token", "abc"}});
    EXPECT_EQ(nav()->currentRoute()->page->property("token").toString(), "abc");
    EXPECT_FALSE(nav()->currentRoute()->page->property("type").isValid());

    nav()->pushNamed("/trader-hub"); // no trader id: the error screen stands in
    EXPECT_NE(nav()->currentRoute()->page->findChild<QLabel *>("error_title"), nullptr);
}

TEST_F(OrvantaAppTest, PushAndPopMarkActivityButReplacingDoesNot) {
    Preferences &p = Preferences::instance();
    p.remove(InactivityService::lastActiveKey);
    nav()->pushReplacementNamed("/main");
    pump();
    EXPECT_FALSE(p.contains(InactivityService::lastActiveKey)) << "replacing the root route is no activity";
    nav()->pushNamed("/newsroom");
    pump();
    EXPECT_TRUE(p.contains(InactivityService::lastActiveKey));
    p.remove(InactivityService::lastActiveKey);
    nav()->pop();
    pump();
    EXPECT_TRUE(p.contains(InactivityService::lastActiveKey));
}

TEST_F(OrvantaAppTest, LanguageFollowsTheChoiceAndChangesAtOnce) {
    runTask(locale.setLocale(QLocale("pl")));
    auto *leaf = new QWidget(nav()->currentRoute()->page);
    EXPECT_TRUE(S::of(leaf).isPolish());
    runTask(locale.setLocale(QLocale("en")));
    EXPECT_FALSE(S::of(leaf).isPolish());
    EXPECT_EQ(S::of(leaf).error(), "Error");
}
