/*
 * Turns an order book into a ladder of price levels and shows it under a header with the two
 * sides' shares and a bar. setBook drives it: ladderOf works out the texts, percentages and
 * imbalances once, the header and bar take their values, and the rows widget paints later from the
 * stored ladder without touching the book. That widget refers to the panel's own ladder, so a new
 * ladder is assigned in place and followed by a repaint request. While the ladder is not synced, a
 * placeholder label takes the place of the whole content.
 */
#include "features/depth_map/presentation/dom_panel.h"

#include "features/depth_map/data/models/synced_orderbook.h"
#include "features/depth_map/domain/orderflow_engine.h"
#include "features/depth_map/presentation/panel_parts.h"
#include "ui/orvanta_theme.h"
#include "utils/fixed_decimals.h"

#include <QBoxLayout>
#include <QFont>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace depth_map {

namespace {

// The heat-map's texts are English in both app languages.
const QString domSyncingText = QStringLiteral("Syncing...");

const QColor domGround = OrvantaTheme::heatPanelGround;
// The whites differ only in alpha, the fourth value, so they take on the ground beneath them: 0x66
// is 102 of 255, or 40 %.
const QColor domMuted{0xFF, 0xFF, 0xFF, 0x66};
const QColor domPriceColour{0xFF, 0xFF, 0xFF, 0xCC};
const QColor domMidTint{0xFF, 0xFF, 0xFF, 0x0C};
const QColor domDivider{0xFF, 0xFF, 0xFF, 0x10};

// A whole percent of a share, halves upward.
int domPercent(double part, double total) {
    // The total must be positive. Both shares of one total can round up: 62.5 and 37.5 become 63
    // and 38, 101 together, which barWidths allows for.
    return int(std::floor(part * 100 / total + 0.5));
}

// Built on the first call, because a QFont needs the application object to exist, and then shared
// by later paints.
const QFont &domRowFont() {
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(10);
        return f;
    }();
    return font;
}

const QFont &domMidFont() {
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(10);
        f.setBold(true);
        return f;
    }();
    return font;
}

// The two-coloured bar under the header. It stores whole percentages, so book updates that leave
// both unchanged cost no repaint.
class DomShareBar final : public QWidget {
public:
    explicit DomShareBar(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("depth_map_dom_bar"));
        setFixedHeight(DomPanel::barHeight);
    }
    void setPercents(int bid, int ask) {
        if (bid == _bid && ask == _ask)
            return;
        _bid = bid;
        _ask = ask;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const auto [green, red] = DomPanel::barWidths(_bid, _ask, width());
        p.fillRect(QRectF(0, 0, green, height()), OrvantaTheme::heatBid);
        p.fillRect(QRectF(green, 0, red, height()), OrvantaTheme::heatAsk);
    }

private:
    int _bid = 50;
    int _ask = 50;
};

// The scrolled list of levels. It keeps a reference to the ladder, which must outlive it, and it
// is not told of changes: whoever replaces the ladder has to set the height and call update().
class DomRows final : public QWidget {
public:
    DomRows(const DomPanel::Ladder &ladder, QWidget *parent) : QWidget(parent), _ladder(ladder) {
        setObjectName(QStringLiteral("depth_map_dom_rows"));
        // Qt no longer erases the background for this widget, so paintEvent has to fill the
        // exposed rectangle itself before drawing the rows.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        QPainter p(this);
        p.fillRect(event->rect(), domGround);
        DomPanel::paintRows(p, _ladder, width());
    }

private:
    const DomPanel::Ladder &_ladder;
};

