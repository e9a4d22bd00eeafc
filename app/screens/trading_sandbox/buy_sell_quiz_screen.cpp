#include "screens/trading_sandbox/buy_sell_quiz_screen.h"

#include "core/log.h"
#include "l10n/s.h"
#include "providers/locale_provider.h"
#include "screens/trading_sandbox/advanced_chart_painter.h"
#include "services/trading_sandbox/buy_sell_quiz_service.h"
#include "toolkit/deferred_rebuild.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/edu_shared_widgets.h"
#include "widgets/premium_screen_header.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <exception>

namespace chart_quiz {

namespace {

// The screen's fixed texts in both languages; "BUY" and "SELL" are the same in both.
enum class QuizText {
    title,
    analysing,
    question,
    timeUp,
    correct,
    wrong,
    answer,
    next,
    errorHeading,
    errorLine,
    errorReason,
    back,
};

struct QuizTextPair {
    const char16_t *polish;
    const char16_t *english;
};

constexpr QuizTextPair quizTexts[] = {
    {u"Kup lub Sprzedaj", u"Buy or Sell"},
    {u"Analizuję wykres...", u"Analyzing chart..."},
    {u"Co zrobisz w tym momencie?", u"What would you do?"},
    {u"Czas minął!", u"Time's up!"},
    {u"Dobrze!", u"Correct!"},
    {u"Źle", u"Wrong"},
    {u"Odpowiedź:", u"Answer:"},
    {u"Następne pytanie", u"Next question"},
    {u"Wystąpił błąd", u"An error occurred"},
    {u"Błąd generowania quizu: ", u"Error generating quiz: "},
    {u"nie udało się utworzyć pytania", u"the question could not be made"},
    {u"Wróć", u"Go back"},
};

QString quizText(const QWidget *context, QuizText which) {
    const QuizTextPair &pair = quizTexts[int(which)];
    return QString::fromUtf16(S::of(context).isPolish() ? pair.polish : pair.english);
}

const QString buyWord = QStringLiteral("BUY");
const QString sellWord = QStringLiteral("SELL");

const QColor accentCyan{0x00, 0xCF, 0xFF};
const QColor buyGreen{0x00, 0xD4, 0x6E};
const QColor sellRed{0xFF, 0x3B, 0x30};
const QColor warnYellow{0xFF, 0xD6, 0x0A};
const QColor chartPanel{0x0A, 0x0E, 0x14};

BuySellQuizScreen::QuestionSource &questionSource() {
    static BuySellQuizScreen::QuestionSource source;
    return source;
}

BuySellQuizScreen::Intervals &intervals() {
    static BuySellQuizScreen::Intervals value;
    return value;
}

QString quizCss(const QColor &colour, int size, int weight = 400) {
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent; border: none;")
        .arg(OrvantaTheme::rgba(colour))
        .arg(size)
        .arg(weight);
}

QLabel *quizLabel(const QString &text, const QString &css, QWidget *parent, const char *name = nullptr) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(css);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLabel *chipLabel(const QString &text, const QColor &colour, QWidget *parent, const char *name) {
    auto *chip = quizLabel(text, {}, parent, name);
    chip->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 8px; "
                       "padding: 4px 10px; font-size: 13px; font-weight: 700;")
            .arg(OrvantaTheme::rgba(colour), OrvantaTheme::rgba(colour, 0.15), OrvantaTheme::rgba(colour, 0.4)));
    return chip;
}

QWidget *iconAndText(const QString &icon, const QString &text, const QColor &colour, int size, QWidget *parent,
                     const char *name) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addStretch();
    layout->addWidget(Icons::label(icon, size + 4, colour, row));
    layout->addWidget(quizLabel(text, quizCss(colour, size, 700), row, name));
    layout->addStretch();
    return row;
}

} // namespace

// The chart panel: a new painter at every rebuild, painted again only when its inputs changed.
class BuySellChartView final : public QWidget {
public:
    explicit BuySellChartView(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("buysell_chart"));
        setFixedHeight(BuySellQuizScreen::chartHeight);
        setMinimumWidth(200);
    }

    void setPainter(AdvancedChartPainter painter) {
        const bool changed = !_painter || painter.shouldRepaint(*_painter);
        _painter = std::move(painter);
        if (changed)
            update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 16, 16);
        p.fillPath(clip, chartPanel);
        p.setClipPath(clip);
        if (_painter)
            _painter->paint(p, QSizeF(size()));
        p.setClipping(false);
        p.setPen(QPen(OrvantaTheme::deskBorder, 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }

private:
    std::optional<AdvancedChartPainter> _painter;
};

