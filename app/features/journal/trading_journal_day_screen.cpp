#include "features/journal/trading_journal_day_screen.h"

#include "core/detached.h"
#include "core/log.h"
#include "features/journal/journal_entry_detail_screen.h"
#include "features/journal/journal_widgets.h"
#include "features/journal/trading_journal_entry_screen.h"
#include "l10n/s.h"
#include "services/cache_service.h"
#include "supabase/reachability.h"
#include "supabase/realtime_channel.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "utils/signal_price_format.h"
#include "widgets/progress_ring.h"
#include "widgets/server_unreachable_notice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>

using Theme = OrvantaTheme;
using namespace journal_ui;
using supabase::Order;

namespace {

const QString kEntriesTable = QStringLiteral("trading_journal_entries");
const QString kTestsTable = QStringLiteral("morning_psych_tests");
const QString kSummaryTable = QStringLiteral("daily_summary");

void logLine(const QString &emoji, const QString &text) {
    Log::line(emoji, u"[TRADING_JOURNAL_DAY]", text);
}
void logLive(const QString &emoji, const QString &text) {
    Log::line(emoji, u"[TRADING_JOURNAL_DAY][RT]", text);
}
QString what(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

double numberOr0(const QJsonValue &value) {
    return value.isDouble() ? value.toDouble() : 0.0;
}

QString idOf(const QJsonObject &row, const char *key = "id") {
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return {};
}

// The newest morning test of the day: two on one day are no error, the later one counts.
QCoro::Task<std::optional<double>> newestStartingBalance(QString userId, QString day, QString nextDay) {
    const auto result = co_await supabase::SupabaseClient::instance()
                            .from(kTestsTable)
                            .select("starting_balance")
                            .eq("user_id", userId)
                            .gte("test_date", day)
                            .lt("test_date", nextDay)
                            .order("created_at", Order::Desc)
                            .limit(1)
                            .maybeSingle()
                            .execute();
    const auto row = result.row();
    if (!row || !row->value("starting_balance").isDouble())
        co_return std::nullopt;
    co_return row->value("starting_balance").toDouble();
}

QLabel *badge(const QString &objectName, const QString &text, const QColor &colour) {
    QLabel *l = label(text, colour, 11, true);
    l->setObjectName(objectName);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(
        l->styleSheet() +
        QStringLiteral(" background: %1; border-radius: 4px; padding: 2px 8px;").arg(Theme::rgba(colour, 0.15)));
    return l;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TradingJournalDayScreen::TradingJournalDayScreen(QDateTime selectedDate, QWidget *parent)
    : QWidget(parent)
    , _selectedDate(std::move(selectedDate))
    , _rebuild(this, [this] { rebuild(); })
    , _root(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("trading_journal_day_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(Theme::css(QStringLiteral("QWidget#trading_journal_day_screen { background: @shellBackground; }")));
    _root->setContentsMargins(0, 0, 0, 0);
    _root->setSpacing(0);
    // The first build waits for the next turn, so that a day shown from its record is built once.
    runDetached(_loadAllData());
    setState();
    // The server answering again fills the day it could not read.
    connect(&supabase::Reachability::instance(), &supabase::Reachability::changed, this, [this](bool reachable) {
        if (reachable && _unreachable && !_isLoading)
            runDetached(_loadAllData(true));
    });
}

TradingJournalDayScreen::~TradingJournalDayScreen() {
    if (!supabase::SupabaseClient::isInitialized())
        return;
    for (const QPointer<supabase::RealtimeChannel> &channel :
         {_entriesChannel, _positionUpdatesChannel, _summaryChannel})
        if (channel)
            runDetached(supabase::SupabaseClient::instance().removeChannel(channel));
}

void TradingJournalDayScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_shown)
        return;
    _shown = true;
    // After the first frame.
    QPointer<TradingJournalDayScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->_setupRealtimeSubscriptions();
    });
}

void TradingJournalDayScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LocaleChange || !_content)
        return;
    setState();
    // A change of language reloads the trades after the next frame; the figures stay.
    QPointer<TradingJournalDayScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->_isLoading)
            runDetached(self->_loadEntries());
    });
}

QString TradingJournalDayScreen::dayText() const {
    return _selectedDate.date().toString(QStringLiteral("yyyy-MM-dd"));
}

