/*
 * Puts the half-circle delta gauge on screen as a widget of fixed width. A refresh hands it the
 * engine's history list and a width, setInputs stores both and asks for a repaint, and the paint
 * lays the ground and borders before CvdGaugePainter draws from the list. The list is held by
 * address, so it has to stay alive until the next setInputs.
 */
#include "features/depth_map/presentation/cvd_gauge.h"

#include "features/depth_map/domain/orderflow_engine.h"
#include "features/depth_map/presentation/cvd_gauge_painter.h"
#include "features/depth_map/presentation/depth_map_frame.h"
#include "ui/orvanta_theme.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace depth_map {

namespace {

// A screen without a frame, as against 0 for a frame that leaves the profile no room.
constexpr int framePanelUnknown = -1;

// Lives until the program ends, so the gauge has a list to point at before its first refresh.
const CappedList<PricePoint> &gaugeNoHistory() {
    static const CappedList<PricePoint> none(0);
    return none;
}

} // namespace

double CvdGauge::widthFor(bool showVolumeProfile, double vpWidth) {
    return showVolumeProfile ? vpWidth : widthAlone;
}

CvdGauge::CvdGauge(QWidget *parent) : QWidget(parent), _history(&gaugeNoHistory()) {
    setObjectName(QStringLiteral("depth_map_cvd_gauge"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setInputs(gaugeNoHistory(), widthAlone);
}

void CvdGauge::setInputs(const CappedList<PricePoint> &history, double width) {
    _history = &history;
    // NaN, infinity, 0 and negative widths fall back to 100 px before the rounding to int.
    _width = std::isfinite(width) && width > 0 ? width : widthAlone;
    setFixedWidth(int(std::lround(_width)));
    update();
}

void CvdGauge::refreshFrom(const DepthMapScreen &screen, const DepthMapView &) {
    const DepthMapSettings &s = screen.settings();
    if (!s.showCvd || !s.showCvdGauge)
        return;
    // The profile above may have given way to the chart: the gauge lines up with what it has.
    const int profile = screen.frame() ? screen.frame()->panelWidths().profile : framePanelUnknown;
    setInputs(screen._engine().cvdHistory(),
              profile == framePanelUnknown ? widthFor(s.showVolumeProfile, s.vpWidth) : widthFor(profile > 0, profile));
}

void CvdGauge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), OrvantaTheme::heatPanelGround);
    p.fillRect(QRectF(0, 0, width(), 1), OrvantaTheme::heatPanelBorder);
    p.fillRect(QRectF(0, 0, 1, height()), OrvantaTheme::heatPanelBorder);
    CvdGaugePainter(*_history).paint(p, QSizeF(size()));
}

} // namespace depth_map
