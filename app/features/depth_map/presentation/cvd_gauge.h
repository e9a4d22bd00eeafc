#pragma once

#include "features/depth_map/domain/capped_list.h"
#include "features/depth_map/domain/price_point.h"
#include "features/depth_map/presentation/depth_map_screen.h"

#include <QWidget>

namespace depth_map {

// The half-circle gauge of the latest delta at the right end of the delta strip: as wide as the
// volume profile above it while that is shown, else 100 px.
class CvdGauge final : public QWidget, public DepthMapScreenPart {
    Q_OBJECT
public:
    static constexpr double widthAlone = 100;

    // The gauge's width under the given settings.
    static double widthFor(bool showVolumeProfile, double vpWidth);

    explicit CvdGauge(QWidget *parent = nullptr);

    // Reads `history` in place until the next call.
    void setInputs(const CappedList<PricePoint> &history, double width);
    void refreshFrom(const DepthMapScreen &screen, const DepthMapView &view) override;

    double gaugeWidth() const { return _width; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const CappedList<PricePoint> *_history = nullptr;
    double _width = widthAlone;
};

} // namespace depth_map
