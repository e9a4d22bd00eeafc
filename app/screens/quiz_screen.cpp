#include "screens/quiz_screen.h"

#include "core/detached.h"
#include "core/log.h"
#include "features/quiz/data/quiz_error.h"
#include "features/quiz/data/repositories/quiz_repository.h"
#include "l10n/s.h"
#include "navigation/push_navigation.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "screens/main_navigation_screen.h"
#include "screens/quiz_parts.h"
#include "services/quiz_progress_service.h"
#include "supabase/backend_error.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/painted_glow.h"
#include "widgets/edu_shared_widgets.h"
#include "widgets/progress_ring.h"
#include "widgets/server_unreachable_notice.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <memory>

namespace {

using quiz_parts::plainLabel;
using quiz_parts::thinLine;

const QColor &cyan = OrvantaTheme::primary;
const QColor &markGreen = OrvantaTheme::secondary;
const QColor &markRed = OrvantaTheme::error;
const QColor &timerGreen = OrvantaTheme::deskGreen;
const QColor &timerRed = OrvantaTheme::deskRed;

void log(const QString &line) {
    Log::print(QStringLiteral("🧩 [QUIZ] ") + line);
}

QString quizErrorText(const std::exception &e) {
    // The reset's own refusals read as the original's exceptions did.
    if (const auto *quiz = dynamic_cast<const QuizError *>(&e))
        return QStringLiteral("Exception: ") + quiz->message();
    return QString::fromUtf8(e.what());
}

QuizScreen::Shuffle freshShuffle() {
    auto generator = std::make_shared<QRandomGenerator>(QRandomGenerator::securelySeeded());
    return [generator](QList<int> &positions) {
        std::shuffle(positions.begin(), positions.end(), *generator);
    };
}

// A thin bar filled to `value` of its width: the progress line and the timer bar.
class LineBar final : public QWidget {
public:
    LineBar(int height, QColor colour, QWidget *parent) : QWidget(parent), _colour(std::move(colour)) {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setValue(double value) {
        _value = std::clamp(value, 0.0, 1.0);
        update();
    }
    void setColour(const QColor &colour) {
        _colour = colour;
        update();
    }
    double value() const { return _value; }
    QColor colour() const { return _colour; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const qreal r = height() / 2.0;
        p.setBrush(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 26));
        p.drawRoundedRect(QRectF(rect()), r, r);
        if (_value <= 0)
            return;
        p.setBrush(_colour);
        p.drawRoundedRect(QRectF(0, 0, _value * width(), height()), r, r);
    }

private:
    QColor _colour;
    double _value = 0;
};

// One option of the shown question: its text and, once answered, its marking.
class OptionTile final : public QFrame {
public:
    enum class Mark { Open, Plain, Correct, Wrong };

    OptionTile(const QString &text, Mark mark, std::function<void()> tap, QWidget *parent)
        : QFrame(parent), _mark(mark), _tap(std::move(tap)) {
        setObjectName(QStringLiteral("option_tile"));
        setAttribute(Qt::WA_StyledBackground);
        setProperty("mark", int(mark));
        if (mark == Mark::Open)
            setCursor(Qt::PointingHandCursor);
        QColor border = OrvantaTheme::withAlpha(cyan, 77);
        QColor fill = OrvantaTheme::deskSurface;
        int width = 1;
        if (mark == Mark::Correct || mark == Mark::Wrong) {
            const QColor &c = mark == Mark::Correct ? markGreen : markRed;
            border = c;
            fill = OrvantaTheme::withAlpha(c, 26);
            width = 2;
        }
        setStyleSheet(
            QStringLiteral("QFrame#option_tile { background: %1; border: %2px solid %3; border-radius: 12px; }"
                           "QFrame#option_tile:hover { border-color: %4; }")
                .arg(OrvantaTheme::rgba(fill), QString::number(width), OrvantaTheme::rgba(border),
                     OrvantaTheme::rgba(mark == Mark::Open ? cyan : border)));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(18, 14, 14, 14);
        row->setSpacing(12);
        auto *label = plainLabel(text,
                                 QStringLiteral("color: @deskTextBright; font-size: 15px; background: transparent;"
                                                " border: none;"),
                                 this);
        label->setObjectName(QStringLiteral("option_text"));
        label->setWordWrap(true);
        row->addWidget(label, 1);
        if (mark == Mark::Correct)
            row->addWidget(Icons::label(QStringLiteral("check_circle"), 22, markGreen, this));
        else if (mark == Mark::Wrong)
            row->addWidget(Icons::label(QStringLiteral("cancel"), 22, markRed, this));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (_mark == Mark::Open && event->button() == Qt::LeftButton && rect().contains(event->pos()) && _tap)
            _tap();
        QFrame::mouseReleaseEvent(event);
    }

private:
    Mark _mark;
    std::function<void()> _tap;
};

// Room round the cards and buttons for their glow, which a tight parent would clip.
constexpr int glowRoom = 20;

QWidget *centred(QWidget *content, int maxWidth, QWidget *parent) {
    auto *holder = new QWidget(parent);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(4, 0, 4, 0);
    row->addStretch();
    content->setParent(holder);
    content->setMaximumWidth(maxWidth);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(content, 100);
    row->addStretch();
    return holder;
}

// The screen's dialogs: a panel centred over the dimmed window. The results dialog and the reset's
// spinner close only through their own buttons (or by the code); the reset confirmation closes on
// a click outside its panel too.
class QuizDialog final : public QDialog {
public:
    enum class Dismiss { OnlyByButtons, ByOutsideClick };

