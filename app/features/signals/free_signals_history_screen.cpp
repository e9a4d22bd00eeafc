/*
 * Shows the closed signals as cards under their totals, with a slot row that swaps the list for a
 * trading-room replay. A load that succeeds, or falls back to the local copy, ends in
 * _processSignalsData, which sorts, totals, caches and stores the signals and then schedules a
 * rebuild through _setState. rebuild() picks the page from view() and makes the scrolled content
 * anew, whereas loadMore() appends cards to the content already there. The list and the replay sit
 * side by side in _body, so changing slots leaves the list's own state alone.
 */
#include "features/signals/free_signals_history_screen.h"

#include "features/signals/history_replay_view.h"
#include "features/signals/signal_card_v2.h"
#include "features/signals/trading_room_replay.h"

#include "core/detached.h"
#include "core/log.h"
#include "l10n/s.h"
#include "providers/locale_provider.h"
#include "services/brastow_signals_service.h"
#include "services/cache_service.h"
#include "services/delayed_proof_service.h"
#include "services/signals_service.h"
#include "toolkit/deferred_rebuild.h"
#include "toolkit/pull_to_refresh.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/premium_screen_header.h"
#include "widgets/skeleton_loader.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor cyan = OrvantaTheme::primary;
const QColor green = OrvantaTheme::statGreen;
const QColor red = OrvantaTheme::statRed;

QLabel *icon(const QString &name, int size, const QColor &colour, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setPixmap(Icons::pixmap(name, size, colour));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The name serves both as the object name and as the #id in the style sheet. Without that id the
// border and background would also reach labels inside the card, since QLabel is itself a QFrame.
QFrame *statisticsFrame(QWidget *parent, const QString &name) {
    auto *card = new QFrame(parent);
    card->setObjectName(name);
    card->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QFrame#%1 { background: @deskSurface; border: 1px solid @deskBorder; border-radius: 16px; }")
            .arg(name)));
    return card;
}

QPushButton *filledButton(const QString &text, const QColor &colour, QWidget *parent, const QString &name) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                                         " padding: 12px 20px; font-size: 15px; font-weight: 600; }")
                              .arg(OrvantaTheme::hex(colour), OrvantaTheme::hex(OrvantaTheme::onPrimary)));
    return button;
}

// The slots above the list; labels are the same in both languages.
struct Slot {
    const char *key;
    const char *label;
    QColor accent;
};
const Slot slotTable[] = {{"free", "FREE", OrvantaTheme::secondary},
                          {"velko", "VelkoFXOR", OrvantaTheme::primary},
                          {"brast", "Brastow", OrvantaTheme::primary},
                          {"orvanta", "Orvanta AI", OrvantaTheme::primary}};

QList<Signal> fromCache(const CacheService::Rows &rows) {
    QList<Signal> list;
    for (const QJsonObject &row : rows)
        list.append(Signal::fromMap(row));
    return list;
}

} // namespace

