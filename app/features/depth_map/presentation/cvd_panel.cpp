/*
 * Builds the delta strip: a label row of child widgets on top and a chart that the panel paints
 * itself below. A refresh passes the engine's list, the view and the heat map's plot width to
 * setInputs, which writes the labels, stores the rest and asks for a repaint; paintEvent then has
 * CvdPainter read the list in place. chartRect gives the room the curve has and timeScaleWidth the
 * width the time window is spread over, and the two may differ.
 */
#include "features/depth_map/presentation/cvd_panel.h"

#include "features/depth_map/domain/orderflow_engine.h"
#include "features/depth_map/presentation/cvd_painter.h"
#include "features/depth_map/presentation/panel_parts.h"
#include "ui/orvanta_theme.h"
#include "utils/fixed_decimals.h"

#include <QBoxLayout>
#include <QFont>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace depth_map {

namespace {

const QColor cvdMuted{0xFF, 0xFF, 0xFF, 0x66};

void cvdSetColour(QWidget *widget, const QColor &colour) {
    QPalette palette = widget->palette();
    // The labels are set on each refresh, mostly in an unchanged colour; leaving early spares them
    // the palette change and its repaint.
    if (palette.color(QPalette::WindowText) == colour)
        return;
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

const CappedList<PricePoint> &cvdNoHistory() {
    static const CappedList<PricePoint> none(0);
    return none;
}

} // namespace

CvdPanel::Label CvdPanel::labelOf(const CappedList<PricePoint> &history) {
    const double latest = history.empty() ? 0.0 : history.back().value;
    // A negative value carries its own sign; -0 and NaN read as buyers' zero.
    const bool buyers = !(latest < 0);
    // Puts a plain 0 in place of -0 and NaN, so that neither reaches the text behind the plus
    // sign.
    const double shown = buyers && !(latest > 0) ? 0.0 : latest;
    Label l;
    l.value = (buyers ? QStringLiteral("+") : QString()) + fixedDecimals(shown, 2);
    l.verdict = buyers ? QStringLiteral("Buyers dominant") : QStringLiteral("Sellers dominant");
    l.colour = buyers ? OrvantaTheme::heatBid : OrvantaTheme::heatAsk;
    return l;
}

CvdPanel::CvdPanel(QWidget *parent) : QWidget(parent), _history(&cvdNoHistory()) {
    setObjectName(QStringLiteral("depth_map_cvd"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *labelRow = new QWidget(this);
    labelRow->setObjectName(QStringLiteral("depth_map_cvd_label"));
    labelRow->setFixedHeight(labelHeight);
    auto *row = new QHBoxLayout(labelRow);
    // The right margin keeps the verdict clear of the width the price axis takes above, 64 + 6 =
    // 70 px.
    row->setContentsMargins(8, 0, int(axisGap) + 6, 0);
    row->setSpacing(8);
    QLabel *title = panelLabel("depth_map_cvd_title", QStringLiteral("CVD"), cvdMuted, 9, true, labelRow);
    row->addWidget(title);
    _value = panelLabel("depth_map_cvd_value", {}, cvdMuted, 10, true, labelRow);
    row->addWidget(_value);
    row->addStretch(1);
    _verdict = panelLabel("depth_map_cvd_verdict", {}, cvdMuted, 8, false, labelRow);
    row->addWidget(_verdict);
    column->addWidget(labelRow);
    column->addStretch(1);
    setInputs(cvdNoHistory(), DepthMapView{}, 100);
}

void CvdPanel::setInputs(const CappedList<PricePoint> &history, const DepthMapView &view, double height,
                         double plotWidth) {
    _history = &history;
    _view = view;
    _plotWidth = std::isfinite(plotWidth) && plotWidth > 0 ? plotWidth : 0;
    const Label l = labelOf(history);
    _value->setText(l.value);
    cvdSetColour(_value, l.colour);
    _verdict->setText(l.verdict);
    QColor half = l.colour;
    half.setAlphaF(0.5f);
    cvdSetColour(_verdict, half);
    // A height that is not a positive number leaves the last fixed height in place.
    if (std::isfinite(height) && height > 0)
        setFixedHeight(int(std::lround(height)));
    update();
}

void CvdPanel::refreshFrom(const DepthMapScreen &screen, const DepthMapView &view) {
    const DepthMapSettings &s = screen.settings();
    if (!s.showCvd)
        return;
    setInputs(screen._engine().cvdHistory(), view, s.cvdHeight, screen.chartWidth());
}

QRectF CvdPanel::chartRect() const {
    // A strip 600 px wide has 536 px left of the axis gap. With a plot width of 700 the times are
    // still spread over 700, so a moment keeps the x it has in the heat map.
    double w = std::max(0.0, width() - axisGap);
    if (_plotWidth > 0)
        w = std::min(w, _plotWidth);
    return QRectF(0, labelHeight, w, std::max(0, height() - labelHeight));
}

double CvdPanel::timeScaleWidth() const {
    return _plotWidth > 0 ? _plotWidth : chartRect().width();
}

void CvdPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), OrvantaTheme::heatPanelGround);
    p.fillRect(QRectF(0, 0, width(), 1), OrvantaTheme::heatPanelBorder);
    const QRectF area = chartRect();
    // A strip no wider than the axis gap or no higher than its label row shows just ground and
    // border.
    if (area.isEmpty())
        return;
    // CvdPainter draws from (0, 0), so the origin moves below the label row.
    p.translate(area.topLeft());
    p.setClipRect(QRectF(QPointF(0, 0), area.size()));
    CvdPainter(*_history, _view).paint(p, QSizeF(timeScaleWidth(), area.height()));
}

} // namespace depth_map
