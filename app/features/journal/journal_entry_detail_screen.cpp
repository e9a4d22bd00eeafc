#include "features/journal/journal_entry_detail_screen.h"

#include "core/detached.h"
#include "core/log.h"
#include "features/journal/close_trade_modal.h"
#include "features/journal/journal_widgets.h"
#include "features/journal/position_update_modal.h"
#include "l10n/s.h"
#include "supabase/realtime_channel.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "utils/decimal_input.h"
#include "utils/signal_price_format.h"
#include "widgets/desk_field.h"
#include "widgets/progress_ring.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using Theme = OrvantaTheme;
using namespace journal_ui;
using Buffer = JournalEntryDetailScreen::Buffer;
using Choice = JournalEntryDetailScreen::Choice;

namespace {

const QStringList kTradeTypes = {QStringLiteral("Long"), QStringLiteral("Short")};
const QStringList kOrderTypes = {QStringLiteral("Market"), QStringLiteral("Buy Limit"), QStringLiteral("Sell Limit"),
                                 QStringLiteral("Buy Stop"), QStringLiteral("Sell Stop")};
// The fourth reason is the Polish one in both languages: a trade closed in English shows none.
const QStringList kExitReasons = {QStringLiteral("TP HIT"), QStringLiteral("SL HIT"), QStringLiteral("BE"),
                                  QStringLiteral("Przedwczesne zamknięcie")};

void logLine(const QString &emoji, const QString &text) {
    Log::line(emoji, u"[JOURNAL_ENTRY_DETAIL]", text);
}
void logLive(const QString &emoji, const QString &text) {
    Log::line(emoji, u"[JOURNAL_ENTRY_DETAIL][RT]", text);
}

QJsonValue numberOrNull(const QString &text) {
    const auto value = parseDecimalFlexible(text);
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}
QJsonValue textOrNull(const QString &text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}
QJsonValue optionalValue(const std::optional<QString> &value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QPushButton *topBarButton(const QString &objectName, const QString &icon, const QString &text) {
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setIcon(Icons::icon(icon, Theme::deskTextGrey));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(Theme::css(
        QStringLiteral("QPushButton { background: transparent; color: @deskTextGrey; border: none; border-radius: 6px;"
                       " padding: 6px 10px; font-size: 13px; }"
                       "QPushButton:hover { background: @deskRaised; color: @deskTextBright; }")));
    return button;
}

QWidget *deskMetric(const QString &caption, const QString &value, const QColor &colour) {
    auto *box = new QFrame;
    QString name = caption;
    name.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
    box->setObjectName(QStringLiteral("metric_") + name);
    box->setStyleSheet(Theme::css(QStringLiteral("QFrame#%1 { background: @deskSurface; border: 1px solid @deskBorder;"
                                                 " border-radius: 8px; }"))
                           .arg(box->objectName()));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(4);
    layout->addWidget(label(caption, Theme::deskTextGrey, 11, true));
    auto *text = label(value, colour, 16, true);
    text->setObjectName(QStringLiteral("metric_value"));
    layout->addWidget(text);
    return box;
}

QWidget *deskLabel(const QString &caption, const QString &value) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("label_") + caption);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 16, 0);
    layout->setSpacing(2);
    layout->addWidget(label(caption, Theme::deskTextGrey, 11, true));
    auto *text = label(value, Theme::deskTextBright, 14);
    text->setObjectName(QStringLiteral("label_value"));
    layout->addWidget(text);
    return box;
}

QWidget *deskTextBlock(const QString &caption, const QString &text) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("block_") + caption);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(label(caption, Theme::deskTextGrey, 11, true));
    auto *body = new QLabel;
    body->setTextFormat(Qt::RichText);
    // Plain text at one and a half line height: escaped, so outside text never renders as markup.
    body->setText(QStringLiteral("<div style=\"line-height:150%\">%1</div>")
                      .arg(text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
    body->setWordWrap(true);
    body->setObjectName(QStringLiteral("block_text"));
    body->setStyleSheet(Theme::css(QStringLiteral("color: @deskText; font-size: 14px;")));
    layout->addWidget(body);
    return box;
}

QWidget *deskDiscipline(const QString &caption, bool yes) {
    const QColor colour = yes ? Theme::deskGreen : Theme::deskLoss;
    auto *chip = new QFrame;
    chip->setObjectName(QStringLiteral("discipline_") + caption);
    chip->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                            .arg(chip->objectName(), Theme::rgba(colour, 0.1), Theme::rgba(colour, 0.4)));
    auto *layout = new QHBoxLayout(chip);
    layout->setContentsMargins(10, 8, 10, 8);
    auto *icon = new QLabel;
    icon->setObjectName(yes ? QStringLiteral("answer_yes") : QStringLiteral("answer_no"));
    icon->setPixmap(Icons::pixmap(yes ? QStringLiteral("check_circle") : QStringLiteral("cancel"), 16, colour));
    layout->addWidget(icon);
    layout->addWidget(label(caption, colour, 13, true), 1);
    return chip;
}

// The colour of a result: green above 0, red for 0, a loss or none.
QColor resultColour(const TradingJournalEntry &entry) {
    return entry.netPnl && *entry.netPnl > 0 ? Theme::deskGreen : Theme::deskLoss;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

JournalEntryDetailScreen::JournalEntryDetailScreen(QString entryId, QWidget *parent)
    : QWidget(parent), _entryId(std::move(entryId)), _root(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("journal_entry_detail_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(Theme::css(QStringLiteral("QWidget#journal_entry_detail_screen { background: @shellBackground; }")));
    _root->setContentsMargins(0, 0, 0, 0);
    _root->setSpacing(0);
    installFocusClearer(this);
    rebuild();
    runDetached(_loadEntryData());
    QPointer<JournalEntryDetailScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->_setupRealtimeSubscriptions();
    });
}

