#pragma once

#include "models/trading_sandbox/buy_sell_quiz.h"

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DeferredRebuild;
class NeonProgressBar;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class QVariantAnimation;

namespace chart_quiz {

class BuySellChartView;
class BuySellPulseBadge;
class BuySellCountdownCircle;

// The timed buy-or-sell game: a question's candles appear one by one up to the decision candle, the player
// has ten seconds for BUY or SELL, then the outcome candles appear under the verdict and its explanation.
// The running score lives only as long as the screen. Every change of state is seen by one rebuild at the
// next turn of the event loop, so fields set together are seen together.
class BuySellQuizScreen final : public QWidget {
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
    static constexpr int chartHeight = 320;
    static constexpr int bodyMaxWidth = 900;
    static constexpr int pulseHalfMs = 1500;

    // Correct answers × 100 / closed questions, halves away from zero; 0 while none is closed.
    static int accuracyPercent(int correct, int total);
    // Red below 50, yellow to 69, green from 70.
    static QColor accuracyColour(int percent);

    explicit BuySellQuizScreen(QWidget *parent = nullptr);
    ~BuySellQuizScreen() override;

    const std::optional<BuySellQuiz> &currentQuiz() const { return _currentQuiz; }
    int visibleCandles() const { return _visibleCandles; }
    bool isAnimating() const { return _isAnimating; }
    bool revealComplete() const { return _revealComplete; }
    bool answered() const { return _answered; }
    std::optional<bool> selectedAnswer() const { return _selectedAnswer; }
    int secondsLeft() const { return _secondsLeft; }
    bool timedOut() const { return _timedOut; }
    int totalAnswered() const { return _totalAnswered; }
    int correctAnswers() const { return _correctAnswers; }
    bool hasError() const { return _error; }
    QString languageCode() const { return _languageCode; }
    bool isRevealTimerActive() const { return _revealTimer->isActive(); }
    bool isCountdownActive() const { return _countdownTimer->isActive(); }
    int revealInterval() const { return _revealTimer->interval(); }
    double pulse() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum class Phase { none, revealing, deciding, verdict };

    void _initControllers();
    void _loadNextQuiz();
    void _nextQuiz() { _loadNextQuiz(); }
    void _startAnimation();
    void _startCountdown();
    void _handleTimeout();
    void _showRemainingCandles();
    void _selectAnswer(bool isBuy);
    void _dispose();
    bool _isMounted() const;
    void _back();
    Phase _phase() const;

    void build();
    void rebuild();
    QWidget *_deskBar();
    QWidget *_deskBody();
    QWidget *_buildInfoBar();
    QWidget *_buildStatsChip(QWidget *parent);
    QWidget *_buildTimer(QWidget *parent);
    QWidget *_buildAdvancedChart();
    void _buildQuestionArea();
    QWidget *_buildBuyButton(QWidget *parent);
    QWidget *_buildSellButton(QWidget *parent);
    QWidget *_buildNextButton();
    QWidget *_buildErrorView();
    void _updateInfoBar();

    std::optional<BuySellQuiz> _currentQuiz;
    int _visibleCandles = 0;
    bool _isAnimating = false;
    bool _revealComplete = false;
    bool _answered = false;
    std::optional<bool> _selectedAnswer;
    QTimer *_revealTimer;
    QTimer *_countdownTimer;
    int _secondsLeft = decisionSeconds;
    bool _timedOut = false;
    int _totalAnswered = 0;
    int _correctAnswers = 0;
    QString _languageCode = QStringLiteral("pl");
    QVariantAnimation *_pulseAnimation = nullptr;
    bool _error = false;
    bool _disposed = false;
    bool _listening = false;
    std::unique_ptr<DeferredRebuild> _setState;

    int _serial = 0;
    QStackedLayout *_pages = nullptr;
    QStackedLayout *_inner = nullptr;
    QWidget *_mainPage = nullptr;
    QLabel *_barTitle = nullptr;
    QWidget *_loadingPage = nullptr;
    QWidget *_bodyPage = nullptr;
    QPointer<QWidget> _errorPage;
    QLabel *_symbolChip = nullptr;
    QLabel *_timeframeChip = nullptr;
    QVBoxLayout *_infoRight = nullptr;
    QPointer<QWidget> _infoRightContent;
    BuySellChartView *_chart = nullptr;
    QWidget *_questionArea = nullptr;
    QPointer<QWidget> _questionContent;
    QString _questionKey;
    QWidget *_bottomBar = nullptr;
    QPointer<BuySellPulseBadge> _analysingBadge;
    QPointer<BuySellCountdownCircle> _countdown;
    QPointer<NeonProgressBar> _progress;
};

} // namespace chart_quiz
