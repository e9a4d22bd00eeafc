#include "toolkit/blurred_window_overlay.h"

#include "toolkit/overlays.h"

#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int fadeSteps = 10;

} // namespace

BlurredWindowOverlay::BlurredWindowOverlay(QWidget *context) : BlurredWindowOverlay(context, Options()) {}

BlurredWindowOverlay::BlurredWindowOverlay(QWidget *context, Options options)
    : QWidget(context ? context->window() : nullptr), _options(options) {
    QWidget *window = parentWidget();
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    if (window) {
        // Taken before the layer shows, so the layer is not in its own image.
        _snapshot = window->grab().toImage();
        window->installEventFilter(this);
        setGeometry(window->rect());
    }
    _steps.resize(fadeSteps + 1);
    raise();
    if (window)
        holdWindowInput(this, [this] { Q_EMIT dismissRequested(); });
}

bool BlurredWindowOverlay::focusNextPrevChild(bool next) {
    return moveFocusWithin(this, next);
}

void BlurredWindowOverlay::setFade(qreal fade) {
    _fade = std::clamp(fade, 0.0, 1.0);
    update();
}

QImage BlurredWindowOverlay::blurred(const QImage &image, qreal sigma) {
    if (image.isNull() || sigma < 0.5)
        return image;
    // Blurred at half size: a blur this wide hides the scaling, and it costs a quarter.
    const QSize full = image.size();
    QImage small = image.scaled(std::max(1, full.width() / 2), std::max(1, full.height() / 2), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
    small.setDevicePixelRatio(1);
    QGraphicsScene scene;
    QGraphicsPixmapItem *item = scene.addPixmap(QPixmap::fromImage(small));
    auto *blur = new QGraphicsBlurEffect;
    // Qt's radius for a Gaussian sigma, at half size.
    blur->setBlurRadius(std::max(1.0, (sigma / 2 - 0.5) / 0.57735));
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    QImage out(small.size(), QImage::Format_ARGB32_Premultiplied);
    // The unblurred image underneath keeps the edges from fading into transparency.
    {
        QPainter p(&out);
        p.drawImage(0, 0, small);
        scene.render(&p, QRectF(QPointF(0, 0), small.size()), QRectF(QPointF(0, 0), small.size()));
    }
    QImage result = out.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

const QImage &BlurredWindowOverlay::blurredAt(int step) {
    QImage &image = _steps[step];
    if (image.isNull())
        image = blurred(_snapshot, _options.sigma * step / fadeSteps);
    return image;
}

void BlurredWindowOverlay::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!_snapshot.isNull())
        p.drawImage(rect(), blurredAt(qRound(_fade * fadeSteps)));
    p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * _options.dim * _fade)));
    paintOverBackdrop(p);
}

void BlurredWindowOverlay::mousePressEvent(QMouseEvent *event) {
    event->accept();
    Q_EMIT dismissRequested();
}

void BlurredWindowOverlay::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape)
        Q_EMIT dismissRequested();
    // Keys the layer leaves unused stop here, short of the screen behind it.
    event->accept();
}

bool BlurredWindowOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}
