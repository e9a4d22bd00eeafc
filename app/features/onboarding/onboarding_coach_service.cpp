#include "features/onboarding/onboarding_coach_service.h"

#include "core/detached.h"
#include "core/log.h"
#include "core/preferences.h"
#include "features/onboarding/onboarding_targets.h"
#include "features/onboarding/onboarding_widgets.h"
#include "l10n/s.h"
#include "toolkit/guided_tour.h"
#include "toolkit/overlays.h"
#include "ui/orvanta_theme.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <QVariantAnimation>
#include <algorithm>

using onboarding_widgets::GlyphDisc;
using onboarding_widgets::GradientTitle;

namespace {

const QColor &cyan = OrvantaTheme::primary;
const QColor &green = OrvantaTheme::secondary;

// The introduction card of a toured view: covers the window and fades away on a tap.
class TabIntroOverlay final : public QWidget {
    Q_OBJECT
public:
    TabIntroOverlay(QWidget *window, const QString &glyph, const QString &title, const QString &description)
        : QWidget(window), _fade(new QVariantAnimation(this)) {
        setObjectName(QStringLiteral("onboarding_tab_intro"));
        setGeometry(window->rect());
        window->installEventFilter(this);
        const bool low = window->height() < 700;
        const bool narrow = window->width() < 375;
        const S &s = S::of(window);

        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(narrow ? 28 : 40, 24, narrow ? 28 : 40, 24);
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setAttribute(Qt::WA_TransparentForMouseEvents);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto *page = new QWidget;
        auto *row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        auto *column = new QWidget(page);
        column->setMaximumWidth(520);
        auto *layout = new QVBoxLayout(column);
        layout->setSpacing(0);
        layout->addStretch();
        QColor fillFrom = cyan, fillTo = green;
        fillFrom.setAlphaF(0.18f);
        fillTo.setAlphaF(0.18f);
        GlyphDisc::Look look{fillFrom, fillTo, cyan, 0.0, cyan, cyan, low ? 28 : 36};
        auto *disc = new GlyphDisc(glyph, low ? 64 : 80, look, column);
        layout->addWidget(disc, 0, Qt::AlignHCenter);
        layout->addSpacing((low ? 16 : 24) - 24);
        layout->addWidget(new GradientTitle(title, low ? 24 : 28, cyan, green, column));
        layout->addSpacing(16);
        layout->addWidget(onboarding_widgets::paragraph(description, 15, OrvantaTheme::textSoft, 1.5, column));
        layout->addSpacing(low ? 20 : 32);
        QColor hintColour = cyan;
        hintColour.setAlphaF(0.6f);
        auto *hint = onboarding_widgets::paragraph(s.tapAnywhereToContinue(), 13, hintColour, 1.2, column);
        hint->setObjectName(QStringLiteral("onboarding_tab_intro_hint"));
        layout->addWidget(hint);
        layout->addStretch();
        row->addStretch();
        row->addWidget(column, 100);
        row->addStretch();
        scroll->setWidget(page);
        outer->addWidget(scroll);

        _fade->setStartValue(0.0);
        _fade->setEndValue(1.0);
        _fade->setDuration(300);
        _fade->setEasingCurve(QEasingCurve::OutCubic);
        connect(_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        setFocusPolicy(Qt::StrongFocus);
        show();
        raise();
        holdWindowInput(this, [this] {
            skipRequested = true;
            dismiss();
        });
        setFocus(Qt::OtherFocusReason);
        _fade->start();
    }

    // Escape on the card leaves the whole tour.
    bool skipRequested = false;

    void dismiss() {
        if (_dismissing)
            return;
        _dismissing = true;
        releaseWindowInput(this);
        // The fade played backwards, then the card goes.
        _fade->stop();
        _fade->setDirection(QAbstractAnimation::Backward);
        connect(_fade, &QVariantAnimation::finished, this, [this] {
            Q_EMIT dismissed();
            deleteLater();
        });
        _fade->start();
    }

Q_SIGNALS:
    void dismissed();

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QColor shade(0x05, 0x06, 0x08, 0xEE);
        shade.setAlphaF(
            float(shade.alphaF() * (_fade->currentValue().isValid() ? _fade->currentValue().toDouble() : 0)));
        p.fillRect(rect(), shade);
    }
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        dismiss();
    }
    // The keys of a tap: Right, Down, Enter and Space; Escape skips the tour.
    void keyPressEvent(QKeyEvent *event) override {
        switch (event->key()) {
        case Qt::Key_Escape:
            skipRequested = true;
            [[fallthrough]];
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            event->accept();
            dismiss();
            break;
        default:
            QWidget::keyPressEvent(event);
        }
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }
    // Tab stays on the card: the view under it is out of reach until the card goes.
    bool focusNextPrevChild(bool) override { return true; }

private:
    QVariantAnimation *_fade;
    bool _dismissing = false;
};

