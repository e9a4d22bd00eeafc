#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class DeferredRebuild;
class NeonProgressBar;
class QLabel;
class QPainter;
class QPushButton;
class QStackedLayout;
class QTimer;
class QVBoxLayout;
class QVariantAnimation;

namespace chart_quiz {

// One fixed text of a quiz screen in both languages.
struct QuizTextPair {
    const char16_t *polish;
    const char16_t *english;
};
// The Polish text when the widget's string table is the Polish one, else the English.
QString chooseText(const QWidget *context, const QuizTextPair &pair);

class QuizPulseBadge;

// The flow both chart quizzes share: a question's candles appear one by one up to its decision candle, a
// countdown runs while the player decides, and once the question is closed the remaining candles appear
// under the verdict. It owns the phases, the timers, the endless pulse, the content language and the
// screen's lifetime; a game adds its question, its decision and its texts.
//
// Every change of state is seen by one rebuild at the next turn of the event loop, so fields set together
// are seen together.
class ChartQuizFlow : public QWidget {
    Q_OBJECT
public:
    static constexpr int chartHeight = 320;
    static constexpr int bodyMaxWidth = 900;
    static constexpr int pulseHalfMs = 1500;

    ~ChartQuizFlow() override;

    int visibleCandles() const { return _visibleCandles; }
    bool isAnimating() const { return _isAnimating; }
    bool revealComplete() const { return _revealComplete; }
    bool answered() const { return _answered; }
    int secondsLeft() const { return _secondsLeft; }
    bool hasError() const { return _error; }
    QString languageCode() const { return _languageCode; }
    bool isRevealTimerActive() const;
    bool isCountdownActive() const;
    int revealInterval() const;
    double pulse() const;

protected:
    enum class Phase { none, revealing, deciding, verdict };

    struct Timing {
        int revealMs;
        int outcomeMs;
        int countdownMs;
    };

    // `prefix` names the widgets and timers ("buysell_next"); the countdown starts at `decisionSeconds`.
    ChartQuizFlow(const QString &prefix, int decisionSeconds, QWidget *parent);

    // ---- what a game supplies ----
    virtual Timing _timing() const = 0;
    // Replaces the question (it may throw) and clears the game's own fields of the last one.
    virtual void _makeQuestion() = 0;
    virtual bool _hasQuestion() const = 0;
    virtual int _questionRevealCount() const = 0;
    virtual int _questionCandleCount() const = 0;
    // The countdown reached 0 with the question still open.
    virtual void _onCountdownEnd() = 0;
    virtual QString _titleText() const = 0;
    virtual QString _analysingIcon() const = 0;
    // The body for the state, the question area aside; the question area's own phases below.
    virtual void _rebuildBody() = 0;
    virtual void _buildDeciding(QWidget *content, QVBoxLayout *column) = 0;
    virtual void _buildVerdict(QWidget *content, QVBoxLayout *column) = 0;
    // Something beyond the phase that changes what the question area says (the time-out notice).
    virtual QString _questionAreaKey() const { return {}; }
    virtual QWidget *_buildErrorView() = 0;
    // Every frame of the pulse, for widgets of the game that breathe with it.
    virtual void _onPulse() {}

    // ---- the flow ----
    // The derived constructor runs these once its own fields are in place: the frame with the top bar's
    // icon and the body's sections above the question area, then the pulse, then the first question.
    void _buildFrame(const QString &barIcon, const QList<QWidget *> &sections);
    void _initControllers();
    void _loadNextQuiz();
    void _nextQuiz() { _loadNextQuiz(); }

    void _startAnimation();
    void _startCountdown();
    // The outcome: one more candle every outcome interval until every candle is shown.
    void _startOutcomeReveal();
    void _setState();
    // Makes the screen from the state now rather than at the next turn.
    void _rebuildNow();
    void _dispose();
    bool _isMounted() const;
    void _back();
    Phase _phase() const;
    // The game's widget names: prefix, an underscore and `name`.
    QString _name(const char *name) const;

    // Pieces of look both games use.
    static QString quizCss(const QColor &colour, int size, int weight = 400);
    static QLabel *quizLabel(const QString &text, const QString &css, QWidget *parent, const QString &name = {});

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

    int _visibleCandles = 0;
    bool _isAnimating = false;
    bool _revealComplete = false;
    bool _answered = false;
    int _secondsLeft;
    QString _languageCode = QStringLiteral("pl");
    bool _error = false;
    // A new number for every question, so the question area knows a new one from a rebuild of the same.
    int _serial = 0;
    QTimer *_revealTimer;
    QTimer *_countdownTimer;
    QVariantAnimation *_pulseAnimation = nullptr;

private:
    void _buildQuestionArea();
    QWidget *_buildTopBar(const QString &icon);
    QWidget *_buildNextBar();
    QWidget *_buildBody(const QList<QWidget *> &sections);

    const QString _namePrefix;
    const int _decisionSeconds;
    bool _disposed = false;
    bool _listening = false;
    std::unique_ptr<DeferredRebuild> _setStateLater;

    QStackedLayout *_pages = nullptr;
    QStackedLayout *_inner = nullptr;
    QWidget *_mainPage = nullptr;
    QLabel *_barTitle = nullptr;
    QWidget *_loadingPage = nullptr;
    QWidget *_bodyPage = nullptr;
    QPointer<QWidget> _errorPage;
    QWidget *_questionArea = nullptr;
    QPointer<QWidget> _questionContent;
    QString _questionKey;
    QWidget *_bottomBar = nullptr;
    QPushButton *_nextButton = nullptr;
    QPointer<QuizPulseBadge> _analysingBadge;
    QPointer<NeonProgressBar> _progress;
};

// The dark rounded chart panel; a game's chart view paints its painter into it.
class QuizChartPanel : public QWidget {
public:
    QuizChartPanel(const QString &name, bool gradient, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    virtual void paintChart(QPainter &painter, const QSizeF &size) = 0;

private:
    bool _gradient;
};

// A new painter at every rebuild, painted again only when its inputs changed.
template <typename Painter> class QuizChartView final : public QuizChartPanel {
public:
    using QuizChartPanel::QuizChartPanel;

    void setPainter(Painter painter) {
        const bool changed = !_painter || painter.shouldRepaint(*_painter);
        _painter = std::move(painter);
        if (changed)
            update();
    }

protected:
    void paintChart(QPainter &painter, const QSizeF &size) override {
        if (_painter)
            _painter->paint(painter, size);
    }

private:
    std::optional<Painter> _painter;
};

} // namespace chart_quiz
