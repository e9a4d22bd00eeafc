/*
 * Runs a multiple-choice quiz inside one scroll area. The state is a question index, an optional
 * selection, an answered flag, a count of right answers and a result flag, and rebuild() draws a
 * whole new page from it. Within a question, a tap leads to selectOption and the action button to
 * _confirmAnswer, which recolour the existing rows and button in place. The same button then leads
 * to _nextQuestion, which builds the next question or the result page. The completion callback
 * gets the score after the result page is up, and a restart resets the state for a new run.
 */
#include "features/masterclass/widgets/masterclass_quiz_widget.h"

#include "features/analyses/bilingual_text.h"
#include "features/masterclass/widgets/masterclass_widgets.h"
#include "l10n/s.h"
#include "providers/locale_provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

using masterclass_ui::iconLabel;
using masterclass_ui::plainLabel;
using masterclass_ui::white;
using Text = BilingualText;
// The Polish text comes first and the English one second in each pair; of(_polish) picks between
// them, so the order of the two must not change.
const Text kQuestion{"Pytanie ", "Question "};
const Text kCheck{"Sprawdź odpowiedź", "Check answer"};
const Text kNext{"Następne pytanie", "Next question"};
const Text kSeeResult{"Zobacz wynik", "See result"};
const Text kGreat{"Świetnie! 🎉", "Great! 🎉"};
const Text kExplanation{"Wyjaśnienie", "Explanation"};
const Text kCongratulations{"Gratulacje!", "Congratulations!"};
const Text kAlmost{"Prawie się udało!", "Almost there!"};
const Text kYourScore{"Twój wynik:", "Your score:"};
// The spaces are part of the text because it is joined straight to numbers: 2 right out of 3 reads
// "2 of 3 correct answers".
const Text kOf{" z ", " of "};
const Text kCorrectAnswers{" poprawnych odpowiedzi", " correct answers"};
const Text kThreshold{"Próg zaliczenia: ", "Passing threshold: "};
const Text kLessonPassed{"Lekcja zaliczona!", "Lesson passed!"};
const Text kMustPass{"Musisz zaliczyć quiz, aby przejść do następnej lekcji.",
                     "You must pass the quiz to proceed to the next lesson."};
const Text kRestart{"Zacznij test od nowa", "Restart test"};
const Text kBack{"Wróć do bieżącej lekcji", "Return to current lesson"};

constexpr int kRowAnimationMs = 200;

QString colourCss(const QColor &colour) {
    return OrvantaTheme::rgba(colour);
}

// Linear blend of two colours, a at t = 0 and b at t = 1. Alpha is blended as well, so a fill
// going from alpha 0.2 to 0.6 stands at 0.4 halfway.
QColor mix(const QColor &a, const QColor &b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace

// One option: a letter badge, the text and, once answered, a status icon. Its colours move to a
// new look over 200 ms.
class MasterclassQuizWidget::OptionRow final : public QWidget {
public:
    // How a row looks in one state. The colours and the border width are blended during a change,
    // while the icon and its colour switch at once. refreshAnswerState fills this struct by
    // position, so a moved or inserted field would shift the values there.
    struct Look {
        QColor fill, border, letter, text;
        qreal borderWidth = 1;
        QString icon;
        QColor iconColour;
    };

    // Sets up the labels and the animation but gives the row no colours: those come with the first
    // setLook, which refreshAnswerState calls once the rows are in place.
    OptionRow(int index, const QString &text, QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("quiz_option_%1").arg(index));
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(14);
        // 65 is the code of "A", so index 0 gives A, 1 gives B and 2 gives C; the letters hold up
        // to index 25.
        _letter = new QLabel(QString(QChar(65 + index)), this);
        _letter->setFixedSize(32, 32);
        _letter->setAlignment(Qt::AlignCenter);
        row->addWidget(_letter, 0, Qt::AlignTop);
        _text = plainLabel(text, QString(), this, "option_text");
        row->addWidget(_text, 1);
        _status = new QLabel(this);
        _status->setFixedSize(22, 22);
        row->addWidget(_status, 0, Qt::AlignVCenter);
        _animation.setDuration(kRowAnimationMs);
        // The animation runs plainly from 0 to 1 and its value becomes _t. The blending itself is
        // done in current(), so one animation moves all the colours and the border width together.
        _animation.setStartValue(0.0);
        _animation.setEndValue(1.0);
        QObject::connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            _t = value.toReal();
            applyColours();
        });
    }

    // Called on a left click released inside the row. It may be empty, in which case the click
    // does nothing.
    std::function<void()> onTap;

    // Makes the given look the target and moves to it from whatever is on screen now. A hidden row
    // takes the look at once, as does a call with animate false.
    void setLook(const Look &look, bool animate) {
        // Must come before _to is replaced, because current() reads both ends and _t. If a change
        // is interrupted halfway, the next one then starts from the half-blended colours rather
        // than jumping.
        _from = current();
        _to = look;
        _status->setPixmap(look.icon.isEmpty() ? QPixmap() : Icons::pixmap(look.icon, 22, look.iconColour));
        _animation.stop();
        // A page under construction is not visible yet, so its rows open in their final colours;
        // only changes made in view are animated.
        if (animate && isVisible()) {
            _t = 0;
            _animation.start();
        } else {
            _t = 1;
        }
        // Needed on both paths: it shows the final look when there is no animation, and the
        // starting look when there is one.
        applyColours();
    }
    // The look the row is heading for, not the blend that may be on screen at this moment.
    const Look &look() const { return _to; }

