#include "features/onboarding/onboarding_intro_screen.h"

#include "core/app_paths.h"
#include "features/onboarding/onboarding_widgets.h"
#include "l10n/s.h"
#include "toolkit/navigator.h"
#include "ui/app_logo.h"
#include "ui/orvanta_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <optional>

using onboarding_widgets::GlyphDisc;
using onboarding_widgets::GradientTitle;

namespace {

const QColor &cyan = OrvantaTheme::primary;
const QColor &green = OrvantaTheme::secondary;

struct SlideData {
    QString icon; // empty: the app icon
    QString imageAsset;
    QString title;
    QString body;
    QColor from;
    QColor to;
};

QList<SlideData> slidesFor(const S &s) {
    return {
        {{},
         QStringLiteral("images/app_icon.png"),
         s.welcomeToOrvanta(),
         s.welcomeBody(),
         cyan,
         OrvantaTheme::brandDeep},
        {QStringLiteral("candlestick_chart"), {}, s.whatIsTrading(), s.whatIsTradingBody(), green, cyan},
        {QStringLiteral("emoji_events"),
         {},
         s.whyOrvanta(),
         s.whyOrvantaBody(),
         QColor(0xFF, 0x7A, 0x18),
         OrvantaTheme::tertiary},
        {QStringLiteral("rocket_launch"), {}, s.ready(), s.readyBody(), cyan, green},
    };
}

// The app icon; the application's logo when the asset is missing.
QPixmap appIcon(int side) {
    QPixmap image(AppPaths::assetsFolder() + u'/' + QStringLiteral("images/app_icon.png"));
    if (!image.isNull())
        return image;
    return app_logo::pixmap(side);
}

QWidget *buildSlide(const SlideData &data, bool compact) {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *page = new QWidget;
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(36, 0, 36, 0);
    auto *column = new QWidget(page);
    column->setMaximumWidth(520);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(0);
    layout->addStretch();
    GlyphDisc::Look look{data.from, data.to, data.from};
    QWidget *picture = nullptr;
    if (!data.icon.isEmpty()) {
        look.glowOpacity = 0.35;
        look.glyphSize = compact ? 44 : 56;
        picture = new GlyphDisc(data.icon, compact ? 90 : 120, look, column);
    } else {
        look.glowOpacity = 0.40;
        const int side = compact ? 100 : 140;
        picture = new GlyphDisc(appIcon(side), side, look, column);
    }
    picture->setObjectName(QStringLiteral("slide_picture"));
    // The picture's glow margin counts towards the space under it.
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addSpacing((compact ? 24 : 40) - 24);
    auto *title = new GradientTitle(data.title, compact ? 24 : 28, data.from, data.to, column);
    title->setObjectName(QStringLiteral("slide_title"));
    layout->addWidget(title);
    layout->addSpacing(compact ? 14 : 20);
    auto *body = onboarding_widgets::paragraph(data.body, compact ? 14 : 16, OrvantaTheme::textSoft, 1.6, column);
    body->setObjectName(QStringLiteral("slide_body"));
    layout->addWidget(body);
    layout->addStretch();
    outer->addStretch();
    outer->addWidget(column, 100);
    outer->addStretch();
    scroll->setWidget(page);
    return scroll;
}

// One bar of the page indicator: 28 wide and cyan for the current slide, else 8 wide and dim.
class IndicatorBar final : public QWidget {
public:
    explicit IndicatorBar(QWidget *parent) : QWidget(parent) { setFixedSize(8, 8); }
    void setActive(double t) {
        _t = t;
        setFixedWidth(int(8 + 20 * t));
        update();
    }
    double active() const { return _t; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor dim(255, 255, 255, 51);
        QColor c = QColor::fromRgbF(float(dim.redF() + (cyan.redF() - dim.redF()) * _t),
                                    float(dim.greenF() + (cyan.greenF() - dim.greenF()) * _t),
                                    float(dim.blueF() + (cyan.blueF() - dim.blueF()) * _t),
                                    float(dim.alphaF() + (1.0 - dim.alphaF()) * _t));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }

private:
    double _t = 0;
};

} // namespace

