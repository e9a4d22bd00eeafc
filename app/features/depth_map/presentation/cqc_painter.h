#pragma once

#include "features/depth_map/data/models/agg_trade.h"
#include "features/depth_map/domain/capped_list.h"
#include "features/depth_map/presentation/depth_map_view.h"

#include <QSizeF>
#include <QString>

class QPainter;

namespace depth_map {

// The volume-profile panel beside the heat map: one row per price bucket of the visible range,
// built from the engine's recent trades, with the bucket's price on round prices, its volume as a
// bar and figure in the colour of the stronger side ("CQC"), its traded value ("SVP") and its
// counts of buys and sells ("CTC"). The largest and the current row stand out, and a line marks
// the VWAP of all the trades handed in.
//
// The rows share the heat-map plot's vertical scale, which runs from the panel's top over its
// height less the time axis and the volume band, so a row sits level with its price on the chart;
// the header is laid over the top rows on its own ground and the bottom strip lies level with the
// chart's time axis.
class CqcPainter final {
public:
    static constexpr double headerHeight = 22;
    static constexpr double bottomHeight = 24;
    static constexpr quint32 buyColour = 0xFF00CC55;
    static constexpr quint32 sellColour = 0xFFEE3333;
    static constexpr quint32 largestColour = 0xFFFFCC00;
    static constexpr quint32 vwapColour = 0xFF00AADD;

    // The price grid by the middle of the visible range.
    struct Steps {
        double bucket = 0;
        double label = 0;
        int decimals = 0;
    };
    static Steps stepsFor(double midPrice);

    // The columns of a panel `width` wide: the bar column from 35 to 35 + w, the value column from a
    // (62 px), the counts from b (72 px), split at j into buys and sells.
    struct Columns {
        double w = 0;
        double a = 0;
        double b = 0;
        double j = 0;
    };
    static Columns columnsFor(double width);

    // A level's volume: the whole number below a million, else millions with one decimal and "M".
    static QString volumeText(double total);
    // A level's traded value: one decimal, from ten million on in millions with "M".
    static QString valueText(double value);

    // The price labels' decimals: those of the grid, at least as many as the label step needs (so that
    // no two labels read alike) and at least the instrument's tick `priceDigits`.
    static int labelDecimals(const Steps &steps, int priceDigits);
    // Labels stand right-aligned in the 34 px column left of the bars; a long one takes a smaller
    // size, down to this, rather than losing its first digits at the panel's edge.
    static constexpr double labelRoom = 31;
    static constexpr double smallestLabel = 6;

    // Reads the trades in place during `paint`; `currentPrice` 0 marks no row as current.
    CqcPainter(const CappedList<AggTrade> &trades, DepthMapView view, double currentPrice, int priceDigits = 0);

    void paint(QPainter &painter, QSizeF size) const;
    static bool shouldRepaint(const CqcPainter &) { return true; }

private:
    void drawHeader(QPainter &painter, double width, const Columns &columns) const;
    void drawBottom(QPainter &painter, double width, double top) const;

    const CappedList<AggTrade> &_trades;
    DepthMapView _view;
    double _currentPrice;
    int _priceDigits;
};

} // namespace depth_map
