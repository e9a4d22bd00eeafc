/*
 * Draws closed trades as a table under three summary figures and keeps both in step with a broker.
 * Data comes in two ways, a one-off load and two subscriptions, and an answer of the load is
 * dropped once its stream has delivered. Both ways write the same members and then schedule a
 * deferred rebuild, which puts the current state into labels that were created once. The table
 * rows are the exception: they are deleted and recreated, but only when the history's generation
 * counter has moved.
 */
#include "screens/trading_sandbox/history_screen.h"

#include "core/detached.h"
#include "core/log.h"
#include "l10n/s.h"
#include "screens/trading_sandbox/sandbox_numbers.h"
#include "screens/trading_sandbox/sandbox_page_parts.h"
#include "services/trading_sandbox/trading_api.h"
#include "toolkit/deferred_rebuild.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/trading_sandbox/chart_colours.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace trading_sandbox {

using sandbox_numbers::fixed;
using sandbox_numbers::shortest;
using sandbox_page::rowCell;

// Both language tables fill this struct by position and every field is a QString, so a field moved
// or inserted here without the same change in both tables puts texts under the wrong labels with
// no compile error.
struct HistoryScreen::Texts {
    QString deposit, profit, balance, entry, close, time, empty;
};

namespace {

// Stretch shares used by the headings and the rows alike, which keeps the columns aligned. With
// one column of 2 and four of 1 the total is 6, so the symbol column is given two sixths of the
// width and each other column one sixth.
constexpr int historySymbolStretch = 2;
constexpr int historyColumnStretch = 1;

// Zero counts as a gain: 0 and 12.5 are green, -0.01 is red. An empty history sums to 0 and so
// shows a green total.
QColor historyProfitColour(double value) {
    return value >= 0 ? chart_colours::green() : chart_colours::red();
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid for callers that hold it.
const HistoryScreen::Texts &historyTextsPl() {
    static const HistoryScreen::Texts texts{
        QStringLiteral("Depozyt"),
        QStringLiteral("Zysk"),
        QStringLiteral("Saldo"),
        QStringLiteral("Wejście"),
        QStringLiteral("Zamknięcie"),
        QStringLiteral("Czas"),
        QStringLiteral("Brak historii transakcji"),
    };
    return texts;
}

const HistoryScreen::Texts &historyTextsEn() {
    static const HistoryScreen::Texts texts{
        QStringLiteral("Deposit"),
        QStringLiteral("Profit"),
        QStringLiteral("Balance"),
        QStringLiteral("Entry"),
        QStringLiteral("Close"),
        QStringLiteral("Time"),
        QStringLiteral("No transaction history"),
    };
    return texts;
}

} // namespace

// The order matters. The deferred rebuild must exist before a subscription or the load can
// schedule it, and build() must have created the labels before rebuild() writes to them.
// Subscribing ahead of the load lets an update that arrives while the load is waiting mark its
// data as newer.
HistoryScreen::HistoryScreen(TradingApi &broker, QWidget *parent) : QWidget(parent), _broker(broker) {
    setObjectName(QStringLiteral("history_screen"));
    _setState = std::make_unique<DeferredRebuild>(this, [this] { rebuild(); });
    build();
    _subscribe();
    runDetached(_loadData());
    rebuild();
}

HistoryScreen::~HistoryScreen() {
    // Set before the subscriptions are cancelled, so a history update delivered during the
    // teardown returns without touching the members.
    _disposed = true;
    _historySubscription.cancel();
    _accountSubscription.cancel();
}

// Looked up afresh on each call, so the next rebuild after a language switch picks the other table
// without any stored language to update.
const HistoryScreen::Texts &HistoryScreen::texts() const {
    return S::of(this).isPolish() ? historyTextsPl() : historyTextsEn();
}

QString HistoryScreen::closeTimeText(const IsoTimestamp &closeTime) {
    return closeTime.toDateTime().toLocalTime().toString(QStringLiteral("HH:mm"));
}

// Recomputed from the whole list at each rebuild rather than kept as a running sum, so it can't
// drift from the rows. Profits of 12.5, -20 and 3 give -4.5.
double HistoryScreen::totalProfit() const {
    double sum = 0;
    for (const HistoryItem &item : _history)
        sum += item.profitLoss;
    return sum;
}

// ---- construction ----------------------------------------------------------------------------------

void HistoryScreen::build() {
    sandbox_page::paintScreenBackground(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(10);
    column->addWidget(buildSummary(this));
    column->addWidget(buildHeadings(this));

    _empty = plainLabel(QString(), labelCss(OrvantaTheme::textMuted, 14), this, QStringLiteral("history_empty"));
    _empty->setAlignment(Qt::AlignCenter);
    // The empty notice and the list below both take the stretch of 1. rebuild() shows exactly one
    // of them, so whichever is visible fills the space under the headings.
    column->addWidget(_empty, 1);

    const sandbox_page::ScrollColumn list = sandbox_page::scrollColumn(
        this, QStringLiteral("history_list"), QStringLiteral("history_rows"), QMargins(0, 0, 0, 12), 0);
    _list = list.scroll;
    _rows = list.column;
    _rowLayout = list.layout;
    // This stretch stays the last item of the layout for good. It pushes a short list to the top,
    // and rebuild() relies on it when it counts and inserts rows.
    _rowLayout->addStretch();
    column->addWidget(_list, 1);
}

QWidget *HistoryScreen::buildSummary(QWidget *parent) {
    QFrame *card = sandbox_page::panelCard(QStringLiteral("history_summary"), 12, parent);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    // The labels are taken as references to pointers, so each call fills in the member fields
    // passed to it. Texts and the value's style are left blank here because rebuild() sets them.
    auto figure = [&](QLabel *&label, QLabel *&value, const QString &key) {
        auto *box = new QVBoxLayout;
        box->setSpacing(2);
        label =
            plainLabel(QString(), labelCss(OrvantaTheme::textMuted, 11), card, QStringLiteral("history_label_") + key);
        value = plainLabel(QString(), QString(), card, QStringLiteral("history_value_") + key);
        label->setAlignment(Qt::AlignCenter);
        value->setAlignment(Qt::AlignCenter);
        box->addWidget(label);
        box->addWidget(value);
        row->addLayout(box, 1);
    };
    figure(_depositLabel, _depositValue, QStringLiteral("deposit"));
    figure(_profitLabel, _profitValue, QStringLiteral("profit"));
    figure(_balanceLabel, _balanceValue, QStringLiteral("balance"));
    return card;
}

QWidget *HistoryScreen::buildHeadings(QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("history_headings"));
    auto *row = new QHBoxLayout(box);
    // The side margins of 8 and the spacing of 6 match those in buildRow(); changing one place
    // alone shifts the headings off their columns.
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    const QString css = labelCss(OrvantaTheme::textMuted, 11, 600);
    // "Symbol" and "P/L" read the same in both languages, so these two cells need no member and
    // rebuild() never touches them.
    row->addWidget(rowCell(QStringLiteral("Symbol"), css, Qt::AlignLeft, box, QStringLiteral("history_heading_symbol")),
                   historySymbolStretch);
    _entryHeading = rowCell(QString(), css, Qt::AlignRight, box, QStringLiteral("history_heading_entry"));
    _closeHeading = rowCell(QString(), css, Qt::AlignRight, box, QStringLiteral("history_heading_close"));
    _timeHeading = rowCell(QString(), css, Qt::AlignRight, box, QStringLiteral("history_heading_time"));
    row->addWidget(_entryHeading, historyColumnStretch);
    row->addWidget(_closeHeading, historyColumnStretch);
    row->addWidget(_timeHeading, historyColumnStretch);
    row->addWidget(rowCell(QStringLiteral("P/L"), css, Qt::AlignRight, box, QStringLiteral("history_heading_pl")),
                   historyColumnStretch);
    return box;
}

QWidget *HistoryScreen::buildRow(const HistoryItem &item, int index, QWidget *parent) {
    auto *row = new QFrame(parent);
    const QString name = QStringLiteral("history_row_%1").arg(index);
    row->setObjectName(name);
    row->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one row because QLabel derives from QFrame: a bare QFrame rule would
    // also draw the border under labels inside the row.
    row->setStyleSheet(OrvantaTheme::css(QStringLiteral("QFrame#%1 { background: transparent; border: none;"
                                                        " border-bottom: 1px solid @deskBorder; }")
                                             .arg(name)));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 10, 8, 10);
    line->setSpacing(6);
    const QString plain = labelCss(OrvantaTheme::textLabel, 12);
    line->addWidget(rowCell(item.symbol + u' ' + item.side.toLower() + u' ' + shortest(item.volume),
                            labelCss(OrvantaTheme::textPrimary, 13, 600), Qt::AlignLeft, row, name + "_trade"),
                    historySymbolStretch);
    line->addWidget(rowCell(fixed(item.entryPrice, 5), plain, Qt::AlignRight, row, name + "_entry"),
                    historyColumnStretch);
    line->addWidget(rowCell(fixed(item.closePrice, 5), plain, Qt::AlignRight, row, name + "_close"),
                    historyColumnStretch);
    line->addWidget(rowCell(closeTimeText(item.closeTime), plain, Qt::AlignRight, row, name + "_time"),
                    historyColumnStretch);
    line->addWidget(rowCell(fixed(item.profitLoss, 2), labelCss(historyProfitColour(item.profitLoss), 13, 700),
                            Qt::AlignRight, row, name + "_pl"),
                    historyColumnStretch);
    return row;
}