bool TradingJournalDayScreen::isLive() const {
    using State = supabase::RealtimeChannel::State;
    for (const QPointer<supabase::RealtimeChannel> &channel :
         {_entriesChannel, _positionUpdatesChannel, _summaryChannel})
        if (!channel || channel->state() != State::Joined)
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Figures, formats and rows

double TradingJournalDayScreen::_calculateDailyPips() const {
    double pips = 0;
    for (const TradingJournalEntry &e : _entries)
        pips += e.resultPips.value_or(0);
    return pips;
}

std::optional<double> TradingJournalDayScreen::_calculateDailyWinRate() const {
    return WinTally::of(_entries).rate();
}

QString TradingJournalDayScreen::_formatPnL(double x) {
    if (x == 0)
        return QStringLiteral("0.00 $");
    const QString sign = x >= 0 ? QStringLiteral("+") : QString();
    if (std::abs(x) >= 10000)
        return sign + QString::number(x / 1000, 'f', 1) + QStringLiteral("k $");
    return sign + QString::number(x, 'f', 2) + QStringLiteral(" $");
}

QString TradingJournalDayScreen::_formatPips(double x) {
    if (x == 0)
        return QStringLiteral("0");
    return (x > 0 ? QStringLiteral("+") : QString()) + QString::number(x, 'f', 0);
}

QString TradingJournalDayScreen::_formatDate(const QDate &date, bool polish) {
    // ICU writes the month in the form a date takes: the Polish genitive ("7 marca 2025").
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8("d MMMM yyyy"), icu::Locale(polish ? "pl" : "en"),
                                 status);
    if (U_FAILURE(status))
        return date.toString(QStringLiteral("d.MM.yyyy"));
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8("UTC")));
    const UDate at = double(QDateTime(date, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
    icu::UnicodeString text;
    format.format(at, text);
    std::string utf8;
    text.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

QColor TradingJournalDayScreen::winRateColour(std::optional<double> winRate) {
    if (!winRate)
        return Theme::deskTextGrey;
    const double rounded = *winRate;
    return rounded >= 70 ? Theme::secondary : rounded >= 50 ? Theme::tertiary : Theme::error;
}

QColor TradingJournalDayScreen::pipsColour(double pips) {
    return pips > 0 ? Theme::secondary : pips < 0 ? Theme::error : Theme::textPrimary;
}

QColor TradingJournalDayScreen::statusColour(const TradingJournalEntry &entry) {
    if (entry.isClosed())
        return entry.resultPips && *entry.resultPips >= 0 ? Theme::deskGreen : Theme::deskLoss;
    if (entry.isOpen())
        return Theme::deskAmber;
    return Theme::deskTextGrey;
}

double TradingJournalDayScreen::changeRatio(double pnl, std::optional<double> balance) {
    // No balance known is no ratio, not the result times 100; a balance of 0 would divide by 0.
    if (!balance || *balance == 0 || !std::isfinite(*balance))
        return 0;
    const double ratio = pnl / *balance * 100;
    return std::isfinite(ratio) ? ratio : 0;
}

TradingJournalService::Fields TradingJournalDayScreen::summaryRow(const QString &userId, const QString &day, double pnl,
                                                                  double changePercent) {
    // daily_volatility is the spread of the day's results, which the service writes; this screen's
    // ratio has the meaning of daily_change_percent.
    return {{"user_id", userId}, {"summary_date", day}, {"daily_pnl", pnl}, {"daily_change_percent", changePercent}};
}

QJsonObject TradingJournalDayScreen::screenRecord() const {
    QJsonArray entries;
    for (const TradingJournalEntry &e : _entries)
        entries.append(e.toJson());
    return QJsonObject{{"entries", entries},
                       {"startingBalance", _startingBalance ? QJsonValue(*_startingBalance) : QJsonValue()},
                       {"dailyPnl", _dailyPnL},
                       {"dailyVolatility", _volatilityPercent}};
}

void TradingJournalDayScreen::applyScreenRecord(const QJsonObject &record) {
    QList<TradingJournalEntry> entries;
    for (const QJsonValue &row : record.value(QStringLiteral("entries")).toArray())
        entries.append(TradingJournalEntry::fromJson(row.toObject()));
    _entries = std::move(entries);
    const QJsonValue balance = record.value(QStringLiteral("startingBalance"));
    _startingBalance = balance.isDouble() ? std::optional<double>(balance.toDouble()) : std::nullopt;
    _dailyPnL = numberOr0(record.value(QStringLiteral("dailyPnl")));
    _volatilityPercent = numberOr0(record.value(QStringLiteral("dailyVolatility")));
    _isLoading = false;
    setState();
}

// ---------------------------------------------------------------------------------------------
// Loading and the summary row

QCoro::Task<> TradingJournalDayScreen::_loadAllData(bool forceRefresh) {
    QPointer<TradingJournalDayScreen> self(this);
    const bool polish = S::of(this).isPolish();
    const QString key = TradingJournalService::dayKey(_selectedDate.date());
    ++_loadCount;
    _isLoading = true;
    _hasError = false;
    setState();
    std::optional<QString> failure;
    try {
        const auto userId = currentUserId();
        if (!userId)
            throw JournalFailure(texts(polish).journalDayUserNotAuthorized());
        if (!forceRefresh) {
            if (const auto record = CacheService::getCachedTradingJournalDayScreen(*userId, key)) {
                logLine(QStringLiteral("✅"), QStringLiteral("Using cached screen data for ") + key);
                ++_cachedLoadCount;
                applyScreenRecord(*record);
                runDetached(_loadAllDataFromNetwork(*userId));
                co_return;
            }
        }
        co_await _loadAllDataFromNetwork(*userId);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("❌"), QStringLiteral("Error loading data: ") + what(e));
        failure = failureText(e, self);
    }
    if (!self || !failure)
        co_return;
    if (const auto userId = currentUserId()) {
        if (const auto record = CacheService::getCachedTradingJournalDayScreen(*userId, key)) {
            try {
                logLine(QStringLiteral("✅"), QStringLiteral("Using cached data as fallback"));
                applyScreenRecord(*record);
                co_return;
            } catch (const std::exception &e) {
                logLine(QStringLiteral("❌"), QStringLiteral("Error loading data: ") + what(e));
            }
        }
    }
    _hasError = true;
    _errorMessage = *failure;
    _isLoading = false;
    setState();
}

QCoro::Task<> TradingJournalDayScreen::_loadAllDataFromNetwork(QString userId) {
    QPointer<TradingJournalDayScreen> self(this);
    const QDate date = _selectedDate.date();
    try {
        QCoro::Task<> entries = _loadEntries();
        QCoro::Task<> test = _loadPsychTestData();
        co_await entries;
        co_await test;
        if (!self)
            co_return;
        // Entries from this device's copy while the server is gone are no reading of the day either.
        _unreachable = _unreachable || !supabase::Reachability::isReachable();
        // The day's figures are those of the entries shown, read now or kept on this device.
        _calculateDailyPnL();
        _calculateVolatilityPercent();
        if (_unreachable) {
            // What is shown was not read now: no summary is written from it and no record cached.
            _isLoading = false;
            setState();
            co_return;
        }
        co_await _saveDailySummary();
        if (!self)
            co_return;
        CacheService::cacheTradingJournalDayScreen(userId, TradingJournalService::dayKey(date), screenRecord());
        co_await _syncDailySummary(date);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("❌"), QStringLiteral("Error loading from network: ") + what(e));
        if (self) {
            _isLoading = false;
            setState();
        }
        throw;
    }
    if (!self)
        co_return;
    _isLoading = false;
    setState();
}

