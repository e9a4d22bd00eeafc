// The profile screen offscreen over scripted sources: which body shows, the account card and its
// tiles, the figures, the community profile's load and save, the editor's unsaved changes and the
// guard against leaving them, the nickname hint and the country picker.
#include "core/detached.h"
#include "desktop/depth_map_visibility/desktop_depth_map_visibility.h"
#include "features/social/social_profile_summary_card.h"
#include "navigation/main_nav_intent.h"
#include "providers/auth_provider.h"
#include "screens/account_settings_screen.h"
#include "screens/profile_parts.h"
#include "screens/profile_screen.h"
#include "services/cache_service.h"
#include "supabase/backend_error.h"
#include "supabase/reachability.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/toggle_chips.h"
#include "widgets/desk_field.h"
#include "widgets/server_unreachable_notice.h"

#include "test_support.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using profile_rules::Body;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

const QString kUser = QStringLiteral("a11ce000-0000-4000-8000-00000000d001");

social::UserProfile storedProfile() {
    social::UserProfile p;
    p.userId = kUser;
    p.memberId = "mem_a11ce000";
    p.nickname = "anna_trades";
    p.bio = "Handluję złotem i indeksami.";
    p.instruments = {"Forex", "Indeksy"};
    p.sessions = {"Londyn"};
    p.strategy = "Wybicia z konsolidacji na H1";
    p.countryCode = "PL";
    return p;
}

class ProfileScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProfileScreen::Sources &s = ProfileScreen::sources();
        s.streak = [this](QString) -> QCoro::Task<std::optional<QJsonObject>> {
            co_return streak;
        };
        s.journalEntries = [](QString) -> QCoro::Task<std::optional<int>> {
            co_return 7;
        };
        s.quizStatistics = [this](QString) -> QCoro::Task<std::optional<QuizStatistics>> {
            ++quizReads;
            QuizStatistics stats;
            stats.totalPoints = 42;
            co_return stats;
        };
        s.fetchProfile = [this](QString) -> QCoro::Task<std::optional<social::UserProfile>> {
            ++fetches;
            if (fetchFailure)
                throw std::runtime_error(fetchFailure->toStdString());
            co_return remote;
        };
        s.upsertProfile = [this](social::UserProfile p) -> QCoro::Task<> {
            upserts.append(p.toUpsert());
            if (upsertFailure)
                throw *upsertFailure;
            remote = p;
            co_return;
        };
        s.referralCode = [this](QString) -> QCoro::Task<std::optional<QString>> {
            co_return referral;
        };
        s.pickAvatar = [](QWidget *) -> std::optional<QString> {
            return std::nullopt;
        };
    }
    void TearDown() override {
        root.reset();
        ProfileScreen::resetSources();
    }

    void signIn(const QString &email = "anna@demo.orvanta.test", const QString &memberId = "mem_a11ce000",
                bool admin = false) {
        supabase::Session session;
        session.accessToken = "access";
        session.refreshToken = "refresh";
        session.user.id = kUser;
        session.user.email = email;
        auth.setSessionForTesting(session);
        auth::UserProfile account;
        account.memberId = memberId;
        account.email = email;
        account.firstName = "Anna";
        account.lastName = "Nowak";
        account.isAdmin = admin;
        auth.userProfile = account;
        // As the demo server answers: its administrator is on both staff lists.
        auth.staffLists = admin ? AuthProvider::StaffLists{true, true, true} : AuthProvider::StaffLists{};
    }

    // A window in `language` whose navigator shows a root page and, over it, `screen` as `route`
    // (no route at all: the screen lies inside the root page, as in the shell's tab).
    ProfileScreen *open(ProfileScreen *screen, const char *language = "en",
                        std::optional<QString> route = std::nullopt) {
        root = std::make_unique<QWidget>();
        root->resize(1280, 900);
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(root.get());
        layout->addWidget(navigator);
        navigator->addRoute("/profile-gate", [](const QVariant &) { return new QLabel("gate"); });
        if (route) {
            navigator->push(new QLabel("main"), "/main");
            navigator->push(screen, *route);
        } else {
            auto *tab = new QWidget;
            auto *tabLayout = new QVBoxLayout(tab);
            tabLayout->addWidget(screen);
            navigator->push(tab, "/main");
        }
        root->show();
        return screen;
    }
    ProfileScreen *openLoaded(bool scrollToNickname = false, const char *language = "en",
                              std::optional<QString> route = std::nullopt) {
        ProfileScreen *screen = open(new ProfileScreen(scrollToNickname), language, route);
        EXPECT_TRUE(waitUntil([&] { return !screen->isProfileLoading() && screen->journalEntriesCount(); }));
        return screen;
    }
    template <typename T> T *find(const char *name = "") const {
        return root->findChild<T *>(QString::fromLatin1(name));
    }
    QString text(const char *name) const { return find<QLabel>(name)->text(); }
    QString snack() const {
        SnackBar *bar = SnackBar::current(root.get());
        return bar ? bar->text() : QString();
    }
    void typeNickname(const QString &typed) {
        QLineEdit *edit = find<DeskField>("profile_nickname")->lineEdit();
        edit->setFocus();
        QTest::keyClicks(edit, typed);
    }

    testing_support::TemporaryPreferences prefs;
    AuthProvider auth;
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
    std::optional<QJsonObject> streak = QJsonObject{{"current_streak", 5}};
    std::optional<social::UserProfile> remote = storedProfile();
    std::optional<QString> referral = QString("ANNA2024");
    std::optional<QString> fetchFailure;
    std::optional<supabase::BackendError> upsertFailure;
    QList<QJsonObject> upserts;
    int fetches = 0;
    int quizReads = 0;
};

} // namespace

