// The account settings page offscreen, against a scripted back end on loopback: what it shows with
// and without a session, the language sheet and its reload, the banner of failed openings, the
// pages it pushes, and the deletion of the account with each kind of reply.
#include "fake_http_server.h"

#include "core/detached.h"
#include "core/preferences.h"
#include "features/social/blocked_users_provider.h"
#include "features/social/blocked_users_screen.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "screens/account_settings_screen.h"
#include "screens/forgot_password_email_screen.h"
#include "screens/timezone_settings_screen.h"
#include "services/notification_settings_launcher.h"
#include "services/url_launcher.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/orvanta_theme.h"
#include "utils/legal_urls.h"
#include "widgets/network_image.h"

#include "test_support.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QPixmapCache>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testing_support::FakeHttpServer;
using testing_support::LogCapture;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

namespace {

const QString kToken = QStringLiteral("access-token-of-the-settings-test");

Reply jsonReply(int status, const QJsonObject &body) {
    return FakeHttpServer::jsonValue(status, body);
}

class AccountSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        NetworkImage::setCacheFolderForTesting(cache.path());
        LegalUrls::setSite(QStringLiteral("https://legal.orvanta.test"));
        server.setHandler([this](const Request &r) { return answer(r); });
        supabase::ClientOptions options;
        options.persistSession = false;
        runTask(supabase::SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash),
                                                     QStringLiteral("anon-key-of-the-settings-test"), options));
    }
    void TearDown() override {
        root.reset();
        pump(10);
        UrlLauncher::setOpenerForTesting({});
        NotificationSettingsLauncher::setOpenerForTesting({});
        LegalUrls::setSite({});
        NetworkImage::setCacheFolderForTesting({});
        QLocale::setDefault(QLocale(QLocale::English));
        supabase::SupabaseClient::dispose();
    }

    Reply answer(const Request &r) {
        const QString path = r.path();
        if (path == "/auth/v1/token")
            return jsonReply(200, {{"access_token", kToken},
                                   {"refresh_token", "refresh-token-of-the-settings-test"},
                                   {"token_type", "bearer"},
                                   {"expires_in", 3600},
                                   {"user", QJsonObject{{"id", "a11ce000-0000-4000-8000-00000000d001"},
                                                        {"email", "anna@demo.orvanta.test"}}}});
        if (path == "/functions/v1/account-delete")
            return deleteReply;
        if (path.startsWith(QLatin1String("/rest/v1/")))
            return FakeHttpServer::json(200, "[]");
        return jsonReply(200, {});
    }

    void signIn(std::optional<QString> first = QString("Anna"), std::optional<QString> last = QString("Nowak")) {
        runTask(supabase::SupabaseClient::instance().auth().signInWithPassword("anna@demo.orvanta.test", "pw"));
        auth::UserProfile account;
        account.memberId = "mem_a11ce000";
        account.email = "anna@demo.orvanta.test";
        account.firstName = first;
        account.lastName = last;
        auth.userProfile = account;
    }

    // A window in `language` whose navigator shows the profile and, pushed over it, the page. The
    // window follows the language provider, as the app's root does.
    AccountSettingsScreen *open(const char *language = "en", QSize size = {1280, 900}) {
        root.reset();
        QLocale::setDefault(QLocale(QString::fromLatin1(language)));
        root = std::make_unique<QWidget>();
        root->resize(size);
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        scope->provideValue<LocaleProvider>(&locale);
        scope->provideValue<BlockedUsersProvider>(&blocked);
        const QLocale system(QString::fromLatin1(language));
        locale.addListener(
            [this, system] {
                const QLocale resolved = LocaleProvider::resolveLocale(locale.locale(), system);
                QLocale::setDefault(resolved);
                root->setLocale(resolved);
            },
            root.get());
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(root.get());
        layout->addWidget(navigator);
        navigator->addRoute("/main", [](const QVariant &) { return new QLabel("main"); });
        navigator->addRoute("/login", [](const QVariant &) { return new QLabel("login"); });
        navigator->push(new QLabel("profile"), "/profile");
        auto *screen = new AccountSettingsScreen;
        navigator->push(screen);
        root->show();
        pump(20);
        return screen;
    }

    template <typename T = QWidget> T *find(const QString &name) const { return root->findChild<T *>(name); }
    QString text(const QString &name) const {
        auto *label = find<QLabel>(name);
        return label ? label->text() : QString("<missing " + name + ">");
    }
    QAbstractButton *tile(const char *name) const {
        return find<QAbstractButton>(QStringLiteral("account_settings_tile_") + QLatin1String(name));
    }
    QString description(const char *name) const {
        auto *label = find<QLabel>(QStringLiteral("account_settings_tile_%1_description").arg(QLatin1String(name)));
        return label && label->isVisibleTo(root.get()) ? label->text() : QString();
    }
    void click(QWidget *widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        pump(10);
    }
    QString snack() const {
        SnackBar *bar = SnackBar::current(root.get());
        return bar ? bar->text() : QString();
    }
    QColor snackColour() const {
        SnackBar *bar = SnackBar::current(root.get());
        return bar ? bar->background() : QColor();
    }
    QString bannerText() const {
        return find<QWidget>("account_settings_banner") ? text("account_settings_banner_text") : QString();
    }
    QWidget *openSheet() {
        click(tile("language"));
        QWidget *sheet = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (sheet = find("account_settings_language_sheet")) && sheet->isVisible(); }));
        pump(300);
        return sheet;
    }
    QString topRoute() const { return navigator->currentRoute() ? navigator->currentRoute()->name : QString(); }
    void putPictureInTheCache() {
        auto *disk = qobject_cast<QNetworkDiskCache *>(NetworkImage::network()->cache());
        ASSERT_TRUE(disk);
        QNetworkCacheMetaData meta;
        meta.setUrl(QUrl("http://127.0.0.1/avatar.png"));
        meta.setSaveToDisk(true);
        QIODevice *device = disk->prepare(meta);
        ASSERT_TRUE(device);
        device->write(QByteArray(2048, 'p'));
        disk->insert(device);
        ASSERT_GT(disk->cacheSize(), 0);
        QPixmap pixmap(8, 8);
        pixmap.fill(Qt::red);
        QPixmapCache::insert(QStringLiteral("decoded-avatar"), pixmap);
    }
    int deleteCalls() const { return server.countRequests("/functions/v1/account-delete"); }

    testing_support::TemporaryPreferences prefs;
    QTemporaryDir cache;
    FakeHttpServer server;
    Reply deleteReply = jsonReply(200, {{"ok", true}});
    AuthProvider auth;
    LocaleProvider locale;
    BlockedUsersProvider blocked;
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
};

} // namespace

