#include "features/signals/signals_screen.h"

#include "features/signals/desk_chat_view.h"
#include "features/signals/signal_card.h"
#include "features/signals/trading_room_replay.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/log.h"
#include "features/signals/take_profit_parser.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "services/brastow_signals_service.h"
#include "services/cache_service.h"
#include "services/delayed_proof_service.h"
#include "services/signals_service.h"
#include "services/timezone_service.h"
#include "supabase/reachability.h"
#include "toolkit/deferred_rebuild.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "utils/signal_price_format.h"
#include "widgets/progress_ring.h"
#include "widgets/server_unreachable_notice.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

const QColor accent = OrvantaTheme::deskAccent;
const QColor green = OrvantaTheme::deskGreen;
const QColor red = OrvantaTheme::deskRed;
const QColor grey = OrvantaTheme::deskTextGrey;
const QColor neutral = OrvantaTheme::deskTextFaint;
const QString allPairs = QStringLiteral("ALL");

struct Column {
    int width;
    const char *sortKey; // none: the heading does not sort
};
// Pair, type, entry, SL, TP, result, date, status.
constexpr Column columns[] = {{3, "pair"},  {2, "type"},   {2, nullptr}, {2, nullptr},
                              {2, nullptr}, {2, "result"}, {3, "date"},  {1, nullptr}};

QWidget *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(OrvantaTheme::hex(OrvantaTheme::deskBorder)));
    return line;
}

QColor directionColour(const QString &type) {
    return type.toUpper().contains(QLatin1String("BUY")) ? green : red;
}

// A cell that takes the share of the row its column's width gives it, but never less than its column
// needs (see fitColumns).
QWidget *cell(QWidget *content, QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(8);
    content->setParent(box);
    row->addWidget(content);
    row->addStretch();
    return box;
}

// The least a cell's content can be shown whole in: a wrapping text its widest word, anything else its
// whole width.
int leastWidth(QWidget *content) {
    content->ensurePolished();
    int least = std::max(content->minimumSizeHint().width(), content->minimumWidth());
    if (qobject_cast<QAbstractButton *>(content))
        least = std::max(least, content->sizeHint().width());
    return least;
}

