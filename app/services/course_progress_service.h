#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QJsonValue;

namespace course_json {
// A JSON number that is a whole int; none for anything else (2.5, "2", null).
std::optional<int> wholeNumber(const QJsonValue &value);
} // namespace course_json

// An inclusive range of episode numbers (counted from 1) of one course.
struct EpisodeRange {
    int start = 1;
    int end = 1;

    // "r" + start + "-" + end, e.g. "r13-16".
    QString key() const;
    bool operator==(const EpisodeRange &) const = default;
};

// A course's last opened episode (-1 for none) and its episode count (0 when none could be had).
struct CourseProgress {
    int lastIndex = -1;
    int totalEpisodes = 0;

    // lastIndex + 1, clamped to 0..totalEpisodes.
    int watched() const;
    bool isCompleted() const { return totalEpisodes >= 1 && watched() >= totalEpisodes; }
};

// The viewing progress of the video courses, kept in the local preferences: a per-member record of
// the last opened episode and the completed ones (per course, or per episode range of a course),
// and a per-course summary that the education hub counts. Stateless: every call reads or writes the
// store and returns.
class CourseProgressService final {
public:
    // The member id, or "guest" when nobody is signed in.
    static inline const QString guestUserId = QStringLiteral("guest");

    // A stored record that is not an object, or whose "completed" holds anything but integers,
    // reads as absent.
    static std::optional<int> getLastIndex(const QString &userId, const QString &courseId,
                                           const std::optional<EpisodeRange> &range = {});
    // In the order the indexes were first marked.
    static QList<int> getCompleted(const QString &userId, const QString &courseId,
                                   const std::optional<EpisodeRange> &range = {});
    static void save(const QString &userId, const QString &courseId, const QList<int> &completed, int lastIndex,
                     const std::optional<EpisodeRange> &range = {});
    static void setLastIndex(const QString &userId, const QString &courseId, int index,
                             const std::optional<EpisodeRange> &range = {});
    static void markCompleted(const QString &userId, const QString &courseId, int index,
                              const std::optional<EpisodeRange> &range = {});

    // The per-course summary; failures are ignored.
    static void saveProgress(const QString &courseId, int lastIndex, int episodesCount);
    // The summary; a missing count is asked of the course-content service and stored when above 0.
    // Never fails: CourseProgress(-1, 0) on any failure.
    static QCoro::Task<CourseProgress> getProgress(QString courseId);

    static QString _key(const QString &userId, const QString &courseId, const std::optional<EpisodeRange> &range);
    static QString lastIndexKey(const QString &courseId);
    static QString episodesCountKey(const QString &courseId);
    // The compact record text, "lastIndex" before "completed".
    static QString recordText(int lastIndex, const QList<int> &completed);

    // Hears every key written, in order (tests follow the sequence of writes).
    using WriteObserver = std::function<void(const QString &key)>;
    static void setWriteObserverForTesting(WriteObserver observer);

private:
    struct Record {
        std::optional<int> lastIndex;
        QList<int> completed;
    };
    static std::optional<Record> read(const QString &key);
    static void written(const QString &key);
};