OnboardingIntroScreen::OnboardingIntroScreen(QWidget *parent)
    : QWidget(parent), _pageAnimation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("onboarding_intro_screen"));
    setFocusPolicy(Qt::StrongFocus);
    const S &s = S::of(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 28);
    layout->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(16, 0, 16, 0);
    top->addStretch();
    _skipButton = new QPushButton(s.skip(), this);
    _skipButton->setObjectName(QStringLiteral("onboarding_skip"));
    _skipButton->setCursor(Qt::PointingHandCursor);
    _skipButton->setProperty("kind", QStringLiteral("text"));
    _skipButton->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QPushButton { color: @textPrimary/0.5; font-weight: 500; padding: 8px 12px; }")));
    connect(_skipButton, &QPushButton::clicked, this, &OnboardingIntroScreen::onSkip);
    top->addWidget(_skipButton);
    layout->addLayout(top);

    _pager = new QScrollArea(this);
    _pager->setObjectName(QStringLiteral("onboarding_pager"));
    _pager->setFrameShape(QFrame::NoFrame);
    _pager->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _pager->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _pager->setWidgetResizable(false);
    _pager->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _strip = new QWidget;
    _strip->setStyleSheet(QStringLiteral("background: transparent;"));
    _pager->setWidget(_strip);
    _pager->viewport()->installEventFilter(this);
    _pager->viewport()->setAutoFillBackground(false);
    layout->addWidget(_pager, 1);

    auto *indicator = new QHBoxLayout;
    indicator->setSpacing(8);
    indicator->addStretch();
    for (int i = 0; i < slideCount; ++i) {
        auto *bar = new IndicatorBar(this);
        bar->setActive(i == 0 ? 1.0 : 0.0);
        auto *animation = new QVariantAnimation(this);
        animation->setDuration(250);
        connect(animation, &QVariantAnimation::valueChanged, bar,
                [bar](const QVariant &v) { bar->setActive(v.toDouble()); });
        indicator->addWidget(bar);
        _indicatorBars.append(bar);
        _indicatorAnimations.append(animation);
    }
    indicator->addStretch();
    layout->addSpacing(16);
    layout->addLayout(indicator);
    layout->addSpacing(24);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(24, 0, 24, 0);
    _mainButton = new QPushButton(this);
    _mainButton->setObjectName(QStringLiteral("onboarding_main_button"));
    _mainButton->setCursor(Qt::PointingHandCursor);
    _mainButton->setMaximumWidth(400);
    _mainButton->setMinimumHeight(52);
    _mainButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(_mainButton, &QPushButton::clicked, this, &OnboardingIntroScreen::onMainButton);
    buttonRow->addWidget(_mainButton);
    layout->addLayout(buttonRow);

    _pageAnimation->setDuration(350);
    _pageAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_pageAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { _pager->horizontalScrollBar()->setValue(v.toInt()); });
    connect(_pageAnimation, &QVariantAnimation::finished, this, [this] { settle(); });

    // The keyboard reaches the two buttons only, the main one first; arrows turn the slides and
    // Enter presses the focused button, wherever the focus is.
    _pager->setFocusPolicy(Qt::NoFocus);
    setTabOrder(_mainButton, _skipButton);
    _mainButton->installEventFilter(this);
    _skipButton->installEventFilter(this);

    buildSlides();
    updateControls();
}

OnboardingIntroScreen::~OnboardingIntroScreen() = default;

void OnboardingIntroScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _mainButton->setFocus(Qt::OtherFocusReason);
}

void OnboardingIntroScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // The language is known once the page hangs under the root.
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange) {
        buildSlides();
        updateControls();
    }
}

bool OnboardingIntroScreen::isCompact() const {
    return height() > 0 && height() < compactBelowHeight;
}

void OnboardingIntroScreen::buildSlides() {
    qDeleteAll(_slides);
    _slides.clear();
    _compactBuilt = isCompact();
    const auto data = slidesFor(S::of(this));
    for (int i = 0; i < data.size(); ++i) {
        QWidget *slide = buildSlide(data[i], _compactBuilt);
        slide->setParent(_strip);
        slide->setObjectName(QStringLiteral("onboarding_slide_%1").arg(i));
        // Presses fall through to the pager, which turns drags into swipes.
        slide->setAttribute(Qt::WA_TransparentForMouseEvents);
        slide->setFocusPolicy(Qt::NoFocus);
        for (QWidget *child : slide->findChildren<QWidget *>()) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
            child->setFocusPolicy(Qt::NoFocus);
        }
        slide->show();
        _slides.append(slide);
    }
    layoutSlides();
}

void OnboardingIntroScreen::layoutSlides() {
    const QSize page = _pager->viewport()->size();
    _strip->resize(page.width() * int(_slides.size()), page.height());
    for (int i = 0; i < _slides.size(); ++i)
        _slides[i]->setGeometry(i * page.width(), 0, page.width(), page.height());
    if (_pageAnimation->state() != QAbstractAnimation::Running)
        _pager->horizontalScrollBar()->setValue(_currentPage * page.width());
}

void OnboardingIntroScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (isCompact() != _compactBuilt)
        buildSlides();
    else
        layoutSlides();
}

void OnboardingIntroScreen::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), QColor(0x05, 0x06, 0x08));
}

bool OnboardingIntroScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _mainButton || watched == _skipButton) {
        // A button would take the arrows to move the focus and ignore Enter outside a dialog.
        if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent *>(event), watched))
            return true;
        return QWidget::eventFilter(watched, event);
    }
    if (watched != _pager->viewport())
        return QWidget::eventFilter(watched, event);
    // A horizontal drag anywhere on a slide swipes between slides.
    if (event->type() == QEvent::Resize) {
        layoutSlides();
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        _dragging = true;
        _pageAnimation->stop();
        _dragStartX = int(e->globalPosition().x());
        _dragStartScroll = _pager->horizontalScrollBar()->value();
        return true;
    }
    case QEvent::MouseMove:
        if (_dragging) {
            auto *e = static_cast<QMouseEvent *>(event);
            _pager->horizontalScrollBar()->setValue(_dragStartScroll - (int(e->globalPosition().x()) - _dragStartX));
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (_dragging) {
            _dragging = false;
            auto *e = static_cast<QMouseEvent *>(event);
            const int moved = int(e->globalPosition().x()) - _dragStartX;
            const int w = std::max(1, _pager->viewport()->width());
            int target = _currentPage;
            if (moved < -w / 8)
                target = _currentPage + 1;
            else if (moved > w / 8)
                target = _currentPage - 1;
            animateToPage(std::clamp(target, 0, slideCount - 1));
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void OnboardingIntroScreen::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        // A back action: closes without a value.
        if (auto *navigator = Navigator::maybeOf(this); navigator && !_closing) {
            _closing = true;
            navigator->pop();
        }
        return;
    }
    if (!handleKey(event, _mainButton))
        QWidget::keyPressEvent(event);
}

bool OnboardingIntroScreen::handleKey(QKeyEvent *event, QObject *focused) {
    switch (event->key()) {
    case Qt::Key_Right:
        animateToPage(std::min(_currentPage + 1, slideCount - 1));
        return true;
    case Qt::Key_Left:
        animateToPage(std::max(_currentPage - 1, 0));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!event->isAutoRepeat()) {
            if (auto *button = qobject_cast<QPushButton *>(focused))
                button->click();
        }
        return true;
    default:
        return false;
    }
}

void OnboardingIntroScreen::animateToPage(int page) {
    const int w = _pager->viewport()->width();
    _pageAnimation->stop();
    _pageAnimation->setStartValue(_pager->horizontalScrollBar()->value());
    _pageAnimation->setEndValue(page * w);
    _pageAnimation->setProperty("page", page);
    _pageAnimation->start();
}

void OnboardingIntroScreen::settle() {
    const int w = std::max(1, _pager->viewport()->width());
    setCurrentPage(std::clamp((_pager->horizontalScrollBar()->value() + w / 2) / w, 0, slideCount - 1));
}

void OnboardingIntroScreen::setCurrentPage(int page) {
    if (page == _currentPage)
        return;
    const int previous = _currentPage;
    _currentPage = page;
    for (int i : {previous, page}) {
        QVariantAnimation *a = _indicatorAnimations[i];
        a->stop();
        a->setStartValue(static_cast<IndicatorBar *>(_indicatorBars[i])->active());
        a->setEndValue(i == page ? 1.0 : 0.0);
        a->start();
    }
    updateControls();
}

void OnboardingIntroScreen::updateControls() {
    const S &s = S::of(this);
    const bool last = _currentPage >= slideCount - 1;
    _mainButton->setText(last ? s.letsGo() : s.next());
    const QVariant kind = last ? QVariant(QStringLiteral("success")) : QVariant();
    if (_mainButton->property("kind") != kind) {
        _mainButton->setProperty("kind", kind);
        _mainButton->style()->unpolish(_mainButton);
        _mainButton->style()->polish(_mainButton);
    }
    _mainButton->setStyleSheet(QStringLiteral("QPushButton { font-size: 16px; font-weight: 700; }"));
    _skipButton->setText(s.skip());
}

void OnboardingIntroScreen::onMainButton() {
    if (_currentPage >= slideCount - 1)
        close(true);
    else
        animateToPage(_currentPage + 1);
}

void OnboardingIntroScreen::onSkip() {
    close(false);
}

void OnboardingIntroScreen::close(bool value) {
    if (_closing)
        return;
    if (auto *navigator = Navigator::maybeOf(this)) {
        _closing = true;
        navigator->pop(value);
    }
}