JournalEntryDetailScreen::~JournalEntryDetailScreen() {
    if (!supabase::SupabaseClient::isInitialized())
        return;
    for (const QPointer<supabase::RealtimeChannel> &channel : {_entryChannel, _updatesChannel})
        if (channel)
            runDetached(supabase::SupabaseClient::instance().removeChannel(channel));
}

JournalEntryDetailScreen::View JournalEntryDetailScreen::view() const {
    if (_isLoading)
        return View::Loading;
    if (!_entry)
        return View::NotFound;
    return _isEditing ? View::Editing : View::Viewing;
}

// ---------------------------------------------------------------------------------------------
// Buffers

QString JournalEntryDetailScreen::numberText(std::optional<double> value) {
    if (!value)
        return {};
    QString text = QString::number(*value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

QString JournalEntryDetailScreen::priceText(std::optional<double> value, const QString &instrument,
                                            const QString &typed) {
    if (!value)
        return QStringLiteral("—");
    QString written = typed.trimmed();
    written.replace(u',', u'.');
    if (!written.isEmpty() && parseDecimalFlexible(typed) == *value &&
        QRegularExpression(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$")).match(written).hasMatch())
        return written;
    return priceWithStoredDigits(*value, quoteDecimals(instrument).value_or(2));
}

void JournalEntryDetailScreen::editBuffer(Buffer which, const QString &text) {
    _buffers.insert(which, text);
    _editedBuffers.insert(which);
}

std::optional<QString> JournalEntryDetailScreen::choice(Choice which) const {
    switch (which) {
    case Choice::TradeType:
        return _tradeType;
    case Choice::OrderType:
        return _orderType;
    case Choice::ExitReason:
        return _exitReason;
    }
    return std::nullopt;
}

void JournalEntryDetailScreen::choose(Choice which, const std::optional<QString> &value) {
    (which == Choice::TradeType ? _tradeType : which == Choice::OrderType ? _orderType : _exitReason) = value;
    _editedChoices.insert(which);
}

void JournalEntryDetailScreen::fillFrom(const TradingJournalEntry &e, bool onlyUntouched) {
    const auto set = [&](Buffer which, const QString &text) {
        if (!onlyUntouched || !_editedBuffers.contains(which))
            _buffers.insert(which, text);
    };
    set(Buffer::Instrument, e.instrument);
    set(Buffer::PositionSize, numberText(e.positionSize));
    set(Buffer::EntryPrice, numberText(e.entryPrice));
    set(Buffer::SlPrice, numberText(e.slPrice));
    set(Buffer::TpPrice, numberText(e.tpPrice));
    set(Buffer::ClosePrice, numberText(e.closePrice));
    set(Buffer::ResultPips, numberText(e.resultPips));
    set(Buffer::NetPnl, numberText(e.netPnl));
    set(Buffer::SetupDescription, e.setupDescription);
    set(Buffer::PreTradeThesis, e.preTradeThesis.value_or(QString()));
    set(Buffer::PreTradeEmotions, e.preTradeEmotions.value_or(QString()));
    set(Buffer::PostTradeEmotionsDescription, e.postTradeEmotionsDescription.value_or(QString()));
    set(Buffer::FinalThoughts, e.finalThoughts.value_or(QString()));
    const auto setChoice = [&](Choice which, std::optional<QString> &slot, const std::optional<QString> &value) {
        if (!onlyUntouched || !_editedChoices.contains(which))
            slot = value;
    };
    setChoice(Choice::TradeType, _tradeType, e.tradeType);
    setChoice(Choice::OrderType, _orderType, e.orderType);
    setChoice(Choice::ExitReason, _exitReason, e.exitReason);
    if (!onlyUntouched) {
        _editedBuffers.clear();
        _editedChoices.clear();
    }
}

TradingJournalService::Fields JournalEntryDetailScreen::changes(const IsoTimestamp &now) const {
    const auto b = [this](Buffer which) {
        return _buffers.value(which);
    };
    const auto size = parseDecimalFlexible(b(Buffer::PositionSize));
    const double positionSize = size ? *size : (_entry ? _entry->positionSize : 0.0);
    return {
        {"instrument", b(Buffer::Instrument).trimmed()},
        {"position_size", positionSize},
        {"entry_price", numberOrNull(b(Buffer::EntryPrice))},
        {"sl_price", numberOrNull(b(Buffer::SlPrice))},
        {"tp_price", numberOrNull(b(Buffer::TpPrice))},
        {"close_price", numberOrNull(b(Buffer::ClosePrice))},
        {"result_pips", numberOrNull(b(Buffer::ResultPips))},
        {"net_pnl", numberOrNull(b(Buffer::NetPnl))},
        {"trade_type", optionalValue(_tradeType)},
        {"order_type", optionalValue(_orderType)},
        {"exit_reason", optionalValue(_exitReason)},
        {"setup_description", b(Buffer::SetupDescription).trimmed()},
        {"pre_trade_thesis", b(Buffer::PreTradeThesis).trimmed()},
        {"pre_trade_emotions", b(Buffer::PreTradeEmotions).trimmed()},
        {"post_trade_emotions_description", textOrNull(b(Buffer::PostTradeEmotionsDescription))},
        {"final_thoughts", textOrNull(b(Buffer::FinalThoughts))},
        {"updated_at", now.toString()},
    };
}

// ---------------------------------------------------------------------------------------------
// Loading and live updates

QCoro::Task<> JournalEntryDetailScreen::_loadEntryData() {
    QPointer<JournalEntryDetailScreen> self(this);
    const bool polish = S::of(this).isPolish();
    ++_loadCount;
    _isLoading = true;
    setState();
    try {
        const auto userId = currentUserId();
        if (!userId)
            throw JournalFailure(texts(polish).journalDetailUserNotAuthorized());
        const QString entryId = _entryId;
        const auto entry = co_await TradingJournalService::getJournalEntry(*userId, entryId);
        if (!self)
            co_return;
        if (!entry)
            throw JournalFailure(texts(polish).journalDetailEntryNotFound());
        auto updates = co_await TradingJournalService::getPositionUpdates(*userId, entryId);
        if (!self)
            co_return;
        _entry = *entry;
        fillFrom(*entry, false);
        // Updates that could not be read are no empty timeline: the ones shown stay.
        if (!updates)
            throw JournalFailure(texts(polish).journalDetailUpdatesNotRead());
        _positionUpdates = std::move(*updates);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("❌"), QStringLiteral("Error loading entry: ") + QString::fromUtf8(e.what()));
        if (self)
            showFailure(this, (texts(polish).journalDetailErrorLoading()) + failureText(e, this));
    }
    if (!self)
        co_return;
    _isLoading = false;
    setState();
}

void JournalEntryDetailScreen::_setupRealtimeSubscriptions() {
    const auto userId = currentUserId();
    if (!userId || _entryId.isEmpty()) {
        logLive(QStringLiteral("⚠️"), QStringLiteral("No user ID or entry ID, skipping realtime subscriptions"));
        return;
    }
    logLive(QStringLiteral("🔄"), QStringLiteral("Setting up realtime subscriptions for entry: ") + _entryId);
    using supabase::PostgresChangeEvent;
    using supabase::PostgresChangePayload;
    auto &client = supabase::SupabaseClient::instance();
    QPointer<JournalEntryDetailScreen> self(this);
    const QString schema = QStringLiteral("public");

    _entryChannel = client.channel(QStringLiteral("journal_entry_detail:") + _entryId);
    _entryChannel
        ->onPostgresChanges(PostgresChangeEvent::Update, schema, QStringLiteral("trading_journal_entries"),
                            QStringLiteral("id=eq.") + _entryId,
                            [self](const PostgresChangePayload &change) {
                                logLive(QStringLiteral("🔄"), QStringLiteral("Entry updated"));
                                if (self)
                                    self->onEntryUpdated(change.newRecord);
                            })
        .subscribe();

    const QString filter = QStringLiteral("journal_entry_id=eq.") + _entryId;
    const QString table = QStringLiteral("position_updates");
    _updatesChannel = client.channel(QStringLiteral("position_updates_detail:") + _entryId);
    _updatesChannel
        ->onPostgresChanges(PostgresChangeEvent::Insert, schema, table, filter,
                            [self](const PostgresChangePayload &change) {
                                if (self)
                                    self->onUpdateInserted(change.newRecord);
                            })
        .onPostgresChanges(PostgresChangeEvent::Update, schema, table, filter,
                           [self](const PostgresChangePayload &change) {
                               if (self)
                                   self->onUpdateChanged(change.newRecord);
                           })
        .onPostgresChanges(PostgresChangeEvent::Delete, schema, table, filter,
                           [self](const PostgresChangePayload &change) {
                               if (self)
                                   self->onUpdateDeleted(change.oldRecord);
                           })
        .subscribe();
    logLive(QStringLiteral("✅"), QStringLiteral("Realtime subscriptions setup complete"));
}

void JournalEntryDetailScreen::onEntryUpdated(const QJsonObject &row) {
    if (row.isEmpty())
        return;
    try {
        const TradingJournalEntry entry = TradingJournalEntry::fromJson(row);
        _entry = entry;
        _liveCloseKey = row.value(QStringLiteral("close_client_id")).toString();
        // Every value the member has not touched follows the change; typed text stays, so that
        // neither the change nor the typing is lost by the next save.
        fillFrom(entry, true);
        setState();
        if (_closeToldFailed && closedByOurClose()) {
            _closeToldFailed = false;
            showSuccess(this, texts(S::of(this).isPolish()).journalDetailPositionClosedSuccessfully());
        }
        logLive(QStringLiteral("✅"), QStringLiteral("Entry updated successfully"));
    } catch (const std::exception &e) {
        logLive(QStringLiteral("❌"), QStringLiteral("Error parsing updated entry: ") + QString::fromUtf8(e.what()));
        runDetached(_loadEntryData());
    }
}

bool JournalEntryDetailScreen::closedByOurClose() const {
    const auto userId = currentUserId();
    return userId && _entry && _entry->isClosed() && !_liveCloseKey.isEmpty() &&
           _liveCloseKey == TradingJournalService::pendingCloseKey(*userId, _entryId);
}

void JournalEntryDetailScreen::sortUpdates() {
    std::stable_sort(_positionUpdates.begin(), _positionUpdates.end(),
                     [](const PositionUpdate &a, const PositionUpdate &b) {
                         return a.updateTime.toDateTime() < b.updateTime.toDateTime();
                     });
}

void JournalEntryDetailScreen::onUpdateInserted(const QJsonObject &row) {
    takeUpdateRow(row, false);
}

void JournalEntryDetailScreen::onUpdateChanged(const QJsonObject &row) {
    takeUpdateRow(row, true);
}

void JournalEntryDetailScreen::takeUpdateRow(const QJsonObject &row, bool changed) {
    if (row.isEmpty())
        return;
    try {
        const PositionUpdate update = PositionUpdate::fromJson(row);
        const auto it = std::find_if(_positionUpdates.begin(), _positionUpdates.end(),
                                     [&](const PositionUpdate &u) { return u.id == update.id; });
        // A change replaces the listed one where it stands; an update not listed comes in by time.
        if (it != _positionUpdates.end()) {
            if (changed)
                *it = update;
        } else {
            _positionUpdates.append(update);
            sortUpdates();
        }
        setState();
        logLive(QStringLiteral("✅"),
                changed ? QStringLiteral("Position update updated") : QStringLiteral("New position update added"));
    } catch (const std::exception &e) {
        logLive(QStringLiteral("❌"), (changed ? QStringLiteral("Error parsing updated position update: ")
                                              : QStringLiteral("Error parsing new position update: ")) +
                                         QString::fromUtf8(e.what()));
        runDetached(_loadEntryData());
    }
}

void JournalEntryDetailScreen::onUpdateDeleted(const QJsonObject &oldRow) {
    const QJsonValue id = oldRow.value(QStringLiteral("id"));
    if (id.isUndefined() || id.isNull())
        return;
    const QString key = id.isString() ? id.toString() : QString::number(id.toDouble(), 'g', 17);
    _positionUpdates.removeIf([&](const PositionUpdate &u) { return u.id == key; });
    setState();
}

// ---------------------------------------------------------------------------------------------
// Actions

void JournalEntryDetailScreen::setEditing(bool editing) {
    _isEditing = editing;
    setState();
}

void JournalEntryDetailScreen::goBack() {
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->maybePop();
}

QCoro::Task<> JournalEntryDetailScreen::_saveChanges() {
    if (_isSaving)
        co_return;
    QPointer<JournalEntryDetailScreen> self(this);
    const bool polish = S::of(this).isPolish();
    _isSaving = true;
    setState();
    try {
        const auto userId = currentUserId();
        if (!userId)
            throw JournalFailure(texts(polish).journalDetailUserNotAuthorized());
        const QJsonObject map = TradingJournalService::toObject(changes(IsoTimestamp::nowUtc()));
        const auto updated = co_await TradingJournalService::updateJournalEntry(*userId, _entryId, map);
        if (!self)
            co_return;
        // The service answers nothing for every failure; saying nothing would pass for success.
        if (!updated)
            throw JournalFailure(texts(polish).journalDetailFailedToSaveEntry());
        _entry = *updated;
        _isEditing = false;
        for (Buffer price : {Buffer::EntryPrice, Buffer::SlPrice, Buffer::TpPrice, Buffer::ClosePrice})
            if (_editedBuffers.contains(price))
                _typedPrices.insert(price, _buffers.value(price));
        _editedBuffers.clear();
        _editedChoices.clear();
        setState();
        showSuccess(this, texts(polish).journalDetailSavedSuccessfully());
    } catch (const std::exception &e) {
        logLine(QStringLiteral("❌"), QStringLiteral("Error saving changes: ") + QString::fromUtf8(e.what()));
        if (self)
            showFailure(this, (texts(polish).journalDetailErrorSaving()) + failureText(e, this));
    }
    if (!self)
        co_return;
    _isSaving = false;
    setState();
}

QCoro::Task<> JournalEntryDetailScreen::_closeTrade() {
    QPointer<JournalEntryDetailScreen> self(this);
    const bool polish = S::of(this).isPolish();
    BarrierDialogOptions options;
    options.barrierOpacity = 0.54;
    options.maxWidth = 640;
    options.maxHeightFraction = 0.9;
    auto *modal = new CloseTradeModal(this);
    const QVariant result = co_await showBarrierDialog(this, modal, options);
    if (!self || !result.isValid())
        co_return;
    try {
        const auto userId = currentUserId();
        if (!userId)
            throw JournalFailure(texts(polish).journalDetailUserNotAuthorized());
        const QJsonObject payload = TradingJournalService::toObject(result.value<CloseTradeModal::Payload>());
        auto closed = co_await TradingJournalService::closeTrade(*userId, _entryId, payload);
        if (!self)
            co_return;
        // Its answer lost, the close may still show done by its live change.
        if (!closed && closedByOurClose())
            closed = _entry;
        if (!closed) {
            _closeToldFailed = true;
            throw JournalFailure(texts(polish).journalDetailFailedToClosePosition());
        }
        _closeToldFailed = false;
        _entry = *closed;
        fillFrom(*closed, false);
        setState();
        showSuccess(this, texts(polish).journalDetailPositionClosedSuccessfully());
    } catch (const std::exception &e) {
        logLine(QStringLiteral("❌"), QStringLiteral("Error closing trade: ") + QString::fromUtf8(e.what()));
        if (self)
            showFailure(this, (texts(polish).journalDetailErrorClosingPosition()) + failureText(e, this));
    }
}

QCoro::Task<> JournalEntryDetailScreen::_addPositionUpdate() {
    QPointer<JournalEntryDetailScreen> self(this);
    const bool polish = S::of(this).isPolish();
    BarrierDialogOptions options;
    options.barrierOpacity = 0.54;
    options.maxWidth = 600;
    options.maxHeightFraction = 0.85;
    auto *modal = new PositionUpdateModal(_entryId, this);
    const QVariant result = co_await showBarrierDialog(this, modal, options);
    if (!self || !result.canConvert<PositionUpdate>())
        co_return;
    const PositionUpdate update = result.value<PositionUpdate>();
    // Its live insert may have come first: one copy either way.
    const bool listed = std::any_of(_positionUpdates.cbegin(), _positionUpdates.cend(),
                                    [&](const PositionUpdate &u) { return u.id == update.id; });
    if (!listed)
        _positionUpdates.append(update);
    setState();
    showSuccess(this, texts(polish).journalDetailUpdateAddedSuccessfully());
}

QCoro::Task<> JournalEntryDetailScreen::_showDeleteConfirmationDialog() {
    QPointer<JournalEntryDetailScreen> self(this);
    const bool polish = S::of(this).isPolish();
    auto *dialog = new QFrame(this);
    dialog->setObjectName(QStringLiteral("delete_dialog"));
    dialog->setStyleSheet(Theme::css(QStringLiteral("QFrame#delete_dialog { background: @deskSurface;"
                                                    " border: 1px solid @deskBorder; border-radius: 12px; }")));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(14);
    auto *ring = new QLabel;
    ring->setFixedSize(56, 56);
    ring->setAlignment(Qt::AlignCenter);
    ring->setPixmap(Icons::pixmap(QStringLiteral("delete"), 26, Theme::deskLoss));
    ring->setStyleSheet(QStringLiteral("background: %1; border: 2px solid %2; border-radius: 28px;")
                            .arg(Theme::rgba(Theme::deskLoss, 0.12), Theme::rgba(Theme::deskLoss, 0.6)));
    layout->addWidget(ring, 0, Qt::AlignHCenter);
    auto *title = label(texts(polish).journalDetailDeleteEntry(), Theme::deskTextBright, 18, true);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *text = label(texts(polish).journalDetailAreYouSureYouWant(), Theme::deskText, 13);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto *cancel = new QPushButton(texts(polish).journalDetailCancel());
    cancel->setObjectName(QStringLiteral("delete_cancel"));
    cancel->setStyleSheet(Theme::css(QStringLiteral(
        "QPushButton { background: transparent; color: @deskText; border: 1px solid @deskBorder; border-radius: 8px;"
        " padding: 9px; font-size: 14px; } QPushButton:hover { border-color: @deskTextGrey; }")));
    auto *yes = new QPushButton(texts(polish).journalDetailYes());
    yes->setObjectName(QStringLiteral("delete_yes"));
    yes->setStyleSheet(Theme::css(
        QStringLiteral("QPushButton { background: @deskLoss; color: @shellBackground; border: none; border-radius: 8px;"
                       " padding: 9px; font-size: 14px; font-weight: 600; }")));
    for (QPushButton *button : {cancel, yes})
        button->setCursor(Qt::PointingHandCursor);
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { closeBarrierDialog(dialog, false); });
    connect(yes, &QPushButton::clicked, dialog, [dialog] { closeBarrierDialog(dialog, true); });
    layout->addWidget(row({cancel, yes}));

    BarrierDialogOptions options;
    options.barrierOpacity = 0.7;
    options.maxWidth = 420;
    options.maxHeightFraction = 0.9;
    const QVariant confirmed = co_await showBarrierDialog(this, dialog, options);
    if (self && confirmed.isValid() && confirmed.toBool())
        co_await _deleteEntry();
}

QCoro::Task<> JournalEntryDetailScreen::_deleteEntry() {
    QPointer<JournalEntryDetailScreen> self(this);
    const bool polish = S::of(this).isPolish();
    try {
        const auto userId = currentUserId();
        if (!userId)
            throw JournalFailure(texts(polish).journalDetailUserNotAuthorized());
        const bool deleted = co_await TradingJournalService::deleteJournalEntry(*userId, _entryId);
        if (!deleted)
            throw JournalFailure(texts(polish).journalDetailFailedToDeleteEntry());
        if (!self)
            co_return;
        // The message belongs to the window, so it stays over the page below once this one closes.
        showSuccess(this, texts(polish).journalDetailEntryHasBeenDeleted());
        goBack();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("❌"), QStringLiteral("Error deleting entry: ") + QString::fromUtf8(e.what()));
        if (self)
            showFailure(this, (texts(polish).journalDetailErrorDeleting()) + failureText(e, this));
    }
}

// ---------------------------------------------------------------------------------------------
// Layout

void JournalEntryDetailScreen::setState() {
    rebuild();
}

QString JournalEntryDetailScreen::_getLocalizedStatus(const QString &status) const {
    const bool polish = S::of(this).isPolish();
    if (status == QLatin1String("open"))
        return texts(polish).journalDetailInPosition();
    if (status == QLatin1String("closed"))
        return texts(polish).journalDetailClosed();
    return texts(polish).journalDetailUnknown();
}

void JournalEntryDetailScreen::rebuild() {
    // A rebuild keeps the box being typed in focused, with its cursor where it was.
    QString focusName;
    int cursor = -1;
    if (QWidget *focused = QApplication::focusWidget(); focused && _content && _content->isAncestorOf(focused)) {
        focusName = focused->objectName();
        if (auto *line = qobject_cast<QLineEdit *>(focused))
            cursor = line->cursorPosition();
        else if (auto *multi = qobject_cast<QPlainTextEdit *>(focused))
            cursor = multi->textCursor().position();
    }
    if (_content) {
        // Out of the tree at once (a click inside it may still be running; it goes on the next turn).
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("detail_content"));
    auto *layout = new QVBoxLayout(_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const bool polish = S::of(this).isPolish();

    if (_isLoading) {
        auto *ring = new ProgressRing(28);
        ring->setColour(Theme::deskAccent);
        layout->addWidget(ring, 1, Qt::AlignCenter);
    } else if (!_entry) {
        auto *bar = new QWidget;
        auto *barLayout = new QHBoxLayout(bar);
        barLayout->setContentsMargins(12, 8, 12, 8);
        auto *back = topBarButton(QStringLiteral("detail_back"), QStringLiteral("arrow_back"), QString());
        connect(back, &QPushButton::clicked, this, [this] { goBack(); });
        barLayout->addWidget(back);
        barLayout->addStretch(1);
        layout->addWidget(bar);
        auto *text = label(texts(polish).journalDetailEntryNotFound(), Theme::deskTextGrey, 15);
        text->setObjectName(QStringLiteral("detail_not_found"));
        layout->addWidget(text, 1, Qt::AlignCenter);
    } else {
        layout->addWidget(buildTopBar());
        auto *line = new QFrame;
        line->setFixedHeight(1);
        line->setStyleSheet(Theme::css(QStringLiteral("background: @deskBorder;")));
        layout->addWidget(line);
        auto *body = new QWidget;
        auto *bodyLayout = new QHBoxLayout(body);
        bodyLayout->setContentsMargins(0, 0, 0, 0);
        bodyLayout->setSpacing(0);
        bodyLayout->addWidget(buildMainColumn(), 1);
        auto *separator = new QFrame;
        separator->setFixedWidth(1);
        separator->setStyleSheet(Theme::css(QStringLiteral("background: @deskBorder;")));
        bodyLayout->addWidget(separator);
        bodyLayout->addWidget(buildTimeline());
        layout->addWidget(body, 1);
    }
    _root->addWidget(_content);
    _content->show();

    if (!focusName.isEmpty())
        if (auto *again = _content->findChild<QWidget *>(focusName)) {
            again->setFocus();
            if (auto *line = qobject_cast<QLineEdit *>(again))
                line->setCursorPosition(cursor);
            else if (auto *multi = qobject_cast<QPlainTextEdit *>(again)) {
                QTextCursor c = multi->textCursor();
                c.setPosition(std::min(cursor, int(multi->toPlainText().size())));
                multi->setTextCursor(c);
            }
        }
}

QWidget *JournalEntryDetailScreen::buildTopBar() {
    const TradingJournalEntry &e = *_entry;
    const bool polish = S::of(this).isPolish();
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("detail_top_bar"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 8, 16, 8);
    layout->setSpacing(10);
    auto *back = topBarButton(QStringLiteral("detail_back"), QStringLiteral("arrow_back"), QString());
    connect(back, &QPushButton::clicked, this, [this] { goBack(); });
    layout->addWidget(back);
    auto *title = label(e.instrument.toUpper(), Theme::deskTextBright, 18, true);
    title->setObjectName(QStringLiteral("detail_instrument"));
    layout->addWidget(title);

    const QColor statusColour = e.isOpen() ? Theme::deskAmber : resultColour(e);
    auto *chip = label(_getLocalizedStatus(e.tradeStatus), statusColour, 12, true);
    chip->setObjectName(QStringLiteral("detail_status"));
    chip->setStyleSheet(
        chip->styleSheet() +
        QStringLiteral("background: %1; border-radius: 6px; padding: 3px 8px;").arg(Theme::rgba(statusColour, 0.15)));
    layout->addWidget(chip);
    layout->addStretch(1);

    if (!_isEditing) {
        auto *edit = topBarButton(QStringLiteral("detail_edit"), QStringLiteral("edit"), QStringLiteral("Edit"));
        connect(edit, &QPushButton::clicked, this, [this] { setEditing(true); });
        layout->addWidget(edit);
        if (e.isOpen()) {
            auto *update =
                topBarButton(QStringLiteral("detail_update"), QStringLiteral("add"), QStringLiteral("Update"));
            connect(update, &QPushButton::clicked, this, [this] { runDetached(_addPositionUpdate()); });
            layout->addWidget(update);
            auto *close = new BusyButton(QStringLiteral("detail_close"), QStringLiteral("Close"), Theme::deskLoss);
            connect(close, &QPushButton::clicked, this, [this] { runDetached(_closeTrade()); });
            layout->addWidget(close);
        }
    } else {
        auto *cancel = topBarButton(QStringLiteral("detail_cancel"), QStringLiteral("close"), QStringLiteral("Cancel"));
        connect(cancel, &QPushButton::clicked, this, [this] { setEditing(false); });
        layout->addWidget(cancel);
        auto *save =
            new BusyButton(QStringLiteral("detail_save"), texts(polish).journalDetailSaveChanges(), Theme::deskAccent);
        save->setBusy(_isSaving);
        connect(save, &QPushButton::clicked, this, [this] { runDetached(_saveChanges()); });
        layout->addWidget(save);
    }
    return bar;
}

QWidget *JournalEntryDetailScreen::buildMainColumn() {
    const bool polish = S::of(this).isPolish();
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("detail_main_holder"));
    holder->setStyleSheet(QStringLiteral("QWidget#detail_main_holder { background: transparent; }"));
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(24, 20, 24, 0);
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("detail_main_column"));
    column->setMaximumWidth(680);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(buildNumbers());
    layout->addWidget(buildTradeDetails());
    if (QWidget *pre = buildPreTrade())
        layout->addWidget(pre);
    if (QWidget *post = buildPostTrade())
        layout->addWidget(post);
    if (!_isEditing) {
        auto *remove = new QPushButton(texts(polish).journalDetailDeleteEntry());
        remove->setObjectName(QStringLiteral("detail_delete"));
        remove->setIcon(Icons::icon(QStringLiteral("delete"), Theme::withAlpha(Theme::deskLoss, 178)));
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                                             " padding: 6px 0; font-size: 13px; text-align: left; }")
                                  .arg(Theme::rgba(Theme::deskLoss, 0.7)));
        connect(remove, &QPushButton::clicked, this, [this] { runDetached(_showDeleteConfirmationDialog()); });
        layout->addWidget(remove, 0, Qt::AlignLeft);
    }
    layout->addSpacing(48);
    layout->addStretch(1);
    centre->addStretch(0);
    centre->addWidget(column, 1);
    centre->addStretch(0);
    return scrollArea(holder);
}