// The text card of one highlight.
QWidget *buildTargetCard(const QWidget *window, const QString &title, const QString &description) {
    const bool narrow = window->width() < 375;
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("onboarding_target_card"));
    card->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QFrame#onboarding_target_card { background: rgba(10,13,18,0.95); border: 1px solid @primary/0.3;"
        " border-radius: 16px; }")));
    card->setMaximumHeight(int(0.35 * window->height()));
    auto *layout = new QVBoxLayout(card);
    const int inner = narrow ? 16 : 20;
    layout->setContentsMargins(inner, inner, inner, inner);
    layout->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    auto *accent = new QFrame(card);
    accent->setFixedSize(6, 22);
    accent->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @primary, stop:1 @secondary); border-radius: 3px;"
        " border: none;")));
    head->addWidget(accent);
    auto *titleLabel = new QLabel(title, card);
    titleLabel->setObjectName(QStringLiteral("onboarding_target_title"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setStyleSheet(OrvantaTheme::css(QStringLiteral("color: @primary; font-size: %1px; font-weight: 700;"
                                                               " border: none; background: transparent;"))
                                  .arg(narrow ? 15 : 17));
    head->addWidget(titleLabel, 1);
    layout->addLayout(head);
    auto *body = onboarding_widgets::paragraph(description, narrow ? 13 : 14,
                                               OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 217), 1.5, card);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body->setContentsMargins(18, 0, 0, 0);
    body->setStyleSheet(body->styleSheet() + QStringLiteral(" border: none;"));
    layout->addWidget(body);
    return card;
}

// The completion dialog: a tap outside its card closes it.
// The card that ends the tour: an overlay of the main window that dims it and moves with it.
// A tap outside the card, or Escape, closes it.
class CompletionOverlay final : public QWidget {
public:
    explicit CompletionOverlay(QWidget *window) : QWidget(window) {
        setAttribute(Qt::WA_DeleteOnClose);
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(window->rect());
        window->installEventFilter(this);
    }
    QWidget *card = nullptr;
    QPushButton *button = nullptr;
    // The card ends the tour: while it stands, the tour still counts as on screen.
    const OnboardingCoachService::RunningScope running;

    // The keyboard starts on the card's button, so that Enter or Space ends the tour as a tap would.
    void open() {
        show();
        raise();
        holdWindowInput(this, [this] { close(); });
        if (button)
            button->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }
    void mousePressEvent(QMouseEvent *event) override {
        if (card && !card->geometry().contains(event->position().toPoint()))
            close();
    }
    void keyPressEvent(QKeyEvent *event) override {
        const int key = event->key();
        if (key == Qt::Key_Escape)
            close();
        else if (button && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space))
            button->click();
        event->accept();
    }
    bool focusNextPrevChild(bool next) override { return moveFocusWithin(this, next); }
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), OrvantaTheme::withAlpha(OrvantaTheme::shade, 110));
    }
};

} // namespace

struct OnboardingCoachService::Tab {
    int index;
    QString title;
    QString icon;
    QString description;
    QList<Target> targets;
};

OnboardingCoachService::OnboardingCoachService(QWidget *context, std::function<void(int)> onTabChange)
    : _context(context), _onTabChange(std::move(onTabChange)) {}

QCoro::Task<bool> OnboardingCoachService::isCompleted() {
    co_return Preferences::instance().getBool(completedKey).value_or(false);
}

QCoro::Task<> OnboardingCoachService::markCompleted() {
    Preferences::instance().setBool(completedKey, true);
    co_return;
}

QCoro::Task<> OnboardingCoachService::reset() {
    Preferences::instance().remove(completedKey);
    co_return;
}

