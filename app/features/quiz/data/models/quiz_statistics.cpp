#include "features/quiz/data/models/quiz_statistics.h"

#include "core/json_fields.h"

namespace {
constexpr const char *record = "QuizStatistics";
}

QuizStatistics QuizStatistics::fromJson(const QJsonObject &json) {
    using namespace json_fields;
    QuizStatistics s;
    s.totalPoints = optionalTruncatedInt(json, QStringLiteral("total_points"), record).value_or(0);
    s.totalCorrect = optionalTruncatedInt(json, QStringLiteral("total_correct"), record).value_or(0);
    s.totalAnswered = optionalTruncatedInt(json, QStringLiteral("total_answered"), record).value_or(0);
    s.accuracyPercentage = optionalNumber(json, QStringLiteral("accuracy_percentage"), record).value_or(0.0);
    s.rankPosition = optionalTruncatedInt(json, QStringLiteral("rank_position"), record).value_or(0);
    const QJsonObject byCategory =
        optionalMap(json, QStringLiteral("points_by_category"), record).value_or(QJsonObject());
    for (auto it = byCategory.begin(); it != byCategory.end(); ++it)
        s.pointsByCategory.insert(it.key(), optionalTruncatedInt(byCategory, it.key(), record).value_or(0));
    return s;
}

QJsonObject QuizStatistics::toJson() const {
    QJsonObject byCategory;
    for (auto it = pointsByCategory.begin(); it != pointsByCategory.end(); ++it)
        byCategory.insert(it.key(), it.value());
    return QJsonObject{
        {QStringLiteral("total_points"), totalPoints},     {QStringLiteral("total_correct"), totalCorrect},
        {QStringLiteral("total_answered"), totalAnswered}, {QStringLiteral("accuracy_percentage"), accuracyPercentage},
        {QStringLiteral("rank_position"), rankPosition},   {QStringLiteral("points_by_category"), byCategory}};
}
