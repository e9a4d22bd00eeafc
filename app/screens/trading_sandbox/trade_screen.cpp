#include "screens/trading_sandbox/trade_screen.h"

#include "core/detached.h"
#include "core/log.h"
#include "l10n/s.h"
#include "screens/trading_sandbox/sandbox_numbers.h"
#include "screens/trading_sandbox/sandbox_page_parts.h"
#include "services/trading_sandbox/trading_api.h"
#include "toolkit/deferred_rebuild.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/progress_ring.h"
#include "widgets/trading_sandbox/broker_refusal.h"
#include "widgets/trading_sandbox/chart_colours.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace trading_sandbox {

using sandbox_numbers::fixed;
using sandbox_numbers::shortest;

struct TradeScreen::Texts {
    QString accountHeading, balance, floatingPL, freeMargin, margin, marginLevel, noMarginLevel, positionsTitle,
        noPositions, close, positionClosed, closeFailed, pendingTitle, noPending, cancel, orderCancelled, cancelFailed,
        errorPrefix, expiresPrefix;
};

namespace {

QColor tradeProfitColour(double value) {
    return value >= 0 ? chart_colours::green() : chart_colours::red();
}

QColor tradeSideColour(const QString &side) {
    return side == u"BUY" ? chart_colours::green() : chart_colours::red();
}

QString tradeCardCss(const QString &name, const QColor &outline) {
    return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
        .arg(name, OrvantaTheme::rgba(OrvantaTheme::panel), OrvantaTheme::rgba(outline, 0.7));
}

QString tradeBadgeCss(const QColor &colour) {
    return QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 2px 6px; font-size: 11px;"
                          " font-weight: 700;")
        .arg(OrvantaTheme::rgba(colour), OrvantaTheme::rgba(colour, 0.18));
}

QString tradeButtonCss(const QColor &colour) {
    return QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 6px;"
                          " padding: 6px 14px; font-size: 13px; font-weight: 700; }"
                          "QPushButton:hover { background: %2; }")
        .arg(OrvantaTheme::rgba(colour), OrvantaTheme::rgba(colour.lighter(115)));
}

QString tradeSectionTitleCss() {
    return labelCss(OrvantaTheme::textPrimary, 16, 700);
}

QString tradeErrorText(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

} // namespace

// ---- cards -----------------------------------------------------------------------------------------

class TradeScreen::PositionCard final : public QFrame {
public:
    PositionCard(std::function<void(const QString &)> onClose, QWidget *parent)
        : QFrame(parent), _onClose(std::move(onClose)) {
        setAttribute(Qt::WA_StyledBackground);
        auto *grid = new QGridLayout(this);
        grid->setContentsMargins(12, 10, 12, 10);
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(4);
        _title = plainLabel(QString(), labelCss(OrvantaTheme::textPrimary, 15, 700), this);
        _badge = plainLabel(QString(), QString(), this);
        auto *plRow = new QHBoxLayout;
        plRow->setSpacing(0);
        plRow->addStretch();
        _plPrefix = plainLabel(QStringLiteral("P/L: "), labelCss(OrvantaTheme::textSecondary, 13), this);
        _pl = plainLabel(QString(), QString(), this);
        plRow->addWidget(_plPrefix);
        plRow->addWidget(_pl);
        _entry = plainLabel(QString(), labelCss(OrvantaTheme::textSecondary, 12), this);
        _current = plainLabel(QString(), labelCss(OrvantaTheme::textSecondary, 12), this);
        _entry->setAlignment(Qt::AlignRight);
        _current->setAlignment(Qt::AlignRight);
        _close = new QPushButton(this);
        _close->setCursor(Qt::PointingHandCursor);
        _close->setStyleSheet(tradeButtonCss(chart_colours::red()));
        connect(_close, &QPushButton::clicked, this, [this] { _onClose(_id); });
        auto *badgeRow = new QHBoxLayout;
        badgeRow->addWidget(_badge);
        badgeRow->addStretch();
        grid->addWidget(_title, 0, 0);
        grid->addLayout(plRow, 0, 1);
        grid->addLayout(badgeRow, 1, 0);
        grid->addWidget(_entry, 1, 1);
        grid->addWidget(_current, 2, 1);
        grid->addWidget(_close, 2, 0, Qt::AlignLeft);
        // The protection the order was placed with, as the pending cards show it: the broker keeps
        // it on the position (and never closes by it), so it stays in sight until the close.
        auto *levels = new QHBoxLayout;
        levels->setSpacing(10);
        levels->addStretch();
        _sl = plainLabel(QString(), labelCss(chart_colours::red(), 12), this);
        _tp = plainLabel(QString(), labelCss(chart_colours::green(), 12), this);
        levels->addWidget(_sl);
        levels->addWidget(_tp);
        grid->addLayout(levels, 3, 1);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
    }