// ---- what the page shows ----

TEST(AccountSettingsRules, FullName) {
    auto profile = [](std::optional<QString> first, std::optional<QString> last) {
        auth::UserProfile p;
        p.email = "a@example.com";
        p.firstName = std::move(first);
        p.lastName = std::move(last);
        return std::optional<auth::UserProfile>(p);
    };
    const struct {
        const char *name;
        std::optional<auth::UserProfile> profile;
        QString english;
        QString polish;
    } cases[] = {
        {"no profile", std::nullopt, "Unknown", "Nieznany"},
        {"no names", profile(std::nullopt, std::nullopt), "Not set", "Nie ustawiono"},
        {"both empty", profile(QString(""), QString("")), "Not set", "Nie ustawiono"},
        {"both blank", profile(QString("  "), QString(" ")), "Not set", "Nie ustawiono"},
        {"first only, no trailing space", profile(QString("Anna"), std::nullopt), "Anna", "Anna"},
        {"last only", profile(QString(""), QString("Nowak")), "Nowak", "Nowak"},
        {"both, trimmed", profile(QString(" Anna"), QString("Nowak ")), "Anna Nowak", "Anna Nowak"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AccountSettingsScreen::_getFullName(c.profile, false), c.english) << c.name;
        EXPECT_EQ(AccountSettingsScreen::_getFullName(c.profile, true), c.polish) << c.name;
    }
}

TEST_F(AccountSettingsTest, WithoutASessionOnlyTheSignInTextShows) {
    AccountSettingsScreen *screen = open("en");
    EXPECT_TRUE(screen->showsSignedOutText());
    EXPECT_EQ(text("account_settings_signed_out"), "You must be logged in to view account settings.");
    EXPECT_FALSE(tile("delete")) << "no section and no delete button";
    EXPECT_FALSE(find("account_settings_section_security"));

    open("pl");
    EXPECT_EQ(text("account_settings_signed_out"), "Musisz być zalogowany, aby zobaczyć ustawienia konta.");
}

