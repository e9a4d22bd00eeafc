#pragma once

#include "features/quiz/data/models/quiz_leaderboard_entry.h"
#include "services/course_progress_service.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QuizRepository;
namespace supabase {
class RealtimeChannel;
}

// What the education hub shows, read from the back end and the local course progress: the
// member's course progress and its global sum, the quiz answered counts and question totals, and
// the top-five leaderboard, which follows the answers' and standings' change feeds and a periodic
// refresh. A read that gets no answer keeps what was read before and marks the hub unreachable;
// the server answering again reads once more.
//
// Every load replaces only its own part and then says what changed; none touches the data once it
// is gone.
class EdukacjaData final : public QObject {
    Q_OBJECT
public:
    // Whether the signed-in member has a community nickname. Tests replace it (an empty function
    // restores the profiles' own check).
    using ProfileCheck = std::function<QCoro::Task<bool>()>;
    static void setProfileCheckForTesting(ProfileCheck check);
    // The check; false on any failure.
    static QCoro::Task<bool> hasNickname();

    // The hub's log line: the emoji, the hub's tag and the text.
    static void log(const char *emoji, const QString &text);

    // `memberId` answers the signed-in member's id (empty for none) when a load starts.
    explicit EdukacjaData(std::function<QString()> memberId, QObject *parent = nullptr);
    ~EdukacjaData() override;

    // The first loads side by side, then the change feed and the periodic refresh.
    void start(int leaderboardRefreshMs);
    // Back on the hub: the figures again, and the leaderboard (which may answer from the cache).
    void reloadOnReturn();
    // After the server did not answer: everything again, the leaderboard past the cache.
    void readAgain();
    // The course progress and the quiz figures again.
    QCoro::Task<> refreshEducationProgress();
    QCoro::Task<> loadQuizProgress();
    // The member's total points; none when the server gave no answer.
    QCoro::Task<std::optional<int>> userTotalPoints(QString memberId);

    bool isProgressLoading() const { return _progressLoading; }
    bool isLeaderboardLoading() const { return _leaderboardLoading; }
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
    int progressRefreshes() const { return _progressRefreshes; }

Q_SIGNALS:
    // The first progress load ended.
    void progressLoaded();
    // Anything the hub shows changed.
    void changed();
    // Only the leaderboard changed.
    void leaderboardChanged();

private:
    QCoro::Task<> _loadProgress();
    QCoro::Task<> _loadPerCourseProgress();
    QCoro::Task<> _recomputeGlobalProgress();
    QCoro::Task<> _loadQuizTotalQuestions();
    QCoro::Task<> _loadQuizLeaderboard(bool forceRefresh);
    static QCoro::Task<int> _getWatchedCount(QString collectionId);
    void _setupRealtimeLeaderboard();
    void _startLeaderboardRefreshTimer(int intervalMs);
    void _reloadLeaderboardForChange();
    QCoro::Task<> _runChangeReloads();
    void _noteAnswer(bool answered);

    std::function<QString()> _memberId;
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
    int _progressRefreshes = 0;
};
