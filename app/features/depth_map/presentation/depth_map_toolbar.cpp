/*
 * Lays out the controls above the chart in one sideways scrolling row: instruments, timeframes,
 * layer and panel toggles, action icons, and the price, spread and zoom figures. Controls hold no
 * settings of their own; a click calls an operation of the screen with the state read at that
 * moment. The lit state and the figures come back through refreshFrom, which reads the screen, its
 * frame and the active engine. Toggles, their tooltips and the no-room flags share the index of
 * the table in toggleSpecs, so these lists have to stay in step.
 */
#include "features/depth_map/presentation/depth_map_toolbar.h"

#include "features/depth_map/domain/orderflow_engine.h"
#include "features/journal/journal_widgets.h"
#include "l10n/s.h"
#include "ui/icons.h"

#include "utils/fixed_decimals.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace depth_map {

namespace {

// The heat-map's labels are short English abbreviations in both app languages.
using Changes = DepthMapSettings::Changes;

constexpr quint32 toolbarGround = 0xFF060A12;
const QColor iconBright = QColor::fromRgba(0xFF00CCFF);
const QColor iconDim = QColor::fromRgba(0x66FFFFFF);

QWidget *toolbarDivider(QWidget *parent) {
    auto *line = new QWidget(parent);
    line->setFixedSize(1, 18);
    line->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 20);"));
    return line;
}

// Plain text format keeps Qt from guessing that a text is rich text and reading parts of it as
// markup.
QLabel *toolbarText(const QString &objectName, const QString &sheet, QWidget *parent, const QString &text = {}) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(sheet);
    return label;
}

} // namespace

// The second argument is the visible text of a chip or toggle but the name of the pixmap for an
// icon, which is why an icon sets no text. The closing restyle gives the control its inactive look
// before the first refresh.
DepthMapToolbarControl::DepthMapToolbarControl(Kind kind, const QString &labelOrIcon, std::function<void()> onTap,
                                               QWidget *parent)
    : QLabel(parent), _kind(kind), _name(labelOrIcon), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    if (kind != Kind::icon)
        setText(labelOrIcon);
    restyle();
}

// Refreshes call this for every control, mostly with an unchanged state. Returning early avoids
// parsing a style sheet and drawing an icon again each time.
void DepthMapToolbarControl::setActive(bool active) {
    if (_styled && active == _active)
        return;
    _active = active;
    restyle();
}

void DepthMapToolbarControl::restyle() {
    _styled = true;
    // Publishes the state as a dynamic property; the sheets below do not select on it but are
    // chosen by _active directly.
    setProperty("active", _active);
    switch (_kind) {
    case Kind::chip:
        setStyleSheet(_active
                          ? QStringLiteral("QLabel { background: rgba(0, 170, 255, 46); border: 1px solid "
                                           "rgba(0, 170, 255, 153); border-radius: 3px; color: #FFFFFF;"
                                           " font-size: 9px; font-weight: 600; padding: 2px 7px; }")
                          : QStringLiteral("QLabel { background: transparent; border: 1px solid "
                                           "rgba(255, 255, 255, 20); border-radius: 3px; color: rgba(255, "
                                           "255, 255, 102); font-size: 9px; font-weight: 400; padding: 2px 7px; }"));
        break;
    case Kind::toggle:
        setStyleSheet(_active ? QStringLiteral("QLabel { background: rgba(0, 170, 255, 38); border: none;"
                                               " border-radius: 3px; color: #E6F4FF; font-size: 8px;"
                                               " font-weight: 600; padding: 3px 5px; }")
                              : QStringLiteral("QLabel { background: transparent; border: none; border-radius:"
                                               " 3px; color: rgba(255, 255, 255, 77); font-size: 8px;"
                                               " font-weight: 600; padding: 3px 5px; }"));
        break;
    case Kind::icon:
        setFixedSize(22, 22);
        setStyleSheet(_active ? QStringLiteral("QLabel { background: rgba(0, 170, 255, 38); border-radius: 3px; }")
                              : QStringLiteral("QLabel { background: transparent; border-radius: 3px; }"));
        // A pixmap can't be recoloured by the sheet, so it is drawn anew in the bright or dim
        // colour, 12 px inside the 22 px box and at the pixel ratio the widget has now.
        setPixmap(Icons::pixmap(_name, 12, _active ? iconBright : iconDim, devicePixelRatioF()));
        break;
    }
}