// Every cell of a column gets the least width the column's widest content needs, so that a narrow
// window wraps texts instead of cutting them; the rest of the row is shared by the columns' widths.
// All rows then lay out alike and their columns stay in line with the heading.
void fitColumns(const QList<QList<QWidget *>> &rows) {
    constexpr int columnCount = int(std::size(columns));
    QList<int> least(columnCount, 0);
    for (const QList<QWidget *> &cells : rows)
        for (int i = 0; i < columnCount && i < cells.size(); ++i) {
            const QMargins margins = cells[i]->layout()->contentsMargins();
            for (QWidget *content : cells[i]->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                least[i] = std::max(least[i], leastWidth(content) + margins.left() + margins.right());
        }
    for (const QList<QWidget *> &cells : rows)
        for (int i = 0; i < columnCount && i < cells.size(); ++i)
            cells[i]->setMinimumWidth(least[i]);
}

QString dateText(const QDateTime &time, bool polish) {
    const QDateTime shown = time.timeSpec() == Qt::UTC ? TimezoneService::toUserTimezone(time) : time;
    const QLocale locale(polish ? QLocale::Polish : QLocale::English, polish ? QLocale::Poland : QLocale::UnitedStates);
    return locale.toString(shown, QStringLiteral("dd MMM yyyy  HH:mm"));
}

// The chips of the replay's row; labels are the same in both languages.
struct DeskChannel {
    const char *key; // none: the signal table
    const char *label;
};
constexpr DeskChannel deskChannels[] = {
    {nullptr, "Sygnały"}, {"velko", "VelkoFXOR"}, {"brast", "Brastow"}, {"orvanta", "Orvanta AI"}};
const QString delayTagText = QStringLiteral("24h delay");

// As the signal's card writes it: the trader's own text when there is one, else the price with
// the digits its instrument is quoted with.
QString priceText(const std::optional<double> &value, const std::optional<QString> &original, const QString &symbol) {
    if (!value && !(original && !original->trimmed().isEmpty()))
        return QStringLiteral("—");
    return formatSignalPrice(value, symbol, original);
}

// The stop-loss of the row; a signal without one takes the newest "SL:" of its updates, as its card does.
QString stopLossText(const Signal &signal) {
    const take_profit::ShownStopLoss shown = take_profit::shownStopLoss(signal);
    return priceText(shown.value, shown.text, signal.symbol);
}

// One row of the table: highlighted under the pointer, taps do nothing.
QWidget *tableRow(const Signal &signal, bool polish, QWidget *parent, QList<QWidget *> &cellsOut) {
    auto *row = new QFrame(parent);
    row->setObjectName(QStringLiteral("signals_row"));
    row->setAttribute(Qt::WA_Hover);
    row->setStyleSheet(QStringLiteral("QFrame#signals_row { background: transparent; border-radius: 6px; }"
                                      "QFrame#signals_row:hover { background: %1; }")
                           .arg(OrvantaTheme::hex(OrvantaTheme::deskRaised)));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 9, 12, 9);
    layout->setSpacing(0);
    const QColor direction = directionColour(signal.type);

    auto *pair = new QWidget;
    auto *pairRow = new QHBoxLayout(pair);
    pairRow->setContentsMargins(0, 0, 0, 0);
    pairRow->setSpacing(8);
    auto *bar = new QFrame(pair);
    bar->setFixedSize(3, 18);
    bar->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(OrvantaTheme::rgba(direction, 0.6)));
    pairRow->addWidget(bar);
    pairRow->addWidget(
        plainLabel(signal.symbol, labelCss(OrvantaTheme::deskTextBright, 13, 600), pair, QStringLiteral("cell_pair")));
    QLabel *type = plainLabel(
        signal.type.toUpper(),
        QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 4px;"
                       " padding: 1px 6px; font-size: 11px; font-weight: 700;")
            .arg(OrvantaTheme::hex(direction), OrvantaTheme::rgba(direction, 0.1), OrvantaTheme::rgba(direction, 0.25)),
        nullptr, QStringLiteral("cell_type"));
    const QString result = signal.result.value_or(QString());
    const int sign = SignalsScreen::resultSign(result);
    auto *dot = new QFrame;
    dot->setObjectName(QStringLiteral("cell_status"));
    dot->setFixedSize(7, 7);
    dot->setProperty("active", signal.isActive);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px; border: none;")
                           .arg(OrvantaTheme::hex(signal.isActive ? green : grey)));
    // A pending order's entry ("149,500 (buy limit)"), a direction of two words, a long result and the
    // date are longer than their columns in a narrow window: they wrap rather than lose their end.
    type->setWordWrap(true);
    QLabel *entry =
        plainLabel(signal.entry, labelCss(OrvantaTheme::deskText, 13), nullptr, QStringLiteral("cell_entry"));
    entry->setWordWrap(true);
    QLabel *resultLabel = plainLabel(result.isEmpty() ? QStringLiteral("—") : result,
                                     labelCss(sign > 0   ? green
                                              : sign < 0 ? red
                                                         : neutral,
                                              13, 600),
                                     nullptr, QStringLiteral("cell_result"));
    resultLabel->setWordWrap(true);
    QLabel *date =
        plainLabel(dateText(signal.createdAt, polish), labelCss(grey, 12), nullptr, QStringLiteral("cell_date"));
    date->setWordWrap(true);
    QWidget *cells[] = {
        pair,
        type,
        entry,
        plainLabel(stopLossText(signal), labelCss(OrvantaTheme::deskText, 13), nullptr, QStringLiteral("cell_sl")),
        plainLabel(priceText(signal.tp, signal.tpOriginal, signal.symbol), labelCss(OrvantaTheme::deskText, 13),
                   nullptr, QStringLiteral("cell_tp")),
        resultLabel,
        date,
        dot,
    };
    for (int i = 0; i < 8; ++i) {
        QWidget *box = cell(cells[i], row);
        layout->addWidget(box, columns[i].width);
        cellsOut.append(box);
    }
    return row;
}

QPushButton *tabButton(QWidget *parent, const QString &name) {
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setCheckable(true);
    button->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QPushButton { background: transparent; color: @deskTextGrey; border: none; border-radius: 8px;"
                       " padding: 6px 14px; font-size: 14px; font-weight: 400; }"
                       "QPushButton:checked { background: @deskAccent/0.12; color: @deskAccent; font-weight: 600; }")));
    return button;
}