protected:
    // The position is checked on release, so pressing a row and dragging off it before letting go
    // does not choose it. The row does not ask whether the question is still open; selectOption
    // does.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
    void paintEvent(QPaintEvent *) override {
        const Look now = current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is drawn centred on its path. Moving the path in by half the width, 1 pixel for a
        // border of 2, keeps the whole stroke inside the widget instead of clipping its outer
        // half.
        const qreal half = now.borderWidth / 2;
        painter.setPen(QPen(now.border, now.borderWidth));
        painter.setBrush(now.fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 14, 14);
        QColor disc = now.letter;
        // setAlpha replaces the alpha the letter colour already has, so the disc is equally faint,
        // 38 of 255, in each look. It is painted under the letter, whose label has a transparent
        // background.
        disc.setAlpha(38);
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(QRectF(_letter->geometry()));
    }

private:
    // The look at this moment. At _t = 1 it is the target itself and _from no longer matters;
    // before that it is a copy of the target with colours and border width blended, so the icon
    // fields are already the new ones.
    Look current() const {
        if (_t >= 1)
            return _to;
        Look look = _to;
        look.fill = mix(_from.fill, _to.fill, _t);
        look.border = mix(_from.border, _to.border, _t);
        look.letter = mix(_from.letter, _to.letter, _t);
        look.text = mix(_from.text, _to.text, _t);
        look.borderWidth = _from.borderWidth + (_to.borderWidth - _from.borderWidth) * _t;
        return look;
    }
    // Runs on every animation step. The two labels take their colours through style sheets, while
    // the fill, border and disc are drawn by paintEvent, so update() is needed to have those
    // repainted.
    void applyColours() {
        const Look now = current();
        _letter->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 700; background: transparent;")
                                   .arg(colourCss(now.letter)));
        _text->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(colourCss(now.text)));
        update();
    }

    QLabel *_letter;
    QLabel *_text;
    QLabel *_status;
    QVariantAnimation _animation;
    // The two ends of the current change. _from is a snapshot that may itself be a blend, and _to
    // is the look last asked for.
    Look _from, _to;
    // Progress from _from to _to. It starts at 1, meaning at rest, so a row that has never been
    // given a look does not blend.
    qreal _t = 1;
};

