/*
 * Supplies the questions, the score and the widgets of the buy-or-sell quiz to the flow class it
 * derives from, through that class's overridden hooks. The constructor builds the frame first,
 * then loads a question and fills the widgets from it. A question closes either by a press of BUY
 * or SELL or by the countdown's end; the _answered flag keeps the two from both counting. Both
 * paths write the score and answer fields first, then call _setState and start the outcome reveal.
 * The builders read those fields, and the right end of the info bar switches between countdown and
 * score by phase.
 */
#include "screens/trading_sandbox/buy_sell_quiz_screen.h"

#include "screens/trading_sandbox/advanced_chart_painter.h"
#include "services/trading_sandbox/buy_sell_quiz_service.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/edu_shared_widgets.h"
#include "widgets/premium_screen_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>

namespace chart_quiz {

namespace {

// The screen's fixed texts in both languages; "BUY" and "SELL" are the same in both.
enum class QuizText {
    // The enumerators double as row numbers of quizTexts, so a new text needs its enumerator and
    // its row at the same position.
    title,
    question,
    timeUp,
    correct,
    wrong,
    answer,
    errorHeading,
    errorLine,
    errorReason,
    back,
};

// Polish comes first in a row and English second. The array takes its length from its rows, so an
// enumerator without a row would index past the end: back has the value 9 and reads the tenth row.
constexpr QuizTextPair quizTexts[] = {
    {u"Kup lub Sprzedaj", u"Buy or Sell"},
    {u"Co zrobisz w tym momencie?", u"What would you do?"},
    {u"Czas minął!", u"Time's up!"},
    {u"Dobrze!", u"Correct!"},
    {u"Źle", u"Wrong"},
    {u"Odpowiedź:", u"Answer:"},
    {u"Wystąpił błąd", u"An error occurred"},
    {u"Błąd generowania quizu: ", u"Error generating quiz: "},
    {u"nie udało się utworzyć pytania", u"the question could not be made"},
    {u"Wróć", u"Go back"},
};

QString quizText(const QWidget *context, QuizText which) {
    return chooseText(context, quizTexts[int(which)]);
}

// Shared by the buttons and the verdict's answer row, so the player reads the same word in both
// places.
const QString buyWord = QStringLiteral("BUY");
const QString sellWord = QStringLiteral("SELL");

// Green and red carry two meanings here: the side (buy or sell) and the result (right or wrong,
// high or low accuracy). Yellow marks a timeout and the middle accuracy band. Changing one of
// these shifts both uses.
const QColor accentCyan{0x00, 0xCF, 0xFF};
const QColor buyGreen{0x00, 0xD4, 0x6E};
const QColor sellRed{0xFF, 0x3B, 0x30};
const QColor warnYellow{0xFF, 0xD6, 0x0A};

// One source for the whole process, created on first use. It starts empty, and an empty function
// makes _makeQuestion fall back to the service.
BuySellQuizScreen::QuestionSource &questionSource() {
    static BuySellQuizScreen::QuestionSource source;
    return source;
}

// Also shared by the whole process, so a changed value stays in force for later screens until it
// is set again.
BuySellQuizScreen::Intervals &intervals() {
    static BuySellQuizScreen::Intervals value;
    return value;
}

// The one colour is used at full strength for the text, at 0.15 for the background and at 0.4 for
// the border. Plain text format keeps markup characters in a symbol from being read as rich text.
QLabel *chipLabel(const QString &text, const QColor &colour, QWidget *parent, const char *name) {
    auto *chip = new QLabel(text, parent);
    chip->setTextFormat(Qt::PlainText);
    chip->setObjectName(QString::fromLatin1(name));
    chip->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 8px; "
                       "padding: 4px 10px; font-size: 13px; font-weight: 700;")
            .arg(OrvantaTheme::rgba(colour), OrvantaTheme::rgba(colour, 0.15), OrvantaTheme::rgba(colour, 0.4)));
    return chip;
}

// The stretches on both sides centre the pair. The icon is 4 pixels larger than the text size, so
// 17 gives an icon of 21. Adding the label to the layout makes the row its parent, whatever parent
// it was created with.
QWidget *iconAndText(const QString &icon, QLabel *text, const QColor &colour, int size, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addStretch();
    layout->addWidget(Icons::label(icon, size + 4, colour, row));
    layout->addWidget(text);
    layout->addStretch();
    return row;
}

} // namespace