QPushButton *toggleButton(const QString &icon, QWidget *parent, const QString &name) {
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(32, 30);
    button->setIcon(Icons::icon(icon, OrvantaTheme::deskTextGrey, {}, OrvantaTheme::deskAccent));
    button->setIconSize(QSize(18, 18));
    button->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QPushButton { background: transparent; border: 1px solid @deskBorder; border-radius: 6px; }"
                       "QPushButton:checked { background: @deskAccent/0.15; border-color: @deskAccent/0.5; }")));
    return button;
}

} // namespace

SignalsScreen::SignalsScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("signals_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(OrvantaTheme::css(QStringLiteral("QWidget#signals_screen { background: @shellBackground; }")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _pages = new QStackedWidget(this);
    layout->addWidget(_pages);
    _replay = new TradingRoomReplay(this);
    buildLoginPrompt();
    buildContent();

    _tableView = true;
    SignalsService::initializeStreams();
    _selectedTab = History;
    // One subscription serves the tab's count, the Active pair choices and the Active table.
    _activeSubscription = SignalsService::getActiveSignalsStream().listen(
        [this](const QList<Signal> &list) {
            // The stream turns a failed read into an empty list: the last list stands while the server is down.
            _activeFailed = list.isEmpty() && !supabase::Reachability::isReachable();
            if (_activeFailed && _active) {
                _setState.schedule();
                return;
            }
            _active = list;
            refreshHeader();
            if (_selectedTab == Active)
                _setState.schedule();
        },
        [](std::exception_ptr) {});
    runDetached(_loadAllClosedSignals());
    rebuild();
}

SignalsScreen::~SignalsScreen() = default;

// Reading ---------------------------------------------------------------------------------------