// ---- redrawing -------------------------------------------------------------------------------------

void HistoryScreen::rebuild() {
    const Texts &t = texts();
    const double profit = totalProfit();
    _depositLabel->setText(t.deposit);
    // Until an account has arrived, the deposit and the balance both show 10000.
    _depositValue->setText(fixed(_account ? _account->initialDeposit : 10000, 2));
    _depositValue->setStyleSheet(labelCss(OrvantaTheme::textPrimary, 16, 700));
    _profitLabel->setText(t.profit);
    _profitValue->setText(fixed(profit, 2));
    _profitValue->setStyleSheet(labelCss(historyProfitColour(profit), 16, 700));
    _balanceLabel->setText(t.balance);
    _balanceValue->setText(fixed(_account ? _account->balance : 10000, 2));
    _balanceValue->setStyleSheet(labelCss(OrvantaTheme::textPrimary, 16, 700));
    _entryHeading->setText(t.entry);
    _closeHeading->setText(t.close);
    _timeHeading->setText(t.time);
    _empty->setText(t.empty);
    _empty->setVisible(_history.isEmpty());
    _list->setVisible(!_history.isEmpty());

    // The rows depend on the history alone; account updates (one per quote) leave them be.
    if (_rowsGeneration == _historyGeneration)
        return;
    // Several history changes between two rebuilds cost one pass: if the counter went from 3 to 5,
    // the rows are built once and 5 is recorded.
    _rowsGeneration = _historyGeneration;
    // Stops at one item to spare the trailing stretch: three rows make a count of 4, so three are
    // taken. takeAt() hands over the layout item only, hence the separate delete of its widget.
    while (_rowLayout->count() > 1) {
        QLayoutItem *item = _rowLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < _history.size(); ++i)
        _rowLayout->insertWidget(i, buildRow(_history[i], i, _rows));
}