// The decision countdown: cyan while 4 or more seconds are left, then red with a glow that breathes.
class BuySellCountdownCircle final : public QWidget {
public:
    // The circle holds no time or pulse of its own and reads both from the screen when it paints.
    // The screen is not owned and must outlive the circle, which it does as an ancestor of the
    // info bar.
    BuySellCountdownCircle(const BuySellQuizScreen *screen, QWidget *parent) : QWidget(parent), _screen(screen) {
        setObjectName(QStringLiteral("buysell_countdown"));
        setFixedSize(56, 56);
    }

    bool isUrgent() const { return _screen->secondsLeft() <= 3; }
    QColor colour() const { return isUrgent() ? sellRed : accentCyan; }
    // 0 while calm; 0.4 × the pulse when urgent.
    double glowOpacity() const { return isUrgent() ? 0.4 * _screen->pulse() : 0.0; }

protected:
    // Paints from back to front: halo, opaque disc, tinted disc with its ring, then the number.
    // The order matters because the opaque disc has to cover the middle of the halo.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(width() / 2.0, height() / 2.0);
        const QColor c = colour();
        if (const double glow = glowOpacity(); glow > 0) {
            // The halo keeps full glow to 0.6 of its radius, 16.8 pixels, and fades to nothing at
            // 28, the edge of the widget. The disc drawn later hides it up to 25 pixels, so just a
            // 3 pixel rim shows. With a pulse of 1 the glow is 0.4, and at that rim's inner edge
            // about 0.11 of opacity remains.
            QRadialGradient halo(centre, 28);
            QColor inner = c;
            inner.setAlphaF(glow);
            QColor outer = c;
            outer.setAlphaF(0);
            halo.setColorAt(0.6, inner);
            halo.setColorAt(1, outer);
            p.setPen(Qt::NoPen);
            p.setBrush(halo);
            p.drawEllipse(centre, 28, 28);
        }
        QColor fill = c;
        fill.setAlphaF(0.15);
        QColor border = c;
        border.setAlphaF(isUrgent() ? 0.8 : 0.5);
        // The opaque base keeps the halo from shining through the 0.15 tint, so the face behind
        // the number looks the same at every pulse.
        p.setBrush(QColor(0x0D, 0x11, 0x17));
        p.setPen(Qt::NoPen);
        p.drawEllipse(centre, 25, 25);
        p.setBrush(fill);
        // A pen 2 wide on radius 24 covers 23 to 25, which ends flush with the opaque disc.
        p.setPen(QPen(border, 2));
        p.drawEllipse(centre, 24, 24);
        QFont font = p.font();
        font.setPixelSize(20);
        font.setBold(true);
        p.setFont(font);
        p.setPen(c);
        p.drawText(QRectF(centre.x() - 25, centre.y() - 25, 50, 50), Qt::AlignCenter,
                   QString::number(_screen->secondsLeft()));
    }

private:
    const BuySellQuizScreen *_screen;
};

// ---- construction ------------------------------------------------------------------------------

void BuySellQuizScreen::setQuestionSourceForTesting(QuestionSource source) {
    // The source is read when a question is made, and the constructor already loads one, so a
    // replacement has to be set before the screen is created to supply its first question.
    questionSource() = std::move(source);
}

void BuySellQuizScreen::setIntervalsForTesting(Intervals value) {
    intervals() = value;
}

int BuySellQuizScreen::accuracyPercent(int correct, int total) {
    // Guards the division below for a score with no closed question.
    if (total <= 0)
        return 0;
    // Adding half the divisor before an integer division rounds to nearest without floating point.
    // 2 of 3 gives 403 / 6 = 67, and 1 of 8, exactly 12.5, gives 208 / 16 = 13.
    return (200 * correct + total) / (2 * total);
}

QColor BuySellQuizScreen::accuracyColour(int percent) {
    // The bands work on the percentage already rounded: 16 of 23 is about 69.57, becomes 70 and is
    // shown green.
    if (percent < 50)
        return sellRed;
    if (percent < 70)
        return warnYellow;
    return buyGreen;
}

