#include "screens/edukacja_data.h"

#include "core/detached.h"
#include "core/error_text.h"
#include "core/log.h"
#include "features/quiz/data/repositories/quiz_repository.h"
#include "features/social/profiles_repository.h"
#include "screens/edukacja_rules.h"
#include "supabase/reachability.h"
#include "supabase/realtime_channel.h"
#include "supabase/supabase_client.h"

#include <algorithm>
#include <utility>

using edukacja_rules::courseTable;
using edukacja_rules::quizCategories;

namespace {

EdukacjaData::ProfileCheck &profileCheckReplacement() {
    static EdukacjaData::ProfileCheck check;
    return check;
}

QCoro::Task<bool> profilesCheck() {
    if (!supabase::SupabaseClient::isInitialized())
        co_return false;
    ProfilesRepository profiles(supabase::SupabaseClient::instance());
    co_return co_await profiles.isProfileComplete();
}

} // namespace

void EdukacjaData::setProfileCheckForTesting(ProfileCheck check) {
    profileCheckReplacement() = std::move(check);
}

QCoro::Task<bool> EdukacjaData::hasNickname() {
    const ProfileCheck check = profileCheckReplacement() ? profileCheckReplacement() : ProfileCheck(profilesCheck);
    try {
        co_return co_await check();
    } catch (const std::exception &e) {
        log("❌", QStringLiteral("Error checking the nickname: ") + errorText(e));
    }
    co_return false;
}

void EdukacjaData::log(const char *emoji, const QString &text) {
    Log::print(QString::fromUtf8(emoji) + QStringLiteral(" [EDU] ") + text);
}

EdukacjaData::EdukacjaData(std::function<QString()> memberId, QObject *parent)
    : QObject(parent), _memberId(std::move(memberId)) {
    if (supabase::SupabaseClient::isInitialized())
        _quizRepository = std::make_unique<QuizRepository>(supabase::SupabaseClient::instance());
    // The server answering again reads what it could not read.
    connect(&supabase::Reachability::instance(), &supabase::Reachability::changed, this, [this](bool reachable) {
        if (reachable && _unreachable)
            readAgain();
    });
}

EdukacjaData::~EdukacjaData() {
    if (_channel && supabase::SupabaseClient::isInitialized())
        runDetached(supabase::SupabaseClient::instance().removeChannel(_channel));
    _refreshTimer.stop();
}

void EdukacjaData::start(int leaderboardRefreshMs) {
    runDetached(_loadProgress());
    runDetached(_loadQuizLeaderboard(false));
    runDetached(loadQuizProgress());
    runDetached(_loadQuizTotalQuestions());
    _setupRealtimeLeaderboard();
    _startLeaderboardRefreshTimer(leaderboardRefreshMs);
}

void EdukacjaData::reloadOnReturn() {
    runDetached(refreshEducationProgress());
    runDetached(_loadQuizLeaderboard(false));
}

void EdukacjaData::readAgain() {
    runDetached(refreshEducationProgress());
    runDetached(_loadQuizLeaderboard(true));
}

CourseProgress EdukacjaData::courseProgress(const QString &collectionId) const {
    return _perCourse.value(collectionId, CourseProgress{-1, 0});
}

// ---- course progress ---------------------------------------------------------------------------

QCoro::Task<> EdukacjaData::_loadProgress() {
    const QPointer<EdukacjaData> self(this);
    co_await _loadPerCourseProgress();
    if (!self)
        co_return;
    co_await self->_recomputeGlobalProgress();
    if (!self)
        co_return;
    self->_progressLoading = false;
    Q_EMIT self->progressLoaded();
}

QCoro::Task<> EdukacjaData::_loadPerCourseProgress() {
    const QPointer<EdukacjaData> self(this);
    QHash<QString, CourseProgress> progress;
    for (const edukacja_rules::CourseMeta &course : courseTable()) {
        // Never fails: a course that cannot be read is CourseProgress(-1, 0).
        progress.insert(course.collectionId, co_await CourseProgressService::getProgress(course.collectionId));
        if (!self)
            co_return;
    }
    self->_completedCourses = edukacja_rules::completedCourses(progress);
    self->_perCourse = std::move(progress);
}

QCoro::Task<int> EdukacjaData::_getWatchedCount(QString collectionId) {
    const CourseProgress progress = co_await CourseProgressService::getProgress(collectionId);
    co_return progress.watched();
}

QCoro::Task<> EdukacjaData::_recomputeGlobalProgress() {
    const QPointer<EdukacjaData> self(this);
    QList<int> watched;
    for (const edukacja_rules::CourseMeta &course : courseTable()) {
        watched.append(co_await _getWatchedCount(course.collectionId));
        if (!self)
            co_return;
    }
    const edukacja_rules::GlobalProgress sum = edukacja_rules::globalProgress(courseTable(), watched);
    self->_episodesWatched = sum.watched;
    self->_episodesInAll = sum.inAll;
}