QCoro::Task<> TradingJournalDayScreen::_loadEntries() {
    QPointer<TradingJournalDayScreen> self(this);
    const bool polish = S::of(this).isPolish();
    const QDate date = _selectedDate.date();
    try {
        const auto userId = currentUserId();
        if (!userId)
            throw JournalFailure(texts(polish).journalDayUserNotAuthorized());
        std::optional<QList<TradingJournalEntry>> entries =
            co_await TradingJournalService::getJournalEntriesForDate(*userId, date);
        if (!self)
            co_return;
        // No answer is no empty day: the entries shown stay, and the screen says the server is gone.
        _unreachable = !entries || !supabase::Reachability::isReachable();
        if (entries)
            _entries = std::move(*entries);
        setState();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("❌"), QStringLiteral("Error loading entries: ") + what(e));
    }
}

QCoro::Task<> TradingJournalDayScreen::_loadPsychTestData() {
    QPointer<TradingJournalDayScreen> self(this);
    const auto userId = currentUserId();
    if (!userId)
        co_return;
    const QDate date = _selectedDate.date();
    try {
        const std::optional<double> balance = co_await newestStartingBalance(
            *userId, TradingJournalService::dayKey(date), TradingJournalService::dayKey(date.addDays(1)));
        if (self)
            _startingBalance = balance;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("❌"), QStringLiteral("Error loading psych test data: ") + what(e));
        if (self)
            _startingBalance = std::nullopt;
    }
}

void TradingJournalDayScreen::_calculateDailyPnL() {
    double sum = 0;
    for (const TradingJournalEntry &e : _entries)
        sum += e.netPnl.value_or(0);
    _dailyPnL = sum;
    setState();
}

void TradingJournalDayScreen::_calculateVolatilityPercent() {
    _volatilityPercent = changeRatio(_dailyPnL, _startingBalance);
    setState();
}

