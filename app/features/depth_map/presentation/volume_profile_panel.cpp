#include "features/depth_map/presentation/volume_profile_panel.h"

#include "features/depth_map/domain/orderflow_engine.h"
#include "features/depth_map/presentation/cqc_painter.h"
#include "features/depth_map/presentation/dom_panel.h"
#include "ui/orvanta_theme.h"

#include <QPaintEvent>
#include <QPainter>

namespace depth_map {

namespace {

const CappedList<AggTrade> &profileNoTrades() {
    static const CappedList<AggTrade> none(0);
    return none;
}

} // namespace

VolumeProfilePanel::VolumeProfilePanel(QWidget *parent) : QWidget(parent), _trades(&profileNoTrades()) {
    setObjectName(QStringLiteral("depth_map_volume_profile"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VolumeProfilePanel::Drawn VolumeProfilePanel::drawnOf(const CappedList<AggTrade> &trades, const DepthMapView &view,
                                                      double currentPrice, int priceDigits) {
    Drawn d;
    d.trades = &trades;
    d.count = trades.size();
    d.first = trades.firstIndex();
    if (!trades.empty()) {
        d.newestTime = trades.back().time;
        d.newestPrice = trades.back().price;
        d.newestQuantity = trades.back().quantity;
    }
    d.priceMin = view.priceMin;
    d.priceMax = view.priceMax;
    d.volumeBandHeight = view.volumeBandHeight;
    d.currentPrice = currentPrice;
    d.priceDigits = priceDigits;
    return d;
}

void VolumeProfilePanel::setInputs(const CappedList<AggTrade> &trades, const DepthMapView &view, double currentPrice,
                                   int priceDigits) {
    const Drawn drawn = drawnOf(trades, view, currentPrice, priceDigits);
    const bool same = _drawn == drawn;
    _drawn = drawn;
    _trades = &trades;
    _view = view;
    _currentPrice = currentPrice;
    _priceDigits = priceDigits;
    if (!same)
        update();
}

void VolumeProfilePanel::refreshFrom(const DepthMapScreen &screen, const DepthMapView &view) {
    if (!screen.settings().showVolumeProfile)
        return;
    const OrderflowEngine &engine = screen._engine();
    setInputs(engine.trades(), view, engine.currentPrice(), DomPanel::priceDigitsOf(screen.symbol()));
}

void VolumeProfilePanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The painter fills its ground only when it has a range to draw.
    p.fillRect(rect(), OrvantaTheme::heatProfileGround);
    CqcPainter(*_trades, _view, _currentPrice, _priceDigits).paint(p, QSizeF(size()));
    p.fillRect(QRectF(0, 0, 1, height()), OrvantaTheme::heatPanelBorder);
}

} // namespace depth_map
