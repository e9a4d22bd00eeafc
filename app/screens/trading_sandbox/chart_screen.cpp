#include "screens/trading_sandbox/chart_screen.h"

#include "core/detached.h"
#include "core/log.h"
#include "l10n/s.h"
#include "screens/trading_sandbox/sandbox_page_parts.h"
#include "services/trading_sandbox/trading_api.h"
#include "toolkit/deferred_rebuild.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/trading_sandbox/broker_refusal.h"
#include "widgets/trading_sandbox/chart_colours.h"
#include "widgets/trading_sandbox/mt5_candlestick_chart_v2.h"
#include "widgets/trading_sandbox/new_order_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace trading_sandbox {

namespace {

constexpr int topBarHeight = 48;

// As the log lines have always shown numbers: the shortest text that reads back the same, "1.0" for whole ones.
QString logNumber(double value) {
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'n') && !text.contains(u'i'))
        text += QStringLiteral(".0");
    return text;
}

QString positionLine(const Position &position) {
    return position.side + u' ' + logNumber(position.volume) + QStringLiteral(" @ ") + logNumber(position.entryPrice);
}

QString chartErrorText(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

QString panelButtonCss(const QColor &colour) {
    return QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px;"
                          " font-size: 15px; font-weight: 800; }"
                          "QPushButton:hover { background: %2; }"
                          "QPushButton:disabled { color: %3; background: %4; }")
        .arg(OrvantaTheme::rgba(colour), OrvantaTheme::rgba(colour.lighter(112)), OrvantaTheme::rgba(Qt::white, 0.6),
             OrvantaTheme::rgba(colour, 0.35));
}

QToolButton *barIcon(const QString &name, const QString &icon, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(Icons::icon(icon, OrvantaTheme::textSecondary));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(40, 40);
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    return button;
}

} // namespace

ChartScreen::ChartScreen(TradingApi &broker, QString symbol, QWidget *parent)
    : QWidget(parent), _broker(broker), _selectedSymbol(std::move(symbol)) {
    setObjectName(QStringLiteral("chart_screen"));
    _setState = std::make_unique<DeferredRebuild>(this, [this] { rebuild(); });
    build();
    rebuild();
    // Loading starts once the first frame is out, so the chart's loading text is seen at once.
    QTimer::singleShot(0, this, [this] { _startFollowing(); });
}

ChartScreen::~ChartScreen() {
    _priceSubscription.cancel();
    _candleSubscription.cancel();
    _positionsSubscription.cancel();
}

QString ChartScreen::descriptionFor(const QString &symbol) {
    if (symbol == u"EURUSD")
        return QStringLiteral("Euro vs US Dollar");
    if (symbol == u"XAUUSD")
        return QStringLiteral("Gold vs US Dollar");
    return symbol;
}

QList<Position> ChartScreen::symbolPositions() const {
    const QString selected = _selectedSymbol.trimmed().toUpper();
    QList<Position> mine;
    for (const Position &position : _positions)
        if (position.symbol.trimmed().toUpper() == selected)
            mine.append(position);
    return mine;
}

std::optional<double> ChartScreen::currentPriceValue() const {
    if (_lastTick)
        return _lastTick->mid();
    // The previous symbol's bars stay on screen until the new ones arrive; their close is not this symbol's price.
    if (!_candles.isEmpty() && _candles.constLast().symbol == _selectedSymbol)
        return _candles.constLast().close;
    return std::nullopt;
}

// ---- construction ----------------------------------------------------------------------------------