QCoro::Task<> OnboardingCoachService::run() {
    if (!_context)
        co_return;
    using namespace OnboardingTargets;
    const S &s = S::of(_context);
    const QList<Tab> tabs = {
        {0,
         s.dashboardView(),
         QStringLiteral("dashboard"),
         s.dashboardTourDescription(),
         {{desktopCalendar, s.tourCalendarTitle(), s.tourCalendarDescription()},
          {desktopFearGreed, s.tourFearGreedTitle(), s.tourFearGreedDescription()},
          {desktopNewsroom, s.tourNewsroomTitle(), s.tourNewsroomDescription()},
          {desktopAnalysis, s.tourAnalysisTitle(), s.tourAnalysisDescription()},
          {desktopPerformance, s.tourPerformanceTitle(), s.tourPerformanceDescription()},
          {desktopChecklist, s.tourChecklistTitle(), s.tourChecklistDescription()}}},
        {2,
         s.blogView(),
         QStringLiteral("bolt"),
         s.blogTourDescription(),
         {{blogFirstArticle, s.tourBlogTitle(), s.tourBlogDescription()}}},
        {3,
         s.educationView(),
         QStringLiteral("school"),
         s.educationTourDescription(),
         {{eduQuizzes, s.tourQuizzesTitle(), s.tourQuizzesDescription()},
          {eduTraining, s.tourTrainingTitle(), s.tourTrainingDescription()},
          {eduCourses, s.tourCoursesTitle(), s.tourCoursesDescription()}}},
        {4,
         s.socialView(),
         QStringLiteral("groups"),
         s.socialTourDescription(),
         {{socialStreakRanking, s.tourStreakRankingTitle(), s.tourStreakRankingDescription()},
          {socialChatRooms, s.tourChatRoomsTitle(), s.tourChatRoomsDescription()},
          {socialTraders, s.tourTradingRoomsTitle(), s.tourTradingRoomsDescription()}}},
    };
    for (const Tab &tab : tabs) {
        if (_skipped || !_context)
            break;
        co_await runTab(tab);
        co_await QCoro::sleepFor(std::chrono::milliseconds(150));
    }
    co_await markCompleted();
    if (_skipped) {
        if (_onTabChange)
            _onTabChange(0);
    } else if (_context) {
        showCompletionDialog();
    }
}

QCoro::Task<> OnboardingCoachService::runTab(const Tab &tab) {
    if (_skipped)
        co_return;
    Log::print(QStringLiteral("[ONBOARDING] ═══ _runTab(") + QString::number(tab.index) + QStringLiteral(") \"") +
               tab.title + QStringLiteral("\" ═══"));
    if (tab.index > 0 && _onTabChange)
        _onTabChange(tab.index);
    co_await QCoro::sleepFor(std::chrono::milliseconds(800));
    co_await waitForFrames();
    if (_skipped || !_context)
        co_return;
    debugTargets(QStringLiteral("before tab intro"), tab.targets);
    co_await showTabIntro(tab);
    if (_skipped || !_context)
        co_return;
    Log::print(QStringLiteral("[ONBOARDING] tab intro dismissed, waiting for tree..."));
    co_await nextFrame();
    debugTargets(QStringLiteral("before _showForTab"), tab.targets);
    co_await showForTab(tab.targets);
    Log::print(QStringLiteral("[ONBOARDING] _showForTab completed for tab ") + QString::number(tab.index));
}

QCoro::Task<> OnboardingCoachService::showTabIntro(const Tab &tab) {
    if (!_context)
        co_return;
    QPointer<TabIntroOverlay> overlay = new TabIntroOverlay(_context->window(), tab.icon, tab.title, tab.description);
    co_await qCoro(overlay.data(), &TabIntroOverlay::dismissed);
    if (overlay && overlay->skipRequested)
        _skipped = true;
}

QList<OnboardingCoachService::Target> OnboardingCoachService::mountedTargets(const QList<Target> &targets) const {
    QList<Target> out;
    for (const Target &t : targets)
        if (OnboardingTargets::mounted(_context, t.key))
            out.append(t);
    return out;
}

QCoro::Task<> OnboardingCoachService::showForTab(const QList<Target> &targets) {
    QList<Target> mounted;
    for (int attempt = 1; attempt <= 40 && _context; ++attempt) {
        mounted = mountedTargets(targets);
        if (!mounted.isEmpty())
            break;
        if (attempt <= 5)
            co_await nextFrame();
        else if (attempt < 40)
            co_await QCoro::sleepFor(std::chrono::milliseconds(250));
    }
    if (!_context)
        co_return;
    debugTargets(QStringLiteral("after poll"), targets);
    if (mounted.isEmpty())
        co_return;
    if (mounted.size() < targets.size()) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(400));
        if (!_context)
            co_return;
        mounted = mountedTargets(targets);
    }
    debugTargets(QStringLiteral("after settle"), targets);

    for (const Target &target : mounted) {
        if (_skipped || !_context)
            co_return;
        QWidget *widget = OnboardingTargets::mounted(_context, target.key);
        if (!widget)
            continue;
        QWidget *window = _context->window();
        const double h = window->height();
        QRectF r = guided_tour::windowRect(widget);
        const bool mustScroll = r.isEmpty() || r.top() < 0 || r.bottom() > h || (h - r.bottom()) < 0.3 * h;
        if (mustScroll) {
            QPointer<QWidget> guard(widget);
            co_await guided_tour::scrollIntoView(widget, 0.3, 350);
            co_await nextFrame();
            if (!guard || !_context)
                continue;
        }
        r = guided_tour::windowRect(widget);
        guided_tour::Options options;
        options.skipLabel = S::of(_context).skip();
        if (r.isEmpty())
            options.placement = guided_tour::CardPlacement::Below;
        else if (r.height() > h / 2)
            options.placement = guided_tour::CardPlacement::FixedTop;
        else if (h - r.bottom() >= 0.3 * h)
            options.placement = guided_tour::CardPlacement::Below;
        else
            options.placement = guided_tour::CardPlacement::Above;
        const auto outcome =
            co_await guided_tour::highlight(widget, buildTargetCard(window, target.title, target.description), options);
        if (outcome == guided_tour::Outcome::Skipped)
            _skipped = true;
    }
}

