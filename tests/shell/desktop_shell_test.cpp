#include "shell_fixture.h"

#include "desktop/depth_map_visibility/desktop_depth_map_visibility.h"
#include "desktop/shell/shell_views.h"
#include "features/auth/login_screen.h"
#include "screens/placeholder_screen.h"
#include "screens/profile_screen.h"
#include "services/timezone_service.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>

using namespace shell_test;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

class DesktopShellTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        markOnboardingDone();
    }
    QString viewTitle(DesktopShell *shell) {
        auto *placeholder = qobject_cast<PlaceholderScreen *>(shell->currentView());
        return placeholder ? placeholder->screenName() : shell->currentView()->objectName();
    }
    bool showsText(QWidget *widget, const QString &text) {
        for (QLabel *label : widget->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == text)
                return true;
        return false;
    }
};

} // namespace

TEST_F(DesktopShellTest, AnAnonymousUserSeesTheSixViewsAndProfileButNoAdminOrHeatMap) {
    DesktopShell *shell = openMain()->shell();
    EXPECT_EQ(shell->sidebar()->entryIndexes(), (QList<int>{0, 1, 2, 3, 4, 5, 8}));
    EXPECT_TRUE(shell->sidebar()->isHighlighted(0));
    EXPECT_EQ(viewTitle(shell), "DesktopWorkspace");
    EXPECT_EQ(shell->sidebar()->width(), SidebarNavigation::expandedWidth);
    saveScreenshot(root.get(), "shell_expanded");
}

// A view whose build throws is reported and the error screen stands in its place; the shell and
// the other views go on working.
TEST_F(DesktopShellTest, AViewThatFailsToBuildShowsTheErrorScreen) {
    markOnboardingDone();
    shell_views::setBuilderForTesting([](shell_views::Kind kind) -> QWidget * {
        if (kind == shell_views::Kind::Signals)
            throw std::runtime_error("the signals view failed");
        auto *view = new QLabel(QStringLiteral("view"));
        view->setObjectName(QStringLiteral("stand_in_view"));
        return view;
    });
    const struct Restore {
        ~Restore() { shell_views::setBuilderForTesting({}); }
    } restore;
    testing_support::LogCapture log;
    DesktopShell *shell = openMain()->shell();
    shell->selectView(1);
    testing_support::pump(20);
    ASSERT_NE(shell->currentView(), nullptr);
    EXPECT_EQ(shell->currentView()->objectName(), "error_component");
    EXPECT_TRUE(showsText(shell->currentView(), "Something went wrong"));
    EXPECT_TRUE(log.contains("the signals view failed"));
    saveScreenshot(root.get(), "shell_view_build_error");
    shell->selectView(2);
    testing_support::pump(20);
    EXPECT_EQ(shell->currentView()->objectName(), "stand_in_view");
}

// The views compute their times when built: a new zone builds the visible view again, in the
// same place, and keeps the selected view.
TEST_F(DesktopShellTest, AZoneChangeBuildsTheVisibleViewAgain) {
    markOnboardingDone();
    QList<shell_views::Kind> built;
    shell_views::setBuilderForTesting([&built](shell_views::Kind kind) -> QWidget * {
        built.append(kind);
        return new QLabel(TimezoneService::now().toString(QStringLiteral("HH:mm t")));
    });
    const struct Restore {
        ~Restore() {
            shell_views::setBuilderForTesting({});
            testing_support::runTask(TimezoneService::setSelectedTimezone(std::nullopt));
        }
    } restore;
    MainNavigationScreen *main = openMain();
    DesktopShell *shell = main->shell();
    shell->selectView(2);
    testing_support::pump(30); // the zone subscription starts after the first frame
    QPointer<QWidget> shown = shell->currentView();
    ASSERT_TRUE(shown);
    built.clear();
    auto *zone = Provider::maybeOf<TimezoneProvider>(main);
    ASSERT_NE(zone, nullptr);
    testing_support::runTask(zone->setTimezone(QStringLiteral("America/New_York")));
    ASSERT_TRUE(waitUntil([&] { return shown.isNull(); }));
    EXPECT_EQ(built, QList<shell_views::Kind>{shell_views::Kind::Blog});
    EXPECT_TRUE(shell->sidebar()->isHighlighted(2));
}

