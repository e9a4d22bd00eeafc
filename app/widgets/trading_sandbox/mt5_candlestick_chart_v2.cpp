/*
 * Shows a window of bars with a price range over one candle list, moves both by gestures, and
 * paints them as two cached layers. Mouse, wheel, keys and touch run through a start, a change and
 * an end step that replace the viewport. The chart state is then derived from the viewport, so the
 * viewport must be set first, and stateChanged() requests the repaint. Viewport and chart state
 * exist together or not at all: an empty candle list drops both.
 */
#include "widgets/trading_sandbox/mt5_candlestick_chart_v2.h"

#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/trading_sandbox/chart_geometry.h"

#include <QApplication>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace trading_sandbox {

namespace cg = chart_geometry;

// The trade-levels layer: takes no pointer input, so presses reach the candle layer below.
class ChartOverlayLayer final : public QWidget {
public:
    explicit ChartOverlayLayer(MT5CandlestickChartV2 *chart) : QWidget(chart), _chart(chart) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setStyleSheet(QStringLiteral("background: transparent;")); // whatever the window's sheet says
    }

protected:
    void paintEvent(QPaintEvent *) override {
        std::optional<TradeLevelsOverlay> next = _chart->levelsOverlay();
        if (!next) {
            _painted.reset();
            return;
        }
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * ratio).toSize();
        // The size is compared in device pixels, so a move to a screen with another pixel ratio
        // redraws the image even though the widget's own size is the same.
        if (!_painted || _image.size() != pixels || next->shouldRepaint(*_painted)) {
            _image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            _image.setDevicePixelRatio(ratio);
            _image.fill(Qt::transparent);
            QPainter layer(&_image);
            next->paint(layer, QSizeF(size()));
            _painted = std::move(next);
        }
        QPainter painter(this);
        painter.drawImage(QPointF(0, 0), _image);
    }

private:
    MT5CandlestickChartV2 *_chart;
    std::optional<TradeLevelsOverlay> _painted;
    QImage _image;
};

// The 90-wide strip at the right edge that takes vertical drags for the price scale.
class ChartPriceStrip final : public QWidget {
public:
    explicit ChartPriceStrip(MT5CandlestickChartV2 *chart) : QWidget(chart), _chart(chart) {
        setCursor(Qt::SizeVerCursor);
        setAttribute(Qt::WA_NoSystemBackground);
        setStyleSheet(QStringLiteral("background: transparent;")); // the price labels show through
    }

protected:
    // Qt keeps sending moves to the widget that was pressed, so a drag may leave the strip and
    // still scale. The accepted press does not reach the chart, so it begins no pan.
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton)
            _chart->priceAxisDragStart(event->position());
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        if (event->buttons() & Qt::LeftButton)
            _chart->priceAxisDrag(event->position());
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton)
            _chart->priceAxisDragEnd();
    }

private:
    MT5CandlestickChartV2 *_chart;
};

MT5CandlestickChartV2::MT5CandlestickChartV2(Inputs inputs, QWidget *parent)
    : QWidget(parent), _inputs(std::move(inputs)) {
    // Qt does not erase the background first, so paintEvent must cover the whole box: it draws
    // either a full black fill or the opaque candle image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::StrongFocus);
    grabGesture(Qt::PinchGesture);

    // Creation order is stacking order: levels over candles, then the price strip, then the
    // button. The overlay and button must also exist before stateChanged() below, which uses both
    // without a null check.
    _overlay = new ChartOverlayLayer(this);
    _priceStrip = new ChartPriceStrip(this);
    _goToNewest = new QToolButton(this);
    _goToNewest->setIcon(Icons::icon(QStringLiteral("arrow_forward"), OrvantaTheme::textPrimary));
    _goToNewest->setIconSize(QSize(18, 18));
    _goToNewest->setFixedSize(32, 28);
    _goToNewest->setCursor(Qt::PointingHandCursor);
    _goToNewest->setStyleSheet(
        OrvantaTheme::css(QStringLiteral("QToolButton { background: @sandboxBlue/0.8; border: 1px solid "
                                         "@textPrimary/0.2; border-radius: 4px; }")));
    connect(_goToNewest, &QToolButton::clicked, this, &MT5CandlestickChartV2::scrollToLastCandle);
    _goToNewest->hide();

    initializeChartState();
    stateChanged();
}