    void present(const Position &position, const Texts &t) {
        _id = position.id;
        setObjectName(QStringLiteral("trade_position_") + position.id);
        setStyleSheet(tradeCardCss(objectName(), tradeSideColour(position.side)));
        _title->setObjectName(QStringLiteral("trade_position_title_") + position.id);
        _title->setText(position.symbol + u' ' + position.side.toLower() + u' ' + shortest(position.volume));
        _badge->setObjectName(QStringLiteral("trade_position_side_") + position.id);
        _badge->setText(position.side);
        _badge->setStyleSheet(tradeBadgeCss(tradeSideColour(position.side)));
        _pl->setObjectName(QStringLiteral("trade_position_pl_") + position.id);
        _pl->setText(fixed(position.profitLoss, 2));
        _pl->setStyleSheet(labelCss(tradeProfitColour(position.profitLoss), 15, 700));
        _entry->setObjectName(QStringLiteral("trade_position_entry_") + position.id);
        _entry->setText(QStringLiteral("Entry: ") + fixed(position.entryPrice, 5));
        _current->setObjectName(QStringLiteral("trade_position_current_") + position.id);
        _current->setText(QStringLiteral("Current: ") + fixed(position.currentPrice, 5));
        _sl->setObjectName(QStringLiteral("trade_position_sl_") + position.id);
        _sl->setVisible(position.slPrice.has_value());
        _sl->setText(position.slPrice ? QStringLiteral("SL: ") + fixed(*position.slPrice, 5) : QString());
        _tp->setObjectName(QStringLiteral("trade_position_tp_") + position.id);
        _tp->setVisible(position.tpPrice.has_value());
        _tp->setText(position.tpPrice ? QStringLiteral("TP: ") + fixed(*position.tpPrice, 5) : QString());
        _close->setObjectName(QStringLiteral("trade_position_close_") + position.id);
        _close->setText(t.close);
    }

private:
    std::function<void(const QString &)> _onClose;
    QString _id;
    QLabel *_title, *_badge, *_plPrefix, *_pl, *_entry, *_current, *_sl, *_tp;
    QPushButton *_close;
};

class TradeScreen::PendingCard final : public QFrame {
public:
    PendingCard(std::function<void(const QString &)> onCancel, QWidget *parent)
        : QFrame(parent), _onCancel(std::move(onCancel)) {
        setAttribute(Qt::WA_StyledBackground);
        auto *grid = new QGridLayout(this);
        grid->setContentsMargins(12, 10, 12, 10);
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(4);
        _symbol = plainLabel(QString(), labelCss(OrvantaTheme::textPrimary, 15, 700), this);
        _badge = plainLabel(QString(), QString(), this);
        _volume = plainLabel(QString(), labelCss(OrvantaTheme::textSecondary, 12), this);
        _price = plainLabel(QString(), labelCss(OrvantaTheme::tertiary, 15, 700), this);
        _price->setAlignment(Qt::AlignRight);
        _sl = plainLabel(QString(), labelCss(chart_colours::red(), 12), this);
        _tp = plainLabel(QString(), labelCss(chart_colours::green(), 12), this);
        _expiry = plainLabel(QString(), labelCss(OrvantaTheme::textSecondary, 12), this);
        for (QLabel *label : {_sl, _tp, _expiry})
            label->setAlignment(Qt::AlignRight);
        _cancel = new QPushButton(this);
        _cancel->setCursor(Qt::PointingHandCursor);
        _cancel->setStyleSheet(tradeButtonCss(OrvantaTheme::disabledFill));
        connect(_cancel, &QPushButton::clicked, this, [this] { _onCancel(_id); });
        auto *badgeRow = new QHBoxLayout;
        badgeRow->setSpacing(8);
        badgeRow->addWidget(_badge);
        badgeRow->addWidget(_volume);
        badgeRow->addStretch();
        auto *details = new QVBoxLayout;
        details->setSpacing(2);
        details->addWidget(_sl);
        details->addWidget(_tp);
        details->addWidget(_expiry);
        grid->addWidget(_symbol, 0, 0);
        grid->addWidget(_price, 0, 1);
        grid->addLayout(badgeRow, 1, 0);
        grid->addLayout(details, 1, 1, 2, 1);
        grid->addWidget(_cancel, 2, 0, Qt::AlignLeft);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
    }

