#include "widgets/trading_sandbox/new_order_dialog.h"

#include "core/detached.h"
#include "core/log.h"
#include "services/trading_sandbox/trading_api.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/trading_sandbox/broker_refusal.h"
#include "widgets/trading_sandbox/chart_colours.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <exception>

namespace trading_sandbox {

namespace {

constexpr std::array<OrderType, 4> pendingTypes = {OrderType::buyLimit, OrderType::sellLimit, OrderType::buyStop,
                                                   OrderType::sellStop};

const QColor &sideColour(bool buy) {
    return buy ? chart_colours::green() : chart_colours::red();
}

const QColor &typeColour(OrderType type) {
    return sideColour(orderTypeSide(type) == u"BUY");
}

constexpr int dialogMarginTop = 16;
constexpr int dialogMarginSide = 20;
constexpr int dialogMarginBottom = 20;
constexpr int dialogSpacing = 14;
constexpr int actionsWidth = 360;
constexpr int actionsHeight = 56;
// What a window's frame and a little air take of the screen's height.
constexpr int screenAllowance = 48;

QString fixed5(double value) {
    return QString::number(value, 'f', 5);
}

// Drops every character outside 0-9 and ".", typed or pasted; a second point is left to the reading.
class DecimalCharacters final : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString &input, int &position) const override {
        QString kept;
        kept.reserve(input.size());
        int cursor = position;
        for (int i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            if ((c >= u'0' && c <= u'9') || c == u'.')
                kept.append(c);
            else if (i < position)
                --cursor;
        }
        input = kept;
        position = cursor;
        return Acceptable;
    }
};

// An on-off switch that takes its colour when on.
class OrderSwitch final : public QAbstractButton {
public:
    OrderSwitch(const QColor &onColour, QWidget *parent) : QAbstractButton(parent), _onColour(onColour) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(44, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track = QRectF(rect()).adjusted(2, 4, -2, -4);
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? OrvantaTheme::withAlpha(_onColour, 128) : OrvantaTheme::disabledFill);
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const double d = height() - 4;
        const double x = isChecked() ? width() - d - 2 : 2;
        p.setBrush(isChecked() ? _onColour : OrvantaTheme::textSecondary);
        p.drawEllipse(QRectF(x, 2, d, d));
    }

private:
    QColor _onColour;
};

