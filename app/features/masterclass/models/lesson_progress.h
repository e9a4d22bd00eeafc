#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One lesson's local progress. Times are local wall-clock times; their JSON form is ISO-8601 with
// fractional seconds and no zone designator.
struct LessonProgress {
    QString lessonId;
    bool isCompleted = false;
    bool quizPassed = false;
    std::optional<int> quizScore;
    std::optional<QDateTime> completedAt;
    std::optional<QDateTime> lastViewedAt;

    // What copyWith replaces; a value cannot be cleared through it.
    struct Changes {
        std::optional<bool> isCompleted;
        std::optional<bool> quizPassed;
        std::optional<int> quizScore;
        std::optional<QDateTime> completedAt;
    };
    // The same lesson with the given values, seen now (lastViewedAt is the current time).
    LessonProgress copyWith(const Changes &changes) const;

    // "lessonId", "isCompleted", "quizPassed", "quizScore", "completedAt", "lastViewedAt".
    QJsonObject toJson() const;
    // Throws std::invalid_argument for a lesson id that is not a text, a score that is not a whole
    // number, or a time that is neither absent, null nor an ISO-8601 text.
    static LessonProgress fromJson(const QJsonObject &json);

    static QString formatTime(const QDateTime &time);
    // The current local time, as the store writes it.
    static QString nowText();

    bool operator==(const LessonProgress &) const = default;
};