FreeSignalsHistoryScreen::FreeSignalsHistoryScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("free_signals_history_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        OrvantaTheme::css(QStringLiteral("QWidget#free_signals_history_screen { background: @shellBackground; }")));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _header = new PremiumScreenHeader(QString(), this); // titled once the route's language is known
    column->addWidget(_header);
    // This has to come before _buildSlotSelector(), which ends in refreshSlots() and reads the
    // selection from _replay.
    _replay = new TradingRoomReplay(this);
    column->addWidget(_buildSlotSelector());
    _body = new QStackedWidget(this);
    _views = new QStackedWidget(_body);
    _views->setObjectName(QStringLiteral("history_views"));
    _scroll = new QScrollArea(_views);
    _scroll->setObjectName(QStringLiteral("history_scroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _views->addWidget(_scroll);
    _pull = new PullToRefresh(_scroll, [this] { return pulled(); });
    _pull->setColour(cyan);
    _errorPage = buildMessagePage(QStringLiteral("error_outline"), red, QStringLiteral("history_error"));
    _emptyPage =
        buildMessagePage(QStringLiteral("history"), OrvantaTheme::textDisabled, QStringLiteral("history_empty"));
    _views->addWidget(_errorPage);
    _views->addWidget(_emptyPage);
    _body->addWidget(_views);
    _replayView = new HistoryReplayView(_replay, _body);
    _body->addWidget(_replayView);
    column->addWidget(_body, 1);

    rebuild();
    runDetached(_loadClosedSignals());
}

FreeSignalsHistoryScreen::~FreeSignalsHistoryScreen() = default;

// Rules -----------------------------------------------------------------------------------------

int FreeSignalsHistoryScreen::resultValue(const QString &result) {
    // The order of the tests decides the unit. They are case-sensitive, so "35 PIPs" falls through
    // to the integer rule and still gives 35. That rule takes the first run of digits with its
    // sign: "Closed -12" gives -12 and "TP2 hit" gives 2. Text without digits gives 0, as does a
    // number too large for int, because toInt() then fails.
    if (result.contains(QLatin1String("pips")))
        return SignalsService::parsePipsFromResult(result);
    if (result.contains(QLatin1String(" R")))
        return SignalsService::parseRFromResult(result);
    static const QRegularExpression integer(QStringLiteral(R"([-+]?\d+)"));
    const QRegularExpressionMatch m = integer.match(result);
    return m.hasMatch() ? m.captured(0).toInt() : 0;
}

FreeSignalsHistoryScreen::Processed FreeSignalsHistoryScreen::processSignals(const QList<Signal> &signalList) {
    Processed out;
    out.signalList = SignalsService::withClosingTime(signalList);
    // The comparison dereferences closedAt, so it depends on withClosingTime having dropped the
    // signals that lack one. The stable sort keeps signals that closed at the same moment in the
    // order they came in, which for a network read puts those of SignalsService before those of
    // BrastowSignalsService.
    std::stable_sort(out.signalList.begin(), out.signalList.end(),
                     [](const Signal &a, const Signal &b) { return *a.closedAt > *b.closedAt; });
    for (const Signal &s : std::as_const(out.signalList)) {
        const QString text = s.result.value_or(QString());
        // A signal without a result text stays in the list but adds nothing to the totals.
        if (text.isEmpty())
            continue;
        const int value = resultValue(text);
        // Results of 40, -15 and 0 give a total of 25 with one positive and one negative; the zero
        // is in neither count.
        out.totals.total += value;
        out.totals.positive += value > 0 ? 1 : 0;
        out.totals.negative += value < 0 ? 1 : 0;
    }
    return out;
}

QString FreeSignalsHistoryScreen::totalPipsText(int total) {
    return (total >= 1 ? QStringLiteral("+") : QString()) + QString::number(total) + QStringLiteral(" PIPs");
}

// Loading wins over an error, and an error over the list, so signals already held are not reported
// while either is set. A path that brings data must therefore clear _loading, which
// _processSignalsData does.
FreeSignalsHistoryScreen::View FreeSignalsHistoryScreen::view() const {
    if (_loading)
        return View::Loading;
    if (_error)
        return View::Error;
    return _signals.isEmpty() ? View::Empty : View::List;
}

int FreeSignalsHistoryScreen::cardCount() const {
    return _content ? int(_content->findChildren<SignalCardV2 *>().size()) : 0;
}

// Loading ---------------------------------------------------------------------------------------

QCoro::Task<> FreeSignalsHistoryScreen::_loadClosedSignals(bool forceRefresh) {
    // The screen may be destroyed while the network read is awaited, so self is checked before a
    // member is touched afterwards.
    QPointer<FreeSignalsHistoryScreen> self(this);
    _loading = true;
    _error.reset();
    _setState.schedule();
    std::optional<QString> failure;
    try {
        if (!forceRefresh) {
            // An empty copy counts as no copy, so the network is asked and the skeleton stays
            // until it answers. With a usable copy the load is over here, and the network read
            // runs on detached from it.
            if (const auto cached = CacheService::getCachedClosedSignals(); cached && !cached->isEmpty()) {
                _processSignalsData(fromCache(*cached));
                runDetached(refreshInBackground());
                co_return;
            }
        }
        co_await _loadClosedSignalsFromNetwork();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // On success _processSignalsData has already stored the signals and cleared _loading, so
    // nothing is left to do. On failure a destroyed screen must not be touched.
    if (!failure || !self)
        co_return;
    // A failed read leaves the copy as it was and shows it; only without one is the error shown.
    try {
        if (const auto cached = CacheService::getCachedClosedSignals(); cached && !cached->isEmpty()) {
            _processSignalsData(fromCache(*cached));
            co_return;
        }
    } catch (const std::exception &) {
        // a copy that does not read is as good as none
    }
    _error = failure;
    _loading = false;
    _setState.schedule();
}

QCoro::Task<> FreeSignalsHistoryScreen::_loadClosedSignalsFromNetwork() {
    QPointer<FreeSignalsHistoryScreen> self(this);
    // One after the other; either failing fails the read, so that an empty answer stays apart.
    QList<Signal> joined = co_await SignalsService::fetchClosedSignals();
    // An exception here also discards the signals of the first read, so _processSignalsData is not
    // handed half a list and the copy is not overwritten with one.
    joined.append(co_await BrastowSignalsService::fetchClosedSignals());
    if (self)
        _processSignalsData(joined);
}

// This runs detached, with nothing awaiting it, so it catches std::exception itself and only logs
// it, without setting _error.
QCoro::Task<> FreeSignalsHistoryScreen::refreshInBackground() {
    try {
        co_await _loadClosedSignalsFromNetwork();
    } catch (const std::exception &e) {
        // The list from the copy stays, with its statistics and the copy itself.
        Log::print(QStringLiteral("⚠️ [SIGNALS_HISTORY] Background refresh failed: ") +
                   QString::fromUtf8(e.what()));
    }
}

// The count goes back to five before the read, so the refreshed list starts with the first step
// again however many cards had been loaded. The forced load passes over the copy at first and
// returns to it only if the network fails.
QCoro::Task<> FreeSignalsHistoryScreen::pulled() {
    _shownCount = pageStep;
    _setState.schedule();
    co_await _loadClosedSignals(true);
}

// Signals from the copy and from the network both pass through here, so the copy that is written
// is already filtered and sorted. An empty answer is handed to the cache as well and leads to the
// Empty view.
void FreeSignalsHistoryScreen::_processSignalsData(const QList<Signal> &signalList) {
    Processed processed = processSignals(signalList);
    CacheService::Rows rows;
    for (const Signal &s : std::as_const(processed.signalList))
        rows.append(s.toMap());
    CacheService::cacheClosedSignals(rows);
    _signals = std::move(processed.signalList);
    _totals = processed.totals;
    _loading = false;
    _setState.schedule();
}

// With 12 signals and 5 shown, the first call adds indexes 5 to 9 and the second 10 and 11, where
// min() stops it at the end of the list while _shownCount goes on to 15.
void FreeSignalsHistoryScreen::loadMore() {
    const int before = _shownCount;
    _shownCount += pageStep;
    // _cards is null while the content is a skeleton, even if the signals have arrived and their
    // rebuild is still waiting. The raised count is then picked up by the rebuild.
    if (view() != View::List || !_cards) {
        _setState.schedule();
        return;
    }
    addCards(before, std::min<int>(_shownCount, int(_signals.size())));
    rebuildFooter();
}

// The trading-room replay -------------------------------------------------------------------------

std::optional<QString> FreeSignalsHistoryScreen::selectedSlot() const {
    return _replay->selected();
}

QWidget *FreeSignalsHistoryScreen::_buildSlotSelector() {
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("history_slot_row"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(24, 10, 24, 10);
    layout->setSpacing(8);
    for (const Slot &slot : slotTable)
        layout->addWidget(_buildSlotButton(QString::fromLatin1(slot.key), QString::fromLatin1(slot.label), slot.accent));
    layout->addStretch(1);
    scroll->setWidget(row);
    // Measured only after the buttons are in the row, since their heights and the margins make up
    // the hint.
    scroll->setFixedHeight(row->sizeHint().height());
    refreshSlots();
    return scroll;
}

QPushButton *FreeSignalsHistoryScreen::_buildSlotButton(const QString &key, const QString &label,
                                                        const QColor &accent) {
    auto *button = new QPushButton(label);
    button->setObjectName(QStringLiteral("history_slot_") + key);
    // A checkable button flips its own state on a click, so clicking the chosen slot unchecks it
    // until _switchSlot calls refreshSlots(), which sets the state back from the selection.
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumWidth(72);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                       " padding: 7px 14px; font-size: 13px; font-weight: 700; }"
                       "QPushButton:checked { background: %4; color: %5; border: 1.5px solid %6; }")
            .arg(OrvantaTheme::rgba(OrvantaTheme::deskRaised), OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.78),
                 OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.12), OrvantaTheme::rgba(accent, 0.12),
                 OrvantaTheme::rgba(accent), OrvantaTheme::rgba(accent, 0.55)));
    connect(button, &QPushButton::clicked, this, [this, key] { _switchSlot(key); });
    _slotButtons.append({key, button});
    return button;
}