MT5CandlestickChartV2::~MT5CandlestickChartV2() = default;

QWidget *MT5CandlestickChartV2::priceStrip() const {
    return _priceStrip;
}

void MT5CandlestickChartV2::setInputs(Inputs next) {
    const Inputs previous = std::exchange(_inputs, std::move(next));
    const qsizetype before = previous.candles.size();
    const qsizetype count = _inputs.candles.size();
    // Bar indices and prices of another symbol or timeframe mean nothing in the new list, so the
    // view starts again at its newest bar.
    if (_inputs.timeframe != previous.timeframe || _inputs.symbol != previous.symbol) {
        initializeChartState();
        stateChanged();
        return;
    }
    // A list held at its limit keeps its count when a new bar begins; a newer last bar is a new
    // candle all the same, or live bars would run off the right edge unpainted.
    const bool newerLastBar =
        count > 0 && count == before &&
        _inputs.candles.constLast().openTime.toDateTime() > previous.candles.constLast().openTime.toDateTime();
    if (count > before || newerLastBar) {
        if (!_viewport) {
            initializeChartState();
            stateChanged();
            return;
        }
        // While following, the right edge moves to the new last index. Otherwise the index stays:
        // with bar 60 at the right, appending to a list of 100 leaves the same bars on screen.
        if (_viewport->autoScroll)
            _viewport = _viewport->copyWith(int(count) - 1).clamp(int(count));
        updateChartStateFromViewport();
    } else if (count < before) {
        // The old right index may lie past the end of a shorter list, so the view is built anew
        // instead of shifted.
        initializeChartState();
        stateChanged();
        return;
    }
    // Also reached when the count is unchanged, so a new current price or a changed last candle
    // refits the price range while the time axis stays.
    if (_chartState && _chartState->autoScaleY)
        updateYDomainFromVisibleCandles();
    stateChanged();
}

// The span points into _inputs.candles and copies nothing, so it must not be kept across
// setInputs(). The empty check is needed because getVisibleIndices() gives (0, 0) for no candles,
// which would make a span of one bar.
std::span<const Candle> MT5CandlestickChartV2::visibleCandles() const {
    const int count = int(_inputs.candles.size());
    if (!_viewport || count == 0)
        return {};
    const auto [left, right] = _viewport->getVisibleIndices(count);
    return std::span<const Candle>(_inputs.candles.constData() + left, size_t(right - left + 1));
}

// The price axis is tested first and so owns the bottom right corner. In a box 600 high the time
// band begins at y 530 and ends bottomMargin above the lower edge; what lies below it counts as
// candles.
MT5CandlestickChartV2::ChartZone MT5CandlestickChartV2::chartZone(QPointF position, QSizeF box) {
    if (position.x() >= box.width() - cg::priceStripWidth)
        return ChartZone::priceAxisArea;
    if (position.y() >= box.height() - 70 && position.y() <= box.height() - cg::bottomMargin)
        return ChartZone::timeAxisArea;
    return ChartZone::candlesArea;
}

QList<double> MT5CandlestickChartV2::allLevels(const QList<Position> &positions, const QString &symbol) {
    QList<double> levels;
    for (const Position &position : positions) {
        if (position.symbol != symbol)
            continue;
        levels.append(position.entryPrice);
        if (position.slPrice)
            levels.append(*position.slPrice);
        if (position.tpPrice)
            levels.append(*position.tpPrice);
    }
    return levels;
}

QList<double> MT5CandlestickChartV2::nearLevels(const QList<Position> &positions, const QString &symbol, double low,
                                                double high) {
    // For bars between 100 and 200 the margin is 5, so prices from 95 to 205 are accepted, both
    // ends included.
    const double margin = (high - low) * 0.05;
    const auto inside = [&](double price) {
        return price >= low - margin && price <= high + margin;
    };
    QList<double> levels;
    for (const Position &position : positions) {
        // An entry outside the band drops the whole position, even if its stop-loss or take-profit
        // lies inside.
        if (position.symbol != symbol || !inside(position.entryPrice))
            continue;
        levels.append(position.entryPrice);
        if (position.slPrice && inside(*position.slPrice))
            levels.append(*position.slPrice);
        if (position.tpPrice && inside(*position.tpPrice))
            levels.append(*position.tpPrice);
    }
    return levels;
}

