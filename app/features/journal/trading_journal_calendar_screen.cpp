#include "features/journal/trading_journal_calendar_screen.h"

#include "core/detached.h"
#include "core/iso_timestamp.h"
#include "core/log.h"
#include "features/journal/calendar_entry_generator.h"
#include "features/journal/journal_entry_detail_screen.h"
#include "features/journal/journal_widgets.h"
#include "features/journal/trading_journal_day_screen.h"
#include "features/journal/trading_journal_service.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "services/cache_service.h"
#include "startup/orvanta_app.h"
#include "supabase/reachability.h"
#include "supabase/realtime_channel.h"
#include "supabase/supabase_client.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "utils/signal_price_format.h"
#include "widgets/progress_ring.h"
#include "widgets/server_unreachable_notice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using Theme = OrvantaTheme;
using namespace journal_ui;

namespace {

void logLine(const QString &emoji, const QString &text) {
    Log::line(emoji, u"[CALENDAR]", text);
}
void logLive(const QString &emoji, const QString &text) {
    Log::line(emoji, u"[CALENDAR][RT]", text);
}

double numberOf(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : 0.0;
}

// A summary row's date as a local day, when it has a readable one.
std::optional<QDate> summaryDay(const QJsonObject &row) {
    const QJsonValue v = row.value(QStringLiteral("summary_date"));
    if (!v.isString())
        return std::nullopt;
    const auto parsed = IsoTimestamp::parse(v.toString(), ZonelessTime::Local);
    if (!parsed)
        return std::nullopt;
    return parsed->toDateTime().toLocalTime().date();
}

struct MonthFigures {
    double pnl = 0;
    int profitable = 0;
    int losses = 0;
};

// The month's result and its days in profit and in loss (a day at 0 is neither).
MonthFigures monthFigures(const QList<QJsonObject> &summaries) {
    MonthFigures figures;
    for (const QJsonObject &row : summaries) {
        const double day = numberOf(row, "daily_pnl");
        figures.pnl += day;
        figures.profitable += day > 0;
        figures.losses += day < 0;
    }
    return figures;
}

QColor signColour(double value, const QColor &zero) {
    return value > 0 ? Theme::deskGreen : value < 0 ? Theme::deskLoss : zero;
}

QWidget *panelCard(const QString &objectName, const QList<QWidget *> &children, int spacing = 10) {
    return card(objectName, {}, children, {}, spacing);
}

QLabel *caption(const QString &text) {
    QLabel *l = label(text, Theme::deskTextGrey, 11, true);
    l->setStyleSheet(l->styleSheet() + QStringLiteral(" letter-spacing: 1px;"));
    return l;
}

// _deskStat: the value in bold over its label, in an equal share of the strip.
QWidget *deskStat(const QString &objectName, const QString &caption, const QString &value, const QColor &colour) {
    auto *box = new QWidget;
    box->setObjectName(objectName);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(2);
    auto *number = label(value, colour, 18, true);
    number->setObjectName(QStringLiteral("stat_value"));
    number->setAlignment(Qt::AlignCenter);
    auto *text = label(caption, Theme::deskTextGrey, 11);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(number);
    layout->addWidget(text);
    return box;
}

// _deskHighlightRow: a short bar in the colour, the caption over the date, the value at the right.
QWidget *deskHighlightRow(const QString &objectName, const QString &captionText, const QString &date,
                          const QString &value, const QColor &colour) {
    auto *box = new QWidget;
    box->setObjectName(objectName);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *bar = new QFrame;
    bar->setFixedSize(3, 30);
    bar->setStyleSheet(QStringLiteral("background: %1; border: none; border-radius: 1px;").arg(Theme::hex(colour)));
    layout->addWidget(bar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(label(captionText, Theme::deskTextGrey, 11));
    auto *day = label(date, Theme::deskTextBright, 13);
    day->setObjectName(QStringLiteral("highlight_date"));
    texts->addWidget(day);
    layout->addLayout(texts, 1);
    auto *number = label(value, colour, 15, true);
    number->setObjectName(QStringLiteral("highlight_value"));
    layout->addWidget(number);
    return box;
}

// _deskIconBtn: a small icon button that lights up under the pointer.
QPushButton *deskIconButton(const QString &objectName, const QString &icon) {
    auto *button = new QPushButton;
    button->setObjectName(objectName);
    button->setIcon(Icons::icon(icon, Theme::deskText));
    button->setFixedSize(30, 30);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(Theme::css(
        QStringLiteral("QPushButton { background: transparent; border: 1px solid @deskBorder; border-radius: 6px; }"
                       "QPushButton:hover { background: @deskRaised; }")));
    return button;
}

// Seven columns, cells 1.4 times as wide as high and 4 apart, as high as its rows.
class TileGrid final : public QWidget {
public:
    static constexpr int spacing = 4;
    static constexpr double aspect = 1.4;

    explicit TileGrid(const QList<QWidget *> &tiles) : _tiles(tiles) {
        setObjectName(QStringLiteral("calendar_grid"));
        for (QWidget *tile : tiles)
            tile->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int rows = int((_tiles.size() + 6) / 7);
        return rows * cellHeight(width) + std::max(0, rows - 1) * spacing;
    }
    QSize sizeHint() const override { return {700, heightForWidth(700)}; }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        const double cellWidth = (width() - 6.0 * spacing) / 7.0;
        const int h = cellHeight(width());
        for (int i = 0; i < _tiles.size(); ++i) {
            const int column = i % 7;
            const int row = i / 7;
            const int x = int(std::round(column * (cellWidth + spacing)));
            const int next = int(std::round((column + 1) * (cellWidth + spacing) - spacing));
            _tiles[i]->setGeometry(x, row * (h + spacing), next - x, h);
        }
        if (height() != heightForWidth(width()))
            setFixedHeight(heightForWidth(width()));
    }

private:
    static int cellHeight(int width) { return int(std::round((width - 6.0 * spacing) / 7.0 / aspect)); }
    QList<QWidget *> _tiles;
};

const char *const kWeekdaysPl[] = {"Pon", "Wt", "Śr", "Czw", "Pt", "Sob", "Ndz"};
const char *const kWeekdaysEn[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TradingJournalCalendarScreen::TradingJournalCalendarScreen(QWidget *parent)
    : QWidget(parent)
    , _selectedMonth(QDate::currentDate())
    , _rebuild(this, [this] { rebuild(); })
    , _root(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("trading_journal_calendar_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        Theme::css(QStringLiteral("QWidget#trading_journal_calendar_screen { background: @shellBackground; }")));
    _root->setContentsMargins(0, 0, 0, 0);
    // The first build waits for the next turn, so that a month shown from the cache is built once.
    runDetached(_loadMonthData());
    runDetached(_loadOpenTrades());
    setState();
    // The server answering again fills in what it could not read.
    connect(&supabase::Reachability::instance(), &supabase::Reachability::changed, this, [this](bool reachable) {
        if (!reachable)
            return;
        if (_monthUnreachable && !_isLoadingMonthData)
            runDetached(_loadMonthData());
        if (_tradesUnreachable)
            runDetached(_loadOpenTrades());
    });
}

TradingJournalCalendarScreen::~TradingJournalCalendarScreen() {
    OrvantaApp::routeObserver().unsubscribe(this);
    removeChannels();
}

void TradingJournalCalendarScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_shown)
        return;
    _shown = true;
    OrvantaApp::routeObserver().subscribe(this, Navigator::maybeOf(this), this);
    // After the first frame.
    QPointer<TradingJournalCalendarScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->_setupRealtimeSubscriptions();
    });
}

void TradingJournalCalendarScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange && _content)
        setState();
    QWidget::changeEvent(event);
}

bool TradingJournalCalendarScreen::isLive() const {
    using State = supabase::RealtimeChannel::State;
    return _dailySummaryChannel && _journalEntriesChannel && _dailySummaryChannel->state() == State::Joined &&
           _journalEntriesChannel->state() == State::Joined;
}

// ---------------------------------------------------------------------------------------------
// Formats and rules

QString TradingJournalCalendarScreen::_formatPnLWithK(double amount) {
    if (std::abs(amount) >= 10000)
        return QString::number(amount / 1000, 'f', 1) + u'k';
    return QString::number(amount, 'f', 2);
}

namespace {

// The month as a date names it: Polish takes the genitive ("16 grudnia"), English the plain name.
QString monthOfDate(int month, bool polish) {
    static const char *const genitive[] = {"stycznia", "lutego",   "marca",    "kwietnia",     "maja",      "czerwca",
                                           "lipca",    "sierpnia", "września", "października", "listopada", "grudnia"};
    if (!polish || month < 1 || month > 12)
        return TradingJournalCalendarScreen::_getMonthName(month, polish);
    return QString::fromUtf8(genitive[month - 1]);
}

} // namespace

QString TradingJournalCalendarScreen::_getMonthName(int month, bool polish) {
    static const char *const pl[] = {"Styczeń", "Luty",     "Marzec",   "Kwiecień",    "Maj",      "Czerwiec",
                                     "Lipiec",  "Sierpień", "Wrzesień", "Październik", "Listopad", "Grudzień"};
    static const char *const en[] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
    if (month < 1 || month > 12)
        return {};
    return QString::fromUtf8(polish ? pl[month - 1] : en[month - 1]);
}

QString TradingJournalCalendarScreen::signedText(double value, int decimals) {
    const QString number = QString::number(value, 'f', decimals);
    // A value that rounds to "-0" is still below 0 and keeps its minus.
    return value >= 0 ? u'+' + number : number;
}

int TradingJournalCalendarScreen::possibleTradingDays(QDate month) {
    const QDate first(month.year(), month.month(), 1);
    int count = 0;
    for (int d = 0; d < first.daysInMonth(); ++d)
        if (first.addDays(d).dayOfWeek() <= 5)
            ++count;
    return count;
}

bool TradingJournalCalendarScreen::isBuy(const std::optional<QString> &tradeType) {
    if (!tradeType)
        return false;
    const QString upper = tradeType->toUpper();
    return upper.contains(QLatin1String("BUY")) || upper == QLatin1String("LONG");
}

QString TradingJournalCalendarScreen::openTradePrice(double price) {
    return priceWithStoredDigits(price, price >= 10 ? 2 : 5);
}

std::optional<bool> TradingJournalCalendarScreen::inMonth(const QString &dateText, QDate month) {
    const auto parsed = IsoTimestamp::parse(dateText, ZonelessTime::Local);
    if (!parsed)
        return std::nullopt;
    const QDateTime at = parsed->toDateTime();
    const QDate first(month.year(), month.month(), 1);
    return at >= first.startOfDay(Qt::LocalTime) && at < first.addMonths(1).startOfDay(Qt::LocalTime);
}

std::pair<int, int> TradingJournalCalendarScreen::bestAndWorst(const QList<QJsonObject> &summaries) {
    int best = -1;
    int worst = -1;
    double bestPnl = -std::numeric_limits<double>::infinity();
    double worstPnl = std::numeric_limits<double>::infinity();
    for (int i = 0; i < summaries.size(); ++i) {
        const double pnl = numberOf(summaries[i], "daily_pnl");
        if (pnl > bestPnl) {
            bestPnl = pnl;
            best = i;
        }
        if (pnl < worstPnl) {
            worstPnl = pnl;
            worst = i;
        }
    }
    return {best, worst};
}

double TradingJournalCalendarScreen::_getDayPnl(int dayOfMonth) const {
    for (const QJsonObject &row : _monthSummaries) {
        const auto day = summaryDay(row);
        if (day && day->day() == dayOfMonth)
            return numberOf(row, "daily_pnl");
    }
    return 0;
}

bool TradingJournalCalendarScreen::_isToday(const QDateTime &date) {
    return date.date() == QDate::currentDate();
}