namespace {

// One trader's closed signals, or none when the read failed (logged by the read).
QCoro::Task<std::optional<QList<Signal>>> closedOrNone(QCoro::Task<QList<Signal>> read) {
    try {
        co_return co_await std::move(read);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

} // namespace

QCoro::Task<> SignalsScreen::_loadAllClosedSignals() {
    QPointer<SignalsScreen> self(this);
    try {
        // Both reads start at once; a failed one keeps the list shown rather than emptying it.
        auto first = closedOrNone(SignalsService::fetchClosedSignals());
        auto second = closedOrNone(BrastowSignalsService::fetchClosedSignals());
        std::optional<QList<Signal>> joined = co_await first;
        const std::optional<QList<Signal>> more = co_await second;
        if (!self)
            co_return;
        if (joined && more) {
            joined->append(*more);
            _closedSignals = sortByClosing(std::move(*joined));
            _closedFailed = false;
        } else {
            _closedFailed = true;
            if (_closedSignals.isEmpty())
                _closedSignals = sortByClosing(cachedClosedSignals());
        }
        _closedLoaded = true;
        _setState.schedule();
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("[SIGNALS] Error loading closed signals: ") + QString::fromUtf8(e.what()));
        if (!self)
            co_return;
        _closedLoaded = true;
        _setState.schedule();
    }
}

QList<Signal> SignalsScreen::cachedClosedSignals() {
    QList<Signal> list;
    for (const QJsonObject &row : CacheService::getCachedClosedSignals().value_or(CacheService::Rows()))
        try {
            list.append(Signal::fromMap(row));
        } catch (const std::exception &) {
            // a row the copy cannot read is left out
        }
    return list;
}

// Rules -----------------------------------------------------------------------------------------

SignalsScreen::Stats SignalsScreen::computeStats(const QList<Signal> &closed) {
    Stats stats;
    stats.total = int(closed.size());
    for (const Signal &s : closed) {
        const QString text = s.result.value_or(QString());
        stats.pips += text.contains(QLatin1String("pips")) ? SignalsService::parsePipsFromResult(text)
                                                           : SignalsService::parseRFromResult(text);
        if (text.contains(u'-'))
            ++stats.losses;
        else if (text.contains(u'+'))
            ++stats.wins;
    }
    return stats;
}

QString SignalsScreen::totalPipsText(int pips) {
    return pips >= 1 ? QStringLiteral("+") + QString::number(pips) : QString::number(pips);
}

QString SignalsScreen::winRateText(int wins, int losses) {
    if (wins + losses == 0)
        return QStringLiteral("—%");
    return QString::number(double(wins) / (wins + losses) * 100, 'f', 0) + u'%';
}

QStringList SignalsScreen::pairChoices(const QList<Signal> &signalList) {
    QStringList choices{allPairs};
    for (const Signal &s : signalList)
        if (!choices.contains(s.symbol))
            choices.append(s.symbol);
    // QString's operator< compares UTF-16 code units, as the choices are ordered.
    std::sort(choices.begin(), choices.end());
    return choices;
}

QList<Signal> SignalsScreen::sortSignals(QList<Signal> signalList, const QString &key, bool ascending) {
    const auto compare = [&key](const Signal &a, const Signal &b) -> int {
        if (key == u"pair")
            return a.symbol.compare(b.symbol);
        if (key == u"type")
            return a.type.compare(b.type);
        if (key == u"result") {
            const int x = SignalsService::parsePipsFromResult(a.result.value_or(QString()));
            const int y = SignalsService::parsePipsFromResult(b.result.value_or(QString()));
            return (x > y) - (x < y);
        }
        const qint64 x = a.createdAt.toMSecsSinceEpoch();
        const qint64 y = b.createdAt.toMSecsSinceEpoch();
        return (x > y) - (x < y);
    };
    std::stable_sort(signalList.begin(), signalList.end(), [&](const Signal &a, const Signal &b) {
        const int c = compare(a, b);
        return ascending ? c < 0 : c > 0;
    });
    return signalList;
}

QList<Signal> SignalsScreen::sortByClosing(QList<Signal> signalList) {
    const qint64 now = Clock::nowMs();
    const auto closing = [now](const Signal &s) {
        return s.closedAt ? s.closedAt->toMSecsSinceEpoch() : now;
    };
    std::stable_sort(signalList.begin(), signalList.end(),
                     [&](const Signal &a, const Signal &b) { return closing(a) > closing(b); });
    return signalList;
}

int SignalsScreen::resultSign(const QString &result) {
    bool number = false;
    const double value = result.trimmed().toDouble(&number);
    if (result.startsWith(u'+') || (number && value > 0))
        return 1;
    if (result.startsWith(u'-') || (number && value < 0))
        return -1;
    return 0;
}

QList<Signal> SignalsScreen::shownSignals() const {
    QList<Signal> list = _selectedTab == History ? _closedSignals : _active.value_or(QList<Signal>());
    if (_selectedPair != allPairs) {
        QList<Signal> kept;
        for (const Signal &s : std::as_const(list))
            if (s.symbol == _selectedPair)
                kept.append(s);
        list = kept;
    }
    return sortSignals(std::move(list), _sortKey, _sortAscending);
}

QStringList SignalsScreen::currentChoices() const {
    return pairChoices(_selectedTab == History ? _closedSignals : _active.value_or(QList<Signal>()));
}

bool SignalsScreen::showsLoginPrompt() const {
    return _pages->currentIndex() == 0;
}

// Taps ------------------------------------------------------------------------------------------

void SignalsScreen::selectTab(int tab) {
    _selectedTab = tab == Active ? Active : History;
    _setState.schedule();
}

std::optional<QString> SignalsScreen::selectedChannel() const {
    return _replay->selected();
}

void SignalsScreen::setTableView(bool on) {
    _tableView = on;
    _setState.schedule();
}

void SignalsScreen::selectPair(const QString &pair) {
    _selectedPair = pair.isEmpty() ? allPairs : pair;
    _setState.schedule();
}

void SignalsScreen::_toggleSort(const QString &key) {
    if (key == _sortKey) {
        _sortAscending = !_sortAscending;
    } else {
        _sortKey = key;
        _sortAscending = false;
    }
    _setState.schedule();
}

// Layout ----------------------------------------------------------------------------------------

void SignalsScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_listening)
        return;
    if (auto *auth = Provider::maybeOf<AuthProvider>(this)) {
        _listening = true;
        auth->addListener([this] { _setState.schedule(); }, this);
    }
    rebuild();
}

void SignalsScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange && _body)
        _setState.schedule();
}

void SignalsScreen::rebuild() {
    const auto *auth = Provider::maybeOf<AuthProvider>(this);
    const bool signedIn = auth && auth->currentSession().has_value();
    const S &s = S::of(this);
    _loginTitle->setText(s.logInToContinue());
    _loginText->setText(s.signalsLoginText());
    _loginButton->setText(s.logIn());
    _pages->setCurrentIndex(signedIn ? 1 : 0);
    if (!signedIn)
        return;
    refreshHeader();
    refreshPairs();
    refreshStats();
    refreshChannels();
    refreshBody();
}