TEST_F(ProfileScreenTest, AGuestSeesThePromptInTheTabAndOnAPushedPageButTheRouteSendsThemToTheGate) {
    ProfileScreen *tab = open(new ProfileScreen(false));
    EXPECT_EQ(tab->body(), Body::LoginPrompt);
    EXPECT_EQ(text("profile_login_prompt"), "Log in and develop your trading skills");
    saveScreenshot(root.get(), "profile_prompt_en");
    root->setLocale(QLocale("pl"));
    EXPECT_EQ(text("profile_login_prompt"), "Zaloguj się i rozwijaj swoje umiejętności tradingowe");
    saveScreenshot(root.get(), "profile_prompt_pl");

    ProfileScreen *pushed = open(new ProfileScreen(true), "en", QString());
    pump(30);
    EXPECT_EQ(pushed->body(), Body::LoginPrompt);
    EXPECT_EQ(navigator->depth(), 2) << "an unnamed page is not the standalone route";

    QPointer<ProfileScreen> standalone = open(new ProfileScreen(false), "en", QString("/profile"));
    EXPECT_EQ(standalone->body(), Body::GateRedirect);
    ASSERT_TRUE(waitUntil([&] { return navigator->currentRoute()->name == "/profile-gate"; }));
    EXPECT_TRUE(waitUntil([&] { return !standalone; })) << "the gate replaced the route";
}

TEST_F(ProfileScreenTest, TheAccountCardShowsNameInitialsHiddenEmailAndFigures) {
    signIn();
    streak = QJsonObject{{"longest_streak", 9}}; // no current_streak
    ProfileScreen *screen = openLoaded();
    EXPECT_EQ(screen->body(), Body::Content);
    EXPECT_EQ(text("profile_name"), "Anna Nowak");
    EXPECT_EQ(find<profile_parts::AvatarView>("profile_avatar")->initials(), "AN");
    auto *email = find<QPushButton>("profile_email");
    EXPECT_TRUE(email->text().contains("a***@demo.orvanta.test")) << email->text().toStdString();
    EXPECT_TRUE(email->text().endsWith("show"));
    email->click();
    EXPECT_TRUE(email->text().contains("anna@demo.orvanta.test"));
    EXPECT_TRUE(email->text().endsWith("hide"));
    EXPECT_EQ(screen->currentStreak(), 0) << "an answer without current_streak shows 0";
    EXPECT_EQ(text("profile_stat_streak_value"), "0");
    EXPECT_EQ(text("profile_stat_journal_value"), "7");
    EXPECT_EQ(text("profile_stat_quiz_value"), "42");
}

