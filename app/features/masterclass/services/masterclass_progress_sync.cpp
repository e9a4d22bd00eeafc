// The synchronisation of the local progress store with the member's masterclass_progress row.

#include "features/masterclass/services/masterclass_progress_service.h"

#include "features/masterclass/services/masterclass_progress_keys.h"

#include "core/iso_date_time.h"
#include "core/log.h"
#include "core/preferences.h"
#include "core/with_timeout.h"
#include "features/masterclass/data/masterclass_course.h"
#include "features/masterclass/models/masterclass_models.h"
#include "supabase/supabase_client.h"

#include <QHash>
#include <QJsonDocument>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <typeinfo>

using supabase::SupabaseClient;

using namespace masterclass_keys;

namespace {

const QString kUnknownModule = QStringLiteral("unknown");

void logSync(const QString &message) {
    Log::print(QStringLiteral("[MasterclassSync] ") + message);
}

QString compact(const QJsonValue &value) {
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

// C++ keeps no stack trace: the error's type is what tells failures apart in the log.
QString typeName(const std::type_info &type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                 std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type.name());
}

QDateTime viewedAt(const QJsonObject &lesson) {
    static const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
    const QJsonValue value = lesson.value(QStringLiteral("lastViewedAt"));
    if (!value.isString())
        return epoch;
    return parseIsoDateTime(value.toString(), ZonelessTime::Local).value_or(epoch);
}

// Lesson id to module id over the whole course, rebuilt when the course is replaced.
const QHash<QString, QString> &lessonModules() {
    static QHash<QString, QString> index;
    static int builtFor = -1;
    if (builtFor != masterclassCourseGeneration()) {
        index.clear();
        for (const MasterclassModule *module : masterclassCourse())
            for (const MasterclassLesson &lesson : module->lessons)
                index.insert(lesson.id, module->id);
        builtFor = masterclassCourseGeneration();
    }
    return index;
}

struct RunningFlag {
    explicit RunningFlag(bool &flag) : _flag(flag) { _flag = true; }
    ~RunningFlag() { _flag = false; }
    bool &_flag;
};

} // namespace

const QJsonObject *MasterclassSnapshot::lesson(const QString &lessonId) const {
    for (const auto &entry : lessonsProgress)
        if (entry.first == lessonId)
            return &entry.second;
    return nullptr;
}

QJsonObject MasterclassSnapshot::lessonsObject() const {
    QJsonObject lessons;
    for (const auto &entry : lessonsProgress)
        lessons.insert(entry.first, entry.second);
    return lessons;
}

std::optional<QString> MasterclassProgressService::_currentUserId() {
    if (!SupabaseClient::isInitialized())
        return std::nullopt;
    const auto user = SupabaseClient::instance().auth().currentUser();
    if (!user)
        return std::nullopt;
    return user->id;
}

void MasterclassProgressService::claimFor(const QString &userId) {
    Preferences &prefs = Preferences::instance();
    const auto owner = prefs.getString(kOwner);
    if (owner == userId)
        return;
    if (owner) {
        for (const QString &key : prefs.keysWithPrefix(kPrefix))
            requireWritten(prefs.remove(key), key);
        Log::print(QStringLiteral("[MasterclassProgress] Cleared the progress of the previous member on this device"));
    }
    requireWritten(prefs.setString(kOwner, userId), kOwner);
}

void MasterclassProgressService::releaseOwned() {
    Preferences &prefs = Preferences::instance();
    if (!prefs.getString(kOwner))
        return;
    for (const QString &key : prefs.keysWithPrefix(kPrefix))
        requireWritten(prefs.remove(key), key);
    Log::print(QStringLiteral("[MasterclassProgress] Cleared the progress of the member who signed out"));
}

QCoro::Task<> MasterclassProgressService::clearAtSignOut(int pushLimitMs) {
    // Awaited on its own line: GCC 12 cannot lower a co_await inside a short-circuit condition.
    bool pending = false;
    if (_currentUserId())
        pending = co_await hasPendingSync();
    if (pending) {
        try {
            co_await withTimeout(syncWithCloud(), pushLimitMs);
        } catch (const std::exception &e) {
            logSync(QStringLiteral("Sync before sign-out not finished: ") + QString::fromUtf8(e.what()));
        }
    }
    Preferences &prefs = Preferences::instance();
    for (const QString &key : prefs.keysWithPrefix(kPrefix))
        prefs.remove(key);
}