TEST_F(AccountSettingsTest, ThePageShowsTheAccountInTwoCentredColumnsNoWiderThanItsLimit) {
    signIn(QString("Anna"), std::nullopt);
    AccountSettingsScreen *screen = open("en", {1700, 1000});
    ASSERT_FALSE(screen->showsSignedOutText());
    EXPECT_EQ(text("account_settings_header_name"), "Anna");
    EXPECT_EQ(text("account_settings_header_email"), "anna@demo.orvanta.test");
    EXPECT_EQ(text("account_settings_email_value"), "anna@demo.orvanta.test");
    EXPECT_EQ(text("account_settings_name_value"), "Anna");
    EXPECT_EQ(description("language"), "Current: System");
    EXPECT_EQ(description("privacy"), "");

    QWidget *column = find("account_settings_column");
    EXPECT_EQ(column->width(), AccountSettingsScreen::maxContentWidth);
    const int left = column->mapTo(root.get(), QPoint(0, 0)).x();
    EXPECT_NEAR(left, (root->width() - column->width()) / 2, 24) << "centred";
    auto xOf = [&](const char *section) {
        return find(QStringLiteral("account_settings_section_") + QLatin1String(section))
            ->mapTo(column, QPoint(0, 0))
            .x();
    };
    for (const char *leftSection : {"account_info", "security", "notifications"})
        EXPECT_EQ(xOf(leftSection), 0) << leftSection;
    for (const char *rightSection : {"general", "privacy", "community"})
        EXPECT_GT(xOf(rightSection), column->width() / 2 - 20) << rightSection;
    saveScreenshot(root.get(), "account_settings_en");

    // Without a profile: "Unknown" as the name and as the e-mail, in the header and the tiles.
    auth.userProfile.reset();
    auth.notifyListeners();
    pump(20);
    EXPECT_EQ(text("account_settings_header_name"), "Unknown");
    EXPECT_EQ(text("account_settings_header_email"), "Unknown");
    EXPECT_EQ(text("account_settings_email_value"), "Unknown");

    signIn(std::nullopt, std::nullopt);
    open("pl");
    EXPECT_EQ(text("account_settings_name_value"), "Nie ustawiono");
    EXPECT_EQ(description("language"), "Aktualny: System");
    EXPECT_EQ(text("account_settings_section_general_title"), "Ogólne");
    saveScreenshot(root.get(), "account_settings_pl");

    // A sign-out while the page is open leaves only the sign-in text.
    runTask(auth.signOut());
    pump(20);
    EXPECT_TRUE(screen = find<AccountSettingsScreen>("account_settings_screen"));
    EXPECT_TRUE(screen->showsSignedOutText());
}

TEST_F(AccountSettingsTest, TheTilesOpenTheirPages) {
    signIn();
    open("en");
    click(tile("password"));
    auto *password = qobject_cast<ForgotPasswordEmailScreen *>(navigator->currentRoute()->page.data());
    ASSERT_TRUE(password);
    auto *field = password->findChild<QLineEdit *>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "anna@demo.orvanta.test");
    navigator->pop();
    pump(20);

    click(tile("timezone"));
    EXPECT_TRUE(qobject_cast<TimezoneSettingsScreen *>(navigator->currentRoute()->page.data()));
    navigator->pop();
    pump(20);

    click(tile("blocked"));
    EXPECT_TRUE(qobject_cast<BlockedUsersScreen *>(navigator->currentRoute()->page.data()));
    navigator->pop();
    pump(20);
    EXPECT_TRUE(qobject_cast<AccountSettingsScreen *>(navigator->currentRoute()->page.data()));
}

// ---- failures of opening something ----