    void present(const PendingOrder &order, const Texts &t) {
        _id = order.id;
        setObjectName(QStringLiteral("trade_pending_") + order.id);
        setStyleSheet(tradeCardCss(objectName(), OrvantaTheme::tertiary));
        _symbol->setObjectName(QStringLiteral("trade_pending_symbol_") + order.id);
        _symbol->setText(order.symbol);
        _badge->setObjectName(QStringLiteral("trade_pending_type_") + order.id);
        _badge->setText(orderTypeLabel(order.type));
        _badge->setStyleSheet(tradeBadgeCss(tradeSideColour(orderTypeSide(order.type))));
        _volume->setObjectName(QStringLiteral("trade_pending_volume_") + order.id);
        _volume->setText(shortest(order.volume) + QStringLiteral(" lot"));
        _price->setObjectName(QStringLiteral("trade_pending_price_") + order.id);
        _price->setText(QStringLiteral("@ ") + fixed(order.orderPrice, 5));
        _sl->setObjectName(QStringLiteral("trade_pending_sl_") + order.id);
        _sl->setVisible(order.slPrice.has_value());
        _sl->setText(order.slPrice ? QStringLiteral("SL: ") + fixed(*order.slPrice, 5) : QString());
        _tp->setObjectName(QStringLiteral("trade_pending_tp_") + order.id);
        _tp->setVisible(order.tpPrice.has_value());
        _tp->setText(order.tpPrice ? QStringLiteral("TP: ") + fixed(*order.tpPrice, 5) : QString());
        _expiry->setObjectName(QStringLiteral("trade_pending_expiry_") + order.id);
        _expiry->setVisible(order.expiration.has_value());
        _expiry->setText(order.expiration ? t.expiresPrefix + u' ' + expiryText(*order.expiration) : QString());
        _cancel->setObjectName(QStringLiteral("trade_pending_cancel_") + order.id);
        _cancel->setText(t.cancel);
    }

private:
    std::function<void(const QString &)> _onCancel;
    QString _id;
    QLabel *_symbol, *_badge, *_volume, *_price, *_sl, *_tp, *_expiry;
    QPushButton *_cancel;
};

namespace {

const TradeScreen::Texts &tradeTextsPl() {
    static const TradeScreen::Texts texts{
        QStringLiteral("Konto: "),
        QStringLiteral("Saldo"),
        QStringLiteral("P/L zmienne"),
        QStringLiteral("Wolna marża"),
        QStringLiteral("Marża"),
        QStringLiteral("Poziom marży"),
        QStringLiteral("N/D"),
        QStringLiteral("Otwarte pozycje ("),
        QStringLiteral("Brak otwartych pozycji"),
        QStringLiteral("Zamknij"),
        QStringLiteral("Pozycja zamknięta"),
        QStringLiteral("Błąd zamykania pozycji"),
        QStringLiteral("Oczekujące zlecenia ("),
        QStringLiteral("Brak oczekujących zleceń"),
        QStringLiteral("Anuluj"),
        QStringLiteral("Zlecenie anulowane"),
        QStringLiteral("Błąd anulowania zlecenia"),
        QStringLiteral("Błąd: "),
        QStringLiteral("Wygasa:"),
    };
    return texts;
}

const TradeScreen::Texts &tradeTextsEn() {
    static const TradeScreen::Texts texts{
        QStringLiteral("Account: "),
        QStringLiteral("Balance"),
        QStringLiteral("Floating P/L"),
        QStringLiteral("Free Margin"),
        QStringLiteral("Margin"),
        QStringLiteral("Margin Level"),
        QStringLiteral("N/A"),
        QStringLiteral("Open Positions ("),
        QStringLiteral("No open positions"),
        QStringLiteral("Close"),
        QStringLiteral("Position closed"),
        QStringLiteral("Error closing position"),
        QStringLiteral("Pending Orders ("),
        QStringLiteral("No pending orders"),
        QStringLiteral("Cancel"),
        QStringLiteral("Order cancelled"),
        QStringLiteral("Error cancelling order"),
        QStringLiteral("Error: "),
        QStringLiteral("Expires:"),
    };
    return texts;
}

} // namespace

// ---- construction ----------------------------------------------------------------------------------