QCoro::Task<> MasterclassProgressService::initializeSync() {
    const auto user = _currentUserId();
    if (!user)
        co_return;
    if (co_await hasPendingSync())
        logSync(QStringLiteral("Found pending changes, syncing..."));
    co_await syncWithCloud();
}

QCoro::Task<> MasterclassProgressService::syncWithCloud() {
    if (_isSyncing)
        co_return;
    const auto user = _currentUserId();
    if (!user) {
        logSync(QStringLiteral("No user logged in, skipping sync"));
        co_return;
    }
    RunningFlag running(_isSyncing);
    // Changes made while a round ran are not covered by its push: one more round takes them.
    for (int round = 0; round < 3; ++round) {
        QString failure;
        QString type;
        bool changedMeanwhile = false;
        try {
            changedMeanwhile = co_await syncOnce(*user);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
            type = typeName(typeid(e));
        } catch (...) {
            failure = QStringLiteral("unknown error");
            type = QStringLiteral("unknown");
        }
        if (!type.isEmpty()) {
            logSync(QStringLiteral("Sync failed: ") + failure);
            logSync(QStringLiteral("Stack: ") + type);
            Preferences::instance().setBool(kPendingSync, true);
            co_return;
        }
        if (!changedMeanwhile)
            co_return;
    }
}

QCoro::Task<bool> MasterclassProgressService::syncOnce(QString userId) {
    claimFor(userId);
    logSync(QStringLiteral("Starting sync for user: ") + userId);
    const MasterclassSnapshot cloud = co_await _fetchFromCloud(userId);
    // Whoever signed in meanwhile owns the store now; this member's row must not take their data.
    if (_currentUserId() != userId)
        throw std::runtime_error("the signed-in member changed during the sync");
    // Reading, merging and saving run without a pause, so no change can fall between them.
    const quint64 changesAtRead = _changeCount;
    const MasterclassSnapshot merged = _mergeProgress(_getAllLocalData(), cloud);
    _saveAllLocalData(merged);
    co_await _pushToCloud(userId, merged);
    Preferences &prefs = Preferences::instance();
    requireWritten(prefs.setString(kLastSync, LessonProgress::nowText()), kLastSync);
    const bool changedMeanwhile = _changeCount != changesAtRead;
    if (!changedMeanwhile)
        requireWritten(prefs.setBool(kPendingSync, false), kPendingSync);
    logSync(QStringLiteral("Sync completed successfully"));
    co_return changedMeanwhile;
}

QCoro::Task<MasterclassSnapshot> MasterclassProgressService::_fetchFromCloud(QString userId) {
    try {
        const auto result = co_await SupabaseClient::instance()
                                .from(QStringLiteral("masterclass_progress"))
                                .select(QStringLiteral("*"))
                                .eq(QStringLiteral("user_id"), userId)
                                .maybeSingle()
                                .execute();
        const auto row = result.row();
        if (!row) {
            logSync(QStringLiteral("No cloud data found"));
            co_return MasterclassSnapshot{};
        }
        co_return snapshotFromRow(*row);
    } catch (const std::exception &e) {
        logSync(QStringLiteral("Error fetching from cloud: ") + QString::fromUtf8(e.what()));
        co_return MasterclassSnapshot{};
    }
}

