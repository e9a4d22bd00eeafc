#include "shell_fixture.h"

#include "live_backend.h"
#include "tcp_proxy.h"

#include "desktop/depth_map_visibility/desktop_depth_map_visibility.h"
#include "features/depth_map/presentation/depth_map_screen.h"
#include "features/signals/signals_screen.h"
#include "features/social/profiles_repository.h"
#include "screens/profile_screen.h"
#include "supabase/file_session_storage.h"
#include "supabase/supabase_client.h"
#include "toolkit/overlays.h"

#include <QTemporaryDir>
#include <QUuid>

using namespace shell_test;
using supabase::SupabaseClient;
using testing_support::LogCapture;
using testing_support::pump;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

const QString password = QStringLiteral("Secret-pass1!");

// Signed in on the process-wide client against the local back end, as the application is.
class LiveShellTest : public ShellFixture {
protected:
    void SetUp() override {
        auto loaded = testing_support::LiveBackendEnv::load();
        if (!loaded)
            GTEST_SKIP() << "no local back end: run through CTest with the backend fixture";
        env = *loaded;
        if (!SupabaseClient::isInitialized()) {
            supabase::ClientOptions options;
            options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(sessionFile());
            runTask(SupabaseClient::initialize(env.url, env.anonKey, options));
        }
        ShellFixture::SetUp();
        markOnboardingDone();
        MainNavigationScreen::resetArrivalSteps();
        MainNavigationScreen::arrivalSteps().checkAndShowUpdateDialog = {};
        // The meetings' tests write the shared back end's meetings at the same time.
        MainNavigationScreen::arrivalSteps().showEventPopup = {};
    }
    void TearDown() override {
        ShellFixture::TearDown();
        if (SupabaseClient::isInitialized())
            runTask(SupabaseClient::instance().auth().signOut());
    }
    QString signUp() {
        email = QStringLiteral("shell-") + QUuid::createUuid().toString(QUuid::Id128).left(12) + "@example.com";
        const auto response = runTask(SupabaseClient::instance().auth().signUp(email, password));
        EXPECT_TRUE(response.session);
        return response.user ? response.user->id : QString();
    }
    std::unique_ptr<SupabaseClient> serviceClient() {
        supabase::ClientOptions options;
        options.persistSession = false;
        return runTask(SupabaseClient::create(env.url, env.serviceKey, options));
    }
    void setProfile(bool admin) {
        auth.userProfile = auth::UserProfile{"mem", email, {}, {}, {}, {}, admin};
        auth.notifyListeners();
        pump(10);
    }
    static QString sessionFile() {
        static QTemporaryDir sessions;
        return sessions.filePath("session.json");
    }
    QString topRouteName() const { return navigator->currentRoute() ? navigator->currentRoute()->name : QString(); }

    testing_support::LiveBackendEnv env;
    QString email;
};

} // namespace

TEST_F(LiveShellTest, AMemberWithoutANicknameIsSentToTheProfileWithASnackBar) {
    signUp();
    LogCapture log;
    openMain();
    // Pushed unnamed: only the route "/profile" counts as the standalone profile.
    ASSERT_TRUE(waitUntil(
        [&] { return navigator->depth() > 1 && qobject_cast<ProfileScreen *>(navigator->currentRoute()->page.data()); },
        5000));
    EXPECT_EQ(topRouteName(), QString());
    QWidget *profile = navigator->currentRoute()->page;
    ASSERT_NE(qobject_cast<ProfileScreen *>(profile), nullptr);
    EXPECT_TRUE(qobject_cast<ProfileScreen *>(profile)->scrollToNickname());
    EXPECT_FALSE(qobject_cast<ProfileScreen *>(profile)->showsLoginPrompt());
    SnackBar *bar = SnackBar::current(root.get());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), "Set your nickname to use all app features");
    EXPECT_EQ(bar->background(), QColor(0x00, 0xCF, 0xFF));
    EXPECT_EQ(bar->durationMs(), 5000);
    EXPECT_TRUE(log.contains("🔍 [PROFILE] isComplete=false"));
}

TEST_F(LiveShellTest, AMemberWithANicknameStaysOnTheMainScreen) {
    const QString userId = signUp();
    auto &client = SupabaseClient::instance();
    runTask(client.rpc("ensure_profile").execute());
    runTask(
        client.from("user_profiles").update(QJsonObject{{"nickname", "  Trader  "}}).eq("user_id", userId).execute());
    LogCapture log;
    auto *screen = openMain();
    ASSERT_TRUE(waitUntil([&] { return screen->arrivalFinished(); }, 5000));
    EXPECT_EQ(topRouteName(), "/main");
    EXPECT_EQ(SnackBar::current(root.get()), nullptr);
    EXPECT_TRUE(log.contains("🔍 [PROFILE] isComplete=true (nickname=\"Trader\")"));
}

