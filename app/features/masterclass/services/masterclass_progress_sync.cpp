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
#include <limits>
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

struct RunningMark {
    RunningMark(QList<quint64> &running, quint64 generation) : _running(running), _generation(generation) {
        _running.append(generation);
    }
    ~RunningMark() { _running.removeOne(_generation); }
    QList<quint64> &_running;
    quint64 _generation;
};

// The member or the store changed while a synchronisation waited: it stops and writes nothing.
struct StoreChangedHands final : std::exception {
    const char *what() const noexcept override { return "the store changed hands during the sync"; }
};

// Copies one stored value, whatever its kind.
void copyValue(Preferences &prefs, const QString &from, const QString &to) {
    bool written = false;
    if (prefs.kindOf(from) == Preferences::Kind::Bool)
        written = prefs.setBool(to, prefs.getBool(from).value_or(false));
    else
        written = prefs.setString(to, prefs.getString(from).value_or(QString()));
    requireWritten(written, to);
}

// A note's edit time; none or unreadable is older than any.
qint64 editedAt(const QMap<QString, QString> &times, const QString &lessonId) {
    const auto found = times.constFind(lessonId);
    if (found == times.constEnd())
        return std::numeric_limits<qint64>::min();
    const QDateTime at = QDateTime::fromString(*found, Qt::ISODateWithMs);
    return at.isValid() ? at.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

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
    if (owner)
        setAside(*owner);
    // A store nobody owned (a visitor's) is adopted as it is; what was kept for the member lies over it.
    restoreKept(userId);
    requireWritten(prefs.setString(kOwner, userId), kOwner);
    ++_storeGeneration;
}

void MasterclassProgressService::setAside(const QString &owner) {
    Preferences &prefs = Preferences::instance();
    const QStringList keys = prefs.keysWithPrefix(kPrefix);
    // Pending changes and refused records may be all the member has of them: they wait for the
    // member's next sign-in. The rest is on the server.
    const bool keep = prefs.getBool(kPendingSync).value_or(false) || prefs.contains(kRefused);
    if (keep) {
        const QString kept = keptPrefix(owner);
        for (const QString &key : keys)
            if (key != kOwner)
                copyValue(prefs, key, kept + key.mid(kPrefix.size()));
    }
    // Removed only once every copy is written.
    for (const QString &key : keys)
        requireWritten(prefs.remove(key), key);
    ++_storeGeneration;
    logSync(keep ? QStringLiteral("Kept the unsynchronised progress of the member who left, for their next sign-in")
                 : QStringLiteral("Cleared the synchronised progress of the member who left"));
}

void MasterclassProgressService::restoreKept(const QString &userId) {
    Preferences &prefs = Preferences::instance();
    const QString kept = keptPrefix(userId);
    const QStringList keys = prefs.keysWithPrefix(kept);
    if (keys.isEmpty())
        return;
    for (const QString &key : keys)
        copyValue(prefs, key, kPrefix + key.mid(kept.size()));
    for (const QString &key : keys)
        requireWritten(prefs.remove(key), key);
    logSync(QStringLiteral("Brought back the progress kept on this device for: ") + userId);
    // Pushed soon even when the sign-in's own synchronisation has run already.
    _markPendingSync();
}

bool MasterclassProgressService::isSyncing() {
    return !_running.isEmpty();
}

bool MasterclassProgressService::stillCurrent(const QString &userId, quint64 generation) {
    return _currentUserId() == userId && _storeGeneration == generation;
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
    // A push still on its way finds the store gone from under it and writes nothing.
    try {
        if (const auto owner = Preferences::instance().getString(kOwner))
            setAside(*owner);
    } catch (const std::exception &e) {
        // The store still names its member, so nobody else is shown it; the next sign-in tries again.
        logSync(QStringLiteral("Could not set the progress aside at sign-out: ") + QString::fromUtf8(e.what()));
    }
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
    const auto user = _currentUserId();
    if (!user) {
        if (_running.isEmpty())
            logSync(QStringLiteral("No user logged in, skipping sync"));
        co_return;
    }
    try {
        claimFor(*user);
    } catch (const std::exception &e) {
        logSync(QStringLiteral("Sync failed: ") + QString::fromUtf8(e.what()));
        logSync(QStringLiteral("Stack: ") + typeName(typeid(e)));
        co_return;
    }
    const quint64 generation = _storeGeneration;
    if (_running.contains(generation))
        co_return;
    RunningMark running(_running, generation);
    // Changes made while a round ran are not covered by its push: one more round takes them.
    for (int round = 0; round < 3; ++round) {
        QString failure;
        QString type;
        bool changedMeanwhile = false;
        try {
            changedMeanwhile = co_await syncOnce(*user, generation);
        } catch (const StoreChangedHands &) {
            logSync(QStringLiteral("Sync dropped: its member is no longer signed in on this device"));
            co_return;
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
            // Only into the store the sync ran for.
            if (stillCurrent(*user, generation))
                Preferences::instance().setBool(kPendingSync, true);
            co_return;
        }
        if (!changedMeanwhile)
            co_return;
    }
}

