#include "features/masterclass/services/masterclass_progress_service.h"

#include "features/masterclass/services/masterclass_progress_keys.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/log.h"
#include "core/preferences.h"
#include "features/masterclass/models/masterclass_models.h"

#include <QJsonDocument>
#include <QTimer>

#include <memory>
#include <stdexcept>

using namespace masterclass_keys;

namespace {

void logProgress(const QString &message) {
    Log::print(QStringLiteral("[MasterclassProgress] ") + message);
}

QString compact(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString compact(const QJsonArray &array) {
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

ModuleProgress readModule(const QString &moduleId) {
    const auto text = Preferences::instance().getString(kProgressPrefix + moduleId);
    if (!text)
        return ModuleProgress{moduleId, {}};
    try {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            throw std::invalid_argument(error.errorString().toStdString());
        if (!document.isObject())
            throw std::invalid_argument("the module's progress is not an object");
        return ModuleProgress::fromJson(document.object());
    } catch (const std::exception &e) {
        logProgress(QStringLiteral("Error parsing progress: ") + QString::fromUtf8(e.what()));
        return ModuleProgress{moduleId, {}};
    }
}

// The stored ticks as booleans; none when the text is not an array of booleans.
std::optional<QList<bool>> readTicks(const QString &lessonId) {
    const auto text = Preferences::instance().getString(kHomeworkPrefix + lessonId);
    if (!text)
        return QList<bool>{};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isArray())
        return std::nullopt;
    QList<bool> ticks;
    for (const QJsonValue &value : document.array()) {
        if (!value.isBool())
            return std::nullopt;
        ticks.append(value.toBool());
    }
    return ticks;
}

// The parent of the scheduled attempts, so that they can be dropped together.
std::unique_ptr<QObject> &scheduler() {
    static std::unique_ptr<QObject> object;
    return object;
}

} // namespace

// Reads claim too: a member must not be shown the notes of the one who used the device before,
// nor a visitor those of the member who signed out; a read changes nothing else.
bool MasterclassProgressService::readable() {
    if (const auto user = _currentUserId()) {
        claimFor(*user);
        return true;
    }
    return !Preferences::instance().contains(kOwner);
}

void MasterclassProgressService::claimForChange() {
    if (const auto user = _currentUserId())
        claimFor(*user);
    else if (const auto owner = Preferences::instance().getString(kOwner))
        setAside(*owner);
}

QCoro::Task<ModuleProgress> MasterclassProgressService::getModuleProgress(QString moduleId) {
    if (!readable())
        co_return ModuleProgress{moduleId, {}};
    co_return readModule(moduleId);
}

QCoro::Task<> MasterclassProgressService::saveModuleProgress(ModuleProgress progress) {
    claimForChange();
    const QString key = kProgressPrefix + progress.moduleId;
    requireWritten(Preferences::instance().setString(key, compact(progress.toJson())), key);
    logProgress(QStringLiteral("Saved progress for module: ") + progress.moduleId);
    _markPendingSync();
    co_return;
}

QCoro::Task<std::optional<LessonProgress>> MasterclassProgressService::getLessonProgress(QString moduleId,
                                                                                         QString lessonId) {
    if (!readable())
        co_return std::nullopt;
    const ModuleProgress progress = readModule(moduleId);
    const auto found = progress.lessonsProgress.constFind(lessonId);
    if (found == progress.lessonsProgress.constEnd())
        co_return std::nullopt;
    co_return *found;
}

QCoro::Task<> MasterclassProgressService::changeLesson(QString moduleId, QString lessonId,
                                                       LessonProgress::Changes changes) {
    // Claimed before the read, so that another member's record is never the base of the change.
    claimForChange();
    ModuleProgress progress = readModule(moduleId);
    const LessonProgress current = progress.lessonsProgress.value(lessonId, LessonProgress{lessonId});
    progress.lessonsProgress.insert(lessonId, current.copyWith(changes));
    co_await saveModuleProgress(std::move(progress));
}

QCoro::Task<> MasterclassProgressService::markLessonCompleted(QString moduleId, QString lessonId) {
    // Every completion moves the time to the latest one.
    co_await changeLesson(std::move(moduleId), std::move(lessonId),
                          LessonProgress::Changes{.isCompleted = true, .completedAt = Clock::now().toLocalTime()});
}

QCoro::Task<> MasterclassProgressService::saveQuizResult(QString moduleId, QString lessonId, int score, bool passed) {
    co_await changeLesson(std::move(moduleId), std::move(lessonId),
                          LessonProgress::Changes{.quizPassed = passed, .quizScore = score});
}

QCoro::Task<> MasterclassProgressService::updateLastViewed(QString moduleId, QString lessonId) {
    co_await changeLesson(moduleId, lessonId, {});
    const QJsonObject lastViewed{
        {"moduleId", moduleId}, {"lessonId", lessonId}, {"timestamp", LessonProgress::nowText()}};
    requireWritten(Preferences::instance().setString(kLastViewed, compact(lastViewed)), kLastViewed);
}

QCoro::Task<> MasterclassProgressService::saveLessonNotes(QString lessonId, QString notes) {
    claimForChange();
    Preferences &prefs = Preferences::instance();
    const QString key = kNotesPrefix + lessonId;
    if (!notes.trimmed().isEmpty())
        requireWritten(prefs.setString(key, notes), key);
    else if (prefs.contains(key))
        requireWritten(prefs.remove(key), key);
    // The time of the edit travels with the note, so that emptying it outweighs an older copy.
    const QString edited = kNoteEditedPrefix + lessonId;
    requireWritten(prefs.setString(edited, Clock::now().toUTC().toString(Qt::ISODateWithMs)), edited);
    logProgress(QStringLiteral("Saved notes for lesson: ") + lessonId);
    _markPendingSync();
    co_return;
}

QCoro::Task<std::optional<QString>> MasterclassProgressService::getLessonNotes(QString lessonId) {
    if (!readable())
        co_return std::nullopt;
    co_return Preferences::instance().getString(kNotesPrefix + lessonId);
}

QCoro::Task<> MasterclassProgressService::toggleHomeworkTask(QString lessonId, int taskIndex, bool completed) {
    if (taskIndex < 0)
        throw std::invalid_argument("a homework task index cannot be negative");
    claimForChange();
    QList<bool> ticks = readTicks(lessonId).value_or(QList<bool>{});
    while (ticks.size() <= taskIndex)
        ticks.append(false);
    ticks[taskIndex] = completed;
    QJsonArray array;
    for (bool tick : ticks)
        array.append(tick);
    const QString key = kHomeworkPrefix + lessonId;
    requireWritten(Preferences::instance().setString(key, compact(array)), key);
    logProgress(QStringLiteral("Updated homework task ") + QString::number(taskIndex) +
                QStringLiteral(" for lesson: ") + lessonId);
    _markPendingSync();
    co_return;
}

QCoro::Task<QList<bool>> MasterclassProgressService::getHomeworkStatus(QString lessonId, int taskCount) {
    QList<bool> ticks = readable() ? readTicks(lessonId).value_or(QList<bool>{}) : QList<bool>{};
    const int count = std::max(taskCount, 0);
    ticks.resize(std::min<qsizetype>(ticks.size(), count));
    while (ticks.size() < count)
        ticks.append(false);
    co_return ticks;
}

QCoro::Task<int> MasterclassProgressService::getCompletedLessonsCount(QList<const MasterclassModule *> modules) {
    if (!readable())
        co_return 0;
    int completed = 0;
    for (const MasterclassModule *module : modules)
        completed += readModule(module->id).completedLessonsIn(*module);
    co_return completed;
}

QCoro::Task<double> MasterclassProgressService::getOverallProgress(QList<const MasterclassModule *> modules) {
    if (!readable())
        co_return 0.0;
    int completed = 0;
    int total = 0;
    for (const MasterclassModule *module : modules) {
        completed += readModule(module->id).completedLessonsIn(*module);
        total += int(module->lessons.size());
    }
    co_return total == 0 ? 0.0 : double(completed) / double(total);
}

QCoro::Task<bool> MasterclassProgressService::hasPendingSync() {
    if (!readable())
        co_return false;
    co_return Preferences::instance().getBool(kPendingSync).value_or(false);
}

QList<RefusedProgressRecord> MasterclassProgressService::refusedRecords() {
    QList<RefusedProgressRecord> records;
    if (!readable())
        return records;
    const QJsonArray stored =
        QJsonDocument::fromJson(Preferences::instance().getString(kRefused).value_or(QString()).toUtf8()).array();
    for (const QJsonValue &value : stored) {
        const QJsonObject record = value.toObject();
        records.append(
            {record.value("part").toString(), record.value("lessonId").toString(), record.value("reason").toString()});
    }
    return records;
}

void MasterclassProgressService::_markPendingSync() {
    ++_changeCount;
    requireWritten(Preferences::instance().setBool(kPendingSync, true), kPendingSync);
    _trySyncInBackground();
}

void MasterclassProgressService::_trySyncInBackground() {
    // Every change schedules its own attempt; one that finds a synchronisation running ends at once.
    if (!scheduler())
        scheduler() = std::make_unique<QObject>();
    QTimer::singleShot(syncDelayMs, scheduler().get(), [] {
        if (_currentUserId())
            runDetached(syncWithCloud());
    });
}

void MasterclassProgressService::cancelScheduledSyncs() {
    scheduler().reset();
}