void FreeSignalsHistoryScreen::refreshSlots() {
    // The replay's selection is the single source for the row, and no selection means the "free"
    // button, so exactly one button is checked as long as the selected key is in slotTable.
    const QString selected = _replay->selected().value_or(QStringLiteral("free"));
    for (const auto &[key, button] : std::as_const(_slotButtons))
        button->setChecked(key == selected);
}

void FreeSignalsHistoryScreen::_switchSlot(const QString &key) {
    if (key == u"free") {
        if (_replay->selected())
            _replay->select(std::nullopt);
        _body->setCurrentWidget(_views);
    } else {
        // The same slot again reads its first page again.
        _replay->select(key, DelayedProofService::getRoomId(key, LocaleProvider::effectiveLanguageCode(this)));
        _body->setCurrentWidget(_replayView);
        // loadFirstPage() takes no argument, so the room has to be selected before the read
        // starts. The room id was looked up with the language in force at the click.
        runDetached(_replay->loadFirstPage());
    }
    refreshSlots();
}

// Layout ----------------------------------------------------------------------------------------

void FreeSignalsHistoryScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange && _content)
        _setState.schedule();
}

QWidget *FreeSignalsHistoryScreen::buildMessagePage(const QString &iconName, const QColor &colour,
                                                    const QString &name) {
    auto *page = new QWidget(_views);
    page->setObjectName(name);
    auto *column = new QVBoxLayout(page);
    column->setSpacing(12);
    column->addStretch();
    column->addWidget(icon(iconName, 64, colour, page));
    for (const char *part : {"_title", "_text"}) {
        // The object names join the page's name and the part, for example "history_error" and
        // "_title" to "history_error_title". rebuild() relies on finding the labels under these
        // names, so a rename has to be made in both places.
        QLabel *label = plainLabel(QString(), QString(), page, name + QLatin1String(part));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    if (name == u"history_error") {
        auto *retry = filledButton(QString(), cyan, page, QStringLiteral("history_retry"));
        connect(retry, &QPushButton::clicked, this, [this] { runDetached(_loadClosedSignals()); });
        column->addWidget(retry, 0, Qt::AlignHCenter);
    }
    column->addStretch();
    return page;
}

// Error and Empty only refill a page that already exists and return early; Loading and List build
// _content from nothing. The texts are read from S on each call, so a rebuild is also what carries
// a language change through.
void FreeSignalsHistoryScreen::rebuild() {
    const S &s = S::of(this);
    _header->setTitle(s.signalsHistoryTitle());
    switch (view()) {
    case View::Error:
        _errorPage->findChild<QLabel *>(QStringLiteral("history_error_title"))->setText(s.signalsHistoryError());
        _errorPage->findChild<QLabel *>(QStringLiteral("history_error_title"))
            ->setStyleSheet(labelCss(OrvantaTheme::deskTextBright, 18, 700));
        _errorPage->findChild<QLabel *>(QStringLiteral("history_error_text"))->setText(_error.value_or(QString()));
        _errorPage->findChild<QLabel *>(QStringLiteral("history_error_text"))
            ->setStyleSheet(labelCss(OrvantaTheme::deskTextGrey, 13));
        _errorPage->findChild<QPushButton *>(QStringLiteral("history_retry"))->setText(s.signalChartTryAgain());
        _views->setCurrentWidget(_errorPage);
        return;
    case View::Empty:
        _emptyPage->findChild<QLabel *>(QStringLiteral("history_empty_title"))->setText(s.signalsNoClosed());
        _emptyPage->findChild<QLabel *>(QStringLiteral("history_empty_title"))
            ->setStyleSheet(labelCss(OrvantaTheme::deskTextBright, 18, 700));
        _emptyPage->findChild<QLabel *>(QStringLiteral("history_empty_text"))->setText(s.signalsHistoryEmptyHint());
        _emptyPage->findChild<QLabel *>(QStringLiteral("history_empty_text"))
            ->setStyleSheet(labelCss(OrvantaTheme::deskTextGrey, 14));
        _views->setCurrentWidget(_emptyPage);
        return;
    case View::Loading:
    case View::List:
        break;
    }
    // Read before setWidget() replaces the content, so that a background refresh or a language
    // change does not throw the reader back to the top.
    const int keep = _scroll->verticalScrollBar() ? _scroll->verticalScrollBar()->value() : 0;
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("history_content"));
    _content->setLocale(locale()); // the cards take their language from it before the scroll area holds it
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(0);
    // Both point into the content about to be replaced. The reset lets loadMore() tell a skeleton
    // from a list, since only the list branch sets them again.
    _cards = nullptr;
    _footer = nullptr;
    if (view() == View::Loading) {
        buildSkeleton(column);
    } else {
        column->addWidget(_buildStatisticsSection());
        column->addSpacing(24);
        _cards = new QVBoxLayout;
        _cards->setSpacing(16);
        column->addLayout(_cards);
        addCards(0, std::min<int>(_shownCount, int(_signals.size())));
        column->addSpacing(16);
        _footer = new QWidget(_content);
        new QVBoxLayout(_footer);
        _footer->layout()->setContentsMargins(0, 0, 0, 0);
        column->addWidget(_footer);
        rebuildFooter();
    }
    column->addStretch();
    _scroll->setWidget(_content); // the previous content goes with it
    _views->setCurrentWidget(_scroll);
    if (view() == View::List)
        _scroll->verticalScrollBar()->setValue(keep);
}