QWidget *JournalEntryDetailScreen::editField(Buffer which, const QString &objectName, const QString &caption,
                                             bool numeric, int lines) {
    DeskField *field = DeskField::text(objectName, caption, {}, lines);
    field->setText(_buffers.value(which));
    if (numeric && field->lineEdit())
        field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(field, &DeskField::edited, this, [this, which, field] { editBuffer(which, field->text()); });
    return field;
}

QWidget *JournalEntryDetailScreen::editDropdown(Choice which, const QString &objectName, const QString &caption,
                                                const QStringList &items) {
    DeskField *field = DeskField::dropdown(objectName, caption, items);
    // A stored value that is no item shows no selection, and a save keeps it as it stands.
    field->setValue(choice(which));
    connect(field, &DeskField::edited, this, [this, which, field] { choose(which, field->value()); });
    return field;
}

QWidget *JournalEntryDetailScreen::buildNumbers() {
    const TradingJournalEntry &e = *_entry;
    if (!_isEditing) {
        const auto price = [&](std::optional<double> value, Buffer typed) {
            return priceText(value, e.instrument, _typedPrices.value(typed));
        };
        QList<QWidget *> metrics{
            deskMetric(QStringLiteral("Size"), numberText(e.positionSize), Theme::deskTextBright),
            deskMetric(QStringLiteral("Entry"), price(e.entryPrice, Buffer::EntryPrice), Theme::deskTextBright),
            deskMetric(QStringLiteral("SL"), price(e.slPrice, Buffer::SlPrice), Theme::deskLoss),
            deskMetric(QStringLiteral("TP"), price(e.tpPrice, Buffer::TpPrice), Theme::deskGreen)};
        if (e.isClosed()) {
            const QColor colour = resultColour(e);
            metrics.append(
                deskMetric(QStringLiteral("Exit"), price(e.closePrice, Buffer::ClosePrice), Theme::deskTextGrey));
            metrics.append(deskMetric(QStringLiteral("P&L"), e.pnlDisplay().value_or(QStringLiteral("—")), colour));
            metrics.append(deskMetric(QStringLiteral("Pips"), e.pipsDisplay().value_or(QStringLiteral("—")), colour));
        }
        // The tiles wrap onto a second line rather than cut their figures in a narrow column.
        auto *tiles = new QWidget;
        tiles->setObjectName(QStringLiteral("detail_metrics"));
        auto *flow = new FlowLayout(tiles, 10, 10);
        flow->setContentsMargins(0, 0, 0, 0);
        for (QWidget *metric : std::as_const(metrics))
            flow->addWidget(metric);
        return tiles;
    }
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(
        row({editField(Buffer::Instrument, QStringLiteral("edit_instrument"), QStringLiteral("Instrument")),
             editField(Buffer::PositionSize, QStringLiteral("edit_size"), QStringLiteral("Size"), true)}));
    layout->addWidget(row({editField(Buffer::EntryPrice, QStringLiteral("edit_entry"), QStringLiteral("Entry"), true),
                           editField(Buffer::SlPrice, QStringLiteral("edit_sl"), QStringLiteral("SL"), true),
                           editField(Buffer::TpPrice, QStringLiteral("edit_tp"), QStringLiteral("TP"), true)}));
    if (e.isClosed())
        layout->addWidget(
            row({editField(Buffer::ClosePrice, QStringLiteral("edit_exit"), QStringLiteral("Exit Price"), true),
                 editField(Buffer::NetPnl, QStringLiteral("edit_pnl"), QStringLiteral("Net P&L"), true),
                 editField(Buffer::ResultPips, QStringLiteral("edit_pips"), QStringLiteral("Pips"), true)}));
    return box;
}

