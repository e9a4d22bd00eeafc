#pragma once

#include "features/quiz/data/models/quiz_leaderboard_entry.h"
#include "screens/edukacja_data.h"
#include "screens/edukacja_rules.h"
#include "services/course_progress_service.h"
#include "toolkit/navigator.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <utility>

class DeferredRebuild;
class NeonProgressBar;
class QLabel;
class QStackedLayout;
class QVariantAnimation;

// The education hub of the shell's education view: a header with the member's overall video-course
// progress, the quiz, training and course sections, and beside them the live top-five quiz
// leaderboard. What it shows comes from its data (EdukacjaData: the loads, the change feed and the
// periodic refresh), what is shown when from its rules (edukacja_rules), and the cards and pieces
// from edukacja_cards and edukacja_parts; the screen builds the sections and answers taps. The progress and the
// quiz counts are read again whenever a screen pushed above the hub is closed.
//
// A change of the figures redraws the hub (a rebuild of the sections, never inside painting); a
// change of the leaderboard alone redraws its column.
class EdukacjaScreen final : public QWidget, public RouteAware {
    Q_OBJECT
public:
    using CourseMeta = edukacja_rules::CourseMeta;
    static const QList<CourseMeta> &courseTable() { return edukacja_rules::courseTable(); }
    static const QStringList &quizCategories() { return edukacja_rules::quizCategories(); }

    static constexpr int gridBreakpoint = edukacja_rules::gridBreakpoint;
    static constexpr int sideColumnWidth = 320;
    static constexpr int progressAnimationMs = 1500;
    static constexpr int glowAnimationMs = 200;
    // The periodic leaderboard refresh; tests shorten it.
    static inline int leaderboardRefreshMs = 15000;

    // Whether the signed-in member has a community nickname; false on any failure. Tests replace
    // it (an empty function restores the profiles' own check).
    using ProfileCheck = EdukacjaData::ProfileCheck;
    static void setProfileCheckForTesting(ProfileCheck check) {
        EdukacjaData::setProfileCheckForTesting(std::move(check));
    }

    explicit EdukacjaScreen(QWidget *parent = nullptr);
    ~EdukacjaScreen() override;

    // The figures' rules (edukacja_rules has them all).
    static int gridColumns(int gridWidth) { return edukacja_rules::gridColumns(gridWidth); }
    static double quizFill(int answered, int total) { return edukacja_rules::quizFill(answered, total); }
    static int percentOf(int watched, int inAll) { return edukacja_rules::percentOf(watched, inAll); }
    static QString rankMark(int rank) { return edukacja_rules::rankMark(rank); }
    static QString displayName(const QuizLeaderboardEntry &entry) { return edukacja_rules::displayName(entry); }

    bool isProgressLoading() const { return _data->isProgressLoading(); }
    bool isLeaderboardLoading() const { return _data->isLeaderboardLoading(); }
    // The last read of the hub's figures got no answer: what was shown stays, and the hub says so.
    bool isUnreachable() const { return _data->isUnreachable(); }
    int episodesWatched() const { return _data->episodesWatched(); }
    int episodesInAll() const { return _data->episodesInAll(); }
    int completedCourses() const { return _data->completedCourses(); }
    CourseProgress courseProgress(const QString &collectionId) const { return _data->courseProgress(collectionId); }
    int quizAnswered(const QString &category) const { return _data->quizAnswered(category); }
    int quizTotal(const QString &category) const { return _data->quizTotal(category); }
    const QList<QuizLeaderboardEntry> &leaderboard() const { return _data->leaderboard(); }
    bool hasRealtimeChannel() const { return _data->hasRealtimeChannel(); }
    bool isRefreshTimerActive() const { return _data->isRefreshTimerActive(); }
    // How many progress refreshes (after the first load) have ended.
    int progressRefreshes() const { return _data->progressRefreshes(); }

    void didPopNext() override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // User actions.
    QCoro::Task<> _onCourseTap(QString key);
    QCoro::Task<> _openQuiz(QString category);
    QCoro::Task<> _showNicknameDialog();
    QCoro::Task<> _showUserTotalPoints(QString memberId, QPointer<QLabel> label);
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
    void applyProgressAnimation();
    void applyGlow();

    QVariantAnimation *_progressAnimation;
    QVariantAnimation *_glowAnimation;
    bool _glowReturning = false;
    bool _started = false;
    bool _subscribedToRoutes = false;
    bool _listeningToAuth = false;
    std::unique_ptr<DeferredRebuild> _rebuild;
    std::unique_ptr<DeferredRebuild> _rebuildSide;
    // Last: it goes first, before the rebuilds it asks for.
    std::unique_ptr<EdukacjaData> _data;

    QWidget *_header;
    QStackedLayout *_body;
    QWidget *_mainPage;
    QWidget *_sidePage;
    QList<QPointer<QWidget>> _glowCards;
    QPointer<QLabel> _animatedPercent;
    QPointer<NeonProgressBar> _globalBar;
};
