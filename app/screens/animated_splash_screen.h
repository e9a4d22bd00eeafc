#pragma once

#include <QCoroTask>
#include <QImage>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// The splash: the logo fades and grows in, glows, the title types itself out, then everything
// fades. Calls its callback once at the end, if still shown.
class AnimatedSplashScreen final : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("ORVANTA");

    explicit AnimatedSplashScreen(std::function<void()> onAnimationComplete, QWidget *parent = nullptr);
    ~AnimatedSplashScreen() override;

    // The splash that start-up puts on screen before anything else, so that the window's first
    // frame is the splash; the root route takes it over, animation and all, with adopt().
    static AnimatedSplashScreen *startEarly();
    // The early splash, moved into `parent` and calling `onAnimationComplete`; a new one when
    // there is none.
    static AnimatedSplashScreen *adopt(std::function<void()> onAnimationComplete, QWidget *parent);
    bool hasPainted() const { return _painted; }

    // Held, the splash waits on its last frame (title typed, logo glowing) instead of fading out,
    // until it is released: the window never goes dark while the root route's background work
    // outlasts the animation.
    void holdBeforeFading() { _held = true; }
    void release() { _held = false; }
    bool isHolding() const { return _holding; }

    int visibleCharacters() const { return _visibleCharacters; }
    bool cursorShown() const { return _cursorShown; }
    double opacity() const;

    static constexpr int fadeOutMs = 800;
    // From start to callback.
    static int totalDurationMs() { return 400 + 600 + 70 * int(title.size()) + 1000 + fadeOutMs; }

Q_SIGNALS:
    // Once, after its first frame has been painted.
    void firstFramePainted();
    // It has reached its last frame and waits there to be released.
    void holding();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> run();
    void paintLogo(QPainter &p, const QRectF &box, double glow);

    std::function<void()> _onAnimationComplete;
    QVariantAnimation *_logo;
    QVariantAnimation *_glow;
    QVariantAnimation *_typewriter;
    QVariantAnimation *_fadeOut;
    QImage _logoImage;
    int _visibleCharacters = 0;
    bool _cursorShown = true;
    bool _painted = false;
    bool _held = false;
    bool _holding = false;
};