TEST_F(DesktopShellTest, ShortcutsSelectViewsAndOnlyTheAdminOneReachesPastTheSidebar) {
    DesktopShell *shell = openMain()->shell();
    const struct {
        Qt::Key key;
        int view;
        const char *title;
    } cases[] = {{Qt::Key_2, 1, "signals_screen"},
                 {Qt::Key_3, 2, "trader_analyses_screen"},
                 {Qt::Key_4, 3, "edukacja_screen"},
                 {Qt::Key_5, 4, "OrvantaSocialScreen"},
                 {Qt::Key_6, 5, "trading_journal_calendar_screen"},
                 {Qt::Key_1, 0, "DesktopWorkspace"}};
    for (const auto &c : cases) {
        metaKey(c.key);
        EXPECT_EQ(shell->selectedIndex(), c.view) << c.title;
        EXPECT_EQ(viewTitle(shell), c.title);
        EXPECT_TRUE(shell->sidebar()->isHighlighted(c.view));
    }

    metaKey(Qt::Key_7);
    EXPECT_EQ(shell->selectedIndex(), 0) << "no heat-map for a user off the staff list";

    metaKey(Qt::Key_8);
    EXPECT_EQ(shell->selectedIndex(), 7) << "the admin view opens for everyone";
    EXPECT_TRUE(showsText(shell->currentView(), "Brak uprawnień administratora"));
    EXPECT_TRUE(showsText(shell->currentView(), "Tylko administratorzy mają dostęp do tego panelu."));
    for (int index : shell->sidebar()->entryIndexes())
        EXPECT_FALSE(shell->sidebar()->isHighlighted(index)) << index;

    // Without Meta nothing happens, and no shortcut reaches the profile view.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1);
    pump(10);
    EXPECT_EQ(shell->selectedIndex(), 7);
    metaKey(Qt::Key_9);
    EXPECT_EQ(shell->selectedIndex(), 7);
}

namespace {

// A field inside the main screen that handles Meta+digit itself.
class MetaKeyRecorder final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override {
        if (event->modifiers().testFlag(Qt::MetaModifier) && event->key() != Qt::Key_Meta)
            keys.append(event->key());
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

TEST_F(DesktopShellTest, ShortcutsLeaveTheirKeysToTheFocusedField) {
    DesktopShell *shell = openMain()->shell();
    // On the shell itself: the view it stands in is disposed when the shortcut changes the view.
    QPointer<MetaKeyRecorder> field = new MetaKeyRecorder(shell);
    field->show();
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }, 1000));
    metaKey(Qt::Key_2);
    EXPECT_EQ(shell->selectedIndex(), 1) << "the shortcut still works";
    ASSERT_TRUE(field);
    EXPECT_EQ(field->keys, QList<int>{Qt::Key_2}) << "and the field still got its key";
}

// A new member lands signed out in the shell: the profile tab leads to the login screen, and from
// there to sign-up and the password reset.
TEST_F(DesktopShellTest, TheSignedOutProfileTabLeadsToTheLoginScreen) {
    navigator->addRoute("/login", [](const QVariant &) { return new LoginScreen; });
    DesktopShell *shell = openMain()->shell();
    shell->selectView(8);
    auto *profile = qobject_cast<ProfileScreen *>(shell->currentView());
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(profile->showsLoginPrompt());
    EXPECT_TRUE(showsText(profile, "Log in and develop your trading skills"));
    saveScreenshot(root.get(), "profile_tab_signed_out");
    profile->loginButton()->click();
    ASSERT_TRUE(waitUntil([&] { return navigator->currentRoute()->name == "/login"; }, 2000));
    auto *login = qobject_cast<LoginScreen *>(navigator->currentRoute()->page.data());
    ASSERT_NE(login, nullptr);
    EXPECT_NE(login->findChild<QPushButton *>("login_forgot"), nullptr) << "the password reset";
    EXPECT_NE(login->findChild<QPushButton *>("login_sign_up"), nullptr) << "and the sign-up";
}

// 800 x 600 at scale 1, and the same screen at scale 2 (400 x 300 logical pixels): every view
// fits, and the sidebar's last control is on the screen.
TEST_F(DesktopShellTest, TheMainScreenFitsSmallAndScaledScreens) {
    DesktopShell *shell = openMain()->shell();
    for (const QSize screen : {QSize(800, 600), QSize(400, 300)}) {
        root->resize(screen);
        navigator->resize(screen);
        for (int view = 0; view <= 8; ++view) {
            shell->selectView(view);
            pump(10);
            const QSize needed = root->minimumSizeHint().expandedTo(navigator->minimumSizeHint());
            EXPECT_LE(needed.height(), screen.height()) << "view " << view << " on " << screen.width();
            EXPECT_LE(needed.width(), screen.width()) << "view " << view << " on " << screen.width();
        }
        QWidget *last = shell->sidebar()->collapseButton();
        const QRect inRoot(last->mapTo(root.get(), QPoint(0, 0)), last->size());
        EXPECT_TRUE(root->rect().contains(inRoot)) << screen.width();
    }
    saveScreenshot(root.get(), "shell_400x300");
}

