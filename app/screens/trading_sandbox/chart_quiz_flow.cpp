#include "screens/trading_sandbox/chart_quiz_flow.h"

#include "core/log.h"
#include "l10n/s.h"
#include "providers/locale_provider.h"
#include "toolkit/deferred_rebuild.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/edu_shared_widgets.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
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

constexpr QuizTextPair flowAnalysing{u"Analizuję wykres...", u"Analyzing chart..."};
constexpr QuizTextPair flowNext{u"Następne pytanie", u"Next question"};

const QColor flowCyan{0x00, 0xCF, 0xFF};
const QColor flowGreen{0x00, 0xD4, 0x6E};
const QColor flowPanel{0x0A, 0x0E, 0x14};
const QColor flowPanelBottom{0x06, 0x09, 0x0E};

} // namespace

QString chooseText(const QWidget *context, const QuizTextPair &pair) {
    return QString::fromUtf16(S::of(context).isPolish() ? pair.polish : pair.english);
}

// The analysing badge: an icon on a cyan-to-green disc that swells with the pulse.
class QuizPulseBadge final : public QWidget {
public:
    QuizPulseBadge(const ChartQuizFlow *screen, QString icon, QWidget *parent)
        : QWidget(parent), _screen(screen), _icon(std::move(icon)) {
        setFixedSize(72, 72);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double d = 64 * _screen->pulse();
        const QRectF disc(QPointF(width() / 2.0 - d / 2, height() / 2.0 - d / 2), QSizeF(d, d));
        QLinearGradient fill(disc.topLeft(), disc.bottomRight());
        fill.setColorAt(0, flowCyan);
        fill.setColorAt(1, flowGreen);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(disc);
        Icons::paint(p, _icon, disc.adjusted(d * 0.22, d * 0.22, -d * 0.22, -d * 0.22), Qt::black);
    }

private:
    const ChartQuizFlow *_screen;
    QString _icon;
};

// ---- construction ------------------------------------------------------------------------------

ChartQuizFlow::ChartQuizFlow(const QString &prefix, int decisionSeconds, QWidget *parent)
    : QWidget(parent)
    , _secondsLeft(decisionSeconds)
    , _revealTimer(new QTimer(this))
    , _countdownTimer(new QTimer(this))
    , _namePrefix(prefix)
    , _decisionSeconds(decisionSeconds)
    , _setStateLater(std::make_unique<DeferredRebuild>(this, [this] { _rebuildNow(); })) {
    setObjectName(_name("quiz_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#%1 { background: %2; }").arg(objectName(), OrvantaTheme::rgba(OrvantaTheme::deskSurface)));
    _revealTimer->setObjectName(_name("reveal_timer"));
    _countdownTimer->setObjectName(_name("countdown_timer"));
}

ChartQuizFlow::~ChartQuizFlow() {
    _dispose();
}

QString ChartQuizFlow::_name(const char *name) const {
    return _namePrefix + QLatin1Char('_') + QString::fromLatin1(name);
}

QString ChartQuizFlow::quizCss(const QColor &colour, int size, int weight) {
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent; border: none;")
        .arg(OrvantaTheme::rgba(colour))
        .arg(size)
        .arg(weight);
}

QLabel *ChartQuizFlow::quizLabel(const QString &text, const QString &css, QWidget *parent, const QString &name) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(css);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

void ChartQuizFlow::_initControllers() {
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
        if (_analysingBadge)
            _analysingBadge->update();
        _onPulse();
    });
    _pulseAnimation->start();
}

double ChartQuizFlow::pulse() const {
    return _pulseAnimation ? _pulseAnimation->currentValue().toDouble() : 0.8;
}

bool ChartQuizFlow::isRevealTimerActive() const {
    return _revealTimer->isActive();
}

bool ChartQuizFlow::isCountdownActive() const {
    return _countdownTimer->isActive();
}

int ChartQuizFlow::revealInterval() const {
    return _revealTimer->interval();
}