QCoro::Task<bool> MasterclassProgressService::syncOnce(QString userId, quint64 generation) {
    logSync(QStringLiteral("Starting sync for user: ") + userId);
    const MasterclassSnapshot cloud = co_await _fetchFromCloud(userId);
    // Whoever signed in meanwhile owns the store now; this member's row must not take their data,
    // nor their store this member's row.
    if (!stillCurrent(userId, generation))
        throw StoreChangedHands();
    // Reading, merging and saving run without a pause, so no change can fall between them.
    const quint64 changesAtRead = _changeCount;
    const MasterclassSnapshot merged = _mergeProgress(_getAllLocalData(), cloud);
    _saveAllLocalData(merged);
    const QList<RefusedProgressRecord> refused = co_await _pushToCloud(userId, merged);
    // A push that ends after its member left writes nothing: the kept store pushes again.
    if (!stillCurrent(userId, generation))
        throw StoreChangedHands();
    Preferences &prefs = Preferences::instance();
    if (refused.isEmpty()) {
        if (prefs.contains(kRefused))
            requireWritten(prefs.remove(kRefused), kRefused);
    } else {
        QJsonArray records;
        for (const RefusedProgressRecord &record : refused)
            records.append(
                QJsonObject{{"part", record.part}, {"lessonId", record.lessonId}, {"reason", record.reason}});
        requireWritten(prefs.setString(kRefused, compact(records)), kRefused);
    }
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
    const QJsonObject noteTimes = map("note_times");
    for (auto it = notes.constBegin(); it != notes.constEnd(); ++it) {
        if (!it->isString()) {
            logSync(QStringLiteral("Skipping malformed cloud note ") + it.key());
            continue;
        }
        const QJsonValue edited = noteTimes.value(it.key());
        const bool blank = it->toString().trimmed().isEmpty();
        // A blank note with its time is one the member emptied.
        if (!blank)
            snapshot.notes.insert(it.key(), it->toString());
        if (edited.isString())
            snapshot.noteEditedAt.insert(it.key(), edited.toString());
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
    for (const QString &key : prefs.keysWithPrefix(kNoteEditedPrefix))
        if (const auto edited = prefs.getString(key))
            snapshot.noteEditedAt.insert(key.mid(kNoteEditedPrefix.size()), *edited);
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

    // Notes: the later edit wins, an emptying too; without times (or with equal ones) the local note.
    QStringList noteIds =
        local.notes.keys() + local.noteEditedAt.keys() + cloud.notes.keys() + cloud.noteEditedAt.keys();
    noteIds.removeDuplicates();
    for (const QString &lessonId : noteIds) {
        const bool localHas = local.notes.contains(lessonId) || local.noteEditedAt.contains(lessonId);
        const bool cloudLater =
            !localHas || editedAt(cloud.noteEditedAt, lessonId) > editedAt(local.noteEditedAt, lessonId);
        const MasterclassSnapshot &side = cloudLater ? cloud : local;
        if (side.notes.contains(lessonId))
            merged.notes.insert(lessonId, side.notes.value(lessonId));
        if (side.noteEditedAt.contains(lessonId))
            merged.noteEditedAt.insert(lessonId, side.noteEditedAt.value(lessonId));
    }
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
    for (auto it = snapshot.noteEditedAt.constBegin(); it != snapshot.noteEditedAt.constEnd(); ++it) {
        requireWritten(prefs.setString(kNoteEditedPrefix + it.key(), *it), kNoteEditedPrefix + it.key());
        // Emptied on the side that won.
        if (!snapshot.notes.contains(it.key()) && prefs.contains(kNotesPrefix + it.key()))
            requireWritten(prefs.remove(kNotesPrefix + it.key()), kNotesPrefix + it.key());
    }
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

QCoro::Task<QList<RefusedProgressRecord>> MasterclassProgressService::_pushToCloud(QString userId,
                                                                                   MasterclassSnapshot snapshot) {
    const auto orNull = [](const std::optional<QString> &text) {
        return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
    };
    QJsonObject homework;
    for (auto it = snapshot.homework.constBegin(); it != snapshot.homework.constEnd(); ++it)
        homework.insert(it.key(), *it);
    QJsonObject notes;
    for (auto it = snapshot.notes.constBegin(); it != snapshot.notes.constEnd(); ++it)
        notes.insert(it.key(), *it);
    QJsonObject noteTimes;
    for (auto it = snapshot.noteEditedAt.constBegin(); it != snapshot.noteEditedAt.constEnd(); ++it) {
        noteTimes.insert(it.key(), *it);
        // An emptied note goes as an empty text, so that the server forgets it too.
        if (!notes.contains(it.key()))
            notes.insert(it.key(), QString());
    }
    const QJsonObject params{
        {"p_user_id", userId},
        {"p_lessons_progress", snapshot.lessonsObject()},
        {"p_notes", notes},
        {"p_homework", homework},
        {"p_last_viewed_module_id", orNull(snapshot.lastViewedModuleId)},
        {"p_last_viewed_lesson_id", orNull(snapshot.lastViewedLessonId)},
        {"p_note_times", noteTimes},
    };
    QJsonValue answer;
    try {
        answer =
            (co_await SupabaseClient::instance().rpc(QStringLiteral("merge_masterclass_progress"), params).execute())
                .data;
    } catch (const std::exception &e) {
        logSync(QStringLiteral("Error pushing to cloud: ") + QString::fromUtf8(e.what()));
        throw;
    }
    QList<RefusedProgressRecord> refused;
    for (const QJsonValue &value : answer.toObject().value(QStringLiteral("refused")).toArray()) {
        const QJsonObject record = value.toObject();
        refused.append({record.value("part").toString().left(32), record.value("lessonId").toString().left(64),
                        record.value("reason").toString().left(300)});
        logSync(QStringLiteral("The server refused the ") + refused.last().part + QStringLiteral(" of lesson ") +
                refused.last().lessonId + QStringLiteral(": ") + refused.last().reason);
    }
    logSync(QStringLiteral("Pushed to cloud successfully"));
    co_return refused;
}
