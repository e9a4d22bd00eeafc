#include "features/journal/trading_journal_entry_screen.h"

#include "core/log.h"
#include "features/journal/journal_entry_detail_screen.h"
#include "features/journal/journal_widgets.h"
#include "l10n/s.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "ui/collapsible_section.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/toggle_chips.h"
#include "utils/decimal_input.h"
#include "widgets/desk_field.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using Theme = OrvantaTheme;
using namespace journal_ui;

namespace {

void logLine(const QString &emoji, const QString &text) {
    Log::line(emoji, u"[JOURNAL_ENTRY]", text);
}

const QStringList kTradeTypes = {QStringLiteral("Long"), QStringLiteral("Short")};
const QStringList kOrderTypes = {QStringLiteral("Market"), QStringLiteral("Buy Limit"), QStringLiteral("Sell Limit"),
                                 QStringLiteral("Buy Stop"), QStringLiteral("Sell Stop")};

// A required text: only an empty one fails, spaces pass (and are sent trimmed).
DeskField::Validator required(bool polish) {
    return [polish](const std::optional<QString> &v) -> std::optional<QString> {
        if (!v || v->isEmpty())
            return texts(polish).journalEntryFieldRequired();
        return std::nullopt;
    };
}

void makeNumeric(DeskField *field) {
    DecimalCommaDotFormatter::attach(field->lineEdit());
    field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

} // namespace

JournalEntryScreen::JournalEntryScreen(QDateTime selectedDate, QWidget *parent)
    : QWidget(parent), _selectedDate(std::move(selectedDate)), _polish(S::of(parent).isPolish()), _form(new FormGroup) {
    setObjectName(QStringLiteral("journal_entry_screen"));
    build();
}

JournalEntryScreen::~JournalEntryScreen() {
    delete _form;
}

const QStringList &JournalEntryScreen::timeframes() {
    static const QStringList list = {"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1"};
    return list;
}

const QStringList &JournalEntryScreen::setupRatings() {
    static const QStringList list = {"A+", "A", "B", "C"};
    return list;
}

// ---------------------------------------------------------------------------------------------
// Layout

void JournalEntryScreen::build() {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(Theme::css(QStringLiteral("QWidget#journal_entry_screen { background: @shellBackground; }")));
    installFocusClearer(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget;
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 8, 16, 8);
    auto *back = new QPushButton;
    back->setObjectName(QStringLiteral("entry_back"));
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), Theme::deskTextGrey));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->maybePop();
    });
    barLayout->addWidget(back);
    barLayout->addWidget(label(texts(_polish).journalEntryAddEntry(), Theme::deskTextBright, 18, true), 1);
    layout->addWidget(bar);
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(Theme::css(QStringLiteral("background: @deskBorder;")));
    layout->addWidget(line);

    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("entry_holder"));
    holder->setStyleSheet(QStringLiteral("QWidget#entry_holder { background: transparent; }"));
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(24, 20, 24, 32);
    auto *column = new QWidget;
    column->setMaximumWidth(640);
    auto *body = new QVBoxLayout(column);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(16);
    body->addWidget(buildPositionParameters());
    body->addWidget(buildPriceLevels());
    body->addWidget(buildSetup());
    _submit = new BusyButton(QStringLiteral("entry_save"), texts(_polish).journalEntryAddEntry(), Theme::deskAccent);
    _submit->setMinimumHeight(44);
    connect(_submit, &QPushButton::clicked, this, [this] { _saveEntry(); });
    body->addWidget(_submit);
    body->addStretch(1);
    centre->addWidget(column, 1, Qt::AlignTop);
    layout->addWidget(scrollArea(holder), 1);
}

QWidget *JournalEntryScreen::buildPositionParameters() {
    _instrument =
        DeskField::text(QStringLiteral("instrument"), QStringLiteral("Instrument"), QStringLiteral("EURUSD, XAUUSD"));
    _instrument->setValidator(required(_polish));
    _tradeType =
        DeskField::dropdown(QStringLiteral("trade_type"), texts(_polish).journalEntryPositionDirection(), kTradeTypes);
    _tradeType->setValue(QStringLiteral("Long"));
    _tradeType->setValidator(required(_polish));
    _positionSize = DeskField::text(QStringLiteral("position_size"), texts(_polish).journalEntryPositionSize(),
                                    QStringLiteral("0.1"));
    makeNumeric(_positionSize);
    const bool polish = _polish;
    _positionSize->setValidator([polish](const std::optional<QString> &v) -> std::optional<QString> {
        if (!v || v->isEmpty())
            return texts(polish).journalEntryFieldRequired();
        return decimalValidator(v, texts(polish).journalEntryPositionSize2());
    });
    _orderType = DeskField::dropdown(QStringLiteral("order_type"), texts(_polish).journalEntryOrderType(), kOrderTypes);
    _orderType->setValue(QStringLiteral("Market"));
    for (DeskField *field : {_instrument, _tradeType, _positionSize, _orderType})
        _form->add(field);
    return card(QStringLiteral("entry_position"), QStringLiteral("Position Parameters"),
                {row({_instrument, _tradeType}), row({_positionSize, _orderType})}, QStringLiteral("tune"));
}