void FreeSignalsHistoryScreen::buildSkeleton(QVBoxLayout *column) {
    QFrame *card = statisticsFrame(_content, QStringLiteral("history_statistics_skeleton"));
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(20, 18, 20, 18);
    inner->setSpacing(16);
    inner->addWidget(new SkeletonLoader(200, 20, card));
    auto *row = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        auto *item = new QVBoxLayout;
        item->setSpacing(8);
        item->addWidget(new SkeletonLoader(28, 28, card, 14), 0, Qt::AlignHCenter);
        item->addWidget(new SkeletonLoader(56, 18, card), 0, Qt::AlignHCenter);
        item->addWidget(new SkeletonLoader(64, 12, card), 0, Qt::AlignHCenter);
        row->addLayout(item);
    }
    inner->addLayout(row);
    column->addWidget(card);
    column->addSpacing(24);
    for (int i = 0; i < 5; ++i)
        column->addWidget(new SkeletonCard(_content));
}

// Reads _signals and _totals as _processSignalsData left them. The first figure counts every
// listed signal, including those with no result or a result of 0, so positive and negative
// together can come to less: 12 signals with 7 positive and 3 negative leave 2 in neither.
QWidget *FreeSignalsHistoryScreen::_buildStatisticsSection() {
    const S &s = S::of(this);
    QFrame *card = statisticsFrame(_content, QStringLiteral("history_statistics"));
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(20, 18, 20, 18);
    inner->setSpacing(16);
    inner->addWidget(plainLabel(QStringLiteral("📊 ") + s.signalsStatistics(), labelCss(OrvantaTheme::deskTextBright, 17, 700),
                           card, QStringLiteral("history_statistics_title")));
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    const struct {
        const char *icon;
        QString value;
        QString label;
        QColor colour;
        const char *name;
    } items[] = {
        {"format_list_bulleted", QString::number(_signals.size()), s.signalsStatAll(), cyan, "history_stat_all"},
        {"trending_up", totalPipsText(_totals.total), s.signalsStatTotalPips(), _totals.total >= 1 ? green : red,
         "history_stat_pips"},
        {"arrow_upward", QString::number(_totals.positive), s.signalsStatPositive(), green, "history_stat_positive"},
        {"arrow_downward", QString::number(_totals.negative), s.signalsStatNegative(), red, "history_stat_negative"},
    };
    for (const auto &item : items) {
        auto *column = new QVBoxLayout;
        column->setSpacing(6);
        column->addWidget(icon(QString::fromLatin1(item.icon), 26, item.colour, card));
        QLabel *value = plainLabel(item.value, labelCss(item.colour, 20, 800), card, QString::fromLatin1(item.name));
        value->setAlignment(Qt::AlignCenter);
        column->addWidget(value);
        QLabel *label = plainLabel(item.label, labelCss(OrvantaTheme::deskTextGrey, 12), card);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
        row->addLayout(column, 1);
    }
    inner->addLayout(row);
    return card;
}