    QuizDialog(QWidget *context, Dismiss dismiss, const QColor &accent = cyan)
        : QDialog(context->window(), Qt::FramelessWindowHint | Qt::Dialog), _dismiss(dismiss), _accent(accent) {
        setAttribute(Qt::WA_TranslucentBackground);
        setGeometry(context->window()->geometry());
        auto *outer = new QVBoxLayout(this);
        _panel = new QFrame(this);
        _panel->setObjectName(QStringLiteral("quiz_dialog_panel"));
        _panel->setFixedWidth(420);
        _panel->setStyleSheet(QStringLiteral("QFrame#quiz_dialog_panel { background: %1; border: 1px solid %2;"
                                             " border-radius: 18px; }")
                                  .arg(OrvantaTheme::hex(OrvantaTheme::deskSurface), OrvantaTheme::rgba(accent, 0.35)));
        _column = new QVBoxLayout(_panel);
        _column->setContentsMargins(26, 24, 26, 20);
        _column->setSpacing(14);
        outer->addWidget(_panel, 0, Qt::AlignCenter);
    }

    // The wait while the back end resets: a spinner that nothing but the code closes.
    static QuizDialog *spinner(QWidget *context) {
        auto *dialog = new QuizDialog(context, Dismiss::OnlyByButtons);
        dialog->setObjectName(QStringLiteral("quiz_reset_progress"));
        dialog->_panel->setFixedWidth(120);
        dialog->_column->addWidget(new ProgressRing(36, dialog->_panel), 0, Qt::AlignCenter);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
        return dialog;
    }

    QFrame *panel() const { return _panel; }

    void addWarningBadge() {
        auto *badge = new QLabel(_panel);
        badge->setObjectName(QStringLiteral("warning_badge"));
        badge->setFixedSize(72, 72);
        badge->setAlignment(Qt::AlignCenter);
        badge->setPixmap(Icons::pixmap(QStringLiteral("warning_amber"), 38, _accent));
        badge->setStyleSheet(QStringLiteral("QLabel#warning_badge { background: %1; border: 1px solid %2;"
                                            " border-radius: 36px; }")
                                 .arg(OrvantaTheme::rgba(_accent, 0.12), OrvantaTheme::rgba(_accent, 0.5)));
        auto *glow = new GlowUnderlay(badge, 36);
        glow->setLook({OrvantaTheme::withAlpha(_accent, 80), 22, 3});
        _column->addWidget(badge, 0, Qt::AlignHCenter);
    }
    void addTitle(const QString &text) {
        auto *title =
            plainLabel(text, QStringLiteral("color: @deskTextBright; font-size: 20px; font-weight: 700;"), _panel);
        title->setObjectName(QStringLiteral("dialog_title"));
        title->setAlignment(Qt::AlignCenter);
        _column->addWidget(title);
    }
    void addMessage(const QString &text) {
        auto *message = plainLabel(text, QStringLiteral("color: @deskText; font-size: 14px;"), _panel);
        message->setObjectName(QStringLiteral("dialog_message"));
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        _column->addWidget(message);
    }
    void addFilledButton(const QString &text, const QColor &colour, int code) {
        auto *button = new QPushButton(text, _panel);
        button->setObjectName(QStringLiteral("dialog_confirm"));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                             " border-radius: 12px; padding: 12px; font-size: 15px; font-weight: 700; }"
                                             "QPushButton:hover { background: %2; }")
                                  .arg(OrvantaTheme::hex(colour), OrvantaTheme::hex(colour.lighter(115))));
        connect(button, &QPushButton::clicked, this, [this, code] { done(code); });
        _column->addSpacing(4);
        _column->addWidget(button);
    }
    void addTextButton(const QString &text, int code) {
        auto *button = new QPushButton(text, _panel);
        button->setObjectName(QStringLiteral("dialog_text_button"));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(OrvantaTheme::css(
            QStringLiteral("QPushButton { background: transparent; color: @primary; border: none; padding: 8px 14px;"
                           " font-size: 15px; font-weight: 600; } QPushButton:hover { color: @deskTextBright; }")));
        connect(button, &QPushButton::clicked, this, [this, code] { done(code); });
        _column->addWidget(button, 0, Qt::AlignHCenter);
    }

    // Escape counts as an outside click.
    void reject() override {
        if (_dismiss == Dismiss::ByOutsideClick)
            QDialog::reject();
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        if (!_panel->geometry().contains(event->position().toPoint()))
            reject();
        QDialog::mousePressEvent(event);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), OrvantaTheme::withAlpha(OrvantaTheme::shade, 170));
    }