// One row, painted back to front: the quantity band first, then the texts over it. Bids grow their
// band from the left edge and asks from the right; a quantity of 3 against a maxQty of 12 fills 50
// px of a 200 px row.
void domPaintLevel(QPainter &p, const DomPanel::Level &level, bool isBid, double maxQty, double top, double width) {
    const QColor side = isBid ? OrvantaTheme::heatBid : OrvantaTheme::heatAsk;
    const double h = DomPanel::rowHeight;
    const double share = std::clamp(level.quantity / maxQty, 0.0, 1.0);
    // std::clamp lets NaN through, so a share that is not finite draws a band of no width.
    const double band = std::isfinite(share) ? share * width : 0;
    p.fillRect(QRectF(isBid ? 0 : width - band, top, band, h), atOpacity(side, 0.10));

    const double q = DomPanel::quantityWidth;
    const double gap = DomPanel::markerGap;
    p.setPen(side);
    if (isBid)
        p.drawText(QRectF(3, top, q - 3, h), Qt::AlignLeft | Qt::AlignVCenter, level.quantityText);
    else
        p.drawText(QRectF(width - q, top, q - 3, h), Qt::AlignRight | Qt::AlignVCenter, level.quantityText);
    p.setPen(domPriceColour);
    // The box is inset equally on both sides, so prices of bids and asks share one centre line
    // although their quantities sit at opposite edges.
    p.drawText(QRectF(q + gap, top, width - 2 * (q + gap), h), Qt::AlignCenter, level.priceText);

    // The marker's colour follows the sign of the imbalance and not the row's side, so an ask row
    // can carry the bid colour. The same bar is drawn in both gaps beside the price.
    if (DomPanel::showsMarker(level.imbalance)) {
        const QColor marker = atOpacity(level.imbalance > 0 ? OrvantaTheme::heatBid : OrvantaTheme::heatAsk, 0.5);
        const double y = top + (h - 10) / 2;
        p.fillRect(QRectF(q + 1, y, 3, 10), marker);
        p.fillRect(QRectF(width - q - gap + 1, y, 3, 10), marker);
    }
}

// The row between asks and bids: best bid, spread and best ask. Texts are measured with the
// painter's current font, so the caller must set the bold one first.
void domPaintMid(QPainter &p, const DomPanel::Ladder &ladder, double top, double width) {
    const double h = DomPanel::midRowHeight;
    p.fillRect(QRectF(0, top, width, h), domMidTint);
    p.fillRect(QRectF(0, top, width, 1), domDivider);
    p.fillRect(QRectF(0, top + h - 1, width, 1), domDivider);
    const QString bid = DomPanel::midPriceText(ladder.bestBid, ladder.priceDigits);
    const QString spread = fixedDecimals(ladder.spread, 2);
    const QString ask = DomPanel::midPriceText(ladder.bestAsk, ladder.priceDigits);
    const QFontMetricsF metrics(p.font());
    constexpr double space = 8;
    const double wb = metrics.horizontalAdvance(bid);
    const double ws = metrics.horizontalAdvance(spread);
    const double wa = metrics.horizontalAdvance(ask);
    // Centres the three texts as one group: widths of 60, 30 and 60 with two gaps of 8 make 166,
    // which starts at 17 in a 200 px row.
    double x = (width - (wb + ws + wa + 2 * space)) / 2;
    // Each call moves x past its text, so the order of the calls is the order from left to right.
    const auto put = [&](const QString &text, double w, const QColor &colour) {
        p.setPen(colour);
        p.drawText(QRectF(x, top, w + 1, h), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += w + space;
    };
    put(bid, wb, OrvantaTheme::heatBid);
    put(spread, ws, domMuted);
    put(ask, wa, OrvantaTheme::heatAsk);
}

} // namespace