void SignalsScreen::buildLoginPrompt() {
    auto *page = new QWidget(_pages);
    auto *outer = new QVBoxLayout(page);
    auto *card = new QFrame(page);
    card->setObjectName(QStringLiteral("signals_login_prompt"));
    card->setMaximumWidth(400);
    card->setStyleSheet(OrvantaTheme::css(QStringLiteral("QFrame#signals_login_prompt { background: @deskSurface; "
                                                         "border: 1px solid @deskBorder; border-radius: 16px; }")));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(28, 28, 28, 24);
    column->setSpacing(14);
    auto *lock = new QLabel(card);
    lock->setPixmap(Icons::pixmap(QStringLiteral("lock"), 64, accent));
    column->addWidget(lock, 0, Qt::AlignHCenter);
    _loginTitle = plainLabel(QString(), labelCss(OrvantaTheme::deskTextBright, 20, 700), card);
    _loginTitle->setAlignment(Qt::AlignCenter);
    column->addWidget(_loginTitle);
    _loginText = plainLabel(QString(), labelCss(grey, 14), card);
    _loginText->setWordWrap(true);
    _loginText->setAlignment(Qt::AlignCenter);
    column->addWidget(_loginText);
    _loginButton = new QPushButton(card);
    _loginButton->setObjectName(QStringLiteral("signals_login_button"));
    _loginButton->setCursor(Qt::PointingHandCursor);
    _loginButton->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QPushButton { background: @deskAccent; color: white; border: none; border-radius: 10px;"
                       " padding: 11px; font-size: 15px; font-weight: 600; }")));
    connect(_loginButton, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->pushNamed(QStringLiteral("/profile-gate")); // nothing comes back
    });
    column->addWidget(_loginButton);
    outer->addStretch();
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch();
    _pages->addWidget(page);
}

void SignalsScreen::buildContent() {
    auto *page = new QWidget(_pages);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 16, 24, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addSpacing(12);
    column->addWidget(divider(page));
    _statsBlock = new QWidget(page);
    auto *stats = new QVBoxLayout(_statsBlock);
    stats->setContentsMargins(0, 0, 0, 0);
    stats->setSpacing(0);
    stats->addWidget(buildStatsStrip());
    stats->addWidget(divider(_statsBlock));
    stats->addWidget(_deskChannelSelector());
    column->addWidget(_statsBlock);
    _unreachable = new ServerUnreachableNotice(page);
    connect(_unreachable, &ServerUnreachableNotice::retryRequested, this,
            [this] { runDetached(_loadAllClosedSignals()); });
    // The server answering again reads the closed signals again.
    connect(&supabase::Reachability::instance(), &supabase::Reachability::changed, this, [this](bool reachable) {
        if (reachable && _closedFailed)
            runDetached(_loadAllClosedSignals());
    });
    column->addWidget(_unreachable);
    _bodyLayout = new QVBoxLayout;
    _bodyLayout->setContentsMargins(0, 0, 0, 0);
    _deskView = new DeskChatView(_replay, page);
    _deskView->hide();
    _bodyLayout->addWidget(_deskView);
    column->addLayout(_bodyLayout, 1);
    _pages->addWidget(page);
}

// The trading-room replay ------------------------------------------------------------------------

QWidget *SignalsScreen::_deskChannelSelector() {
    _channelRow = new QWidget(_statsBlock);
    _channelRow->setObjectName(QStringLiteral("signals_channel_row"));
    auto *row = new QHBoxLayout(_channelRow);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(6);
    for (const DeskChannel &channel : deskChannels) {
        QPushButton *chip =
            _deskChannelChip(channel.key ? std::optional<QString>(QString::fromLatin1(channel.key)) : std::nullopt,
                             QString::fromUtf8(channel.label));
        row->addWidget(chip);
    }
    row->addStretch(1);
    _delayTag = new QWidget(_channelRow);
    _delayTag->setObjectName(QStringLiteral("signals_delay_tag"));
    auto *tag = new QHBoxLayout(_delayTag);
    tag->setContentsMargins(0, 0, 0, 0);
    tag->setSpacing(4);
    tag->addWidget(Icons::label(QStringLiteral("schedule"), 14, grey, _delayTag));
    tag->addWidget(plainLabel(delayTagText, labelCss(grey, 12), _delayTag));
    row->addWidget(_delayTag);
    return _channelRow;
}