void ChartQuizFlow::_buildFrame(const QString &barIcon, const QList<QWidget *> &sections) {
    _pages = new QStackedLayout(this);
    _mainPage = new QWidget(this);
    auto *column = new QVBoxLayout(_mainPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildTopBar(barIcon));
    auto *inner = new QWidget(_mainPage);
    _inner = new QStackedLayout(inner);
    _loadingPage = new QWidget(inner);
    auto *loading = new QVBoxLayout(_loadingPage);
    auto *spinner = quizLabel(QStringLiteral("…"), quizCss(flowCyan, 28, 700), _loadingPage, _name("loading"));
    spinner->setAlignment(Qt::AlignCenter);
    loading->addWidget(spinner);
    _inner->addWidget(_loadingPage);
    _bodyPage = _buildBody(sections);
    _inner->addWidget(_bodyPage);
    column->addWidget(inner, 1);
    _bottomBar = _buildNextBar();
    column->addWidget(_bottomBar);
    _pages->addWidget(_mainPage);
}

QWidget *ChartQuizFlow::_buildTopBar(const QString &icon) {
    auto *bar = new QWidget(this);
    bar->setObjectName(_name("top_bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#%1 { background: %2; border-bottom: 1px solid %3; }")
                           .arg(bar->objectName(), OrvantaTheme::rgba(OrvantaTheme::shellBackground),
                                OrvantaTheme::rgba(OrvantaTheme::deskBorder)));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 16, 10);
    row->setSpacing(10);
    auto *back = new QToolButton(bar);
    back->setObjectName(_name("back"));
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), OrvantaTheme::deskText));
    back->setIconSize(QSize(18, 18));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QToolButton::clicked, this, [this] { _back(); });
    row->addWidget(back);
    row->addWidget(Icons::label(icon, 20, flowCyan, bar));
    _barTitle = quizLabel({}, quizCss(OrvantaTheme::deskTextBright, 16, 700), bar, _name("title"));
    row->addWidget(_barTitle);
    row->addStretch();
    return bar;
}

QWidget *ChartQuizFlow::_buildBody(const QList<QWidget *> &sections) {
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(_name("body"));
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
    for (QWidget *section : sections)
        column->addWidget(section);
    _questionArea = new QWidget(content);
    _questionArea->setObjectName(_name("question_area"));
    auto *areaLayout = new QVBoxLayout(_questionArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_questionArea);
    column->addStretch();
    centre->addStretch();
    centre->addWidget(content, 100);
    centre->addStretch();
    scroll->setWidget(canvas);
    return scroll;
}

QWidget *ChartQuizFlow::_buildNextBar() {
    auto *bar = new QWidget(this);
    bar->setObjectName(_name("bottom_bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#%1 { background: %2; border-top: 1px solid %3; }")
                           .arg(bar->objectName(), OrvantaTheme::rgba(OrvantaTheme::shellBackground),
                                OrvantaTheme::rgba(OrvantaTheme::deskBorder)));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    _nextButton = new QPushButton(bar);
    _nextButton->setObjectName(_name("next"));
    _nextButton->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
    _nextButton->setIcon(Icons::icon(QStringLiteral("arrow_forward"), Qt::black));
    _nextButton->setMinimumHeight(48);
    _nextButton->setMaximumWidth(bodyMaxWidth);
    _nextButton->setCursor(Qt::PointingHandCursor);
    _nextButton->setStyleSheet(
        QStringLiteral("QPushButton { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, "
                       "stop:1 %2); color: black; border: none; border-radius: 12px; font-size: "
                       "15px; font-weight: 700; }")
            .arg(OrvantaTheme::rgba(flowCyan), OrvantaTheme::rgba(flowGreen)));
    connect(_nextButton, &QPushButton::clicked, this, [this] { _nextQuiz(); });
    row->addWidget(_nextButton);
    bar->setVisible(false);
    return bar;
}