// The analysing badge: a candlestick icon on a cyan-to-green disc that swells with the pulse.
class BuySellPulseBadge final : public QWidget {
public:
    BuySellPulseBadge(const BuySellQuizScreen *screen, QWidget *parent) : QWidget(parent), _screen(screen) {
        setObjectName(QStringLiteral("buysell_analysing_badge"));
        setFixedSize(72, 72);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double scale = _screen->pulse();
        const double d = 64 * scale;
        const QRectF disc(QPointF(width() / 2.0 - d / 2, height() / 2.0 - d / 2), QSizeF(d, d));
        QLinearGradient fill(disc.topLeft(), disc.bottomRight());
        fill.setColorAt(0, accentCyan);
        fill.setColorAt(1, buyGreen);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(disc);
        Icons::paint(p, QStringLiteral("candlestick_chart"), disc.adjusted(d * 0.22, d * 0.22, -d * 0.22, -d * 0.22),
                     Qt::black);
    }

private:
    const BuySellQuizScreen *_screen;
};

// The decision countdown: cyan while 4 or more seconds are left, then red with a glow that breathes.
class BuySellCountdownCircle final : public QWidget {
public:
    BuySellCountdownCircle(const BuySellQuizScreen *screen, QWidget *parent) : QWidget(parent), _screen(screen) {
        setObjectName(QStringLiteral("buysell_countdown"));
        setFixedSize(56, 56);
    }

    bool isUrgent() const { return _screen->secondsLeft() <= 3; }
    QColor colour() const { return isUrgent() ? sellRed : accentCyan; }
    // 0 while calm; 0.4 × the pulse when urgent.
    double glowOpacity() const { return isUrgent() ? 0.4 * _screen->pulse() : 0.0; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(width() / 2.0, height() / 2.0);
        const QColor c = colour();
        if (const double glow = glowOpacity(); glow > 0) {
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
        p.setBrush(QColor(0x0D, 0x11, 0x17));
        p.setPen(Qt::NoPen);
        p.drawEllipse(centre, 25, 25);
        p.setBrush(fill);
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
    questionSource() = std::move(source);
}

void BuySellQuizScreen::setIntervalsForTesting(Intervals value) {
    intervals() = value;
}

int BuySellQuizScreen::accuracyPercent(int correct, int total) {
    if (total <= 0)
        return 0;
    return (200 * correct + total) / (2 * total);
}

QColor BuySellQuizScreen::accuracyColour(int percent) {
    if (percent < 50)
        return sellRed;
    if (percent < 70)
        return warnYellow;
    return buyGreen;
}

BuySellQuizScreen::BuySellQuizScreen(QWidget *parent)
    : QWidget(parent)
    , _revealTimer(new QTimer(this))
    , _countdownTimer(new QTimer(this))
    , _setState(std::make_unique<DeferredRebuild>(this, [this] { rebuild(); })) {
    setObjectName(QStringLiteral("buysell_quiz_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#buysell_quiz_screen { background: %1; }").arg(OrvantaTheme::rgba(OrvantaTheme::deskSurface)));
    _revealTimer->setObjectName(QStringLiteral("buysell_reveal_timer"));
    _countdownTimer->setObjectName(QStringLiteral("buysell_countdown_timer"));
    build();
    _initControllers();
    _loadNextQuiz();
    rebuild();
}

BuySellQuizScreen::~BuySellQuizScreen() {
    _dispose();
}

void BuySellQuizScreen::_initControllers() {
    _pulseAnimation = new QVariantAnimation(this);
    _pulseAnimation->setStartValue(0.8);
    _pulseAnimation->setEndValue(1.0);
    _pulseAnimation->setDuration(pulseHalfMs);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    _pulseAnimation->setEasingCurve(curve);
    // Up and back without end: each finished half turns the direction round.
    connect(_pulseAnimation, &QVariantAnimation::finished, this, [this] {
        if (_disposed)
            return;
        _pulseAnimation->setDirection(_pulseAnimation->direction() == QAbstractAnimation::Forward
                                          ? QAbstractAnimation::Backward
                                          : QAbstractAnimation::Forward);
        _pulseAnimation->start();
    });
    // Only the pulsing parts follow the pulse; the chart takes its value at the next change of state.
    connect(_pulseAnimation, &QVariantAnimation::valueChanged, this, [this] {
        if (_countdown)
            _countdown->update();
        if (_analysingBadge)
            _analysingBadge->update();
    });
    _pulseAnimation->start();
}

double BuySellQuizScreen::pulse() const {
    return _pulseAnimation ? _pulseAnimation->currentValue().toDouble() : 0.8;
}

void BuySellQuizScreen::build() {
    auto *root = new QStackedLayout(this);
    _pages = root;
    auto *mainPage = new QWidget(this);
    auto *column = new QVBoxLayout(mainPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_deskBar());
    auto *inner = new QWidget(mainPage);
    _inner = new QStackedLayout(inner);
    _loadingPage = new QWidget(inner);
    auto *loading = new QVBoxLayout(_loadingPage);
    auto *spinner = quizLabel(QStringLiteral("…"), quizCss(accentCyan, 28, 700), _loadingPage, "buysell_loading");
    spinner->setAlignment(Qt::AlignCenter);
    loading->addWidget(spinner);
    _inner->addWidget(_loadingPage);
    _bodyPage = _deskBody();
    _inner->addWidget(_bodyPage);
    column->addWidget(inner, 1);
    _bottomBar = _buildNextButton();
    column->addWidget(_bottomBar);
    _mainPage = mainPage;
    root->addWidget(mainPage);
}

QWidget *BuySellQuizScreen::_deskBar() {
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("buysell_top_bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(
        QStringLiteral("#buysell_top_bar { background: %1; border-bottom: 1px solid %2; }")
            .arg(OrvantaTheme::rgba(OrvantaTheme::shellBackground), OrvantaTheme::rgba(OrvantaTheme::deskBorder)));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 16, 10);
    row->setSpacing(10);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("buysell_back"));
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), OrvantaTheme::deskText));
    back->setIconSize(QSize(18, 18));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QToolButton::clicked, this, [this] { _back(); });
    row->addWidget(back);
    row->addWidget(Icons::label(QStringLiteral("swap_vert"), 20, accentCyan, bar));
    _barTitle = quizLabel({}, quizCss(OrvantaTheme::deskTextBright, 16, 700), bar, "buysell_title");
    row->addWidget(_barTitle);
    row->addStretch();
    return bar;
}