// ---------------------------------------------------------------------------------------------
// Loading and live updates

bool TradingJournalCalendarScreen::accepts(QDate month, int sequence) const {
    return month.year() == _selectedMonth.year() && month.month() == _selectedMonth.month() &&
           sequence >= _appliedSequence;
}

void TradingJournalCalendarScreen::applyMonthPayload(const QJsonObject &payload, int sequence) {
    _appliedSequence = sequence;
    _monthSummaries.clear();
    for (const QJsonValue &row : payload.value(QStringLiteral("summaries")).toArray())
        if (row.isObject())
            _monthSummaries.append(row.toObject());
    // A day row the feed brought after this load began may be newer than what the load read;
    // those from before it are in the load.
    _liveSummaries.removeIf([sequence](const auto &entry) { return entry.value().second <= sequence; });
    for (auto it = _liveSummaries.cbegin(); it != _liveSummaries.cend(); ++it)
        putSummary(it.key(), it.value().first);
    if (_statsSequence <= sequence) {
        _statsSequence = sequence;
        _uniqueTradingDays.clear();
        for (const QJsonValue &day : payload.value(QStringLiteral("uniqueTradingDays")).toArray())
            if (day.isString())
                _uniqueTradingDays.append(day.toString());
        _totalPips = payload.value(QStringLiteral("totalPips")).toDouble(0);
    }
    _monthKnown = true;
    _isLoadingMonthData = false;
    setState();
}

void TradingJournalCalendarScreen::putSummary(const QString &date, const QJsonObject &row) {
    const auto it = std::find_if(_monthSummaries.begin(), _monthSummaries.end(), [&](const QJsonObject &r) {
        return r.value(QStringLiteral("summary_date")).toString() == date;
    });
    if (it != _monthSummaries.end())
        *it = row;
    else
        _monthSummaries.append(row);
}

QCoro::Task<> TradingJournalCalendarScreen::_loadMonthData() {
    QPointer<TradingJournalCalendarScreen> self(this);
    const int sequence = ++_loadSequence;
    _latestMonthLoad = sequence;
    const QDate month = _selectedMonth;
    const auto userId = currentUserId();
    if (!userId) {
        logLine(QStringLiteral("📅"), QStringLiteral("No user logged in - showing empty calendar for ANON"));
        _monthSummaries.clear();
        _uniqueTradingDays.clear();
        _monthKnown = true;
        _isLoadingMonthData = false;
        setState();
        co_return;
    }
    _isLoadingMonthData = true;
    setState();
    const QString key = TradingJournalService::monthKey(month);
    try {
        if (const auto cached = CacheService::getCachedTradingJournalMonth(*userId, key)) {
            logLine(QStringLiteral("✅"), QStringLiteral("Using cached month data for ") + key);
            if (accepts(month, sequence))
                applyMonthPayload(*cached, sequence);
            runDetached(_loadMonthDataFromNetwork(*userId, month, sequence));
            co_return;
        }
        co_await _loadMonthDataFromNetwork(*userId, month, sequence);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("❌"), QStringLiteral("Error loading month data: ") + QString::fromUtf8(e.what()));
        if (!self)
            co_return;
        const auto again = currentUserId();
        const auto cached = again ? CacheService::getCachedTradingJournalMonth(*again, key) : std::nullopt;
        if (!accepts(month, sequence)) {
            if (sequence == _latestMonthLoad && _isLoadingMonthData) {
                _isLoadingMonthData = false;
                setState();
            }
            co_return;
        }
        if (cached) {
            logLine(QStringLiteral("✅"), QStringLiteral("Using cached data as fallback"));
            applyMonthPayload(*cached, sequence);
        } else {
            _isLoadingMonthData = false;
            setState();
        }
    }
}

QCoro::Task<> TradingJournalCalendarScreen::_loadMonthDataFromNetwork(QString userId, QDate month, int sequence) {
    QPointer<TradingJournalCalendarScreen> self(this);
    const auto summaries = co_await TradingJournalService::getSummariesForMonth(month, userId);
    const auto days = co_await TradingJournalService::getUniqueTradingDays(month, userId);
    const auto pips = co_await TradingJournalService::getTotalPipsForMonth(month, userId);
    if (!summaries || !days || !pips) {
        // A failed read is no empty month: the cached copy and what is shown stay, and the screen says
        // the server cannot be reached until a load succeeds.
        if (!self)
            co_return;
        if (accepts(month, sequence) || (sequence == _latestMonthLoad && _isLoadingMonthData)) {
            _monthUnreachable = true;
            _isLoadingMonthData = false;
            setState();
        }
        co_return;
    }
    QJsonArray rows;
    for (const QJsonObject &row : *summaries)
        rows.append(row);
    const QJsonObject payload{
        {"summaries", rows}, {"uniqueTradingDays", QJsonArray::fromStringList(*days)}, {"totalPips", *pips}};
    CacheService::cacheTradingJournalMonth(userId, TradingJournalService::monthKey(month), payload);
    if (!self)
        co_return;
    _monthUnreachable = false;
    if (!accepts(month, sequence)) {
        logLine(QStringLiteral("📅"),
                QStringLiteral("Dropping a late result for ") + TradingJournalService::monthKey(month));
        // The newest load of the month shown ends the wait even when newer figures came first.
        if (sequence == _latestMonthLoad && _isLoadingMonthData) {
            _isLoadingMonthData = false;
            setState();
        }
        co_return;
    }
    applyMonthPayload(payload, sequence);
}