BuySellQuizScreen::BuySellQuizScreen(QWidget *parent)
    : ChartQuizFlow(QStringLiteral("buysell"), decisionSeconds, parent) {
    // The builders in this call set _symbolChip, _timeframeChip, _infoRight and _chart, which
    // _rebuildBody uses without a null test, so the frame must come before the first rebuild.
    // These steps belong in this constructor because virtual calls made in the base constructor
    // would not reach the overrides of this class.
    _buildFrame(QStringLiteral("swap_vert"), {_buildInfoBar(), _buildAdvancedChart()});
    _initControllers();
    _loadNextQuiz();
    _rebuildNow();
}

// Defined here, where the painter and the countdown circle are complete types; the header has just
// forward declarations of them.
BuySellQuizScreen::~BuySellQuizScreen() = default;

ChartQuizFlow::Timing BuySellQuizScreen::_timing() const {
    // The values go to Timing by position: reveal, outcome, countdown. They are read afresh on
    // each call.
    return {intervals().revealMs, intervals().outcomeMs, intervals().countdownMs};
}

void BuySellQuizScreen::_makeQuestion() {
    // If the source throws, none of the three assignments has happened, so the question and its
    // answer fields keep their earlier values. The score is left alone because it runs across
    // questions.
    _currentQuiz = questionSource() ? questionSource()() : BuySellQuizService::getRandomQuiz();
    _timedOut = false;
    _selectedAnswer.reset();
}

int BuySellQuizScreen::_questionRevealCount() const {
    // Without a question both counts are 0, so the empty optional is not dereferenced.
    return _currentQuiz ? _currentQuiz->revealCount : 0;
}

int BuySellQuizScreen::_questionCandleCount() const {
    return _currentQuiz ? int(_currentQuiz->candles.size()) : 0;
}

QString BuySellQuizScreen::_titleText() const {
    return quizText(this, QuizText::title);
}

QString BuySellQuizScreen::_analysingIcon() const {
    return QStringLiteral("candlestick_chart");
}

void BuySellQuizScreen::_onPulse() {
    // The pointer becomes null by itself when _updateInfoBar deletes the circle, so a pulse
    // outside the deciding phase does nothing. While the circle exists, the repaint picks up the
    // new pulse and, through secondsLeft, the current number.
    if (_countdown)
        _countdown->update();
}

QString BuySellQuizScreen::_questionAreaKey() const {
    // Gives "1" from a timeout until _makeQuestion clears the flag, and "0" otherwise.
    return QString::number(int(_timedOut));
}

QWidget *BuySellQuizScreen::_buildInfoBar() {
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Both chips start empty; _updateInfoBar fills them from the current question.
    _symbolChip = chipLabel({}, accentCyan, row, "buysell_symbol");
    _timeframeChip = chipLabel({}, OrvantaTheme::deskTextGrey, row, "buysell_timeframe");
    // As high as the countdown circle, so the bar keeps its height between the phases.
    row->setMinimumHeight(56);
    layout->addWidget(_symbolChip, 0, Qt::AlignVCenter);
    layout->addWidget(_timeframeChip, 0, Qt::AlignVCenter);
    layout->addStretch();
    // This container stays for the life of the bar while its content is replaced, so the swap
    // leaves the rest of the row untouched.
    auto *right = new QWidget(row);
    _infoRight = new QVBoxLayout(right);
    _infoRight->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(right, 0, Qt::AlignVCenter);
    auto *card = new GlassCard(row, QMargins(16, 10, 16, 10));
    card->setObjectName(QStringLiteral("buysell_info_bar"));
    return card;
}

