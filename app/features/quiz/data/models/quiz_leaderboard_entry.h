#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One row of the top-five leaderboard (get_quiz_leaderboard_top5), also kept in the local
// leaderboard cache in its JSON form.
struct QuizLeaderboardEntry {
    QString memberId;
    std::optional<QString> nickname;
    int totalPoints = 0;
    int totalCorrect = 0;
    int totalAnswered = 0;
    double accuracyPercentage = 0.0;
    int rankPosition = 0;

    // Numbers as in QuizStatistics; `member_id` and `nickname` text or null. Throws
    // std::invalid_argument for a value of another kind.
    static QuizLeaderboardEntry fromJson(const QJsonObject &json);
    // An absent nickname is written as null.
    QJsonObject toJson() const;

    bool operator==(const QuizLeaderboardEntry &) const = default;
};