QCoro::Task<> TradingJournalCalendarScreen::_reloadStatsAsync() {
    QPointer<TradingJournalCalendarScreen> self(this);
    const auto userId = currentUserId();
    if (!userId)
        co_return;
    const int sequence = ++_loadSequence;
    const QDate month = _selectedMonth;
    try {
        const auto days = co_await TradingJournalService::getUniqueTradingDays(month, *userId);
        const auto pips = co_await TradingJournalService::getTotalPipsForMonth(month, *userId);
        // Stats stand beside the month's rows: a newer reload wins, but the month load in flight
        // keeps its rows. A failed read leaves the figures shown.
        if (!self || !days || !pips || month.year() != _selectedMonth.year() ||
            month.month() != _selectedMonth.month() || sequence < _statsSequence)
            co_return;
        _statsSequence = sequence;
        _uniqueTradingDays = *days;
        _totalPips = *pips;
        setState();
        logLive(QStringLiteral("✅"), QStringLiteral("Stats reloaded: uniqueDays=%1, totalPips=%2")
                                         .arg(days->size())
                                         .arg(QString::number(*pips, 'g', 17)));
    } catch (const std::exception &e) {
        logLive(QStringLiteral("❌"), QStringLiteral("Error reloading stats: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> TradingJournalCalendarScreen::_loadOpenTrades() {
    QPointer<TradingJournalCalendarScreen> self(this);
    const auto userId = currentUserId();
    if (!userId)
        co_return;
    try {
        auto open = TradingJournalService::getOpenTrades(*userId);
        auto stats = TradingJournalService::getTradingStats(*userId);
        std::optional<QList<TradingJournalEntry>> trades = co_await open;
        const std::optional<TradingStats> figures = co_await stats;
        if (!self)
            co_return;
        // Without an answer what is shown stays.
        _tradesUnreachable = !trades || !figures;
        if (!_tradesUnreachable) {
            _openTrades = std::move(*trades);
            _overallStats = figures->toJson();
            _tradesRead = true;
        }
        setState();
    } catch (const std::exception &) {
        // Both stay as they were.
    }
}

void TradingJournalCalendarScreen::_setupRealtimeSubscriptions() {
    removeChannels();
    const auto userId = currentUserId();
    if (!userId) {
        logLive(QStringLiteral("⚠️"), QStringLiteral("No user ID, skipping realtime subscriptions"));
        return;
    }
    const QString suffix = TradingJournalService::monthKey(_selectedMonth);
    logLive(QStringLiteral("🔄"), QStringLiteral("Setting up realtime subscriptions for month: ") + suffix);
    using supabase::PostgresChangeEvent;
    using supabase::PostgresChangePayload;
    auto &client = supabase::SupabaseClient::instance();
    QPointer<TradingJournalCalendarScreen> self(this);
    const QString schema = QStringLiteral("public");
    const QString filter = QStringLiteral("user_id=eq.") + *userId;

    _dailySummaryChannel = client.channel(QStringLiteral("daily_summary_calendar:") + *userId + u':' + suffix);
    const QString summaries = QStringLiteral("daily_summary");
    _dailySummaryChannel
        ->onPostgresChanges(PostgresChangeEvent::Update, schema, summaries, filter,
                            [self](const PostgresChangePayload &change) {
                                if (self)
                                    self->onSummaryChanged(change.newRecord, false);
                            })
        .onPostgresChanges(PostgresChangeEvent::Insert, schema, summaries, filter,
                           [self](const PostgresChangePayload &change) {
                               if (self)
                                   self->onSummaryChanged(change.newRecord, true);
                           })
        .subscribe();

    _journalEntriesChannel =
        client.channel(QStringLiteral("trading_journal_entries_calendar:") + *userId + u':' + suffix);
    const QString entries = QStringLiteral("trading_journal_entries");
    for (const auto &[event, name] :
         {std::pair{PostgresChangeEvent::Insert, "INSERT"}, std::pair{PostgresChangeEvent::Update, "UPDATE"},
          std::pair{PostgresChangeEvent::Delete, "DELETE"}}) {
        const QString eventName = QLatin1String(name);
        const bool isDelete = event == PostgresChangeEvent::Delete;
        _journalEntriesChannel->onPostgresChanges(
            event, schema, entries, filter, [self, eventName, isDelete](const PostgresChangePayload &change) {
                if (self)
                    self->onEntryChanged(isDelete ? change.oldRecord : change.newRecord, eventName);
            });
    }
    _journalEntriesChannel->subscribe();
    logLive(QStringLiteral("✅"), QStringLiteral("Realtime subscriptions setup complete for month: ") + suffix);
}

void TradingJournalCalendarScreen::removeChannels() {
    if (!supabase::SupabaseClient::isInitialized())
        return;
    for (QPointer<supabase::RealtimeChannel> *channel : {&_dailySummaryChannel, &_journalEntriesChannel}) {
        if (*channel)
            runDetached(supabase::SupabaseClient::instance().removeChannel(*channel));
        *channel = nullptr;
    }
}

std::optional<QString> TradingJournalCalendarScreen::dateInMonth(const QJsonObject &row, const QString &key,
                                                                 const QString &parseError) const {
    const QJsonValue date = row.value(key);
    if (row.isEmpty() || !date.isString())
        return std::nullopt;
    const auto within = inMonth(date.toString(), _selectedMonth);
    if (!within)
        logLive(QStringLiteral("⚠️"), parseError + date.toString());
    if (!within || !*within)
        return std::nullopt;
    return date.toString();
}

void TradingJournalCalendarScreen::onSummaryChanged(const QJsonObject &row, bool inserted) {
    const auto date = dateInMonth(row, QStringLiteral("summary_date"), QStringLiteral("Error parsing summary date: "));
    if (!date)
        return;
    logLive(QStringLiteral("🔄"), (inserted ? QStringLiteral("Daily summary inserted for date: ")
                                           : QStringLiteral("Daily summary updated for date: ")) +
                                     *date);
    putSummary(*date, row);
    // A load already under way may have read the row before this change: it keeps its other
    // days and takes this one from here.
    _liveSummaries.insert(*date, qMakePair(row, ++_loadSequence));
    setState();
    runDetached(_reloadStatsAsync());
}

void TradingJournalCalendarScreen::onEntryChanged(const QJsonObject &row, const QString &event) {
    if (event == QLatin1String("DELETE")) {
        // The key alone: an open trade shown goes by its id. The day's figures follow from the
        // summary the deleting side writes again.
        const QString id = row.value(QStringLiteral("id")).toVariant().toString();
        if (id.isEmpty() || !std::any_of(_openTrades.cbegin(), _openTrades.cend(),
                                         [&](const TradingJournalEntry &t) { return t.id && *t.id == id; }))
            return;
        logLive(QStringLiteral("🔄"), QStringLiteral("Journal entry DELETE: ") + id);
        _openTrades.removeIf([&](const TradingJournalEntry &t) { return t.id && *t.id == id; });
        setState();
        runDetached(_loadOpenTrades());
        return;
    }
    const auto date = dateInMonth(row, QStringLiteral("trade_date"), QStringLiteral("Error parsing trade date: "));
    if (!date)
        return;
    logLive(QStringLiteral("🔄"), QStringLiteral("Journal entry %1 for date: %2").arg(event, *date));
    runDetached(_reloadStatsAsync());
    runDetached(_loadMonthData());
}

// ---------------------------------------------------------------------------------------------
// Actions

void TradingJournalCalendarScreen::_changeMonth(bool next) {
    logLine(QStringLiteral("📅"),
            QStringLiteral("Changing month: ") + (next ? QStringLiteral("next") : QStringLiteral("previous")));
    removeChannels();
    _liveSummaries.clear();
    _monthKnown = false;
    const QDate first(_selectedMonth.year(), _selectedMonth.month(), 1);
    _selectedMonth = first.addMonths(next ? 1 : -1);
    setState();
    runDetached(_loadMonthData());
    // After the next frame, once however many changes came before it.
    if (_subscribePending)
        return;
    _subscribePending = true;
    QPointer<TradingJournalCalendarScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->_subscribePending = false;
        self->_setupRealtimeSubscriptions();
    });
}

void TradingJournalCalendarScreen::didPopNext() {
    logLine(QStringLiteral("🔄"), QStringLiteral("didPopNext - returning to calendar screen, reloading data"));
    if (_isLoadingMonthData)
        return;
    runDetached(_loadMonthData());
    runDetached(_loadOpenTrades());
}

void TradingJournalCalendarScreen::_onDayTap(const DayTileModel &tile) {
    if (tile.isEmpty) {
        logLine(QStringLiteral("📅"), QStringLiteral("Tapped empty tile"));
        return;
    }
    Navigator *navigator = Navigator::maybeOf(this);
    const AuthProvider *auth = Provider::maybeOf<AuthProvider>(this);
    if (!auth || !auth->currentSession()) {
        Log::print(QStringLiteral("[GATE] Journal day tap → ANON → ProfileGateScreen"));
        if (navigator)
            navigator->pushNamed(QStringLiteral("/profile-gate"));
        return;
    }
    if (navigator)
        navigator->push(new TradingJournalDayScreen(tile.date));
}

QCoro::Task<> TradingJournalCalendarScreen::openTrade(QString entryId) {
    QPointer<TradingJournalCalendarScreen> self(this);
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator)
        co_return;
    co_await navigator->push(new JournalEntryDetailScreen(entryId));
    if (self)
        co_await self->_loadOpenTrades();
}