void ChartScreen::build() {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#chart_screen { background: black; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());

    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("chart_area"));
    auto *stack = new QGridLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);
    MT5CandlestickChartV2::Inputs inputs;
    inputs.symbol = _selectedSymbol;
    inputs.timeframe = _selectedTimeframe;
    inputs.description = descriptionFor(_selectedSymbol);
    _chart = new MT5CandlestickChartV2(std::move(inputs), area);
    _chart->setObjectName(QStringLiteral("chart_component"));
    stack->addWidget(_chart, 0, 0);
    _simulatedMark = new QLabel(area);
    _simulatedMark->setObjectName(QStringLiteral("chart_simulated_history_mark"));
    _simulatedMark->setTextFormat(Qt::PlainText);
    _simulatedMark->setStyleSheet(QStringLiteral("color: #FFCC80; background: rgba(0, 0, 0, 170); font-size: 11px;"
                                                 " border: 1px solid rgba(255, 204, 128, 90); border-radius: 4px;"
                                                 " padding: 2px 8px;"));
    _simulatedMark->hide();
    stack->addWidget(_simulatedMark, 0, 0, Qt::AlignTop | Qt::AlignHCenter);
    column->addWidget(area, 1);
    // Under the chart rather than over its lower edge, where it would hide the time labels.
    column->addWidget(buildOrderPanelOverlay());
}

QWidget *ChartScreen::buildTopBar() {
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("chart_top_bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QWidget#chart_top_bar { background: @appBar; border-bottom: 1px solid @deskBorder; }")));
    bar->setFixedHeight(topBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);

    _timeframeButton = new QPushButton(bar);
    _timeframeButton->setObjectName(QStringLiteral("chart_timeframe_button"));
    _timeframeButton->setIcon(Icons::icon(QStringLiteral("arrow_drop_down"), OrvantaTheme::textPrimary));
    _timeframeButton->setIconSize(QSize(22, 22));
    _timeframeButton->setLayoutDirection(Qt::RightToLeft); // the arrow after the label
    _timeframeButton->setCursor(Qt::PointingHandCursor);
    _timeframeButton->setStyleSheet(
        OrvantaTheme::css(QStringLiteral("QPushButton { color: @textPrimary; background: transparent; border: none;"
                                         " font-size: 16px; font-weight: 700; padding: 4px 6px; }"
                                         "QPushButton:hover { color: @primary; }")));
    connect(_timeframeButton, &QPushButton::clicked, this, &ChartScreen::_showTimeframeSelector);
    row->addWidget(_timeframeButton);
    row->addStretch();
    // Offered by the layout, without an action yet.
    row->addWidget(barIcon(QStringLiteral("chart_crop_button"), QStringLiteral("crop_free"), bar));
    row->addWidget(barIcon(QStringLiteral("chart_tune_button"), QStringLiteral("tune"), bar));
    row->addWidget(barIcon(QStringLiteral("chart_person_button"), QStringLiteral("person_outline"), bar));
    return bar;
}

QWidget *ChartScreen::buildOrderPanelOverlay() {
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("chart_order_panel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(
        OrvantaTheme::css(QStringLiteral("QWidget#chart_order_panel { background: @shade/0.82; border-top: 1px solid "
                                         "@deskBorder; }")));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);

    _buyButton = new QPushButton(QStringLiteral("BUY"), panel);
    _buyButton->setObjectName(QStringLiteral("chart_buy_button"));
    _buyButton->setStyleSheet(panelButtonCss(chart_colours::green()));
    _sellButton = new QPushButton(QStringLiteral("SELL"), panel);
    _sellButton->setObjectName(QStringLiteral("chart_sell_button"));
    _sellButton->setStyleSheet(panelButtonCss(chart_colours::red()));
    for (QPushButton *button : {_buyButton, _sellButton}) {
        button->setMinimumHeight(40);
        button->setCursor(Qt::PointingHandCursor);
    }
    connect(_buyButton, &QPushButton::clicked, this, [this] { _placeOrder(QStringLiteral("BUY")); });
    connect(_sellButton, &QPushButton::clicked, this, [this] { _placeOrder(QStringLiteral("SELL")); });

    _volumeController = new QLineEdit(QStringLiteral("0.01"), panel);
    _volumeController->setObjectName(QStringLiteral("chart_volume_field"));
    _volumeController->setPlaceholderText(QStringLiteral("0.01"));
    _volumeController->setAlignment(Qt::AlignCenter);
    _volumeController->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _volumeController->setMinimumHeight(40);
    _volumeController->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QLineEdit { color: @textPrimary; background: @surface; border: 1px solid @fieldBorder;"
                       " border-radius: 8px; font-size: 15px; font-weight: 600; }"
                       "QLineEdit:focus { border-color: @primary; }")));

    _pendingButton = new QToolButton(panel);
    _pendingButton->setObjectName(QStringLiteral("chart_pending_button"));
    _pendingButton->setToolTip(QStringLiteral("Zlecenie oczekujące"));
    _pendingButton->setIcon(Icons::icon(QStringLiteral("pending_actions"), OrvantaTheme::tertiary));
    _pendingButton->setIconSize(QSize(24, 24));
    _pendingButton->setFixedSize(44, 40);
    _pendingButton->setCursor(Qt::PointingHandCursor);
    _pendingButton->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QToolButton { background: @tertiary/0.12; border: 1px solid @tertiary/0.5; border-radius: 8px; }"
        "QToolButton:hover { background: @tertiary/0.22; }")));
    connect(_pendingButton, &QToolButton::clicked, this, &ChartScreen::_openNewOrderDialog);

    row->addWidget(_buyButton, 2);
    row->addWidget(_volumeController, 3);
    row->addWidget(_sellButton, 2);
    row->addWidget(_pendingButton);
    return panel;
}