MasterclassSnapshot MasterclassProgressService::snapshotFromRow(const QJsonObject &row) {
    const auto map = [&row](const char *column) {
        const QJsonValue value = row.value(QLatin1String(column));
        if (!value.isObject() && !value.isNull() && !value.isUndefined())
            logSync(QStringLiteral("Ignoring cloud column that is not a map: ") + QLatin1String(column));
        return value.toObject();
    };
    MasterclassSnapshot snapshot;
    const QJsonObject lessons = map("lessons_progress");
    for (auto it = lessons.constBegin(); it != lessons.constEnd(); ++it) {
        try {
            if (!it->isObject())
                throw std::invalid_argument("not an object");
            // Read as the store reads it, so that what is saved locally can be read back.
            snapshot.lessonsProgress.append({it.key(), LessonProgress::fromJson(it->toObject()).toJson()});
        } catch (const std::exception &e) {
            logSync(QStringLiteral("Skipping malformed cloud lesson ") + it.key() + QStringLiteral(": ") +
                    QString::fromUtf8(e.what()));
        }
    }
    const QJsonObject notes = map("notes");
    for (auto it = notes.constBegin(); it != notes.constEnd(); ++it) {
        if (it->isString() && !it->toString().trimmed().isEmpty())
            snapshot.notes.insert(it.key(), it->toString());
        else if (!it->isString())
            logSync(QStringLiteral("Skipping malformed cloud note ") + it.key());
    }
    const QJsonObject homework = map("homework");
    for (auto it = homework.constBegin(); it != homework.constEnd(); ++it) {
        const QJsonArray ticks = it->toArray();
        const bool wellFormed =
            it->isArray() && std::all_of(ticks.begin(), ticks.end(), [](const QJsonValue &v) { return v.isBool(); });
        if (wellFormed)
            snapshot.homework.insert(it.key(), ticks);
        else
            logSync(QStringLiteral("Skipping malformed cloud homework ") + it.key());
    }
    const auto text = [&row](const char *column) -> std::optional<QString> {
        const QJsonValue value = row.value(QLatin1String(column));
        return value.isString() ? std::optional(value.toString()) : std::nullopt;
    };
    snapshot.lastViewedModuleId = text("last_viewed_module_id");
    snapshot.lastViewedLessonId = text("last_viewed_lesson_id");
    return snapshot;
}

MasterclassSnapshot MasterclassProgressService::_getAllLocalData() {
    Preferences &prefs = Preferences::instance();
    MasterclassSnapshot snapshot;
    QHash<QString, qsizetype> positions;
    for (const QString &key : prefs.keysWithPrefix(kProgressPrefix)) {
        const QJsonDocument document = QJsonDocument::fromJson(prefs.getString(key).value_or(QString()).toUtf8());
        const QJsonObject lessons = document.object().value(QStringLiteral("lessonsProgress")).toObject();
        for (auto it = lessons.constBegin(); it != lessons.constEnd(); ++it) {
            if (!it->isObject())
                continue;
            const auto known = positions.constFind(it.key());
            if (known != positions.constEnd()) {
                snapshot.lessonsProgress[*known].second = it->toObject();
                continue;
            }
            positions.insert(it.key(), snapshot.lessonsProgress.size());
            snapshot.lessonsProgress.append({it.key(), it->toObject()});
        }
    }
    for (const QString &key : prefs.keysWithPrefix(kNotesPrefix)) {
        const QString note = prefs.getString(key).value_or(QString());
        if (!note.isEmpty())
            snapshot.notes.insert(key.mid(kNotesPrefix.size()), note);
    }
    for (const QString &key : prefs.keysWithPrefix(kHomeworkPrefix)) {
        const QJsonDocument document = QJsonDocument::fromJson(prefs.getString(key).value_or(QString()).toUtf8());
        if (document.isArray())
            snapshot.homework.insert(key.mid(kHomeworkPrefix.size()), document.array());
    }
    const QJsonObject lastViewed =
        QJsonDocument::fromJson(prefs.getString(kLastViewed).value_or(QString()).toUtf8()).object();
    if (lastViewed.value(QStringLiteral("moduleId")).isString())
        snapshot.lastViewedModuleId = lastViewed.value(QStringLiteral("moduleId")).toString();
    if (lastViewed.value(QStringLiteral("lessonId")).isString())
        snapshot.lastViewedLessonId = lastViewed.value(QStringLiteral("lessonId")).toString();
    return snapshot;
}