// In the smallest window, beside the open sidebar, no view scrolls sideways or reaches past the
// window's right edge, in either language.
TEST_F(DesktopShellTest, EveryViewFitsTheSmallestWindowsWidth) {
    const struct {
        int view;
        const char *name;
    } views[] = {{0, "dashboard"}, {1, "signals"}, {2, "analyses"}, {3, "education"},
                 {4, "social"},    {5, "journal"}, {7, "admin"},    {8, "profile"}};
    for (const char *language : {"en", "pl"}) {
        root->setLocale(QLocale(QString::fromLatin1(language)));
        DesktopShell *shell = openMain()->shell();
        root->resize(800, 600);
        navigator->resize(root->size());
        for (const auto &v : views) {
            shell->selectView(v.view);
            QWidget *view = shell->currentView();
            pump(100);
            if (v.view == 5) // the month grid comes a turn after the first build
                waitUntil([&] { return view->findChild<QWidget *>("calendar_grid") != nullptr; }, 5000);
            pump(50);
            const QString where = QStringLiteral("%1 in %2").arg(QLatin1String(v.name), QLatin1String(language));
            // The window itself does not grow to hold the view.
            EXPECT_EQ(root->width(), 800) << where.toStdString();
            const QRect inRoot(view->mapTo(root.get(), QPoint(0, 0)), view->size());
            EXPECT_LE(inRoot.right(), root->rect().right()) << where.toStdString();
            for (QScrollArea *area : view->findChildren<QScrollArea *>()) {
                if (!area->isVisibleTo(root.get()) || !area->widget())
                    continue;
                EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0)
                    << where.toStdString() << ": " << area->objectName().toStdString() << " holds "
                    << area->widget()->objectName().toStdString() << " of " << area->widget()->width() << " in "
                    << area->viewport()->width();
            }
            // The journal's calendar keeps its whole week, Friday to Sunday included.
            const auto shownTiles = [&] {
                QList<QWidget *> shown;
                for (QWidget *tile : view->findChildren<QWidget *>(QRegularExpression("^day_tile_[0-9]+$")))
                    if (tile->isVisibleTo(root.get()))
                        shown.append(tile);
                return shown;
            };
            if (v.view == 5)
                EXPECT_TRUE(waitUntil([&] { return shownTiles().size() == QDate::currentDate().daysInMonth(); }, 5000))
                    << where.toStdString();
            else
                EXPECT_TRUE(shownTiles().isEmpty()) << where.toStdString();
            for (QWidget *tile : shownTiles())
                EXPECT_LE(tile->mapTo(root.get(), QPoint(tile->width(), 0)).x(), root->width()) << where.toStdString();
            saveScreenshot(root.get(),
                           QStringLiteral("shell_800x600_%1_%2").arg(QLatin1String(v.name), QLatin1String(language)));
        }
        navigator->popUntil([](const RouteInfo &route) { return route.name == "/"; });
        pump(10);
    }
}

// A sign-out and the language reload put a new main screen in place of every route. The first
// click after that, sent to the window as the system sends it (so that whatever lies over the
// screen, holds the mouse or pops up would take it), selects the entry under it.
TEST_F(DesktopShellTest, TheFirstClickAfterTheMainScreenIsReplacedReachesTheEntryUnderIt) {
    navigator->addRoute("/main", [](const QVariant &) { return new MainNavigationScreen(0, false); });
    openMain();
    for (int reload = 0; reload < 2; ++reload) {
        navigator->pushNamedAndRemoveUntil("/main", {});
        ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1; }));
        auto *main = qobject_cast<MainNavigationScreen *>(navigator->currentRoute()->page.data());
        ASSERT_NE(main, nullptr);
        pump(50);
        DesktopShell *shell = main->shell();
        for (int entry : {3, 5}) {
            QWidget *target = static_cast<QWidget *>(shell->sidebar()->entry(entry));
            const QPoint at = target->mapTo(root.get(), target->rect().center());
            QTest::mouseMove(root->windowHandle(), at);
            QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, at);
            EXPECT_TRUE(waitUntil([&] { return shell->selectedIndex() == entry; }, 1000))
                << "entry " << entry << " after reload " << reload;
        }
    }
}