QWidget *JournalEntryDetailScreen::buildTradeDetails() {
    const TradingJournalEntry &e = *_entry;
    const bool polish = S::of(this).isPolish();
    const QString title = texts(polish).journalDetailTradeDetails();
    QList<QWidget *> children;
    if (!_isEditing) {
        QList<QWidget *> labels{deskLabel(texts(polish).journalDetailType(), e.tradeType.value_or(QStringLiteral("—"))),
                                deskLabel(texts(polish).journalDetailOrder(), e.orderType)};
        if (e.setupRating)
            labels.append(deskLabel(texts(polish).journalDetailRating(), *e.setupRating));
        if (!e.timeframesUsed.isEmpty())
            labels.append(deskLabel(QStringLiteral("TF:"), e.timeframesUsed.join(u' ')));
        auto *labelRow = new QWidget;
        auto *labelLayout = new QHBoxLayout(labelRow);
        labelLayout->setContentsMargins(0, 0, 0, 0);
        labelLayout->setSpacing(0);
        for (QWidget *l : labels)
            labelLayout->addWidget(l);
        labelLayout->addStretch(1);
        children.append(labelRow);
        if (!e.setupDescription.isEmpty()) {
            auto *setup = label(e.setupDescription, Theme::deskText, 14);
            setup->setObjectName(QStringLiteral("detail_setup"));
            setup->setWordWrap(true);
            children.append(setup);
        }
        if (e.exitReason && !e.exitReason->isEmpty())
            children.append(deskLabel(texts(polish).journalDetailExitReason(), *e.exitReason));
    } else {
        children.append(row(
            {editDropdown(Choice::TradeType, QStringLiteral("edit_trade_type"), QStringLiteral("Type"), kTradeTypes),
             editDropdown(Choice::OrderType, QStringLiteral("edit_order_type"), texts(polish).journalDetailOrder(),
                          kOrderTypes)}));
        children.append(editField(Buffer::SetupDescription, QStringLiteral("edit_setup"),
                                  texts(polish).journalDetailSetupDescription(), false, 3));
    }
    return card(QStringLiteral("section_details"), title, children, QStringLiteral("show_chart"));
}

