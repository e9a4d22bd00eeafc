#pragma once

#include "models/trading_sandbox/chart_pattern.h"
#include "screens/trading_sandbox/chart_quiz_flow.h"

#include <functional>
#include <optional>

class QVBoxLayout;

namespace chart_quiz {

class AdvancedPatternChartPainter;

// The timed pattern game: a question's candles appear one by one up to the end of a pattern, the player has
// fifteen seconds, unseen, to pick its name among lettered options, then the candles that followed appear
// under the verdict and the pattern's description. A time-out counts as a wrong choice.
class PatternQuizScreen final : public ChartQuizFlow {
    Q_OBJECT
public:
    // Where questions come from; it may throw. Tests replace it (an empty function restores the service).
    using QuestionSource = std::function<ChartPatternQuiz()>;
    static void setQuestionSourceForTesting(QuestionSource source);

    struct Intervals {
        int revealMs = 100;
        int outcomeMs = 80;
        int countdownMs = 1000;
    };
    // Tests shorten them; a default Intervals restores the real ones.
    static void setIntervalsForTesting(Intervals intervals);

    static constexpr int decisionSeconds = 15;

    // The choice a time-out makes: the first pattern in declaration order that is not the answer.
    static ChartPatternType timeoutChoice(ChartPatternType correct);

    explicit PatternQuizScreen(QWidget *parent = nullptr);
    ~PatternQuizScreen() override;

    const std::optional<ChartPatternQuiz> &currentQuiz() const { return _currentQuiz; }
    std::optional<ChartPatternType> selectedAnswer() const { return _selectedAnswer; }
    // Counted like the buy-or-sell score but shown nowhere.
    int totalAnswered() const { return _totalAnswered; }
    int correctAnswers() const { return _correctAnswers; }

private:
    Timing _timing() const override;
    void _makeQuestion() override;
    bool _hasQuestion() const override { return _currentQuiz.has_value(); }
    int _questionRevealCount() const override;
    int _questionCandleCount() const override;
    void _onCountdownEnd() override;
    QString _titleText() const override;
    QString _analysingIcon() const override;
    void _rebuildBody() override;
    void _buildDeciding(QWidget *content, QVBoxLayout *column) override;
    void _buildVerdict(QWidget *content, QVBoxLayout *column) override;
    QWidget *_buildErrorView() override;

    void _selectAnswer(ChartPatternType pattern);
    void _retry();
    QWidget *_buildChartArea();
    QWidget *_buildAnswerOption(ChartPatternType pattern, QWidget *parent);

    std::optional<ChartPatternQuiz> _currentQuiz;
    std::optional<ChartPatternType> _selectedAnswer;
    int _totalAnswered = 0;
    int _correctAnswers = 0;

    QuizChartView<AdvancedPatternChartPainter> *_chart = nullptr;
};

} // namespace chart_quiz
