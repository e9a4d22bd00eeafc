#include "screens/animated_splash_screen.h"

#include "core/app_paths.h"
#include "core/log.h"
#include "ui/app_logo.h"
#include "ui/orvanta_theme.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QEasingCurve>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QTimer>
#include <QVariantAnimation>

namespace {

const QColor &gold = OrvantaTheme::brandGold;
// How often a held splash looks whether it has been released.
constexpr int holdCheckMs = 40;
const QColor &cyan = OrvantaTheme::primary;

QVariantAnimation *makeAnimation(QObject *parent, int ms, QEasingCurve curve, bool pingPong) {
    auto *a = new QVariantAnimation(parent);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(ms);
    a->setEasingCurve(curve);
    if (pingPong) {
        // Back and forth without end: 0 -> 1 -> 0 as one loop of twice the length.
        a->setDuration(ms * 2);
        a->setKeyValueAt(0.5, 1.0);
        a->setEndValue(0.0);
        a->setLoopCount(-1);
    }
    return a;
}

} // namespace

AnimatedSplashScreen::AnimatedSplashScreen(std::function<void()> onAnimationComplete, QWidget *parent)
    : QWidget(parent)
    , _onAnimationComplete(std::move(onAnimationComplete))
    , _logo(makeAnimation(this, 1200, QEasingCurve::OutCubic, false))
    , _glow(makeAnimation(this, 2200, QEasingCurve::InOutCubic, true))
    , _typewriter(makeAnimation(this, 600, QEasingCurve::Linear, true))
    , _fadeOut(makeAnimation(this, fadeOutMs, QEasingCurve::InOutCubic, false))
    , _logoImage(AppPaths::assetsFolder() + QStringLiteral("/logo-app.png")) {
    setObjectName(QStringLiteral("animated_splash"));
    for (QVariantAnimation *a : {_logo, _glow, _fadeOut})
        connect(a, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(_typewriter, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _cursorShown = v.toDouble() > 0.5;
        update();
    });
    // Starts once the splash is on screen, on the next turn of the loop.
    QTimer::singleShot(0, this, [this] { run(); });
}

AnimatedSplashScreen::~AnimatedSplashScreen() = default;

namespace {
QPointer<AnimatedSplashScreen> &earlySplash() {
    static QPointer<AnimatedSplashScreen> splash;
    return splash;
}
} // namespace

AnimatedSplashScreen *AnimatedSplashScreen::startEarly() {
    if (!earlySplash())
        earlySplash() = new AnimatedSplashScreen({});
    return earlySplash();
}

AnimatedSplashScreen *AnimatedSplashScreen::adopt(std::function<void()> onAnimationComplete, QWidget *parent) {
    AnimatedSplashScreen *splash = earlySplash();
    earlySplash().clear();
    if (!splash)
        return new AnimatedSplashScreen(std::move(onAnimationComplete), parent);
    splash->_onAnimationComplete = std::move(onAnimationComplete);
    splash->setParent(parent);
    // Not hidden: it goes on as soon as its new parent is on screen.
    splash->show();
    return splash;
}

double AnimatedSplashScreen::opacity() const {
    return _fadeOut->state() == QAbstractAnimation::Stopped && _fadeOut->currentTime() == 0
               ? 1.0
               : 1.0 - _fadeOut->currentValue().toDouble();
}

