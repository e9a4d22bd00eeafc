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

// Reads claim too: a member must not be shown the notes of the one who used the device before,
// nor a visitor those of the member who signed out.
void signedInClaim() {
    if (const auto user = MasterclassProgressService::_currentUserId())
        MasterclassProgressService::claimFor(*user);
    else
        MasterclassProgressService::releaseOwned();
}

} // namespace

QCoro::Task<ModuleProgress> MasterclassProgressService::getModuleProgress(QString moduleId) {
    signedInClaim();
    co_return readModule(moduleId);
}

QCoro::Task<> MasterclassProgressService::saveModuleProgress(ModuleProgress progress) {
    signedInClaim();
    const QString key = kProgressPrefix + progress.moduleId;
    requireWritten(Preferences::instance().setString(key, compact(progress.toJson())), key);
    logProgress(QStringLiteral("Saved progress for module: ") + progress.moduleId);
    _markPendingSync();
    co_return;
}

QCoro::Task<std::optional<LessonProgress>> MasterclassProgressService::getLessonProgress(QString moduleId,
                                                                                         QString lessonId) {
    signedInClaim();
    const ModuleProgress progress = readModule(moduleId);
    const auto found = progress.lessonsProgress.constFind(lessonId);
    if (found == progress.lessonsProgress.constEnd())
        co_return std::nullopt;
    co_return *found;
}

QCoro::Task<> MasterclassProgressService::changeLesson(QString moduleId, QString lessonId,
                                                       LessonProgress::Changes changes) {
    // Claimed before the read, so that another member's record is never the base of the change.
    signedInClaim();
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
    signedInClaim();
    const QString key = kNotesPrefix + lessonId;
    if (!notes.trimmed().isEmpty())
        requireWritten(Preferences::instance().setString(key, notes), key);
    else if (Preferences::instance().contains(key))
        requireWritten(Preferences::instance().remove(key), key);
    logProgress(QStringLiteral("Saved notes for lesson: ") + lessonId);
    _markPendingSync();
    co_return;
}

QCoro::Task<std::optional<QString>> MasterclassProgressService::getLessonNotes(QString lessonId) {
    signedInClaim();
    co_return Preferences::instance().getString(kNotesPrefix + lessonId);
}

QCoro::Task<> MasterclassProgressService::toggleHomeworkTask(QString lessonId, int taskIndex, bool completed) {
    if (taskIndex < 0)
        throw std::invalid_argument("a homework task index cannot be negative");
    signedInClaim();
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
    signedInClaim();
    QList<bool> ticks = readTicks(lessonId).value_or(QList<bool>{});
    const int count = std::max(taskCount, 0);
    ticks.resize(std::min<qsizetype>(ticks.size(), count));
    while (ticks.size() < count)
        ticks.append(false);
    co_return ticks;
}

QCoro::Task<int> MasterclassProgressService::getCompletedLessonsCount(QList<const MasterclassModule *> modules) {
    signedInClaim();
    int completed = 0;
    for (const MasterclassModule *module : modules)
        completed += readModule(module->id).completedLessonsIn(*module);
    co_return completed;
}

QCoro::Task<double> MasterclassProgressService::getOverallProgress(QList<const MasterclassModule *> modules) {
    signedInClaim();
    int completed = 0;
    int total = 0;
    for (const MasterclassModule *module : modules) {
        completed += readModule(module->id).completedLessonsIn(*module);
        total += int(module->lessons.size());
    }
    co_return total == 0 ? 0.0 : double(completed) / double(total);
}

QCoro::Task<bool> MasterclassProgressService::hasPendingSync() {
    co_return Preferences::instance().getBool(kPendingSync).value_or(false);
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
