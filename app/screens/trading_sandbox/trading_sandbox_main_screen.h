#pragma once

#include "core/stream.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class PremiumScreenHeader;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace trading_sandbox {

class ChartScreen;
class HistoryScreen;
class MarketWatchScreen;
class SettingsScreen;
class TradeScreen;
class TradingApi;

// The trading sandbox page: five tabs over the one broker it creates (Market, Chart, Trade,
// History, Settings). Every tab is created with the page and lives as long as it, so hidden tabs
// keep following the broker. Closing the page disposes the tabs and then the broker; the broker's
// stored state stays for the next opening. Its texts are the same in both languages, but for the
// line under the header that says, on every tab, when the quotes' link is lost and tried again.
class TradingSandboxMainScreen final : public QWidget {
    Q_OBJECT
public:
    enum Tab { market = 0, chart = 1, trade = 2, history = 3, settings = 4 };

    using BrokerFactory = std::function<std::unique_ptr<TradingApi>()>;
    // Where each page's broker comes from; by default the simulated broker on the quotes service
    // of the environment file.
    static BrokerFactory &brokerFactory();
    static void resetBrokerFactory();

    explicit TradingSandboxMainScreen(QWidget *parent = nullptr);
    ~TradingSandboxMainScreen() override;

    // "list", "show_chart", ...: the tab bar's icons in tab order.
    static QStringList tabIcons();

    int selectedTab() const { return _selectedTab; }
    QString selectedSymbol() const { return _selectedSymbol; }
    void selectTab(int index);

    TradingApi &broker() const { return *_tradingApi; }
    PremiumScreenHeader *header() const { return _header; }
    MarketWatchScreen *marketWatch() const { return _marketWatch; }
    ChartScreen *chartScreen() const { return _chart; }
    TradeScreen *tradeScreen() const { return _trade; }
    HistoryScreen *historyScreen() const { return _history; }
    SettingsScreen *settingsScreen() const { return _settings; }
    QLabel *quotesOfflineLine() const { return _quotesOffline; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void _onSymbolSelected(const QString &symbol);
    void build();
    QWidget *buildTabBar();
    void apply();
    void showQuotesOffline(bool offline);

    std::unique_ptr<TradingApi> _tradingApi;
    int _selectedTab = market;
    QString _selectedSymbol = QStringLiteral("EURUSD");

    PremiumScreenHeader *_header = nullptr;
    QStackedWidget *_tabs = nullptr;
    QList<QToolButton *> _tabButtons;
    MarketWatchScreen *_marketWatch = nullptr;
    ChartScreen *_chart = nullptr;
    TradeScreen *_trade = nullptr;
    HistoryScreen *_history = nullptr;
    SettingsScreen *_settings = nullptr;
    QLabel *_quotesOffline = nullptr;
    StreamSubscription _quotesOfflineSubscription;
};

} // namespace trading_sandbox