QPushButton *SignalsScreen::_deskChannelChip(const std::optional<QString> &key, const QString &label) {
    auto *chip = new QPushButton(label, _channelRow);
    chip->setObjectName(QStringLiteral("signals_channel_") + key.value_or(QStringLiteral("table")));
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QPushButton { background: transparent; color: @deskTextGrey; border: 1px solid @deskBorder;"
                       " border-radius: 14px; padding: 4px 12px; font-size: 12px; font-weight: 400; }"
                       "QPushButton:checked { background: @deskAccent/0.15; color: @deskAccent;"
                       " border-color: @deskAccent/0.4; font-weight: 600; }")));
    // Wide enough for the semibold label it has when chosen.
    QFont semibold = chip->font();
    semibold.setPixelSize(12);
    semibold.setWeight(QFont::DemiBold);
    chip->setMinimumWidth(QFontMetrics(semibold).horizontalAdvance(label) + 28);
    connect(chip, &QPushButton::clicked, this, [this, key] { _switchDeskChannel(key); });
    _channelChips.append({key, chip});
    return chip;
}

void SignalsScreen::_switchDeskChannel(const std::optional<QString> &key) {
    if (key == _replay->selected()) {
        refreshChannels(); // a chip keeps its look when tapped again
        return;
    }
    _replay->select(key, key ? DelayedProofService::getRoomId(*key, LocaleProvider::effectiveLanguageCode(this))
                             : QString());
    if (key)
        runDetached(_replay->loadFirstPage());
    _setState.schedule();
}

void SignalsScreen::refreshChannels() {
    for (const auto &[key, chip] : std::as_const(_channelChips))
        chip->setChecked(key == _replay->selected());
    _delayTag->setVisible(_replay->selected().has_value());
}

QWidget *SignalsScreen::buildHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *bolt = new QLabel(header);
    bolt->setPixmap(Icons::pixmap(QStringLiteral("bolt"), 22, accent));
    row->addWidget(bolt);
    _title =
        plainLabel(QString(), labelCss(OrvantaTheme::deskTextBright, 20, 700), header, QStringLiteral("signals_title"));
    row->addWidget(_title);
    row->addSpacing(6);
    _activeTab = tabButton(header, QStringLiteral("signals_tab_active"));
    _historyTab = tabButton(header, QStringLiteral("signals_tab_history"));
    connect(_activeTab, &QPushButton::clicked, this, [this] { selectTab(Active); });
    connect(_historyTab, &QPushButton::clicked, this, [this] { selectTab(History); });
    row->addWidget(_activeTab);
    row->addWidget(_historyTab);
    row->addStretch();
    _pairs = new QComboBox(header);
    _pairs->setObjectName(QStringLiteral("signals_pair_filter"));
    // Room for the longest pair name; more would push the screen past the smallest window.
    _pairs->setMinimumWidth(96);
    _pairs->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QComboBox { background: @deskRaised; color: @deskText; border: 1px solid @deskBorder;"
                       " border-radius: 6px; padding: 4px 10px; font-size: 13px; }"
                       "QComboBox QAbstractItemView { background: @deskRaised; color: @deskText;"
                       " selection-background-color: @deskSelection; }")));
    connect(_pairs, &QComboBox::activated, this, [this](int index) { selectPair(_pairs->itemText(index)); });
    row->addWidget(_pairs);
    row->addSpacing(8);
    _tableButton = toggleButton(QStringLiteral("table_rows"), header, QStringLiteral("signals_view_table"));
    _cardsButton = toggleButton(QStringLiteral("view_agenda"), header, QStringLiteral("signals_view_cards"));
    connect(_tableButton, &QPushButton::clicked, this, [this] { setTableView(true); });
    connect(_cardsButton, &QPushButton::clicked, this, [this] { setTableView(false); });
    row->addWidget(_tableButton);
    row->addWidget(_cardsButton);
    return header;
}