// A click counts on release of the left button inside the control, so dragging off before letting
// go cancels it. The event is accepted in either case and does not travel on to the parent.
void DepthMapToolbarControl::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

// One table drives creation, click handling, lighting and tooltips. Each entry joins a label, the
// setting it reads, the optional it writes and the method that supplies the translated tip. Built
// once on first use, and its order is the order on the toolbar.
const std::vector<DepthMapToolbar::ToggleSpec> &DepthMapToolbar::toggleSpecs() {
    static const std::vector<ToggleSpec> specs{
        {"HM", &DepthMapSettings::showHeatmap, &Changes::showHeatmap, &S::heatmapTipHeatmap},
        {"BBO", &DepthMapSettings::showBbo, &Changes::showBbo, &S::heatmapTipBbo},
        {"CD", &DepthMapSettings::showCandles, &Changes::showCandles, &S::heatmapTipCandles},
        {"TR", &DepthMapSettings::showTrades, &Changes::showTrades, &S::heatmapTipTrades},
        {"VB", &DepthMapSettings::showVolumeBars, &Changes::showVolumeBars, &S::heatmapTipVolumeBars},
        {"FP", &DepthMapSettings::showFootprint, &Changes::showFootprint, &S::heatmapTipFootprint},
        {"DOM", &DepthMapSettings::showDom, &Changes::showDom, &S::heatmapTipDom},
        {"CVD", &DepthMapSettings::showCvd, &Changes::showCvd, &S::heatmapTipCvd},
        {"VP", &DepthMapSettings::showVolumeProfile, &Changes::showVolumeProfile, &S::heatmapTipVolumeProfile},
        {"LW", &DepthMapSettings::showLiquidityWalls, &Changes::showLiquidityWalls, &S::heatmapTipLiquidityWalls},
        // After a divider:
        {"TRD", &DepthMapSettings::showTradingPanel, &Changes::showTradingPanel, &S::heatmapTipTradingPanel},
        {"CVG", &DepthMapSettings::showCvdGauge, &Changes::showCvdGauge, &S::heatmapTipCvdGauge},
        {"AI", &DepthMapSettings::showAiPanel, &Changes::showAiPanel, &S::heatmapTipInsights},
    };
    return specs;
}