QWidget *JournalEntryScreen::buildPriceLevels() {
    const QString entryName = texts(_polish).journalEntryEntryPrice();
    _entryPrice = DeskField::text(QStringLiteral("entry_price"), entryName, QStringLiteral("1.0850"));
    _takeProfit = DeskField::text(QStringLiteral("tp_price"), QStringLiteral("Take Profit"), QStringLiteral("1.0950"));
    _stopLoss = DeskField::text(QStringLiteral("sl_price"), QStringLiteral("Stop Loss"), QStringLiteral("1.0800"));
    const QList<std::pair<DeskField *, QString>> prices = {{_entryPrice, entryName},
                                                           {_takeProfit, QStringLiteral("Take Profit")},
                                                           {_stopLoss, QStringLiteral("Stop Loss")}};
    for (const auto &[field, name] : prices) {
        makeNumeric(field);
        const QString fieldName = name;
        field->setValidator([fieldName](const std::optional<QString> &v) { return decimalValidator(v, fieldName); });
        _form->add(field);
    }
    return card(QStringLiteral("entry_prices"), QStringLiteral("Price Levels"),
                {row({_entryPrice, _takeProfit, _stopLoss})}, QStringLiteral("show_chart"));
}

QWidget *JournalEntryScreen::buildSetup() {
    _setupDescription =
        DeskField::text(QStringLiteral("setup_description"), texts(_polish).journalEntrySetupDescription(),
                        texts(_polish).journalEntryDescribeYourSetupWhyYou(), 3);
    _setupDescription->setValidator(required(_polish));
    _form->add(_setupDescription);
    return card(QStringLiteral("entry_setup"), QStringLiteral("Setup & Analysis"),
                {_setupDescription, row({_buildSetupRatingChip(), _buildTimeframesSection()}, 16),
                 _buildCollapsibleScreenshotSection()},
                QStringLiteral("psychology"));
}

QWidget *JournalEntryScreen::_buildSetupRatingChip() {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(label(texts(_polish).journalEntrySetupRating(), Theme::deskTextGrey, 12, true));
    _ratingBox = new QPushButton;
    _ratingBox->setObjectName(QStringLiteral("setup_rating"));
    _ratingBox->setCursor(Qt::PointingHandCursor);
    _ratingBox->setLayoutDirection(Qt::RightToLeft);
    _ratingBox->setIcon(Icons::icon(QStringLiteral("arrow_drop_down"), Theme::deskTextGrey));
    _ratingBox->setMinimumHeight(38);
    connect(_ratingBox, &QPushButton::clicked, this, [this] { _showSetupRatingDialog(); });
    layout->addWidget(_ratingBox);
    layout->addStretch(1);
    refreshRating();
    return box;
}

void JournalEntryScreen::refreshRating() {
    _ratingBox->setText(_setupRating.value_or(texts(_polish).journalEntrySelectRating()));
    _ratingBox->setStyleSheet(Theme::css(
        QStringLiteral(
            "QPushButton { background: @deskRaised; color: %1; border: 1px solid @deskBorder; border-radius: 8px;"
            " padding: 6px 10px; font-size: 14px; text-align: right; }"
            "QPushButton:hover { border-color: @deskTextGrey; }")
            .arg(_setupRating ? QStringLiteral("@deskTextBright") : QStringLiteral("@deskTextGrey"))));
}

QWidget *JournalEntryScreen::_buildTimeframesSection() {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(label(texts(_polish).journalEntryUsedTimeframes(), Theme::deskTextGrey, 12, true));
    _timeframes = new ToggleChips(QStringLiteral("timeframes"));
    _timeframes->setOptions(timeframes());
    connect(_timeframes, &ToggleChips::toggled, this, &JournalEntryScreen::toggleTimeframe);
    layout->addWidget(_timeframes);
    return box;
}

QWidget *JournalEntryScreen::_buildCollapsibleScreenshotSection() {
    _screenshotUrl =
        DeskField::text(QStringLiteral("pre_entry_screenshot_url"), texts(_polish).journalEntryPreEntryScreenshotUrl(),
                        QStringLiteral("https://example.com/screenshot.jpg"));
    _screenshotSection = new CollapsibleSection(
        QStringLiteral("entry_screenshot"),
        QStringLiteral("➕ ") + texts(_polish).journalEntryAddScreenshotMaterialOptional(), _screenshotUrl);
    return _screenshotSection;
}

// ---------------------------------------------------------------------------------------------
// Actions

void JournalEntryScreen::toggleTimeframe(const QString &timeframe, bool chosen) {
    _selectedTimeframes.removeAll(timeframe);
    if (chosen)
        _selectedTimeframes.append(timeframe);
    _timeframes->setChosen(_selectedTimeframes);
}