// The turning arc that stands in for the buttons while an order is on its way.
class OrderSpinner final : public QWidget {
public:
    explicit OrderSpinner(QWidget *parent) : QWidget(parent), _timer(this) {
        setObjectName(QStringLiteral("new_order_progress"));
        setFixedHeight(52);
        _timer.setInterval(50);
        connect(&_timer, &QTimer::timeout, this, [this] {
            _angle = (_angle + 30) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent *) override { _timer.start(); }
    void hideEvent(QHideEvent *) override { _timer.stop(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(OrvantaTheme::primary, 3, Qt::SolidLine, Qt::RoundCap));
        const QRectF box(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28);
        p.drawArc(box, -_angle * 16, 270 * 16);
    }

private:
    QTimer _timer;
    int _angle = 0;
};

QLabel *orderLabel(const QString &text, const QString &css, QWidget *parent, const QString &name = {}) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(css);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

QString orderTextCss(const QColor &colour, int size, int weight = 400) {
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent; border: none;")
        .arg(OrvantaTheme::rgba(colour))
        .arg(size)
        .arg(weight);
}

QString sectionCss() {
    return orderTextCss(OrvantaTheme::textSecondary, 13, 600);
}

// A chip or toggle half: outlined and tinted in `colour` when selected, grey otherwise.
QString choiceCss(const QColor &colour, bool selected, int radius = 8) {
    if (selected)
        return QStringLiteral("QPushButton { color: %1; background: %2; border: 1.5px solid %1; border-radius: %3px;"
                              " padding: 6px 10px; font-size: 13px; font-weight: 700; }")
            .arg(OrvantaTheme::rgba(colour), OrvantaTheme::rgba(colour, 0.18))
            .arg(radius);
    return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: %4px;"
                          " padding: 6px 10px; font-size: 13px; font-weight: 500; }")
        .arg(OrvantaTheme::rgba(OrvantaTheme::textSecondary), OrvantaTheme::rgba(OrvantaTheme::card),
             OrvantaTheme::rgba(OrvantaTheme::fieldBorder))
        .arg(radius);
}

QString fieldCss() {
    return OrvantaTheme::css(QStringLiteral("QLineEdit { color: @textPrimary; background: @surface; border: 1px solid "
                                            "@fieldBorder; border-radius: 8px; padding: 8px 10px; font-size: 14px; }"
                                            "QLineEdit:focus { border-color: @primary; }"));
}

QString filledButtonCss(const QColor &colour) {
    return QStringLiteral("QPushButton { background: %1; border: none; border-radius: 10px; }"
                          "QPushButton:hover { background: %2; }")
        .arg(OrvantaTheme::rgba(colour), OrvantaTheme::rgba(colour.lighter(112)));
}

QLineEdit *priceField(const QString &name, const QString &hint, QWidget *parent) {
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setValidator(new DecimalCharacters(field));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setStyleSheet(fieldCss());
    return field;
}

// A filled action button with its word and, under it, an optional price line.
QPushButton *actionButton(const QString &name, const QString &word, bool withPrice, QWidget *parent) {
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(52);
    auto *column = new QVBoxLayout(button);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(0);
    QLabel *label = orderLabel(word, orderTextCss(Qt::white, 16, 800), button, name + QStringLiteral("_label"));
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(label);
    if (withPrice) {
        // Shown once a quote is known; its text follows the quotes.
        QLabel *line =
            orderLabel({}, orderTextCss(QColor(255, 255, 255, 220), 12, 500), button, name + QStringLiteral("_price"));
        line->setAlignment(Qt::AlignCenter);
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->hide();
        column->addWidget(line);
    }
    return button;
}

} // namespace