private:
    Dismiss _dismiss;
    QColor _accent;
    QFrame *_panel;
    QVBoxLayout *_column;
};

} // namespace

// --- Construction ------------------------------------------------------------------------------

QuizScreen::QuizScreen(QString category, QWidget *parent) : QuizScreen(std::move(category), Options(), parent) {}

QuizScreen::QuizScreen(QString category, Options options, QWidget *parent)
    : QWidget(parent)
    , _category(std::move(category))
    , _options(std::move(options))
    , _timerAnimation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("quiz_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(OrvantaTheme::css(QStringLiteral("QWidget#quiz_screen { background: @screenBackground; }")));

    _timerAnimation->setStartValue(1.0);
    _timerAnimation->setEndValue(0.0);
    _timerAnimation->setDuration(secondsPerQuestion * 1000);
    _timerAnimation->setEasingCurve(QEasingCurve::Linear);
    _tickTimer.setInterval(1000);
    connect(&_tickTimer, &QTimer::timeout, this, &QuizScreen::tick);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildTopBar(column);
    _pages = new QStackedWidget(this);
    auto *waiting = new QWidget(_pages);
    (new QVBoxLayout(waiting))->addWidget(new ProgressRing(32, waiting), 0, Qt::AlignCenter);
    _pages->addWidget(waiting);
    _noQuestions = plainLabel(QString(), QStringLiteral("color: @deskTextGrey; font-size: 16px;"), _pages);
    _noQuestions->setObjectName(QStringLiteral("no_questions"));
    _noQuestions->setAlignment(Qt::AlignCenter);
    _pages->addWidget(_noQuestions);
    buildQuestionPage();
    column->addWidget(_pages, 1);

    connect(_timerAnimation, &QVariantAnimation::valueChanged, this, [this] {
        auto *bar = static_cast<LineBar *>(_timerBar);
        bar->setValue(timerValue());
        bar->setColour(timerColour());
    });
    refresh();
    // Once the page sits in its navigator, where the account provider is found.
    QTimer::singleShot(0, this, [this] { runDetached(_loadQuestions()); });
}

QuizScreen::~QuizScreen() {
    _tickTimer.stop();
    _timerAnimation->stop();
}

void QuizScreen::buildTopBar(QVBoxLayout *column) {
    _topBar = new QWidget(this);
    _topBar->setObjectName(QStringLiteral("quiz_top_bar"));
    auto *bar = new QVBoxLayout(_topBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 12, 20, 12);
    row->setSpacing(12);
    auto *back = quiz_parts::backArrow(QStringLiteral("quiz_back_arrow"), _topBar);
    connect(back, &QToolButton::clicked, this, &QuizScreen::closeScreen);
    row->addWidget(back);
    row->addWidget(Icons::label(QStringLiteral("quiz"), 24, cyan, _topBar));
    _title =
        plainLabel(QString(), QStringLiteral("color: @deskTextBright; font-size: 18px; font-weight: 700;"), _topBar);
    _title->setObjectName(QStringLiteral("quiz_title"));
    row->addWidget(_title, 1);
    _counter = plainLabel(QString(),
                          QStringLiteral("color: @primary; background: @primary/0.12; border: 1px solid @primary/0.4;"
                                         " border-radius: 10px; padding: 3px 10px; font-size: 13px; font-weight: 700;"),
                          _topBar);
    _counter->setObjectName(QStringLiteral("quiz_counter"));
    row->addWidget(_counter);
    bar->addLayout(row);
    bar->addWidget(thinLine(_topBar));
    _progressLine = new LineBar(2, cyan, _topBar);
    _progressLine->setObjectName(QStringLiteral("quiz_progress_line"));
    bar->addWidget(_progressLine);
    column->addWidget(_topBar);
}

void QuizScreen::buildQuestionPage() {
    auto *page = new QWidget(_pages);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _questionScroll = new QScrollArea(page);
    _questionScroll->setWidgetResizable(true);
    _questionScroll->setFrameShape(QFrame::NoFrame);
    _questionScroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *content = new QWidget;
    auto *body = new QVBoxLayout;
    body->setContentsMargins(glowRoom, 28, glowRoom, 28);
    body->setSpacing(14);

    auto *card = new QWidget;
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(4, 4, 4, 4);
    cardColumn->setSpacing(18);
    _questionText =
        plainLabel(QString(), QStringLiteral("color: @deskTextBright; font-size: 20px; font-weight: 600;"), card);
    _questionText->setObjectName(QStringLiteral("question_text"));
    _questionText->setWordWrap(true);
    cardColumn->addWidget(_questionText);
    _timerBar = new LineBar(3, timerGreen, card);
    _timerBar->setObjectName(QStringLiteral("quiz_timer_bar"));
    cardColumn->addWidget(_timerBar);
    auto *glass = new GlassCard(card, QMargins(22, 22, 22, 22));
    glass->setObjectName(QStringLiteral("question_card"));
    body->addWidget(glass);
    body->addSpacing(6);
    _tilesLayout = new QVBoxLayout;
    _tilesLayout->setSpacing(10);
    body->addLayout(_tilesLayout);
    body->addStretch();
    auto *inner = new QWidget;
    inner->setLayout(body);
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(centred(inner, columnWidth + 2 * glowRoom, content));
    _questionScroll->setWidget(content);
    column->addWidget(_questionScroll, 1);

    column->addWidget(thinLine(page));
    auto *buttons = new QWidget;
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(glowRoom, 14, glowRoom, 18);
    row->setSpacing(14);
    _back = new SegmentedPillButton(QString(), {}, false, buttons);
    _back->setObjectName(QStringLiteral("quiz_back_button"));
    _main = new SegmentedPillButton(QString(), {}, true, buttons);
    _main->setObjectName(QStringLiteral("quiz_main_button"));
    row->addWidget(_back, 1);
    row->addWidget(_main, 1);
    column->addWidget(centred(buttons, columnWidth + 2 * glowRoom, page));
    _pages->addWidget(page);
}