QWidget *JournalEntryDetailScreen::buildPreTrade() {
    const TradingJournalEntry &e = *_entry;
    const bool polish = S::of(this).isPolish();
    const QString thesis = e.preTradeThesis.value_or(QString());
    const QString emotions = e.preTradeEmotions.value_or(QString());
    if (!_isEditing && thesis.isEmpty() && emotions.isEmpty())
        return nullptr;
    QList<QWidget *> children;
    if (_isEditing) {
        children.append(
            editField(Buffer::PreTradeThesis, QStringLiteral("edit_thesis"), QStringLiteral("Thesis"), false, 2));
        children.append(
            editField(Buffer::PreTradeEmotions, QStringLiteral("edit_pre_emotions"), QStringLiteral("Emotions")));
    } else {
        if (!thesis.isEmpty())
            children.append(deskTextBlock(QStringLiteral("Thesis"), thesis));
        if (!emotions.isEmpty())
            children.append(deskTextBlock(QStringLiteral("Emotions"), emotions));
    }
    return card(QStringLiteral("section_pre_trade"), texts(polish).journalDetailPreTradeAnalysis(), children,
                QStringLiteral("psychology"));
}

QWidget *JournalEntryDetailScreen::buildPostTrade() {
    const TradingJournalEntry &e = *_entry;
    const bool polish = S::of(this).isPolish();
    if (!_isEditing && !e.isClosed())
        return nullptr;
    QList<QWidget *> children;
    if (_isEditing) {
        if (e.isClosed())
            children.append(editDropdown(Choice::ExitReason, QStringLiteral("edit_exit_reason"),
                                         texts(polish).journalDetailExitReason(), kExitReasons));
        children.append(editField(Buffer::PostTradeEmotionsDescription, QStringLiteral("edit_post_emotions"),
                                  texts(polish).journalDetailEmotionsDescription(), false, 2));
        children.append(editField(Buffer::FinalThoughts, QStringLiteral("edit_final_thoughts"),
                                  texts(polish).journalDetailFinalThoughts(), false, 2));
    } else {
        children.append(row({deskDiscipline(QStringLiteral("Plan"), e.followedTradingPlan),
                             deskDiscipline(texts(polish).journalDetailRisk(), e.followedMoneyManagement)},
                            10));
        if (e.postTradeEmotionsDescription && !e.postTradeEmotionsDescription->isEmpty())
            children.append(deskTextBlock(texts(polish).journalDetailEmotions(), *e.postTradeEmotionsDescription));
        if (e.finalThoughts && !e.finalThoughts->isEmpty())
            children.append(deskTextBlock(texts(polish).journalDetailFinalThoughts(), *e.finalThoughts));
    }
    return card(QStringLiteral("section_post_trade"), texts(polish).journalDetailPostTradeAnalysis(), children,
                QStringLiteral("assessment"));
}