// Only the fixed texts change with the language. The rows hold symbols, sides, numbers and times,
// so the history counter isn't moved and they stay as they are.
void HistoryScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        _setState->schedule();
    QWidget::changeEvent(event);
}

// ---- loading and following -------------------------------------------------------------------------

void HistoryScreen::_subscribe() {
    _historySubscription = _broker.subscribeHistoryUpdates().listen(
        [this](const QList<HistoryItem> &history) {
            if (_disposed)
                return;
            _historyUpdated = true;
            _history = history;
            // Must go up with every replacement of _history; without it rebuild() would refresh
            // the total but keep the old rows.
            ++_historyGeneration;
            _setState->schedule();
        },
        sandbox_page::streamErrorLogger(QStringLiteral("History")));
    _accountSubscription = _broker.subscribeAccountUpdates().listen(
        sandbox_page::keepLatest(_disposed, _accountUpdated, _account, *_setState),
        sandbox_page::streamErrorLogger(QStringLiteral("Account")));
}

QCoro::Task<> HistoryScreen::_loadData() {
    // The coroutine can outlive the widget, since nothing here waits for it at destruction. After
    // each co_await the guarded pointer is checked before any member is used.
    QPointer<HistoryScreen> self(this);
    TradingApi &broker = _broker;
    try {
        const QList<HistoryItem> history = co_await broker.getHistory();
        if (!self)
            co_return;
        // A stream update received during the wait is newer than this answer, so the answer is
        // dropped. The account has its own flag: a history update alone doesn't stop the loaded
        // account from being used.
        if (!_historyUpdated) {
            _history = history;
            ++_historyGeneration;
        }
        const AccountInfo account = co_await broker.getAccount();
        if (!self)
            co_return;
        if (!_accountUpdated)
            _account = account;
        _setState->schedule();
    } catch (const std::exception &e) {
        // The check comes first here too, because a request may fail after the screen is gone; the
        // failure is then ignored silently.
        if (self)
            Log::print(QStringLiteral("❌ [SANDBOX] Error loading the history tab: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace trading_sandbox