NewOrderDialog::NewOrderDialog(TradingApi &broker, QString symbol, std::optional<PriceTick> quote, QWidget *parent)
    : QDialog(parent), _broker(broker), _symbol(std::move(symbol)), _quote(std::move(quote)) {
    setObjectName(QStringLiteral("new_order_dialog"));
    setWindowTitle(_symbol);
    setStyleSheet(OrvantaTheme::css(QStringLiteral("QDialog#new_order_dialog { background: @cardDeep; }")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(dialogMarginSide, dialogMarginTop, dialogMarginSide, dialogMarginBottom);
    layout->setSpacing(dialogSpacing);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    buildHeader();
    // Everything between the title and the buttons scrolls when the screen is too low for it, so the
    // buttons stay in sight.
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("new_order_scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("new_order_body"));
    body->setStyleSheet(QStringLiteral("QWidget#new_order_body { background: transparent; }"));
    _body = new QVBoxLayout(body);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(dialogSpacing);
    _scroll->setWidget(body);
    layout->addWidget(_scroll);
    buildQuoteChips();
    buildModeToggle();
    buildPendingSection();
    buildVolumeSelector();
    buildProtection();
    buildActions();
    connect(this, &QDialog::finished, this, [this] {
        _closed = true;
        _quoteSubscription.cancel();
    });
    try {
        _quoteSubscription = _broker.subscribePriceStream(_symbol).listen([this](const PriceTick &tick) {
            _quote = tick;
            showQuote();
        });
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [TRADING] No quotes for the order dialog: ") + QString::fromUtf8(e.what()));
    }
    showQuote();
    refresh();
}

NewOrderDialog::~NewOrderDialog() = default;

QCoro::Task<bool> NewOrderDialog::show(QWidget *context, TradingApi &broker, QString symbol,
                                       std::optional<PriceTick> quote) {
    auto *dialog =
        new NewOrderDialog(broker, std::move(symbol), std::move(quote), context ? context->window() : nullptr);
    const int code = co_await showDialog(dialog);
    co_return code == QDialog::Accepted;
}

std::optional<double> NewOrderDialog::readDecimal(const QString &text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double NewOrderDialog::snapVolume(double volume) {
    return std::round(volume * 100) / 100;
}

// ---- construction ----------------------------------------------------------------------------------

void NewOrderDialog::buildHeader() {
    _header = new QWidget(this);
    auto *row = new QHBoxLayout(_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(orderLabel(_symbol, orderTextCss(Qt::white, 20, 800), _header, QStringLiteral("new_order_title")));
    row->addStretch();
    auto *close = new QToolButton(_header);
    close->setObjectName(QStringLiteral("new_order_close"));
    close->setIcon(Icons::icon(QStringLiteral("close"), OrvantaTheme::textSecondary));
    close->setIconSize(QSize(22, 22));
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    layout()->addWidget(_header);
}

void NewOrderDialog::buildQuoteChips() {
    _quoteChips = new QWidget(this);
    _quoteChips->setObjectName(QStringLiteral("new_order_quote"));
    _quoteChips->hide(); // until a quote is known
    auto *row = new QHBoxLayout(_quoteChips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const auto chip = [this](const QString &name, const QString &word, QLabel *&value, const QColor &colour) {
        auto *box = new QWidget(_quoteChips);
        box->setObjectName(name);
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                               .arg(name, OrvantaTheme::rgba(colour, 0.12), OrvantaTheme::rgba(colour, 0.5)));
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(10, 6, 10, 6);
        column->setSpacing(2);
        QLabel *title = orderLabel(word, orderTextCss(colour, 12, 600), box);
        title->setAlignment(Qt::AlignCenter);
        value = orderLabel({}, orderTextCss(colour, 16, 800), box, name + QStringLiteral("_price"));
        value->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        column->addWidget(value);
        return box;
    };
    row->addWidget(chip(QStringLiteral("new_order_bid"), QStringLiteral("Bid"), _bidPrice, sideColour(true)));
    row->addWidget(chip(QStringLiteral("new_order_ask"), QStringLiteral("Ask"), _askPrice, sideColour(false)));
    _body->addWidget(_quoteChips);
}

void NewOrderDialog::buildModeToggle() {
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    _marketHalf = new QPushButton(QStringLiteral("Market"), this);
    _marketHalf->setObjectName(QStringLiteral("new_order_mode_market"));
    _pendingHalf = new QPushButton(QStringLiteral("Pending"), this);
    _pendingHalf->setObjectName(QStringLiteral("new_order_mode_pending"));
    for (QPushButton *half : {_marketHalf, _pendingHalf}) {
        half->setAutoDefault(false);
        half->setCursor(Qt::PointingHandCursor);
        half->setMinimumHeight(38);
        row->addWidget(half, 1);
    }
    connect(_marketHalf, &QPushButton::clicked, this, [this] { setMode(Mode::market); });
    connect(_pendingHalf, &QPushButton::clicked, this, [this] { setMode(Mode::pending); });
    _body->addLayout(row);
}

void NewOrderDialog::buildPendingSection() {
    _pendingSection = new QWidget(this);
    _pendingSection->setObjectName(QStringLiteral("new_order_pending_section"));
    auto *column = new QVBoxLayout(_pendingSection);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(orderLabel(QStringLiteral("Typ zlecenia"), sectionCss(), _pendingSection));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (int i = 0; i < int(pendingTypes.size()); ++i) {
        const OrderType type = pendingTypes[size_t(i)];
        auto *chip = new QPushButton(orderTypeLabel(type), _pendingSection);
        chip->setObjectName(QStringLiteral("new_order_type_%1").arg(i));
        chip->setAutoDefault(false);
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this, [this, type] { setPendingType(type); });
        chips->addWidget(chip, 1);
        _typeChips.append(chip);
    }
    column->addLayout(chips);
    column->addSpacing(4);
    column->addWidget(orderLabel(QStringLiteral("Cena"), sectionCss(), _pendingSection));
    _priceField = priceField(QStringLiteral("new_order_price"), {}, _pendingSection);
    _priceField->setText(fixed5(_quote ? _quote->mid() : 1.0));
    column->addWidget(_priceField);
    _body->addWidget(_pendingSection);
}

void NewOrderDialog::buildVolumeSelector() {
    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(orderLabel(QStringLiteral("Wolumen (lot)"), sectionCss(), this));
    auto *stepper = new QHBoxLayout;
    const auto stepButton = [this](const QString &name, const QString &icon) {
        auto *button = new QToolButton(this);
        button->setObjectName(name);
        button->setIcon(Icons::icon(icon, OrvantaTheme::textPrimary));
        button->setIconSize(QSize(22, 22));
        button->setFixedSize(44, 40);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(OrvantaTheme::css(
            QStringLiteral("QToolButton { background: @card; border: 1px solid @fieldBorder; border-radius: 8px; }"
                           "QToolButton:hover { border-color: @primary; }")));
        return button;
    };
    _minus = stepButton(QStringLiteral("new_order_minus"), QStringLiteral("remove"));
    _plus = stepButton(QStringLiteral("new_order_plus"), QStringLiteral("add"));
    _volumeText = orderLabel({}, orderTextCss(Qt::white, 20, 800), this, QStringLiteral("new_order_volume"));
    _volumeText->setAlignment(Qt::AlignCenter);
    connect(_minus, &QToolButton::clicked, this, [this] { stepVolume(-1); });
    connect(_plus, &QToolButton::clicked, this, [this] { stepVolume(1); });
    stepper->addWidget(_minus);
    stepper->addWidget(_volumeText, 1);
    stepper->addWidget(_plus);
    column->addLayout(stepper);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    static const QStringList labels = {QStringLiteral("0.01"), QStringLiteral("0.05"), QStringLiteral("0.1"),
                                       QStringLiteral("0.5"), QStringLiteral("1.0")};
    for (int i = 0; i < int(volumePresets.size()); ++i) {
        auto *chip = new QPushButton(labels.at(i), this);
        chip->setObjectName(QStringLiteral("new_order_volume_chip_%1").arg(i));
        chip->setAutoDefault(false);
        chip->setCursor(Qt::PointingHandCursor);
        const double preset = volumePresets[size_t(i)];
        connect(chip, &QPushButton::clicked, this, [this, preset] { setVolume(preset); });
        chips->addWidget(chip, 1);
        _volumeChips.append(chip);
    }
    column->addLayout(chips);
    _body->addLayout(column);
}

void NewOrderDialog::buildProtection() {
    const auto option = [this](const QString &name, const QString &title, const QString &hint, const QColor &colour,
                               QAbstractButton *&toggle, QLineEdit *&field) {
        auto *column = new QVBoxLayout;
        column->setSpacing(6);
        auto *row = new QHBoxLayout;
        row->addWidget(orderLabel(title, orderTextCss(Qt::white, 14, 600), this, name + QStringLiteral("_label")));
        row->addStretch();
        toggle = new OrderSwitch(colour, this);
        toggle->setObjectName(name + QStringLiteral("_switch"));
        field = priceField(name, hint, this);
        QLineEdit *shown = field;
        connect(toggle, &QAbstractButton::toggled, this, [this, shown](bool on) {
            refresh();
            // On a low screen the field may open below the fold: bring it in once laid out.
            if (on)
                QTimer::singleShot(0, shown, [this, shown] { _scroll->ensureWidgetVisible(shown); });
        });
        row->addWidget(toggle);
        column->addLayout(row);
        column->addWidget(field);
        _body->addLayout(column);
    };
    option(QStringLiteral("new_order_sl"), QStringLiteral("Stop Loss"), QStringLiteral("Cena SL"), sideColour(false),
           _slSwitch, _slField);
    option(QStringLiteral("new_order_tp"), QStringLiteral("Take Profit"), QStringLiteral("Cena TP"), sideColour(true),
           _tpSwitch, _tpField);
}

void NewOrderDialog::buildActions() {
    _actions = new QStackedWidget(this);
    _actions->setObjectName(QStringLiteral("new_order_actions"));

    _marketButtons = new QWidget(_actions);
    _marketButtons->setObjectName(QStringLiteral("new_order_market_buttons"));
    auto *row = new QHBoxLayout(_marketButtons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    QPushButton *sell = actionButton(QStringLiteral("new_order_sell"), QStringLiteral("SELL"), true, _marketButtons);
    QPushButton *buy = actionButton(QStringLiteral("new_order_buy"), QStringLiteral("BUY"), true, _marketButtons);
    _sellPrice = sell->findChild<QLabel *>(QStringLiteral("new_order_sell_price"));
    _buyPrice = buy->findChild<QLabel *>(QStringLiteral("new_order_buy_price"));
    sell->setStyleSheet(filledButtonCss(sideColour(false)));
    buy->setStyleSheet(filledButtonCss(sideColour(true)));
    connect(sell, &QPushButton::clicked, this, [this] { runDetached(placeOrder(QStringLiteral("SELL"))); });
    connect(buy, &QPushButton::clicked, this, [this] { runDetached(placeOrder(QStringLiteral("BUY"))); });
    row->addWidget(sell, 1);
    row->addWidget(buy, 1);
    _actions->addWidget(_marketButtons);

    _placeButton = actionButton(QStringLiteral("new_order_place"), {}, false, _actions);
    _placeLabel = _placeButton->findChild<QLabel *>(QStringLiteral("new_order_place_label"));
    connect(_placeButton, &QPushButton::clicked, this, [this] { runDetached(placeOrder(std::nullopt)); });
    _actions->addWidget(_placeButton);

    _progress = new OrderSpinner(_actions);
    _actions->addWidget(_progress);
    _actions->setFixedSize(actionsWidth, actionsHeight); // the dialog's width follows from it
    layout()->addWidget(_actions);
}

// ---- state -----------------------------------------------------------------------------------------

void NewOrderDialog::showQuote() {
    // The price field keeps what it was given at opening: it is the user's to change.
    const bool known = _quote.has_value();
    if (_sellPrice->isHidden() == known) {
        _quoteChips->setVisible(known);
        _sellPrice->setVisible(known);
        _buyPrice->setVisible(known);
        fitToScreen();
    }
    if (!known)
        return;
    _bidPrice->setText(fixed5(_quote->bid));
    _askPrice->setText(fixed5(_quote->ask));
    _sellPrice->setText(fixed5(_quote->bid));
    _buyPrice->setText(fixed5(_quote->ask));
}

void NewOrderDialog::refresh() {
    const bool pending = _mode == Mode::pending;
    _marketHalf->setStyleSheet(choiceCss(OrvantaTheme::primary, !pending));
    _pendingHalf->setStyleSheet(choiceCss(OrvantaTheme::tertiary, pending));
    _marketHalf->setProperty("selected", !pending);
    _pendingHalf->setProperty("selected", pending);
    _pendingSection->setVisible(pending);
    for (int i = 0; i < _typeChips.size(); ++i) {
        const OrderType type = pendingTypes[size_t(i)];
        const bool selected = type == _pendingType;
        _typeChips[i]->setStyleSheet(choiceCss(typeColour(type), selected));
        _typeChips[i]->setProperty("selected", selected);
    }
    _volumeText->setText(QString::number(_volume, 'f', 2));
    for (int i = 0; i < _volumeChips.size(); ++i) {
        const bool selected = volumePresets[size_t(i)] == _volume;
        _volumeChips[i]->setStyleSheet(choiceCss(OrvantaTheme::primary, selected));
        _volumeChips[i]->setProperty("selected", selected);
    }
    _slField->setVisible(_slSwitch->isChecked());
    _tpField->setVisible(_tpSwitch->isChecked());

    _placeLabel->setText(QStringLiteral("Złóż ") + orderTypeLabel(_pendingType));
    _placeButton->setStyleSheet(filledButtonCss(typeColour(_pendingType)));
    _placeButton->setProperty("sideColour", typeColour(_pendingType));
    _actions->setCurrentWidget(_placing ? _progress : pending ? static_cast<QWidget *>(_placeButton) : _marketButtons);
    fitToScreen();
}

void NewOrderDialog::fitToScreen() {
    QWidget *body = _scroll->widget();
    _body->activate();
    const int wanted = body->sizeHint().height();
    // Within the screen, and within the window it opens over: on a low window it stays over it.
    const QScreen *display = parentWidget() ? parentWidget()->screen() : screen();
    int screenHeight = display ? display->availableGeometry().height() : wanted;
    if (parentWidget())
        screenHeight = std::min(screenHeight, parentWidget()->window()->height());
    const int around = dialogMarginTop + dialogMarginBottom + 2 * dialogSpacing + _header->sizeHint().height() +
                       actionsHeight + screenAllowance;
    const int room = std::max(120, screenHeight - around);
    const bool scrolls = wanted > room;
    const int bar = scrolls ? _scroll->verticalScrollBar()->sizeHint().width() : 0;
    _scroll->setFixedSize(std::max(actionsWidth, body->sizeHint().width()) + bar, std::min(wanted, room));
}

void NewOrderDialog::setMode(Mode mode) {
    _mode = mode;
    refresh();
}

void NewOrderDialog::setPendingType(OrderType type) {
    _pendingType = type;
    refresh();
}

void NewOrderDialog::setVolume(double volume) {
    _volume = snapVolume(std::clamp(volume, minVolume, maxVolume));
    refresh();
}

void NewOrderDialog::stepVolume(int direction) {
    if (direction < 0 && _volume <= minVolume)
        return;
    setVolume(_volume + direction * volumeStep);
}

// ---- placing ---------------------------------------------------------------------------------------

QCoro::Task<> NewOrderDialog::placeOrder(std::optional<QString> side) {
    if (_placing)
        co_return;
    // The dialog may be closed while the broker works; the order still goes through.
    QPointer<NewOrderDialog> self(this);
    TradingApi &broker = _broker;
    const QString symbol = _symbol;
    const Mode mode = _mode;
    const OrderType type = _pendingType;
    const double volume = _volume;
    _placing = true;
    refresh();

    const auto optionalPrice = [](const QAbstractButton *toggle, const QLineEdit *field) -> std::optional<double> {
        if (!toggle->isChecked() || field->text().isEmpty())
            return std::nullopt;
        return readDecimal(field->text());
    };
    const std::optional<double> sl = optionalPrice(_slSwitch, _slField);
    const std::optional<double> tp = optionalPrice(_tpSwitch, _tpField);
    std::optional<double> price;
    if (mode == Mode::pending) {
        price = readDecimal(_priceField->text());
        if (!price) {
            showError(QStringLiteral("Nieprawidłowa cena"));
            _placing = false;
            refresh();
            co_return;
        }
    }

    OrderResult result;
    std::optional<QString> thrown;
    try {
        if (mode == Mode::pending)
            result = co_await broker.placePendingOrder(symbol, type, *price, volume, sl, tp);
        else
            result = co_await broker.placeMarketOrder(symbol, *side, volume, sl, tp);
    } catch (const std::exception &e) {
        thrown = QString::fromUtf8(e.what());
    }
    if (!self || _closed)
        co_return; // closed meanwhile: nothing more to show
    _placing = false;
    if (thrown) {
        showError(QStringLiteral("Błąd: ") + *thrown);
    } else if (result.success) {
        accept();
        co_return;
    } else {
        // The dialog is a window of its own, which takes no locale from the page under it.
        showError(brokerRefusalText(parentWidget() ? parentWidget() : this, result)
                      .value_or(QStringLiteral("Błąd składania zlecenia")));
    }
    refresh();
}

void NewOrderDialog::showError(const QString &text) {
    Log::print(QStringLiteral("❌ [TRADING] Order not placed: ") + text);
    SnackBarOptions options;
    options.background = OrvantaTheme::error;
    // Over the page below the dialog, where it hides none of the dialog's buttons.
    SnackBar::show(parentWidget() ? parentWidget() : this, text, options);
}

} // namespace trading_sandbox
