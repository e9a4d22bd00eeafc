/*
 * Asks the player to name a chart pattern before a countdown ends. The base class ChartQuizFlow
 * holds the shared state, such as _answered, _revealComplete and the countdown timer, while this
 * class supplies the question, the intervals and the widgets through overrides. _makeQuestion()
 * fetches a question; a click on an option and the end of the countdown meet in _selectAnswer(),
 * which records the choice and starts the outcome; _buildVerdict() then reads that choice. The
 * body, option and verdict builders dereference _currentQuiz without a check, so they need a
 * question to exist.
 */
#include "screens/trading_sandbox/pattern_quiz_screen.h"

#include "screens/trading_sandbox/advanced_pattern_chart_painter.h"
#include "services/trading_sandbox/pattern_quiz_service.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/edu_shared_widgets.h"
#include "widgets/premium_screen_header.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace chart_quiz {

namespace {

// The screen's fixed texts in both languages.
enum class PatternText {
    // The values serve as indexes into patternTexts, so a new text needs its enum value and its
    // table row at the same position.
    title,
    question,
    great,
    unfortunately,
    correctAnswer,
    explanation,
    errorLine,
    errorReason,
    retry,
};

// Polish first, English second; chooseText() picks one for the widget it is given. The rows follow
// PatternText, from title at 0 to retry at 8.
constexpr QuizTextPair patternTexts[] = {
    {u"Quiz Formacji", u"Pattern Quiz"},
    {u"Jaka to formacja?", u"What pattern is this?"},
    {u"Świetnie! 🎉", u"Great! 🎉"},
    {u"Niestety, spróbuj ponownie", u"Unfortunately, try again"},
    {u"Poprawna odpowiedź:", u"Correct answer:"},
    {u"Wyjaśnienie", u"Explanation"},
    {u"Błąd generowania quizu: ", u"Error generating quiz: "},
    {u"nie udało się utworzyć pytania", u"the question could not be made"},
    {u"Spróbuj ponownie", u"Try again"},
};

QString patternText(const QWidget *context, PatternText which) {
    return chooseText(context, patternTexts[int(which)]);
}

const QColor patternCyan{0x00, 0xCF, 0xFF};
const QColor patternGreen{0x00, 0xD4, 0x6E};
const QColor patternRed{0xFF, 0x3B, 0x30};
const QColor patternGrey{0xAA, 0xAA, 0xAA};
const QColor patternYellow{0xFF, 0xD6, 0x0A};

// One source shared by the screens of this class, empty until a test sets it. As a static inside
// the function it is created on first use.
PatternQuizScreen::QuestionSource &patternQuestionSource() {
    static PatternQuizScreen::QuestionSource source;
    return source;
}

PatternQuizScreen::Intervals &patternIntervals() {
    static PatternQuizScreen::Intervals value;
    return value;
}

// Rising in green, falling in red, sideways in grey.
struct OptionDirection {
    const char *name;
    QString icon;
    QColor colour;
};

OptionDirection optionDirectionOf(ChartPatternType pattern) {
    if (isBullish(pattern))
        return {"bullish", QStringLiteral("trending_up"), patternGreen};
    if (isBearish(pattern))
        return {"bearish", QStringLiteral("trending_down"), patternRed};
    return {"neutral", QStringLiteral("swap_horiz"), patternGrey};
}

} // namespace

// ---- construction ------------------------------------------------------------------------------

void PatternQuizScreen::setQuestionSourceForTesting(QuestionSource source) {
    patternQuestionSource() = std::move(source);
}

// Stays in force for later screens until it is replaced, so a test has to put the defaults back.
void PatternQuizScreen::setIntervalsForTesting(Intervals value) {
    patternIntervals() = value;
}

// With patterns declared A, B, C, a correct A yields B, while a correct B or C yields A. The final
// return is reached if the list holds nothing but the correct pattern.
ChartPatternType PatternQuizScreen::timeoutChoice(ChartPatternType correct) {
    for (const ChartPatternType type : allChartPatternTypes()) {
        if (type != correct)
            return type;
    }
    return correct;
}

// Setup runs here and not in the base constructor, because virtual calls made there would not
// reach this class's overrides. _buildFrame() comes first: building its argument sets _chart,
// which _rebuildBody() uses unchecked. The question is loaded before _rebuildNow(), so there is
// something to build from.
PatternQuizScreen::PatternQuizScreen(QWidget *parent)
    : ChartQuizFlow(QStringLiteral("pattern"), decisionSeconds, parent) {
    _buildFrame(QStringLiteral("candlestick_chart"), {_buildChartArea()});
    _initControllers();
    _loadNextQuiz();
    _rebuildNow();
}