MasterclassSnapshot MasterclassProgressService::_mergeProgress(const MasterclassSnapshot &local,
                                                               const MasterclassSnapshot &cloud) {
    MasterclassSnapshot merged;
    for (const auto &[lessonId, mine] : local.lessonsProgress) {
        const QJsonObject *theirs = cloud.lesson(lessonId);
        if (!theirs) {
            merged.lessonsProgress.append({lessonId, mine});
            continue;
        }
        // Equal times go to the cloud; completion and a passed quiz are kept from either side.
        QJsonObject chosen = viewedAt(mine) > viewedAt(*theirs) ? mine : *theirs;
        for (const QString &flag : {QStringLiteral("isCompleted"), QStringLiteral("quizPassed")})
            if (mine.value(flag).toBool() || theirs->value(flag).toBool())
                chosen.insert(flag, true);
        merged.lessonsProgress.append({lessonId, chosen});
    }
    for (const auto &[lessonId, theirs] : cloud.lessonsProgress)
        if (!local.lesson(lessonId))
            merged.lessonsProgress.append({lessonId, theirs});

    merged.notes = cloud.notes;
    merged.notes.insert(local.notes);
    merged.homework = cloud.homework;
    merged.homework.insert(local.homework);
    merged.lastViewedModuleId = local.lastViewedModuleId ? local.lastViewedModuleId : cloud.lastViewedModuleId;
    merged.lastViewedLessonId = local.lastViewedLessonId ? local.lastViewedLessonId : cloud.lastViewedLessonId;
    return merged;
}

QString MasterclassProgressService::_extractModuleId(const QString &lessonId) {
    return lessonModules().value(lessonId, kUnknownModule);
}

void MasterclassProgressService::_saveAllLocalData(const MasterclassSnapshot &snapshot) {
    Preferences &prefs = Preferences::instance();
    QMap<QString, QJsonObject> groups;
    for (const auto &[lessonId, lesson] : snapshot.lessonsProgress)
        groups[_extractModuleId(lessonId)].insert(lessonId, lesson);
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
        const QString key = kProgressPrefix + it.key();
        requireWritten(prefs.setString(key, compact(QJsonObject{{"moduleId", it.key()}, {"lessonsProgress", *it}})),
                       key);
    }
    for (auto it = snapshot.notes.constBegin(); it != snapshot.notes.constEnd(); ++it)
        requireWritten(prefs.setString(kNotesPrefix + it.key(), *it), kNotesPrefix + it.key());
    for (auto it = snapshot.homework.constBegin(); it != snapshot.homework.constEnd(); ++it)
        requireWritten(prefs.setString(kHomeworkPrefix + it.key(), compact(*it)), kHomeworkPrefix + it.key());
    if (snapshot.lastViewedModuleId) {
        const QJsonObject lastViewed{
            {"moduleId", *snapshot.lastViewedModuleId},
            {"lessonId", snapshot.lastViewedLessonId ? QJsonValue(*snapshot.lastViewedLessonId) : QJsonValue()},
            {"timestamp", LessonProgress::nowText()},
        };
        requireWritten(prefs.setString(kLastViewed, compact(lastViewed)), kLastViewed);
    }
}

QCoro::Task<> MasterclassProgressService::_pushToCloud(QString userId, MasterclassSnapshot snapshot) {
    const auto orNull = [](const std::optional<QString> &text) {
        return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
    };
    QJsonObject homework;
    for (auto it = snapshot.homework.constBegin(); it != snapshot.homework.constEnd(); ++it)
        homework.insert(it.key(), *it);
    QJsonObject notes;
    for (auto it = snapshot.notes.constBegin(); it != snapshot.notes.constEnd(); ++it)
        notes.insert(it.key(), *it);
    const QJsonObject params{
        {"p_user_id", userId},
        {"p_lessons_progress", snapshot.lessonsObject()},
        {"p_notes", notes},
        {"p_homework", homework},
        {"p_last_viewed_module_id", orNull(snapshot.lastViewedModuleId)},
        {"p_last_viewed_lesson_id", orNull(snapshot.lastViewedLessonId)},
    };
    try {
        co_await SupabaseClient::instance().rpc(QStringLiteral("merge_masterclass_progress"), params).execute();
    } catch (const std::exception &e) {
        logSync(QStringLiteral("Error pushing to cloud: ") + QString::fromUtf8(e.what()));
        throw;
    }
    logSync(QStringLiteral("Pushed to cloud successfully"));
}