TradeScreen::TradeScreen(TradingApi &broker, QWidget *parent) : QWidget(parent), _broker(broker) {
    setObjectName(QStringLiteral("trade_screen"));
    _setState = std::make_unique<DeferredRebuild>(this, [this] { rebuild(); });
    build();
    _subscribe();
    runDetached(_loadData());
    rebuild();
}

TradeScreen::~TradeScreen() {
    _disposed = true;
    _accountSubscription.cancel();
    _positionsSubscription.cancel();
    _pendingSubscription.cancel();
}

QStringList TradeScreen::iconNames() {
    return {QStringLiteral("trending_up"), QStringLiteral("trending_down"), QStringLiteral("add"),
            QStringLiteral("pending_actions")};
}

const TradeScreen::Texts &TradeScreen::texts() const {
    return S::of(this).isPolish() ? tradeTextsPl() : tradeTextsEn();
}

QString TradeScreen::expiryText(const IsoTimestamp &expiration) {
    const QDateTime local = expiration.toDateTime().toLocalTime();
    return QStringLiteral("%1/%2 %3:%4")
        .arg(local.date().day())
        .arg(local.date().month())
        .arg(local.time().hour())
        .arg(local.time().minute(), 2, 10, QLatin1Char('0'));
}

void TradeScreen::build() {
    sandbox_page::paintScreenBackground(this);
    const sandbox_page::LoadingPage page = sandbox_page::loadingPage(this, QStringLiteral("trade"));
    _spinner = page.spinner;
    _content = page.content.scroll;
    QWidget *column = page.content.column;
    page.content.layout->addWidget(buildProfitHeader(column));
    page.content.layout->addWidget(buildAccountCard(column));
    page.content.layout->addWidget(buildPositionsSection(column));
    page.content.layout->addWidget(buildPendingSection(column));
    page.content.layout->addStretch();
}