// --- Views -------------------------------------------------------------------------------------

QuizScreen::View QuizScreen::view() const {
    if (_completed)
        return View::Completed;
    if (_loading)
        return View::Loading;
    return _questions.isEmpty() ? View::NoQuestions : View::Question;
}

double QuizScreen::timerValue() const {
    return _timerAnimation->currentValue().toDouble();
}

QColor QuizScreen::timerColour() const {
    // Six seconds left read as 0.3 exactly, whatever the rounding of the bar's value.
    return timerValue() > timerRedFrom + 1e-9 ? timerGreen : timerRed;
}

void QuizScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange && _pages) {
        if (_completion) {
            _completion->deleteLater();
            _completion = nullptr;
        }
        refresh();
    }
    QWidget::changeEvent(event);
}

void QuizScreen::refresh() {
    const S &s = S::of(this);
    const View shown = view();
    _topBar->setVisible(shown != View::Completed);
    _title->setText(_getCategoryTitle(s, _category));
    _counter->setVisible(!_questions.isEmpty());
    _noQuestions->setText(_loadFailed ? ServerUnreachableNotice::message(this) : s.questionQuizNoQuestions());
    switch (shown) {
    case View::Loading:
        _pages->setCurrentIndex(0);
        break;
    case View::NoQuestions:
        _pages->setCurrentIndex(1);
        break;
    case View::Question:
        refreshQuestion();
        _pages->setCurrentIndex(2);
        break;
    case View::Completed:
        showCompletion();
        break;
    }
}

void QuizScreen::refreshQuestion() {
    const S &s = S::of(this);
    const QString language = languageCode();
    const int count = int(_questions.size());
    const bool hasQuestion = _currentIndex >= 0 && _currentIndex < count;
    _counter->setText(QString::number(_currentIndex + 1) + u'/' + QString::number(count));
    static_cast<LineBar *>(_progressLine)->setValue(count > 0 ? double(_currentIndex + 1) / count : 0);
    _questionText->setText(hasQuestion ? _questions[_currentIndex].question.getQuestion(language)
                                       : s.questionQuizNoQuestion());
    auto *timer = static_cast<LineBar *>(_timerBar);
    timer->setValue(timerValue());
    timer->setColour(timerColour());

    for (QWidget *tile : _tiles) {
        tile->hide();
        tile->deleteLater();
    }
    _tiles.clear();
    if (_explanation) {
        _explanation->hide();
        _explanation->deleteLater();
        _explanation = nullptr;
    }
    while (QLayoutItem *item = _tilesLayout->takeAt(0))
        delete item;
    if (!hasQuestion)
        return;

    const Question &question = _questions[_currentIndex].question;
    const QStringList options = question.getOptions(language);
    const bool answered = _answerState == AnswerState::Correct || _answerState == AnswerState::Incorrect;
    QWidget *holder = _tilesLayout->parentWidget() ? _tilesLayout->parentWidget() : _questionScroll->widget();
    for (int i = 0; i < options.size(); ++i) {
        OptionTile::Mark mark = OptionTile::Mark::Open;
        if (answered) {
            if (i == question.correctIndex)
                mark = OptionTile::Mark::Correct;
            else if (_selectedPosition && *_selectedPosition == i)
                mark = OptionTile::Mark::Wrong;
            else
                mark = OptionTile::Mark::Plain;
        }
        auto *tile = new OptionTile(
            options.at(i), mark, [this, i] { runDetached(answerQuestion(i)); }, holder);
        _tilesLayout->addWidget(tile);
        _tiles.append(tile);
    }
    const auto explanation = question.getExplanation(language);
    if (answered && explanation && !explanation->isEmpty()) {
        _explanation = quiz_parts::explanationBox(s.questionQuizExplanation(), *explanation, holder);
        _tilesLayout->addSpacing(6);
        _tilesLayout->addWidget(_explanation);
    }

    // Back from position 1 on; the main button by where the member stands.
    _back->setText(s.questionQuizBack());
    _back->setAction(_currentIndex > 0 ? SegmentedPillButton::Action([this] { _onPrev(); })
                                       : SegmentedPillButton::Action());
    const bool last = _currentIndex == count - 1;
    if (!answered) {
        _main->setText(s.questionQuizAnswer());
        _main->setAction({});
    } else if (!last) {
        _main->setText(s.next());
        _main->setAction([this] { _onNext(); });
    } else {
        _main->setText(s.questionQuizSeeResult());
        _main->setAction([this] { runDetached(_showResults()); });
    }
}

