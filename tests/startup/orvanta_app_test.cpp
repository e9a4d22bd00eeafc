#include "core/preferences.h"
#include "features/analyses/screens/analyses/trader_analyses_screen.h"
#include "features/analyses/trader_analysis_detail_screen.h"
#include "features/social/social_provider.h"
#include "l10n/s.h"
#include "navigation/push_navigation.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "screens/placeholder_screen.h"
#include "services/inactivity_service.h"
#include "startup/orvanta_app.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "widgets/update_dialog.h"

#include "test_support.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testing_support::LogCapture;
using testing_support::pump;
using testing_support::runTask;

namespace {

class OrvantaAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        defaultLocale = QLocale();
        runTask(inactivity.init(&auth));
        app = std::make_unique<OrvantaApp>(&auth, &inactivity, &locale);
        app->resize(800, 600);
    }
    void TearDown() override {
        app.reset();
        QLocale::setDefault(defaultLocale);
    }
    Navigator *nav() { return app->navigator(); }
    QString topTitle() {
        auto *screen = qobject_cast<PlaceholderScreen *>(nav()->currentRoute()->page.data());
        return screen ? screen->screenName() : QString();
    }

    testing_support::TemporaryPreferences prefs;
    AuthProvider auth;
    InactivityService inactivity;
    LocaleProvider locale;
    std::unique_ptr<OrvantaApp> app;
    QLocale defaultLocale;
};

} // namespace

TEST_F(OrvantaAppTest, ProvidesItsObjectsAndTheAppWideNavigator) {
    auto *leaf = new QWidget(nav()->currentRoute()->page);
    EXPECT_EQ(&Provider::of<AuthProvider>(leaf), &auth);
    EXPECT_EQ(&Provider::of<LocaleProvider>(leaf), &locale);
    EXPECT_EQ(PushNavigation::navigatorKey().currentState(), nav());
    EXPECT_EQ(nav()->currentRoute()->name, "/");
}

// The profile holder is provided at the root, but built only when read with a back-end client: read
// without one, the read fails in the screen that reads it (the error screen takes its place).
TEST_F(OrvantaAppTest, TheProfileHolderIsProvidedAndNeedsTheBackEndClient) {
    ASSERT_FALSE(supabase::SupabaseClient::isInitialized());
    auto *leaf = new QWidget(nav()->currentRoute()->page);
    EXPECT_THROW(Provider::of<ProfileController>(leaf), std::logic_error);
    runTask(supabase::SupabaseClient::initialize(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("anon-key")));
    ProfileController *first = Provider::maybeOf<ProfileController>(leaf);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->error().has_value());
    EXPECT_EQ(Provider::maybeOf<ProfileController>(new QWidget(leaf)), first) << "one for the whole root";
    supabase::SupabaseClient::dispose();
}

TEST_F(OrvantaAppTest, RouteArgumentsAreCheckedAsTheTableSays) {
    LogCapture log;
    nav()->pushNamed("/trader-analysis-detail", 42);
    EXPECT_NE(qobject_cast<screens::analyses::TraderAnalysesScreen *>(nav()->currentRoute()->page.data()), nullptr);
    EXPECT_TRUE(
        log.contains("⚠️ [ROUTE] /trader-analysis-detail called without valid arguments, redirecting to list"));
    const auto detailId = [&] {
        auto *page = qobject_cast<TraderAnalysisDetailScreen *>(nav()->currentRoute()->page.data());
        return page ? page->analysisId() : QString();
    };
    nav()->pushNamed("/trader-analysis-detail", QStringLiteral("post-7"));
    EXPECT_EQ(detailId(), "post-7");
    TraderAnalysis record;
    record.id = QStringLiteral("post-8");
    nav()->pushNamed("/trader-analysis-detail", QVariant::fromValue(record));
    EXPECT_EQ(detailId(), "post-8") << "a record opens its id";
    nav()->pushNamed("/analizy");
    EXPECT_NE(qobject_cast<screens::analyses::TraderAnalysesScreen *>(nav()->currentRoute()->page.data()), nullptr);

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

// Qt's own dialogs (the picture picker's file dialog, standard buttons) follow the app's language.
TEST_F(OrvantaAppTest, QtsOwnTextsFollowTheAppsLanguage) {
    const QString source = QStringLiteral("&Open");
    runTask(locale.setLocale(QLocale("pl")));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Otwórz"));
    runTask(locale.setLocale(QLocale("en")));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), source);
}

// The root sits inside the engine's window; dialogs and overlays are windows of their own or
// children of that window. All of them speak the app's language, also those already open.
TEST_F(OrvantaAppTest, EveryWindowSpeaksTheAppsLanguage) {
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    layout->addWidget(app.get());
    host.resize(800, 600);
    QDialog openBefore(&host);
    runTask(locale.setLocale(QLocale("pl")));
    EXPECT_TRUE(S::of(&host).isPolish()) << "the window that holds the root";
    EXPECT_TRUE(S::of(&openBefore).isPolish()) << "a dialog that was open already";
    AppVersion version;
    version.latestVersion = "2.0.0";
    UpdateDialog dialog(false, version, &host);
    EXPECT_EQ(dialog.findChild<QLabel *>("update_title")->text(), "Nowa wersja dostępna");
    QWidget parentless;
    EXPECT_TRUE(S::of(&parentless).isPolish()) << "a window without a parent";
    dialog.QDialog::show();
    testing_support::saveScreenshot(&dialog, "update_dialog_pl");

    runTask(locale.setLocale(QLocale("en")));
    EXPECT_FALSE(S::of(&host).isPolish());
    EXPECT_FALSE(S::of(&openBefore).isPolish());
    layout->removeWidget(app.get());
    app->setParent(nullptr);
}