// Beside the open sidebar of the smallest window (590 px) the figures stand under the name and the
// tiles under the community profile: nothing asks for more width; at full width they stand beside.
TEST_F(ProfileScreenTest, TheMembersProfileFitsTheSmallestWindowsWidth) {
    signIn();
    for (const char *language : {"pl", "en"}) {
        ProfileScreen *screen = openLoaded(false, language);
        auto *stats = find<QWidget>("profile_stat_streak");
        auto *name = find<QWidget>("profile_name");
        auto *tiles = find<QWidget>("profile_tile_settings");
        auto *social = find<QWidget>("profile_social_section");
        const auto top = [&](QWidget *w) {
            return w->mapTo(screen, QPoint(0, 0)).y();
        };
        EXPECT_LT(top(stats), top(name) + name->height()) << "side by side at 1280";
        root->resize(590, 600);
        navigator->resize(root->size());
        pump(100);
        EXPECT_EQ(root->width(), 590) << language;
        EXPECT_LE(screen->minimumSizeHint().width(), 590) << language;
        EXPECT_GT(top(stats), top(name) + name->height()) << language;
        EXPECT_GT(top(tiles), top(social)) << language;
        saveScreenshot(root.get(), QStringLiteral("profile_member_590_%1").arg(QLatin1String(language)));
        root->resize(1280, 900);
        navigator->resize(root->size());
        pump(10);
    }
}

// With the server gone the figures are not zeros: dashes under the notice, and once the server answers
// again they fill themselves in.
TEST_F(ProfileScreenTest, WithTheServerGoneTheFiguresSaySoAndFillThemselvesIn) {
    signIn();
    bool down = true;
    ProfileScreen::Sources &s = ProfileScreen::sources();
    // As the real reads do: no answer leaves the server marked unreachable and gives nothing (the
    // streak's read throws).
    s.streak = [&down, this](QString) -> QCoro::Task<std::optional<QJsonObject>> {
        supabase::Reachability::instance().record(!down);
        if (down)
            throw supabase::BackendError::network(supabase::BackendError::Source::Database, "Connection refused");
        co_return std::optional<QJsonObject>(streak); // a copy: the task would move the member out
    };
    s.journalEntries = [&down](QString) -> QCoro::Task<std::optional<int>> {
        supabase::Reachability::instance().record(!down);
        co_return down ? std::nullopt : std::optional<int>(7);
    };
    s.quizStatistics = [&down](QString) -> QCoro::Task<std::optional<QuizStatistics>> {
        supabase::Reachability::instance().record(!down);
        if (down)
            co_return std::nullopt;
        QuizStatistics stats;
        stats.totalPoints = 42;
        co_return stats;
    };
    for (const char *language : {"pl", "en"}) {
        down = true;
        ProfileScreen *screen = open(new ProfileScreen(false), language);
        ASSERT_TRUE(waitUntil([&] { return !screen->isProfileLoading() && screen->statsUnreachable(); }));
        for (const char *figure :
             {"profile_stat_streak_value", "profile_stat_journal_value", "profile_stat_quiz_value"})
            EXPECT_EQ(text(figure), "—") << figure;
        auto *notice = find<ServerUnreachableNotice>("profile_unreachable");
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->text(), ServerUnreachableNotice::message(QString(language) == "pl"));
        saveScreenshot(root.get(), QStringLiteral("profile_server_gone_%1").arg(QLatin1String(language)));

        // Any answer of the server reads them again.
        down = false;
        supabase::Reachability::instance().record(true);
        ASSERT_TRUE(waitUntil([&] { return !screen->statsUnreachable() && text("profile_stat_quiz_value") == "42"; }));
        EXPECT_EQ(text("profile_stat_streak_value"), "5");
        EXPECT_EQ(text("profile_stat_journal_value"), "7");
        EXPECT_FALSE(notice->isVisible());
    }
}

// A streak read the server refuses is no "0 days": its figure stays a dash under the notice, and the
// other figures are still read.
TEST_F(ProfileScreenTest, ARefusedStreakReadKeepsItsDashAndTheOtherFiguresAreRead) {
    signIn();
    ProfileScreen::sources().streak = [](QString) -> QCoro::Task<std::optional<QJsonObject>> {
        supabase::Reachability::instance().record(true);
        throw supabase::BackendError(supabase::BackendError::Source::Database, 500, "XX000", "internal error");
        co_return std::nullopt;
    };
    ProfileScreen *screen = openLoaded();
    ASSERT_TRUE(waitUntil([&] { return text("profile_stat_quiz_value") == "42"; }));
    EXPECT_EQ(screen->currentStreak(), std::nullopt);
    EXPECT_EQ(text("profile_stat_streak_value"), "—");
    EXPECT_EQ(text("profile_stat_journal_value"), "7");
    EXPECT_TRUE(screen->statsUnreachable());
    EXPECT_TRUE(find<ServerUnreachableNotice>("profile_unreachable")->isVisible());
}