void ChartScreen::rebuild() {
    const QList<Position> mine = symbolPositions();
    if (!mine.isEmpty())
        _logSymbolPositions(mine);
    _timeframeButton->setText(timeframeLabel(_selectedTimeframe));
    MT5CandlestickChartV2::Inputs inputs;
    inputs.candles = _candles;
    inputs.symbol = _selectedSymbol;
    inputs.timeframe = _selectedTimeframe;
    inputs.description = descriptionFor(_selectedSymbol);
    inputs.onAutoScrollChanged = [this] {
        _onAutoScrollChanged();
    };
    inputs.currentPrice = currentPriceValue();
    inputs.positions = mine;
    _chart->setInputs(std::move(inputs));
    // Made-up bars say so on the chart.
    _simulatedMark->setText(S::of(this).sandboxChartSimulatedHistory());
    _simulatedMark->setVisible(!_candles.isEmpty() && _broker.hasSimulatedHistory(_selectedSymbol, _selectedTimeframe));
    _simulatedMark->raise();
    _buyButton->setEnabled(!_isPlacingOrder);
    _sellButton->setEnabled(!_isPlacingOrder);
}

void ChartScreen::_logSymbolPositions(const QList<Position> &mine) const {
    Log::print(QStringLiteral("📊 [CHART] Found %1 positions for ").arg(mine.size()) + _selectedSymbol + u':');
    for (const Position &position : mine)
        Log::print(QStringLiteral("  - ") + positionLine(position) + QStringLiteral(" (id: ") + position.id + u')');
}

// ---- loading and following -------------------------------------------------------------------------

void ChartScreen::_startFollowing() {
    _following = true;
    _loadCandles();
    _subscribeToPrice();
    _subscribeToCandles();
    _subscribeToPositions();
}

void ChartScreen::setSymbol(const QString &symbol) {
    if (symbol == _selectedSymbol)
        return;
    _selectedSymbol = symbol;
    _lastTick.reset();
    _setState->schedule();
    if (!_following)
        return; // the first load is still to come and takes the new symbol
    _loadCandles();
    _subscribeToPrice();
    _subscribeToCandles();
    _subscribeToPositions();
}

bool ChartScreen::_isCurrent(const LoadKey &key) const {
    return key.generation == _candleGeneration && key.symbol == _selectedSymbol && key.timeframe == _selectedTimeframe;
}

void ChartScreen::_loadCandles() {
    runDetached(_loadCandlesFor(LoadKey{_selectedSymbol, _selectedTimeframe, ++_candleGeneration}));
}