QCoro::Task<> EdukacjaData::refreshEducationProgress() {
    const QPointer<EdukacjaData> self(this);
    co_await _loadPerCourseProgress();
    if (!self)
        co_return;
    co_await self->_recomputeGlobalProgress();
    if (!self)
        co_return;
    co_await self->loadQuizProgress();
    if (!self)
        co_return;
    co_await self->_loadQuizTotalQuestions();
    if (!self)
        co_return;
    ++self->_progressRefreshes;
    Q_EMIT self->changed();
}

// ---- quiz figures ------------------------------------------------------------------------------

QCoro::Task<> EdukacjaData::loadQuizProgress() {
    const QPointer<EdukacjaData> self(this);
    const QString member = _memberId();
    QHash<QString, int> answered;
    if (member.isEmpty() || !_quizRepository) {
        for (const QString &category : quizCategories())
            answered.insert(category, 0);
    } else {
        // A copy: the load may outlive the hub.
        QuizRepository repository = *_quizRepository;
        const QHash<QString, int> shown = _quizAnswered;
        for (const QString &category : quizCategories()) {
            try {
                answered.insert(category, int((co_await repository.getAnsweredQuestionIds(member, category)).size()));
            } catch (const std::exception &e) {
                // a count that could not be read keeps the one shown
                answered.insert(category, shown.value(category, 0));
                log("❌", QStringLiteral("Error loading quiz progress for ") + category + QStringLiteral(": ") +
                             errorText(e));
            }
            if (!self)
                co_return;
        }
    }
    // A guest's refusal reads as nothing answered: without an answer the counts shown stay.
    const bool reached = supabase::Reachability::isReachable();
    if (edukacja_rules::replacesAnswered(reached, self->_quizAnswered.isEmpty()))
        self->_quizAnswered = std::move(answered);
    self->_noteAnswer(reached);
    Q_EMIT self->changed();
}

QCoro::Task<> EdukacjaData::_loadQuizTotalQuestions() {
    const QPointer<EdukacjaData> self(this);
    log("🔄", QStringLiteral("Loading quiz total questions..."));
    // A count that could not be read is no count of 0: the one shown before stays.
    const QHash<QString, int> shown = _quizTotals;
    QHash<QString, std::optional<int>> read;
    if (!_quizRepository) {
        for (const QString &category : quizCategories())
            log("❌", QStringLiteral("Error loading total questions for ") + category +
                         QStringLiteral(": the back-end client is not initialized"));
    } else {
        QuizRepository repository = *_quizRepository;
        for (const QString &category : quizCategories()) {
            std::optional<int> count;
            try {
                count = co_await repository.getTotalQuestionsCount(category);
            } catch (const std::exception &e) {
                log("❌", QStringLiteral("Error loading total questions for ") + category + QStringLiteral(": ") +
                             errorText(e));
            }
            if (!self)
                co_return;
            if (count)
                log("📊", QStringLiteral("Category ") + category + QStringLiteral(": ") + QString::number(*count) +
                             QStringLiteral(" questions"));
            read.insert(category, count);
        }
    }
    const bool failed = std::any_of(read.cbegin(), read.cend(), [](const std::optional<int> &c) { return !c; });
    self->_quizTotals = edukacja_rules::mergedTotals(shown, read);
    self->_noteAnswer(!failed && supabase::Reachability::isReachable());
    Q_EMIT self->changed();
}

QCoro::Task<std::optional<int>> EdukacjaData::userTotalPoints(QString member) {
    const QPointer<EdukacjaData> self(this);
    std::optional<int> points;
    try {
        if (!_quizRepository)
            throw std::logic_error("the back-end client is not initialized");
        QuizRepository repository = *_quizRepository;
        const std::optional<QuizStatistics> statistics = co_await repository.getUserStatistics(member);
        // No answer from the server is no zero points.
        points = edukacja_rules::knownPoints(statistics ? std::optional<int>(statistics->totalPoints) : std::nullopt,
                                             supabase::Reachability::isReachable());
    } catch (const std::exception &e) {
        log("❌", QStringLiteral("Error loading user total points: ") + errorText(e));
    }
    if (self && !points)
        self->_noteAnswer(false);
    co_return points;
}

// ---- leaderboard -------------------------------------------------------------------------------