TEST_F(ProfileScreenTest, WithoutAMemberIdTheQuizIsNeverRead) {
    signIn("anna@demo.orvanta.test", QString());
    ProfileScreen *screen = openLoaded();
    EXPECT_EQ(quizReads, 0);
    EXPECT_EQ(screen->quizPoints(), std::nullopt);
    EXPECT_EQ(text("profile_stat_quiz_value"), "0");
    EXPECT_EQ(text("profile_stat_streak_value"), "5");
}

TEST_F(ProfileScreenTest, TilesFollowTheReferralCodeAndTheServersStaffLists) {
    signIn();
    openLoaded();
    EXPECT_TRUE(waitUntil([&] { return find<QWidget>("profile_tile_affiliate")->isVisible(); }));
    EXPECT_FALSE(find<QWidget>("profile_tile_manager")->isVisible());
    EXPECT_FALSE(find<QWidget>("profile_tile_sandbox")->isVisible());
    EXPECT_FALSE(find<QWidget>("profile_admin_card")->isVisible());
    saveScreenshot(root.get(), "profile_member_en");

    referral.reset();
    signIn("admin@demo.orvanta.test", "mem_ad000000", true);
    auth.notifyListeners();
    EXPECT_TRUE(waitUntil([&] { return !find<QWidget>("profile_tile_affiliate")->isVisible(); }))
        << "the check runs again at every rebuild";
    EXPECT_TRUE(find<QWidget>("profile_tile_manager")->isVisible());
    EXPECT_TRUE(find<QWidget>("profile_tile_sandbox")->isVisible());
    EXPECT_TRUE(find<QWidget>("profile_admin_card")->isVisible());

    // The server's lists alone decide, whatever the address looks like.
    auth.staffLists = AuthProvider::StaffLists{true, false, true};
    auth.notifyListeners();
    EXPECT_FALSE(find<QWidget>("profile_tile_manager")->isVisible()) << "off the manager list";
    EXPECT_TRUE(find<QWidget>("profile_tile_sandbox")->isVisible());
    EXPECT_TRUE(find<QWidget>("profile_admin_card")->isVisible());
    auth.staffLists.reset();
    auth.notifyListeners();
    EXPECT_FALSE(find<QWidget>("profile_tile_sandbox")->isVisible()) << "no answer yet: no staff tile";
    EXPECT_FALSE(find<QWidget>("profile_admin_card")->isVisible());

    QWidget *settings = find<QWidget>("profile_tile_settings");
    QTest::mouseClick(settings, Qt::LeftButton, {}, settings->rect().center());
    EXPECT_TRUE(waitUntil([&] {
        return qobject_cast<AccountSettingsScreen *>(navigator->currentRoute()->page.data()) != nullptr;
    })) << "the first tile pushes the account settings";
}

TEST_F(ProfileScreenTest, AFailingReferralCheckLeavesTheAffiliateTileAway) {
    signIn();
    ProfileScreen::sources().referralCode = [](QString) -> QCoro::Task<std::optional<QString>> {
        throw supabase::BackendError(supabase::BackendError::Source::Database, 403, "42501", "permission denied");
        co_return std::nullopt;
    };
    testing_support::LogCapture log;
    openLoaded();
    EXPECT_TRUE(waitUntil([&] { return log.contains("Error checking referral code: "); }));
    EXPECT_FALSE(find<QWidget>("profile_tile_affiliate")->isVisible());
}

TEST_F(ProfileScreenTest, TheCachedProfileShowsFirstAndTheBackEndsAnswerReplacesIt) {
    signIn();
    social::UserProfile cached = storedProfile();
    cached.nickname = "old_name";
    QJsonObject row = cached.toUpsert();
    CacheService::cacheUserProfile(kUser, social::UserProfile::cacheForm(row));
    ProfileScreen *screen = open(new ProfileScreen(false));
    ASSERT_TRUE(waitUntil([&] { return screen->socialProfile() && !screen->isProfileLoading(); }));
    EXPECT_TRUE(waitUntil([&] { return screen->socialProfile()->nickname == QString("anna_trades"); }));
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(CacheService::getCachedUserProfile(kUser)->value("nickname"), "anna_trades");
}