// ---------------------------------------------------------------------------------------------
// Layout

void TradingJournalCalendarScreen::rebuild() {
    if (_content) {
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    auto *left = new QWidget;
    left->setObjectName(QStringLiteral("calendar_left"));
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(24, 20, 20, 24);
    leftLayout->setSpacing(16);
    leftLayout->addWidget(buildHeader());
    if (_monthUnreachable || areTradesUnknown()) {
        auto *notice = new ServerUnreachableNotice;
        notice->setObjectName(QStringLiteral("calendar_unreachable"));
        notice->show(); // made hidden, for screens that keep one and show it when needed
        connect(notice, &ServerUnreachableNotice::retryRequested, this, [this] {
            runDetached(_loadMonthData());
            runDetached(_loadOpenTrades());
        });
        leftLayout->addWidget(notice);
    }
    leftLayout->addWidget(buildMonthStrip());
    leftLayout->addWidget(buildCalendarCard());
    leftLayout->addWidget(buildActivityCard());
    leftLayout->addStretch(1);

    auto *right = new QWidget;
    right->setObjectName(QStringLiteral("calendar_right"));
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(16, 20, 16, 24);
    rightLayout->setSpacing(14);
    for (QWidget *panel : {_buildDesktopMonthSummary(), _buildDesktopBestWorstDays(), _buildDesktopOpenTrades(),
                           _buildDesktopOverallStats()})
        if (panel)
            rightLayout->addWidget(panel);
    rightLayout->addStretch(1);

    _content = twoColumnPage(left, right, 280);
    _content->setParent(this);
    _content->setObjectName(QStringLiteral("calendar_content"));
    _root->addWidget(_content);
}

QWidget *TradingJournalCalendarScreen::buildHeader() {
    const bool polish = S::of(this).isPolish();
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("calendar_header"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *icon = new QLabel;
    icon->setPixmap(Icons::pixmap(QStringLiteral("menu_book"), 22, Theme::deskAccent));
    layout->addWidget(icon);
    layout->addWidget(label(texts(polish).journalCalendarTradingJournal(), Theme::deskTextBright, 20, true));
    layout->addStretch(1);
    QPushButton *previous = deskIconButton(QStringLiteral("month_previous"), QStringLiteral("chevron_left"));
    connect(previous, &QPushButton::clicked, this, [this] { _changeMonth(false); });
    layout->addWidget(previous);
    auto *month = label(_getMonthName(_selectedMonth.month(), polish) + u' ' + QString::number(_selectedMonth.year()),
                        Theme::deskTextBright, 15, true);
    month->setObjectName(QStringLiteral("month_title"));
    month->setAlignment(Qt::AlignCenter);
    month->setMinimumWidth(150);
    layout->addWidget(month);
    QPushButton *next = deskIconButton(QStringLiteral("month_next"), QStringLiteral("chevron_right"));
    connect(next, &QPushButton::clicked, this, [this] { _changeMonth(true); });
    layout->addWidget(next);
    return bar;
}

QWidget *TradingJournalCalendarScreen::buildMonthStrip() {
    const bool polish = S::of(this).isPolish();
    if (_isLoadingMonthData) {
        auto *ring = new ProgressRing(18);
        ring->setObjectName(QStringLiteral("strip_spinner"));
        ring->setColour(Theme::deskAccent);
        return panelCard(QStringLiteral("month_strip"), {ring});
    }
    const auto [pnl, profitable, losses] = monthFigures(_monthSummaries);
    // A month the server could not tell and no copy holds has no figures yet, not zeros.
    const bool unknown = _monthUnreachable && !_monthKnown;
    const auto figure = [unknown](const QString &text) {
        return unknown ? QStringLiteral("—") : text;
    };
    const auto colour = [unknown](const QColor &known) {
        return unknown ? Theme::deskTextGrey : known;
    };
    auto *strip = new QWidget;
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QList<QWidget *> stats{
        deskStat(QStringLiteral("strip_pnl"), QStringLiteral("P&L"),
                 figure((pnl >= 0 ? QStringLiteral("+") : QString()) + _formatPnLWithK(pnl) + QStringLiteral(" $")),
                 colour(signColour(pnl, Theme::deskAmber))),
        deskStat(QStringLiteral("strip_pips"), texts(polish).journalCalendarPips(),
                 figure(QString::number(_totalPips, 'f', 0)), colour(Theme::deskTextBright)),
        deskStat(QStringLiteral("strip_profitable"), texts(polish).journalCalendarProfitable(),
                 figure(QString::number(profitable)), colour(Theme::deskGreen)),
        deskStat(QStringLiteral("strip_losses"), texts(polish).journalCalendarLossDays(),
                 figure(QString::number(losses)), colour(Theme::deskLoss)),
        deskStat(QStringLiteral("strip_activity"), texts(polish).journalCalendarActivity(),
                 QStringLiteral("%1 / %2")
                     .arg(figure(QString::number(_uniqueTradingDays.size())))
                     .arg(_getTotalPossibleTradingDays()),
                 Theme::deskTextGrey)};
    for (int i = 0; i < stats.size(); ++i) {
        if (i > 0)
            layout->addWidget(rule(true));
        layout->addWidget(stats[i], 1);
    }
    return panelCard(QStringLiteral("month_strip"), {strip});
}

QWidget *TradingJournalCalendarScreen::buildCalendarCard() {
    const bool polish = S::of(this).isPolish();
    auto *headers = new QWidget;
    auto *headerLayout = new QHBoxLayout(headers);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(TileGrid::spacing);
    for (int i = 0; i < 7; ++i) {
        auto *day = label(QString::fromUtf8(polish ? kWeekdaysPl[i] : kWeekdaysEn[i]), Theme::deskTextGrey, 12, true);
        day->setAlignment(Qt::AlignCenter);
        headerLayout->addWidget(day, 1);
    }
    if (_isLoadingMonthData) {
        auto *ring = new ProgressRing(28);
        ring->setObjectName(QStringLiteral("grid_spinner"));
        ring->setColour(Theme::deskAccent);
        ring->setMinimumHeight(240);
        return panelCard(QStringLiteral("calendar_card"), {headers, ring});
    }
    QMap<QDate, QJsonObject> byDay;
    for (const QJsonObject &row : _monthSummaries)
        if (const auto day = summaryDay(row))
            byDay.insert(*day, row);
    QList<QWidget *> tiles;
    for (const DayTileModel &cell :
         CalendarEntryGenerator::generateCalendarGridEntries(_selectedMonth.month(), _selectedMonth.year(), byDay))
        tiles.append(_buildDesktopDayTile(cell));
    return panelCard(QStringLiteral("calendar_card"), {headers, new TileGrid(tiles)});
}

QWidget *TradingJournalCalendarScreen::_buildDesktopDayTile(const DayTileModel &tile) {
    if (tile.isEmpty) {
        auto *blank = new QWidget;
        blank->setObjectName(QStringLiteral("day_tile_empty"));
        return blank;
    }
    const double pnl = _getDayPnl(tile.dayNumber);
    const bool today = _isToday(tile.date);
    const QString border = today     ? QStringLiteral("1.5px solid %1").arg(Theme::hex(Theme::deskAccent))
                           : pnl > 0 ? QStringLiteral("1px solid %1").arg(Theme::rgba(Theme::deskGreen, 0.3))
                           : pnl < 0 ? QStringLiteral("1px solid %1").arg(Theme::rgba(Theme::deskLoss, 0.3))
                                     : QStringLiteral("1px solid %1").arg(Theme::hex(Theme::deskBorder));
    const QString name = QStringLiteral("day_tile_%1").arg(tile.dayNumber);
    QPointer<TradingJournalCalendarScreen> self(this);
    auto *card = new TapCard(name,
                             Theme::css(QStringLiteral("QFrame#%1 { background: @deskRaised; border: %2;"
                                                       " border-radius: 8px; }"
                                                       "QFrame#%1:hover { background: @deskBorder; }"))
                                 .arg(name, border),
                             [self, tile] {
                                 if (self)
                                     self->_onDayTap(tile);
                             });
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(2);
    const QColor numberColour = today ? Theme::deskTextBright : signColour(pnl, Theme::deskTextGrey);
    auto *number = label(QString::number(tile.dayNumber), numberColour, 14, true);
    number->setObjectName(QStringLiteral("tile_day"));
    if (!today)
        number->setStyleSheet(
            number->styleSheet().replace(QStringLiteral("font-weight: 600;"), QStringLiteral("font-weight: 500;")));
    else
        number->setStyleSheet(
            number->styleSheet().replace(QStringLiteral("font-weight: 600;"), QStringLiteral("font-weight: 700;")));
    layout->addWidget(number);
    layout->addStretch(1);
    if (pnl != 0) {
        auto *amount = label((pnl > 0 ? QStringLiteral("+") : QString()) + QString::number(pnl, 'f', 0) + u'$',
                             signColour(pnl, Theme::deskTextGrey), 12, true);
        amount->setObjectName(QStringLiteral("tile_amount"));
        layout->addWidget(amount);
    }
    return card;
}

QWidget *TradingJournalCalendarScreen::buildActivityCard() {
    const bool polish = S::of(this).isPolish();
    const int days = int(_uniqueTradingDays.size());
    const int possible = _getTotalPossibleTradingDays();
    const double ratio = possible >= 1 ? double(days) / possible : 0.0;
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("activity_bar"));
    bar->setRange(0, 1000);
    bar->setValue(int(std::round(std::min(1.0, ratio) * 1000)));
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    bar->setStyleSheet(
        Theme::css(QStringLiteral("QProgressBar { background: @deskRaised; border: none;"
                                  " border-radius: 3px; }"
                                  "QProgressBar::chunk { background: @deskAccent; border-radius: 3px; }")));
    const QString shownDays = _monthUnreachable && !_monthKnown ? QStringLiteral("—") : QString::number(days);
    auto *text =
        label(texts(polish).journalCalendarActivity() + QStringLiteral(": %1 / %2 ").arg(shownDays).arg(possible) +
                  texts(polish).journalCalendarTradingDays(),
              Theme::deskTextGrey, 12);
    text->setObjectName(QStringLiteral("activity_text"));
    return panelCard(QStringLiteral("activity_card"), {bar, text}, 8);
}

QWidget *TradingJournalCalendarScreen::_buildDesktopMonthSummary() {
    if (_monthSummaries.isEmpty())
        return nullptr;
    const bool polish = S::of(this).isPolish();
    const auto [pnl, profitable, losses] = monthFigures(_monthSummaries);
    auto *total = label((pnl >= 0 ? QStringLiteral("+") : QString()) + _formatPnLWithK(pnl) + QStringLiteral(" USD"),
                        signColour(pnl, Theme::deskTextBright), 24, true);
    total->setObjectName(QStringLiteral("overview_pnl"));
    total->setAlignment(Qt::AlignCenter);
    auto *under = label(texts(polish).journalCalendarTotalPL(), Theme::deskTextGrey, 12);
    under->setAlignment(Qt::AlignCenter);
    return panelCard(QStringLiteral("month_overview"),
                     {caption(texts(polish).journalCalendarMonthOverview()), total, under, rule(),
                      summaryRow(QStringLiteral("overview_pips"), texts(polish).journalCalendarTotalPips(),
                                 QString::number(_totalPips, 'f', 0), Theme::deskTextBright),
                      summaryRow(QStringLiteral("overview_profitable"), texts(polish).journalCalendarProfitableDays(),
                                 QString::number(profitable), Theme::deskGreen),
                      summaryRow(QStringLiteral("overview_losses"), texts(polish).journalCalendarLossDays(),
                                 QString::number(losses), Theme::deskLoss),
                      summaryRow(QStringLiteral("overview_days"), texts(polish).journalCalendarTradingDays2(),
                                 QString::number(_uniqueTradingDays.size()), Theme::deskTextGrey)});
}

QWidget *TradingJournalCalendarScreen::_buildDesktopBestWorstDays() {
    if (_monthSummaries.isEmpty())
        return nullptr;
    const bool polish = S::of(this).isPolish();
    const auto [best, worst] = bestAndWorst(_monthSummaries);
    // A day of the month: the month takes the genitive in Polish ("16 grudnia").
    const auto dateText = [polish](const QJsonObject &row) {
        const auto day = summaryDay(row);
        return day ? QString::number(day->day()) + u' ' + monthOfDate(day->month(), polish) : QString();
    };
    const auto amount = [](const QJsonObject &row) -> QString {
        return signedText(numberOf(row, "daily_pnl"), 0) + u'$';
    };
    // Only a day that lost is a worst day and only one that gained a best day; otherwise a dash.
    const auto highlight = [&](const QString &name, const char *pl, const char *en, const QJsonObject &row,
                               bool qualifies, const QColor &colour) {
        return deskHighlightRow(name, pick(polish, pl, en), qualifies ? dateText(row) : QStringLiteral("—"),
                                qualifies ? amount(row) : QStringLiteral("—"),
                                qualifies ? colour : Theme::deskTextGrey);
    };
    const QJsonObject &bestRow = _monthSummaries[best];
    const QJsonObject &worstRow = _monthSummaries[worst];
    return panelCard(QStringLiteral("highlights"),
                     {caption(texts(polish).journalCalendarHighlights()),
                      highlight(QStringLiteral("best_day"), "Najlepszy dzień", "Best day", bestRow,
                                numberOf(bestRow, "daily_pnl") > 0, Theme::deskGreen),
                      highlight(QStringLiteral("worst_day"), "Najgorszy dzień", "Worst day", worstRow,
                                numberOf(worstRow, "daily_pnl") < 0, Theme::deskLoss)});
}

QWidget *TradingJournalCalendarScreen::_buildDesktopOpenTrades() {
    const bool polish = S::of(this).isPolish();
    auto *head = new QWidget;
    auto *headLayout = new QHBoxLayout(head);
    headLayout->setContentsMargins(0, 0, 0, 0);
    headLayout->setSpacing(8);
    headLayout->addWidget(caption(texts(polish).journalCalendarOpenTrades()));
    if (!_openTrades.isEmpty()) {
        auto *badge = label(QString::number(_openTrades.size()), Theme::deskAccent, 11, true);
        badge->setObjectName(QStringLiteral("open_count"));
        badge->setStyleSheet(badge->styleSheet() + QStringLiteral(" background: %1; border-radius: 8px;"
                                                                  " padding: 1px 7px;")
                                                       .arg(Theme::rgba(Theme::deskAccent, 0.15)));
        headLayout->addWidget(badge);
    }
    headLayout->addStretch(1);
    QList<QWidget *> children{head};
    if (_openTrades.isEmpty()) {
        // Without an answer there are no trades known to be open, nor known to be none.
        auto *none = label(areTradesUnknown() ? ServerUnreachableNotice::message(polish)
                                              : texts(polish).journalCalendarNoOpenTrades(),
                           Theme::deskTextGrey, 13);
        none->setWordWrap(true);
        none->setObjectName(QStringLiteral("open_none"));
        children.append(none);
    }
    QPointer<TradingJournalCalendarScreen> self(this);
    for (int i = 0; i < std::min<qsizetype>(5, _openTrades.size()); ++i) {
        const TradingJournalEntry &trade = _openTrades[i];
        const std::optional<QString> id = trade.id;
        auto *rowCard = new TapCard(QStringLiteral("open_trade"),
                                    Theme::css(QStringLiteral("QFrame#open_trade { background: transparent;"
                                                              " border-radius: 6px; }"
                                                              "QFrame#open_trade:hover { background: @deskRaised; }")),
                                    id ? std::function<void()>([self, entryId = *id] {
                                        if (self)
                                            runDetached(self->openTrade(entryId));
                                    })
                                       : std::function<void()>());
        auto *layout = new QHBoxLayout(rowCard);
        layout->setContentsMargins(6, 6, 4, 6);
        layout->setSpacing(8);
        const bool buy = isBuy(trade.tradeType);
        const QColor colour = buy ? Theme::deskGreen : Theme::deskLoss;
        auto *badge = label(buy ? QStringLiteral("BUY") : QStringLiteral("SELL"), colour, 10, true);
        badge->setObjectName(QStringLiteral("open_direction"));
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedWidth(38);
        badge->setStyleSheet(
            badge->styleSheet() +
            QStringLiteral(" background: %1; border-radius: 4px; padding: 2px 0;").arg(Theme::rgba(colour, 0.15)));
        layout->addWidget(badge);
        auto *instrument = label(trade.instrument, Theme::deskTextBright, 13, true);
        instrument->setObjectName(QStringLiteral("open_instrument"));
        instrument->setMinimumWidth(20);
        instrument->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        instrument->setText(instrument->fontMetrics().elidedText(trade.instrument, Qt::ElideRight, 90));
        layout->addWidget(instrument, 1);
        if (trade.entryPrice) {
            auto *price = label(openTradePrice(*trade.entryPrice), Theme::deskTextGrey, 12);
            price->setObjectName(QStringLiteral("open_price"));
            price->setStyleSheet(price->styleSheet() + tabularFigures());
            layout->addWidget(price);
        }
        auto *chevron = new QLabel;
        chevron->setPixmap(Icons::pixmap(QStringLiteral("chevron_right"), 16, Theme::deskTextGrey));
        layout->addWidget(chevron);
        children.append(rowCard);
    }
    if (_openTrades.size() > 5) {
        auto *more = label(u'+' + QString::number(_openTrades.size() - 5) + texts(polish).journalCalendarMore(),
                           Theme::deskTextGrey, 12);
        more->setObjectName(QStringLiteral("open_more"));
        children.append(more);
    }
    return panelCard(QStringLiteral("open_trades"), children, 6);
}

QWidget *TradingJournalCalendarScreen::_buildDesktopOverallStats() {
    const bool polish = S::of(this).isPolish();
    const auto value = [this](const char *key) -> double {
        return _overallStats.value(QLatin1String(key)).toDouble(0);
    };
    const double winRate = value("win_rate");
    const QColor winColour = winRate >= 50 ? Theme::deskGreen : winRate > 0 ? Theme::deskLoss : Theme::deskTextGrey;
    const double totalPnl = value("total_pnl");
    const double averagePnl = value("average_pnl");
    const double totalPips = value("total_pips");
    const double averagePips = value("average_pips");
    if (areTradesUnknown()) {
        auto *unknown = label(ServerUnreachableNotice::message(polish), Theme::deskTextGrey, 13);
        unknown->setObjectName(QStringLiteral("stats_unknown"));
        unknown->setWordWrap(true);
        return panelCard(QStringLiteral("overall_stats"),
                         {caption(texts(polish).journalCalendarAllTimeStats()), unknown});
    }
    return panelCard(QStringLiteral("overall_stats"),
                     {caption(texts(polish).journalCalendarAllTimeStats()),
                      summaryRow(QStringLiteral("stats_total"), texts(polish).journalCalendarTotalTrades(),
                                 QString::number(qRound64(value("total_trades"))), Theme::deskTextGrey),
                      summaryRow(QStringLiteral("stats_win_rate"), texts(polish).journalCalendarWinRate(),
                                 QString::number(winRate, 'f', 1) + u'%', winColour),
                      rule(),
                      summaryRow(QStringLiteral("stats_wins"), texts(polish).journalCalendarWins(),
                                 QString::number(qRound64(value("winning_trades"))), Theme::deskGreen),
                      summaryRow(QStringLiteral("stats_losses"), texts(polish).journalCalendarLosses(),
                                 QString::number(qRound64(value("losing_trades"))), Theme::deskLoss),
                      rule(),
                      summaryRow(QStringLiteral("stats_total_pnl"), texts(polish).journalCalendarTotalPL(),
                                 signedText(totalPnl, 0) + u'$', signColour(totalPnl, Theme::deskTextGrey)),
                      summaryRow(QStringLiteral("stats_average_pnl"), texts(polish).journalCalendarAvgPL(),
                                 signedText(averagePnl, 1) + u'$', signColour(averagePnl, Theme::deskTextGrey)),
                      rule(),
                      summaryRow(QStringLiteral("stats_total_pips"), texts(polish).journalCalendarTotalPips(),
                                 QString::number(totalPips, 'f', 0), signColour(totalPips, Theme::deskTextGrey)),
                      summaryRow(QStringLiteral("stats_average_pips"), texts(polish).journalCalendarAvgPips(),
                                 QString::number(averagePips, 'f', 1), signColour(averagePips, Theme::deskTextGrey))});
}