QWidget *SignalsScreen::buildStatsStrip() {
    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("signals_stats_strip"));
    // The figures wrap onto a second line in a narrow window rather than widening the screen.
    auto *row = new FlowLayout(strip, 28, 6);
    row->setContentsMargins(0, 12, 0, 12);
    for (int i = 0; i < 5; ++i) {
        auto *stat = new QWidget(strip);
        auto *item = new QHBoxLayout(stat);
        item->setContentsMargins(0, 0, 0, 0);
        item->setSpacing(0);
        QLabel *label = plainLabel(QString(), labelCss(grey, 12), stat);
        QLabel *value = plainLabel(QString(), QString(), stat, QStringLiteral("signals_stat_%1").arg(i));
        item->addWidget(label);
        item->addWidget(value);
        row->addWidget(stat);
        _statLabels.append(label);
        _statValues.append(value);
    }
    return strip;
}

void SignalsScreen::refreshHeader() {
    const S &s = S::of(this);
    _title->setText(s.signalsView());
    const int count = _active ? int(_active->size()) : 0;
    _activeTab->setText(count > 0 ? s.signalsActiveTab() + QStringLiteral(" (%1)").arg(count) : s.signalsActiveTab());
    _historyTab->setText(s.signalsHistoryTab());
    _activeTab->setChecked(_selectedTab == Active);
    _historyTab->setChecked(_selectedTab == History);
    // Wide enough for the semibold label of the selected tab.
    QFont semibold = _activeTab->font();
    semibold.setPixelSize(14);
    semibold.setWeight(QFont::DemiBold);
    for (QPushButton *tab : {_activeTab, _historyTab})
        tab->setMinimumWidth(QFontMetrics(semibold).horizontalAdvance(tab->text()) + 34);
    _tableButton->setChecked(_tableView);
    _cardsButton->setChecked(!_tableView);
}

void SignalsScreen::refreshPairs() {
    const QStringList choices = currentChoices();
    // A pair no longer among the choices (another tab, a closed signal) filters nothing any more.
    if (!choices.contains(_selectedPair))
        _selectedPair = allPairs;
    const QSignalBlocker quiet(_pairs);
    _pairs->clear();
    _pairs->addItems(choices);
    _pairs->setCurrentIndex(int(choices.indexOf(_selectedPair)));
}

void SignalsScreen::refreshStats() {
    const S &s = S::of(this);
    const Stats stats = computeStats(_closedSignals);
    const QString labels[] = {s.signalsTotalSignals(), s.signalsTotalPips(), s.signalsWins(), s.signalsLosses(),
                              s.signalsWinRate()};
    // Closed signals the server did not give, and none kept: no figures rather than zeros.
    const bool unknown = _closedFailed && _closedSignals.isEmpty();
    const QString dash = QStringLiteral("—");
    const QString values[] = {unknown ? dash : QString::number(stats.total), unknown ? dash : totalPipsText(stats.pips),
                              unknown ? dash : QString::number(stats.wins),
                              unknown ? dash : QString::number(stats.losses),
                              unknown ? dash : winRateText(stats.wins, stats.losses)};
    const QColor colours[] = {grey,
                              unknown          ? grey
                              : stats.pips < 0 ? red
                                               : green,
                              unknown ? grey : green, unknown ? grey : red, unknown ? grey : accent};
    for (int i = 0; i < 5; ++i) {
        _statLabels.at(i)->setText(labels[i] + QStringLiteral("  "));
        _statValues.at(i)->setText(values[i]);
        _statValues.at(i)->setStyleSheet(labelCss(colours[i], 14, 700));
    }
    _statsBlock->setVisible(_selectedTab == Active || _closedLoaded);
    _channelRow->setVisible(_selectedTab == History);
}