QCoro::Task<> ChartScreen::_loadCandlesFor(LoadKey key) {
    QPointer<ChartScreen> self(this);
    TradingApi &broker = _broker;
    try {
        const CandleList list = co_await broker.getCandles(key.symbol, key.timeframe);
        // A slow answer for an earlier symbol or timeframe must not show under the new label.
        if (!self || !_isCurrent(key))
            co_return;
        _candles = QList<Candle>(list.begin(), list.end());
        _setState->schedule();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        Log::print(QStringLiteral("❌ [CHART] Error loading candles: ") + chartErrorText(e));
        Log::print(QStringLiteral("Stack: (stack trace not available)"));
        if (!_isCurrent(key))
            co_return;
        _candles.clear();
        _setState->schedule();
    }
}

void ChartScreen::_subscribeToCandles() {
    _candleSubscription.cancel();
    _candleSubscription =
        _broker.subscribeCandles(_selectedSymbol, _selectedTimeframe)
            .listen(
                [this](const CandleList &list) {
                    _candles = QList<Candle>(list.begin(), list.end());
                    _setState->schedule();
                },
                [](std::exception_ptr error) {
                    Log::print(QStringLiteral("❌ [CHART] Candle stream error: ") + streamErrorMessage(error));
                });
}

void ChartScreen::_subscribeToPrice() {
    _priceSubscription.cancel();
    try {
        _priceSubscription = _broker.subscribePriceStream(_selectedSymbol).listen([this](const PriceTick &tick) {
            _lastTick = tick;
            _setState->schedule();
        });
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [CHART] Error subscribing to prices: ") + chartErrorText(e));
        sandbox_page::showError(this, QStringLiteral("Błąd: ") + chartErrorText(e));
    }
}

void ChartScreen::_subscribeToPositions() {
    _positionsSubscription.cancel();
    runDetached(_loadInitialPositions(LoadKey{_selectedSymbol, _selectedTimeframe, ++_positionsGeneration}));
    _positionsSubscription = _broker.subscribePositionsUpdates().listen(
        [this](const QList<Position> &positions) { _onPositionsUpdated(positions); },
        [](std::exception_ptr error) {
            Log::print(QStringLiteral("❌ [CHART] Positions stream error: ") + streamErrorMessage(error));
        });
}

QCoro::Task<> ChartScreen::_loadInitialPositions(LoadKey key) {
    QPointer<ChartScreen> self(this);
    TradingApi &broker = _broker;
    try {
        const QList<Position> positions = co_await broker.getOpenPositions();
        if (!self || key.generation != _positionsGeneration || key.symbol != _selectedSymbol)
            co_return;
        Log::print(QStringLiteral("📊 [CHART] Loaded initial positions: %1").arg(positions.size()));
        for (const Position &position : positions)
            Log::print(QStringLiteral("  - ") + position.symbol + u' ' + positionLine(position));
        _positions = positions;
        _setState->schedule();
    } catch (const std::exception &e) {
        if (self)
            Log::print(QStringLiteral("❌ [CHART] Error loading positions: ") + chartErrorText(e));
    }
}

void ChartScreen::_onPositionsUpdated(const QList<Position> &positions) {
    // A read still on its way is older than this list.
    ++_positionsGeneration;
    Log::print(QStringLiteral("📊 [CHART] Positions updated: %1").arg(positions.size()));
    QList<Position> mine;
    for (const Position &position : positions)
        if (position.symbol == _selectedSymbol)
            mine.append(position);
    Log::print(QStringLiteral("📊 [CHART] Positions for ") + _selectedSymbol + QStringLiteral(": %1").arg(mine.size()));
    for (const Position &position : std::as_const(mine))
        Log::print(QStringLiteral("  - ") + positionLine(position));
    _positions = positions;
    _setState->schedule();
}

// ---- user actions ----------------------------------------------------------------------------------

void ChartScreen::_showTimeframeSelector() {
    runDetached(_runTimeframeSelector());
}