PatternQuizScreen::~PatternQuizScreen() = default;

ChartQuizFlow::Timing PatternQuizScreen::_timing() const {
    // The fields are filled by position, in the order reveal, outcome, countdown. They are plain
    // ints, so a swap would compile unnoticed.
    return {patternIntervals().revealMs, patternIntervals().outcomeMs, patternIntervals().countdownMs};
}

QString PatternQuizScreen::_titleText() const {
    return patternText(this, PatternText::title);
}

QString PatternQuizScreen::_analysingIcon() const {
    return QStringLiteral("show_chart");
}

QWidget *PatternQuizScreen::_buildChartArea() {
    // Kept in _chart so that _rebuildBody() can hand it new painters. Qt's parent chain owns the
    // view, which is why the destructor has nothing to delete.
    _chart = new QuizChartView<AdvancedPatternChartPainter>(QStringLiteral("pattern_chart"), true, this);
    auto *card = new GlassCard(_chart, QMargins(0, 0, 0, 0), this);
    card->setObjectName(QStringLiteral("pattern_chart_card"));
    return card;
}

QWidget *PatternQuizScreen::_buildAnswerOption(ChartPatternType pattern, QWidget *parent) {
    // Looks the pattern up among the options, so it must be one of them and listed once. The third
    // option has position 2, which gives the letter A + 2 = C and object names ending in _2.
    const int position = int(_currentQuiz->options.indexOf(pattern));
    const QString suffix = QString::number(position);
    auto *card = new QPushButton(parent);
    card->setObjectName(QStringLiteral("pattern_option_") + suffix);
    card->setCursor(Qt::PointingHandCursor);
    // A QPushButton sizes itself from its own text, empty here, and not from the layout placed
    // inside it, so the height has to be set by hand.
    card->setMinimumHeight(60);
    card->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 14px; text-align: left; }"
                       "QPushButton:hover { border-color: %3; }")
            .arg(OrvantaTheme::rgba(OrvantaTheme::shade, 0.35), OrvantaTheme::rgba(OrvantaTheme::deskBorder),
                 OrvantaTheme::rgba(patternCyan, 0.6)));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 16, 10);
    row->setSpacing(14);
    auto *letter =
        quizLabel(QString(QChar(u'A' + position)), {}, card, QStringLiteral("pattern_option_letter_") + suffix);
    letter->setFixedSize(34, 34);
    letter->setAlignment(Qt::AlignCenter);
    letter->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 17px; "
                                         "font-size: 15px; font-weight: 800;")
                              .arg(OrvantaTheme::rgba(patternCyan), OrvantaTheme::rgba(patternCyan, 0.15),
                                   OrvantaTheme::rgba(patternCyan, 0.5)));
    row->addWidget(letter);
    auto *name = quizLabel(getDisplayName(pattern, _languageCode), quizCss(OrvantaTheme::deskTextBright, 16, 600), card,
                           QStringLiteral("pattern_option_name_") + suffix);
    row->addWidget(name, 1);
    const OptionDirection direction = optionDirectionOf(pattern);
    auto *icon = Icons::label(direction.icon, 24, direction.colour, card);
    icon->setObjectName(QStringLiteral("pattern_option_icon_") + suffix);
    icon->setProperty("direction", QString::fromLatin1(direction.name));
    row->addWidget(icon);
    // The card takes the click wherever it lands.
    for (QWidget *child : {static_cast<QWidget *>(letter), static_cast<QWidget *>(name), static_cast<QWidget *>(icon)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The pattern is captured by value, since the parameter is gone by the time a click comes. A
    // second click does no harm: _selectAnswer() turns it away.
    connect(card, &QPushButton::clicked, this, [this, pattern] { _selectAnswer(pattern); });
    return card;
}

QWidget *PatternQuizScreen::_buildErrorView() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("pattern_error_view"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new PremiumScreenHeader(patternText(this, PatternText::title), page,
                                              Icons::icon(QStringLiteral("candlestick_chart"), patternCyan)));
    auto *centre = new QVBoxLayout;
    centre->setSpacing(16);
    centre->addStretch();
    centre->addWidget(Icons::label(QStringLiteral("error_outline"), 72, patternRed, page), 0, Qt::AlignHCenter);
    // The reason is a fixed text joined to errorLine, which already ends in a colon and a space.
    auto *line = quizLabel(patternText(this, PatternText::errorLine) + patternText(this, PatternText::errorReason),
                           quizCss(OrvantaTheme::deskTextGrey, 14), page, QStringLiteral("pattern_error_text"));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    centre->addWidget(line);
    auto *retry = new QPushButton(patternText(this, PatternText::retry), page);
    retry->setObjectName(QStringLiteral("pattern_error_retry"));
    retry->setMinimumWidth(180);
    retry->setCursor(Qt::PointingHandCursor);
    retry->setStyleSheet(
        QStringLiteral("QPushButton { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); "
                       "color: black; border: none; border-radius: 12px; font-size: 15px; font-weight: 700; "
                       "padding: 10px 28px; min-height: 24px; }")
            .arg(OrvantaTheme::rgba(patternCyan), OrvantaTheme::rgba(patternGreen)));
    connect(retry, &QPushButton::clicked, this, [this] { _retry(); });
    centre->addWidget(retry, 0, Qt::AlignHCenter);
    centre->addStretch();
    column->addLayout(centre, 1);
    return page;
}