// Builds the whole row once; later refreshes only change states and texts. The screen is kept by
// reference and captured by the click handlers, so it must outlive the toolbar's use of them.
DepthMapToolbar::DepthMapToolbar(DepthMapScreen &screen, QWidget *parent) : QWidget(parent), _screen(screen) {
    setObjectName(QStringLiteral("depth_map_toolbar"));
    setFixedHeight(36);
    // On a narrow window the row scrolls sideways (the wheel too) instead of widening the screen
    // past the window, which would cut off the panels at the right.
    auto *fill = new QHBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("depth_map_toolbar_scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    // Lets the row grow to the full width, which the stretch before the figures needs, while a row
    // wider than the viewport keeps its minimum width and scrolls.
    _scroll->setWidgetResizable(true);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->horizontalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:horizontal { height: 4px; background: transparent; border: none; }"
                       "QScrollBar::handle:horizontal { background: rgba(255, 255, 255, 46); border-radius: 2px;"
                       " min-width: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; }"));
    _scroll->viewport()->setAutoFillBackground(false);
    // Wheel events over the row arrive at the viewport, so they are caught there and handled in
    // eventFilter.
    _scroll->viewport()->installEventFilter(this);
    // Created without a parent because setWidget hands it over to the scroll area.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("depth_map_toolbar_row"));
    content->setAutoFillBackground(false);
    _scroll->setWidget(content);
    fill->addWidget(_scroll);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    using Kind = DepthMapToolbarControl::Kind;
    DepthMapScreen *s = &_screen;

    // refreshFrom expects the BTC chip at index 0 and the ETH chip at index 1.
    for (const QString &symbol : {DepthMapScreen::btcSymbol, DepthMapScreen::ethSymbol}) {
        // The first three letters serve as label and as end of the object name: "BTCUSDT" gives
        // "BTC" and "depth_map_chip_BTC".
        const QString label = symbol.left(3);
        if (!_instruments.empty())
            row->addSpacing(4);
        _instruments.push_back(
            add(Kind::chip, label, QStringLiteral("depth_map_chip_") + label, [s, symbol] { s->setSymbol(symbol); }));
        // add creates the control as a child of the toolbar; adding it to this layout moves it
        // under the scrolled content, as for the controls that follow.
        row->addWidget(_instruments.back());
    }
    row->addSpacing(8);
    row->addWidget(toolbarDivider(this));
    row->addSpacing(8);

    // The index is captured by value and passed to _setTimeframe, and refreshFrom compares the
    // same index with timeframeIndex, so the chips must keep the order of the timeframes table.
    for (int i = 0; i < int(DepthMapSettings::timeframes.size()); ++i) {
        const QString label = DepthMapSettings::timeframes[std::size_t(i)].label;
        if (i > 0)
            row->addSpacing(2);
        _timeframes.push_back(
            add(Kind::chip, label, QStringLiteral("depth_map_chip_") + label, [s, i] { s->_setTimeframe(i); }));
        row->addWidget(_timeframes.back());
    }
    row->addSpacing(8);
    row->addWidget(toolbarDivider(this));
    row->addSpacing(8);

    const auto &specs = toggleSpecs();
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const ToggleSpec spec = specs[i];
        // Entry 10, "TRD", is the first one after the divider noted in the table. This number has
        // to move along when entries are added or removed before it.
        if (i == 10) {
            row->addSpacing(6);
            row->addWidget(toolbarDivider(this));
            row->addSpacing(6);
        } else if (i > 0) {
            row->addSpacing(2);
        }
        const QString label = QString::fromLatin1(spec.label);
        // The negated value is worked out at the click, from the settings of that moment, and not
        // when the button is built. Only this toggle's optional is filled, and copyWith receives
        // it together with the old settings.
        _toggles.push_back(add(Kind::toggle, label, QStringLiteral("depth_map_toggle_") + label, [s, spec] {
            Changes changes;
            changes.*spec.change = !(s->settings().*spec.field);
            s->_updateSetting([changes](const DepthMapSettings &old) { return old.copyWith(changes); });
        }));
        row->addWidget(_toggles.back());
    }
    row->addSpacing(8);
    row->addWidget(toolbarDivider(this));
    row->addSpacing(8);

    int icons = 0;
    // Adds an icon button to the row, with a 3 px gap before every one but the first. The local
    // counter is used during construction only, so capturing it by reference is enough.
    const auto icon = [&](const char *name, std::function<void()> onTap) {
        const QString n = QString::fromLatin1(name);
        auto *button = add(Kind::icon, n, QStringLiteral("depth_map_icon_") + n, std::move(onTap));
        if (icons++ > 0)
            row->addSpacing(3);
        row->addWidget(button);
        return button;
    };
    // The crosshair is a plain setting, so it goes through _updateSetting like the toggles, while
    // the next four icons call operations of the screen.
    _crosshair = icon("center_focus_weak", [s] {
        Changes changes;
        changes.crosshairEnabled = !s->settings().crosshairEnabled;
        s->_updateSetting([changes](const DepthMapSettings &old) { return old.copyWith(changes); });
    });
    _settingsButton = icon("tune", [s] { s->setShowSettings(!s->showSettings()); });
    _centre = icon("gps_fixed", [s] { s->_centerPrice(); });
    _reset = icon("center_focus_strong", [s] { s->_resetView(); });
    _debugButton = icon("bug_report", [s] { s->setShowDebug(!s->showDebug()); });

    // Pushes the figures to the right edge while there is spare width; on a narrow window it
    // shrinks to nothing.
    row->addStretch(1);
    const QString caption = QStringLiteral("color: rgba(255, 255, 255, 77); font-size: 8px;");
    const QString figure = QStringLiteral("color: rgba(255, 255, 255, 220); font-size: 9px; font-weight: 600;") +
                           journal_ui::tabularFigures();
    row->addWidget(toolbarText(QStringLiteral("depth_map_price_label"), caption, this, QStringLiteral("P")));
    row->addSpacing(4);
    _price = toolbarText(QStringLiteral("depth_map_price"), figure, this);
    row->addWidget(_price);
    row->addSpacing(8);
    row->addWidget(toolbarText(QStringLiteral("depth_map_spread_label"), caption, this, QString::fromUtf8("\u0394")));
    row->addSpacing(4);
    _spread = toolbarText(QStringLiteral("depth_map_spread"), figure, this);
    row->addWidget(_spread);
    row->addSpacing(8);
    _badge = toolbarText(QStringLiteral("depth_map_zoom_badge"),
                         QStringLiteral("QLabel { background: rgba(0, 170, 255, 38); border-radius: 3px;"
                                        " color: #00AAFF; font-size: 8px; font-weight: 600; padding: 2px 5px; }") +
                             journal_ui::tabularFigures(),
                         this);
    row->addWidget(_badge);
    // Has to come last: it touches every toggle and icon button, and it also sizes _noRoom, which
    // refreshFrom indexes without a check.
    applyTooltips();
}

