#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

// One member's quiz totals as the back end computes them (get_user_quiz_stats).
struct QuizStatistics {
    int totalPoints = 0;
    int totalCorrect = 0;
    int totalAnswered = 0;
    double accuracyPercentage = 0.0;
    int rankPosition = 0;
    QMap<QString, int> pointsByCategory;

    // Numbers must be JSON numbers (reals are truncated for the whole-number fields); null or
    // missing gives 0. Anything else, text such as "12" included, throws std::invalid_argument.
    static QuizStatistics fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    bool operator==(const QuizStatistics &) const = default;
};