QCoro::Task<> TradingJournalDayScreen::_saveDailySummary() {
    const auto userId = currentUserId();
    if (!userId)
        co_return;
    try {
        const QJsonObject row =
            TradingJournalService::toObject(summaryRow(*userId, dayText(), _dailyPnL, _volatilityPercent));
        co_await supabase::SupabaseClient::instance()
            .from(kSummaryTable)
            .upsert(row, QStringLiteral("user_id,summary_date"))
            .execute();
        logLine(QStringLiteral("✅"), QStringLiteral("Daily summary saved successfully"));
    } catch (const std::exception &e) {
        logLine(QStringLiteral("❌"), QStringLiteral("Error saving daily summary: ") + what(e));
    }
}

QCoro::Task<> TradingJournalDayScreen::_syncDailySummary(QDate date) {
    const auto userId = currentUserId();
    if (!userId)
        co_return;
    const QString day = TradingJournalService::dayKey(date);
    try {
        auto &client = supabase::SupabaseClient::instance();
        const auto results = co_await client.from(kEntriesTable)
                                 .select("net_pnl")
                                 .eq("user_id", *userId)
                                 .eq("trade_date", day)
                                 .execute();
        double sum = 0;
        for (const QJsonObject &row : results.rows())
            sum += numberOr0(row.value("net_pnl"));
        const std::optional<double> balance =
            co_await newestStartingBalance(*userId, day, TradingJournalService::dayKey(date.addDays(1)));
        const QJsonObject row =
            TradingJournalService::toObject(summaryRow(*userId, day, sum, changeRatio(sum, balance)));
        co_await client.from(kSummaryTable).upsert(row, QStringLiteral("user_id,summary_date")).execute();
        logLine(QStringLiteral("✅"), QStringLiteral("Podsumowanie dnia zaktualizowane!"));
    } catch (const std::exception &e) {
        logLine(QStringLiteral("❌"), QStringLiteral("Error in _syncDailySummary: ") + what(e));
    }
}

QCoro::Task<> TradingJournalDayScreen::_recalculateAndSaveSummary() {
    _calculateDailyPnL();
    _calculateVolatilityPercent();
    co_await _saveDailySummary();
}

// ---------------------------------------------------------------------------------------------
// Live updates

void TradingJournalDayScreen::_setupRealtimeSubscriptions() {
    const auto userId = currentUserId();
    if (!userId) {
        logLive(QStringLiteral("⚠️"), QStringLiteral("No user ID, skipping realtime subscriptions"));
        return;
    }
    const QString day = dayText();
    logLive(QStringLiteral("🔄"), QStringLiteral("Setting up realtime subscriptions for date: ") + day);
    using supabase::PostgresChangeEvent;
    using supabase::PostgresChangePayload;
    auto &client = supabase::SupabaseClient::instance();
    QPointer<TradingJournalDayScreen> self(this);
    const QString schema = QStringLiteral("public");
    const QString ownRows = QStringLiteral("user_id=eq.") + *userId;

    _entriesChannel = client.channel(QStringLiteral("trading_journal_entries:") + *userId + u':' + day);
    _entriesChannel
        ->onPostgresChanges(PostgresChangeEvent::Insert, schema, kEntriesTable, ownRows,
                            [self](const PostgresChangePayload &change) {
                                if (self)
                                    self->onEntryInserted(change.newRecord);
                            })
        .onPostgresChanges(PostgresChangeEvent::Update, schema, kEntriesTable, ownRows,
                           [self](const PostgresChangePayload &change) {
                               if (self)
                                   self->onEntryUpdated(change.newRecord);
                           })
        .onPostgresChanges(PostgresChangeEvent::Delete, schema, kEntriesTable, ownRows,
                           [self](const PostgresChangePayload &change) {
                               if (self)
                                   self->onEntryDeleted(change.oldRecord);
                           })
        .subscribe();

    // No row filter: the back end sends a member only the notes of their own trades.
    const QString updates = QStringLiteral("position_updates");
    _positionUpdatesChannel = client.channel(QStringLiteral("position_updates:") + *userId + u':' + day);
    _positionUpdatesChannel
        ->onPostgresChanges(PostgresChangeEvent::Insert, schema, updates, {},
                            [self](const PostgresChangePayload &change) {
                                if (self)
                                    self->onPositionUpdateInserted(change.newRecord);
                            })
        .onPostgresChanges(PostgresChangeEvent::Update, schema, updates, {},
                           [self](const PostgresChangePayload &change) {
                               if (self)
                                   self->onPositionUpdateChanged(change.newRecord);
                           })
        .onPostgresChanges(PostgresChangeEvent::Delete, schema, updates, {},
                           [self](const PostgresChangePayload &change) {
                               if (self)
                                   self->onPositionUpdateChanged(change.oldRecord);
                           })
        .subscribe();

    _summaryChannel = client.channel(QStringLiteral("daily_summary:") + *userId + u':' + day);
    _summaryChannel
        ->onPostgresChanges(PostgresChangeEvent::Update, schema, kSummaryTable, ownRows,
                            [self](const PostgresChangePayload &change) {
                                if (self)
                                    self->onSummaryChanged(change.newRecord, false);
                            })
        .onPostgresChanges(PostgresChangeEvent::Insert, schema, kSummaryTable, ownRows,
                           [self](const PostgresChangePayload &change) {
                               if (self)
                                   self->onSummaryChanged(change.newRecord, true);
                           })
        .subscribe();
    logLive(QStringLiteral("✅"), QStringLiteral("Realtime subscriptions setup complete"));
}

