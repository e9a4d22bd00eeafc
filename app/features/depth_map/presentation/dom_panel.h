#pragma once

#include "features/depth_map/presentation/depth_map_screen.h"

#include <QString>
#include <QWidget>

#include <cmath>
#include <utility>
#include <vector>

class QLabel;
class QPainter;
class QScrollArea;

namespace depth_map {

class SyncedOrderbook;

// The depth-of-market ladder beside the chart: the best asks above and the best bids below a middle
// row with best bid, spread and best ask, under a header with the bid and ask shares of the levels
// shown and a thin bar that repeats them. Each level row has a depth bar for its quantity and, where
// the two sides of its depth differ strongly, a marker on both sides of the price.
//
// It keeps a copy of the shown levels only, renewed from the active book at every refresh of the
// screen; the rows are painted by one widget in a scroll area, as the ladder is refreshed at least
// ten times a second.
class DomPanel final : public QWidget, public DepthMapScreenPart {
    Q_OBJECT
public:
    static constexpr int defaultLevels = 18;
    static constexpr int headerHeight = 26;
    static constexpr int barHeight = 3;
    static constexpr int rowHeight = 20;
    static constexpr int midRowHeight = 22;
    static constexpr int quantityWidth = 40;
    static constexpr int markerGap = 5;
    static constexpr double markerThreshold = 0.4;

    struct Level {
        double price = 0;
        double quantity = 0;
        double imbalance = 0; // of the level's depth, the same on both sides
        QString priceText;
        QString quantityText;
    };

    // What the panel shows of a book at one moment.
    struct Ladder {
        bool synced = false;     // false: "Syncing..." alone
        std::vector<Level> bids; // best first
        std::vector<Level> asks; // best first
        double maxQty = 1;
        double ratio = 0.5; // the bids' share of the shown quantity
        int bidPercent = 50;
        int askPercent = 50;
        double bestBid = 0;
        double bestAsk = 0;
        double spread = 0;
        int priceDigits = 1; // the instrument's tick: the fewest decimals a price is written with

        QString bidShareText() const { return QStringLiteral("B%1%").arg(bidPercent); }
        QString askShareText() const { return QStringLiteral("A%1%").arg(askPercent); }
        // The list's height: every row and the middle row.
        int listHeight() const { return int(bids.size() + asks.size()) * rowHeight + midRowHeight; }
    };

    // `priceDigits` are those of the instrument's tick (priceDigitsOf).
    static Ladder ladderOf(const SyncedOrderbook &book, int levels = defaultLevels, int priceDigits = 1);
    // The decimals of the instrument's price step on the exchange: 0.1 for BTC, 0.01 for ETH. Fewer
    // would print neighbouring levels alike (and the best bid as the best ask).
    static int priceDigitsOf(const QString &symbol);
    // (b - a) / (b + a) at `depth` while both sides have a level there, else 0.
    static double _imbalanceAt(std::size_t depth, const std::vector<double> &shownBids,
                               const std::vector<double> &shownAsks);
    static bool showsMarker(double imbalance) { return std::abs(imbalance) > markerThreshold; }
    // Thousands with one decimal and "K", from 10 one decimal, below that three.
    static QString _fmtQty(double quantity);
    // One decimal above 1000, two at 1000 and below, and never fewer than the tick's `digits`.
    static QString priceText(double price, int digits = 1);
    // The middle row's best bid and best ask: one decimal, or the tick's digits where it has more.
    static QString midPriceText(double price, int digits = 1);
    // The bar's green and red widths within `width`, in the proportion of the header's two percents.
    static std::pair<double, double> barWidths(int bidPercent, int askPercent, double width);

    explicit DomPanel(QWidget *parent = nullptr);

    void setBook(const SyncedOrderbook &book, int levels = defaultLevels, int priceDigits = 1);
    void refreshFrom(const DepthMapScreen &screen, const DepthMapView &view) override;

    const Ladder &ladder() const { return _ladder; }
    QLabel *syncingText() const { return _syncing; }
    QLabel *bidShare() const { return _bidShare; }
    QLabel *askShare() const { return _askShare; }
    QScrollArea *list() const { return _list; }
    QWidget *rows() const { return _rows; }

    // Paints the rows of `ladder` into a `width` px wide area from its top: the benchmark's entry.
    static void paintRows(QPainter &painter, const Ladder &ladder, double width);

private:
    Ladder _ladder;
    QWidget *_content = nullptr;
    QLabel *_syncing = nullptr;
    QLabel *_bidShare = nullptr;
    QLabel *_askShare = nullptr;
    QWidget *_bar = nullptr;
    QScrollArea *_list = nullptr;
    QWidget *_rows = nullptr;
};

} // namespace depth_map
