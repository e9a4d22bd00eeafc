#pragma once

#include <QJsonObject>
#include <QString>

// One row of the question-quiz leaderboard, also cached locally in its JSON form.
struct QuizLeaderboardEntry {
    QString memberId;
    QString nickname;
    int totalPoints = 0;
    int totalCorrect = 0;
    int totalAnswered = 0;
    double accuracyPercentage = 0;
    int rankPosition = 0;

    static QuizLeaderboardEntry fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};