bool TradingJournalDayScreen::isListed(const QString &id) const {
    return std::any_of(_entries.cbegin(), _entries.cend(),
                       [&](const TradingJournalEntry &e) { return e.id && *e.id == id; });
}

void TradingJournalDayScreen::sortEntries() {
    std::stable_sort(_entries.begin(), _entries.end(), [](const TradingJournalEntry &a, const TradingJournalEntry &b) {
        return a.createdAt.toDateTime() > b.createdAt.toDateTime();
    });
}

void TradingJournalDayScreen::onEntryInserted(const QJsonObject &row) {
    if (row.isEmpty())
        return;
    const QString date = row.value(QStringLiteral("trade_date")).toString();
    const QString day = dayText();
    if (date != day) {
        logLive(QStringLiteral("⚠️"),
                QStringLiteral("INSERT event for different date: %1 (expected: %2)").arg(date, day));
        return;
    }
    logLive(QStringLiteral("🔄"),
            QStringLiteral("INSERT event received for date: %1, entry ID: %2").arg(date, idOf(row)));
    try {
        const TradingJournalEntry entry = TradingJournalEntry::fromJson(row);
        if (entry.id && isListed(*entry.id)) {
            logLive(QStringLiteral("⚠️"), QStringLiteral("Entry already exists in list: ") + *entry.id);
        } else {
            logLive(QStringLiteral("✅"), QStringLiteral("Adding new entry to list: ") + entry.id.value_or(QString()));
            _entries.append(entry);
            sortEntries();
            setState();
        }
    } catch (const std::exception &e) {
        logLive(QStringLiteral("❌"), QStringLiteral("Error parsing new entry: ") + what(e));
        logLive(QStringLiteral("❌"),
                QStringLiteral("Payload: ") + QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact)));
        runDetached(_loadEntries());
        return;
    }
    runDetached(_recalculateAndSaveSummary());
}

void TradingJournalDayScreen::onEntryUpdated(const QJsonObject &row) {
    if (row.isEmpty() || row.value(QStringLiteral("trade_date")).toString() != dayText())
        return;
    try {
        const TradingJournalEntry entry = TradingJournalEntry::fromJson(row);
        const auto it = std::find_if(_entries.begin(), _entries.end(),
                                     [&](const TradingJournalEntry &e) { return e.id && e.id == entry.id; });
        if (it != _entries.end()) {
            *it = entry;
        } else {
            _entries.append(entry);
            sortEntries();
        }
        setState();
    } catch (const std::exception &e) {
        logLive(QStringLiteral("❌"), QStringLiteral("Error parsing updated entry: ") + what(e));
        runDetached(_loadEntries());
        return;
    }
    runDetached(_recalculateAndSaveSummary());
}

void TradingJournalDayScreen::onEntryDeleted(const QJsonObject &oldRow) {
    // A delete carries the key alone (and reaches every delete feed of the table): the row goes by
    // its id when this day lists it.
    const QString id = idOf(oldRow);
    if (id.isEmpty() || !isListed(id))
        return;
    _entries.removeIf([&](const TradingJournalEntry &e) { return e.id && *e.id == id; });
    setState();
    runDetached(_recalculateAndSaveSummary());
}