// The numbers are fixed when the chip is built. A changed score shows up through a new chip from
// _updateInfoBar, not through an update of this one.
QWidget *BuySellQuizScreen::_buildStatsChip(QWidget *parent) {
    auto *chip = new QWidget(parent);
    chip->setObjectName(QStringLiteral("buysell_score"));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(Icons::label(QStringLiteral("check_circle"), 18, buyGreen, chip));
    row->addWidget(quizLabel(QStringLiteral("%1 / %2").arg(_correctAnswers).arg(_totalAnswered),
                             quizCss(OrvantaTheme::deskTextBright, 14, 700), chip, "buysell_score_text"));
    // Before the first closed question the percentage is 0 by definition, and a badge would show
    // it as a red 0%.
    if (_totalAnswered > 0) {
        const int percent = accuracyPercent(_correctAnswers, _totalAnswered);
        const QColor colour = accuracyColour(percent);
        auto *badge = quizLabel(QString::number(percent) + QLatin1Char('%'), {}, chip, "buysell_accuracy");
        badge->setStyleSheet(
            QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 2px 6px; font-size: 12px; "
                           "font-weight: 700;")
                .arg(OrvantaTheme::rgba(colour), OrvantaTheme::rgba(colour, 0.2)));
        badge->setProperty("accuracyColour", colour);
        row->addWidget(badge);
    }
    return chip;
}

QWidget *BuySellQuizScreen::_buildTimer(QWidget *parent) {
    auto *circle = new BuySellCountdownCircle(this, parent);
    // The property records the urgency at build time, whereas the painted colour is worked out
    // again at each paint.
    circle->setProperty("urgent", circle->isUrgent());
    _countdown = circle;
    return circle;
}

QWidget *BuySellQuizScreen::_buildAdvancedChart() {
    // The view has no painter until _rebuildBody gives it one.
    _chart = new QuizChartView<AdvancedChartPainter>(QStringLiteral("buysell_chart"), false, this);
    return _chart;
}

QWidget *BuySellQuizScreen::_buildBuyButton(QWidget *parent) {
    auto *button = new QPushButton(Icons::icon(QStringLiteral("trending_up"), Qt::white), buyWord, parent);
    button->setObjectName(QStringLiteral("buysell_buy"));
    button->setIconSize(QSize(22, 22));
    button->setMinimumHeight(56);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: "
                                         "14px; font-size: 18px; font-weight: 800; letter-spacing: 1px; }")
                              .arg(OrvantaTheme::rgba(buyGreen)));
    // True stands for BUY and is compared with the question's isBuy; the sell button passes false.
    // Whether the press counts is decided in _selectAnswer, not here.
    connect(button, &QPushButton::clicked, this, [this] { _selectAnswer(true); });
    return button;
}

QWidget *BuySellQuizScreen::_buildSellButton(QWidget *parent) {
    auto *button = new QPushButton(Icons::icon(QStringLiteral("trending_down"), Qt::white), sellWord, parent);
    button->setObjectName(QStringLiteral("buysell_sell"));
    button->setIconSize(QSize(22, 22));
    button->setMinimumHeight(56);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: "
                                         "14px; font-size: 18px; font-weight: 800; letter-spacing: 1px; }")
                              .arg(OrvantaTheme::rgba(sellRed)));
    connect(button, &QPushButton::clicked, this, [this] { _selectAnswer(false); });
    return button;
}

// Builds a page of its own, with header and back button, that needs no question. The reason shown
// is a fixed text, so the message of an exception from the question source does not appear here.
QWidget *BuySellQuizScreen::_buildErrorView() {
    const auto text = [this](QuizText t) {
        return quizText(this, t);
    };
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("buysell_error_view"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(
        new PremiumScreenHeader(text(QuizText::title), page, Icons::icon(QStringLiteral("swap_vert"), accentCyan)));
    auto *centre = new QVBoxLayout;
    centre->setSpacing(14);
    centre->addStretch();
    auto *icon = Icons::label(QStringLiteral("error_outline"), 72, sellRed, page);
    centre->addWidget(icon, 0, Qt::AlignHCenter);
    auto *heading = quizLabel(text(QuizText::errorHeading), quizCss(OrvantaTheme::deskTextBright, 20, 700), page,
                              "buysell_error_heading");
    heading->setAlignment(Qt::AlignCenter);
    centre->addWidget(heading);
    auto *line = quizLabel(text(QuizText::errorLine) + text(QuizText::errorReason),
                           quizCss(OrvantaTheme::deskTextGrey, 14), page, "buysell_error_text");
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    centre->addWidget(line);
    auto *back = new QPushButton(text(QuizText::back), page);
    back->setObjectName(QStringLiteral("buysell_error_back"));
    back->setMinimumWidth(160);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: black; border: none; border-radius: "
                       "12px; font-size: 15px; font-weight: 700; padding: 10px 28px; min-height: 24px; }")
            .arg(OrvantaTheme::rgba(warnYellow)));
    connect(back, &QPushButton::clicked, this, [this] { _back(); });
    centre->addWidget(back, 0, Qt::AlignHCenter);
    centre->addStretch();
    // The stretch factor gives this layout the height left under the header, and its own stretches
    // at top and bottom centre the message in it.
    column->addLayout(centre, 1);
    return page;
}
// ---- the phases of a question --------------------------------------------------------------------