// ---- the phases of a question --------------------------------------------------------------------

void PatternQuizScreen::_makeQuestion() {
    // If the source throws, the exception goes to the caller and neither statement takes effect:
    // the earlier question and choice stay as they were.
    _currentQuiz = patternQuestionSource() ? patternQuestionSource()() : PatternQuizService::getRandomQuiz();
    _selectedAnswer.reset();
}

// The number of candles shown before the player answers. With 40 candles and a reveal count of 30,
// the last 10 are left for the outcome. Without a question both counts are 0.
int PatternQuizScreen::_questionRevealCount() const {
    return _currentQuiz ? _currentQuiz->revealCount : 0;
}

int PatternQuizScreen::_questionCandleCount() const {
    return _currentQuiz ? int(_currentQuiz->candles.size()) : 0;
}

// Time is up: an ordinary wrong choice, which need not be one of the options.
void PatternQuizScreen::_onCountdownEnd() {
    // Goes through _selectAnswer() so that a time-out obeys the same guards as a click and raises
    // _totalAnswered but not _correctAnswers.
    if (_currentQuiz)
        _selectAnswer(timeoutChoice(_currentQuiz->correctPattern));
}

void PatternQuizScreen::_selectAnswer(ChartPatternType pattern) {
    // Turns away a second click, a time-out after an answer, and a choice made while the candles
    // are still appearing. The check on _currentQuiz also protects the dereference below.
    if (_answered || !_currentQuiz || !_revealComplete)
        return;
    // Stopped at once so that the countdown cannot run out on a question already answered.
    _countdownTimer->stop();
    const bool correct = pattern == _currentQuiz->correctPattern;
    _selectedAnswer = pattern;
    // Set before _setState() and _startOutcomeReveal(), because _rebuildBody() passes it to the
    // painter. From here on the guard above rejects further choices for this question.
    _answered = true;
    ++_totalAnswered;
    if (correct)
        ++_correctAnswers;
    _setState();
    _startOutcomeReveal();
}

void PatternQuizScreen::_retry() {
    // Cleared before the load and not after it, so that if _loadNextQuiz() raises the flag again,
    // nothing here wipes it out.
    _error = false;
    _setState();
    _loadNextQuiz();
}

// ---- building from the state ---------------------------------------------------------------------

void PatternQuizScreen::_rebuildBody() {
    // The painter is made anew from the present state, so a change in the visible candles, the
    // answered flag or the pulse reaches the chart through this call.
    _chart->setPainter(AdvancedPatternChartPainter(_currentQuiz->candles, _visibleCandles, _currentQuiz->revealCount,
                                                   _answered, pulse()));
}