void QuizScreen::showCompletion() {
    if (!_completion) {
        buildCompletionPage();
        // Once per build of the view, never per paint.
        runDetached(_getFinalResults());
    }
    _pages->setCurrentWidget(_completion);
}

void QuizScreen::buildCompletionPage() {
    const S &s = S::of(this);
    auto *scroll = new QScrollArea(_pages);
    scroll->setObjectName(QStringLiteral("quiz_completion"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QScrollArea#quiz_completion { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                       " stop:0 @deskSurface, stop:1 @screenBackground); }"
                       "QScrollArea#quiz_completion > QWidget > QWidget { background: transparent; }")));
    auto *content = new QWidget;
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(glowRoom, 48, glowRoom, 48);
    column->setSpacing(16);

    auto *badge = new QLabel(inner);
    badge->setObjectName(QStringLiteral("celebration_badge"));
    badge->setFixedSize(112, 112);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(Icons::pixmap(QStringLiteral("celebration"), 56, cyan));
    badge->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QLabel#celebration_badge { background: @primary/0.12; border: 2px solid @primary/0.6;"
                       " border-radius: 56px; }")));
    auto *glow = new GlowUnderlay(badge, 56);
    glow->setLook({OrvantaTheme::withAlpha(cyan, 90), 28, 4});
    column->addWidget(badge, 0, Qt::AlignHCenter);

    auto *title = plainLabel(s.questionQuizCongratulations(),
                             QStringLiteral("color: @deskTextBright; font-size: 30px; font-weight: 800;"), inner);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *subtitle = plainLabel(s.questionQuizCompletedAllIn() + u'\n' + _getCategoryTitle(s, _category),
                                QStringLiteral("color: @deskText; font-size: 16px;"), inner);
    subtitle->setObjectName(QStringLiteral("completion_subtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    column->addSpacing(8);

    auto *scoreBox = new QWidget;
    auto *scoreColumn = new QVBoxLayout(scoreBox);
    scoreColumn->setSpacing(10);
    auto *yourScore =
        plainLabel(s.questionQuizYourScore(), QStringLiteral("color: @deskTextGrey; font-size: 14px;"), scoreBox);
    yourScore->setAlignment(Qt::AlignCenter);
    scoreColumn->addWidget(yourScore);
    _finalScore =
        plainLabel(QString(), QStringLiteral("color: @deskTextBright; font-size: 44px; font-weight: 800;"), scoreBox);
    _finalScore->setObjectName(QStringLiteral("final_score"));
    _finalScore->setAlignment(Qt::AlignCenter);
    scoreColumn->addWidget(_finalScore);
    _finalAccuracy =
        plainLabel(QString(),
                   QStringLiteral("color: @secondary; background: @secondary/0.12; border: 1px solid"
                                  " @secondary/0.4; border-radius: 12px; padding: 5px 14px; font-size: 14px;"
                                  " font-weight: 700;"),
                   scoreBox);
    _finalAccuracy->setObjectName(QStringLiteral("final_accuracy"));
    scoreColumn->addWidget(_finalAccuracy, 0, Qt::AlignHCenter);
    auto *card = new GlassCard(scoreBox, QMargins(24, 22, 24, 22));
    card->setObjectName(QStringLiteral("score_card"));
    column->addWidget(card);
    column->addSpacing(8);

    auto *next = new SegmentedPillButton(
        s.questionQuizContinue(), [this] { closeScreen(); }, true, inner);
    next->setObjectName(QStringLiteral("completion_continue"));
    column->addWidget(next);
    auto *reset = new SegmentedPillButton(
        s.questionQuizReset(), [this] { runDetached(_showResetConfirmationDialog()); }, false, inner);
    reset->setObjectName(QStringLiteral("completion_reset"));
    column->addWidget(reset);
    auto *note = plainLabel(s.questionQuizResetNote(), QStringLiteral("color: @deskTextGrey; font-size: 12px;"), inner);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch();

    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(centred(inner, completionWidth + 2 * glowRoom, content));
    scroll->setWidget(content);
    _completion = scroll;
    _pages->addWidget(_completion);

    const FinalResults shown = _finalResults.value_or(FinalResults{_score, _answeredCount});
    _finalScore->setText(QString::number(shown.score) + QStringLiteral(" / ") + QString::number(shown.total));
    _finalAccuracy->setText(s.questionQuizAccuracy(accuracyText(shown.score, shown.total)));
}

// --- Data --------------------------------------------------------------------------------------

QString QuizScreen::memberId() const {
    const auto *auth = Provider::maybeOf<AuthProvider>(this);
    return auth ? auth->memberId.value_or(QString()) : QString();
}

QString QuizScreen::languageCode() const {
    return LocaleProvider::effectiveLanguageCode(this);
}

QString QuizScreen::_getCategoryTitle(const S &texts, const QString &category) {
    return quiz_parts::categoryTitle(texts, category).value_or(texts.questionQuizForex());
}

QString QuizScreen::accuracyText(int score, int answered) {
    if (answered < 1)
        return QStringLiteral("0.0");
    return QString::number(double(score) / answered * 100.0, 'f', 1);
}

std::optional<QuizScreen::ShuffledQuestion> QuizScreen::_shuffleQuestionOptions(const Question &question,
                                                                                const Shuffle &shuffle) {
    const qsizetype n = question.options.size();
    const bool known = question.correctIndex != Question::unknownCorrectIndex;
    if (known && (question.correctIndex < 0 || question.correctIndex >= n))
        return std::nullopt;
    const QString correctText = known ? question.options.at(question.correctIndex) : QString();
    QList<int> positions;
    for (int i = 0; i < n; ++i)
        positions.append(i);
    shuffle(positions);

    ShuffledQuestion shuffled{question, positions};
    shuffled.question.options.clear();
    for (int p : positions)
        shuffled.question.options.append(question.options.at(p));
    if (question.optionsEn && question.optionsEn->size() == n) {
        QStringList english;
        for (int p : positions)
            english.append(question.optionsEn->at(p));
        shuffled.question.optionsEn = english;
    } else {
        shuffled.question.optionsEn.reset();
    }
    shuffled.question.correctIndex =
        known ? int(shuffled.question.options.indexOf(correctText)) : Question::unknownCorrectIndex;
    return shuffled;
}

QCoro::Task<> QuizScreen::_loadQuestions() {
    QPointer<QuizScreen> self(this);
    const QString member = memberId();
    const QString category = _category;
    const Shuffle shuffle = _options.shuffle ? _options.shuffle : freshShuffle();
    try {
        QuizRepository repository;
        QStringList answered;
        if (!member.isEmpty()) {
            try {
                answered = co_await repository.getAnsweredQuestionIds(member, category);
            } catch (const supabase::BackendError &) {
                // Without the stored answers the quiz still runs, over every question.
            }
        }
        if (!self)
            co_return;
        // Without a count, as many as a category can hold.
        const int count = (co_await repository.getTotalQuestionsCount(category)).value_or(0);
        if (!self)
            co_return;
        const QList<Question> all = co_await repository.getQuestionsByCategory(category, count < 1 ? 1000 : count);
        if (!self)
            co_return;

        const QSet<QString> done(answered.cbegin(), answered.cend());
        QList<ShuffledQuestion> kept;
        for (const Question &question : all) {
            if (question.id && done.contains(*question.id))
                continue;
            // A question that cannot be marked is left out rather than costing the member the quiz.
            if (auto shuffled = _shuffleQuestionOptions(question, shuffle))
                kept.append(std::move(*shuffled));
            else
                log(QStringLiteral("Skipped question ") + question.id.value_or(QStringLiteral("(no id)")) +
                    QStringLiteral(": its correct index lies outside its options"));
        }
        _questions = kept;
        if (_questions.isEmpty()) {
            _loading = false;
            if (!member.isEmpty() && !answered.isEmpty() && !all.isEmpty())
                _completed = true;
            refresh();
            Q_EMIT loaded();
            co_return;
        }

        QHash<QString, bool> results;
        if (!member.isEmpty()) {
            try {
                results = co_await repository.getQuestionResults(member, category);
            } catch (const supabase::BackendError &) {
                // The score then starts from none of the stored answers.
            }
        }
        if (!self)
            co_return;
        const std::optional<int> saved = QuizProgressService::getCurrentQuestionIndex(category);
        int right = 0;
        for (const QString &id : answered)
            right += results.value(id, false) ? 1 : 0;
        const int start = saved && *saved >= 0 && *saved < _questions.size() ? *saved : 0;

        _currentIndex = start;
        _score = right;
        _answeredCount = int(answered.size());
        _loading = false;
        _selectedPosition.reset();
        _answerState = AnswerState::None;
        refresh();
        _startTimer();
        Q_EMIT loaded();
    } catch (const std::exception &e) {
        log(QStringLiteral("Questions of ") + category + QStringLiteral(" not loaded: ") + QString::fromUtf8(e.what()));
        if (!self)
            co_return;
        _loading = false;
        _loadFailed = true;
        refresh();
        Q_EMIT loaded();
    }
}

// --- Countdown ---------------------------------------------------------------------------------

void QuizScreen::_startTimer() {
    stopTimer();
    _timerAnimation->setCurrentTime(0);
    if (!_options.manualTicks) {
        _timerAnimation->start();
        _tickTimer.start();
    }
    _ticking = true;
}

void QuizScreen::stopTimer() {
    _tickTimer.stop();
    // Stopping keeps the bar at the value it had.
    _timerAnimation->stop();
    _ticking = false;
}

void QuizScreen::tick() {
    if (!_ticking)
        return;
    if (_options.manualTicks)
        _timerAnimation->setCurrentTime(std::min(_timerAnimation->duration(), _timerAnimation->currentTime() + 1000));
    --_timeLeft;
    if (_timeLeft < 1) {
        stopTimer();
        runDetached(autoSelectIncorrect());
    }
}

// --- Answers and moves -------------------------------------------------------------------------

QCoro::Task<> QuizScreen::answerQuestion(int position) {
    if (_currentIndex < 0 || _currentIndex >= _questions.size() || _answerState != AnswerState::None)
        co_return;
    const ShuffledQuestion &current = _questions.at(_currentIndex);
    if (position < 0 || position >= current.positions.size())
        co_return;
    stopTimer();
    _selectedPosition = position;
    co_await judgeAnswer(current.positions.at(position));
}

QCoro::Task<> QuizScreen::autoSelectIncorrect() {
    if (_currentIndex < 0 || _currentIndex >= _questions.size() || _answerState != AnswerState::None)
        co_return;
    _selectedPosition = -1;
    co_await judgeAnswer(-1);
}

QCoro::Task<> QuizScreen::judgeAnswer(int selectedIndex) {
    QPointer<QuizScreen> self(this);
    const QString category = _category;
    const QString member = memberId();
    const std::optional<QString> questionId = _questions.at(_currentIndex).question.id;
    const int index = _currentIndex;
    const auto *auth = Provider::maybeOf<AuthProvider>(this);
    const QString userId = (auth ? auth->supabaseUserId() : std::nullopt).value_or(member);
    const S &texts = S::of(this);
    QPointer<QWidget> host = window();
    _answerState = AnswerState::Judging;
    refresh();
    try {
        QuizRepository repository;
        const QuizJudgement judgement =
            co_await repository.saveQuizResult(category, member, questionId, selectedIndex, userId);
        // The device's record of the session goes on after the screen has closed.
        if (questionId)
            QuizProgressService::markQuestionAsAnswered(category, *questionId);
        QuizProgressService::saveCurrentQuestionIndex(category, index);
        if (!self)
            co_return;
        // The correct option and the explanations come with the judgement; a question answered
        // before (elsewhere) shows its first answer, which is the one that counts.
        ShuffledQuestion &shown = self->_questions[index];
        // Found by its text, as the shuffle finds it: of equal texts, the first.
        const qsizetype correctAt = shown.positions.indexOf(judgement.correctIndex);
        shown.question.correctIndex = correctAt < 0 ? Question::unknownCorrectIndex
                                                    : int(shown.question.options.indexOf(shown.question.options.at(correctAt)));
        shown.question.explanation = judgement.explanation;
        shown.question.explanationEn = judgement.explanationEn;
        const int shownPosition = judgement.selectedIndex < 0 ? -1 : int(shown.positions.indexOf(judgement.selectedIndex));
        self->_sessionAnswers.insert(index, shownPosition);
        self->_sessionResults.insert(index, judgement.correct);
        ++self->_answeredCount;
        if (judgement.correct)
            ++self->_score;
        if (self->_currentIndex == index) {
            self->_selectedPosition = shownPosition;
            self->_answerState = judgement.correct ? AnswerState::Correct : AnswerState::Incorrect;
        }
        self->refresh();
    } catch (const std::exception &e) {
        log(QStringLiteral("Answer to ") + questionId.value_or(QStringLiteral("(no id)")) +
            QStringLiteral(" not saved: ") + QString::fromUtf8(e.what()));
        // Unjudged, the question stays open: the member answers it again, with a full countdown.
        if (self && self->_currentIndex == index && self->_answerState == AnswerState::Judging) {
            self->_answerState = AnswerState::None;
            self->_selectedPosition.reset();
            self->_timeLeft = secondsPerQuestion;
            self->refresh();
            self->_startTimer();
        }
        QWidget *context = self ? static_cast<QWidget *>(self) : host.data();
        if (!context)
            context = PushNavigation::navigatorKey().currentState();
        if (context)
            SnackBar::showError(context, texts.questionQuizAnswerNotSaved());
    }
}

void QuizScreen::moveTo(int index) {
    if (_sessionAnswers.contains(index)) {
        _selectedPosition = _sessionAnswers.value(index);
        _answerState = _sessionResults.value(index) ? AnswerState::Correct : AnswerState::Incorrect;
    } else {
        _selectedPosition.reset();
        _answerState = AnswerState::None;
    }
    _currentIndex = index;
    _timeLeft = secondsPerQuestion;
    refresh();
    QuizProgressService::saveCurrentQuestionIndex(_category, index);
    if (_answerState == AnswerState::None)
        _startTimer();
}

void QuizScreen::_onNext() {
    stopTimer();
    const bool allAnswered = _sessionAnswers.size() == _questions.size();
    if (allAnswered && !_completed) {
        _completed = true;
        refresh();
        QuizProgressService::clearProgress(_category);
        return;
    }
    if (_currentIndex < _questions.size() - 1) {
        moveTo(_currentIndex + 1);
        return;
    }
    QuizProgressService::clearProgress(_category);
    runDetached(_showResults());
}

void QuizScreen::_onPrev() {
    stopTimer();
    if (_currentIndex > 0)
        moveTo(_currentIndex - 1);
}

void QuizScreen::closeScreen() {
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator)
        return;
    const RouteInfo *own = navigator->routeOf(this);
    const RouteInfo *top = navigator->currentRoute();
    if (own && top && own->id == top->id)
        navigator->pop();
}

