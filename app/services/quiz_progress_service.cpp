#include "services/quiz_progress_service.h"

#include "core/preferences.h"

#include <QStringList>

QString QuizProgressService::_currentIndexKey(const QString &category) {
    return QStringLiteral("quiz_progress_") + category + QStringLiteral("_index");
}

QString QuizProgressService::_answeredQuestionsKey(const QString &category) {
    return QStringLiteral("quiz_answered_") + category + QStringLiteral("_ids");
}

void QuizProgressService::saveCurrentQuestionIndex(const QString &category, int index) {
    Preferences::instance().setInt(_currentIndexKey(category), index);
}

std::optional<int> QuizProgressService::getCurrentQuestionIndex(const QString &category) {
    const auto stored = Preferences::instance().getInt(_currentIndexKey(category));
    if (!stored)
        return std::nullopt;
    return int(*stored);
}

void QuizProgressService::markQuestionAsAnswered(const QString &category, const QString &questionId) {
    Preferences &prefs = Preferences::instance();
    const QString key = _answeredQuestionsKey(category);
    QStringList ids = prefs.getStringList(key).value_or(QStringList());
    if (ids.contains(questionId))
        return;
    ids.append(questionId);
    prefs.setStringList(key, ids);
}

void QuizProgressService::clearProgress(const QString &category) {
    Preferences &prefs = Preferences::instance();
    prefs.remove(_currentIndexKey(category));
    prefs.remove(_answeredQuestionsKey(category));
}
