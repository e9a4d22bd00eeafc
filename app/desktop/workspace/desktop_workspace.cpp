#include "desktop/workspace/desktop_workspace.h"

#include "desktop/panels/panel_widget.h"
#include "features/analyses/trader_analyses_service.h"
#include "features/journal/trading_journal_service.h"
#include "features/market/macro_calendar_service.h"
#include "features/market/newsroom_service.h"
#include "features/masterclass/data/masterclass_course.h"
#include "features/masterclass/services/masterclass_progress_service.h"
#include "features/onboarding/onboarding_targets.h"
#include "features/quiz/data/repositories/quiz_repository.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/log.h"
#include "core/preferences.h"
#include "core/with_timeout.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "services/cache_service.h"
#include "services/total_users_count.h"
#include "services/user_streak_service.h"
#include "supabase/reachability.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "ui/opaque_viewport.h"
#include "ui/orvanta_theme.h"
#include "widgets/skeleton_loader.h"
#include "widgets/server_unreachable_notice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using supabase::CountOption;
using supabase::Order;
using supabase::SupabaseClient;

namespace {

constexpr int kMargin = 10;
constexpr int kGap = 10;

void logLine(QStringView emoji, const QString &message) {
    Log::line(emoji, u"[DASHBOARD]", message);
}

// One read of the load: its answer, or none when it fails or does not answer in time.
template <typename T> QCoro::Task<std::optional<T>> attempt(QCoro::Task<T> task, QString what) {
    try {
        T value = co_await withTimeout(std::move(task), DesktopWorkspace::readTimeoutMs);
        co_return std::optional<T>(std::in_place, std::move(value));
    } catch (const std::exception &e) {
        logLine(u"⚠️", what + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

// A read that is not made.
template <typename T> QCoro::Task<std::optional<T>> noAnswer() {
    co_return std::nullopt;
}

// The reads that need the back-end client build their reader inside the task, so that a missing
// client fails that read alone.
QCoro::Task<std::optional<DailyOverview>> readOverview(QDate day, QString language) {
    const DailyOverviewService service(SupabaseClient::instance());
    co_return co_await service.fetchForDate(day, language);
}

QCoro::Task<std::optional<QuizStatistics>> readQuizStatistics(QString memberId) {
    QuizRepository repository(SupabaseClient::instance());
    co_return co_await repository.getUserStatistics(memberId);
}

// The member's own messages, counted by the back end: a list of ids would stop at its row limit.
QCoro::Task<int> readChatMessageCount(QString userId) {
    const auto result = co_await SupabaseClient::instance()
                            .from(QStringLiteral("chat_messages"))
                            .select(QStringLiteral("id"))
                            .eq(QStringLiteral("user_id"), userId)
                            .count(CountOption::Exact)
                            .head()
                            .execute();
    if (!result.count)
        throw std::runtime_error("the back end sent no count");
    co_return int(*result.count);
}

QCoro::Task<std::optional<QJsonObject>> readFedWatchRow(bool fromToday, QString today) {
    auto query = SupabaseClient::instance().from(QStringLiteral("v_fedwatch_latest")).select();
    if (fromToday)
        query.gte(QStringLiteral("meeting_date"), today);
    query.order(QStringLiteral("meeting_date"), fromToday ? Order::Asc : Order::Desc)
        .order(QStringLiteral("last_updated"), Order::Desc)
        .limit(1)
        .maybeSingle();
    const auto result = co_await query.execute();
    co_return result.data.isObject() ? std::optional<QJsonObject>(result.data.toObject()) : std::nullopt;
}

QCoro::Task<int> readCompletedLessons() {
    co_return co_await MasterclassProgressService::getCompletedLessonsCount(offeredMasterclassCourse());
}

QScrollArea *column(QWidget *parent, const QList<QWidget *> &items) {
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fillViewport(scroll, OrvantaTheme::shellBackground);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGap);
    for (QWidget *item : items)
        layout->addWidget(item);
    layout->addStretch(1);
    scroll->setWidget(content);
    // The shell's background shows through the gaps between the panels.
    content->setAutoFillBackground(false);
    return scroll;
}

// The holder of one panel; a tour key names the holder, which keeps its place across rebuilds.
QWidget *slot(QWidget *parent, const QString &name) {
    auto *holder = new QWidget(parent);
    holder->setObjectName(name);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return holder;
}

// Two panels side by side, or one above the other where the column is too narrow for both (the smallest
// window): the column then scrolls down instead of clipping the panels on the right.
class PanelRow final : public QWidget {
public:
    PanelRow(QWidget *parent, QWidget *left, QWidget *right) : QWidget(parent), _left(left), _right(right) {
        _layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
        _layout->setContentsMargins(0, 0, 0, 0);
        _layout->setSpacing(kGap);
        // The row's narrowest is one panel's: the stacked form; the widths decide the form.
        _layout->setSizeConstraint(QLayout::SetNoConstraint);
        _layout->addWidget(left, 1);
        _layout->addWidget(right, 1);
    }

    QSize minimumSizeHint() const override {
        const QSize l = _left->minimumSizeHint();
        const QSize r = _right->minimumSizeHint();
        if (_layout->direction() == QBoxLayout::TopToBottom)
            return {std::max(l.width(), r.width()), l.height() + kGap + r.height()};
        return {std::max(l.width(), r.width()), std::max(l.height(), r.height())};
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        // Below about 230 pixels a panel's lines wrap into fragments before they reach its minimum.
        constexpr int comfortable = 230;
        const int sideBySide = std::max(_left->minimumSizeHint().width(), comfortable) + kGap +
                               std::max(_right->minimumSizeHint().width(), comfortable);
        const auto direction = event->size().width() < sideBySide ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        if (_layout->direction() != direction) {
            _layout->setDirection(direction);
            updateGeometry();
        }
        QWidget::resizeEvent(event);
    }

private:
    QWidget *_left;
    QWidget *_right;
    QBoxLayout *_layout;
};

QWidget *row(QWidget *parent, QWidget *left, QWidget *right) {
    return new PanelRow(parent, left, right);
}

} // namespace

const QStringList &DesktopWorkspace::checklistKeys() {
    static const QStringList keys{
        QStringLiteral("check_market"), QStringLiteral("check_high_impact"), QStringLiteral("know_no_trade_hours"),
        QStringLiteral("check_zones"),  QStringLiteral("interval_system"),   QStringLiteral("trigger_exists"),
        QStringLiteral("know_sl"),      QStringLiteral("know_partial"),      QStringLiteral("know_be"),
        QStringLiteral("know_hold"),    QStringLiteral("sl_no_revenge"),     QStringLiteral("tp_no_rush"),
        QStringLiteral("journal_entry")};
    return keys;
}

DesktopWorkspace::DesktopWorkspace(SelectView selectView, QWidget *parent)
    : QWidget(parent), _selectView(std::move(selectView)) {
    setObjectName(QStringLiteral("DesktopWorkspace"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#DesktopWorkspace { background: %1; }")
                      .arg(OrvantaTheme::hex(OrvantaTheme::shellBackground)));
    _state.session = TradingSessionService::getCurrentTradingSession();
    _buildFrame();
}

DesktopWorkspace::~DesktopWorkspace() = default;

bool DesktopWorkspace::refreshTimersActive() const {
    return _usersCountTimer && _usersCountTimer->isActive() && _sessionTimer && _sessionTimer->isActive();
}

QString DesktopWorkspace::_todayKey() {
    return Clock::now().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString DesktopWorkspace::checklistPreference(const std::optional<QString> &account, const QString &day,
                                              const QString &key) {
    const QString owner = account && !account->isEmpty() ? *account + QLatin1Char('_') : QString();
    return QStringLiteral("trader_routine_") + owner + day + QLatin1Char('_') + key;
}

std::optional<QString> DesktopWorkspace::currentAccount() const {
    const auto *auth = Provider::maybeOf<AuthProvider>(this);
    if (!auth || !auth->currentSession())
        return std::nullopt;
    return auth->supabaseUserId();
}

void DesktopWorkspace::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    // Signing in or out redraws the member's panels at once; their figures stay those of the load.
    if (auto *auth = Provider::maybeOf<AuthProvider>(this))
        auth->addListener(
            [this] {
                _rebuildPersonal();
                // Another account (or none) has other ticks: the ones shown go with the account.
                if (currentAccount() != _checklistAccount)
                    runDetached(_loadChecklist(QPointer<DesktopWorkspace>(this)));
            },
            this);
    // After the first frame, once.
    QTimer::singleShot(0, this, [this] { runDetached(_loadData(QPointer<DesktopWorkspace>(this))); });
}

void DesktopWorkspace::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange && !_state.loading)
        _rebuild();
}

// --- loading ------------------------------------------------------------------------------------

QCoro::Task<> DesktopWorkspace::_loadData(QPointer<DesktopWorkspace> self) {
    auto *auth = Provider::maybeOf<AuthProvider>(self.data());
    const QString language = LocaleProvider::effectiveLanguageCode(self.data());
    self->_loadedLanguage = language;
    const QDate today = Clock::now().toLocalTime().date();
    const std::optional<QString> userId =
        auth && auth->currentSession() ? auth->supabaseUserId() : std::optional<QString>();
    const std::optional<QString> memberId = auth ? auth->memberId : std::nullopt;

    // The five shared reads run side by side (tasks start at once).
    auto overviewRead = attempt(readOverview(today, language), QStringLiteral("Daily overview"));
    auto calendarRead = attempt(MacroCalendarService::getHighImpactToday(), QStringLiteral("High-impact events"));
    auto fearGreedRead = attempt(FearGreedService::fetchLatest(), QStringLiteral("Fear and greed"));
    auto newsRead = attempt(NewsroomService::fetchNewsEvents(language, maxNews, 0), QStringLiteral("Newsroom"));
    auto analysesRead =
        attempt(TraderAnalysesService::fetchActive(QStringLiteral("daily"), language, maxAnalyses, std::nullopt, 0),
                QStringLiteral("Analyses"));
    std::optional<DailyOverview> overview = (co_await overviewRead).value_or(std::nullopt);
    std::optional<QList<MacroEvent>> events = co_await calendarRead;
    std::optional<FearGreedIndex> fearGreed = (co_await fearGreedRead).value_or(std::nullopt);
    std::optional<QList<NewsEvent>> news = co_await newsRead;
    std::optional<QList<TraderAnalysis>> analyses = co_await analysesRead;
    if (!self)
        co_return;
    // The calendar, news and analyses answer none when their read failed.
    const bool unreachable = !supabase::Reachability::isReachable();

    runDetached(_loadFedWatch(self));

    if (userId && !userId->isEmpty()) {
        co_await _loadPersonal(self, *userId, memberId);
        if (!self)
            co_return;
    }

    runDetached(_loadTotalUsersCount(self));
    runDetached(_loadChecklist(self));
    if (!self)
        co_return;

    self->_startTimers();
    State &state = self->_state;
    // A read without an answer keeps what the panel showed; one with an answer replaces it.
    if (overview || !unreachable)
        state.dailyOverview = std::move(overview);
    if (events)
        state.highImpactEvents = std::move(*events);
    state.calendarFailed = !events;
    if (fearGreed || !unreachable)
        state.fearGreed = std::move(fearGreed);
    if (news || !unreachable)
        state.news = news.value_or(QList<NewsEvent>());
    if (analyses || !unreachable)
        state.analyses = analyses.value_or(QList<TraderAnalysis>());
    state.unreachable = unreachable;
    state.loading = false;
    self->_reloading = false;
    self->_rebuild();
    Q_EMIT self->loaded();
}

void DesktopWorkspace::retryLoad() {
    if (_state.loading || _reloading)
        return;
    _reloading = true;
    runDetached(_loadData(QPointer<DesktopWorkspace>(this)));
}

namespace {

// The member's figures as the dashboard keeps a copy of them, per account; today's and the month's
// figures hold for the day they were read on.
QString personalCacheKey(const QString &userId) {
    return QStringLiteral("dashboard_personal_") + userId;
}

QJsonObject personalFigures(const DesktopWorkspace::State &s, QDate day) {
    return {{"day", day.toString(Qt::ISODate)},
            {"currentStreak", s.currentStreak},
            {"journalEntries", s.journalEntries},
            {"todayEntries", s.todayEntries},
            {"todayResult", s.todayResult},
            {"todayWinningTrades", s.todayWinningTrades},
            {"todayClosedTrades", s.todayClosedTrades},
            {"pipsThisMonth", s.pipsThisMonth},
            {"winRate", s.winRate},
            {"totalPnl", s.totalPnl},
            {"totalTrades", s.totalTrades},
            {"chatMessages", s.chatMessages},
            {"quizPoints", s.quizPoints},
            {"completedLessons", s.completedLessons}};
}

void applyPersonalFigures(DesktopWorkspace::State &s, const QJsonObject &o, QDate day) {
    const auto number = [&o](const char *key) {
        return o.value(QLatin1String(key)).toDouble(0);
    };
    const auto whole = [&o](const char *key) {
        return o.value(QLatin1String(key)).toInt(0);
    };
    s.currentStreak = whole("currentStreak");
    s.journalEntries = whole("journalEntries");
    s.winRate = number("winRate");
    s.totalPnl = number("totalPnl");
    s.totalTrades = whole("totalTrades");
    s.chatMessages = whole("chatMessages");
    s.quizPoints = whole("quizPoints");
    s.completedLessons = whole("completedLessons");
    const QDate read = QDate::fromString(o.value(QStringLiteral("day")).toString(), Qt::ISODate);
    const bool sameDay = read == day;
    s.todayEntries = sameDay ? whole("todayEntries") : 0;
    s.todayResult = sameDay ? number("todayResult") : 0;
    s.todayWinningTrades = sameDay ? whole("todayWinningTrades") : 0;
    s.todayClosedTrades = sameDay ? whole("todayClosedTrades") : 0;
    s.pipsThisMonth =
        read.isValid() && read.year() == day.year() && read.month() == day.month() ? number("pipsThisMonth") : 0;
}

} // namespace

// Side by side; a read that fails or times out leaves its figures as they were.
QCoro::Task<> DesktopWorkspace::_loadPersonal(QPointer<DesktopWorkspace> self, QString userId,
                                              std::optional<QString> memberId) {
    const QDateTime now = Clock::now().toLocalTime();
    // The figures of the reads that failed, as the copy names them: they are never stored as read.
    QStringList failed;
    const auto answered = [&failed](bool ok, std::initializer_list<const char *> figures) {
        if (!ok)
            for (const char *figure : figures)
                failed.append(QLatin1String(figure));
        return ok;
    };

    // All of them start at once: a member waits for the slowest read, not for the sum of them.
    auto streakRead = attempt(UserStreakService::instance().getUserStreak(userId), QStringLiteral("Streak"));
    auto entriesRead =
        attempt(TradingJournalService::getTotalEntriesCount(userId), QStringLiteral("Journal entries"));
    auto dayRead = attempt(TradingJournalService::getJournalEntriesForDate(userId, now.date()),
                           QStringLiteral("Today's entries"));
    auto pipsRead = attempt(TradingJournalService::getTotalPipsForMonth(now.date(), userId),
                            QStringLiteral("Pips this month"));
    auto statsRead = attempt(TradingJournalService::getTradingStats(userId), QStringLiteral("Trading statistics"));
    const bool readsQuiz = memberId && !memberId->isEmpty();
    auto quizRead = readsQuiz ? attempt(readQuizStatistics(*memberId), QStringLiteral("Quiz points"))
                              : noAnswer<std::optional<QuizStatistics>>();
    auto lessonsRead = attempt(readCompletedLessons(), QStringLiteral("Completed lessons"));
    auto messagesRead = attempt(readChatMessageCount(userId), QStringLiteral("Chat messages"));

    // None is no streak row yet: it changes no figure, and neither does a failed read.
    const auto streak = co_await streakRead;
    if (!self)
        co_return;
    if (answered(streak.has_value(), {"currentStreak"}) && *streak) {
        const QJsonValue current = (*streak)->value(QStringLiteral("current_streak"));
        self->_state.currentStreak = current.isDouble() ? current.toInt() : 0;
    }

    const auto entries = co_await entriesRead;
    if (!self)
        co_return;
    if (answered(entries && *entries, {"journalEntries"}))
        self->_state.journalEntries = **entries;

    const auto day = co_await dayRead;
    if (!self)
        co_return;
    if (answered(day && *day, {"todayEntries", "todayResult", "todayWinningTrades", "todayClosedTrades"})) {
        const QList<TradingJournalEntry> &today = **day;
        const WinTally tally = WinTally::of(today);
        double result = 0;
        for (const TradingJournalEntry &entry : today)
            if (entry.isClosed())
                result += entry.netPnl.value_or(0);
        self->_state.todayEntries = int(today.size());
        self->_state.todayClosedTrades = tally.closed;
        self->_state.todayWinningTrades = tally.winning;
        self->_state.todayResult = result;
    }

    const auto pips = co_await pipsRead;
    if (!self)
        co_return;
    if (answered(pips && *pips, {"pipsThisMonth"}))
        self->_state.pipsThisMonth = **pips;

    const auto stats = co_await statsRead;
    if (!self)
        co_return;
    if (answered(stats && *stats, {"totalTrades", "winRate", "totalPnl"})) {
        self->_state.totalTrades = (*stats)->totalTrades;
        self->_state.winRate = (*stats)->winRate;
        self->_state.totalPnl = (*stats)->totalPnl;
    }

    if (readsQuiz) {
        const auto quiz = co_await quizRead;
        if (!self)
            co_return;
        if (answered(quiz && *quiz, {"quizPoints"}))
            self->_state.quizPoints = (*quiz)->totalPoints;
    }

    const auto lessons = co_await lessonsRead;
    if (!self)
        co_return;
    if (answered(lessons.has_value(), {"completedLessons"}))
        self->_state.completedLessons = *lessons;

    const auto messages = co_await messagesRead;
    if (!self)
        co_return;
    if (answered(messages.has_value(), {"chatMessages"}))
        self->_state.chatMessages = *messages;

    State &state = self->_state;
    const QString key = personalCacheKey(userId);
    state.personalUnanswered = !failed.isEmpty();
    if (!state.personalUnanswered) {
        state.personalKnown = true;
        CacheService::cacheData(key, personalFigures(state, now.date()));
        co_return;
    }
    // The copy keeps the figures last read in full. Figures that have never been read here come
    // from it; the ones read now stay.
    if (!state.personalKnown) {
        if (const auto copy = CacheService::getCachedData(key, std::chrono::hours(24 * 30))) {
            // The copy's own day decides what of it still holds today.
            DesktopWorkspace::State fromCopy;
            applyPersonalFigures(fromCopy, *copy, now.date());
            const QJsonObject held = personalFigures(fromCopy, now.date());
            QJsonObject figures = personalFigures(state, now.date());
            for (const QString &figure : std::as_const(failed))
                figures.insert(figure, held.value(figure));
            applyPersonalFigures(state, figures, now.date());
            state.personalKnown = true;
        }
    }
}

QCoro::Task<> DesktopWorkspace::_loadFedWatch(QPointer<DesktopWorkspace> self) {
    const QString today = Clock::now().toUTC().toString(Qt::ISODate).section(QLatin1Char('T'), 0, 0);
    std::optional<QJsonObject> row;
    // An answer without a row (or a refusal) keeps the loading text; no answer at all says so.
    bool answered = false;
    for (int pass = 0; pass < 2; ++pass) {
        const bool fromToday = pass == 0;
        const QString what =
            fromToday ? QStringLiteral("FedWatch (next meeting)") : QStringLiteral("FedWatch (latest meeting)");
        try {
            row = co_await withTimeout(readFedWatchRow(fromToday, today), readTimeoutMs);
            answered = true;
        } catch (const supabase::BackendError &e) {
            answered = answered || !e.isNetworkError();
            logLine(u"⚠️", what + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
        } catch (const std::exception &e) {
            logLine(u"⚠️", what + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
        if (row)
            break;
    }
    if (row) {
        try {
            self->_state.fedWatch = FedWatchData::fromJson(*row);
        } catch (const std::exception &e) {
            logLine(u"⚠️", QStringLiteral("FedWatch row unreadable: ") + QString::fromUtf8(e.what()));
        }
    }
    self->_state.fedWatchUnanswered = !answered;
    self->_rebuildFedWatch();
    Q_EMIT self->fedWatchRead();
}

QCoro::Task<> DesktopWorkspace::_loadTotalUsersCount(QPointer<DesktopWorkspace> self) {
    const int count = (co_await attempt(TotalUsersCount::fetch(), QStringLiteral("Users count"))).value_or(0);
    if (!self)
        co_return;
    self->_storeUsersCount(count);
    Q_EMIT self->usersCountRead();
}

void DesktopWorkspace::_storeUsersCount(int count) {
    // A count of 0 never replaces a shown one.
    if (count <= 0 || count == _state.totalUsers)
        return;
    _state.totalUsers = count;
    if (!_state.loading)
        _rebuildHero();
}

QCoro::Task<> DesktopWorkspace::_loadChecklist(QPointer<DesktopWorkspace> self) {
    QHash<QString, bool> ticks;
    const std::optional<QString> account = self ? self->currentAccount() : std::nullopt;
    try {
        const QString day = _todayKey();
        for (const QString &key : checklistKeys())
            ticks.insert(key, Preferences::instance().getBool(checklistPreference(account, day, key)).value_or(false));
    } catch (const std::exception &e) {
        logLine(u"⚠️", QStringLiteral("Checklist unreadable: ") + QString::fromUtf8(e.what()));
        ticks.clear();
    }
    if (!self)
        co_return;
    self->_checklistAccount = account;
    self->_state.checklistTicks = ticks;
    if (!self->_state.loading)
        _fill(self->_checklistSlot, self->_checklistPanel());
    Q_EMIT self->checklistRead();
}

void DesktopWorkspace::_startTimers() {
    _usersCountTimer = std::make_unique<QTimer>();
    _usersCountTimer->setInterval(refreshIntervalMs);
    QObject::connect(_usersCountTimer.get(), &QTimer::timeout, this,
                     [this] { runDetached(_loadTotalUsersCount(QPointer<DesktopWorkspace>(this))); });
    _usersCountTimer->start();
    _sessionTimer = std::make_unique<QTimer>();
    _sessionTimer->setInterval(refreshIntervalMs);
    QObject::connect(_sessionTimer.get(), &QTimer::timeout, this, [this] { _refreshSession(); });
    _sessionTimer->start();
}

bool DesktopWorkspace::_sessionChanged(const TradingSession &shown, const TradingSession &now) {
    return shown.region != now.region || shown.phase != now.phase;
}

void DesktopWorkspace::_refreshSession() {
    const TradingSession now = TradingSessionService::getCurrentTradingSession();
    if (_sessionChanged(_state.session, now)) {
        _state.session = now;
        _rebuildHero();
        return;
    }
    // The same session: its countdowns go on in the strip as it stands; the strip is made anew only
    // when the next opens and closes are other ones.
    const QList<UpcomingSessionEvent> events =
        TradingSessionService::getUpcomingEvents(_state.session).mid(0, heroEvents);
    QStringList kinds;
    for (const UpcomingSessionEvent &event : events)
        kinds.append(event.emoji + event.label);
    const QList<QLabel *> times =
        _heroSlot ? _heroSlot->findChildren<QLabel *>(QStringLiteral("hero_event_time")) : QList<QLabel *>();
    if (kinds != _heroEventKinds || times.size() != events.size()) {
        _rebuildHero();
        return;
    }
    for (int i = 0; i < times.size(); ++i)
        times.at(i)->setText(_formatSessionCountdown(events.at(i).remaining));
}

void DesktopWorkspace::_pushScreen(QWidget *screen) {
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator) {
        delete screen;
        return;
    }
    navigator->push(screen);
}

// --- layout -------------------------------------------------------------------------------------

void DesktopWorkspace::_buildFrame() {
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // While it loads, the dashboard stands in its place with a pulsing placeholder in every panel.
    _content = new QWidget(this);
    auto *layout = new QVBoxLayout(_content);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(kGap);
    _unreachable = new ServerUnreachableNotice(_content);
    connect(_unreachable, &ServerUnreachableNotice::retryRequested, this, &DesktopWorkspace::retryLoad);
    // The server answering again reads the panels again.
    connect(&supabase::Reachability::instance(), &supabase::Reachability::changed, this, [this](bool reachable) {
        if (reachable && _state.unreachable)
            retryLoad();
    });
    layout->addWidget(_unreachable);
    _heroSlot = slot(_content, QStringLiteral("dashboard_hero"));
    layout->addWidget(_heroSlot);

    using namespace OnboardingTargets;
    _calendarSlot = slot(_content, desktopCalendar);
    _fearGreedSlot = slot(_content, desktopFearGreed);
    _newsroomSlot = slot(_content, desktopNewsroom);
    _analysisSlot = slot(_content, desktopAnalysis);
    _briefSlot = slot(_content, QStringLiteral("dashboard_brief"));
    _performanceSlot = slot(_content, desktopPerformance);
    _fedWatchSlot = slot(_content, QStringLiteral("dashboard_fedwatch"));
    _checklistSlot = slot(_content, desktopChecklist);

    auto *columns = new QHBoxLayout;
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(kGap);
    QScrollArea *main = column(_content, {row(_content, _calendarSlot, _fearGreedSlot),
                                          row(_content, _newsroomSlot, _analysisSlot), _briefSlot});
    main->setObjectName(QStringLiteral("dashboard_main_column"));
    _journalSlot = slot(_content, QStringLiteral("dashboard_journal"));
    _calculatorSlot = slot(_content, QStringLiteral("dashboard_calculator"));
    QScrollArea *side =
        column(_content, {_performanceSlot, _fedWatchSlot, _checklistSlot, _journalSlot, _calculatorSlot});
    side->setObjectName(QStringLiteral("dashboard_side_column"));
    side->setFixedWidth(sideColumnWidth);
    columns->addWidget(main, 1);
    columns->addWidget(side);
    layout->addLayout(columns, 1);
    stack->addWidget(_content);
    _showPlaceholders();
}

void DesktopWorkspace::_showPlaceholders() {
    _unreachable->setVisible(false);
    auto *hero = new SkeletonLoader(0, 44);
    hero->setObjectName(QStringLiteral("dashboard_placeholder"));
    _fill(_heroSlot, hero);
    for (QWidget *holder : {_calendarSlot, _fearGreedSlot, _newsroomSlot, _analysisSlot, _briefSlot, _performanceSlot,
                            _fedWatchSlot, _checklistSlot, _journalSlot, _calculatorSlot}) {
        auto *card = new SkeletonCard;
        card->setObjectName(QStringLiteral("dashboard_placeholder"));
        _fill(holder, card);
    }
}

void DesktopWorkspace::_fill(QWidget *slot, QWidget *content) {
    auto *layout = static_cast<QVBoxLayout *>(slot->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget())
            old->deleteLater();
        delete item;
    }
    slot->setVisible(content != nullptr);
    if (content) {
        content->setParent(slot);
        layout->addWidget(content);
    }
}

void DesktopWorkspace::_rebuild() {
    if (_state.loading) {
        _showPlaceholders();
        return;
    }
    _unreachable->setVisible(_state.unreachable);
    _rebuildHero();
    _fill(_calendarSlot, _calendarPanel());
    _fill(_fearGreedSlot, _fgPanel());
    _fill(_newsroomSlot, _newsroomPanel());
    _fill(_analysisSlot, _analysisPanel());
    _fill(_briefSlot, _marketBriefPanel());
    _fill(_performanceSlot, _performancePanel());
    _rebuildFedWatch();
    _fill(_checklistSlot, _checklistPanel());
    _fill(_journalSlot, _journalPanel());
    _fill(_calculatorSlot, _positionCalcPanel());
}

void DesktopWorkspace::_rebuildHero() {
    _fill(_heroSlot, _heroStrip());
}

void DesktopWorkspace::_rebuildFedWatch() {
    if (!_state.loading)
        _fill(_fedWatchSlot, _fedWatchPanel());
}
