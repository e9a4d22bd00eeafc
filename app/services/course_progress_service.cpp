#include "services/course_progress_service.h"

#include "core/log.h"
#include "core/ordered_json.h"
#include "core/preferences.h"
#include "services/course_content_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

CourseProgressService::WriteObserver &writeObserver() {
    static CourseProgressService::WriteObserver observer;
    return observer;
}

} // namespace

std::optional<int> course_json::wholeNumber(const QJsonValue &value) {
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || d < INT_MIN || d > INT_MAX)
        return std::nullopt;
    return int(d);
}

QString EpisodeRange::key() const {
    return u'r' + QString::number(start) + u'-' + QString::number(end);
}

int CourseProgress::watched() const {
    return std::clamp(lastIndex + 1, 0, std::max(totalEpisodes, 0));
}

QString CourseProgressService::_key(const QString &userId, const QString &courseId,
                                    const std::optional<EpisodeRange> &range) {
    QString key = QStringLiteral("progress|") + userId + u'|' + courseId;
    if (range)
        key += u'|' + range->key();
    return key;
}

QString CourseProgressService::lastIndexKey(const QString &courseId) {
    return QStringLiteral("course:id:last_index").replace(QStringLiteral(":id:"), u':' + courseId + u':');
}

QString CourseProgressService::episodesCountKey(const QString &courseId) {
    return QStringLiteral("course:id:episodes_count").replace(QStringLiteral(":id:"), u':' + courseId + u':');
}

QString CourseProgressService::recordText(int lastIndex, const QList<int> &completed) {
    QList<OrderedJson> items;
    for (int index : completed)
        items.append(OrderedJson(index));
    return QString::fromUtf8(OrderedJson::object({{QStringLiteral("lastIndex"), lastIndex},
                                                  {QStringLiteral("completed"), OrderedJson::array(items)}})
                                 .toText());
}

void CourseProgressService::setWriteObserverForTesting(WriteObserver observer) {
    writeObserver() = std::move(observer);
}

void CourseProgressService::written(const QString &key) {
    if (writeObserver())
        writeObserver()(key);
}

std::optional<CourseProgressService::Record> CourseProgressService::read(const QString &key) {
    const std::optional<QString> text = Preferences::instance().getString(key);
    if (!text)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    Record record;
    record.lastIndex = course_json::wholeNumber(object.value(QStringLiteral("lastIndex")));
    const QJsonValue completed = object.value(QStringLiteral("completed"));
    if (completed.isArray()) {
        for (const QJsonValue &item : completed.toArray()) {
            const std::optional<int> index = course_json::wholeNumber(item);
            if (!index)
                return std::nullopt;
            if (!record.completed.contains(*index))
                record.completed.append(*index);
        }
    } else if (!completed.isUndefined() && !completed.isNull()) {
        return std::nullopt;
    }
    return record;
}

std::optional<int> CourseProgressService::getLastIndex(const QString &userId, const QString &courseId,
                                                       const std::optional<EpisodeRange> &range) {
    const std::optional<Record> record = read(_key(userId, courseId, range));
    return record ? record->lastIndex : std::nullopt;
}

QList<int> CourseProgressService::getCompleted(const QString &userId, const QString &courseId,
                                               const std::optional<EpisodeRange> &range) {
    const std::optional<Record> record = read(_key(userId, courseId, range));
    return record ? record->completed : QList<int>{};
}

void CourseProgressService::save(const QString &userId, const QString &courseId, const QList<int> &completed,
                                 int lastIndex, const std::optional<EpisodeRange> &range) {
    const QString key = _key(userId, courseId, range);
    if (!Preferences::instance().setString(key, recordText(lastIndex, completed)))
        throw std::runtime_error("Could not store the course progress");
    written(key);
}

void CourseProgressService::setLastIndex(const QString &userId, const QString &courseId, int index,
                                         const std::optional<EpisodeRange> &range) {
    save(userId, courseId, getCompleted(userId, courseId, range), index, range);
}

void CourseProgressService::markCompleted(const QString &userId, const QString &courseId, int index,
                                          const std::optional<EpisodeRange> &range) {
    const std::optional<Record> record = read(_key(userId, courseId, range));
    QList<int> completed = record ? record->completed : QList<int>{};
    const int lastIndex = record && record->lastIndex ? *record->lastIndex : index;
    if (!completed.contains(index))
        completed.append(index);
    save(userId, courseId, completed, lastIndex, range);
}

void CourseProgressService::saveProgress(const QString &courseId, int lastIndex, int episodesCount) {
    Preferences &preferences = Preferences::instance();
    if (preferences.setInt(lastIndexKey(courseId), lastIndex))
        written(lastIndexKey(courseId));
    if (preferences.setInt(episodesCountKey(courseId), episodesCount))
        written(episodesCountKey(courseId));
}

QCoro::Task<CourseProgress> CourseProgressService::getProgress(QString courseId) {
    try {
        Preferences &preferences = Preferences::instance();
        const std::optional<qint64> index = preferences.getInt(lastIndexKey(courseId));
        const int lastIndex = index ? int(*index) : -1;
        if (const std::optional<qint64> count = preferences.getInt(episodesCountKey(courseId)))
            co_return CourseProgress{lastIndex, int(*count)};
        const int fetched = co_await CourseContentClient::fetchEpisodesCount(courseId);
        // A count of 0 is not stored, so that the next read asks the service again.
        if (fetched > 0 && preferences.setInt(episodesCountKey(courseId), fetched))
            written(episodesCountKey(courseId));
        co_return CourseProgress{lastIndex, fetched};
    } catch (const std::exception &e) {
        Log::line(u"❌", u"[COURSE]",
                  QStringLiteral("Reading the progress of ") + courseId + QStringLiteral(" failed: ") +
                      QString::fromUtf8(e.what()));
    }
    co_return CourseProgress{};
}