// ---- the phases of a question --------------------------------------------------------------------

void ChartQuizFlow::_loadNextQuiz() {
    _countdownTimer->stop();
    try {
        _makeQuestion();
        _visibleCandles = 0;
        _isAnimating = false;
        _revealComplete = false;
        _answered = false;
        _secondsLeft = _decisionSeconds;
        ++_serial;
        _setState();
        _startAnimation();
    } catch (const std::exception &e) {
        // The reason's own words stay in the log; the player sees a fixed line.
        Log::line(u"❌", u"[QUIZ]", QStringLiteral("Error generating quiz: ") + QString::fromUtf8(e.what()));
        _revealTimer->stop();
        _error = true;
        _setState();
    } catch (...) {
        Log::line(u"❌", u"[QUIZ]", QStringLiteral("Error generating quiz: unknown error"));
        _revealTimer->stop();
        _error = true;
        _setState();
    }
}

void ChartQuizFlow::_startAnimation() {
    if (!_hasQuestion())
        return;
    _isAnimating = true;
    _visibleCandles = 0;
    _setState();
    _revealTimer->stop();
    _revealTimer->disconnect(this);
    _revealTimer->setInterval(_timing().revealMs);
    connect(_revealTimer, &QTimer::timeout, this, [this] {
        if (!_isMounted()) {
            _revealTimer->stop();
            return;
        }
        ++_visibleCandles;
        _setState();
        if (_visibleCandles >= _questionRevealCount()) {
            _revealTimer->stop();
            _isAnimating = false;
            _revealComplete = true;
            _setState();
            _startCountdown();
        }
    });
    _revealTimer->start();
}

void ChartQuizFlow::_startCountdown() {
    _countdownTimer->stop();
    _countdownTimer->disconnect(this);
    _countdownTimer->setInterval(_timing().countdownMs);
    connect(_countdownTimer, &QTimer::timeout, this, [this] {
        // A tick that comes after the question was closed (or the screen) changes nothing.
        if (!_isMounted() || _answered) {
            _countdownTimer->stop();
            return;
        }
        --_secondsLeft;
        _setState();
        if (_secondsLeft <= 0) {
            _countdownTimer->stop();
            _onCountdownEnd();
        }
    });
    _countdownTimer->start();
}

void ChartQuizFlow::_startOutcomeReveal() {
    _revealTimer->stop();
    _revealTimer->disconnect(this);
    _revealTimer->setInterval(_timing().outcomeMs);
    connect(_revealTimer, &QTimer::timeout, this, [this] {
        if (_isMounted() && _visibleCandles < _questionCandleCount()) {
            ++_visibleCandles;
            _setState();
        }
        if (!_isMounted() || _visibleCandles >= _questionCandleCount())
            _revealTimer->stop();
    });
    _revealTimer->start();
}

void ChartQuizFlow::_setState() {
    _setStateLater->schedule();
}

void ChartQuizFlow::_back() {
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->maybePop();
}

// A screen popped from its navigator is hidden at once and destroyed a turn later; in between it is gone.
bool ChartQuizFlow::_isMounted() const {
    if (_disposed)
        return false;
    Navigator *navigator = Navigator::maybeOf(this);
    return !navigator || !navigator->isAncestorOf(this) || navigator->routeOf(this);
}

void ChartQuizFlow::_dispose() {
    if (_disposed)
        return;
    _disposed = true;
    _revealTimer->stop();
    _countdownTimer->stop();
    if (_pulseAnimation)
        _pulseAnimation->stop();
}

void ChartQuizFlow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_listening)
        return;
    _listening = true;
    // The provider is reachable once the screen hangs in the tree; the locale change itself reaches the
    // screen as a LocaleChange event, which may come after the provider's notice.
    if (auto *locale = Provider::maybeOf<LocaleProvider>(this))
        locale->addListener([this] { _setState(); }, this);
}

