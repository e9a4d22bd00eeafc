#pragma once

#include "desktop/workspace/level_config.h"
#include "features/analyses/trader_analysis.h"
#include "features/market/daily_overview.h"
#include "features/market/fear_greed.h"
#include "features/market/fed_watch_data.h"
#include "features/market/macro_event.h"
#include "features/market/news_event.h"
#include "features/market/trading_session_service.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PanelWidget;
class QLineEdit;
class QScrollArea;
class S;
class QTimer;
class QVBoxLayout;
class ServerUnreachableNotice;

// The dashboard (views 0 and 6 of the desktop shell): the day's market information, the member's
// own figures and two tools on titled panels. The shell builds a new one each time the view is
// shown and destroys it on leaving, so every return reads everything again.
//
// Every read is bounded: one that fails or does not answer within readTimeoutMs counts as empty
// (or leaves its figure as it was), so a hung back end never keeps the dashboard on its spinner.
class DesktopWorkspace final : public QWidget {
    Q_OBJECT
public:
    using SelectView = std::function<void(int)>;

    static inline int readTimeoutMs = 15000; // tests shorten it
    static inline int refreshIntervalMs = 30000;
    static constexpr int sideColumnWidth = 280;
    static constexpr int maxNews = 5;
    static constexpr int maxAnalyses = 2;
    static constexpr int calendarRows = 7;
    static constexpr int heroEvents = 3;
    static constexpr int journalView = 5;
    static constexpr int blogView = 2;

    // The trader-routine checklist, in its order.
    static const QStringList &checklistKeys();
    // The preference that holds one tick of a day: a signed-in member's ticks are the account's
    // own, a visitor's (no account) the device's.
    static QString checklistPreference(const std::optional<QString> &account, const QString &day, const QString &key);

    // What the load gathered; the panels draw from it.
    struct State {
        bool loading = true;
        // The last load got no answer from the back end: the panels keep what they had.
        bool unreachable = false;
        TradingSession session;
        std::optional<DailyOverview> dailyOverview;
        QList<MacroEvent> highImpactEvents;
        // The last read of them failed: what the panel shows is kept, or the failure if it had none.
        bool calendarFailed = false;
        std::optional<FearGreedIndex> fearGreed;
        QList<NewsEvent> news;
        QList<TraderAnalysis> analyses;
        int totalUsers = 0;
        int currentStreak = 0;
        int journalEntries = 0;
        int todayEntries = 0;
        double todayResult = 0;
        int todayWinningTrades = 0;
        int todayClosedTrades = 0;
        double pipsThisMonth = 0;
        bool overallStatsOpen = false;
        double winRate = 0;
        double totalPnl = 0;
        int totalTrades = 0;
        int chatMessages = 0;
        int quizPoints = 0;
        bool performanceOpen = false;
        bool checklistOpen = false;
        QHash<QString, bool> checklistTicks;
        // The calculator's fields as typed; they outlive a redraw, not the workspace.
        QString capitalInput;
        QString riskInput;
        QString stopLossInput;
        std::optional<double> lotSize;
        std::optional<QMap<QString, double>> calculatorFigures;
        QStringList calculatorMissing; // "capital", "risk", "stopLoss": those the last press could not read
        int completedLessons = 0;
        std::optional<FedWatchData> fedWatch;
        bool fedWatchUnanswered = false; // the last FedWatch read got no answer
        bool personalUnanswered = false; // the last read of the member's figures got no answer
        bool personalKnown = false;      // the member's figures shown were read, now or into the copy
    };

    explicit DesktopWorkspace(SelectView selectView, QWidget *parent = nullptr);
    ~DesktopWorkspace() override;

    const State &state() const { return _state; }
    // Whether the two 30 s refreshes run.
    bool refreshTimersActive() const;
    // The language the overview, news and analyses were read in.
    QString loadedLanguage() const { return _loadedLanguage; }
    // Reads the shared panels again, keeping what each failed read had shown.
    void retryLoad();

    // The rules the panels draw by.
    // The hero strip's countdown: "1d 1h" beyond 24 hours, "24h 30m", "40m".
    static QString _formatSessionCountdown(std::chrono::milliseconds remaining);
    // The meeting chip's countdown: "2d 5h", "3h 20m", "40m".
    static QString _formatMeetingCountdown(std::chrono::milliseconds remaining);
    static QString _flag(const QString &currency);
    // The sentiment band's colour of this panel, by the index's own band boundaries.
    static QColor _bandColour(int value);
    // The dot's place on the bar: -1 the left end, 0 the middle, 1 the right end.
    static double _dotPosition(int value);
    static std::optional<QString> _getPhaseLabel(const TradingSession &session);
    static QColor _getPhaseColor(const std::optional<QString> &phase);
    // The first three non-blank lines of analysis, macro data and context; none when none is left.
    static std::optional<QString> _briefText(const std::optional<DailyOverview> &overview);
    // Whether a new reading of the session must replace the shown one.
    static bool _sessionChanged(const TradingSession &shown, const TradingSession &now);
    // A calendar time (a Warsaw wall clock) as the instant it denotes.
    static QDateTime _warsawInstant(const QDateTime &wallClock);
    static bool _isPast(const MacroEvent &event, const QDateTime &now);
    static QString _todayKey();

