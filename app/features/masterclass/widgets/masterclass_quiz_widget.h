#pragma once

#include "features/masterclass/models/masterclass_models.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// Runs one lesson's quiz: one question at a time, a confirmed choice shows the right option and
// the explanation, and after the last question a result view scores the run against the pass
// mark. The state lives in memory only; the host hears each finished run once, through
// `onQuizCompleted`, right after the result view shows.
class MasterclassQuizWidget final : public QWidget {
    Q_OBJECT
public:
    using CompletedCallback = std::function<void(int score, bool passed)>;

    MasterclassQuizWidget(LessonQuiz quiz, QColor accentColor, CompletedCallback onQuizCompleted,
                          std::function<void()> onBackToLesson, QWidget *parent = nullptr);
    ~MasterclassQuizWidget() override;

    // The rounded percentage of correct answers (halves away from zero); 0 without questions.
    static int scoreOf(int correct, int total);
    // Equality passes; a quiz without questions never does.
    static bool passes(int score, int passingScore, int total);

    // The run, open to tests and driven by the view's buttons.
    int currentIndex() const { return _currentIndex; }
    std::optional<int> selectedOption() const { return _selected; }
    bool isAnswered() const { return _answered; }
    bool isShowingResult() const { return _showResult; }
    int correctCount() const { return _correctCount; }
    void selectOption(int index);
    void _confirmAnswer();
    void _nextQuestion();
    void _restartQuiz();

protected:
    void changeEvent(QEvent *event) override;

private:
    class OptionRow;

    int _totalQuestions() const { return int(_quiz.questions.size()); }
    const QuizQuestion &_currentQuestion() const { return _quiz.questions.at(_currentIndex); }
    bool _isLastQuestion() const { return _currentIndex >= _totalQuestions() - 1; }
    void _showFinalResult();

    void rebuild();
    void buildQuestionView(QVBoxLayout *column);
    void buildResultView(QVBoxLayout *column);
    QWidget *_buildProgressIndicator();
    QWidget *_buildQuestionCard();
    void _buildAnswerOptions(QVBoxLayout *column);
    QWidget *_buildExplanation();
    void refreshAnswerState();
    void refreshActionButton();

    LessonQuiz _quiz;
    QColor _accent;
    CompletedCallback _onQuizCompleted;
    std::function<void()> _onBackToLesson;

    int _currentIndex = 0;
    std::optional<int> _selected;
    bool _answered = false;
    bool _showResult = false;
    int _correctCount = 0;

    bool _polish = true;
    bool _english = false;
    QScrollArea *_scroll;
    QPointer<QWidget> _page;
    QList<OptionRow *> _rows;
    QVBoxLayout *_optionsColumn = nullptr;
    QPointer<QWidget> _explanation;
    QPushButton *_actionButton = nullptr;
};