void ChartQuizFlow::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Popped: nothing may run in the turn before the page is destroyed.
    if (!event->spontaneous() && !_isMounted())
        _dispose();
}

void ChartQuizFlow::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        _setState();
    QWidget::changeEvent(event);
}

// ---- building from the state ---------------------------------------------------------------------

ChartQuizFlow::Phase ChartQuizFlow::_phase() const {
    if (_answered)
        return Phase::verdict;
    if (_revealComplete)
        return Phase::deciding;
    if (_isAnimating)
        return Phase::revealing;
    return Phase::none;
}

void ChartQuizFlow::_rebuildNow() {
    if (_disposed)
        return;
    _languageCode = LocaleProvider::effectiveLanguageCode(this);
    _barTitle->setText(_titleText());
    if (_error) {
        // Made again only for another language.
        const QString language = _titleText();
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
    _pages->setCurrentWidget(_mainPage);
    if (!_hasQuestion()) {
        _inner->setCurrentWidget(_loadingPage);
        return;
    }
    _inner->setCurrentWidget(_bodyPage);
    _rebuildBody();
    _buildQuestionArea();
    _nextButton->setText(chooseText(this, flowNext));
    _bottomBar->setVisible(_answered);
}

void ChartQuizFlow::_buildQuestionArea() {
    const Phase phase = _phase();
    // The area is made again only when what it says changes; within a phase only the progress moves.
    const QString key = QStringLiteral("%1/%2/%3/%4/%5")
                            .arg(_serial)
                            .arg(int(phase))
                            .arg(_languageCode, S::of(this).isPolish() ? QStringLiteral("pl") : QStringLiteral("en"))
                            .arg(_questionAreaKey());
    const int revealCount = _questionRevealCount();
    if (key == _questionKey) {
        if (_progress && revealCount > 0)
            _progress->setValue(double(_visibleCandles) / revealCount);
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
    switch (phase) {
    case Phase::none:
        break;
    case Phase::revealing: {
        auto *row = new QHBoxLayout;
        row->setSpacing(16);
        auto *badge = new QuizPulseBadge(this, _analysingIcon(), content);
        badge->setObjectName(_name("analysing_badge"));
        _analysingBadge = badge;
        row->addWidget(badge);
        auto *side = new QVBoxLayout;
        side->setSpacing(10);
        side->addWidget(quizLabel(chooseText(this, flowAnalysing), quizCss(OrvantaTheme::deskTextBright, 16, 700),
                                  content, _name("analysing")));
        auto *bar = new NeonProgressBar(revealCount > 0 ? double(_visibleCandles) / revealCount : 0, content);
        bar->setObjectName(_name("progress"));
        _progress = bar;
        side->addWidget(bar);
        row->addLayout(side, 1);
        column->addLayout(row);
        break;
    }
    case Phase::deciding:
        _buildDeciding(content, column);
        break;
    case Phase::verdict:
        _buildVerdict(content, column);
        break;
    }
    auto *card = new GlassCard(content, std::nullopt, _questionArea);
    card->setObjectName(_name("question_card"));
    _questionContent = card;
    _questionArea->layout()->addWidget(card);
}

// ---- the chart panel -----------------------------------------------------------------------------

QuizChartPanel::QuizChartPanel(const QString &name, bool gradient, QWidget *parent)
    : QWidget(parent), _gradient(gradient) {
    setObjectName(name);
    setFixedHeight(ChartQuizFlow::chartHeight);
    setMinimumWidth(200);
}

void QuizChartPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 16, 16);
    if (_gradient) {
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, flowPanel);
        fill.setColorAt(1, flowPanelBottom);
        p.fillPath(clip, fill);
    } else {
        p.fillPath(clip, flowPanel);
    }
    p.setClipPath(clip);
    paintChart(p, QSizeF(size()));
    p.setClipping(false);
    p.setPen(QPen(OrvantaTheme::deskBorder, 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

} // namespace chart_quiz