    // The member's overall level: the sum of the five rows' levels (0 to 35), its title and colour.
    static int _userLevel(const State &state);
    static QString _getUserTitle(int userLevel, const S &s);
    static QColor _userLevelColor(int userLevel);
    // The size of an amount: "2.5M", "12.3k", "1.23k", "87.46".
    static QString _formatCompactMoney(double amount);
    // A result with its sign in front of the dollar: "+$1.23k", "-$250.00".
    static QString _signedMoney(double amount);
    // A calculator field: a dot decimal, an exponent allowed, white space around ignored; anything
    // else (a decimal comma, letters, nothing) is none.
    static std::optional<double> _parseCalcNumber(const QString &text);
    struct Position {
        double lotSize;
        double riskUsd;
        double pipValue;
    };
    // None when a field is missing, 0 or less.
    static std::optional<Position> _positionSize(const QString &capital, const QString &risk, const QString &stopLoss);

Q_SIGNALS:
    // The load has finished and the panels are shown.
    void loaded();
    // The users count, the FedWatch reading or the checklist ticks have been read (or given up).
    void usersCountRead();
    void fedWatchRead();
    void checklistRead();
    // A checklist tap has been handled (stored and shown, or refused by the store).
    void checklistToggled(const QString &key, bool stored);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Loading.
    static QCoro::Task<> _loadData(QPointer<DesktopWorkspace> self);
    static QCoro::Task<> _loadPersonal(QPointer<DesktopWorkspace> self, QString userId,
                                       std::optional<QString> memberId);
    static QCoro::Task<> _loadFedWatch(QPointer<DesktopWorkspace> self);
    static QCoro::Task<> _loadTotalUsersCount(QPointer<DesktopWorkspace> self);
    static QCoro::Task<> _loadChecklist(QPointer<DesktopWorkspace> self);
    void _startTimers();
    void _refreshSession();
    void _storeUsersCount(int count);
    void _pushScreen(QWidget *screen);

    // Layout: each panel lives in a slot of its own, so that a reading that arrives late replaces
    // only its panel (and a panel the tour points at stays where it is).
    void _buildFrame();
    void _rebuild();
    void _showPlaceholders();
    void _rebuildHero();
    void _rebuildFedWatch();
    static void _fill(QWidget *slot, QWidget *content);

    // Panels (workspace_market_panels.cpp).
    QWidget *_heroStrip();
    QWidget *_buildEventChip(const UpcomingSessionEvent &event);
    QWidget *_verticalDivider();
    PanelWidget *_marketBriefPanel();
    PanelWidget *_calendarPanel();
    QWidget *_macroRow(const MacroEvent &event, const QDateTime &now);
    QWidget *_panelBadge(int count);
    QWidget *_viewAllCta(int count);
    PanelWidget *_fgPanel();
    QWidget *_fgContent(const FearGreedIndex &reading);
    QWidget *_fgMini(const QString &label, int value);
    PanelWidget *_newsroomPanel();
    QWidget *_newsRow(const NewsEvent &item);
    void _openNewsroomDialog();
    PanelWidget *_fedWatchPanel();
    QWidget *_fedProbRow(const TargetRateProbability &bucket, bool highlighted);
    QWidget *_fedActionChip(const QString &label, double probability, const QColor &colour);
    PanelWidget *_analysisPanel();
    QWidget *_analysisCard(const TraderAnalysis &analysis);
    QWidget *_emptyState(const QString &text, bool ownPadding = false);
    // The member's panels and the calculator (workspace_personal_panels.cpp).
    bool _signedIn() const;
    void _rebuildPersonal();
    PanelWidget *_performancePanel();
    QWidget *_deskStatRow(const QString &icon, const QString &label, int value, const QString &unit,
                          const LevelConfig::Table &table, const QColor &accent);
    PanelWidget *_checklistPanel();
    QStringList _checklistLabels() const;
    void _toggleChecklistItem(const QString &key);
    PanelWidget *_journalPanel();
    QWidget *_journalToday();
    QWidget *_journalOverall();
    QWidget *_journalStatRow(const QString &label, const QString &value, const QColor &colour);
    QWidget *_journalMiniStat(const QString &value, const QString &label, const QColor &colour);
    PanelWidget *_positionCalcPanel();
    QWidget *_calcField(QString State::*input, const QString &hint, const QString &suffix, const QString &name);
    void _runCalc();

    SelectView _selectView;
    State _state;
    QString _loadedLanguage;
    bool _started = false;
    // Whose ticks the checklist shows: the signed-in account, or none for a visitor.
    std::optional<QString> _checklistAccount;
    std::optional<QString> currentAccount() const;
    std::unique_ptr<QTimer> _usersCountTimer;
    std::unique_ptr<QTimer> _sessionTimer;

    QWidget *_content = nullptr;
    ServerUnreachableNotice *_unreachable = nullptr;
    bool _reloading = false;
    QWidget *_heroSlot = nullptr;
    QWidget *_calendarSlot = nullptr;
    QWidget *_fearGreedSlot = nullptr;
    QWidget *_newsroomSlot = nullptr;
    QWidget *_analysisSlot = nullptr;
    QWidget *_briefSlot = nullptr;
    QWidget *_performanceSlot = nullptr;
    QWidget *_fedWatchSlot = nullptr;
    QStringList _heroEventKinds; // the opens and closes the hero strip counts down to, in order
    QWidget *_checklistSlot = nullptr;
    QWidget *_journalSlot = nullptr;
    QWidget *_calculatorSlot = nullptr;
};