TEST_F(AccountSettingsTest, TheBannerKeepsTheLastFailureUntilClosed) {
    signIn();
    AccountSettingsScreen *screen = open("en");
    QList<QUrl> opened;
    bool browserThrows = false;
    UrlLauncher::setOpenerForTesting([&](const QUrl &url) {
        opened.append(url);
        if (browserThrows)
            throw std::runtime_error("no browser");
        return false;
    });

    click(tile("privacy"));
    pump(20);
    EXPECT_EQ(bannerText(), "Cannot open Privacy Policy link");
    EXPECT_EQ(opened.value(0), QUrl("https://legal.orvanta.test/en/privacy"));
    browserThrows = true;
    click(tile("terms"));
    pump(20);
    EXPECT_EQ(bannerText(), "Error opening Terms of Service: no browser") << "the second replaces the first";
    EXPECT_EQ(opened.value(1), QUrl("https://legal.orvanta.test/en/terms"));
    EXPECT_EQ(root->findChildren<QWidget *>("account_settings_banner").size(), 1);
    saveScreenshot(root.get(), "account_settings_banner_en");

    click(find("account_settings_banner_close"));
    pump(20);
    EXPECT_EQ(screen->errorMessage(), std::nullopt);
    EXPECT_FALSE(find("account_settings_banner"));

    int panels = 0;
    NotificationSettingsLauncher::setOpenerForTesting([&] { ++panels; });
    click(tile("notifications"));
    pump(20);
    EXPECT_EQ(panels, 1);
    EXPECT_FALSE(find("account_settings_banner")) << "an opened panel is no failure";

    NotificationSettingsLauncher::setOpenerForTesting([] { throw std::runtime_error("no panel for this desktop"); });
    open("pl");
    click(tile("notifications"));
    pump(20);
    EXPECT_EQ(bannerText(), "Nie można otworzyć ustawień powiadomień: no panel for this desktop");
    saveScreenshot(root.get(), "account_settings_banner_pl");

    // The launcher's reasons read in the app's language.
    using Failure = NotificationSettingsLauncher::Failure;
    const struct {
        const char *language;
        Failure::Reason reason;
        const char *detail;
        const char *shown;
    } reasons[] = {
        {"pl", Failure::Reason::UnknownDesktop, "",
         "Nie można otworzyć ustawień powiadomień: nie rozpoznano środowiska pulpitu"},
        {"en", Failure::Reason::UnknownDesktop, "",
         "Cannot open notification settings: the desktop environment is not recognised"},
        {"pl", Failure::Reason::NotInstalled, "gnome-control-center",
         "Nie można otworzyć ustawień powiadomień: ustawienia powiadomień pulpitu nie są zainstalowane "
         "(gnome-control-center)"},
        {"en", Failure::Reason::NoPanelForDesktop, "sway",
         "Cannot open notification settings: no known notification settings for the desktop sway"},
    };
    for (const auto &c : reasons) {
        NotificationSettingsLauncher::setOpenerForTesting(
            [&c] { throw Failure(c.reason, QString::fromUtf8(c.detail), "in English for the log"); });
        open(c.language);
        click(tile("notifications"));
        pump(20);
        EXPECT_EQ(bannerText(), QString::fromUtf8(c.shown)) << c.shown;
    }
    saveScreenshot(root.get(), "account_settings_banner_reason_en");
}

// ---- language ----

TEST_F(AccountSettingsTest, TheLanguageSheetMarksTheChoiceAndEveryChoiceReloadsTheMainScreen) {
    signIn();
    open("pl");
    QWidget *sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(text("account_settings_language_title"), "Zmień język");
    EXPECT_EQ(text("account_settings_language_system_label"), "Systemowy");
    EXPECT_TRUE(find("account_settings_language_system")->property("selected").toBool());
    EXPECT_FALSE(find("account_settings_language_pl")->property("selected").toBool());
    EXPECT_FALSE(find("account_settings_language_en")->property("selected").toBool());
    saveScreenshot(root.get(), "account_settings_language_pl");

    click(find("account_settings_language_en"));
    EXPECT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "Language has been changed. The app will reload.");
    EXPECT_EQ(snackColour(), OrvantaTheme::primary);
    EXPECT_EQ(Preferences::instance().getString(LocaleProvider::storageKey), QString("en"));
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/main"; }));
    EXPECT_EQ(navigator->depth(), 1) << "every earlier route is gone";

    // The language already in use: the same snack bar and reload.
    open("en");
    sheet = openSheet();
    EXPECT_TRUE(find("account_settings_language_en")->property("selected").toBool());
    EXPECT_EQ(text("account_settings_language_system_label"), "System");
    saveScreenshot(root.get(), "account_settings_language_en");
    click(find("account_settings_language_en"));
    EXPECT_TRUE(waitUntil([&] { return snack() == "Language has been changed. The app will reload."; }));
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/main"; }));
    EXPECT_EQ(navigator->depth(), 1);

    // Back to the system's language: the stored choice goes.
    open("en");
    openSheet();
    click(find("account_settings_language_system"));
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/main"; }));
    EXPECT_FALSE(Preferences::instance().contains(LocaleProvider::storageKey));
    EXPECT_EQ(locale.languageCode(), std::nullopt);
}

