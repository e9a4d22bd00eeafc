// The sandbox as a member reaches it: the demo administrator, on the staff list, taps the profile's
// "Trading Sandbox" tile; the page that opens fills its market watch from the quotes stream, a
// BUY from the chart shows on the Trade tab, and the back control returns to the profile.

#include "sandbox_screen_fixture.h"

#include "core/clock.h"
#include "desktop/depth_map_visibility/desktop_depth_map_visibility.h"
#include "providers/auth_provider.h"
#include "screens/profile_rules.h"
#include "screens/profile_screen.h"
#include "screens/trading_sandbox/chart_screen.h"
#include "screens/trading_sandbox/market_watch_screen.h"
#include "screens/trading_sandbox/trade_screen.h"
#include "screens/trading_sandbox/trading_sandbox_main_screen.h"
#include "services/trading_sandbox/symbol_catalogue.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "widgets/premium_screen_header.h"
#include "widgets/trading_sandbox/mt5_candlestick_chart_v2.h"

#include "test_support.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace sandbox_screens;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

const QString kAdmin = QStringLiteral("admin@demo.orvanta.test");

class SandboxFromProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProfileScreen::Sources &s = ProfileScreen::sources();
        s.streak = [](QString) -> QCoro::Task<std::optional<QJsonObject>> {
            co_return std::nullopt;
        };
        s.journalEntries = [](QString) -> QCoro::Task<std::optional<int>> {
            co_return 0;
        };
        s.quizStatistics = [](QString) -> QCoro::Task<std::optional<QuizStatistics>> {
            co_return std::nullopt;
        };
        s.fetchProfile = [](QString) -> QCoro::Task<std::optional<social::UserProfile>> {
            co_return std::nullopt;
        };
        s.upsertProfile = [](social::UserProfile) -> QCoro::Task<> {
            co_return;
        };
        s.referralCode = [](QString) -> QCoro::Task<std::optional<QString>> {
            co_return std::nullopt;
        };
        s.pickAvatar = [](QWidget *) -> std::optional<QString> {
            return std::nullopt;
        };
        fakes = std::make_unique<BrokerOnFakes>();
        TradingSandboxMainScreen::brokerFactory() = [this] {
            return std::make_unique<ScriptedBroker>(std::make_unique<SandboxTradingApi>(fakes->dependencies(store)));
        };

        supabase::Session session;
        session.accessToken = "access";
        session.refreshToken = "refresh";
        session.user.id = "ad000000-0000-4000-8000-00000000a001";
        session.user.email = kAdmin;
        auth.setSessionForTesting(session);
        auth::UserProfile account;
        account.memberId = "mem_ad000000";
        account.email = kAdmin;
        account.firstName = "Demo";
        account.lastName = "Admin";
        account.isAdmin = true;
        auth.userProfile = account;
        auth.staffLists = AuthProvider::StaffLists{true, true, true};
    }
    void TearDown() override {
        root.reset();
        pump();
        TradingSandboxMainScreen::resetBrokerFactory();
        fakes.reset();
        ProfileScreen::resetSources();
    }

    testing_support::TemporaryPreferences prefs;
    AuthProvider auth;
    std::unique_ptr<BrokerOnFakes> fakes;
    std::shared_ptr<SandboxState> store = std::make_shared<SandboxState>();
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
};

} // namespace

TEST_F(SandboxFromProfileTest, TheStaffTileOpensTheSandboxPageAndItsBackControlReturns) {
    root = std::make_unique<QWidget>();
    root->resize(900, 860);
    root->setLocale(QLocale(QStringLiteral("pl")));
    auto *scope = new ProviderScope(root.get());
    scope->provideValue<AuthProvider>(&auth);
    auto *layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(0, 0, 0, 0);
    navigator = new Navigator(root.get());
    layout->addWidget(navigator);
    auto *tab = new QWidget;
    auto *tabLayout = new QVBoxLayout(tab);
    auto *profile = new ProfileScreen(false);
    tabLayout->addWidget(profile);
    navigator->push(tab, "/main");
    root->show();

    QWidget *tile = root->findChild<QWidget *>("profile_tile_sandbox");
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(waitUntil([&] { return tile->isVisible(); }));
    const int connections = fakes->quotes.connectionCount();
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    TradingSandboxMainScreen *page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        page = qobject_cast<TradingSandboxMainScreen *>(navigator->currentRoute()->page.data());
        return page != nullptr;
    }));
    EXPECT_EQ(page->selectedTab(), TradingSandboxMainScreen::market);
    ASSERT_TRUE(waitUntil([&] {
        return fakes->quotes.connectionCount() > connections &&
               fakes->quotes.newestJoined();
    }));
    const QList<QPair<QString, double>> prices = {
        {"EURUSD", 1.0852}, {"GBPUSD", 1.2712}, {"XAUUSD", 2651.4}, {"US500", 5948.5}, {"BTCUSD", 98720}};
    for (const auto &[symbol, price] : prices) {
        fakes->quotes.sendTrades({{symbol_catalogue::find(symbol)->serviceSymbol, price}}, Clock::nowMs());
        ASSERT_TRUE(waitUntil([&, symbol = symbol] { return page->marketWatch()->latestQuote(symbol).has_value(); }));
    }
    pump(20);
    EXPECT_EQ(root->findChild<QLabel *>("market_bid_EURUSD")->text(), "1.08515");
    saveScreenshot(root.get(), "sandbox_from_profile_market_pl");

    QTest::mouseClick(root->findChild<QWidget *>("market_row_EURUSD"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->chartScreen()->chart()->isInitialized(); }));
    QTest::mouseClick(root->findChild<QWidget *>("chart_buy_button"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->tradeScreen()->positions().size() == 1; }));
    page->selectTab(TradingSandboxMainScreen::trade);
    pump(20);
    saveScreenshot(root.get(), "sandbox_from_profile_trade_pl");

    QPointer<TradingSandboxMainScreen> gone(page);
    QWidget *back = page->header()->leadingWidget();
    ASSERT_TRUE(back && back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
    EXPECT_EQ(navigator->currentRoute()->page.data(), tab);
    EXPECT_EQ(store->positions.size(), 1) << "stored for the next opening";
}