void TradingJournalDayScreen::onPositionUpdateInserted(const QJsonObject &row) {
    const QString entryId = idOf(row, "journal_entry_id");
    if (entryId.isEmpty())
        return;
    ++_positionUpdateEvents;
    if (isListed(entryId)) {
        setState();
        return;
    }
    // A note on a trade of this day that is not listed yet brings the trade in.
    QPointer<TradingJournalDayScreen> self(this);
    const auto userId = currentUserId();
    if (!userId)
        return;
    const QString day = dayText();
    runDetached(
        [](QPointer<TradingJournalDayScreen> self, QString userId, QString entryId, QString day) -> QCoro::Task<> {
            try {
                const auto entry = co_await TradingJournalService::getJournalEntry(userId, entryId);
                if (!self || !entry || entry->tradeDate.date().toString(QStringLiteral("yyyy-MM-dd")) != day)
                    co_return;
                if (!self->isListed(entryId)) {
                    self->_entries.append(*entry);
                    self->setState();
                    co_await self->_recalculateAndSaveSummary();
                }
            } catch (const std::exception &e) {
                logLive(QStringLiteral("⚠️"), QStringLiteral("Error checking entry: ") + what(e));
            }
        }(self, *userId, entryId, day));
}

void TradingJournalDayScreen::onPositionUpdateChanged(const QJsonObject &row) {
    const QString entryId = idOf(row, "journal_entry_id");
    if (entryId.isEmpty())
        return;
    ++_positionUpdateEvents;
    if (isListed(entryId))
        setState();
}

void TradingJournalDayScreen::onSummaryChanged(const QJsonObject &row, bool inserted) {
    if (row.isEmpty() || row.value(QStringLiteral("summary_date")).toString() != dayText())
        return;
    logLive(QStringLiteral("🔄"),
            inserted ? QStringLiteral("Daily summary inserted") : QStringLiteral("Daily summary updated"));
    _dailyPnL = numberOr0(row.value(QStringLiteral("daily_pnl")));
    _volatilityPercent = numberOr0(row.value(QStringLiteral("daily_change_percent")));
    setState();
}

// ---------------------------------------------------------------------------------------------
// Actions

QCoro::Task<> TradingJournalDayScreen::_addNewEntry() {
    QPointer<TradingJournalDayScreen> self(this);
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator)
        co_return;
    // Ends when the form closes, and also when it replaces itself by the saved trade's detail.
    co_await navigator->push(new JournalEntryScreen(_selectedDate));
    if (self)
        co_await self->_loadAllData(true);
}

QCoro::Task<> TradingJournalDayScreen::openEntry(QString entryId) {
    QPointer<TradingJournalDayScreen> self(this);
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator)
        co_return;
    co_await navigator->push(new JournalEntryDetailScreen(entryId));
    if (self)
        co_await self->_loadAllData(true);
}

// ---------------------------------------------------------------------------------------------
// Layout

void TradingJournalDayScreen::rebuild() {
    if (_content) {
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("day_content"));
    auto *layout = new QVBoxLayout(_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(buildBody(), 1);
    _root->addWidget(_content);
}

QWidget *TradingJournalDayScreen::buildHeader() {
    const bool polish = S::of(this).isPolish();
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("day_header"));
    bar->setStyleSheet(Theme::css(QStringLiteral("QFrame#day_header { background: @deskSurface;"
                                                 " border: none; border-bottom: 1px solid @deskBorder; }")));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 10, 16, 10);
    layout->setSpacing(10);
    auto *back = new QPushButton;
    back->setObjectName(QStringLiteral("day_back"));
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), Theme::deskText));
    back->setFixedSize(32, 32);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(Theme::css(QStringLiteral("QPushButton { background: transparent; border: none;"
                                                  " border-radius: 6px; }"
                                                  "QPushButton:hover { background: @deskRaised; }")));
    connect(back, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->maybePop();
    });
    layout->addWidget(back);
    auto *date = label(_formatDate(_selectedDate.date(), polish), Theme::deskTextBright, 17, true);
    date->setObjectName(QStringLiteral("day_date"));
    layout->addWidget(date);
    layout->addStretch(1);
    // "Your first position" only while the day has none.
    auto *add = new QPushButton(Icons::icon(QStringLiteral("add"), Theme::deskTextBright),
                                _entries.isEmpty() ? texts(polish).journalDayAddYourFirstTradingPosition()
                                                   : texts(polish).journalDayAddEntry());
    add->setObjectName(QStringLiteral("day_add"));
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(Theme::css(QStringLiteral("QPushButton { background: @deskAccent; color: @deskTextBright;"
                                                 " border: none; border-radius: 8px; padding: 8px 14px;"
                                                 " font-size: 13px; font-weight: 600; }"
                                                 "QPushButton:hover { background: @deskAccentLight; }")));
    connect(add, &QPushButton::clicked, this, [this] { runDetached(_addNewEntry()); });
    layout->addWidget(add);
    return bar;
}

