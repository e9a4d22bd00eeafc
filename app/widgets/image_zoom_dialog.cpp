#include "widgets/image_zoom_dialog.h"

#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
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
    _zoom.image = image.size();
    _zoom.coverMultiple = 3;
    setObjectName(QStringLiteral("image_zoom_dialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    if (QWidget *window = context ? context->window() : nullptr)
        setGeometry(window->geometry());
    else
        resize(1024, 768);
    syncView();
    _zoom.scale = fitScale();
}

void ImageZoomDialog::syncView() {
    _zoom.view = size();
}

ImageZoomDialog *ImageZoomDialog::open(const QImage &image, qreal scrimOpacity, QWidget *context) {
    auto *dialog = new ImageZoomDialog(image, scrimOpacity, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

QPushButton *ImageZoomDialog::addCloseButton(int top, int right) {
    if (_close)
        return _close;
    constexpr int size = 40;
    _close = new QPushButton(Icons::icon(QStringLiteral("close"), OrvantaTheme::textPrimary), {}, this);
    _close->setObjectName(QStringLiteral("zoom_close"));
    _close->setFixedSize(size, size);
    _close->setIconSize(QSize(24, 24));
    _close->setCursor(Qt::PointingHandCursor);
    _close->setStyleSheet(
        QStringLiteral("QPushButton#zoom_close { background: %1; border: none; border-radius: %2px; }")
            .arg(OrvantaTheme::rgba(OrvantaTheme::shade, 0.5))
            .arg(size / 2));
    connect(_close, &QPushButton::clicked, this, &QDialog::close);
    _closeTop = top;
    _closeRight = right;
    _close->move(width() - right - size, top);
    _close->show();
    return _close;
}

void ImageZoomDialog::setWatermark(const QImage &mark, qreal opacity) {
    _mark = mark;
    _markOpacity = opacity;
    update();
}

qreal ImageZoomDialog::fitScale() const {
    return _zoom.fitScale();
}

qreal ImageZoomDialog::maxScale() const {
    return _zoom.maxScale();
}

void ImageZoomDialog::zoomBy(qreal factor, QPointF anchor) {
    _zoom.zoomBy(factor, anchor);
    update();
}

void ImageZoomDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), OrvantaTheme::withAlpha(OrvantaTheme::shade, int(_scrim * 255)));
    if (_image.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF picture = _zoom.pictureRect();
    p.drawImage(picture, _image);
    if (!_mark.isNull() && picture.width() > 0) {
        // As on the message: the mark across the picture's width, in its middle.
        const QSizeF shown = QSizeF(_mark.size()).scaled(picture.width(), picture.height(), Qt::KeepAspectRatio);
        p.setOpacity(_markOpacity);
        p.drawImage(QRectF(picture.center() - QPointF(shown.width() / 2, shown.height() / 2), shown), _mark);
        p.setOpacity(1);
    }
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
    if (_zoom.scale > fitScale() + 1e-6) {
        _zoom.panBy(event->position() - _lastAt);
        update();
    }
    _lastAt = event->position();
}

void ImageZoomDialog::mouseReleaseEvent(QMouseEvent *event) {
    if (!_pressed)
        return;
    _pressed = false;
    const QPointF moved = event->position() - _pressAt;
    const bool swipe = _zoom.scale <= fitScale() + 1e-6 && std::abs(moved.y()) > swipeToClose &&
                       std::abs(moved.y()) > 2 * std::abs(moved.x());
    if (!_dragged || swipe)
        close();
}

void ImageZoomDialog::keyPressEvent(QKeyEvent *event) {
    if (_zoom.zoomByKey(event->key()))
        update();
    else
        QDialog::keyPressEvent(event); // Escape closes
}

void ImageZoomDialog::resizeEvent(QResizeEvent *) {
    syncView();
    _zoom.scale = std::clamp(_zoom.scale, fitScale(), std::max(fitScale(), maxScale()));
    _zoom.clampOffset();
    if (_close)
        _close->move(width() - _closeRight - _close->width(), _closeTop);
}