void SignalsScreen::refreshBody() {
    if (_body) {
        _bodyLayout->removeWidget(_body);
        _body->hide();
        _body->deleteLater();
        _body = nullptr;
    }
    // The replay stands in for the table while a channel is chosen on the History tab.
    const bool replay = _selectedTab == History && _replay->selected();
    const bool failed = _selectedTab == History ? _closedFailed : _activeFailed;
    _unreachable->setVisible(failed && !replay);
    _deskView->setVisible(replay);
    if (replay)
        return;
    const bool waiting = (_selectedTab == History && !_closedLoaded) || (_selectedTab == Active && !_active);
    if (waiting) {
        _body = new QWidget(this);
        _body->setObjectName(QStringLiteral("signals_waiting"));
        auto *column = new QVBoxLayout(_body);
        column->addWidget(new ProgressRing(28, _body), 0, Qt::AlignCenter);
    } else {
        const QList<Signal> shown = shownSignals();
        if (shown.isEmpty() && failed) {
            // Nothing kept to show: the notice alone, never "no signals" for a read that failed.
            _body = new QWidget(this);
            _body->setObjectName(QStringLiteral("signals_unreachable"));
        } else if (shown.isEmpty()) {
            const S &s = S::of(this);
            _body = new QWidget(this);
            _body->setObjectName(QStringLiteral("signals_empty"));
            auto *column = new QVBoxLayout(_body);
            column->addStretch();
            auto *chart = new QLabel(_body);
            chart->setPixmap(Icons::pixmap(QStringLiteral("show_chart"), 48, grey));
            column->addWidget(chart, 0, Qt::AlignHCenter);
            column->addWidget(plainLabel(_selectedTab == History ? s.signalsNoClosed() : s.signalsNoActive(),
                                         labelCss(grey, 15), _body, QStringLiteral("signals_empty_text")),
                              0, Qt::AlignHCenter);
            column->addStretch();
        } else {
            _body = _tableView ? buildTable(shown) : buildCards(shown);
        }
    }
    _bodyLayout->addWidget(_body);
    _body->show();
}

QWidget *SignalsScreen::buildTable(const QList<Signal> &shown) {
    const S &s = S::of(this);
    const bool polish = s.isPolish();
    auto *table = new QWidget(this);
    table->setObjectName(QStringLiteral("signals_table"));
    auto *column = new QVBoxLayout(table);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *heading = new QWidget(table);
    heading->setObjectName(QStringLiteral("signals_table_heading"));
    auto *headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(12, 10, 12, 10);
    headingRow->setSpacing(0);
    // The heading's cells first, then each row's.
    QList<QList<QWidget *>> cells(1);
    const QString titles[] = {s.signalsColumnPair(), s.signalsColumnType(),   s.signalsColumnEntry(),
                              QStringLiteral("SL"),  QStringLiteral("TP"),    s.signalsColumnResult(),
                              s.signalsColumnDate(), QStringLiteral("Status")};
    for (int i = 0; i < 8; ++i) {
        const QString key = columns[i].sortKey ? QString::fromLatin1(columns[i].sortKey) : QString();
        const bool current = !key.isEmpty() && key == _sortKey;
        QString text = titles[i].toUpper();
        if (current)
            text += _sortAscending ? QStringLiteral(" ↑") : QStringLiteral(" ↓");
        const QString css = QStringLiteral("color: %1; font-size: 11px; font-weight: 700; letter-spacing: 1px;"
                                           " background: transparent; border: none; padding: 0; text-align: left;")
                                .arg(OrvantaTheme::hex(current ? OrvantaTheme::deskTextBright : grey));
        QWidget *title;
        if (key.isEmpty()) {
            title = plainLabel(text, css, nullptr);
        } else {
            auto *button = new QPushButton(text);
            button->setObjectName(QStringLiteral("signals_sort_") + key);
            button->setCursor(Qt::PointingHandCursor);
            button->setFlat(true);
            button->setStyleSheet(QStringLiteral("QPushButton { %1 }").arg(css));
            connect(button, &QPushButton::clicked, this, [this, key] { _toggleSort(key); });
            title = button;
        }
        QWidget *box = cell(title, heading);
        headingRow->addWidget(box, columns[i].width);
        cells.first().append(box);
    }
    column->addWidget(heading);
    column->addWidget(divider(table));

    auto *scroll = new QScrollArea(table);
    scroll->setObjectName(QStringLiteral("signals_table_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *rows = new QWidget;
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 4, 0, 16);
    rowsLayout->setSpacing(2);
    for (const Signal &signal : shown) {
        cells.append(QList<QWidget *>());
        rowsLayout->addWidget(tableRow(signal, polish, rows, cells.last()));
    }
    rowsLayout->addStretch();
    fitColumns(cells);
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);
    return table;
}

QWidget *SignalsScreen::buildCards(const QList<Signal> &shown) {
    const auto *auth = Provider::maybeOf<AuthProvider>(this);
    const bool admin = auth && auth->userProfile && auth->userProfile->isAdmin;
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("signals_cards"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *list = new QWidget;
    list->setLocale(locale()); // the cards take their language from it before the scroll area holds it
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    for (const Signal &signal : shown)
        column->addWidget(new SignalCard(signal, admin, false, list));
    column->addStretch();
    scroll->setWidget(list);
    return scroll;
}
