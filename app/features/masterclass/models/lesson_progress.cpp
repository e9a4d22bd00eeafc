/*
 * Turns a lesson's progress into JSON and back, and derives updated copies of it. Times are
 * brought to local time on reading and again on writing, so records made from either source share
 * one form. An unset score or time is written as null, and a null or absent time is read back as
 * unset.
 */
#include "features/masterclass/models/lesson_progress.h"

#include "core/clock.h"
#include "core/iso_date_time.h"
#include "core/json_fields.h"

#include <stdexcept>

namespace {

constexpr const char *kRecord = "LessonProgress";

std::optional<QDateTime> readTime(const QJsonObject &json, const QString &key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        json_fields::wrongKind(key, "an ISO-8601 text", kRecord);
    // Text without a zone is taken as local time because that is how formatTime writes it; reading
    // it as UTC would shift stored times by the local offset.
    const auto time = parseIsoDateTime(value.toString(), ZonelessTime::Local);
    // The dereference below relies on wrongKind throwing rather than returning.
    if (!time)
        json_fields::wrongKind(key, "an ISO-8601 text", kRecord);
    return time->toLocalTime();
}

QJsonValue timeValue(const std::optional<QDateTime> &time) {
    return time ? QJsonValue(LessonProgress::formatTime(*time)) : QJsonValue(QJsonValue::Null);
}

} // namespace

LessonProgress LessonProgress::copyWith(const Changes &changes) const {
    LessonProgress copy = *this;
    // Tests whether a value was given, not what it is: Changes with isCompleted set to false does
    // clear the flag, while an empty optional leaves it as it was.
    if (changes.isCompleted)
        copy.isCompleted = *changes.isCompleted;
    if (changes.quizPassed)
        copy.quizPassed = *changes.quizPassed;
    if (changes.quizScore)
        copy.quizScore = changes.quizScore;
    if (changes.completedAt)
        copy.completedAt = changes.completedAt;
    // Set even when no change was given, so copyWith({}) just marks the lesson as seen.
    copy.lastViewedAt = Clock::now().toLocalTime();
    return copy;
}

QJsonObject LessonProgress::toJson() const {
    return QJsonObject{
        {"lessonId", lessonId},
        {"isCompleted", isCompleted},
        {"quizPassed", quizPassed},
        {"quizScore", quizScore ? QJsonValue(*quizScore) : QJsonValue(QJsonValue::Null)},
        {"completedAt", timeValue(completedAt)},
        {"lastViewedAt", timeValue(lastViewedAt)},
    };
}

LessonProgress LessonProgress::fromJson(const QJsonObject &json) {
    LessonProgress progress;
    progress.lessonId = json_fields::requiredText(json, QStringLiteral("lessonId"), kRecord);
    // An absent flag counts as false, so a record needs little more than its lesson id to be read.
    progress.isCompleted = json_fields::optionalFlag(json, QStringLiteral("isCompleted"), kRecord).value_or(false);
    progress.quizPassed = json_fields::optionalFlag(json, QStringLiteral("quizPassed"), kRecord).value_or(false);
    progress.quizScore = json_fields::optionalInt(json, QStringLiteral("quizScore"), kRecord);
    progress.completedAt = readTime(json, QStringLiteral("completedAt"));
    progress.lastViewedAt = readTime(json, QStringLiteral("lastViewedAt"));
    return progress;
}

QString LessonProgress::formatTime(const QDateTime &time) {
    return formatIsoDateTime(time.toLocalTime());
}

QString LessonProgress::nowText() {
    return formatTime(Clock::now());
}