TEST_F(ProfileScreenTest, LoadFailures) {
    signIn();
    fetchFailure = "connection refused";
    ProfileScreen *screen = openLoaded();
    EXPECT_EQ(screen->profileError(), QString("connection refused"));
    EXPECT_EQ(text("profile_error"), "Profile error: connection refused");

    // With a cached copy the member sees it, and a failing refresh changes nothing.
    CacheService::cacheUserProfile(kUser, social::UserProfile::cacheForm(storedProfile().toUpsert()));
    screen = openLoaded();
    pump(30);
    EXPECT_EQ(screen->profileError(), std::nullopt);
    ASSERT_TRUE(screen->socialProfile());
    EXPECT_EQ(screen->socialProfile()->nickname, QString("anna_trades"));
}

TEST_F(ProfileScreenTest, AFailedLoadWithoutACachedCopySaysWhyInBothLanguages) {
    signIn();
    fetchFailure = "connection refused";
    for (const auto &[language, expected] :
         {std::pair{"pl", "Błąd profilu: connection refused"}, std::pair{"en", "Profile error: connection refused"}}) {
        openLoaded(false, language);
        EXPECT_EQ(text("profile_error"), QString::fromUtf8(expected)) << language;
        EXPECT_TRUE(find<QWidget>("profile_error")->isVisible()) << language;
        EXPECT_FALSE(find<SocialProfileSummaryCard>()->isVisible()) << language;
        saveScreenshot(root.get(), QStringLiteral("profile_load_failed_%1").arg(QLatin1String(language)));
    }
}

TEST_F(ProfileScreenTest, SaveOnlyOnRealChangesThenStoreReloadAndShowTheSavedValues) {
    signIn();
    ProfileScreen *screen = openLoaded();
    find<SocialProfileSummaryCard>()->editButton()->click();
    ASSERT_TRUE(screen->isEditingProfile());
    auto *save = find<QPushButton>("profile_save");
    EXPECT_TRUE(save->isVisible());
    EXPECT_FALSE(save->isEnabled());
    typeNickname("x");
    EXPECT_TRUE(save->isEnabled());
    QTest::keyClick(find<DeskField>("profile_nickname")->lineEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(save->isEnabled()) << "typed and deleted";
    typeNickname(" ");
    EXPECT_TRUE(save->isEnabled()) << "a trailing blank is a change";
    auto *instruments = find<ToggleChips>("profile_instrument");
    instruments->chip("Forex")->click();  // off
    instruments->chip("Towary")->click(); // on
    instruments->chip("Forex")->click();  // on again, after Towary
    saveScreenshot(root.get(), "profile_form_en");
    const int fetchesBefore = fetches;
    save->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->isEditingProfile(); }));
    ASSERT_EQ(upserts.size(), 1);
    EXPECT_EQ(upserts[0]["nickname"], "anna_trades") << "trimmed";
    EXPECT_EQ(upserts[0]["instruments"].toArray(), QJsonArray({"Indeksy", "Towary", "Forex"}));
    EXPECT_EQ(upserts[0]["member_id"], "mem_a11ce000");
    EXPECT_EQ(fetches, fetchesBefore + 1) << "the stored row is read again";
    EXPECT_EQ(snack(), "Social profile has been updated");
    EXPECT_EQ(screen->socialProfile()->instruments, QStringList({"Indeksy", "Towary", "Forex"}));
    EXPECT_FALSE(save->isVisible());
}

TEST_F(ProfileScreenTest, SaveFailuresKeepTheFormAndWithoutAMemberIdNothingIsWritten) {
    signIn();
    remote.reset(); // no community profile yet: no country
    ProfileScreen *screen = openLoaded();
    find<SocialProfileSummaryCard>()->editButton()->click();
    ASSERT_TRUE(screen->isEditingProfile());
    typeNickname("piotr_fx");
    upsertFailure = supabase::BackendError(supabase::BackendError::Source::Database, 409, "23505",
                                           "duplicate key value violates unique constraint "
                                           "\"user_profiles_nickname_key\"");
    EXPECT_FALSE(runTask(screen->saveSocialProfile()));
    EXPECT_EQ(snack(), "This username is already taken. Choose another.");
    EXPECT_TRUE(screen->isEditingProfile());
    EXPECT_EQ(find<DeskField>("profile_nickname")->text(), "piotr_fx") << "the typed value stays";
    ASSERT_EQ(upserts.size(), 1);
    EXPECT_FALSE(upserts[0].contains("country_code")) << "no country chosen: the stored one stays";

    upsertFailure = supabase::BackendError(supabase::BackendError::Source::Database, 400, "23514", "too long");
    EXPECT_FALSE(runTask(screen->saveSocialProfile()));
    EXPECT_EQ(snack(), "Error saving profile: too long");

    upsertFailure.reset();
    auth.userProfile->memberId.clear();
    EXPECT_FALSE(runTask(screen->saveSocialProfile()));
    EXPECT_EQ(upserts.size(), 2) << "without a member id nothing is written";
}

