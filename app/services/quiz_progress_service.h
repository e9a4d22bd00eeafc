#pragma once

#include <QString>

#include <optional>

// Where the question quiz of each category stands on this device: the position last shown and the
// ids answered here. Kept per category, not per member: every account of the device shares it.
class QuizProgressService final {
public:
    static void saveCurrentQuestionIndex(const QString &category, int index);
    // None when the category has no stored position.
    static std::optional<int> getCurrentQuestionIndex(const QString &category);
    // Appends the id once; an id already listed leaves the list unwritten.
    static void markQuestionAsAnswered(const QString &category, const QString &questionId);
    static void clearProgress(const QString &category);

    static QString _currentIndexKey(const QString &category);
    static QString _answeredQuestionsKey(const QString &category);
};