QWidget *TradingJournalDayScreen::buildBody() {
    const bool polish = S::of(this).isPolish();
    if (_isLoading) {
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("day_loading"));
        auto *layout = new QVBoxLayout(holder);
        auto *ring = new ProgressRing(28);
        ring->setColour(Theme::deskAccent);
        layout->addWidget(ring, 0, Qt::AlignCenter);
        return holder;
    }
    if (_hasError) {
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("day_error"));
        auto *layout = new QVBoxLayout(holder);
        layout->setAlignment(Qt::AlignCenter);
        layout->setSpacing(12);
        auto *icon = new QLabel;
        icon->setPixmap(Icons::pixmap(QStringLiteral("error_outline"), 40, Theme::deskLoss));
        layout->addWidget(icon, 0, Qt::AlignHCenter);
        auto *message = label(_errorMessage, Theme::deskText, 14);
        message->setObjectName(QStringLiteral("day_error_text"));
        message->setWordWrap(true);
        message->setMinimumWidth(360);
        message->setAlignment(Qt::AlignCenter);
        layout->addWidget(message, 0, Qt::AlignHCenter);
        auto *retry = new QPushButton(texts(polish).journalDayRetry());
        retry->setObjectName(QStringLiteral("day_retry"));
        retry->setCursor(Qt::PointingHandCursor);
        retry->setStyleSheet(Theme::css(QStringLiteral("QPushButton { background: transparent; color: @deskAccent;"
                                                       " border: none; font-size: 14px; font-weight: 600;"
                                                       " padding: 6px 12px; }")));
        connect(retry, &QPushButton::clicked, this, [this] { runDetached(_loadAllData(true)); });
        layout->addWidget(retry, 0, Qt::AlignHCenter);
        return holder;
    }

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("day_positions"));
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(24, 20, 20, 24);
    listLayout->setSpacing(8);
    if (_unreachable) {
        auto *notice = new ServerUnreachableNotice;
        notice->setObjectName(QStringLiteral("day_unreachable"));
        notice->show(); // made hidden, for screens that keep one and show it when needed
        connect(notice, &ServerUnreachableNotice::retryRequested, this, [this] { runDetached(_loadAllData(true)); });
        listLayout->addWidget(notice);
    }
    listLayout->addWidget(label(QStringLiteral("POSITIONS"), Theme::deskTextGrey, 11, true));
    // Without an answer the day is not known to be empty.
    if (_entries.isEmpty() && !_unreachable)
        listLayout->addWidget(_buildDesktopEmptyState());
    for (const TradingJournalEntry &entry : _entries)
        listLayout->addWidget(_buildDesktopPositionRow(entry));
    listLayout->addStretch(1);

    auto *side = new QWidget;
    side->setObjectName(QStringLiteral("day_side"));
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(16, 20, 16, 24);
    sideLayout->addWidget(buildSummaryPanel());
    sideLayout->addStretch(1);
    return twoColumnPage(list, side, 260);
}

QWidget *TradingJournalDayScreen::buildSummaryPanel() {
    const bool polish = S::of(this).isPolish();
    const double pips = _calculateDailyPips();
    const std::optional<double> winRate = _calculateDailyWinRate();
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("day_summary"));
    panel->setStyleSheet(Theme::css(QStringLiteral("QFrame#day_summary { background: @deskSurface;"
                                                   " border: 1px solid @deskBorder; border-radius: 10px; }")));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(label(QStringLiteral("DAY SUMMARY"), Theme::deskTextGrey, 11, true));
    const QColor pnlColour = _dailyPnL > 0 ? Theme::deskGreen : _dailyPnL < 0 ? Theme::deskLoss : Theme::deskTextBright;
    auto *pnl = label(_formatPnL(_dailyPnL), pnlColour, 26, true);
    pnl->setObjectName(QStringLiteral("day_pnl"));
    pnl->setStyleSheet(pnl->styleSheet() + tabularFigures());
    pnl->setAlignment(Qt::AlignCenter);
    layout->addWidget(pnl);
    auto *under = label(QStringLiteral("P&L"), Theme::deskTextGrey, 12);
    under->setAlignment(Qt::AlignCenter);
    layout->addWidget(under);
    layout->addWidget(rule());
    // _deskDayRow: the label in grey, the value in its colour, in tabular figures.
    const auto dayRow = [&](const QString &objectName, const QString &caption, const QString &value,
                            const QColor &colour) {
        layout->addWidget(journal_ui::summaryRow(objectName, caption, value, colour, true));
    };
    dayRow(QStringLiteral("day_positions_count"), texts(polish).journalDayPositions(), QString::number(_entries.size()),
           Theme::deskTextBright);
    dayRow(QStringLiteral("day_pips"), texts(polish).journalDayTotalPips(), _formatPips(pips), pipsColour(pips));
    dayRow(QStringLiteral("day_win_rate"), texts(polish).journalDayWinRate(),
           (winRate ? QString::number(std::round(*winRate), 'f', 0) : QStringLiteral("--")) + u'%',
           winRateColour(winRate));
    return panel;
}

