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
    // When each note was last edited (UTC ISO-8601); a lesson here without a note was emptied.
    QMap<QString, QString> noteEditedAt;
    QMap<QString, QJsonArray> homework;
    std::optional<QString> lastViewedModuleId;
    std::optional<QString> lastViewedLessonId;

    const QJsonObject *lesson(const QString &lessonId) const;
    QJsonObject lessonsObject() const;
};

// A record of a push that the server did not take; the rest of the push is stored.
struct RefusedProgressRecord {
    QString part; // "lessons_progress", "notes", "homework" or "last_viewed"
    QString lessonId;
    QString reason;
    friend bool operator==(const RefusedProgressRecord &, const RefusedProgressRecord &) = default;
};

// The member's masterclass progress, notes and homework ticks, kept in the preferences store under
// "masterclass:" keys and merged with one back-end row per member (masterclass_progress_sync.cpp).
//
// Every change marks the store as waiting for synchronisation and starts one 2 s later when a
// member is signed in. The store belongs to one member at a time ("masterclass:owner"): any
// operation or synchronisation for another signed-in member first sets the store aside, so one
// member's notes are never shown to another nor reach another's row. Setting aside keeps what the
// server may not hold yet (a pending change, a refused record) under the owner's id until their
// next sign-in brings it back; a store that is all on the server is removed. Signing out first
// pushes changes still waiting (briefly), then sets the store aside. With nobody signed in, a
// member's store reads as empty and is left as it is; a write sets it aside first.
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
    // What the server refused at the last push, of the store that may be read now.
    static QList<RefusedProgressRecord> refusedRecords();
    // The longest note the server stores; the notes box stops there.
    static constexpr int kMaxNoteLength = 20000;

    // Synchronisation. Neither fails: callers tell the outcome by hasPendingSync().
    static QCoro::Task<> initializeSync();
    static QCoro::Task<> syncWithCloud();
    static bool isSyncing();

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
    // The records the server refused; the others are stored.
    static QCoro::Task<QList<RefusedProgressRecord>> _pushToCloud(QString userId, MasterclassSnapshot snapshot);
    // The id of the course's module that holds the lesson, else "unknown".
    static QString _extractModuleId(const QString &lessonId);

    // Sets the store aside when it holds another member's progress, brings back what was kept for
    // `userId`, and marks the store as theirs.
    static void claimFor(const QString &userId);
    // Called by the sign-out while the session still holds: a last push of waiting changes, bounded
    // by `pushLimitMs`, then the store set aside (what the server may not hold is kept for the
    // member, the rest removed).
    static QCoro::Task<> clearAtSignOut(int pushLimitMs = 3000);

private:
    static QCoro::Task<> changeLesson(QString moduleId, QString lessonId, LessonProgress::Changes changes);
    static void _markPendingSync();
    static void _trySyncInBackground();
    // One round for the store as `generation` found it; answers whether local changes arrived
    // while it ran.
    static QCoro::Task<bool> syncOnce(QString userId, quint64 generation);
    // Leaves the store of `owner`: kept under their id when the server may not hold all of it.
    static void setAside(const QString &owner);
    static void restoreKept(const QString &userId);
    // Whether the member and the store a synchronisation started with are still the current ones.
    static bool stillCurrent(const QString &userId, quint64 generation);
    // The store may be read now: it is the signed-in member's (claimed here) or nobody's.
    static bool readable();
    // Before a change: the signed-in member's store, or a visitor's with any member's set aside.
    static void claimForChange();

    // Synchronisations running, by the store generation each started with: one that ran for a
    // member who has left does not hold up the next member's.
    static inline QList<quint64> _running;
    static inline quint64 _changeCount = 0;
    // Moves on whenever the store changes hands.
    static inline quint64 _storeGeneration = 0;
};