// ---- deletion ----

TEST(AccountSettingsRules, JudgingTheReply) {
    const struct {
        const char *name;
        QJsonValue body;
        bool ok;
        std::optional<QString> error;
    } cases[] = {
        {"no body", QJsonValue(), false, std::nullopt},
        {"empty body", QString(""), false, std::nullopt},
        {"object with ok", QJsonObject{{"ok", true}}, true, std::nullopt},
        {"JSON text with ok", QString(R"({"ok": true})"), true, std::nullopt},
        {"text that is no JSON", QString("ok"), false, std::nullopt},
        {"\"true\" as text", QJsonObject{{"ok", "true"}}, false, std::nullopt},
        {"1", QJsonObject{{"ok", 1}}, false, std::nullopt},
        {"a bare true", QJsonValue(true), false, std::nullopt},
        {"ok false with a text", QJsonObject{{"ok", false}, {"error", "Account already deleted."}}, false,
         QString("Account already deleted.")},
        {"error as JSON text", QString(R"({"error": "Nope"})"), false, QString("Nope")},
        {"a number as error", QJsonObject{{"ok", false}, {"error", 42}}, false, std::nullopt},
        {"an object as error", QJsonObject{{"error", QJsonObject{{"message", "x"}}}}, false, std::nullopt},
        {"an array", QJsonArray{QJsonObject{{"ok", true}}}, false, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AccountSettingsScreen::_isOk(c.body), c.ok) << c.name;
        EXPECT_EQ(AccountSettingsScreen::_errorMsg(c.body), c.error) << c.name;
    }
}

TEST_F(AccountSettingsTest, CancelAndAClickOutsideTheDialogDeleteNothing) {
    signIn();
    open("en");
    click(tile("delete"));
    QWidget *barrier = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (barrier = currentBarrierDialog(root.get())); }));
    pump(300);
    EXPECT_EQ(text("account_delete_dialog_title"), "Confirm deletion");
    EXPECT_EQ(text("account_delete_dialog_text"), "Are you sure you want to delete your account?\nThis operation is "
                                                  "irreversible and all your data will be permanently deleted.");
    saveScreenshot(root.get(), "account_settings_delete_dialog_en");
    click(find<QPushButton>("account_delete_cancel"));
    EXPECT_TRUE(waitUntil([&] { return !currentBarrierDialog(root.get()); }));

    click(tile("delete"));
    ASSERT_TRUE(waitUntil([&] { return (barrier = currentBarrierDialog(root.get())); }));
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(waitUntil([&] { return !currentBarrierDialog(root.get()); }));
    pump(50);
    EXPECT_EQ(deleteCalls(), 0);
    EXPECT_TRUE(auth.isLoggedIn());

    open("pl");
    click(tile("delete"));
    ASSERT_TRUE(waitUntil([&] { return currentBarrierDialog(root.get()); }));
    pump(300);
    EXPECT_EQ(text("account_delete_dialog_title"), "Potwierdź usunięcie");
    EXPECT_EQ(find<QPushButton>("account_delete_confirm")->text(), "Usuń konto");
    saveScreenshot(root.get(), "account_settings_delete_dialog_pl");
}