QWidget *JournalEntryDetailScreen::buildTimeline() {
    const bool polish = S::of(this).isPolish();
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("detail_timeline"));
    column->setFixedWidth(280);
    auto *outer = new QVBoxLayout(column);
    outer->setContentsMargins(16, 20, 16, 16);
    outer->setSpacing(12);
    outer->addWidget(label(QStringLiteral("TIMELINE"), Theme::deskTextGrey, 11, true));
    if (_positionUpdates.isEmpty()) {
        auto *icon = new QLabel;
        icon->setPixmap(Icons::pixmap(QStringLiteral("timeline"), 32, Theme::deskTextGrey));
        outer->addSpacing(24);
        outer->addWidget(icon, 0, Qt::AlignHCenter);
        auto *empty = label(texts(polish).journalDetailNoUpdatesYet(), Theme::deskTextGrey, 13);
        empty->setObjectName(QStringLiteral("timeline_empty"));
        outer->addWidget(empty, 0, Qt::AlignHCenter);
        if (_entry->isOpen()) {
            auto *add = new BusyButton(QStringLiteral("timeline_add"), texts(polish).journalDetailAddUpdate(),
                                       Theme::deskAccent);
            add->setIcon(Icons::icon(QStringLiteral("add"), Theme::deskTextBright));
            connect(add, &QPushButton::clicked, this, [this] { runDetached(_addPositionUpdate()); });
            outer->addWidget(add, 0, Qt::AlignHCenter);
        }
        outer->addStretch(1);
        return column;
    }
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("timeline_list"));
    list->setStyleSheet(QStringLiteral("QWidget#timeline_list { background: transparent; }"));
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (const PositionUpdate &update : _positionUpdates) {
        auto *item = new QFrame;
        item->setObjectName(QStringLiteral("timeline_item"));
        item->setStyleSheet(Theme::css(QStringLiteral("QFrame#timeline_item { background: @deskSurface;"
                                                      " border: 1px solid @deskBorder; border-radius: 8px; }")));
        auto *itemLayout = new QVBoxLayout(item);
        itemLayout->setContentsMargins(12, 10, 12, 10);
        itemLayout->setSpacing(4);
        auto *time = label(update.formattedTime(), Theme::deskAmber, 12, true);
        time->setObjectName(QStringLiteral("timeline_time"));
        itemLayout->addWidget(time);
        auto *text = label(update.updateText, Theme::deskText, 13);
        text->setObjectName(QStringLiteral("timeline_text"));
        text->setWordWrap(true);
        itemLayout->addWidget(text);
        if (const auto emotions = update.emotionsDisplay()) {
            auto *line = label(*emotions, Theme::deskTextGrey, 12);
            line->setObjectName(QStringLiteral("timeline_emotions"));
            line->setWordWrap(true);
            itemLayout->addWidget(line);
        }
        layout->addWidget(item);
    }
    layout->addStretch(1);
    outer->addWidget(scrollArea(list), 1);
    return column;
}