QCoro::Task<> EdukacjaData::_loadQuizLeaderboard(bool forceRefresh) {
    const QPointer<EdukacjaData> self(this);
    log("🔄", QStringLiteral("Loading quiz leaderboard..."));
    try {
        if (!_quizRepository)
            throw std::logic_error("the back-end client is not initialized");
        QuizRepository repository = *_quizRepository;
        QList<QuizLeaderboardEntry> entries = co_await repository.getLeaderboardTop5(forceRefresh);
        log("📊",
            QStringLiteral("Received ") + QString::number(entries.size()) + QStringLiteral(" leaderboard entries"));
        if (!self)
            co_return;
        // A failure reads as the stored copy or nothing: without an answer the ranking shown stays.
        const bool reached = supabase::Reachability::isReachable();
        // Loads may overlap: the one that ends last decides.
        if (edukacja_rules::replacesLeaderboard(reached, !entries.isEmpty()))
            self->_leaderboard = std::move(entries);
        self->_leaderboardLoading = false;
        self->_noteAnswer(reached);
        log("✅", QStringLiteral("Leaderboard state updated: ") + QString::number(self->_leaderboard.size()) +
                     QStringLiteral(" entries"));
        Q_EMIT self->leaderboardChanged();
    } catch (const std::exception &e) {
        log("❌", QStringLiteral("Error loading quiz leaderboard: ") + errorText(e));
        if (!self)
            co_return;
        self->_leaderboardLoading = false;
        Q_EMIT self->leaderboardChanged();
    }
}

void EdukacjaData::_setupRealtimeLeaderboard() {
    log("🔄", QStringLiteral("Setting up realtime subscription for quiz leaderboard..."));
    try {
        if (!supabase::SupabaseClient::isInitialized())
            throw std::logic_error("the back-end client is not initialized");
        const QPointer<EdukacjaData> self(this);
        const auto onInsert = [self](const supabase::PostgresChangePayload &) {
            if (!self)
                return;
            log("🔄", QStringLiteral("Quiz result INSERT detected, refreshing leaderboard..."));
            runDetached(self->_loadQuizLeaderboard(true));
        };
        const auto onUpdate = [self](const supabase::PostgresChangePayload &) {
            if (!self)
                return;
            log("🔄", QStringLiteral("Quiz result UPDATE detected, refreshing leaderboard..."));
            runDetached(self->_loadQuizLeaderboard(true));
        };
        // The answers' feed carries only the member's own answers; anyone else's answer reaches the
        // hub as a change of that member's standings row.
        const auto onStandings = [self](const supabase::PostgresChangePayload &) {
            if (!self)
                return;
            log("🔄", QStringLiteral("Quiz standings change detected, refreshing leaderboard..."));
            self->_reloadLeaderboardForChange();
        };
        const QString schema = QStringLiteral("public");
        const QString table = QStringLiteral("quiz_results");
        _channel = supabase::SupabaseClient::instance().channel(QStringLiteral("quiz_leaderboard_realtime"));
        _channel->onPostgresChanges(supabase::PostgresChangeEvent::Insert, schema, table, QString(), onInsert)
            .onPostgresChanges(supabase::PostgresChangeEvent::Update, schema, table, QString(), onUpdate)
            .onPostgresChanges(supabase::PostgresChangeEvent::All, schema, QStringLiteral("quiz_member_standings"),
                               QString(), onStandings)
            .subscribe();
        log("✅", QStringLiteral("Realtime subscription for quiz leaderboard setup complete"));
    } catch (const std::exception &e) {
        log("❌", QStringLiteral("Error setting up realtime subscription: ") + errorText(e));
    }
}

void EdukacjaData::_reloadLeaderboardForChange() {
    // Every answer anywhere is a change: a burst of them costs one read running and one after it.
    if (_changeReloadRunning) {
        _changeReloadAgain = true;
        return;
    }
    _changeReloadRunning = true;
    runDetached(_runChangeReloads());
}

QCoro::Task<> EdukacjaData::_runChangeReloads() {
    const QPointer<EdukacjaData> self(this);
    do {
        self->_changeReloadAgain = false;
        co_await self->_loadQuizLeaderboard(true);
    } while (self && self->_changeReloadAgain);
    if (self)
        self->_changeReloadRunning = false;
}

void EdukacjaData::_startLeaderboardRefreshTimer(int intervalMs) {
    _refreshTimer.stop();
    _refreshTimer.disconnect(this);
    _refreshTimer.setInterval(intervalMs);
    // A member of the data: it cannot tick once the hub is gone.
    connect(&_refreshTimer, &QTimer::timeout, this, [this] {
        log("🔄", QStringLiteral("Periodic leaderboard refresh triggered"));
        runDetached(_loadQuizLeaderboard(false));
    });
    _refreshTimer.start();
}

void EdukacjaData::_noteAnswer(bool answered) {
    if (_unreachable == !answered)
        return;
    _unreachable = !answered;
    Q_EMIT changed();
}