// Builds everything the panel shows from one state of the book. When the ladder is not synced,
// only that flag and the price digits are set and the rest keeps its defaults, so readers must
// check `synced` first.
DomPanel::Ladder DomPanel::ladderOf(const SyncedOrderbook &book, int levels, int priceDigits) {
    Ladder l;
    l.priceDigits = std::clamp(priceDigits, 0, 8);
    const auto &bids = book.bids();
    const auto &asks = book.asks();
    // A book resyncing after a gap keeps its last levels on show.
    l.synced = (book.synced() || book.isResyncing()) && !bids.empty() && !asks.empty();
    if (!l.synced)
        return l;
    // Clamped before the cast, since a negative count would turn into a huge unsigned one.
    const std::size_t n = std::size_t(std::clamp(levels, 0, defaultLevels));
    std::vector<double> bidQty;
    std::vector<double> askQty;
    for (auto it = bids.begin(); it != bids.end() && l.bids.size() < n; ++it) {
        // The imbalance starts at 0 and is filled in below, once the quantities of both sides are
        // known.
        l.bids.push_back(Level{it->first, it->second, 0, priceText(it->first, l.priceDigits), _fmtQty(it->second)});
        bidQty.push_back(it->second);
    }
    for (auto it = asks.begin(); it != asks.end() && l.asks.size() < n; ++it) {
        l.asks.push_back(Level{it->first, it->second, 0, priceText(it->first, l.priceDigits), _fmtQty(it->second)});
        askQty.push_back(it->second);
    }
    double maxQty = 0;
    double bidTotal = 0;
    double askTotal = 0;
    for (double q : bidQty) {
        maxQty = std::max(maxQty, q);
        bidTotal += q;
    }
    for (double q : askQty) {
        maxQty = std::max(maxQty, q);
        askTotal += q;
    }
    // The rows divide by this, so 1 stands in when no shown quantity is positive.
    l.maxQty = maxQty > 0 ? maxQty : 1;
    const double total = bidTotal + askTotal;
    // Without any quantity the ratio and percentages keep the ladder's defaults instead of
    // dividing by zero.
    if (total > 0) {
        l.ratio = bidTotal / total;
        // From the totals rather than from the ratio, so that 62.5 stays 62.5 and rounds to 63.
        l.bidPercent = domPercent(bidTotal, total);
        l.askPercent = domPercent(askTotal, total);
    }
    for (std::size_t d = 0; d < l.bids.size(); ++d)
        l.bids[d].imbalance = _imbalanceAt(d, bidQty, askQty);
    for (std::size_t d = 0; d < l.asks.size(); ++d)
        l.asks[d].imbalance = _imbalanceAt(d, bidQty, askQty);
    l.bestBid = book.bestBid();
    l.bestAsk = book.bestAsk();
    l.spread = book.spread();
    return l;
}

// Compares the two sides at the same depth, from -1 (asks only) to 1 (bids only) for quantities
// that are not negative: 30 bid against 10 asked gives 0.5. A depth that only one side reaches
// gives 0, so it is not marked as one-sided. The bid and ask rows of one depth receive the same
// value.
double DomPanel::_imbalanceAt(std::size_t depth, const std::vector<double> &shownBids,
                              const std::vector<double> &shownAsks) {
    if (depth >= shownBids.size() || depth >= shownAsks.size())
        return 0;
    const double b = shownBids[depth];
    const double a = shownAsks[depth];
    return b + a > 0 ? (b - a) / (b + a) : 0;
}

// Fewer decimals as the quantity grows, to fit the narrow column: 0.25 is given three, 12.5 one,
// and 1500 becomes 1.5K.
QString DomPanel::_fmtQty(double quantity) {
    if (quantity >= 1000)
        return fixedDecimals(quantity / 1000, 1) + QLatin1Char('K');
    if (quantity >= 10)
        return fixedDecimals(quantity, 1);
    return fixedDecimals(quantity, 3);
}

QString DomPanel::priceText(double price, int digits) {
    // `digits` can only raise the least number of decimals, which is 1 above 1000 and 2 up to and
    // including it. With 1 digit, 1000 gets two decimals and 1001 gets one.
    return fixedDecimals(price, std::max(price > 1000 ? 1 : 2, digits));
}

QString DomPanel::midPriceText(double price, int digits) {
    // The least here is 1 at any price, so with 0 digits a price of 500 has one decimal in the
    // middle row and two in a level's row.
    return fixedDecimals(price, std::max(1, digits));
}

int DomPanel::priceDigitsOf(const QString &symbol) {
    if (symbol == DepthMapScreen::btcSymbol)
        return 1;
    if (symbol == DepthMapScreen::ethSymbol)
        return 2;
    return 2;
}

// Divides by the sum of the percentages and not by 100: 63 and 38 over 202 px give 126 and 76. The
// second width is the remainder, so the two parts fill the bar. Negative percentages count as 0,
// and a width that is NaN or not positive gives two empty parts.
std::pair<double, double> DomPanel::barWidths(int bidPercent, int askPercent, double width) {
    const int sum = std::max(0, bidPercent) + std::max(0, askPercent);
    if (sum <= 0 || !(width > 0))
        return {0, 0};
    const double g = width * std::max(0, bidPercent) / sum;
    return {g, width - g};
}