// With the back end out of reach the nickname cannot be read: that counts as no nickname, so the
// profile page opens with its prompt, as for a member without one.
TEST_F(LiveShellTest, ANicknameReadThatCannotReachTheBackEndOpensTheProfilePage) {
    signUp();
    const QUrl upstream(env.url);
    testing_support::TcpProxy proxy(QHostAddress(upstream.host()), quint16(upstream.port()));
    ASSERT_TRUE(proxy.start());
    QUrl viaProxy = upstream;
    viaProxy.setPort(proxy.port());
    // The same member's session on a client whose back end then goes away.
    supabase::ClientOptions options;
    options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(sessionFile());
    options.autoRefreshToken = false;
    std::shared_ptr<SupabaseClient> cut = runTask(SupabaseClient::create(viaProxy.toString(), env.anonKey, options));
    ASSERT_TRUE(cut->auth().currentSession());
    proxy.stop();
    MainNavigationScreen::arrivalSteps().isProfileComplete = [cut]() -> QCoro::Task<bool> {
        co_return co_await ProfilesRepository(*cut).isProfileComplete();
    };
    LogCapture log;
    auto *screen = openMain();
    ASSERT_TRUE(waitUntil([&] { return screen->arrivalFinished(); }, 10000));
    EXPECT_TRUE(log.contains("⚠️ [PROFILE] isProfileComplete error: "));
    ASSERT_GT(navigator->depth(), 1);
    auto *profile = qobject_cast<ProfileScreen *>(navigator->currentRoute()->page.data());
    ASSERT_NE(profile, nullptr) << "the profile page over the main screen";
    EXPECT_TRUE(profile->scrollToNickname());
    ASSERT_NE(SnackBar::current(root.get()), nullptr);
    EXPECT_EQ(SnackBar::current(root.get())->text(), "Set your nickname to use all app features");
}

TEST_F(LiveShellTest, EntriesFollowTheRolesOfTheSignedInAccount) {
    signUp();
    MainNavigationScreen::arrivalSteps().isProfileComplete = []() -> QCoro::Task<bool> {
        co_return true;
    };
    DesktopShell *shell = openMain()->shell();
    setProfile(false);
    EXPECT_EQ(shell->sidebar()->entryIndexes(), (QList<int>{0, 1, 2, 3, 4, 5, 8})) << "a member";

    setProfile(true);
    EXPECT_EQ(shell->sidebar()->entryIndexes(), (QList<int>{0, 1, 2, 3, 4, 5, 7, 8})) << "an administrator";
    metaKey(Qt::Key_7);
    EXPECT_EQ(shell->selectedIndex(), 0) << "not on the staff list";

    // Put on the server's heat-map list, the account gets the entry once the lists are read again.
    auto service = serviceClient();
    runTask(service->from("staff_emails").insert(QJsonObject{{"list", "heatmap"}, {"email", email}}).execute());
    runTask(auth.refreshStaffLists());
    pump(10);
    EXPECT_EQ(shell->sidebar()->entryIndexes(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}))
        << "staff: DepthMap before Admin";
    metaKey(Qt::Key_7);
    EXPECT_EQ(shell->selectedIndex(), 6);
    EXPECT_NE(qobject_cast<depth_map::DepthMapScreen *>(shell->currentView()), nullptr);
    testing_support::saveScreenshot(root.get(), "shell_staff_admin");

    // Rights taken away while on the heat-map: back to the dashboard; on the admin view: stays.
    runTask(service->from("staff_emails").remove().eq("list", "heatmap").eq("email", email).execute());
    runTask(auth.refreshStaffLists());
    EXPECT_TRUE(waitUntil([&] { return shell->selectedIndex() == 0; }, 1000));
    metaKey(Qt::Key_8);
    setProfile(false);
    EXPECT_EQ(shell->selectedIndex(), 7);
    EXPECT_FALSE(shell->sidebar()->entryIndexes().contains(7));
}

TEST_F(LiveShellTest, TheStaffListsComeFromTheServerForTheSignedInAccountAlone) {
    signUp();
    runTask(auth.refreshStaffLists());
    ASSERT_TRUE(auth.staffLists);
    EXPECT_EQ(*auth.staffLists, AuthProvider::StaffLists{}) << "a new member is on no list";
    // A listed address in any case the profile shows is nothing to the client: the server decides.
    auth.userProfile = auth::UserProfile{"mem", QStringLiteral("admin@demo.orvanta.test"), {}, {}, {}, {}, true};
    EXPECT_FALSE(desktopDepthMapSidebarVisible(auth));

    auto service = serviceClient();
    runTask(service->from("staff_emails").insert(QJsonObject{{"list", "manager"}, {"email", email}}).execute());
    runTask(auth.refreshStaffLists());
    ASSERT_TRUE(auth.staffLists);
    EXPECT_TRUE(auth.staffLists->manager);
    EXPECT_FALSE(auth.staffLists->heatmap);
    EXPECT_FALSE(auth.staffLists->admin) << "the server's flag, not the profile's";

    runTask(auth.signOut());
    EXPECT_FALSE(auth.staffLists) << "signed out: no lists";
}