void BuySellQuizScreen::_handleTimeout() {
    // An answer may already have closed the question; without this test it would be counted twice.
    if (_answered)
        return;
    _timedOut = true;
    _answered = true;
    _selectedAnswer.reset();
    // A timeout raises the total but not the correct answers, so it lowers the accuracy like a
    // wrong answer: 3 of 4 is 75, and after a timeout 3 of 5 is 60.
    ++_totalAnswered;
    // Comes after the last field is written, since the verdict and score builders read these
    // fields.
    _setState();
    _showRemainingCandles();
}

void BuySellQuizScreen::_selectAnswer(bool isBuy) {
    // Drops a second press on a closed question, a press without a question, and one made before
    // the candles up to the decision point have appeared.
    if (_answered || !_currentQuiz || !_revealComplete)
        return;
    // The question is closing, so there is nothing left to time. Should the countdown's end still
    // arrive, the _answered test in _handleTimeout ignores it.
    _countdownTimer->stop();
    // Equality covers both sides: SELL on a sell question compares false with false and is
    // correct.
    const bool correct = isBuy == _currentQuiz->isBuy;
    _selectedAnswer = isBuy;
    _answered = true;
    ++_totalAnswered;
    if (correct)
        ++_correctAnswers;
    _setState();
    _showRemainingCandles();
}

// ---- building from the state ---------------------------------------------------------------------

void BuySellQuizScreen::_rebuildBody() {
    // Needs a current question: this method and _updateInfoBar both dereference _currentQuiz
    // without testing it.
    _updateInfoBar();
    // The painter is a snapshot of the question, the candle count, the answered flag and the
    // pulse, so a new one is made on every rebuild.
    _chart->setPainter(AdvancedChartPainter(_currentQuiz->candles, _visibleCandles, _currentQuiz->revealCount,
                                            _answered, _currentQuiz->isBuy, pulse()));
}

void BuySellQuizScreen::_updateInfoBar() {
    _symbolChip->setText(_currentQuiz->symbol);
    _timeframeChip->setText(timeframeLabel(_currentQuiz->timeframe));
    const bool deciding = _phase() == Phase::deciding;
    // Deleted at once, not later, so the old widget has left the layout before the new one is
    // added and the two never share the bar. Deletion also clears _infoRightContent, and
    // _countdown too if the old content was the circle.
    if (_infoRightContent)
        delete _infoRightContent.data();
    QWidget *right = _infoRight->parentWidget();
    _infoRightContent = deciding ? _buildTimer(right) : _buildStatsChip(right);
    _infoRight->addWidget(_infoRightContent);
}

void BuySellQuizScreen::_buildDeciding(QWidget *content, QVBoxLayout *column) {
    column->addWidget(
        iconAndText(QStringLiteral("psychology"),
                    quizLabel(quizText(this, QuizText::question), quizCss(OrvantaTheme::deskTextBright, 17, 700),
                              content, QStringLiteral("buysell_question")),
                    OrvantaTheme::deskTextBright, 17, content));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(14);
    // Equal stretch factors give both buttons the same share of the width, so neither side stands
    // out by size.
    buttons->addWidget(_buildBuyButton(content), 1);
    buttons->addWidget(_buildSellButton(content), 1);
    column->addLayout(buttons);
}

