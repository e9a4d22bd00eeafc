#include "features/depth_map/presentation/trading_panel.h"

#include "features/depth_map/domain/orderflow_engine.h"
#include "features/depth_map/presentation/panel_parts.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "utils/fixed_decimals.h"

#include <QBoxLayout>
#include <QFont>
#include <QLabel>
#include <QScrollArea>

#include <cmath>

namespace depth_map {

namespace {

// The heat-map's texts are English in both app languages.
const QString tradingPositionSize = QStringLiteral("Position Size");
const QString tradingFixedSize = QStringLiteral("0.001");
const QString tradingNoOrders = QStringLiteral("No active orders");
const QString tradingNoPositions = QStringLiteral("No open positions");

const QColor tradingGround = OrvantaTheme::heatPanelGround;
const QColor tradingMuted{0xFF, 0xFF, 0xFF, 0x66};
const QColor tradingFaint{0xFF, 0xFF, 0xFF, 0x33};
const QColor tradingText{0xFF, 0xFF, 0xFF, 0xCC};

QString tradingRgba(const QColor &colour, double opacity) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(int(std::lround(colour.alphaF() * opacity * 255)));
}

// A 30 px button: its label in its colour on a tint of it, framed a little stronger. It takes no
// handler: a click reaches nothing.
QLabel *_actionBtn(const QString &label, QColor colour, QWidget *parent, double opacity = 1) {
    colour.setAlphaF(float(opacity));
    auto *button = new QLabel(label, parent);
    button->setObjectName(QStringLiteral("depth_map_trading_button"));
    button->setTextFormat(Qt::PlainText);
    button->setAlignment(Qt::AlignCenter);
    button->setFixedHeight(30);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3;"
                                         " border-radius: 3px; font-size: 10px; font-weight: 700; }")
                              .arg(tradingRgba(colour, 1), tradingRgba(colour, 0.12), tradingRgba(colour, 0.25)));
    return button;
}

// A 20 px size chip, as inert as the buttons.
QLabel *_miniChip(const QString &label, QWidget *parent) {
    auto *chip = new QLabel(label, parent);
    chip->setObjectName(QStringLiteral("depth_map_trading_chip"));
    chip->setTextFormat(Qt::PlainText);
    chip->setAlignment(Qt::AlignCenter);
    chip->setFixedHeight(20);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3;"
                                       " border-radius: 3px; font-size: 9px; }")
                            .arg(tradingRgba(tradingMuted, 1), tradingRgba(OrvantaTheme::textPrimary, 0.04),
                                 tradingRgba(OrvantaTheme::textPrimary, 0.1)));
    return chip;
}

QLabel *tradingBox(const char *name, const QString &text, int height, QWidget *parent) {
    QLabel *box = panelLabel(name, text, tradingFaint, 9, false, parent);
    box->setAlignment(Qt::AlignCenter);
    box->setFixedHeight(height);
    box->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 3px; }")
            .arg(tradingRgba(OrvantaTheme::textPrimary, 0.02), tradingRgba(OrvantaTheme::textPrimary, 0.06)));
    return box;
}

QHBoxLayout *tradingPair(QWidget *left, QWidget *right) {
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(left, 1);
    row->addWidget(right, 1);
    return row;
}

} // namespace

QString TradingPanel::priceText(double currentPrice) {
    return currentPrice > 0 && std::isfinite(currentPrice) ? fixedDecimals(currentPrice, 2) : QStringLiteral("---");
}

QString TradingPanel::baseAsset(const QString &symbol) {
    return QString(symbol).remove(QStringLiteral("USDT"));
}

TradingPanel::TradingPanel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("depth_map_trading"));
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, tradingGround);
    setPalette(ground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(tradingRgba(OrvantaTheme::textPrimary, 0.06)));
    column->addWidget(divider);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("depth_map_trading_body"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(true);
    scroll->viewport()->setPalette(ground);
    QWidget *body = buildBody();
    body->setAutoFillBackground(true);
    body->setPalette(ground);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    setInputs(0, DepthMapScreen::btcSymbol);
}