QWidget *BuySellQuizScreen::_deskBody() {
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("buysell_body"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *canvas = new QWidget(scroll);
    canvas->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(16, 16, 16, 16);
    auto *content = new QWidget(canvas);
    content->setMaximumWidth(bodyMaxWidth);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(_buildInfoBar());
    column->addWidget(_buildAdvancedChart());
    auto *area = new QWidget(content);
    area->setObjectName(QStringLiteral("buysell_question_area"));
    auto *areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    _questionArea = area;
    column->addWidget(area);
    column->addStretch();
    centre->addStretch();
    centre->addWidget(content, 100);
    centre->addStretch();
    scroll->setWidget(canvas);
    return scroll;
}

QWidget *BuySellQuizScreen::_buildInfoBar() {
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    _symbolChip = chipLabel({}, accentCyan, row, "buysell_symbol");
    _timeframeChip = chipLabel({}, OrvantaTheme::deskTextGrey, row, "buysell_timeframe");
    // As high as the countdown circle, so the bar keeps its height between the phases.
    row->setMinimumHeight(56);
    layout->addWidget(_symbolChip, 0, Qt::AlignVCenter);
    layout->addWidget(_timeframeChip, 0, Qt::AlignVCenter);
    layout->addStretch();
    auto *right = new QWidget(row);
    _infoRight = new QVBoxLayout(right);
    _infoRight->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(right, 0, Qt::AlignVCenter);
    auto *card = new GlassCard(row, QMargins(16, 10, 16, 10));
    card->setObjectName(QStringLiteral("buysell_info_bar"));
    return card;
}

QWidget *BuySellQuizScreen::_buildStatsChip(QWidget *parent) {
    auto *chip = new QWidget(parent);
    chip->setObjectName(QStringLiteral("buysell_score"));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(Icons::label(QStringLiteral("check_circle"), 18, buyGreen, chip));
    row->addWidget(quizLabel(QStringLiteral("%1 / %2").arg(_correctAnswers).arg(_totalAnswered),
                             quizCss(OrvantaTheme::deskTextBright, 14, 700), chip, "buysell_score_text"));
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
    circle->setProperty("urgent", circle->isUrgent());
    _countdown = circle;
    return circle;
}

QWidget *BuySellQuizScreen::_buildAdvancedChart() {
    _chart = new BuySellChartView(this);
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

QWidget *BuySellQuizScreen::_buildNextButton() {
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("buysell_bottom_bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(
        QStringLiteral("#buysell_bottom_bar { background: %1; border-top: 1px solid %2; }")
            .arg(OrvantaTheme::rgba(OrvantaTheme::shellBackground), OrvantaTheme::rgba(OrvantaTheme::deskBorder)));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    auto *button = new QPushButton(bar);
    button->setObjectName(QStringLiteral("buysell_next"));
    button->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
    button->setIcon(Icons::icon(QStringLiteral("arrow_forward"), Qt::black));
    button->setMinimumHeight(48);
    button->setMaximumWidth(bodyMaxWidth);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, "
                                         "stop:1 %2); color: black; border: none; border-radius: 12px; font-size: "
                                         "15px; font-weight: 700; }")
                              .arg(OrvantaTheme::rgba(accentCyan), OrvantaTheme::rgba(buyGreen)));
    connect(button, &QPushButton::clicked, this, [this] { _nextQuiz(); });
    row->addWidget(button);
    bar->setVisible(false);
    return bar;
}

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
    column->addLayout(centre, 1);
    return page;
}