// Tab walks through the sidebar (every entry and the collapse control) and the view's controls;
// Enter on an entry selects its view.
TEST_F(DesktopShellTest, TabReachesTheSidebarAndEnterSelects) {
    DesktopShell *shell = openMain()->shell();
    shell->selectView(8);
    pump(10);
    QStringList reached;
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QWidget *w = QApplication::focusWidget())
            reached.append(w->objectName());
    }
    for (const char *name : {"sidebar_item_0", "sidebar_item_1", "sidebar_item_5", "sidebar_item_8", "sidebar_collapse",
                             "profile_login_button"})
        EXPECT_TRUE(reached.contains(name)) << name << " in " << reached.join(", ").toStdString();

    auto *signalsEntry = shell->findChild<QWidget *>("sidebar_item_1");
    signalsEntry->setFocus(Qt::TabFocusReason);
    QTest::keyClick(signalsEntry, Qt::Key_Return);
    EXPECT_EQ(shell->selectedIndex(), 1);
}

TEST_F(DesktopShellTest, ViewsFollowTheLanguage) {
    DesktopShell *shell = openMain()->shell();
    // The dashboard's panels, titled in the language chosen.
    const auto calendarTitle = [&] {
        QWidget *calendar = shell->currentView()->findChild<QWidget *>("ob_desktop_calendar");
        auto *label = calendar ? calendar->findChild<QLabel *>("panel_title_text") : nullptr;
        return label ? label->text() : QString();
    };
    EXPECT_TRUE(waitUntil([&] { return calendarTitle() == "Macro Calendar"; }, 3000));
    // The education hub, titled in the language chosen.
    static_cast<QAbstractButton *>(shell->sidebar()->entry(3))->click();
    pump(10);
    const auto hubTitle = [&] {
        auto *label = shell->currentView()->findChild<QLabel *>("edu_title");
        return label ? label->text() : QString();
    };
    EXPECT_EQ(hubTitle(), "Education");
    root->setLocale(QLocale(QLocale::Polish));
    EXPECT_TRUE(waitUntil([&] { return hubTitle() == "Edukacja"; }, 1000));
    // The journal view has landed: the month calendar, in the language chosen.
    static_cast<QAbstractButton *>(shell->sidebar()->entry(5))->click();
    pump(10);
    EXPECT_EQ(shell->currentView()->objectName(), "trading_journal_calendar_screen");
    EXPECT_TRUE(waitUntil([&] { return showsText(shell->currentView(), "Dziennik tradingowy"); }, 1000));
    saveScreenshot(root.get(), "shell_journal_pl");
}

TEST_F(DesktopShellTest, MetaBracketCollapsesTheSidebarToIconsAndBack) {
    DesktopShell *shell = openMain()->shell();
    metaKey(Qt::Key_BracketLeft);
    EXPECT_TRUE(shell->isCollapsed());
    ASSERT_TRUE(waitUntil([&] { return shell->sidebar()->width() == SidebarNavigation::collapsedWidth; }, 1000));
    EXPECT_FALSE(shell->sidebar()->brandName()->isVisible());
    EXPECT_TRUE(shell->sidebar()->collapseButton()->text().isEmpty());
    saveScreenshot(root.get(), "shell_collapsed");

    metaKey(Qt::Key_BracketLeft);
    ASSERT_TRUE(waitUntil([&] { return shell->sidebar()->width() == SidebarNavigation::expandedWidth; }, 1000));
    EXPECT_EQ(shell->sidebar()->collapseButton()->text(), "Collapse");
    EXPECT_TRUE(shell->sidebar()->brandName()->isVisible());
}

TEST_F(DesktopShellTest, LeavingAViewDestroysItAndComingBackBuildsANewOne) {
    DesktopShell *shell = openMain()->shell();
    QPointer<QWidget> dashboard = shell->currentView();
    shell->selectView(0);
    EXPECT_EQ(shell->currentView(), dashboard.data()) << "selecting the shown view changes nothing";

    static_cast<QAbstractButton *>(shell->sidebar()->entry(3))->click();
    EXPECT_EQ(shell->selectedIndex(), 3);
    pump(10);
    EXPECT_TRUE(dashboard.isNull());
    QPointer<QWidget> education = shell->currentView();

    static_cast<QAbstractButton *>(shell->sidebar()->entry(0))->click();
    pump(10);
    EXPECT_TRUE(education.isNull());
    EXPECT_NE(shell->currentView(), nullptr);
    EXPECT_EQ(shell->findChildren<QWidget *>("DesktopWorkspace").size(), 1) << "only the selected view exists";
    EXPECT_EQ(shell->findChildren<QWidget *>("edukacja_screen").size(), 0);
}

