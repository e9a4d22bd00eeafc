#include "features/quiz/quiz_leaderboard_entry.h"

QuizLeaderboardEntry QuizLeaderboardEntry::fromJson(const QJsonObject &json) {
    QuizLeaderboardEntry e;
    e.memberId = json.value(QStringLiteral("member_id")).toVariant().toString();
    e.nickname = json.value(QStringLiteral("nickname")).toString();
    e.totalPoints = json.value(QStringLiteral("total_points")).toVariant().toInt();
    e.totalCorrect = json.value(QStringLiteral("total_correct")).toVariant().toInt();
    e.totalAnswered = json.value(QStringLiteral("total_answered")).toVariant().toInt();
    e.accuracyPercentage = json.value(QStringLiteral("accuracy_percentage")).toVariant().toDouble();
    e.rankPosition = json.value(QStringLiteral("rank_position")).toVariant().toInt();
    return e;
}

QJsonObject QuizLeaderboardEntry::toJson() const {
    return QJsonObject{{QStringLiteral("member_id"), memberId},
                       {QStringLiteral("nickname"), nickname},
                       {QStringLiteral("total_points"), totalPoints},
                       {QStringLiteral("total_correct"), totalCorrect},
                       {QStringLiteral("total_answered"), totalAnswered},
                       {QStringLiteral("accuracy_percentage"), accuracyPercentage},
                       {QStringLiteral("rank_position"), rankPosition}};
}