// ---- the phases of a question --------------------------------------------------------------------

void BuySellQuizScreen::_loadNextQuiz() {
    _countdownTimer->stop();
    try {
        BuySellQuiz quiz = questionSource() ? questionSource()() : BuySellQuizService::getRandomQuiz();
        _currentQuiz = std::move(quiz);
        _visibleCandles = 0;
        _isAnimating = false;
        _revealComplete = false;
        _answered = false;
        _timedOut = false;
        _selectedAnswer.reset();
        _secondsLeft = decisionSeconds;
        ++_serial;
        _setState->schedule();
        _startAnimation();
    } catch (const std::exception &e) {
        // The reason's own words stay in the log; the player sees a fixed line.
        Log::line(u"❌", u"[QUIZ]", QStringLiteral("Error generating quiz: ") + QString::fromUtf8(e.what()));
        _revealTimer->stop();
        _error = true;
        _setState->schedule();
    } catch (...) {
        Log::line(u"❌", u"[QUIZ]", QStringLiteral("Error generating quiz: unknown error"));
        _revealTimer->stop();
        _error = true;
        _setState->schedule();
    }
}

void BuySellQuizScreen::_startAnimation() {
    if (!_currentQuiz)
        return;
    _isAnimating = true;
    _visibleCandles = 0;
    _setState->schedule();
    _revealTimer->stop();
    _revealTimer->disconnect(this);
    _revealTimer->setInterval(intervals().revealMs);
    connect(_revealTimer, &QTimer::timeout, this, [this] {
        if (!_isMounted()) {
            _revealTimer->stop();
            return;
        }
        ++_visibleCandles;
        _setState->schedule();
        if (_visibleCandles >= _currentQuiz->revealCount) {
            _revealTimer->stop();
            _isAnimating = false;
            _revealComplete = true;
            _setState->schedule();
            _startCountdown();
        }
    });
    _revealTimer->start();
}

void BuySellQuizScreen::_startCountdown() {
    _countdownTimer->stop();
    _countdownTimer->disconnect(this);
    _countdownTimer->setInterval(intervals().countdownMs);
    connect(_countdownTimer, &QTimer::timeout, this, [this] {
        // A tick that comes after the question was closed (or the screen) changes nothing.
        if (!_isMounted() || _answered) {
            _countdownTimer->stop();
            return;
        }
        --_secondsLeft;
        _setState->schedule();
        if (_secondsLeft <= 0) {
            _countdownTimer->stop();
            _handleTimeout();
        }
    });
    _countdownTimer->start();
}

void BuySellQuizScreen::_handleTimeout() {
    if (_answered)
        return;
    _timedOut = true;
    _answered = true;
    _selectedAnswer.reset();
    ++_totalAnswered;
    _setState->schedule();
    _showRemainingCandles();
}

