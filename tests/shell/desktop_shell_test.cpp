#include "shell_fixture.h"

#include "desktop/depth_map_visibility/desktop_depth_map_visibility.h"
#include "screens/placeholder_screen.h"

#include <QPointer>
#include <QPushButton>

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
        return placeholder ? placeholder->title() : shell->currentView()->objectName();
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

TEST_F(DesktopShellTest, ShortcutsSelectViewsAndOnlyTheAdminOneReachesPastTheSidebar) {
    DesktopShell *shell = openMain()->shell();
    const struct {
        Qt::Key key;
        int view;
        const char *title;
    } cases[] = {{Qt::Key_2, 1, "SignalsScreen"},
                 {Qt::Key_3, 2, "TraderAnalysesScreen"},
                 {Qt::Key_4, 3, "EdukacjaScreen"},
                 {Qt::Key_5, 4, "OrvantaSocialScreen"},
                 {Qt::Key_6, 5, "TradingJournalCalendarScreen"},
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
    EXPECT_EQ(shell->findChildren<PlaceholderScreen *>().size(), 1) << "only the selected view exists";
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
    EXPECT_FALSE(shell->openRoomsRequested()) << "consumed by the social view";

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
    auto subscription = SignalsService::instance().getActiveSignalsStream().listen(
        [&](const SignalsService::ActiveRows &rows) { last = rows; });
    failing.addError(std::runtime_error("feed down"));
    ASSERT_TRUE(waitUntil([&] { return last.has_value(); }, 1000));
    EXPECT_TRUE(last->isEmpty());
}

TEST_F(DesktopShellTest, TheHeatMapNeedsASessionAnAdministratorAndAStaffAddress) {
    depth_map_staff::setEmails({" Staff@Example.com "});
    auth.userProfile = auth::UserProfile{"m1", "staff@example.com", {}, {}, {}, {}, true};
    EXPECT_FALSE(desktopDepthMapSidebarVisible(auth)) << "no session";
    EXPECT_EQ(depth_map_staff::emails(), QStringList{"staff@example.com"});
    depth_map_staff::resetEmails();
    EXPECT_TRUE(depth_map_staff::emails().isEmpty()) << "no address is built in";
}