TEST_F(AccountSettingsTest, AFailedDeletionKeepsTheMemberSignedInOnThePageWithNothingCleared) {
    signIn();
    AccountSettingsScreen *screen = open("en");
    Preferences::instance().setString("desktop_notif_enabled_signals", "x");
    putPictureInTheCache();

    Reply dropped;
    dropped.drop = true;
    const struct {
        const char *name;
        Reply reply;
        QString message;
    } cases[] = {
        {"the server's message", jsonReply(409, {{"ok", false}, {"error", "Account already deleted."}}),
         "Account already deleted."},
        {"no ok, no message", jsonReply(200, {{"deleted", true}}), "Failed to delete account. Please try again."},
        {"an error that is no text", jsonReply(500, {{"ok", false}, {"error", 7}}),
         "Failed to delete account. Please try again."},
        {"an empty body", FakeHttpServer::json(200, ""), "Failed to delete account. Please try again."},
        {"a body that does not decode", FakeHttpServer::json(200, "{not json"),
         "Failed to delete account. Please try again."},
        {"no answer", dropped, "Failed to delete account. Please try again."},
    };
    for (const auto &c : cases) {
        deleteReply = c.reply;
        const int calls = deleteCalls();
        runTask(screen->_deleteAccountFlow());
        EXPECT_GT(deleteCalls(), calls) << c.name;
        EXPECT_EQ(snack(), c.message) << c.name;
        EXPECT_EQ(snackColour(), SnackBar::errorRed) << c.name;
        EXPECT_EQ(navigator->currentRoute()->page.data(), screen) << c.name << ": the member stays";
        EXPECT_TRUE(auth.isLoggedIn()) << c.name;
        EXPECT_EQ(Preferences::instance().getString("desktop_notif_enabled_signals"), QString("x")) << c.name;
        EXPECT_GT(NetworkImage::network()->cache()->cacheSize(), 0) << c.name;
    }
    EXPECT_EQ(server.countRequests("/auth/v1/logout"), 0);
}

TEST_F(AccountSettingsTest, WithoutASessionTheDeletionAsksToLogIn) {
    AccountSettingsScreen *screen = open("pl");
    runTask(screen->_deleteAccountFlow());
    EXPECT_EQ(snack(), "Brak sesji. Zaloguj się ponownie.");
    EXPECT_EQ(snackColour(), SnackBar::errorRed);
    EXPECT_EQ(deleteCalls(), 0);
}

TEST_F(AccountSettingsTest, ADeletionSignsOutWipesTheDeviceAndLeavesOnlyTheLogin) {
    signIn();
    open("en");
    Preferences::instance().setString("app_locale", "en");
    Preferences::instance().setString("push_device_id", "device-1");
    putPictureInTheCache();
    LogCapture log;

    click(tile("delete"));
    ASSERT_TRUE(waitUntil([&] { return currentBarrierDialog(root.get()); }));
    deleteReply.delayMs = 300;
    click(find<QPushButton>("account_delete_confirm"));
    ASSERT_TRUE(waitUntil([&] { return snack() == "Deleting account..."; }));
    EXPECT_EQ(SnackBar::current(root.get())->durationMs(), 60000);
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/login"; }));

    EXPECT_EQ(navigator->depth(), 1) << "nothing behind the login";
    EXPECT_EQ(snack(), "Your account has been deleted.");
    EXPECT_EQ(SnackBar::current(root.get())->durationMs(), 3000);
    EXPECT_EQ(snackColour(), OrvantaTheme::primary);

    ASSERT_EQ(deleteCalls(), 1);
    for (const Request &r : server.requests())
        if (r.path() == "/functions/v1/account-delete") {
            EXPECT_EQ(r.method, "POST");
            EXPECT_EQ(r.header("Authorization"), "Bearer " + kToken.toUtf8());
            EXPECT_EQ(QJsonDocument::fromJson(r.body).object(), QJsonObject());
        }
    EXPECT_FALSE(auth.isLoggedIn());
    EXPECT_FALSE(supabase::SupabaseClient::instance().auth().currentSession());
    EXPECT_EQ(Preferences::instance().keys(), QStringList());
    EXPECT_EQ(NetworkImage::network()->cache()->cacheSize(), 0);
    QPixmap decoded;
    EXPECT_FALSE(QPixmapCache::find(QStringLiteral("decoded-avatar"), &decoded));
    EXPECT_TRUE(log.contains("✅ [DELETE_ACCOUNT] Edge Function succeeded, proceeding with cleanup..."));
    EXPECT_TRUE(log.contains("✅ [DELETE_ACCOUNT] Image cache cleared"));
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(kToken)) << line.toStdString();
}
