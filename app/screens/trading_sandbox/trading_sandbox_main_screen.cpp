#include "screens/trading_sandbox/trading_sandbox_main_screen.h"

#include "l10n/s.h"
#include "screens/trading_sandbox/chart_screen.h"
#include "screens/trading_sandbox/history_screen.h"
#include "screens/trading_sandbox/market_watch_screen.h"
#include "screens/trading_sandbox/sandbox_page_parts.h"
#include "screens/trading_sandbox/settings_screen.h"
#include "screens/trading_sandbox/trade_screen.h"
#include "services/trading_sandbox/sandbox_trading_api.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/premium_screen_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace trading_sandbox {

namespace {

struct TabSpec {
    QString label;
    QString icon;
};

const QList<TabSpec> &tabSpecs() {
    static const QList<TabSpec> specs = {
        {QStringLiteral("Market"), QStringLiteral("list")},
        {QStringLiteral("Chart"), QStringLiteral("show_chart")},
        {QStringLiteral("Trade"), QStringLiteral("account_balance_wallet")},
        {QStringLiteral("History"), QStringLiteral("history")},
        {QStringLiteral("Settings"), QStringLiteral("settings")},
    };
    return specs;
}

QString quotesOfflineText(const S &s) {
    return s.isPolish() ? QStringLiteral("Notowania są offline: utracono połączenie z serwisem notowań. Trwa "
                                         "automatyczne ponowne łączenie…")
                        : QStringLiteral("Quotes are offline: the connection to the quotes service was lost. "
                                         "Reconnecting automatically…");
}

TradingSandboxMainScreen::BrokerFactory defaultBrokerFactory() {
    return [] {
        return std::make_unique<SandboxTradingApi>();
    };
}

} // namespace

TradingSandboxMainScreen::BrokerFactory &TradingSandboxMainScreen::brokerFactory() {
    static BrokerFactory factory = defaultBrokerFactory();
    return factory;
}

void TradingSandboxMainScreen::resetBrokerFactory() {
    brokerFactory() = defaultBrokerFactory();
}

QStringList TradingSandboxMainScreen::tabIcons() {
    QStringList icons;
    for (const TabSpec &spec : tabSpecs())
        icons.append(spec.icon);
    return icons;
}

TradingSandboxMainScreen::TradingSandboxMainScreen(QWidget *parent) : QWidget(parent), _tradingApi(brokerFactory()()) {
    setObjectName(QStringLiteral("trading_sandbox_main_screen"));
    build();
    apply();
}

TradingSandboxMainScreen::~TradingSandboxMainScreen() {
    // The tabs hold the broker's subscriptions: they go first, then the broker.
    _quotesOfflineSubscription.cancel();
    delete _tabs;
    _tabs = nullptr;
    if (_tradingApi)
        _tradingApi->dispose();
    _tradingApi.reset();
}

void TradingSandboxMainScreen::build() {
    sandbox_page::paintScreenBackground(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _header = new PremiumScreenHeader(QStringLiteral("Trading Sandbox"), this);
    _header->setObjectName(QStringLiteral("sandbox_header"));
    column->addWidget(_header);
    // Otherwise the rows would only keep their last prices, or "--", with nothing said.
    _quotesOffline = new QLabel(this);
    _quotesOffline->setObjectName(QStringLiteral("sandbox_quotes_offline"));
    _quotesOffline->setTextFormat(Qt::PlainText);
    _quotesOffline->setWordWrap(true);
    _quotesOffline->setAlignment(Qt::AlignCenter);
    _quotesOffline->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QLabel { color: #FFFFFF; background: rgba(255, 59, 48, 0.85); font-size: 13px;"
                       " font-weight: 600; padding: 6px 12px; }")));
    _quotesOffline->hide();
    column->addWidget(_quotesOffline);
    const Stream<bool> offline = _tradingApi->subscribeQuotesOffline();
    if (offline.isValid())
        _quotesOfflineSubscription = offline.listen([this](const bool &now) { showQuotesOffline(now); });
    showQuotesOffline(_tradingApi->quotesOffline());

    _tabs = new QStackedWidget(this);
    _tabs->setObjectName(QStringLiteral("sandbox_tabs"));
    _marketWatch = new MarketWatchScreen(
        *_tradingApi, [this](const QString &symbol) { _onSymbolSelected(symbol); }, _tabs);
    _chart = new ChartScreen(*_tradingApi, _selectedSymbol, _tabs);
    _trade = new TradeScreen(*_tradingApi, _tabs);
    _history = new HistoryScreen(*_tradingApi, _tabs);
    _settings = new SettingsScreen(*_tradingApi, _tabs);
    for (QWidget *tab :
         {static_cast<QWidget *>(_marketWatch), static_cast<QWidget *>(_chart), static_cast<QWidget *>(_trade),
          static_cast<QWidget *>(_history), static_cast<QWidget *>(_settings)})
        _tabs->addWidget(tab);
    column->addWidget(_tabs, 1);
    column->addWidget(buildTabBar());
}

QWidget *TradingSandboxMainScreen::buildTabBar() {
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("sandbox_tab_bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QWidget#sandbox_tab_bar { background: @appBar; border-top: 1px solid @deskBorder; }")));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(0);
    for (int i = 0; i < tabSpecs().size(); ++i) {
        const TabSpec &spec = tabSpecs()[i];
        auto *button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("sandbox_tab_") + spec.label);
        button->setText(spec.label);
        button->setIconSize(QSize(24, 24));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumHeight(56);
        button->setStyleSheet(OrvantaTheme::css(
            QStringLiteral("QToolButton { color: @textMuted; background: transparent; border: none; font-size: 11px;"
                           " font-weight: 600; }"
                           "QToolButton:checked { color: @primary; }")));
        connect(button, &QToolButton::clicked, this, [this, i] { selectTab(i); });
        row->addWidget(button, 1);
        _tabButtons.append(button);
    }
    return bar;
}

void TradingSandboxMainScreen::selectTab(int index) {
    if (index < 0 || index >= _tabs->count())
        return;
    _selectedTab = index;
    apply();
}

void TradingSandboxMainScreen::_onSymbolSelected(const QString &symbol) {
    // The symbol and the tab change together, so the chart never shows under the old symbol.
    _selectedSymbol = symbol;
    _selectedTab = chart;
    apply();
}

void TradingSandboxMainScreen::showQuotesOffline(bool offline) {
    _quotesOffline->setText(quotesOfflineText(S::of(this)));
    _quotesOffline->setVisible(offline);
}

void TradingSandboxMainScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange && _quotesOffline)
        _quotesOffline->setText(quotesOfflineText(S::of(this)));
}

void TradingSandboxMainScreen::apply() {
    _chart->setSymbol(_selectedSymbol);
    _tabs->setCurrentIndex(_selectedTab);
    _header->setVisible(_selectedTab != chart);
    for (int i = 0; i < _tabButtons.size(); ++i) {
        _tabButtons[i]->setChecked(i == _selectedTab);
        _tabButtons[i]->setIcon(
            Icons::icon(tabSpecs()[i].icon, i == _selectedTab ? OrvantaTheme::primary : OrvantaTheme::textMuted));
    }
}

} // namespace trading_sandbox
