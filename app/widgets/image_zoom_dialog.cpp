#include "widgets/image_zoom_dialog.h"

#include "ui/orvanta_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal dragThreshold = 6;
constexpr qreal swipeToClose = 120;

} // namespace

ImageZoomDialog::ImageZoomDialog(const QImage &image, qreal scrimOpacity, QWidget *context)
    : QDialog(context ? context->window() : nullptr, Qt::FramelessWindowHint | Qt::Dialog)
    , _image(image)
    , _scrim(scrimOpacity) {
    setObjectName(QStringLiteral("image_zoom_dialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    if (QWidget *window = context ? context->window() : nullptr)
        setGeometry(window->geometry());
    else
        resize(1024, 768);
    _scale = fitScale();
}

ImageZoomDialog *ImageZoomDialog::open(const QImage &image, qreal scrimOpacity, QWidget *context) {
    auto *dialog = new ImageZoomDialog(image, scrimOpacity, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

qreal ImageZoomDialog::fitScale() const {
    if (_image.isNull() || width() <= 0 || height() <= 0)
        return 1;
    return std::min(qreal(width()) / _image.width(), qreal(height()) / _image.height());
}

qreal ImageZoomDialog::maxScale() const {
    if (_image.isNull())
        return 1;
    const qreal cover = std::max(qreal(width()) / _image.width(), qreal(height()) / _image.height());
    return cover * 3;
}

void ImageZoomDialog::zoomBy(qreal factor, QPointF anchor) {
    const qreal next = std::clamp(_scale * factor, fitScale(), maxScale());
    const QPointF centre = QPointF(width(), height()) / 2 + _offset;
    // The point under the anchor stays under it.
    _offset += (anchor - centre) * (1 - next / _scale);
    _scale = next;
    clampOffset();
    update();
}

void ImageZoomDialog::clampOffset() {
    const QSizeF shown = QSizeF(_image.size()) * _scale;
    const qreal slackX = std::max<qreal>(0, (shown.width() - width()) / 2);
    const qreal slackY = std::max<qreal>(0, (shown.height() - height()) / 2);
    _offset.setX(std::clamp(_offset.x(), -slackX, slackX));
    _offset.setY(std::clamp(_offset.y(), -slackY, slackY));
}

void ImageZoomDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), OrvantaTheme::withAlpha(OrvantaTheme::shade, int(_scrim * 255)));
    if (_image.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF shown = QSizeF(_image.size()) * _scale;
    const QPointF centre = QPointF(width(), height()) / 2 + _offset;
    p.drawImage(QRectF(centre - QPointF(shown.width(), shown.height()) / 2, shown), _image);
}

void ImageZoomDialog::wheelEvent(QWheelEvent *event) {
    const qreal steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomBy(std::pow(1.25, steps), event->position());
    event->accept();
}

void ImageZoomDialog::mousePressEvent(QMouseEvent *event) {
    _pressed = true;
    _dragged = false;
    _pressAt = _lastAt = event->position();
}

void ImageZoomDialog::mouseMoveEvent(QMouseEvent *event) {
    if (!_pressed)
        return;
    if ((event->position() - _pressAt).manhattanLength() > dragThreshold)
        _dragged = true;
    if (_scale > fitScale() + 1e-6) {
        _offset += event->position() - _lastAt;
        clampOffset();
        update();
    }
    _lastAt = event->position();
}

void ImageZoomDialog::mouseReleaseEvent(QMouseEvent *event) {
    if (!_pressed)
        return;
    _pressed = false;
    const QPointF moved = event->position() - _pressAt;
    const bool swipe = _scale <= fitScale() + 1e-6 && std::abs(moved.y()) > swipeToClose &&
                       std::abs(moved.y()) > 2 * std::abs(moved.x());
    if (!_dragged || swipe)
        close();
}

void ImageZoomDialog::keyPressEvent(QKeyEvent *event) {
    const QPointF centre = QPointF(width(), height()) / 2;
    if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal)
        zoomBy(1.25, centre);
    else if (event->key() == Qt::Key_Minus)
        zoomBy(0.8, centre);
    else
        QDialog::keyPressEvent(event); // Escape closes
}

void ImageZoomDialog::resizeEvent(QResizeEvent *) {
    _scale = std::clamp(_scale, fitScale(), maxScale());
    clampOffset();
}