QCoro::Task<> ChartScreen::_runTimeframeSelector() {
    QPointer<ChartScreen> self(this);
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("chart_timeframe_sheet"));
    sheet->setAttribute(Qt::WA_StyledBackground);
    sheet->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QWidget#chart_timeframe_sheet { background: @panel; border-top-left-radius: 16px;"
                       " border-top-right-radius: 16px; }")));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Wybierz timeframe"), sheet);
    title->setObjectName(QStringLiteral("chart_timeframe_title"));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("color: @textPrimary; font-size: 18px; font-weight: 700; background: transparent;")));
    column->addWidget(title);
    column->addSpacing(8);
    for (const Timeframe timeframe : allTimeframes) {
        const bool selected = timeframe == _selectedTimeframe;
        auto *row = new QPushButton(timeframeLabel(timeframe), sheet);
        row->setObjectName(QStringLiteral("chart_timeframe_row_") + timeframeLabel(timeframe));
        row->setProperty("selected", selected);
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(44);
        row->setStyleSheet(OrvantaTheme::css(
            QStringLiteral(
                "QPushButton { color: %1; background: %2; border: none; border-radius: 8px; text-align: left;"
                " padding: 0 14px; min-height: 44px; font-size: 15px; font-weight: %3; }"
                "QPushButton:hover { background: @card; }")
                .arg(selected ? QStringLiteral("@primary") : QStringLiteral("@textPrimary"),
                     selected ? QStringLiteral("@primary/0.1") : QStringLiteral("transparent"),
                     selected ? QStringLiteral("700") : QStringLiteral("400"))));
        connect(row, &QPushButton::clicked, row, [row, timeframe] { closeBottomSheet(row, int(timeframe)); });
        column->addWidget(row);
    }
    BottomSheetOptions options;
    options.accessibleName = QStringLiteral("Wybierz timeframe");
    const QVariant answer = co_await showModalBottomSheet(this, sheet, options);
    if (!self || !answer.isValid())
        co_return;
    _onTimeframeChanged(Timeframe(answer.toInt()));
}

void ChartScreen::_onTimeframeChanged(Timeframe timeframe) {
    _selectedTimeframe = timeframe;
    _setState->schedule();
    _loadCandles();
    _subscribeToCandles();
}

void ChartScreen::_onAutoScrollChanged() {
    _setState->schedule();
}

void ChartScreen::_placeOrder(const QString &side) {
    if (_isPlacingOrder)
        return;
    // The dialog's limits: a volume beyond them would overflow the account's figures, after which
    // nothing of the session could be stored.
    const std::optional<double> volume = NewOrderDialog::readDecimal(_volumeController->text());
    if (!volume || *volume < NewOrderDialog::minVolume || *volume > NewOrderDialog::maxVolume) {
        sandbox_page::showError(this, QStringLiteral("Nieprawidłowy wolumen"));
        return;
    }
    _isPlacingOrder = true;
    _setState->schedule();
    runDetached(_sendMarketOrder(side, *volume));
}

QCoro::Task<> ChartScreen::_sendMarketOrder(QString side, double volume) {
    QPointer<ChartScreen> self(this);
    TradingApi &broker = _broker;
    const QString symbol = _selectedSymbol;
    OrderResult result;
    std::optional<QString> thrown;
    try {
        result = co_await broker.placeMarketOrder(symbol, side, volume, std::nullopt, std::nullopt);
    } catch (const std::exception &e) {
        thrown = chartErrorText(e);
    }
    if (!self)
        co_return;
    if (thrown)
        sandbox_page::showError(this, QStringLiteral("Błąd: ") + *thrown);
    else if (result.success)
        sandbox_page::showSuccess(this, QStringLiteral("Pozycja otwarta: ") + side + u' ' + symbol);
    else
        sandbox_page::showError(this,
                                brokerRefusalText(this, result).value_or(QStringLiteral("Błąd otwierania pozycji")));
    _isPlacingOrder = false;
    _setState->schedule();
}

void ChartScreen::_openNewOrderDialog() {
    // Whatever the dialog creates comes back through the broker's streams.
    runDetached(
        [](QWidget *context, TradingApi &broker, QString symbol, std::optional<PriceTick> quote) -> QCoro::Task<> {
            co_await NewOrderDialog::show(context, broker, std::move(symbol), std::move(quote));
        }(this, _broker, _selectedSymbol, _lastTick));
}

} // namespace trading_sandbox