void BuySellQuizScreen::_buildVerdict(QWidget *content, QVBoxLayout *column) {
    const BuySellQuiz &quiz = *_currentQuiz;
    // The first operand asks whether an answer exists, not whether it was BUY. A chosen SELL holds
    // false and still passes to the comparison, while a timeout leaves the optional empty and
    // gives false.
    const bool correct = _selectedAnswer && *_selectedAnswer == quiz.isBuy;
    // The timeout is tested first here and for the icon and headline, because correct is false
    // then as well and the player would otherwise be told the answer was wrong.
    const QColor colour = _timedOut ? warnYellow : correct ? buyGreen : sellRed;
    const QString icon = _timedOut ? QStringLiteral("timer_off")
                         : correct ? QStringLiteral("check")
                                   : QStringLiteral("close");
    const QString headline = quizText(this, _timedOut ? QuizText::timeUp
                                            : correct ? QuizText::correct
                                                      : QuizText::wrong);
    auto *badge = Icons::label(icon, 34, colour, content);
    badge->setFixedSize(60, 60);
    badge->setAlignment(Qt::AlignCenter);
    // A radius of 30 on the fixed 60 by 60 label makes the badge a circle; the two sizes must
    // change together.
    badge->setStyleSheet(QStringLiteral("background: %1; border: 2px solid %2; border-radius: 30px;")
                             .arg(OrvantaTheme::rgba(colour, 0.15), OrvantaTheme::rgba(colour, 0.6)));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    auto *title = quizLabel(headline, quizCss(colour, 24, 800), content, "buysell_verdict");
    title->setAlignment(Qt::AlignCenter);
    title->setProperty("verdictColour", colour);
    column->addWidget(title);

    auto *answerRow = new QHBoxLayout;
    answerRow->setSpacing(8);
    answerRow->addStretch();
    answerRow->addWidget(quizLabel(quizText(this, QuizText::answer), quizCss(OrvantaTheme::deskTextGrey, 15), content,
                                   "buysell_answer_label"));
    // This colour follows the right side and not the player's result, so a correct SELL shows a
    // green headline above a red SELL.
    const QColor answerColour = quiz.isBuy ? buyGreen : sellRed;
    answerRow->addWidget(Icons::label(quiz.isBuy ? QStringLiteral("trending_up") : QStringLiteral("trending_down"), 20,
                                      answerColour, content));
    answerRow->addWidget(
        quizLabel(quiz.isBuy ? buyWord : sellWord, quizCss(answerColour, 16, 800), content, "buysell_correct_answer"));
    answerRow->addStretch();
    column->addLayout(answerRow);

    auto *headlineLine = quizLabel(quiz.shortExplanation(_languageCode), quizCss(accentCyan, 15, 700), content,
                                   "buysell_short_explanation");
    headlineLine->setAlignment(Qt::AlignCenter);
    headlineLine->setWordWrap(true);
    column->addWidget(headlineLine);

    auto *box = new QFrame(content);
    box->setObjectName(QStringLiteral("buysell_explanation_box"));
    // The id selector keeps the border and background on the box. Without it the rule would also
    // reach the labels and the divider inside.
    box->setStyleSheet(
        QStringLiteral("#buysell_explanation_box { background: %1; border: 1px solid %2; "
                       "border-radius: 12px; }")
            .arg(OrvantaTheme::rgba(OrvantaTheme::shade, 0.3), OrvantaTheme::rgba(OrvantaTheme::deskBorder)));
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(14, 12, 14, 12);
    boxColumn->setSpacing(10);
    // The question's own text in the content language only; no fallback to the other one.
    const QString own = isEnglish(_languageCode) ? quiz.explanationEn : quiz.explanation;
    // With no text of its own the question gets no divider either, and the general explanation
    // stands alone in the box.
    if (!own.isEmpty()) {
        auto *ownLabel = quizLabel(own, quizCss(OrvantaTheme::deskText, 14), box, "buysell_explanation");
        ownLabel->setWordWrap(true);
        boxColumn->addWidget(ownLabel);
        auto *divider = new QFrame(box);
        divider->setFixedHeight(1);
        divider->setStyleSheet(
            QStringLiteral("background: %1; border: none;").arg(OrvantaTheme::rgba(OrvantaTheme::deskBorder)));
        boxColumn->addWidget(divider);
    }
    auto *general = quizLabel(quiz.getExplanation(_languageCode), quizCss(OrvantaTheme::deskTextGrey, 12), box,
                              "buysell_general_explanation");
    general->setWordWrap(true);
    boxColumn->addWidget(general);
    column->addWidget(box);
}

} // namespace chart_quiz