QCoro::Task<> AnimatedSplashScreen::run() {
    QPointer<AnimatedSplashScreen> self(this);
    // Shown, or about to be: a splash handed to the root route is off screen for a turn of the
    // loop while its new parent is put up; one hidden or gone stops.
    const auto shown = [&self] {
        return self && (self->isVisible() || !self->isHidden());
    };
    Log::print(QStringLiteral("🎬 [SPLASH] Starting animation..."));
    _logo->start();
    Log::print(QStringLiteral("🎬 [SPLASH] Logo appearing"));
    co_await QCoro::sleepFor(std::chrono::milliseconds(400));
    if (!shown())
        co_return;
    _glow->start();
    Log::print(QStringLiteral("🎬 [SPLASH] Glow pulsing"));
    co_await QCoro::sleepFor(std::chrono::milliseconds(600));
    if (!shown())
        co_return;
    Log::print(QStringLiteral("🎬 [SPLASH] Typewriter starting"));
    _typewriter->start();
    for (qsizetype i = 0; i < title.size(); ++i) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(70));
        if (!shown())
            co_return;
        ++_visibleCharacters;
        update();
    }
    Log::print(QStringLiteral("🎬 [SPLASH] Text complete"));
    _typewriter->stop();
    _cursorShown = false;
    update();
    co_await QCoro::sleepFor(std::chrono::milliseconds(1000));
    if (!shown())
        co_return;
    if (_held) {
        _holding = true;
        Q_EMIT holding();
        while (self && self->_held) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(holdCheckMs));
            if (!shown())
                co_return;
        }
        _holding = false;
    }
    Log::print(QStringLiteral("🎬 [SPLASH] Fading out..."));
    _glow->stop();
    _fadeOut->start();
    co_await qCoro(_fadeOut, &QVariantAnimation::finished);
    if (!shown())
        co_return;
    Log::print(QStringLiteral("✅ [SPLASH] Animation complete - ready to navigate"));
    if (_onAnimationComplete)
        _onAnimationComplete();
}

void AnimatedSplashScreen::paintLogo(QPainter &p, const QRectF &box, double glow) {
    const QPointF c = box.center();
    const double r = box.width() / 2;
    // Gold and cyan glows follow the pulse.
    for (const auto &[colour, scale] : {std::pair{gold, 1.45}, std::pair{cyan, 1.2}}) {
        QRadialGradient g(c, r * scale);
        QColor inner = colour;
        inner.setAlphaF(float(0.35 * (0.2 + 0.8 * glow)));
        QColor outer = colour;
        outer.setAlpha(0);
        g.setColorAt(0.4, inner);
        g.setColorAt(1.0, outer);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, r * scale, r * scale);
    }
    if (!_logoImage.isNull()) {
        p.drawImage(box, _logoImage);
        return;
    }
    app_logo::paintMark(p, box);
}

void AnimatedSplashScreen::paintEvent(QPaintEvent *) {
    if (!_painted) {
        _painted = true;
        // After this frame is drawn.
        QTimer::singleShot(0, this, &AnimatedSplashScreen::firstFramePainted);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), OrvantaTheme::screenBackground);
    p.setOpacity(opacity());

    const double logoT = _logo->currentValue().toDouble();
    const double logoOpacity = std::min(
        1.0, QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::min(1.0, _logo->currentTime() / 600.0)));
    const double scale =
        0.7 + 0.3 * QEasingCurve(QEasingCurve::OutBack).valueForProgress(std::min(1.0, _logo->currentTime() / 1200.0));
    Q_UNUSED(logoT);
    const double glow = _glow->state() == QAbstractAnimation::Running ? _glow->currentValue().toDouble() : 0.2;

    const double size = 140 * scale;
    const QRectF logoBox(width() / 2.0 - size / 2, height() / 2.0 - 120 - size / 2, size, size);
    p.save();
    p.setOpacity(opacity() * logoOpacity);
    paintLogo(p, logoBox, glow);
    p.restore();

    // The title row: fully opaque once the logo is in or a character shows.
    const bool logoDone = _logo->state() == QAbstractAnimation::Stopped && _logo->currentTime() > 0;
    p.setOpacity(opacity() * ((logoDone || _visibleCharacters > 0) ? 1.0 : logoOpacity));
    QFont font = p.font();
    font.setPixelSize(44);
    font.setWeight(QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 10);
    p.setFont(font);
    const QString shown = title.left(_visibleCharacters);
    const QFontMetrics metrics(font);
    const int fullWidth = metrics.horizontalAdvance(title);
    const int x = width() / 2 - fullWidth / 2;
    const int baseline = height() / 2 + 40;
    p.setPen(Qt::white);
    p.drawText(x, baseline, shown);
    if (_cursorShown && _visibleCharacters < title.size()) {
        const int cx = x + metrics.horizontalAdvance(shown) + 4;
        p.fillRect(QRect(cx, baseline - metrics.ascent() + 6, 4, metrics.ascent() - 4), gold);
    }
}