TEST_F(ProfileScreenTest, LeavingWithUnsavedEditsWaitsForTheSaveAndStaysWhenItFails) {
    signIn();
    ProfileScreen *screen = openLoaded(false, "en", QString());
    find<SocialProfileSummaryCard>()->editButton()->click();
    typeNickname("2");
    ASSERT_TRUE(screen->hasUnsavedChanges());
    upsertFailure = supabase::BackendError(supabase::BackendError::Source::Database, 409, "23505",
                                           "duplicate key value violates unique constraint "
                                           "\"user_profiles_nickname_key\"");
    QPointer<ProfileScreen> guard(screen);
    QTest::keyClick(screen, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return currentBarrierDialog(root.get()); }));
    EXPECT_EQ(text("profile_leave_title"), "Unsaved changes");
    saveScreenshot(root.get(), "profile_leave_dialog_en");
    find<QPushButton>("profile_leave_save")->click();
    ASSERT_TRUE(waitUntil([&] { return snack() == "This username is already taken. Choose another."; }));
    pump(30);
    ASSERT_TRUE(guard) << "a refused save keeps the member on the page";
    EXPECT_EQ(navigator->currentRoute()->page, screen);
    EXPECT_TRUE(screen->isEditingProfile());

    // Dismissed beside the dialog: stay, edits kept.
    QTest::keyClick(screen, Qt::Key_Escape);
    QWidget *barrier = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (barrier = currentBarrierDialog(root.get())); }));
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    pump(30);
    ASSERT_TRUE(guard);
    EXPECT_EQ(find<DeskField>("profile_nickname")->text(), "anna_trades2");

    upsertFailure.reset();
    find<QAbstractButton>("profile_back")->click();
    ASSERT_TRUE(waitUntil([&] { return currentBarrierDialog(root.get()); }));
    find<QPushButton>("profile_leave_save")->click();
    EXPECT_TRUE(waitUntil([&] { return !guard; })) << "closed once the save succeeded";
    ASSERT_EQ(upserts.size(), 2);
    EXPECT_EQ(upserts[1]["nickname"], "anna_trades2") << QJsonDocument(upserts[1]).toJson().toStdString();
}

TEST_F(ProfileScreenTest, DiscardRestoresTheLoadedValuesAndCancelWithoutChangesEndsAtOnce) {
    signIn();
    ProfileScreen *screen = openLoaded();
    find<SocialProfileSummaryCard>()->editButton()->click();
    find<QPushButton>("profile_cancel")->click();
    EXPECT_FALSE(screen->isEditingProfile());
    find<SocialProfileSummaryCard>()->editButton()->click();
    typeNickname("zzz");
    find<QPushButton>("profile_cancel")->click();
    ASSERT_TRUE(waitUntil([&] { return currentBarrierDialog(root.get()); }));
    find<QPushButton>("profile_leave_discard")->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->isEditingProfile(); }));
    EXPECT_EQ(screen->form().nickname, "anna_trades");
    EXPECT_TRUE(upserts.isEmpty());
}