QList<Position> MT5CandlestickChartV2::symbolPositions() const {
    QList<Position> mine;
    for (const Position &position : _inputs.positions)
        if (position.symbol == _inputs.symbol)
            mine.append(position);
    return mine;
}

std::optional<std::pair<double, double>> MT5CandlestickChartV2::visibleLowHigh() const {
    const std::span<const Candle> visible = visibleCandles();
    if (visible.empty())
        return std::nullopt;
    double low = visible.front().low;
    double high = visible.front().high;
    for (const Candle &candle : visible) {
        low = std::min(low, candle.low);
        high = std::max(high, candle.high);
    }
    return std::pair{low, high};
}

void MT5CandlestickChartV2::initializeChartState() {
    const int count = int(_inputs.candles.size());
    if (count == 0) {
        _viewport.reset();
        _chartState.reset();
        _isInitialized = false;
        return;
    }
    // The viewport comes before the chart state, which reads its time range and visible bars from
    // it.
    _viewport = LogicalViewport::createInitial(count).clamp(count);
    updateChartStateFromViewport();
    _isInitialized = true;
}

// Builds a new chart state with both axes computed from the viewport and the candles; autoScaleY
// is the one value carried over from the previous state, and it starts as true.
void MT5CandlestickChartV2::updateChartStateFromViewport() {
    const int count = int(_inputs.candles.size());
    if (!_viewport || count == 0)
        return;
    const std::span<const Candle> all(_inputs.candles.constData(), size_t(count));
    const auto [start, end] = _viewport->calculateXDomain(all, _inputs.timeframe);
    const std::span<const Candle> visible = visibleCandles();
    const auto lowHigh = visibleLowHigh();
    // While following, the symbol's levels widen the range however far off they are. Away from the
    // newest bar only near ones count, so a distant order does not flatten older candles.
    const QList<double> levels = _viewport->autoScroll || !lowHigh
                                     ? allLevels(_inputs.positions, _inputs.symbol)
                                     : nearLevels(_inputs.positions, _inputs.symbol, lowHigh->first, lowHigh->second);
    // The first state is fitted to the whole list, as are views of fewer than 10 bars, such as
    // right index 5, which shows bars 0 to 5. The size test skips this when everything is visible
    // already.
    const bool wholeHistory = (!_chartState || visible.size() < 10) && size_t(count) > visible.size();
    const auto [min, max] = ChartInteractionState::calculateYDomainFromCandles(
        wholeHistory ? all : visible, _inputs.symbol, _inputs.currentPrice, levels);
    _chartState = ChartInteractionState{start,
                                        end,
                                        min,
                                        max,
                                        _viewport->autoScroll,
                                        _chartState ? _chartState->autoScaleY : true,
                                        _viewport->barsPerScreen};
}

// Refits the price range alone and keeps the time range and flags. Callers check autoScaleY
// themselves; this method does not.
void MT5CandlestickChartV2::updateYDomainFromVisibleCandles() {
    const int count = int(_inputs.candles.size());
    const std::span<const Candle> visible = visibleCandles();
    if (!_viewport || !_chartState || count == 0 || visible.empty())
        return;
    // Dereferencing is allowed here because the check above has ruled out an empty view, the one
    // case that gives no value.
    const auto [low, high] = *visibleLowHigh();
    const QList<double> levels = _viewport->autoScroll ? allLevels(_inputs.positions, _inputs.symbol)
                                                       : nearLevels(_inputs.positions, _inputs.symbol, low, high);
    std::span<const Candle> fit = visible;
    // Under 5 visible bars say too little about the range, so the newest 100 are used, wherever
    // the view is: of 250 candles, indices 150 to 249. A shorter list is used whole.
    if (visible.size() < 5 && size_t(count) > visible.size()) {
        const int last = std::min(count, 100);
        fit = std::span<const Candle>(_inputs.candles.constData() + (count - last), size_t(last));
    }
    const auto [min, max] =
        ChartInteractionState::calculateYDomainFromCandles(fit, _inputs.symbol, _inputs.currentPrice, levels);
    _chartState = _chartState->copyWith(min, max).clampYDomain(_inputs.symbol);
}

