// Deleting an account from the settings page against the local back end: the member ends on the
// login screen signed out, the account is marked deleted, and its password no longer signs in.
#include "live_backend.h"

#include "core/preferences.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "screens/account_settings_screen.h"
#include "supabase/backend_error.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "widgets/network_image.h"

#include "test_support.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace supabase;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

constexpr auto kPassword = "Delete-me-42!";

class AccountDeleteLive : public testing_support::LiveBackend {
protected:
    void SetUp() override {
        LiveBackend::SetUp();
        NetworkImage::setCacheFolderForTesting(cache.path());
    }
    void TearDown() override {
        root.reset();
        NetworkImage::setCacheFolderForTesting({});
        SupabaseClient::dispose();
    }

    testing_support::TemporaryPreferences prefs;
    QTemporaryDir cache;
    AuthProvider auth;
    LocaleProvider locale;
    std::unique_ptr<QWidget> root;
};

} // namespace

TEST_F(AccountDeleteLive, TheMemberIsSignedOutOnTheLoginAndCannotSignInAgain) {
    const QString email = createConfirmedUser(QString::fromLatin1(kPassword));
    ClientOptions options;
    options.sessionStorage = std::make_shared<FileSessionStorage>(dir.filePath("session.json"));
    runTask(SupabaseClient::initialize(env.url, env.anonKey, options));
    runTask(SupabaseClient::instance().auth().signInWithPassword(email, QString::fromLatin1(kPassword)));
    const QString userId = SupabaseClient::instance().auth().currentSession()->user.id;
    auth::UserProfile account;
    account.email = email;
    auth.userProfile = account;

    root = std::make_unique<QWidget>();
    root->resize(1200, 800);
    auto *scope = new ProviderScope(root.get());
    scope->provideValue<AuthProvider>(&auth);
    scope->provideValue<LocaleProvider>(&locale);
    auto *layout = new QVBoxLayout(root.get());
    auto *navigator = new Navigator(root.get());
    layout->addWidget(navigator);
    navigator->addRoute("/login", [](const QVariant &) { return new QLabel("login"); });
    navigator->push(new QLabel("profile"), "/profile");
    auto *screen = new AccountSettingsScreen;
    navigator->push(screen);
    root->show();
    testing_support::pump(20);

    runTask(screen->_deleteAccountFlow());
    ASSERT_TRUE(waitUntil([&] { return navigator->currentRoute()->name == "/login"; }));
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_FALSE(auth.isLoggedIn());

    auto service = makeServiceClient();
    const auto row =
        runTask(service->from("users_auth").select("status, deleted_at").eq("id", userId).single().execute())
            .row()
            .value_or(QJsonObject());
    EXPECT_EQ(row.value("status").toString(), "DELETED");
    EXPECT_FALSE(row.value("deleted_at").isNull());

    EXPECT_THROW(runTask(SupabaseClient::instance().auth().signInWithPassword(email, QString::fromLatin1(kPassword))),
                 BackendError);
    EXPECT_FALSE(SupabaseClient::instance().auth().currentSession());
}