QCoro::Task<> OnboardingCoachService::nextFrame() {
    if (_context)
        _context->window()->update();
    co_await QCoro::sleepFor(std::chrono::milliseconds(16));
}

QCoro::Task<> OnboardingCoachService::waitForFrames() {
    for (int i = 0; i < 3; ++i)
        co_await nextFrame();
}

void OnboardingCoachService::debugTargets(const QString &label, const QList<Target> &targets) const {
    QStringList unmounted;
    for (const Target &t : targets)
        if (!OnboardingTargets::mounted(_context, t.key))
            unmounted.append(t.key);
    Log::print(QStringLiteral("[ONBOARDING] ") + label + QStringLiteral(" — mounted: ") +
               QString::number(targets.size() - unmounted.size()) + QStringLiteral(", unmounted: ") +
               QString::number(unmounted.size()));
    if (!unmounted.isEmpty())
        Log::print(QStringLiteral("[ONBOARDING]   unmounted keys: [") + unmounted.join(QStringLiteral(", ")) + u']');
}

void OnboardingCoachService::showCompletionDialog() {
    QWidget *window = _context->window();
    const bool low = window->height() < 700;
    const S &s = S::of(_context);
    auto *dialog = new CompletionOverlay(window);
    dialog->setObjectName(QStringLiteral("onboarding_completion_dialog"));
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(32, 24, 32, 24);
    auto *card = new QFrame(dialog);
    card->setObjectName(QStringLiteral("onboarding_completion_card"));
    card->setFixedWidth(std::min(420, window->width() - 64));
    card->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QFrame#onboarding_completion_card { border: 1.5px solid @secondary/0.5; border-radius: 24px;"
                       " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #0F1A17, stop:1 #0A0D12); }")));
    auto *glow = new QGraphicsDropShadowEffect(card);
    QColor glowColour = green;
    glowColour.setAlpha(80);
    glow->setColor(glowColour);
    glow->setBlurRadius(40);
    glow->setOffset(0, 0);
    card->setGraphicsEffect(glow);
    auto *layout = new QVBoxLayout(card);
    const int inner = low ? 24 : 32;
    layout->setContentsMargins(inner, inner, inner, inner);
    layout->setSpacing(0);
    GlyphDisc::Look look{cyan, green, cyan, 0.0, Qt::white, Qt::transparent, low ? 32 : 40};
    layout->addWidget(new GlyphDisc(QStringLiteral("check"), low ? 56 : 72, look, card), 0, Qt::AlignHCenter);
    auto *title = new GradientTitle(s.youreAllSet(), 22, cyan, green, card);
    title->setObjectName(QStringLiteral("onboarding_completion_title"));
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addWidget(onboarding_widgets::paragraph(s.youKnowTheWholeApp(), 14, OrvantaTheme::textSoft, 1.5, card));
    layout->addSpacing(24);
    auto *button = new QPushButton(s.letsTrade(), card);
    button->setObjectName(QStringLiteral("onboarding_completion_button"));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(50);
    button->setMaximumWidth(400);
    button->setProperty("kind", QStringLiteral("success"));
    button->setStyleSheet(QStringLiteral("QPushButton { font-size: 16px; font-weight: 700; }"));
    layout->addWidget(button);
    outer->addWidget(card, 0, Qt::AlignCenter);
    dialog->card = card;
    dialog->button = button;
    auto onTabChange = _onTabChange;
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, onTabChange] {
        dialog->close();
        if (onTabChange)
            onTabChange(0);
    });
    // Opened, not awaited: the tour ends with the card showing.
    dialog->open();
}

#include "onboarding_coach_service.moc"