// Tells whether a toggle's layer or panel is really visible. A setting that is off decides at
// once; one that is on can still be overruled by a panel width of 0. With showDom on and
// widths.dom at 0 the result is false, while showHeatmap has no width to check and counts as
// shown.
bool DepthMapToolbar::isShown(const ToggleSpec &spec, const DepthMapSettings &settings,
                              const DepthMapPanelWidths &widths) {
    if (!(settings.*spec.field))
        return false;
    // Member pointers compare equal when they name the same field, so the entry is recognised by
    // its setting and not by its label or index.
    if (spec.field == &DepthMapSettings::showDom)
        return widths.dom > 0;
    if (spec.field == &DepthMapSettings::showVolumeProfile)
        return widths.profile > 0;
    if (spec.field == &DepthMapSettings::showTradingPanel)
        return widths.trading > 0;
    if (spec.field == &DepthMapSettings::showAiPanel)
        return widths.insights > 0;
    if (spec.field == &DepthMapSettings::showCvdGauge)
        return settings.showCvd; // the gauge stands in the delta strip
    return true;
}

// Writes the tips in the current language. Runs at construction, after a language change and when
// a no-room flag flips, so it must work from the stored flags and not from a view.
void DepthMapToolbar::applyTooltips() {
    const S &s = S::of(this);
    const auto &specs = toggleSpecs();
    // A panel switched on that gave way to the chart on a narrow window.
    const QString noRoom = s.isPolish() ? QStringLiteral("Zamknięty: przy tej szerokości okna brak miejsca obok wykresu")
                                        : QStringLiteral("Closed: no room beside the chart at this window width");
    // Adds flags set to false on the first call; later calls find the right size and leave the
    // flags as they are.
    _noRoom.resize(specs.size(), false);
    // A toggle whose panel found no room keeps its usual tip and gets the reason on a second line.
    for (std::size_t i = 0; i < specs.size(); ++i)
        _toggles[i]->setToolTip(_noRoom[i] ? (s.*specs[i].tip)() + u'\n' + noRoom : (s.*specs[i].tip)());
    _crosshair->setToolTip(s.heatmapTipCrosshair());
    _settingsButton->setToolTip(s.heatmapTipSettings());
    _centre->setToolTip(s.heatmapTipCentrePrice());
    _reset->setToolTip(s.heatmapTipResetView());
    _debugButton->setToolTip(s.heatmapTipDebug());
}

// Turns the wheel over the row into sideways scrolling. The event is consumed even when the whole
// row fits, so it reaches neither the scroll area nor the widgets behind it.
bool DepthMapToolbar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _scroll->viewport() && event->type() == QEvent::Wheel) {
        QScrollBar *bar = _scroll->horizontalScrollBar();
        if (bar->maximum() > 0) {
            const QPoint delta = static_cast<QWheelEvent *>(event)->angleDelta();
            // A horizontal movement wins over a vertical one. Half the angle is used, so a usual
            // notch of 120 moves the row by 60, and turning the wheel up scrolls towards the left;
            // the bar itself keeps the value in its range.
            bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 2);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The tips are the only texts here that depend on the language; labels stay as they were built.
void DepthMapToolbar::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        applyTooltips();
}