TEST_F(DesktopShellTest, TheHeatMapOpenedForSomeoneOffTheStaffListFallsBackToTheDashboard) {
    DesktopShell *shell = openMain(6)->shell();
    EXPECT_EQ(viewTitle(shell), "DesktopWorkspace");
    EXPECT_TRUE(waitUntil([&] { return shell->selectedIndex() == 0; }, 1000));
}

TEST_F(DesktopShellTest, SocialTradingRoomsIntentOpensTheSocialViewOnlyWhileAShellExists) {
    MainNavIntent::goToSocialTradingRooms(); // no shell yet: nothing
    DesktopShell *shell = openMain()->shell();
    MainNavIntent::goToSocialTradingRooms();
    EXPECT_EQ(shell->selectedIndex(), 4);
    EXPECT_TRUE(shell->currentView()->property("openTradingRooms").toBool());
    EXPECT_TRUE(waitUntil([&] { return !shell->openRoomsRequested(); }, 2000)) << "consumed by the social view";

    // A newer main screen takes the hooks; the older one's disposal leaves them.
    auto *second = new MainNavigationScreen(0);
    navigator->pushReplacement(second, "/main");
    pump(20);
    EXPECT_TRUE(MainNavIntent::hasHooks());
    MainNavIntent::goToSocialTradingRooms();
    EXPECT_EQ(second->shell()->selectedIndex(), 4);
    navigator->pop();
    pump(20);
    EXPECT_FALSE(MainNavIntent::hasHooks());
    testing_support::runTask(MainNavIntent::restartOnboarding()); // completes at once without a shell
}

TEST_F(DesktopShellTest, TheLiveDotFollowsWhetherActiveSignalsExist) {
    DesktopShell *shell = openMain()->shell();
    pump(20);
    EXPECT_FALSE(shell->sidebar()->showsLiveDot()) << "nothing delivered yet";
    signals.add({QJsonObject{{"id", "a"}, {"is_active", true}}});
    EXPECT_TRUE(waitUntil([&] { return shell->sidebar()->showsLiveDot(); }, 1000));
    saveScreenshot(shell->sidebar(), "sidebar_live_dot");
    // Throttled: the empty list arrives at the end of the 2 s window.
    signals.add({});
    EXPECT_TRUE(waitUntil([&] { return !shell->sidebar()->showsLiveDot(); }, 3000));
}

TEST_F(DesktopShellTest, TheLiveStreamGivesAnEmptyListWhenItsFeedFails) {
    StreamController<SignalsService::ActiveRows> failing;
    SignalsService::setSource([&] { return failing.stream(); });
    std::optional<SignalsService::ActiveRows> last;
    auto subscription = SignalsService::instance().getActiveRowsStream().listen(
        [&](const SignalsService::ActiveRows &rows) { last = rows; });
    failing.addError(std::runtime_error("feed down"));
    ASSERT_TRUE(waitUntil([&] { return last.has_value(); }, 1000));
    EXPECT_TRUE(last->isEmpty());
}

TEST_F(DesktopShellTest, TheHeatMapNeedsASessionAnAdministratorAndTheServersStaffList) {
    auth.userProfile = auth::UserProfile{"m1", "staff@example.com", {}, {}, {}, {}, true};
    auth.staffLists = AuthProvider::StaffLists{true, false, true};
    if (!auth.currentSession())
        EXPECT_FALSE(desktopDepthMapSidebarVisible(auth)) << "no session";
    supabase::Session session;
    session.accessToken = "access";
    session.user.id = "5ea00000-0000-4000-8000-000000000001";
    auth.setSessionForTesting(session);
    EXPECT_TRUE(desktopDepthMapSidebarVisible(auth));
    auth.userProfile->isAdmin = false;
    EXPECT_FALSE(desktopDepthMapSidebarVisible(auth)) << "listed, not an administrator";
    auth.userProfile->isAdmin = true;
    auth.staffLists->heatmap = false;
    EXPECT_FALSE(desktopDepthMapSidebarVisible(auth)) << "an administrator off the list";
    auth.staffLists.reset();
    EXPECT_FALSE(desktopDepthMapSidebarVisible(auth)) << "the server has not answered";
    auth.setSessionForTesting(std::nullopt);
}