// The scroll area is created once and stays for the life of the widget, while the page inside it
// is replaced by each rebuild(). It therefore has to exist before rebuild() is called here.
MasterclassQuizWidget::MasterclassQuizWidget(LessonQuiz quiz, QColor accentColor, CompletedCallback onQuizCompleted,
                                             std::function<void()> onBackToLesson, QWidget *parent)
    : QWidget(parent)
    , _quiz(std::move(quiz))
    , _accent(accentColor)
    , _onQuizCompleted(std::move(onQuizCompleted))
    , _onBackToLesson(std::move(onBackToLesson)) {
    setObjectName(QStringLiteral("masterclass_quiz"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _scroll = masterclass_ui::scrollArea(this, "quiz_scroll");
    layout->addWidget(_scroll);
    rebuild();
}

MasterclassQuizWidget::~MasterclassQuizWidget() = default;

// Share of total as a whole percentage, rounded to nearest: 2 of 3 is 66.67 and gives 67. A total
// below 1 gives 0, which avoids dividing by zero. The progress line uses it too, with the question
// number in place of the right answers.
int MasterclassQuizWidget::scoreOf(int correct, int total) {
    if (total < 1)
        return 0;
    return int(std::round(double(correct) / double(total) * 100.0));
}

// Reaching the threshold exactly is a pass. A quiz without questions does not pass, even with a
// threshold of 0.
bool MasterclassQuizWidget::passes(int score, int passingScore, int total) {
    return total > 0 && score >= passingScore;
}

// Marks an option without judging it, so the choice can be changed until it is confirmed. Calls
// after the answer, on the result page or with an index outside the current question's answers are
// ignored.
void MasterclassQuizWidget::selectOption(int index) {
    if (_answered || _showResult || _quiz.questions.isEmpty())
        return;
    if (index < 0 || index >= _currentQuestion().answers.size())
        return;
    _selected = index;
    refreshAnswerState();
    refreshActionButton();
}

// Locks the current choice and counts it if right. The check of _answered keeps a second call from
// counting the same question twice.
void MasterclassQuizWidget::_confirmAnswer() {
    if (!_selected || _answered || _showResult)
        return;
    if (*_selected == _currentQuestion().correctAnswerIndex.value())
        ++_correctCount;
    // Has to be set before the two refreshes below, since both read it: the rows to show right and
    // wrong, the button to change from checking to moving on.
    _answered = true;
    refreshAnswerState();
    // The explanation goes to the end of the options column, so it appears under the last option
    // and above the action button without a rebuild of the page.
    if (!_explanation && _optionsColumn) {
        _explanation = _buildExplanation();
        _optionsColumn->addWidget(_explanation);
    }
    refreshActionButton();
}

// Moves on or ends the run. With three questions the index goes 0, 1, 2, and the next call shows
// the result. An empty quiz goes straight to the result.
void MasterclassQuizWidget::_nextQuestion() {
    if (_showResult)
        return;
    if (_currentIndex < _totalQuestions() - 1) {
        ++_currentIndex;
        // The selection and the answered flag belong to one question and are cleared before
        // rebuild(), or the new page would open as already answered. _correctCount belongs to the
        // run and stays.
        _selected.reset();
        _answered = false;
        rebuild();
        return;
    }
    _showFinalResult();
}

// The result flag is set before rebuild(), which reads it to choose the page. The callback is
// called here and not in buildResultView, so redrawing the result after a language change does not
// report it again.
void MasterclassQuizWidget::_showFinalResult() {
    const int score = scoreOf(_correctCount, _totalQuestions());
    const bool passed = passes(score, _quiz.passingScore, _totalQuestions());
    _showResult = true;
    rebuild();
    if (_onQuizCompleted)
        _onQuizCompleted(score, passed);
}

// Puts back the whole state of a run, including the result flag, so the next rebuild() shows the
// first question. Finishing again calls the completion callback again with the new score.
void MasterclassQuizWidget::_restartQuiz() {
    _currentIndex = 0;
    _selected.reset();
    _answered = false;
    _showResult = false;
    _correctCount = 0;
    rebuild();
}

void MasterclassQuizWidget::changeEvent(QEvent *event) {
    // The run survives a change of language; only the texts are drawn again.
    if (event->type() == QEvent::LocaleChange && _page)
        rebuild();
    QWidget::changeEvent(event);
}

// Replaces the page with one built from the current state. It does not touch the index, selection,
// answered flag or count; callers that want a different page change those first.
void MasterclassQuizWidget::rebuild() {
    // Two separate choices: _polish picks the language of the widget's own labels, and _english
    // picks that of the quiz content, which stays in its base language for any code other than
    // "en".
    _polish = S::of(this).isPolish();
    _english = LocaleProvider::effectiveLanguageCode(this) == QLatin1String("en");
    // These point into the page about to go, so they are cleared first. The null ones also steer
    // later code: refreshActionButton returns without a button, and _confirmAnswer adds an
    // explanation only when there is none.
    _rows.clear();
    _optionsColumn = nullptr;
    _actionButton = nullptr;
    _explanation = nullptr;
    // Later: the rebuild may come from a button of the page being replaced.
    masterclass_ui::discard(_scroll->takeWidget());
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("quiz_page"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    if (_showResult)
        buildResultView(column);
    else
        buildQuestionView(column);
    // The page goes into the scroll area after its layout is filled, as QScrollArea expects. It
    // also means the rows are still hidden when they get their first look, so that look is not
    // animated.
    _page = page;
    _scroll->setWidget(page);
}

// Builds title, progress, question card, options and action button from top to bottom. A quiz
// without questions gets just the title, if there is one, and the button.
void MasterclassQuizWidget::buildQuestionView(QVBoxLayout *column) {
    QWidget *page = column->parentWidget();
    // The quiz's own title heads it (an exam's too); the English one where the language asks and it exists.
    const QString title = (_english && !_quiz.titleEn.trimmed().isEmpty() ? _quiz.titleEn : _quiz.title).trimmed();
    if (!title.isEmpty()) {
        QLabel *heading =
            plainLabel(title, QStringLiteral("color: white; font-size: 18px; font-weight: 700;"), page, "quiz_title");
        heading->setWordWrap(true);
        column->addWidget(heading);
    }
    if (!_quiz.questions.isEmpty()) {
        column->addWidget(_buildProgressIndicator());
        column->addWidget(_buildQuestionCard());
        _optionsColumn = new QVBoxLayout;
        _optionsColumn->setSpacing(12);
        _buildAnswerOptions(_optionsColumn);
        column->addLayout(_optionsColumn);
    }
    _actionButton = new QPushButton(page);
    _actionButton->setObjectName(QStringLiteral("quiz_action"));
    _actionButton->setCursor(Qt::PointingHandCursor);
    _actionButton->setMinimumHeight(52);
    // One button with two jobs, chosen from the state at the time of the click. The condition must
    // stay the opposite of the first one in refreshActionButton, or the label would promise
    // something else than the click does.
    connect(_actionButton, &QPushButton::clicked, this, [this] {
        if (_answered || _quiz.questions.isEmpty())
            _nextQuestion();
        else
            _confirmAnswer();
    });
    column->addWidget(_actionButton);
    column->addStretch();
    // The rows and the button have no state of their own yet. These two calls apply the current
    // one, which may already hold a selection or an answer when the page is rebuilt for a new
    // language.
    refreshAnswerState();
    refreshActionButton();
}

// Counts the question on screen as done: the first of four shows 25% and the last shows 100%
// before it is answered.
QWidget *MasterclassQuizWidget::_buildProgressIndicator() {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const int n = _currentIndex + 1;
    auto *line = new QHBoxLayout;
    line->addWidget(plainLabel(kQuestion.of(_polish) + QString::number(n) + u" / " + QString::number(_totalQuestions()),
                               QStringLiteral("color: %1; font-size: 14px; font-weight: 600;").arg(colourCss(_accent)),
                               box, "quiz_progress_label"));
    line->addStretch();
    line->addWidget(
        plainLabel(QString::number(scoreOf(n, _totalQuestions())) + u'%',
                   QStringLiteral("color: %1; font-size: 13px;").arg(colourCss(OrvantaTheme::textSecondary)), box,
                   "quiz_progress_percent"));
    column->addLayout(line);
    auto *bar = new QProgressBar(box);
    bar->setObjectName(QStringLiteral("quiz_progress_bar"));
    // The caller builds this only for a quiz with questions, so the upper end is at least 1. With
    // a range of 0 to 0, QProgressBar would show a busy indicator instead.
    bar->setRange(0, _totalQuestions());
    bar->setValue(n);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                      "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                           .arg(OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.1), colourCss(_accent)));
    column->addWidget(bar);
    return box;
}

QWidget *MasterclassQuizWidget::_buildQuestionCard() {
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("quiz_question_card"));
    // The selector names the object because QLabel is itself a QFrame: a bare QFrame rule would
    // put this border and fill on the labels inside as well. The other framed boxes here do the
    // same.
    card->setStyleSheet(QStringLiteral("QFrame#quiz_question_card { background: %1; border: 1px solid %2;"
                                       " border-radius: 20px; }")
                            .arg(OrvantaTheme::hex(OrvantaTheme::cardDeep), OrvantaTheme::rgba(_accent, 0.2)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(iconLabel(QStringLiteral("help_outline"), 22, _accent, card));
    head->addWidget(plainLabel(
        kQuestion.of(_polish) + QString::number(_currentIndex + 1) + u" / " + QString::number(_totalQuestions()),
        QStringLiteral("color: %1; font-size: 13px; font-weight: 600;").arg(colourCss(_accent)), card));
    head->addStretch();
    column->addLayout(head);
    const QuizQuestion &q = _currentQuestion();
    column->addWidget(plainLabel(_english ? q.questionEn : q.question,
                                 QStringLiteral("color: white; font-size: 20px; font-weight: 700;"), card,
                                 "quiz_question"));
    return card;
}

// Creates one row per option, in order, so a row's place in _rows is also the answer index that
// its tap passes on and that refreshAnswerState compares.
void MasterclassQuizWidget::_buildAnswerOptions(QVBoxLayout *column) {
    const QuizQuestion &q = _currentQuestion();
    const QStringList &options = _english ? q.answersEn : q.answers;
    for (int i = 0; i < options.size(); ++i) {
        // The options column is not part of the page yet, so parentWidget() is null here. The rows
        // get their parent when buildQuestionView adds the column to the page's layout.
        auto *row = new OptionRow(i, options.at(i), column->parentWidget());
        row->onTap = [this, i] {
            selectOption(i);
        };
        _rows.append(row);
        column->addWidget(row);
    }
}

// Depends on the selection still being set, since it decides the heading, icon and colour: accent
// for a right answer, yellow otherwise. The box has no parent until the caller adds it to a
// layout.
QWidget *MasterclassQuizWidget::_buildExplanation() {
    const QuizQuestion &q = _currentQuestion();
    const bool right = _selected && *_selected == q.correctAnswerIndex.value();
    const QColor colour = right ? _accent : OrvantaTheme::homeworkYellow;
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("quiz_explanation"));
    box->setStyleSheet(QStringLiteral("QFrame#quiz_explanation { background: %1; border: 1px solid %2;"
                                      " border-radius: 16px; }")
                           .arg(OrvantaTheme::rgba(colour, 0.1), OrvantaTheme::rgba(colour, 0.3)));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(iconLabel(right ? QStringLiteral("lightbulb") : QStringLiteral("info_outline"), 20, colour, box));
    head->addWidget(
        plainLabel((right ? kGreat : kExplanation).of(_polish),
                   QStringLiteral("color: %1; font-size: 15px; font-weight: 700; border: none;").arg(colourCss(colour)),
                   box, "quiz_explanation_heading"));
    head->addStretch();
    column->addLayout(head);
    column->addWidget(plainLabel(_english ? q.explanationEn : q.explanation,
                                 QStringLiteral("color: %1; font-size: 14px; border: none;")
                                     .arg(OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.8)),
                                 box, "quiz_explanation_text"));
    return box;
}

// Gives each row the look that follows from the selection and the answered flag. It runs after a
// tap, after confirming and after a page is built.
void MasterclassQuizWidget::refreshAnswerState() {
    if (_quiz.questions.isEmpty())
        return;
    const int correct = _currentQuestion().correctAnswerIndex;
    const QColor white = OrvantaTheme::textPrimary;
    const OptionRow::Look neutral{OrvantaTheme::withAlpha(white, 10),
                                  OrvantaTheme::withAlpha(white, 26),
                                  OrvantaTheme::withAlpha(white, 153),
                                  white,
                                  1,
                                  {},
                                  {}};
    for (int i = 0; i < _rows.size(); ++i) {
        // With nothing selected the optional is empty and equals no index, so all rows come out
        // unselected.
        const bool selected = _selected == i;
        OptionRow::Look look = neutral;
        // Before the answer only the chosen row stands out. Afterwards, with option 2 right and
        // option 0 chosen, row 0 turns red with a cross, row 2 takes the accent with a tick and
        // row 1 stays neutral. A right row has the thicker border only if it was the one chosen.
        if (!_answered) {
            if (selected)
                look = {OrvantaTheme::withAlpha(_accent, 38), _accent, _accent, white, 2, {}, {}};
        } else if (i == correct) {
            look = {OrvantaTheme::withAlpha(_accent, 38), _accent, _accent, white, selected ? 2.0 : 1.0,
                    QStringLiteral("check_circle"),       _accent};
        } else if (selected) {
            const QColor red = OrvantaTheme::error;
            look = {OrvantaTheme::withAlpha(red, 38), red, red, red, 2, QStringLiteral("cancel"), red};
        }
        // Rows whose look has not changed are set too; they blend between equal colours, so
        // nothing is seen to move.
        _rows.at(i)->setLook(look, true);
        _rows.at(i)->setCursor(_answered ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }
}

// Picks the label from the state: check while a question is open, next while more follow, result
// after the last. An empty quiz falls through to the result label, with the button enabled.
void MasterclassQuizWidget::refreshActionButton() {
    if (!_actionButton)
        return;
    QString label;
    QString icon;
    bool enabled = true;
    if (!_answered && !_quiz.questions.isEmpty()) {
        label = kCheck.of(_polish);
        // Checking is possible only once an option is chosen, so the button stays disabled until
        // selectOption has run.
        enabled = _selected.has_value();
    } else if (_currentIndex < _totalQuestions() - 1) {
        label = kNext.of(_polish);
        icon = QStringLiteral("arrow_forward");
    } else {
        label = kSeeResult.of(_polish);
        icon = QStringLiteral("celebration");
    }
    _actionButton->setText(label);
    _actionButton->setIcon(icon.isEmpty() ? QIcon() : Icons::icon(icon, OrvantaTheme::onPrimary));
    _actionButton->setEnabled(enabled);
    _actionButton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px;"
                       " font-size: 15px; font-weight: 700; padding: 0 20px; min-height: 52px; }"
                       "QPushButton:disabled { background: %3; color: %4; }")
            .arg(colourCss(_accent), OrvantaTheme::hex(OrvantaTheme::onPrimary),
                 OrvantaTheme::hex(OrvantaTheme::disabledFill), OrvantaTheme::hex(OrvantaTheme::textDisabled)));
}

// Builds the result page from the stored count. The score and the pass are worked out by the same
// two functions as in _showFinalResult, so the page agrees with what the callback is told.
void MasterclassQuizWidget::buildResultView(QVBoxLayout *column) {
    QWidget *page = column->parentWidget();
    const int score = scoreOf(_correctCount, _totalQuestions());
    const bool passed = passes(score, _quiz.passingScore, _totalQuestions());
    const QColor tone = passed ? _accent : OrvantaTheme::error;
    column->setAlignment(Qt::AlignHCenter);
    column->addStretch();

    auto *badge = new QLabel(page);
    badge->setObjectName(QStringLiteral("quiz_result_badge"));
    badge->setFixedSize(110, 110);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(Icons::pixmap(passed ? QStringLiteral("emoji_events") : QStringLiteral("refresh"), 56, tone));
    // The radius is half of the fixed 110 pixel side, which makes the badge a circle; the two
    // sizes have to change together.
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 55px;").arg(OrvantaTheme::rgba(tone, 0.15)));
    column->addWidget(badge, 0, Qt::AlignHCenter);

    QLabel *heading =
        plainLabel(passed ? kCongratulations.of(_polish) + QStringLiteral(" 🎉") : kAlmost.of(_polish),
                   QStringLiteral("color: white; font-size: 26px; font-weight: 700;"), page, "quiz_result_heading");
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);

    // Two runs of styles: plain text labels side by side rather than rich text.
    auto *scoreLine = new QHBoxLayout;
    scoreLine->setSpacing(0);
    scoreLine->addStretch();
    QLabel *scoreLabel = plainLabel(
        kYourScore.of(_polish) + u' ',
        QStringLiteral("color: %1; font-size: 16px;").arg(OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.8)), page);
    scoreLabel->setWordWrap(false);
    scoreLine->addWidget(scoreLabel);
    QLabel *value = plainLabel(QString::number(score) + u'%',
                               QStringLiteral("color: %1; font-size: 16px; font-weight: 700;").arg(colourCss(tone)),
                               page, "quiz_result_score");
    value->setWordWrap(false);
    scoreLine->addWidget(value);
    scoreLine->addStretch();
    column->addLayout(scoreLine);
    QLabel *count = plainLabel(
        QString::number(_correctCount) + kOf.of(_polish) + QString::number(_totalQuestions()) +
            kCorrectAnswers.of(_polish),
        QStringLiteral("color: %1; font-size: 15px;").arg(OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.7)), page,
        "quiz_result_count");
    count->setAlignment(Qt::AlignCenter);
    column->addWidget(count);

    // Adds a framed line of text to the column, with an icon unless the icon name is empty. The
    // given name serves as both object name and style selector, so it must be valid in a style
    // sheet.
    const auto pill = [&](const QString &text, const QColor &colour, const QString &iconName, const char *name) {
        auto *box = new QFrame(page);
        box->setObjectName(QString::fromLatin1(name));
        box->setStyleSheet(
            QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                .arg(QString::fromLatin1(name), OrvantaTheme::rgba(colour, 0.12), OrvantaTheme::rgba(colour, 0.3)));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(8);
        if (!iconName.isEmpty())
            row->addWidget(iconLabel(iconName, 18, colour, box));
        QLabel *label = plainLabel(
            text, QStringLiteral("color: %1; font-size: 14px; font-weight: 600; border: none;").arg(colourCss(colour)),
            box);
        label->setWordWrap(false);
        row->addWidget(label);
        column->addWidget(box, 0, Qt::AlignHCenter);
    };
    pill(kThreshold.of(_polish) + QString::number(_quiz.passingScore) + u'%', OrvantaTheme::textSecondary, {},
         "quiz_threshold");
    // A pass adds one more pill and no buttons. A fail adds the notice, a button that restarts the
    // quiz and one that leads back to the lesson.
    if (passed) {
        pill(kLessonPassed.of(_polish), _accent, QStringLiteral("check_circle"), "quiz_lesson_passed");
    } else {
        auto *notice = new QFrame(page);
        notice->setObjectName(QStringLiteral("quiz_fail_notice"));
        notice->setStyleSheet(
            QStringLiteral("QFrame#quiz_fail_notice { background: %1; border: 1px solid %2;"
                           " border-radius: 12px; }")
                .arg(OrvantaTheme::rgba(OrvantaTheme::error, 0.1), OrvantaTheme::rgba(OrvantaTheme::error, 0.3)));
        auto *row = new QHBoxLayout(notice);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(10);
        row->addWidget(iconLabel(QStringLiteral("info_outline"), 20, OrvantaTheme::errorText, notice));
        row->addWidget(
            plainLabel(
                kMustPass.of(_polish),
                QStringLiteral("color: %1; font-size: 14px; border: none;").arg(colourCss(OrvantaTheme::errorText)),
                notice),
            1);
        notice->setMaximumWidth(520);
        column->addWidget(notice);

        auto *restart = new QPushButton(Icons::icon(QStringLiteral("refresh"), OrvantaTheme::onPrimary),
                                        kRestart.of(_polish), page);
        restart->setObjectName(QStringLiteral("quiz_restart"));
        restart->setCursor(Qt::PointingHandCursor);
        restart->setMinimumHeight(50);
        restart->setMaximumWidth(520);
        restart->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                           " border-radius: 14px; font-size: 15px; font-weight: 700; min-height: 50px; }")
                .arg(colourCss(_accent), OrvantaTheme::hex(OrvantaTheme::onPrimary)));
        connect(restart, &QPushButton::clicked, this, [this] { _restartQuiz(); });
        column->addWidget(restart);

        auto *back = new QPushButton(Icons::icon(QStringLiteral("arrow_back"), _accent), kBack.of(_polish), page);
        back->setObjectName(QStringLiteral("quiz_back_to_lesson"));
        back->setCursor(Qt::PointingHandCursor);
        back->setMinimumHeight(50);
        back->setMaximumWidth(520);
        back->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                           " border-radius: 14px; font-size: 15px; font-weight: 600; min-height: 50px; }")
                .arg(colourCss(_accent), OrvantaTheme::rgba(_accent, 0.5)));
        // Going back changes nothing in the quiz itself: the result page and its count stay as
        // they are, and without a callback the click has no effect.
        connect(back, &QPushButton::clicked, this, [this] {
            if (_onBackToLesson)
                _onBackToLesson();
        });
        column->addWidget(back);
    }
    column->addStretch();
}