// Calling an empty std::function throws, hence the test. Callers notify last, after
// stateChanged(), so an owner that answers with setInputs() meets a finished state.
void MT5CandlestickChartV2::notifyAutoScrollOff() {
    if (_inputs.onAutoScrollChanged)
        _inputs.onAutoScrollChanged();
}

// Begins a gesture by storing the bar count, whose presence also tells scaleUpdate() that a
// gesture is running. Outside the price axis it stops following at once, so a new bar cannot move
// the chart under the pointer.
void MT5CandlestickChartV2::scaleStart(QPointF focal) {
    if (width() <= 0 || height() <= 0 || _inputs.candles.isEmpty() || !_viewport)
        return;
    const ChartZone zone = chartZone(focal, QSizeF(size()));
    _scaleStartBars = _viewport->barsPerScreen;
    _lastFocalPoint = focal;
    if (zone != ChartZone::priceAxisArea && _viewport->autoScroll) {
        _viewport = _viewport->copyWith({}, {}, false);
        updateChartStateFromViewport();
        stateChanged();
        notifyAutoScrollOff();
    }
}

void MT5CandlestickChartV2::scaleUpdate(QPointF focal, double factor) {
    if (width() <= 0 || height() <= 0 || _inputs.candles.isEmpty() || !_chartState || !_scaleStartBars)
        return;
    // A factor within 2 % of 1 counts as a drag, so slight finger spread does not zoom. Mouse
    // drags pass exactly 1.
    const bool steady = factor >= 0.98 && factor <= 1.02;
    const double dx = _lastFocalPoint ? focal.x() - _lastFocalPoint->x() : 0;
    // The zone is looked up at each step, so a drag that wanders from the candles into the time
    // band turns from panning to zooming.
    switch (chartZone(focal, QSizeF(size()))) {
    case ChartZone::candlesArea:
        // Moves of a pixel or less are skipped without touching the last focal point, so a slow
        // drag adds up until it counts.
        if (steady && _lastFocalPoint && std::abs(dx) > 1)
            handlePanX(focal, dx);
        break;
    case ChartZone::timeAxisArea:
        if (!steady || (_lastFocalPoint && std::abs(dx) > 5))
            handleZoomX(focal, factor, steady, dx);
        break;
    case ChartZone::priceAxisArea:
        break;
    }
}

// Clearing the stored bar count makes further scaleUpdate() calls do nothing until the next
// scaleStart(). A second call changes nothing.
void MT5CandlestickChartV2::scaleEnd() {
    _scaleStartBars.reset();
    _lastFocalPoint.reset();
}

void MT5CandlestickChartV2::handlePanX(QPointF focal, double dx) {
    if (!_viewport || !_lastFocalPoint || std::abs(dx) < 0.5)
        return;
    const int count = int(_inputs.candles.size());
    // Dragging right brings in older bars, hence the minus. At 800 wide with 50 bars a bar takes
    // 16 pixels: 32 pixels to the right give -2, and the first step comes at 8.
    const int bars = int(std::round(-dx * _viewport->barsPerScreen / width()));
    if (bars == 0)
        return; // the focal point stays, so small moves add up
    const bool wentOff = _viewport->autoScroll;
    LogicalViewport next = _viewport->copyWith(_viewport->rightBarIndex + bars, {}, false).clamp(count);
    // Reaching the newest bar by hand switches following on again.
    if (next.rightBarIndex == count - 1)
        next.autoScroll = true;
    _viewport = next;
    updateChartStateFromViewport();
    _lastFocalPoint = focal;
    if (!_chartState || _chartState->autoScaleY)
        updateYDomainFromVisibleCandles();
    stateChanged();
    if (wentOff)
        notifyAutoScrollOff();
}