TEST_F(LiveShellTest, TheLiveDotFollowsActiveSignalsInTheDatabase) {
    SignalsService::resetSource();
    auto service = serviceClient();
    runTask(service->from("signals").update(QJsonObject{{"is_active", false}}).eq("is_active", true).execute());

    // Signed out: no signal reaches the client, yet the marker follows the active ones and the
    // signals tab shows its sign-in prompt.
    const QString open = runTask(service->from("signals")
                                     .insert(QJsonObject{{"is_active", true}, {"symbol", "EURUSD"}})
                                     .select("id")
                                     .single()
                                     .execute())
                             .row()
                             .value_or(QJsonObject())
                             .value("id")
                             .toString();
    bool refused = false;
    try {
        refused = runTask(SupabaseClient::instance().from("signals").select("id").execute()).rows().isEmpty();
    } catch (const supabase::BackendError &) {
        refused = true;
    }
    EXPECT_TRUE(refused) << "a guest reads no signal";
    {
        DesktopShell *guestShell = openMain(1)->shell();
        EXPECT_TRUE(waitUntil([&] { return guestShell->sidebar()->showsLiveDot(); }, 15000));
        auto *tab = root->findChild<SignalsScreen *>();
        ASSERT_NE(tab, nullptr);
        EXPECT_TRUE(tab->showsLoginPrompt());
        testing_support::saveScreenshot(root.get(), "signals_tab_guest");
        runTask(service->from("signals").update(QJsonObject{{"is_active", false}}).eq("id", open).execute());
        EXPECT_TRUE(waitUntil([&] { return !guestShell->sidebar()->showsLiveDot(); }, 15000));
        navigator->pop();
        pump(20);
    }

    signUp();
    DesktopShell *shell = openMain()->shell();
    pump(500);
    EXPECT_FALSE(shell->sidebar()->showsLiveDot());

    // Each change reaches the marker through the change feed and the 2 s throttle; the bound is
    // generous because every delivery reads the whole list again, slow on a loaded machine.
    const auto inserted =
        runTask(service->from("signals").insert(QJsonObject{{"is_active", true}}).select("id").execute());
    ASSERT_EQ(inserted.rows().size(), 1);
    const QString id = inserted.rows().first().value("id").toString();
    EXPECT_TRUE(waitUntil([&] { return shell->sidebar()->showsLiveDot(); }, 15000));

    runTask(service->from("signals").update(QJsonObject{{"is_active", false}}).eq("id", id).execute());
    EXPECT_TRUE(waitUntil([&] { return !shell->sidebar()->showsLiveDot(); }, 15000));
}

TEST_F(LiveShellTest, TheStaffListIsNotReadableByClients) {
    signUp();
    bool refused = false;
    try {
        refused = runTask(SupabaseClient::instance().from("staff_emails").select("email").execute()).rows().isEmpty();
    } catch (const supabase::BackendError &) {
        refused = true;
    }
    EXPECT_TRUE(refused);
    // The service role writes it; a malformed address is refused by the table itself.
    auto service = serviceClient();
    runTask(service->from("staff_emails").insert(QJsonObject{{"list", "heatmap"}, {"email", email}}).execute());
    EXPECT_THROW(
        runTask(
            service->from("staff_emails").insert(QJsonObject{{"list", "heatmap"}, {"email", "Not Lower"}}).execute()),
        supabase::BackendError);
}

// The profile's own reads against the back end: the referral code by its owner (which the gateway
// lets through for the caller's own id only), the streak and the journal count.
TEST_F(LiveShellTest, TheProfileOffersTheAffiliatePanelToTheOwnerOfAReferralCode) {
    const QString userId = signUp();
    auto service = serviceClient();
    const QString code = QStringLiteral("PRF") + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
    runTask(service->from("referral_codes").insert(QJsonObject{{"code", code}, {"user_id", userId}}).execute());
    setProfile(false);
    LogCapture log;
    openMain(8);
    auto *screen = root->findChild<ProfileScreen *>();
    ASSERT_NE(screen, nullptr);
    auto *affiliate = screen->findChild<QWidget *>("profile_tile_affiliate");
    ASSERT_TRUE(waitUntil([&] { return affiliate->isVisible(); }, 5000)) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return screen->journalEntriesCount() == 0; }, 5000));
    EXPECT_FALSE(screen->findChild<QWidget *>("profile_tile_manager")->isVisible());
    EXPECT_FALSE(log.contains("Error checking referral code: "));
}