DepthMapToolbarControl *DepthMapToolbar::add(DepthMapToolbarControl::Kind kind, const QString &name,
                                             const QString &objectName, std::function<void()> onTap) {
    auto *control = new DepthMapToolbarControl(kind, name, std::move(onTap), this);
    control->setObjectName(objectName);
    return control;
}

// Searches all descendants, which is needed because the controls sit below the scroll area's
// content. Returns null for an unknown name.
DepthMapToolbarControl *DepthMapToolbar::control(const QString &objectName) const {
    return findChild<DepthMapToolbarControl *>(objectName);
}

// Brings every control in line with the screen. It reads the panel widths the frame holds at this
// moment, so the frame has to settle them first for the toggles to match. The view itself is not
// used.
void DepthMapToolbar::refreshFrom(const DepthMapScreen &screen, const DepthMapView &) {
    const DepthMapSettings &s = screen.settings();
    _instruments[0]->setActive(screen.symbol() == DepthMapScreen::btcSymbol);
    _instruments[1]->setActive(screen.symbol() == DepthMapScreen::ethSymbol);
    for (std::size_t i = 0; i < _timeframes.size(); ++i)
        _timeframes[i]->setActive(int(i) == s.timeframeIndex);
    // Lit while the layer or panel is on the screen, not merely switched on.
    const auto &specs = toggleSpecs();
    const DepthMapPanelWidths &widths = screen.frame()->panelWidths();
    bool tipsChanged = false;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const bool shown = isShown(specs[i], s, widths);
        _toggles[i]->setActive(shown);
        // True for a setting that is on while its panel is not shown. The gauge is left out
        // because it is hidden by showCvd being off, not by a lack of width, and the tip would
        // give the wrong reason.
        const bool noRoom = s.*specs[i].field && !shown && specs[i].field != &DepthMapSettings::showCvdGauge;
        // Tips are rebuilt after the loop, and only if a flag changed, which spares the usual
        // refresh the work.
        if (_noRoom[i] != noRoom) {
            _noRoom[i] = noRoom;
            tipsChanged = true;
        }
    }
    if (tipsChanged)
        applyTooltips();
    _crosshair->setActive(s.crosshairEnabled);
    _settingsButton->setActive(screen.showSettings());
    // Centring and resetting are single actions without a lasting state, so their buttons are
    // never lit.
    _centre->setActive(false);
    _reset->setActive(false);
    _debugButton->setActive(screen.showDebug());

    const OrderflowEngine &engine = screen._engine();
    _price->setText(figureText(engine.currentPrice(), QStringLiteral("---")));
    // The spread falls back to a single dash and the price to three when there is no positive
    // figure to show.
    _spread->setText(figureText(engine.orderbook().spread(), QStringLiteral("-")));
    _badge->setText(zoomBadgeText(screen.priceZoom()));
}

// A zoom of 1 reads "P:100%" and the lowest screen zoom of 0.15 reads "P:15%". A value that is not
// finite shows as 0, since it can't be rounded to an integer.
QString DepthMapToolbar::zoomBadgeText(double priceZoom) {
    const double percent = priceZoom * 100;
    return QStringLiteral("P:%1%").arg(std::isfinite(percent) ? std::llround(percent) : 0);
}

// Zero, negative, infinite and NaN values all give the fallback; a NaN already fails the
// comparison with 0. Other values are written with two decimals.
QString DepthMapToolbar::figureText(double value, const QString &fallback) {
    return value > 0 && std::isfinite(value) ? fixedDecimals(value, 2) : fallback;
}

void DepthMapToolbar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(toolbarGround));
    // A faint line on the lowest pixel row sets the toolbar off from what lies below.
    p.fillRect(QRectF(0, height() - 1, width(), 1), QColor::fromRgba(0x0FFFFFFF));
}

} // namespace depth_map