void MT5CandlestickChartV2::handleZoomX(QPointF focal, double factor, bool steady, double dx) {
    if (!_viewport || !_scaleStartBars)
        return;
    const int count = int(_inputs.candles.size());
    // A drag changes the present count by two bars per pixel, fewer to the right: 10 pixels turn
    // 50 into 30. A pinch divides instead: 50 at factor 1.25 gives 40.
    int bars = steady ? _viewport->barsPerScreen - int(std::round(dx * 2)) : int(std::round(*_scaleStartBars / factor));
    bars = std::clamp(bars, LogicalViewport::minBars, LogicalViewport::maxBars);
    // At the limits of 20 and 300 a further zoom the same way ends here and leaves the state as it
    // was.
    if (bars == _viewport->barsPerScreen)
        return;
    // The middle bar stays in place. With 200 candles and bars 150 to 199 the centre is 174.5; 40
    // bars then give left 155 and right 194. The lower bound keeps the window filled from bar 0,
    // and its min() keeps the bounds in order for lists shorter than the window.
    const double centre = _viewport->getCenterIndex(count);
    const int left = int(std::round(centre - (bars - 1) / 2.0));
    const int right = std::clamp(left + bars - 1, std::min(count - 1, bars - 1), count - 1);
    LogicalViewport next = _viewport->copyWith(right, bars).clamp(count);
    bool wentOff = false;
    // Zooming in around the centre can move the newest bar off screen, which ends following; a
    // window that still ends at the newest bar follows it.
    if (next.rightBarIndex < count - 1) {
        wentOff = next.autoScroll;
        next.autoScroll = false;
    } else {
        next.autoScroll = true;
    }
    _viewport = next;
    updateChartStateFromViewport();
    if (!_chartState || _chartState->autoScaleY)
        updateYDomainFromVisibleCandles();
    _scaleStartBars = bars;
    if (_lastFocalPoint)
        _lastFocalPoint = focal;
    stateChanged();
    if (wentOff)
        notifyAutoScrollOff();
}

void MT5CandlestickChartV2::priceAxisDragStart(QPointF position) {
    if (!_chartState)
        return;
    // The range at the press is the base for the whole drag. Automatic scaling goes off now so
    // that incoming prices do not refit the axis during the drag; the range itself is unchanged,
    // so no repaint is asked for.
    _priceDragStart = position;
    _priceDragStartRange = _chartState->yDomainMax - _chartState->yDomainMin;
    if (_chartState->autoScaleY)
        _chartState = _chartState->copyWith({}, {}, false);
}

void MT5CandlestickChartV2::priceAxisDrag(QPointF position) {
    const double plotHeight = height() - cg::topMargin - cg::bottomMargin;
    if (!_chartState || !_priceDragStart || !_priceDragStartRange || height() <= 0 || plotHeight <= 0)
        return;
    // Measured from the press, not from the last move, so steps do not compound. On a plot 600
    // high, 100 pixels down give 0.75 and turn a span of 40 into 30; upward drags widen it.
    const double factor = std::clamp(1 - (position.y() - _priceDragStart->y()) / plotHeight * 1.5, 0.1, 5.0);
    const double span = *_priceDragStartRange * factor;
    // Too small a span keeps the last range. Passed on, it would make clampYDomain() jump to the
    // symbol's fallback range.
    if (span < ChartInteractionState::getMinRange(_inputs.symbol))
        return;
    const double centre = (_chartState->yDomainMin + _chartState->yDomainMax) / 2;
    _chartState = _chartState->copyWith(centre - span / 2, centre + span / 2, false).clampYDomain(_inputs.symbol);
    stateChanged();
}

void MT5CandlestickChartV2::priceAxisDragEnd() {
    _priceDragStart.reset();
    _priceDragStartRange.reset();
}

void MT5CandlestickChartV2::resetYScale() {
    if (!_chartState)
        return;
    // The flag has to be set explicitly, since the refit below changes only the two prices.
    _chartState = _chartState->copyWith({}, {}, true);
    updateYDomainFromVisibleCandles();
    stateChanged();
}

void MT5CandlestickChartV2::scrollToLastCandle() {
    const int count = int(_inputs.candles.size());
    if (count == 0 || !_viewport)
        return;
    // The zoom is kept. The owner is not called, as its callback reports only that following went
    // off.
    _viewport = _viewport->copyWith(count - 1, {}, true).clamp(count);
    updateChartStateFromViewport();
    stateChanged();
}