void PatternQuizScreen::_buildDeciding(QWidget *content, QVBoxLayout *column) {
    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addStretch();
    heading->addWidget(Icons::label(QStringLiteral("help_outline"), 22, patternCyan, content));
    heading->addWidget(quizLabel(patternText(this, PatternText::question),
                                 quizCss(OrvantaTheme::deskTextBright, 18, 700), content,
                                 QStringLiteral("pattern_question")));
    heading->addStretch();
    column->addLayout(heading);

    auto *hint = new QFrame(content);
    hint->setObjectName(QStringLiteral("pattern_hint_box"));
    // The selector names the box itself. QLabel derives from QFrame, so a plain QFrame rule would
    // put the border around the icon and the hint text as well.
    hint->setStyleSheet(
        QStringLiteral("#pattern_hint_box { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(OrvantaTheme::rgba(patternYellow, 0.1), OrvantaTheme::rgba(patternYellow, 0.35)));
    auto *hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(14, 10, 14, 10);
    hintRow->setSpacing(10);
    hintRow->addWidget(Icons::label(QStringLiteral("lightbulb"), 20, patternYellow, hint), 0, Qt::AlignTop);
    auto *hintText = quizLabel(_currentQuiz->getHintForLocale(_languageCode), quizCss(patternYellow, 14, 500), hint,
                               QStringLiteral("pattern_hint"));
    hintText->setWordWrap(true);
    hintRow->addWidget(hintText, 1);
    column->addWidget(hint);

    // The loop follows the order of the options, so the letters run downwards from A.
    // std::as_const keeps the loop from detaching a shared Qt list.
    for (const ChartPatternType pattern : std::as_const(_currentQuiz->options))
        column->addWidget(_buildAnswerOption(pattern, content));
}

void PatternQuizScreen::_buildVerdict(QWidget *content, QVBoxLayout *column) {
    const ChartPatternQuiz &quiz = *_currentQuiz;
    // An empty _selectedAnswer compares unequal to the correct pattern, so a verdict without a
    // choice would come out as wrong.
    const bool correct = _selectedAnswer == quiz.correctPattern;
    const QColor colour = correct ? patternGreen : patternRed;
    auto *badge = Icons::label(correct ? QStringLiteral("check") : QStringLiteral("close"), 34, colour, content);
    badge->setFixedSize(60, 60);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: %1; border: 2px solid %2; border-radius: 30px;")
                             .arg(OrvantaTheme::rgba(colour, 0.15), OrvantaTheme::rgba(colour, 0.6)));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    auto *headline = quizLabel(patternText(this, correct ? PatternText::great : PatternText::unfortunately),
                               quizCss(colour, 24, 800), content, QStringLiteral("pattern_verdict"));
    headline->setAlignment(Qt::AlignCenter);
    headline->setProperty("verdictColour", colour);
    column->addWidget(headline);

    auto *label = quizLabel(patternText(this, PatternText::correctAnswer), quizCss(OrvantaTheme::deskTextGrey, 15),
                            content, QStringLiteral("pattern_correct_label"));
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    auto *name = quizLabel(getDisplayName(quiz.correctPattern, _languageCode), {}, content,
                           QStringLiteral("pattern_correct_answer"));
    name->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 10px; "
                                       "padding: 6px 18px; font-size: 18px; font-weight: 800;")
                            .arg(OrvantaTheme::rgba(patternCyan), OrvantaTheme::rgba(patternCyan, 0.12),
                                 OrvantaTheme::rgba(patternCyan, 0.45)));
    // The alignment keeps the framed name as wide as its text; without it the label would stretch
    // across the whole column.
    column->addWidget(name, 0, Qt::AlignHCenter);

    auto *box = new QFrame(content);
    box->setObjectName(QStringLiteral("pattern_explanation_box"));
    box->setStyleSheet(
        QStringLiteral("#pattern_explanation_box { background: %1; border: 1px solid %2; "
                       "border-radius: 12px; }")
            .arg(OrvantaTheme::rgba(OrvantaTheme::shade, 0.3), OrvantaTheme::rgba(OrvantaTheme::deskBorder)));
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(14, 12, 14, 12);
    boxColumn->setSpacing(8);
    auto *boxHead = new QHBoxLayout;
    boxHead->setSpacing(8);
    boxHead->addWidget(Icons::label(QStringLiteral("menu_book"), 18, patternCyan, box));
    boxHead->addWidget(quizLabel(patternText(this, PatternText::explanation), quizCss(patternCyan, 14, 700), box,
                                 QStringLiteral("pattern_explanation_title")));
    boxHead->addStretch();
    boxColumn->addLayout(boxHead);
    // Describes the correct pattern, not the chosen one, so after a wrong choice the player reads
    // about what the chart showed.
    auto *description = quizLabel(getDescription(quiz.correctPattern, _languageCode),
                                  quizCss(OrvantaTheme::deskText, 14), box, QStringLiteral("pattern_description"));
    description->setWordWrap(true);
    boxColumn->addWidget(description);
    column->addWidget(box);
}

} // namespace chart_quiz
