#pragma once

#include "features/quiz/data/models/quiz_leaderboard_entry.h"
#include "services/course_progress_service.h"
#include "toolkit/navigator.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DeferredRebuild;
class NeonProgressBar;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class QVariantAnimation;
class QuizRepository;
namespace supabase {
class RealtimeChannel;
}

// The education hub of the shell's education view: a header with the member's overall video-course
// progress, the quiz, training and course sections, and beside them the live top-five quiz
// leaderboard. The leaderboard follows the answers table's change feed (a change forces a read past
// the local cache) and a periodic refresh (which may answer from it); the progress and the quiz
// counts are read again whenever a screen pushed above the hub is closed.
//
// Every load replaces only its own part of the state and redraws the hub (a rebuild of the sections,
// never inside painting); none touches the hub once it is gone.
class EdukacjaScreen final : public QWidget, public RouteAware {
    Q_OBJECT
public:
    // A course of the global progress: its collection and its fixed episode total.
    struct CourseMeta {
        QString collectionId;
        int episodes;
    };
    static const QList<CourseMeta> &courseTable();
    static const QStringList &quizCategories();

    static constexpr int gridBreakpoint = 600;
    static constexpr int sideColumnWidth = 320;
    static constexpr int progressAnimationMs = 1500;
    static constexpr int glowAnimationMs = 200;
    // The periodic leaderboard refresh; tests shorten it.
    static inline int leaderboardRefreshMs = 15000;

    // Whether the signed-in member has a community nickname; false on any failure. Tests replace
    // it (an empty function restores the profiles' own check).
    using ProfileCheck = std::function<QCoro::Task<bool>()>;
    static void setProfileCheckForTesting(ProfileCheck check);

    explicit EdukacjaScreen(QWidget *parent = nullptr);
    ~EdukacjaScreen() override;

    // Two columns only when the grid is wider than the breakpoint.
    static int gridColumns(int gridWidth);
    // The quiz card's bar: answered / total clamped to 0..1 (answers to deleted questions can
    // outnumber the questions), 0 without questions.
    static double quizFill(int answered, int total);
    // watched / in all × 100 rounded, 0 while in all is 0.
    static int percentOf(int watched, int inAll);
    // "🥇", "🥈", "🥉" for the first three ranks, else the rank's digits.
    static QString rankMark(int rank);
    // The nickname, else the first 8 characters of the member id (a shorter id whole).
    static QString displayName(const QuizLeaderboardEntry &entry);

    bool isProgressLoading() const { return _progressLoading; }
    bool isLeaderboardLoading() const { return _leaderboardLoading; }
    // The last read of the hub's figures got no answer: what was shown stays, and the hub says so.
    bool isUnreachable() const { return _unreachable; }
    int episodesWatched() const { return _episodesWatched; }
    int episodesInAll() const { return _episodesInAll; }
    int completedCourses() const { return _completedCourses; }
    CourseProgress courseProgress(const QString &collectionId) const;
    int quizAnswered(const QString &category) const { return _quizAnswered.value(category); }
    int quizTotal(const QString &category) const { return _quizTotals.value(category); }
    const QList<QuizLeaderboardEntry> &leaderboard() const { return _leaderboard; }
    bool hasRealtimeChannel() const { return !_channel.isNull(); }
    bool isRefreshTimerActive() const { return _refreshTimer.isActive(); }
    // How many progress refreshes (after the first load) have ended.
    int progressRefreshes() const { return _progressRefreshes; }

    void didPopNext() override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Loading.
    void start();
    QCoro::Task<> _loadProgress();
    QCoro::Task<> _loadPerCourseProgress();
    QCoro::Task<> _recomputeGlobalProgress();
    QCoro::Task<> _loadQuizProgress();
    QCoro::Task<> _loadQuizTotalQuestions();
    QCoro::Task<> _loadQuizLeaderboard(bool forceRefresh);
    QCoro::Task<> _refreshEducationProgress();
    static QCoro::Task<int> _getWatchedCount(QString collectionId);
    QCoro::Task<> _getUserTotalPoints(QString memberId, QPointer<QLabel> label);
    void _setupRealtimeLeaderboard();
    void _startLeaderboardRefreshTimer();
    void _reloadLeaderboardForChange();
    QCoro::Task<> _runChangeReloads();
    void _noteAnswer(bool answered);
    void _readAgain();

    // User actions.
    QCoro::Task<> _onCourseTap(QString key);
    QCoro::Task<> _openQuiz(QString category);
    QCoro::Task<> _showNicknameDialog();
    void openTraining(bool pattern);
    void openGate();
    bool signedIn() const;
    QString memberId() const;

    // Building.
    void rebuild();
    void buildHeader();
    void buildMain();
    void buildSide();
    QWidget *buildQuizSection(QWidget *parent);
    QWidget *buildTrainingSection(QWidget *parent);
    QWidget *buildCoursesSection(QWidget *parent);
    QWidget *buildMasterclassCard(QWidget *parent);
    QWidget *buildGlobalProgressCard(QWidget *parent);
    QWidget *buildComingSoon(QWidget *parent);
    QWidget *buildLeaderboardRow(const QuizLeaderboardEntry &entry, bool own, QWidget *parent);
    void applyProgressAnimation();
    void applyGlow();

    QHash<QString, CourseProgress> _perCourse;
    int _completedCourses = 0;
    int _episodesWatched = 0;
    int _episodesInAll = 0;
    bool _progressLoading = true;
    QList<QuizLeaderboardEntry> _leaderboard;
    bool _leaderboardLoading = true;
    bool _unreachable = false;
    QHash<QString, int> _quizAnswered;
    QHash<QString, int> _quizTotals;
    std::unique_ptr<QuizRepository> _quizRepository;
    QPointer<supabase::RealtimeChannel> _channel;
    bool _changeReloadRunning = false;
    bool _changeReloadAgain = false;
    QTimer _refreshTimer;
    QVariantAnimation *_progressAnimation;
    QVariantAnimation *_glowAnimation;
    bool _glowReturning = false;
    bool _started = false;
    bool _subscribedToRoutes = false;
    bool _listeningToAuth = false;
    int _progressRefreshes = 0;
    std::unique_ptr<DeferredRebuild> _rebuild;
    std::unique_ptr<DeferredRebuild> _rebuildSide;

    QWidget *_header;
    QStackedLayout *_body;
    QWidget *_mainPage;
    QWidget *_sidePage;
    QList<QPointer<QWidget>> _glowCards;
    QPointer<QLabel> _animatedPercent;
    QPointer<NeonProgressBar> _globalBar;
};