std::optional<MT5CandlestickPainterV2> MT5CandlestickChartV2::candlePainter() const {
    if (!_isInitialized || !_chartState || _inputs.candles.isEmpty())
        return std::nullopt;
    const std::span<const Candle> visible = visibleCandles();
    // The visible candles are copied because the painter is stored in _paintedCandles and compared
    // later, when setInputs() may have replaced the list.
    return MT5CandlestickPainterV2(QList<Candle>(visible.begin(), visible.end()), _inputs.symbol, _inputs.timeframe,
                                   _inputs.description, _chartState->xDomainStart, _chartState->xDomainEnd,
                                   _chartState->yDomainMin, _chartState->yDomainMax);
}

std::optional<TradeLevelsOverlay> MT5CandlestickChartV2::levelsOverlay() const {
    if (!_isInitialized || !_chartState || _inputs.candles.isEmpty())
        return std::nullopt;
    // The maximum goes before the minimum here, the reverse of candlePainter(). Both are doubles,
    // so the compiler would not notice a swap.
    return TradeLevelsOverlay(_inputs.currentPrice, symbolPositions(), _inputs.symbol, cg::plotHeight(height()),
                              _chartState->yDomainMax, _chartState->yDomainMin);
}

// Must follow each change of state that should be seen. The overlay is a widget of its own and
// gets its own update; Qt merges repeated requests into one paint.
void MT5CandlestickChartV2::stateChanged() {
    _goToNewest->setVisible(_chartState && !_chartState->autoScroll);
    _overlay->update();
    update();
}

void MT5CandlestickChartV2::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _overlay->setGeometry(rect());
    // The strip spans the plot between the margins; a box lower than both margins together gives
    // height 0 instead of a negative one.
    _priceStrip->setGeometry(int(width() - cg::priceStripWidth), int(cg::topMargin), int(cg::priceStripWidth),
                             std::max(0, int(height() - cg::topMargin - cg::bottomMargin)));
    _goToNewest->move(width() - _goToNewest->width() - 8, 8);
    _goToNewest->raise();
}

void MT5CandlestickChartV2::paintEvent(QPaintEvent *) {
    if (width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    std::optional<MT5CandlestickPainterV2> next = candlePainter();
    if (!next) {
        // Forgetting the painted layer makes the next candles draw afresh instead of being
        // compared with those from before the gap.
        _paintedCandles.reset();
        painter.fillRect(rect(), Qt::black);
        painter.setPen(OrvantaTheme::sessionClosedGrey);
        // A fixed text of the chart screen, the same in both languages.
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Ładowanie danych..."));
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // Mere repaints, such as one caused by the overlay above, reuse the image; candles are drawn
    // again only for a new pixel size or when the painter reports a difference.
    if (!_paintedCandles || _candleImage.size() != pixels || next->shouldRepaint(*_paintedCandles)) {
        _candleImage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        _candleImage.setDevicePixelRatio(ratio);
        _candleImage.fill(Qt::black); // an empty painting leaves the box black
        QPainter layer(&_candleImage);
        next->paint(layer, QSizeF(size()));
        _paintedCandles = std::move(next);
    }
    painter.drawImage(QPointF(0, 0), _candleImage);
}

void MT5CandlestickChartV2::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    // A press is only remembered. Starting the gesture here would let a plain click switch
    // following off.
    _pressPoint = event->position();
    _mouseScaling = false;
}

void MT5CandlestickChartV2::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton) || !_pressPoint)
        return;
    if (!_mouseScaling) {
        if ((event->position() - *_pressPoint).manhattanLength() < QApplication::startDragDistance())
            return;
        _mouseScaling = true;
        // Starts at the press point, not the present one, so the distance covered before the
        // threshold counts towards the pan.
        scaleStart(*_pressPoint);
    }
    scaleUpdate(event->position(), 1);
}

void MT5CandlestickChartV2::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (_mouseScaling)
        scaleEnd();
    _mouseScaling = false;
    _pressPoint.reset();
}

void MT5CandlestickChartV2::mouseDoubleClickEvent(QMouseEvent *event) {
    // Qt sends the second press as this event and the first release has cleared _pressPoint, so
    // holding and moving after a double click does not pan.
    if (event->button() == Qt::LeftButton)
        resetYScale();
}

