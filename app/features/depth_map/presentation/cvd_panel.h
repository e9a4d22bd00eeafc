#pragma once

#include "features/depth_map/domain/capped_list.h"
#include "features/depth_map/domain/price_point.h"
#include "features/depth_map/presentation/depth_map_screen.h"
#include "features/depth_map/presentation/depth_map_view.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QLabel;

namespace depth_map {

// The cumulative-delta strip under the chart: a label row with the latest delta and who dominates,
// and under it the delta over the chart's time window. The chart stops 64 px short of the right
// edge, where the heat map has its price axis, so that both share one time scale.
//
// The strip's width depends on the panels beside it (the gauge takes 100 px of it while the volume
// profile is off, the profile's width while it is on), so given the heat map's plot width the
// times are mapped across that width, whatever the strip's, and cut at the strip's own chart area.
class CvdPanel final : public QWidget, public DepthMapScreenPart {
    Q_OBJECT
public:
    static constexpr int labelHeight = 18;
    static constexpr double axisGap = chartPriceAxisWidth;

    struct Label {
        QString value;   // two decimals, "+" from 0 up
        QString verdict; // "Buyers dominant" from 0 up, else "Sellers dominant"
        QColor colour;
    };
    // Of the last point, 0 for an empty history.
    static Label labelOf(const CappedList<PricePoint> &history);

    explicit CvdPanel(QWidget *parent = nullptr);

    // Reads `history` in place until the next call; `plotWidth` is the heat map's plot width, none
    // (0) maps the times across the strip's own chart area.
    void setInputs(const CappedList<PricePoint> &history, const DepthMapView &view, double height,
                   double plotWidth = 0);
    void refreshFrom(const DepthMapScreen &screen, const DepthMapView &view) override;

    // Where the delta chart is drawn.
    QRectF chartRect() const;
    // The width the window's times are mapped across, from the chart area's left edge.
    double timeScaleWidth() const;
    QLabel *valueLabel() const { return _value; }
    QLabel *verdictLabel() const { return _verdict; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const CappedList<PricePoint> *_history = nullptr;
    DepthMapView _view;
    double _plotWidth = 0;
    QLabel *_value = nullptr;
    QLabel *_verdict = nullptr;
};

} // namespace depth_map