QWidget *TradingPanel::buildHeader() {
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("depth_map_trading_header"));
    header->setFixedHeight(headerHeight);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    row->addWidget(Icons::label(QStringLiteral("swap_vert"), 12, tradingMuted, header));
    _symbol = panelLabel("depth_map_trading_symbol", {}, tradingText, 10, true, header);
    row->addWidget(_symbol);
    row->addStretch(1);
    _price = panelLabel("depth_map_trading_price", {}, tradingText, 10, false, header);
    row->addWidget(_price);
    return header;
}

QWidget *TradingPanel::buildBody() {
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);

    column->addWidget(panelLabel("depth_map_trading_size_title", tradingPositionSize, tradingMuted, 9, false, body));
    auto *sizeBox = new QWidget(body);
    sizeBox->setObjectName(QStringLiteral("depth_map_trading_size_box"));
    sizeBox->setFixedHeight(28);
    sizeBox->setStyleSheet(
        QStringLiteral("#depth_map_trading_size_box { background: %1; border: 1px solid %2;"
                       " border-radius: 3px; }")
            .arg(tradingRgba(OrvantaTheme::textPrimary, 0.04), tradingRgba(OrvantaTheme::textPrimary, 0.1)));
    auto *sizeRow = new QHBoxLayout(sizeBox);
    sizeRow->setContentsMargins(8, 0, 8, 0);
    _size = panelLabel("depth_map_trading_size", tradingFixedSize, OrvantaTheme::textPrimary, 11, true, sizeBox);
    sizeRow->addWidget(_size);
    sizeRow->addStretch(1);
    _asset = panelLabel("depth_map_trading_asset", {}, tradingMuted, 9, false, sizeBox);
    sizeRow->addWidget(_asset);
    column->addWidget(sizeBox);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(3);
    for (const char *size : {"0.001", "0.01", "0.1", "1.0"})
        chips->addWidget(_miniChip(QString::fromLatin1(size), body), 1);
    column->addLayout(chips);

    column->addSpacing(10);
    // One at a time: the buttons are made, and so ordered, left to right and top to bottom.
    const auto pair = [&](const QString &left, const QColor &leftColour, const QString &right,
                          const QColor &rightColour, double opacity) {
        QLabel *first = _actionBtn(left, leftColour, body, opacity);
        QLabel *second = _actionBtn(right, rightColour, body, opacity);
        column->addLayout(tradingPair(first, second));
    };
    pair(QStringLiteral("MKT BUY"), OrvantaTheme::heatBid, QStringLiteral("MKT SELL"), OrvantaTheme::heatAsk, 1);
    pair(QStringLiteral("BID"), OrvantaTheme::heatBid, QStringLiteral("ASK"), OrvantaTheme::heatAsk, 0.6);
    column->addSpacing(8);
    pair(QStringLiteral("REVERSE"), OrvantaTheme::heatReverse, QStringLiteral("FLATTEN"), OrvantaTheme::heatFlatten, 1);

    column->addSpacing(16);
    column->addWidget(
        panelLabel("depth_map_trading_orders_title", QStringLiteral("Orders"), tradingMuted, 9, true, body));
    _orders = tradingBox("depth_map_trading_orders", tradingNoOrders, 80, body);
    column->addWidget(_orders);
    column->addSpacing(4);
    column->addWidget(
        panelLabel("depth_map_trading_positions_title", QStringLiteral("Positions"), tradingMuted, 9, true, body));
    _positions = tradingBox("depth_map_trading_positions", tradingNoPositions, 60, body);
    column->addWidget(_positions);
    column->addStretch(1);
    return body;
}

void TradingPanel::setInputs(double currentPrice, const QString &symbol) {
    _symbol->setText(symbol);
    _price->setText(priceText(currentPrice));
    _asset->setText(baseAsset(symbol));
}

void TradingPanel::refreshFrom(const DepthMapScreen &screen, const DepthMapView &) {
    if (!screen.settings().showTradingPanel)
        return;
    setInputs(screen._engine().currentPrice(), screen.symbol());
}

} // namespace depth_map
