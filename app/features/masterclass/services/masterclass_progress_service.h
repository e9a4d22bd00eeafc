#pragma once

#include "features/masterclass/models/lesson_progress.h"
#include "features/masterclass/models/module_progress.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

struct MasterclassModule;

// Both sides of a synchronisation and its result: the lesson maps are flat (a lesson's record is
// found by its id alone) and keyed by lesson id.
struct MasterclassSnapshot {
    QList<std::pair<QString, QJsonObject>> lessonsProgress; // in merge order
    QMap<QString, QString> notes;
    QMap<QString, QJsonArray> homework;
    std::optional<QString> lastViewedModuleId;
    std::optional<QString> lastViewedLessonId;

    const QJsonObject *lesson(const QString &lessonId) const;
    QJsonObject lessonsObject() const;
};

// The member's masterclass progress, notes and homework ticks, kept in the preferences store under
// "masterclass:" keys and merged with one back-end row per member (masterclass_progress_sync.cpp).
//
// Every change marks the store as waiting for synchronisation and starts one 2 s later when a
// member is signed in. The store belongs to one member at a time ("masterclass:owner"): any
// operation or synchronisation for another signed-in member first clears every "masterclass:" key,
// so one member's notes are never shown to another nor reach another's row. Signing out first
// pushes changes still waiting (briefly), then clears the store; a signed-out read of a store that
// still names a member clears it too.
class MasterclassProgressService final {
public:
    static QCoro::Task<ModuleProgress> getModuleProgress(QString moduleId);
    static QCoro::Task<> saveModuleProgress(ModuleProgress progress);
    static QCoro::Task<std::optional<LessonProgress>> getLessonProgress(QString moduleId, QString lessonId);
    static QCoro::Task<> markLessonCompleted(QString moduleId, QString lessonId);
    static QCoro::Task<> saveQuizResult(QString moduleId, QString lessonId, int score, bool passed);
    static QCoro::Task<> updateLastViewed(QString moduleId, QString lessonId);
    static QCoro::Task<> saveLessonNotes(QString lessonId, QString notes);
    static QCoro::Task<std::optional<QString>> getLessonNotes(QString lessonId);
    static QCoro::Task<> toggleHomeworkTask(QString lessonId, int taskIndex, bool completed);
    static QCoro::Task<QList<bool>> getHomeworkStatus(QString lessonId, int taskCount);
    // Over the given modules, counting only records of lessons each module holds.
    static QCoro::Task<int> getCompletedLessonsCount(QList<const MasterclassModule *> modules);
    static QCoro::Task<double> getOverallProgress(QList<const MasterclassModule *> modules);
    static QCoro::Task<bool> hasPendingSync();

    // Synchronisation. Neither fails: callers tell the outcome by hasPendingSync().
    static QCoro::Task<> initializeSync();
    static QCoro::Task<> syncWithCloud();
    static bool isSyncing() { return _isSyncing; }

    // The delay between a change and its synchronisation; tests change it.
    static inline int syncDelayMs = 2000;
    // Drops the attempts that changes have scheduled and not yet started (tests end with it).
    static void cancelScheduledSyncs();

    // The steps of a synchronisation, open to tests.
    static std::optional<QString> _currentUserId();
    static QCoro::Task<MasterclassSnapshot> _fetchFromCloud(QString userId);
    // The back-end row as a snapshot. A map column that is not an object reads as empty; a lesson,
    // note or homework value of the wrong shape is skipped with a log line.
    static MasterclassSnapshot snapshotFromRow(const QJsonObject &row);
    static MasterclassSnapshot _getAllLocalData();
    static MasterclassSnapshot _mergeProgress(const MasterclassSnapshot &local, const MasterclassSnapshot &cloud);
    // Throws std::runtime_error when the store refuses a write.
    static void _saveAllLocalData(const MasterclassSnapshot &snapshot);
    static QCoro::Task<> _pushToCloud(QString userId, MasterclassSnapshot snapshot);
    // The id of the course's module that holds the lesson, else "unknown".
    static QString _extractModuleId(const QString &lessonId);

    // Clears the store when it holds another member's progress, then marks it as `userId`'s.
    static void claimFor(const QString &userId);
    // Clears the store when it belongs to a member (nobody is signed in any more).
    static void releaseOwned();
    // Called by the sign-out while the session still holds: a last push of waiting changes, bounded
    // by `pushLimitMs`, then every "masterclass:" key removed.
    static QCoro::Task<> clearAtSignOut(int pushLimitMs = 3000);

private:
    static QCoro::Task<> changeLesson(QString moduleId, QString lessonId, LessonProgress::Changes changes);
    static void _markPendingSync();
    static void _trySyncInBackground();
    // One round; answers whether local changes arrived while it ran.
    static QCoro::Task<bool> syncOnce(QString userId);

    static inline bool _isSyncing = false;
    static inline quint64 _changeCount = 0;
};
