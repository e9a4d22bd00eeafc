#pragma once

#include "models/question.h"

#include <QCoroTask>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QVariantAnimation;
class Navigator;
class QuizRepository;
class S;
class SegmentedPillButton;

// The question quiz of one category for the signed-in member: the questions not answered yet, one
// at a time with their options shuffled, 20 seconds each; every answer is judged and stored by the
// back end at once (the client learns the correct option only from that judgement), the
// position is kept on the device, and the session ends in the completion view (from which the
// category can be reset) or in the results dialog.
//
// The stored `selected_index` of an answer is the option's place in the question's stored order,
// -1 for a time-out. An answer the back end does not judge leaves the question open and says so
// in a red message. The reset goes on after the screen has closed, on the app-wide navigator and its window.
class QuizScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int secondsPerQuestion = 20;
    static constexpr double timerRedFrom = 0.3;
    static constexpr int columnWidth = 680;
    static constexpr int completionWidth = 600;
    // The main screen's education view, where a reset lands.
    static constexpr int educationViewIndex = 3;

    // Judging: the answer is with the back end, which alone knows the correct option.
    enum class AnswerState { None, Judging, Correct, Incorrect };
    enum class View { Loading, NoQuestions, Question, Completed };

    // Puts the positions 0..n-1 in a random order.
    using Shuffle = std::function<void(QList<int> &positions)>;
    struct Options {
        Shuffle shuffle;          // none: a fresh unseeded generator per load
        bool manualTicks = false; // the countdown advances only through tick()
    };

    // A session question: options (and English options) in display order, and for each display
    // position the option's position in the stored order.
    struct ShuffledQuestion {
        Question question;
        QList<int> positions;
    };

    explicit QuizScreen(QString category, QWidget *parent = nullptr);
    QuizScreen(QString category, Options options, QWidget *parent = nullptr);
    ~QuizScreen() override;

    // None when the question's correct index lies outside its options.
    static std::optional<ShuffledQuestion> _shuffleQuestionOptions(const Question &question, const Shuffle &shuffle);
    static QString _getCategoryTitle(const S &texts, const QString &category);
    // "0.0" below one answer, else score / answered x 100 with one decimal.
    static QString accuracyText(int score, int answered);

    QString category() const { return _category; }
    View view() const;
    const QList<ShuffledQuestion> &questions() const { return _questions; }
    int currentIndex() const { return _currentIndex; }
    int score() const { return _score; }
    int answeredCount() const { return _answeredCount; }
    int timeLeft() const { return _timeLeft; }
    bool isTicking() const { return _ticking; }
    // The questions could not be read: the empty page says so instead of "no questions".
    bool loadFailed() const { return _loadFailed; }
    AnswerState answerState() const { return _answerState; }
    std::optional<int> selectedPosition() const { return _selectedPosition; }
    bool isCompleted() const { return _completed; }
    // The timer bar: its fill (1 full .. 0 empty) and colour.
    double timerValue() const;
    QColor timerColour() const;

    QWidget *counterChip() const { return _counter; }
    QWidget *progressLine() const { return _progressLine; }
    QList<QWidget *> optionTiles() const { return _tiles; }
    QWidget *explanationBox() const { return _explanation; }
    SegmentedPillButton *backButton() const { return _back; }
    SegmentedPillButton *mainButton() const { return _main; }
    QWidget *completionView() const { return _completion; }

    // Tapping the option at a display position; an answer already given leaves it as it is.
    QCoro::Task<> answerQuestion(int position);
    QCoro::Task<> autoSelectIncorrect();
    // Hands the answer (its stored-order index, -1 for a time-out) to the back end and shows its
    // judgement; unjudged, the question stays open.
    QCoro::Task<> judgeAnswer(int selectedIndex);
    // One second of the shown question's countdown.
    void tick();
    void _onNext();
    void _onPrev();
    QCoro::Task<> _showResults();
    QCoro::Task<> _showResetConfirmationDialog();
    QCoro::Task<> _resetQuiz();

Q_SIGNALS:
    // The first load has ended, whatever it found.
    void loaded();

protected:
    void changeEvent(QEvent *event) override;

private:
    struct FinalResults {
        int score = 0;
        int total = 0;
    };

    void buildTopBar(QVBoxLayout *column);
    void buildQuestionPage();
    void buildCompletionPage();
    void refresh();
    void refreshQuestion();
    void showCompletion();

    QCoro::Task<> _loadQuestions();
    QCoro::Task<> _getFinalResults();
    void _startTimer();
    void stopTimer();
    void moveTo(int index);
    void closeScreen();
    QString memberId() const;
    QString languageCode() const;

    // The reset's part after the screen has closed; it holds nothing of the screen.
    static QCoro::Task<> finishReset(QString member, QString category, QPointer<Navigator> navigator);

    const QString _category;
    Options _options;

    QList<ShuffledQuestion> _questions;
    int _currentIndex = 0;
    int _score = 0;
    int _answeredCount = 0;
    AnswerState _answerState = AnswerState::None;
    std::optional<int> _selectedPosition;
    bool _loading = true;
    bool _loadFailed = false;
    int _timeLeft = secondsPerQuestion;
    bool _ticking = false;
    QTimer _tickTimer;
    QVariantAnimation *_timerAnimation;
    QHash<int, int> _sessionAnswers;
    QHash<int, bool> _sessionResults;
    bool _completed = false;
    std::optional<FinalResults> _finalResults;

    QWidget *_topBar = nullptr;
    QLabel *_title = nullptr;
    QLabel *_counter = nullptr;
    QWidget *_progressLine = nullptr;
    QStackedWidget *_pages = nullptr;
    QLabel *_noQuestions = nullptr;
    QScrollArea *_questionScroll = nullptr;
    QLabel *_questionText = nullptr;
    QWidget *_timerBar = nullptr;
    QVBoxLayout *_tilesLayout = nullptr;
    QList<QWidget *> _tiles;
    QWidget *_explanation = nullptr;
    SegmentedPillButton *_back = nullptr;
    SegmentedPillButton *_main = nullptr;
    QWidget *_completion = nullptr;
    QLabel *_finalScore = nullptr;
    QLabel *_finalAccuracy = nullptr;
};