void BuySellQuizScreen::_selectAnswer(bool isBuy) {
    if (_answered || !_currentQuiz || !_revealComplete)
        return;
    _countdownTimer->stop();
    const bool correct = isBuy == _currentQuiz->isBuy;
    _selectedAnswer = isBuy;
    _answered = true;
    ++_totalAnswered;
    if (correct)
        ++_correctAnswers;
    _setState->schedule();
    _showRemainingCandles();
}

void BuySellQuizScreen::_showRemainingCandles() {
    _revealTimer->stop();
    _revealTimer->disconnect(this);
    _revealTimer->setInterval(intervals().outcomeMs);
    connect(_revealTimer, &QTimer::timeout, this, [this] {
        if (_isMounted() && _visibleCandles < _currentQuiz->candles.size()) {
            ++_visibleCandles;
            _setState->schedule();
        }
        if (!_isMounted() || _visibleCandles >= _currentQuiz->candles.size())
            _revealTimer->stop();
    });
    _revealTimer->start();
}

void BuySellQuizScreen::_back() {
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->maybePop();
}

// A screen popped from its navigator is hidden at once and destroyed a turn later; in between it is gone.
bool BuySellQuizScreen::_isMounted() const {
    if (_disposed)
        return false;
    Navigator *navigator = Navigator::maybeOf(this);
    return !navigator || !navigator->isAncestorOf(this) || navigator->routeOf(this);
}

void BuySellQuizScreen::_dispose() {
    if (_disposed)
        return;
    _disposed = true;
    _revealTimer->stop();
    _countdownTimer->stop();
    if (_pulseAnimation)
        _pulseAnimation->stop();
}

void BuySellQuizScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_listening)
        return;
    _listening = true;
    // The provider is reachable once the screen hangs in the tree; the locale change itself reaches the
    // screen as a LocaleChange event, which may come after the provider's notice.
    if (auto *locale = Provider::maybeOf<LocaleProvider>(this))
        locale->addListener([this] { _setState->schedule(); }, this);
}

void BuySellQuizScreen::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Popped: nothing may run in the turn before the page is destroyed.
    if (!event->spontaneous() && !_isMounted())
        _dispose();
}

void BuySellQuizScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        _setState->schedule();
    QWidget::changeEvent(event);
}

// ---- building from the state ---------------------------------------------------------------------

BuySellQuizScreen::Phase BuySellQuizScreen::_phase() const {
    if (_answered)
        return Phase::verdict;
    if (_revealComplete)
        return Phase::deciding;
    if (_isAnimating)
        return Phase::revealing;
    return Phase::none;
}

void BuySellQuizScreen::rebuild() {
    if (_disposed)
        return;
    _languageCode = LocaleProvider::effectiveLanguageCode(this);
    _barTitle->setText(quizText(this, QuizText::title));
    if (_error) {
        // Made again only for another language.
        const QString language = quizText(this, QuizText::title);
        if (!_errorPage || _errorPage->property("language").toString() != language) {
            if (_errorPage)
                _errorPage->deleteLater();
            _errorPage = _buildErrorView();
            _errorPage->setProperty("language", language);
            _pages->addWidget(_errorPage);
        }
        _pages->setCurrentWidget(_errorPage);
        return;
    }
    if (!_currentQuiz) {
        _inner->setCurrentWidget(_loadingPage);
        return;
    }
    _inner->setCurrentWidget(_bodyPage);
    _updateInfoBar();
    _chart->setPainter(AdvancedChartPainter(_currentQuiz->candles, _visibleCandles, _currentQuiz->revealCount,
                                            _answered, _currentQuiz->isBuy, pulse()));
    _buildQuestionArea();
    _bottomBar->findChild<QPushButton *>(QStringLiteral("buysell_next"))->setText(quizText(this, QuizText::next));
    _bottomBar->setVisible(_answered);
}

void BuySellQuizScreen::_updateInfoBar() {
    _symbolChip->setText(_currentQuiz->symbol);
    _timeframeChip->setText(timeframeLabel(_currentQuiz->timeframe));
    const bool deciding = _phase() == Phase::deciding;
    if (_infoRightContent)
        delete _infoRightContent.data();
    QWidget *right = _infoRight->parentWidget();
    _infoRightContent = deciding ? _buildTimer(right) : _buildStatsChip(right);
    _infoRight->addWidget(_infoRightContent);
}