QWidget *TradeScreen::buildProfitHeader(QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("trade_profit_header"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    _profitTitle = plainLabel(QStringLiteral("Trade P&L"), labelCss(OrvantaTheme::textSecondary, 13, 600), box,
                              QStringLiteral("trade_profit_title"));
    _profitTitle->setAlignment(Qt::AlignCenter);
    column->addWidget(_profitTitle);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch();
    _profitIcon = new QLabel(box);
    _profitIcon->setObjectName(QStringLiteral("trade_profit_icon"));
    _profitIcon->setFixedSize(30, 30);
    row->addWidget(_profitIcon);
    _profitValue = plainLabel(QString(), QString(), box, QStringLiteral("trade_profit_value"));
    row->addWidget(_profitValue);
    row->addStretch();
    column->addLayout(row);
    return box;
}

QWidget *TradeScreen::buildAccountCard(QWidget *parent) {
    QFrame *card = sandbox_page::panelCard(QStringLiteral("trade_account_card"), 12, parent);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 14);
    column->setSpacing(10);
    auto *headingRow = new QHBoxLayout;
    _accountHeading = plainLabel(QString(), labelCss(OrvantaTheme::textPrimary, 16, 700), card,
                                 QStringLiteral("trade_account_heading"));
    headingRow->addWidget(_accountHeading, 1);
    // What adding to the demo account should offer is not settled, so the button does nothing yet.
    _addButton = new QToolButton(card);
    _addButton->setObjectName(QStringLiteral("trade_account_add"));
    _addButton->setIcon(Icons::icon(QStringLiteral("add"), OrvantaTheme::primary));
    _addButton->setIconSize(QSize(22, 22));
    _addButton->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    headingRow->addWidget(_addButton);
    column->addLayout(headingRow);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    auto figure = [&](Figure &f, const QString &key, int row, int col) {
        auto *box = new QVBoxLayout;
        box->setSpacing(2);
        f.label =
            plainLabel(QString(), labelCss(OrvantaTheme::textMuted, 11), card, QStringLiteral("trade_label_") + key);
        f.value = plainLabel(QString(), QString(), card, QStringLiteral("trade_value_") + key);
        box->addWidget(f.label);
        box->addWidget(f.value);
        grid->addLayout(box, row, col);
    };
    figure(_balance, QStringLiteral("balance"), 0, 0);
    figure(_equity, QStringLiteral("equity"), 0, 1);
    figure(_floating, QStringLiteral("floating"), 1, 0);
    figure(_freeMargin, QStringLiteral("free_margin"), 1, 1);
    figure(_margin, QStringLiteral("margin"), 2, 0);
    figure(_marginLevel, QStringLiteral("margin_level"), 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    return card;
}

QWidget *TradeScreen::buildPositionsSection(QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("trade_positions_section"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _positionsTitle = plainLabel(QString(), tradeSectionTitleCss(), box, QStringLiteral("trade_positions_title"));
    column->addWidget(_positionsTitle);
    _noPositions =
        plainLabel(QString(), labelCss(OrvantaTheme::textMuted, 13), box, QStringLiteral("trade_no_positions"));
    _noPositions->setAlignment(Qt::AlignCenter);
    _noPositions->setMinimumHeight(48);
    column->addWidget(_noPositions);
    _positionList = new QVBoxLayout;
    _positionList->setSpacing(8);
    column->addLayout(_positionList);
    return box;
}

QWidget *TradeScreen::buildPendingSection(QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("trade_pending_section"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    QLabel *icon = Icons::label(QStringLiteral("pending_actions"), 20, OrvantaTheme::tertiary, box);
    icon->setObjectName(QStringLiteral("trade_pending_icon"));
    titleRow->addWidget(icon);
    _pendingTitle = plainLabel(QString(), tradeSectionTitleCss(), box, QStringLiteral("trade_pending_title"));
    titleRow->addWidget(_pendingTitle, 1);
    column->addLayout(titleRow);
    _noPending = plainLabel(QString(), labelCss(OrvantaTheme::textMuted, 13), box, QStringLiteral("trade_no_pending"));
    _noPending->setAlignment(Qt::AlignCenter);
    _noPending->setMinimumHeight(48);
    column->addWidget(_noPending);
    _pendingList = new QVBoxLayout;
    _pendingList->setSpacing(8);
    column->addLayout(_pendingList);
    return box;
}

// ---- redrawing -------------------------------------------------------------------------------------

void TradeScreen::rebuild() {
    _spinner->setVisible(!_account);
    _content->setVisible(_account.has_value());
    if (!_account)
        return;
    rebuildAccount(*_account);
    rebuildPositions();
    rebuildPending();
}

void TradeScreen::rebuildAccount(const AccountInfo &account) {
    const Texts &t = texts();
    const QColor floating = tradeProfitColour(account.floatingPL);
    _profitValue->setText(fixed(account.floatingPL, 2));
    _profitValue->setStyleSheet(labelCss(floating, 30, 800));
    const QString trend = account.floatingPL >= 0 ? QStringLiteral("trending_up") : QStringLiteral("trending_down");
    _profitIcon->setProperty("icon", trend);
    _profitIcon->setPixmap(Icons::pixmap(trend, 30, floating));
    _accountHeading->setText(t.accountHeading + account.currency);

    const QString white = labelCss(OrvantaTheme::textPrimary, 15, 700);
    auto show = [](Figure &f, const QString &label, const QString &value, const QString &css) {
        f.label->setText(label);
        f.value->setText(value);
        f.value->setStyleSheet(css);
    };
    show(_balance, t.balance, fixed(account.balance, 2), white);
    show(_equity, QStringLiteral("Equity"), fixed(account.equity, 2), white);
    show(_floating, t.floatingPL, fixed(account.floatingPL, 2), labelCss(floating, 15, 700));
    show(_freeMargin, t.freeMargin, fixed(account.freeMargin, 2), white);
    show(_margin, t.margin, fixed(account.margin, 2), white);
    show(_marginLevel, t.marginLevel, account.marginLevel > 0 ? fixed(account.marginLevel, 2) + u'%' : t.noMarginLevel,
         white);
}

namespace {

// Keys of the listed items, so that a card stays the same widget while its item stays listed
// (a press on Close must not land on a card rebuilt by the next quote). An id listed twice gets
// one card per occurrence.
template <typename Item> QStringList tradeCardKeys(const QList<Item> &items) {
    QStringList keys;
    QHash<QString, int> seen;
    for (const Item &item : items)
        keys.append(item.id + u'#' + QString::number(seen[item.id]++));
    return keys;
}

template <typename Card, typename Item, typename Make>
void syncTradeCards(QVBoxLayout *list, QHash<QString, Card *> &cards, const QList<Item> &items, Make make,
                    const TradeScreen::Texts &texts) {
    const QStringList keys = tradeCardKeys(items);
    for (auto it = cards.begin(); it != cards.end();) {
        if (!keys.contains(it.key())) {
            delete it.value();
            it = cards.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = 0; i < keys.size(); ++i) {
        Card *card = cards.value(keys[i]);
        if (!card) {
            card = make();
            cards.insert(keys[i], card);
        }
        if (list->indexOf(card) != i) {
            list->removeWidget(card);
            list->insertWidget(i, card);
        }
        card->present(items[i], texts);
        card->setVisible(true);
    }
}

} // namespace

void TradeScreen::rebuildPositions() {
    const Texts &t = texts();
    _positionsTitle->setText(t.positionsTitle + QString::number(_positions.size()) + u')');
    _noPositions->setText(t.noPositions);
    _noPositions->setVisible(_positions.isEmpty());
    QWidget *parent = _positionsTitle->parentWidget();
    syncTradeCards(
        _positionList, _positionCards, _positions,
        [this, parent] { return new PositionCard([this](const QString &id) { _closePosition(id); }, parent); }, t);
}

void TradeScreen::rebuildPending() {
    const Texts &t = texts();
    _pendingTitle->setText(t.pendingTitle + QString::number(_pendingOrders.size()) + u')');
    _noPending->setText(t.noPending);
    _noPending->setVisible(_pendingOrders.isEmpty());
    QWidget *parent = _pendingTitle->parentWidget();
    syncTradeCards(
        _pendingList, _pendingCards, _pendingOrders,
        [this, parent] { return new PendingCard([this](const QString &id) { _cancelOrder(id); }, parent); }, t);
}

void TradeScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        _setState->schedule();
    QWidget::changeEvent(event);
}

// ---- loading and following -------------------------------------------------------------------------

void TradeScreen::_subscribe() {
    using sandbox_page::keepLatest;
    using sandbox_page::streamErrorLogger;
    _accountSubscription = _broker.subscribeAccountUpdates().listen(
        keepLatest(_disposed, _accountUpdated, _account, *_setState), streamErrorLogger(QStringLiteral("Account")));
    _positionsSubscription =
        _broker.subscribePositionsUpdates().listen(keepLatest(_disposed, _positionsUpdated, _positions, *_setState),
                                                   streamErrorLogger(QStringLiteral("Positions")));
    _pendingSubscription = _broker.subscribePendingOrdersUpdates().listen(
        keepLatest(_disposed, _pendingUpdated, _pendingOrders, *_setState),
        streamErrorLogger(QStringLiteral("Pending orders")));
}

QCoro::Task<> TradeScreen::_loadData() {
    QPointer<TradeScreen> self(this);
    TradingApi &broker = _broker;
    try {
        const AccountInfo account = co_await broker.getAccount();
        if (!self)
            co_return;
        if (!_accountUpdated)
            _account = account;
        const QList<Position> positions = co_await broker.getOpenPositions();
        if (!self)
            co_return;
        if (!_positionsUpdated)
            _positions = positions;
        const QList<PendingOrder> orders = co_await broker.getPendingOrders();
        if (!self)
            co_return;
        if (!_pendingUpdated)
            _pendingOrders = orders;
        _setState->schedule();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        Log::print(QStringLiteral("❌ [SANDBOX] Error loading the trade tab: ") + tradeErrorText(e));
        _setState->schedule();
    }
}

// ---- user actions ----------------------------------------------------------------------------------

// Buttons stay enabled while a call runs: a second press sends a second request, which the broker
// refuses once the item is gone.
void TradeScreen::_closePosition(const QString &id) {
    runDetached(_runOrderCall([id](TradingApi &broker) { return broker.closePosition(id); }, &Texts::positionClosed,
                              &Texts::closeFailed));
}

void TradeScreen::_cancelOrder(const QString &id) {
    runDetached(_runOrderCall([id](TradingApi &broker) { return broker.cancelPendingOrder(id); },
                              &Texts::orderCancelled, &Texts::cancelFailed));
}

// The texts are read once the answer is in, in the language shown then.
QCoro::Task<> TradeScreen::_runOrderCall(std::function<QCoro::Task<OrderResult>(TradingApi &)> call,
                                         QString Texts::*done, QString Texts::*failed) {
    QPointer<TradeScreen> self(this);
    TradingApi &broker = _broker;
    OrderResult result;
    std::optional<QString> thrown;
    try {
        result = co_await call(broker);
    } catch (const std::exception &e) {
        thrown = tradeErrorText(e);
    }
    if (!self)
        co_return;
    const Texts &t = texts();
    if (thrown)
        sandbox_page::showError(this, t.errorPrefix + *thrown);
    else if (result.success)
        sandbox_page::showSuccess(this, t.*done);
    else
        sandbox_page::showError(this, brokerRefusalText(this, result).value_or(t.*failed));
}

} // namespace trading_sandbox
