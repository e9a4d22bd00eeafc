#include "features/quiz/data/models/quiz_leaderboard_entry.h"

#include "core/json_fields.h"

namespace {
constexpr const char *record = "QuizLeaderboardEntry";
}

QuizLeaderboardEntry QuizLeaderboardEntry::fromJson(const QJsonObject &json) {
    using namespace json_fields;
    QuizLeaderboardEntry e;
    e.memberId = optionalText(json, QStringLiteral("member_id"), record).value_or(QString());
    e.nickname = optionalText(json, QStringLiteral("nickname"), record);
    e.totalPoints = optionalTruncatedInt(json, QStringLiteral("total_points"), record).value_or(0);
    e.totalCorrect = optionalTruncatedInt(json, QStringLiteral("total_correct"), record).value_or(0);
    e.totalAnswered = optionalTruncatedInt(json, QStringLiteral("total_answered"), record).value_or(0);
    e.accuracyPercentage = optionalNumber(json, QStringLiteral("accuracy_percentage"), record).value_or(0.0);
    e.rankPosition = optionalTruncatedInt(json, QStringLiteral("rank_position"), record).value_or(0);
    return e;
}

QJsonObject QuizLeaderboardEntry::toJson() const {
    return QJsonObject{{QStringLiteral("member_id"), memberId},
                       {QStringLiteral("nickname"), nickname ? QJsonValue(*nickname) : QJsonValue(QJsonValue::Null)},
                       {QStringLiteral("total_points"), totalPoints},
                       {QStringLiteral("total_correct"), totalCorrect},
                       {QStringLiteral("total_answered"), totalAnswered},
                       {QStringLiteral("accuracy_percentage"), accuracyPercentage},
                       {QStringLiteral("rank_position"), rankPosition}};
}