// From the tab the tour restarts at once; a pushed page with unsaved edits first asks, and stays
// when the member does not answer.
TEST_F(ProfileScreenTest, TheTutorialTileLeavesAPushedPageThroughTheGuardFirst) {
    int restarts = 0;
    MainNavIntent::registerHooks(
        this, [] {},
        [&restarts]() -> QCoro::Task<> {
            ++restarts;
            co_return;
        });
    signIn();
    const auto clickTutorial = [this] {
        QWidget *tile = find<QWidget>("profile_tile_tutorial");
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    };
    QPointer<ProfileScreen> tab = openLoaded();
    clickTutorial();
    EXPECT_TRUE(waitUntil([&] { return restarts == 1; }));
    EXPECT_TRUE(tab) << "the tab stays";

    QPointer<ProfileScreen> pushed = openLoaded(false, "en", QString());
    find<SocialProfileSummaryCard>()->editButton()->click();
    typeNickname("2");
    clickTutorial();
    QWidget *barrier = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (barrier = currentBarrierDialog(root.get())); }));
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    pump(30);
    EXPECT_TRUE(pushed) << "dismissed beside the dialog: the page stays";
    EXPECT_EQ(restarts, 1) << "and the tour waits";
    clickTutorial();
    ASSERT_TRUE(waitUntil([&] { return currentBarrierDialog(root.get()); }));
    find<QPushButton>("profile_leave_discard")->click();
    EXPECT_TRUE(waitUntil([&] { return !pushed && restarts == 2; })) << "discarded: the page closes, the tour runs";
    EXPECT_TRUE(upserts.isEmpty());
    MainNavIntent::clearHooks(this);
}

TEST_F(ProfileScreenTest, TheNicknameHintOpensTheEditorAtTheNicknameField) {
    signIn();
    remote->nickname.reset();
    ProfileScreen *screen = openLoaded(true, "pl", QString());
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "Ustaw swój nickname, aby korzystać z wszystkich funkcji aplikacji");
    EXPECT_EQ(SnackBar::current(root.get())->background(), QColor(0x00, 0xCF, 0xFF));
    EXPECT_TRUE(screen->isEditingProfile());
    EXPECT_EQ(find<DeskField>("profile_bio")->text(), "Handluję złotem i indeksami.") << "filled from the profile";
    EXPECT_TRUE(find<DeskField>("profile_nickname")->lineEdit()->hasFocus());
    EXPECT_FALSE(screen->hasUnsavedChanges());
    saveScreenshot(root.get(), "profile_form_pl");
}

TEST_F(ProfileScreenTest, TheCountryPickerListsSearchesAndChooses) {
    signIn();
    remote->countryCode = "pl";
    ProfileScreen *screen = openLoaded(false, "pl");
    find<SocialProfileSummaryCard>()->editButton()->click();
    EXPECT_EQ(text("profile_country_name"), "Polska") << "a lower-case code shows its name";
    find<QPushButton>("profile_country")->click();
    profile_parts::CountryPickerSheet *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = find<profile_parts::CountryPickerSheet>("country_picker_sheet")); }));
    EXPECT_EQ(sheet->parentWidget()->accessibleName(), "Country picker");
    EXPECT_EQ(sheet->shownCodes().size(), 196);
    saveScreenshot(root.get(), "profile_country_sheet_pl");
    sheet->searchField()->setText("niem");
    EXPECT_EQ(sheet->shownCodes(), QStringList{"DE"});
    QPointer<QWidget> sheetGuard(sheet);
    sheet->rowFor("DE")->click();
    EXPECT_TRUE(waitUntil([&] { return !sheetGuard; }));
    EXPECT_EQ(screen->form().countryCode, QString("DE"));
    EXPECT_EQ(text("profile_country_name"), "Niemcy");
    EXPECT_TRUE(screen->hasUnsavedChanges());
    root->setLocale(QLocale("en"));
    find<QPushButton>("profile_country")->click();
    ASSERT_TRUE(waitUntil([&] { return (sheet = find<profile_parts::CountryPickerSheet>("country_picker_sheet")); }));
    saveScreenshot(root.get(), "profile_country_sheet_en");
}

TEST_F(ProfileScreenTest, ScreenshotsOfTheAdministratorInBothLanguages) {
    signIn("admin@demo.orvanta.test", "mem_ad000000", true);
    openLoaded(false, "pl");
    pump(50);
    saveScreenshot(root.get(), "profile_admin_pl");
    find<SocialProfileSummaryCard>()->editButton()->click();
    typeNickname("!");
    find<QPushButton>("profile_cancel")->click();
    ASSERT_TRUE(waitUntil([&] { return currentBarrierDialog(root.get()); }));
    saveScreenshot(root.get(), "profile_leave_dialog_pl");
    find<QPushButton>("profile_leave_discard")->click();
    root->setLocale(QLocale("en"));
    pump(50);
    saveScreenshot(root.get(), "profile_admin_en");
}
