#pragma once

#include "models/trading_sandbox/buy_sell_quiz.h"
#include "screens/trading_sandbox/chart_quiz_flow.h"

#include <QColor>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace chart_quiz {

class AdvancedChartPainter;
class BuySellCountdownCircle;

// The timed buy-or-sell game: a question's candles appear one by one up to the decision candle, the player
// has ten seconds for BUY or SELL, then the outcome candles appear under the verdict and its explanation.
// The running score lives only as long as the screen.
class BuySellQuizScreen final : public ChartQuizFlow {
    Q_OBJECT
public:
    // Where questions come from; it may throw. Tests replace it (an empty function restores the service).
    using QuestionSource = std::function<BuySellQuiz()>;
    static void setQuestionSourceForTesting(QuestionSource source);

    struct Intervals {
        int revealMs = 80;
        int outcomeMs = 60;
        int countdownMs = 1000;
    };
    // Tests shorten them; a default Intervals restores the real ones.
    static void setIntervalsForTesting(Intervals intervals);

    static constexpr int decisionSeconds = 10;

    // Correct answers × 100 / closed questions, halves away from zero; 0 while none is closed.
    static int accuracyPercent(int correct, int total);
    // Red below 50, yellow to 69, green from 70.
    static QColor accuracyColour(int percent);

    explicit BuySellQuizScreen(QWidget *parent = nullptr);
    ~BuySellQuizScreen() override;

    const std::optional<BuySellQuiz> &currentQuiz() const { return _currentQuiz; }
    std::optional<bool> selectedAnswer() const { return _selectedAnswer; }
    bool timedOut() const { return _timedOut; }
    int totalAnswered() const { return _totalAnswered; }
    int correctAnswers() const { return _correctAnswers; }

private:
    Timing _timing() const override;
    void _makeQuestion() override;
    bool _hasQuestion() const override { return _currentQuiz.has_value(); }
    int _questionRevealCount() const override;
    int _questionCandleCount() const override;
    void _onCountdownEnd() override { _handleTimeout(); }
    QString _titleText() const override;
    QString _analysingIcon() const override;
    void _rebuildBody() override;
    void _buildDeciding(QWidget *content, QVBoxLayout *column) override;
    void _buildVerdict(QWidget *content, QVBoxLayout *column) override;
    QString _questionAreaKey() const override;
    QWidget *_buildErrorView() override;
    void _onPulse() override;

    void _handleTimeout();
    void _showRemainingCandles() { _startOutcomeReveal(); }
    void _selectAnswer(bool isBuy);

    QWidget *_buildInfoBar();
    QWidget *_buildStatsChip(QWidget *parent);
    QWidget *_buildTimer(QWidget *parent);
    QWidget *_buildAdvancedChart();
    QWidget *_buildBuyButton(QWidget *parent);
    QWidget *_buildSellButton(QWidget *parent);
    void _updateInfoBar();

    std::optional<BuySellQuiz> _currentQuiz;
    std::optional<bool> _selectedAnswer;
    bool _timedOut = false;
    int _totalAnswered = 0;
    int _correctAnswers = 0;

    QLabel *_symbolChip = nullptr;
    QLabel *_timeframeChip = nullptr;
    QVBoxLayout *_infoRight = nullptr;
    QPointer<QWidget> _infoRightContent;
    QuizChartView<AdvancedChartPainter> *_chart = nullptr;
    QPointer<BuySellCountdownCircle> _countdown;
};

} // namespace chart_quiz