// Takes a half-open range, so addCards(5, 10) builds the cards for indexes 5 to 9. The end must
// not exceed the number of signals, as at() needs a valid index, and _cards must already exist.
void FreeSignalsHistoryScreen::addCards(int from, int to) {
    SignalCardV2::Options options;
    options.isAdmin = false;
    options.isClosed = true;
    for (int i = from; i < to; ++i) {
        SignalCardV2 *card = SignalCardV2::fromSignal(_signals.at(i), _content, options);
        _cards->addWidget(card);
        // A child added to a parent that is already visible stays hidden until it is shown, which
        // is the case when loadMore() appends cards.
        card->show();
    }
}

void FreeSignalsHistoryScreen::rebuildFooter() {
    const S &s = S::of(this);
    // takeAt() passes the layout item to the caller but does not delete its widget, so each is
    // freed separately. The widget goes through deleteLater() because loadMore() gets here from
    // the clicked signal of the very button being removed.
    while (QLayoutItem *item = _footer->layout()->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // With 12 signals the button stays at 5 and 10 shown and gives way to the note at 15.
    if (_shownCount < _signals.size()) {
        auto *more = filledButton(s.signalsLoadMore(), cyan, _footer, QStringLiteral("history_load_more"));
        connect(more, &QPushButton::clicked, this, &FreeSignalsHistoryScreen::loadMore);
        _footer->layout()->addWidget(more);
        more->show();
        return;
    }
    auto *box = new QFrame(_footer);
    box->setObjectName(QStringLiteral("history_all_shown"));
    box->setStyleSheet(OrvantaTheme::css(QStringLiteral("QFrame#history_all_shown { background: @statGreen/0.08; "
                                                        "border: 1px solid @statGreen/0.3; border-radius: 12px; }")));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 14, 16, 14);
    row->addStretch();
    row->addWidget(icon(QStringLiteral("check_circle"), 22, green, box));
    row->addWidget(plainLabel(s.signalsAllShown(), labelCss(green, 14, 600), box, QStringLiteral("history_all_shown_text")));
    row->addStretch();
    _footer->layout()->addWidget(box);
    box->show();
}