QCoro::Task<> JournalEntryScreen::_showSetupRatingDialog() {
    QPointer<JournalEntryScreen> self(this);
    auto *dialog = new QFrame(this);
    dialog->setObjectName(QStringLiteral("rating_dialog"));
    dialog->setStyleSheet(Theme::css(QStringLiteral("QFrame#rating_dialog { background: @deskSurface;"
                                                    " border: 1px solid @deskBorder; border-radius: 12px; }")));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(8);
    layout->addWidget(label(texts(_polish).journalEntrySetupRating(), Theme::deskTextBright, 16, true));
    for (const QString &rating : setupRatings()) {
        auto *option = new QPushButton(rating);
        option->setObjectName(QStringLiteral("rating_") + rating);
        option->setCursor(Qt::PointingHandCursor);
        option->setStyleSheet(Theme::css(QStringLiteral(
            "QPushButton { background: @deskRaised; color: @deskTextBright; border: 1px solid @deskBorder;"
            " border-radius: 8px; padding: 9px; font-size: 14px; text-align: left; }"
            "QPushButton:hover { border-color: @deskAccent; }")));
        connect(option, &QPushButton::clicked, dialog, [dialog, rating] { closeBarrierDialog(dialog, rating); });
        layout->addWidget(option);
    }
    BarrierDialogOptions options;
    options.maxWidth = 320;
    const QVariant chosen = co_await showBarrierDialog(this, dialog, options);
    if (!self || !chosen.isValid())
        co_return;
    _setupRating = chosen.toString();
    refreshRating();
}

TradingJournalService::Fields JournalEntryScreen::payload() const {
    const auto number = [](const DeskField *field) -> QJsonValue {
        const auto value = parseDecimalFlexible(field->text());
        return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
    };
    const QString url = _screenshotUrl->text().trimmed();
    return {
        {"trade_date", _selectedDate.toString(Qt::ISODate).section(u'T', 0, 0)},
        {"instrument", _instrument->text().trimmed()},
        {"position_size", parseDecimalFlexible(_positionSize->text()).value_or(0.0)},
        {"trade_type", _tradeType->value().value_or(QStringLiteral("Long"))},
        {"order_type", _orderType->value().value_or(QStringLiteral("Market"))},
        {"entry_price", number(_entryPrice)},
        {"sl_price", number(_stopLoss)},
        {"tp_price", number(_takeProfit)},
        {"setup_description", _setupDescription->text().trimmed()},
        {"setup_rating", _setupRating ? QJsonValue(*_setupRating) : QJsonValue(QJsonValue::Null)},
        {"timeframes_used", QJsonArray::fromStringList(_selectedTimeframes)},
        // Sent whether or not its section is open: closing the section only hides it.
        {"pre_entry_screenshot_url", url.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(url)},
        {"post_trade_emotions", QJsonArray()},
        {"followed_trading_plan", false},
        {"followed_money_management", false},
        {"macro_impact", false},
        {"was_impulsive", false},
        {"part_of_weekly_plan", false},
        {"aligned_with_weekly_trend", false},
    };
}

QCoro::Task<> JournalEntryScreen::_saveEntry() {
    if (_isLoading || !_form->validate())
        co_return;
    QPointer<JournalEntryScreen> self(this);
    const bool polish = _polish;
    _isLoading = true;
    _submit->setBusy(true);
    try {
        const auto userId = currentUserId();
        if (!userId) {
            showFailure(this, texts(polish).journalEntryUserNotAuthorized());
            _isLoading = false;
            _submit->setBusy(false);
            co_return;
        }
        const TradingJournalService::Fields data = payload();
        logLine(QStringLiteral("🔍"), QStringLiteral("Payload of %1 fields").arg(data.size()));
        logLine(QStringLiteral("🔍"), QStringLiteral("Selected trade type: ") + data.at(3).second.toString());
        logLine(QStringLiteral("🔍"), QStringLiteral("Selected order type: ") + data.at(4).second.toString());
        const QVariantMap map = TradingJournalService::toObject(data).toVariantMap();
        const auto created = co_await TradingJournalService::createJournalEntry(*userId, map, _writeKey);
        if (!self)
            co_return;
        if (!created || !created->id)
            throw JournalFailure(texts(polish).journalEntryFailedToCreateEntry());
        showSuccess(this, texts(polish).journalEntryEntryCreatedSuccessfully());
        if (Navigator *navigator = Navigator::maybeOf(this)) {
            // The detail takes this page's place: going back from it leads below the form.
            navigator->pushReplacement(new JournalEntryDetailScreen(*created->id));
            co_return;
        }
    } catch (const std::exception &e) {
        logLine(QStringLiteral("❌"), QStringLiteral("Error saving entry: ") + QString::fromUtf8(e.what()));
        if (self)
            showFailure(this, texts(polish).journalEntrySaveError() + QStringLiteral(": ") + failureText(e, this));
    }
    if (!self)
        co_return;
    _isLoading = false;
    _submit->setBusy(false);
}