void MT5CandlestickChartV2::wheelEvent(QWheelEvent *event) {
    const int notch = event->angleDelta().y();
    // The wheel is a mouse's pinch, over the whole plot rather than only the band over the time
    // labels where a drag zooms: a notch of 120 zooms by a quarter, keeping the centre bar; a
    // touchpad's smaller steps zoom in proportion.
    if (notch == 0 || chartZone(event->position(), QSizeF(size())) == ChartZone::priceAxisArea) {
        // An ignored event goes on to the parent, so a surrounding scroll area can still use it.
        // Purely horizontal scrolling has a notch of 0 and ends here too.
        event->ignore();
        return;
    }
    scaleStart(event->position());
    // Calls handleZoomX() directly because scaleUpdate() zooms only in the time band. A full notch
    // turns 50 bars into 40, a step of 30 into 47. The stored count is missing if scaleStart()
    // refused, for example without candles.
    if (_scaleStartBars)
        handleZoomX(event->position(), std::pow(1.25, notch / 120.0), false, 0);
    scaleEnd();
    event->accept();
}

void MT5CandlestickChartV2::keyPressEvent(QKeyEvent *event) {
    if (!_viewport || width() <= 0 || height() <= 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The keys play the same gestures as the pointer: a drag of one bar's width over the plot,
    // a one-step pinch over the time axis.
    const QPointF plotCentre(cg::plotWidth(width()) / 2, cg::topMargin + cg::plotHeight(height()) / 2);
    // 50 above the lower edge is meant to fall in the band that chartZone() calls the time axis;
    // change the two together, or the zoom keys stop zooming.
    const QPointF timeAxis(cg::plotWidth(width()) / 2, height() - 50.0);
    // The same width-to-bars ratio as in handlePanX(), so the move rounds to exactly one bar: 800
    // wide with 50 bars gives 16 pixels.
    const double oneBar = double(width()) / _viewport->barsPerScreen;
    const auto drag = [&](double dx) {
        scaleStart(plotCentre);
        scaleUpdate(plotCentre + QPointF(dx, 0), 1);
        scaleEnd();
    };
    const auto pinch = [&](double factor) {
        scaleStart(timeAxis);
        scaleUpdate(timeAxis, factor);
        scaleEnd();
    };
    switch (event->key()) {
    case Qt::Key_Left:
        drag(oneBar); // older bars come in from the left
        break;
    case Qt::Key_Right:
        drag(-oneBar);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // The two factors are inverses, so the keys undo each other away from the limits: 50 bars
        // become 40, and 40 / 0.8 is 50 again.
        pinch(1.25);
        break;
    case Qt::Key_Minus:
        pinch(0.8);
        break;
    case Qt::Key_End:
        scrollToLastCandle();
        break;
    default:
        // The base class ignores keys it has no use for, which lets the parent handle them.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool MT5CandlestickChartV2::event(QEvent *event) {
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            _nativePinching = false;
            return true;
        case Qt::ZoomNativeGesture:
            // The gesture starts at the first zoom step, not at the begin event, which also
            // precedes other gestures such as rotation; those must not switch following off.
            if (!_nativePinching) {
                _nativePinching = true;
                _nativePinchFactor = 1;
                scaleStart(gesture->position());
            }
            // Each event carries only its own change, while scaleUpdate() takes a total: two steps
            // of 0.1 make 1.21.
            _nativePinchFactor *= 1 + gesture->value();
            scaleUpdate(gesture->position(), _nativePinchFactor);
            return true;
        case Qt::EndNativeGesture:
            if (_nativePinching)
                scaleEnd();
            _nativePinching = false;
            return true;
        default:
            break;
        }
    } else if (event->type() == QEvent::Gesture) {
        auto *gestures = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
            // Qt gives the pinch centre in screen coordinates, but zones are judged in the chart's
            // own.
            const QPointF focal = mapFromGlobal(pinch->centerPoint());
            switch (pinch->state()) {
            case Qt::GestureStarted:
                scaleStart(focal);
                break;
            case Qt::GestureUpdated:
                scaleUpdate(focal, pinch->totalScaleFactor());
                break;
            // Finished and cancelled pinches both end here, so no gesture stays open.
            default:
                scaleEnd();
                break;
            }
            gestures->accept(pinch);
            return true;
        }
    }
    return QWidget::event(event);
}

} // namespace trading_sandbox