// --- Results, completion and reset -------------------------------------------------------------

QCoro::Task<> QuizScreen::_showResults() {
    QPointer<QuizScreen> self(this);
    const S &s = S::of(this);
    const QString line = s.questionQuizResultLine(QString::number(_score), QString::number(_answeredCount),
                                                  accuracyText(_score, _answeredCount));
    auto *dialog = new QuizDialog(this, QuizDialog::Dismiss::OnlyByButtons);
    dialog->setObjectName(QStringLiteral("quiz_results_dialog"));
    dialog->addTitle(s.questionQuizResults());
    dialog->addMessage(line);
    dialog->addTextButton(s.questionQuizFinish(), QDialog::Accepted);
    co_await showDialog(dialog);
    if (self)
        self->closeScreen();
}

QCoro::Task<> QuizScreen::_getFinalResults() {
    QPointer<QuizScreen> self(this);
    const QString member = memberId();
    const QString category = _category;
    FinalResults results{_score, _answeredCount};
    if (!member.isEmpty()) {
        try {
            QuizRepository repository;
            const QStringList ids = co_await repository.getAnsweredQuestionIds(member, category);
            if (!self)
                co_return;
            const QHash<QString, bool> correct = co_await repository.getQuestionResults(member, category);
            if (!self)
                co_return;
            results.total = int(ids.size());
            results.score = int(std::count_if(ids.cbegin(), ids.cend(),
                                              [&correct](const QString &id) { return correct.value(id, false); }));
        } catch (const std::exception &e) {
            log(QStringLiteral("Final results not read: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!self)
        co_return;
    _finalResults = results;
    if (_finalScore) {
        _finalScore->setText(QString::number(results.score) + QStringLiteral(" / ") + QString::number(results.total));
        _finalAccuracy->setText(S::of(this).questionQuizAccuracy(accuracyText(results.score, results.total)));
    }
}

QCoro::Task<> QuizScreen::_showResetConfirmationDialog() {
    QPointer<QuizScreen> self(this);
    const S &s = S::of(this);
    auto *dialog = new QuizDialog(this, QuizDialog::Dismiss::ByOutsideClick, OrvantaTheme::error);
    dialog->setObjectName(QStringLiteral("quiz_reset_dialog"));
    dialog->addWarningBadge();
    dialog->addTitle(s.questionQuizResetTitle());
    dialog->addMessage(s.questionQuizResetQuestion(_getCategoryTitle(s, _category)));
    dialog->addFilledButton(s.questionQuizResetConfirm(), OrvantaTheme::error, QDialog::Accepted);
    dialog->addTextButton(s.cancel(), QDialog::Rejected);
    const int answer = co_await showDialog(dialog);
    if (!self || answer != QDialog::Accepted)
        co_return;
    co_await self->_resetQuiz();
}

QCoro::Task<> QuizScreen::_resetQuiz() {
    const S &s = S::of(this);
    const QString member = memberId();
    if (member.isEmpty()) {
        SnackBar::showError(this, s.questionQuizResetNeedsLogin());
        co_return;
    }
    QPointer<Navigator> navigator = PushNavigation::navigatorKey().currentState();
    if (!navigator)
        navigator = Navigator::maybeOf(this);
    const QString category = _category;
    closeScreen();
    // This screen is on its way out: nothing below touches it.
    co_await finishReset(member, category, navigator);
}

QCoro::Task<> QuizScreen::finishReset(QString member, QString category, QPointer<Navigator> navigator) {
    if (!navigator)
        co_return;
    const S &s = S::of(navigator);
    QPointer<QuizDialog> spinner = QuizDialog::spinner(navigator);
    spinner->open();
    try {
        QuizRepository repository;
        co_await repository.resetQuizResults(member, category);
        QuizProgressService::clearProgress(category);
        if (spinner)
            spinner->done(QDialog::Accepted);
        if (!navigator)
            co_return;
        // The education view, with nothing kept below it.
        navigator->pushAndRemoveUntil(new MainNavigationScreen(educationViewIndex), QStringLiteral("/main"), {});
        SnackBarOptions cyanMessage;
        cyanMessage.background = OrvantaTheme::primary;
        cyanMessage.foreground = OrvantaTheme::onPrimary;
        SnackBar::show(navigator, s.questionQuizResetDone(), cyanMessage);
    } catch (const std::exception &e) {
        log(QStringLiteral("Reset of ") + category + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
        if (spinner)
            spinner->done(QDialog::Rejected);
        if (navigator)
            SnackBar::showError(navigator, s.questionQuizResetFailed(quizErrorText(e)));
    }
}