DomPanel::DomPanel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("depth_map_dom"));
    // The palette's Window colour is painted only with this set; the scroll area's viewport below
    // needs the same pair of steps.
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, domGround);
    setPalette(ground);

    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->setSpacing(0);

    _syncing = panelLabel("depth_map_dom_syncing", domSyncingText, domMuted, 11, false, this);
    _syncing->setAlignment(Qt::AlignCenter);
    // The label and the content both stretch in this layout, and setBook shows one of them at a
    // time, so the visible one takes the whole panel.
    fill->addWidget(_syncing, 1);

    _content = new QWidget(this);
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(_content);
    header->setObjectName(QStringLiteral("depth_map_dom_header"));
    header->setFixedHeight(headerHeight);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 0, 8, 0);
    headerRow->setSpacing(0);
    headerRow->addWidget(panelLabel("depth_map_dom_title", QStringLiteral("DOM"), domMuted, 10, true, header));
    headerRow->addStretch(1);
    _bidShare = panelLabel("depth_map_dom_bid_share", {}, OrvantaTheme::heatBid, 9, true, header);
    headerRow->addWidget(_bidShare);
    headerRow->addWidget(panelLabel("depth_map_dom_share_gap", QStringLiteral(" / "), domMuted, 9, false, header));
    _askShare = panelLabel("depth_map_dom_ask_share", {}, OrvantaTheme::heatAsk, 9, true, header);
    headerRow->addWidget(_askShare);
    column->addWidget(header);
    _bar = new DomShareBar(_content);
    column->addWidget(_bar);

    _list = new QScrollArea(_content);
    _list->setObjectName(QStringLiteral("depth_map_dom_list"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setWidgetResizable(true);
    _list->viewport()->setAutoFillBackground(true);
    QPalette viewportGround = _list->viewport()->palette();
    viewportGround.setColor(QPalette::Window, domGround);
    _list->viewport()->setPalette(viewportGround);
    _rows = new DomRows(_ladder, _list);
    _list->setWidget(_rows);
    column->addWidget(_list, 1);
    fill->addWidget(_content, 1);
    // Runs the normal update once, so that the label and the content are not both visible before
    // the first real book arrives.
    setBook(SyncedOrderbook{});
}

void DomPanel::setBook(const SyncedOrderbook &book, int levels, int priceDigits) {
    // Read before the ladder is replaced, as it tells a return to sync from an ordinary update.
    const bool wasSynced = _ladder.synced;
    _ladder = ladderOf(book, levels, priceDigits);
    _syncing->setVisible(!_ladder.synced);
    _content->setVisible(_ladder.synced);
    if (!_ladder.synced)
        return;
    _bidShare->setText(_ladder.bidShareText());
    _askShare->setText(_ladder.askShareText());
    // The cast holds because the constructor stores a DomShareBar in _bar.
    static_cast<DomShareBar *>(_bar)->setPercents(_ladder.bidPercent, _ladder.askPercent);
    _rows->setFixedHeight(_ladder.listHeight());
    // Each time the ladder comes back it opens at its top.
    if (!wasSynced)
        _list->verticalScrollBar()->setValue(0);
    // A ladder of the same length changes no geometry, so the new values would not appear without
    // this request.
    _rows->update();
}

void DomPanel::refreshFrom(const DepthMapScreen &screen, const DepthMapView &) {
    // A hidden panel skips the work and keeps its last ladder until a refresh finds it shown
    // again.
    if (!screen.settings().showDom)
        return;
    setBook(screen._engine().orderbook(), defaultLevels, priceDigitsOf(screen.symbol()));
}

// Paints from the top down: asks in reverse, so that their first level lies just above the middle
// row, then the middle row, then bids from their first level. save and restore give the caller
// back its font and pen.
void DomPanel::paintRows(QPainter &painter, const Ladder &ladder, double width) {
    if (!ladder.synced)
        return;
    painter.save();
    painter.setFont(domRowFont());
    double top = 0;
    for (auto it = ladder.asks.rbegin(); it != ladder.asks.rend(); ++it, top += rowHeight)
        domPaintLevel(painter, *it, false, ladder.maxQty, top, width);
    painter.setFont(domMidFont());
    domPaintMid(painter, ladder, top, width);
    top += midRowHeight;
    painter.setFont(domRowFont());
    for (const Level &level : ladder.bids) {
        domPaintLevel(painter, level, true, ladder.maxQty, top, width);
        top += rowHeight;
    }
    painter.restore();
}

} // namespace depth_map