QWidget *TradingJournalDayScreen::_buildDesktopEmptyState() {
    const bool polish = S::of(this).isPolish();
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("day_empty"));
    card->setStyleSheet(Theme::css(QStringLiteral("QFrame#day_empty { background: @deskSurface;"
                                                  " border: 1px solid @deskBorder; border-radius: 10px; }")));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 36, 24, 36);
    layout->setSpacing(8);
    auto *icon = new QLabel;
    icon->setPixmap(Icons::pixmap(QStringLiteral("show_chart"), 40, Theme::deskTextGrey));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = label(texts(polish).journalDayNoPositionsForThisDay(), Theme::deskText, 15, true);
    title->setObjectName(QStringLiteral("day_empty_title"));
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(label(texts(polish).journalDayAddYourFirstTradingPosition(), Theme::deskTextGrey, 12), 0,
                      Qt::AlignHCenter);
    return card;
}

QString TradingJournalDayScreen::statusText(const QString &status) const {
    const bool polish = S::of(this).isPolish();
    if (status == QLatin1String("open"))
        return texts(polish).journalDayInPosition();
    if (status == QLatin1String("closed"))
        return texts(polish).journalDayClosed();
    return texts(polish).journalDayUnknown();
}

QWidget *TradingJournalDayScreen::_buildDesktopPositionRow(const TradingJournalEntry &entry) {
    QPointer<TradingJournalDayScreen> self(this);
    const std::optional<QString> id = entry.id;
    auto *card = new TapCard(QStringLiteral("day_position"),
                             Theme::css(QStringLiteral("QFrame#day_position { background: @deskSurface;"
                                                       " border: 1px solid @deskBorder; border-radius: 8px; }"
                                                       "QFrame#day_position:hover { background: @deskRaised; }")),
                             [self, id] {
                                 if (self && id)
                                     runDetached(self->openEntry(*id));
                             });
    card->setProperty("entryId", id.value_or(QString()));
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(14, 10, 10, 10);
    layout->setSpacing(12);

    auto *instrument = label(entry.instrument.toUpper(), Theme::deskTextBright, 14, true);
    instrument->setObjectName(QStringLiteral("position_instrument"));
    instrument->setFixedWidth(90);
    layout->addWidget(instrument);

    const bool isLong = entry.tradeType == QStringLiteral("Long");
    layout->addWidget(badge(QStringLiteral("position_type"), entry.tradeType.value_or(QStringLiteral("—")),
                            isLong ? Theme::deskGreen : Theme::deskLoss));

    auto *price = label(entry.entryPrice ? priceWithStoredDigits(*entry.entryPrice, 5) : QStringLiteral("—"),
                        Theme::deskText, 13);
    price->setObjectName(QStringLiteral("position_price"));
    price->setStyleSheet(price->styleSheet() + tabularFigures());
    layout->addWidget(price, 1);

    auto *size = label(JournalEntryDetailScreen::numberText(entry.positionSize), Theme::deskTextGrey, 13);
    size->setObjectName(QStringLiteral("position_size"));
    size->setFixedWidth(50);
    size->setStyleSheet(size->styleSheet() + tabularFigures());
    layout->addWidget(size);

    QString result = QStringLiteral("—");
    QColor resultColour = Theme::deskTextGrey;
    if (entry.resultPips) {
        result = (*entry.resultPips >= 0 ? QStringLiteral("+") : QString()) +
                 QString::number(*entry.resultPips, 'f', 1) + QStringLiteral(" pips");
        resultColour = *entry.resultPips >= 0 ? Theme::deskGreen : Theme::deskLoss;
    }
    auto *pips = label(result, resultColour, 12, true);
    pips->setObjectName(QStringLiteral("position_result"));
    // Wider than 70, so that a result such as "-120.5 pips" is never cut and the columns stay aligned.
    pips->setFixedWidth(84);
    pips->setStyleSheet(pips->styleSheet() + tabularFigures());
    layout->addWidget(pips);

    layout->addWidget(badge(QStringLiteral("position_status"), statusText(entry.tradeStatus), statusColour(entry)));
    auto *chevron = new QLabel;
    chevron->setPixmap(Icons::pixmap(QStringLiteral("chevron_right"), 18, Theme::deskTextGrey));
    layout->addWidget(chevron);
    return card;
}