void BuySellQuizScreen::_buildQuestionArea() {
    const Phase phase = _phase();
    // The area is made again only when what it says changes; within a phase only the progress moves.
    const QString key = QStringLiteral("%1/%2/%3/%4/%5")
                            .arg(_serial)
                            .arg(int(phase))
                            .arg(_languageCode, S::of(this).isPolish() ? QStringLiteral("pl") : QStringLiteral("en"))
                            .arg(int(_timedOut));
    if (key == _questionKey) {
        if (_progress && _currentQuiz->revealCount > 0)
            _progress->setValue(double(_visibleCandles) / _currentQuiz->revealCount);
        return;
    }
    _questionKey = key;
    if (_questionContent)
        delete _questionContent.data();
    _analysingBadge = nullptr;
    _progress = nullptr;
    if (phase == Phase::none)
        return;

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    const BuySellQuiz &quiz = *_currentQuiz;
    switch (phase) {
    case Phase::none:
        break;
    case Phase::revealing: {
        auto *row = new QHBoxLayout;
        row->setSpacing(16);
        auto *badge = new BuySellPulseBadge(this, content);
        _analysingBadge = badge;
        row->addWidget(badge);
        auto *side = new QVBoxLayout;
        side->setSpacing(10);
        side->addWidget(quizLabel(quizText(this, QuizText::analysing), quizCss(OrvantaTheme::deskTextBright, 16, 700),
                                  content, "buysell_analysing"));
        auto *bar = new NeonProgressBar(quiz.revealCount > 0 ? double(_visibleCandles) / quiz.revealCount : 0, content);
        bar->setObjectName(QStringLiteral("buysell_progress"));
        _progress = bar;
        side->addWidget(bar);
        row->addLayout(side, 1);
        column->addLayout(row);
        break;
    }
    case Phase::deciding: {
        column->addWidget(iconAndText(QStringLiteral("psychology"), quizText(this, QuizText::question),
                                      OrvantaTheme::deskTextBright, 17, content, "buysell_question"));
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(14);
        buttons->addWidget(_buildBuyButton(content), 1);
        buttons->addWidget(_buildSellButton(content), 1);
        column->addLayout(buttons);
        break;
    }
    case Phase::verdict: {
        const bool correct = _selectedAnswer && *_selectedAnswer == quiz.isBuy;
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
        answerRow->addWidget(quizLabel(quizText(this, QuizText::answer), quizCss(OrvantaTheme::deskTextGrey, 15),
                                       content, "buysell_answer_label"));
        const QColor answerColour = quiz.isBuy ? buyGreen : sellRed;
        answerRow->addWidget(Icons::label(quiz.isBuy ? QStringLiteral("trending_up") : QStringLiteral("trending_down"),
                                          20, answerColour, content));
        answerRow->addWidget(quizLabel(quiz.isBuy ? buyWord : sellWord, quizCss(answerColour, 16, 800), content,
                                       "buysell_correct_answer"));
        answerRow->addStretch();
        column->addLayout(answerRow);

        auto *headlineLine = quizLabel(quiz.shortExplanation(_languageCode), quizCss(accentCyan, 15, 700), content,
                                       "buysell_short_explanation");
        headlineLine->setAlignment(Qt::AlignCenter);
        headlineLine->setWordWrap(true);
        column->addWidget(headlineLine);

        auto *box = new QFrame(content);
        box->setObjectName(QStringLiteral("buysell_explanation_box"));
        box->setStyleSheet(
            QStringLiteral("#buysell_explanation_box { background: %1; border: 1px solid %2; "
                           "border-radius: 12px; }")
                .arg(OrvantaTheme::rgba(OrvantaTheme::shade, 0.3), OrvantaTheme::rgba(OrvantaTheme::deskBorder)));
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(14, 12, 14, 12);
        boxColumn->setSpacing(10);
        // The question's own text in the content language only; no fallback to the other one.
        const QString own = isEnglish(_languageCode) ? quiz.explanationEn : quiz.explanation;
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
        break;
    }
    }
    auto *card = new GlassCard(content, std::nullopt, _questionArea);
    card->setObjectName(QStringLiteral("buysell_question_card"));
    _questionContent = card;
    _questionArea->layout()->addWidget(card);
}

} // namespace chart_quiz
