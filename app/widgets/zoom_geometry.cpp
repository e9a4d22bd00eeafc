#include "widgets/zoom_geometry.h"

#include <Qt>

#include <algorithm>

namespace {

bool empty(const QSizeF &size) {
    return size.width() <= 0 || size.height() <= 0;
}

} // namespace

qreal ZoomGeometry::fitScale() const {
    if (empty(image) || empty(view))
        return 1;
    return std::min(view.width() / image.width(), view.height() / image.height());
}

qreal ZoomGeometry::maxScale() const {
    if (empty(image) || empty(view))
        return 1;
    return coverMultiple * std::max(view.width() / image.width(), view.height() / image.height());
}

void ZoomGeometry::zoomBy(qreal factor, QPointF anchor) {
    const qreal next = std::clamp(scale * factor, fitScale(), std::max(fitScale(), maxScale()));
    const QPointF centre = QPointF(view.width(), view.height()) / 2 + offset;
    // The point under the anchor stays under it.
    offset += (anchor - centre) * (1 - next / scale);
    scale = next;
    clampOffset();
}

void ZoomGeometry::panBy(QPointF delta) {
    offset += delta;
    clampOffset();
}

void ZoomGeometry::clampOffset() {
    const QSizeF shown = image * scale;
    const qreal slackX = std::max<qreal>(0, (shown.width() - view.width()) / 2);
    const qreal slackY = std::max<qreal>(0, (shown.height() - view.height()) / 2);
    offset.setX(std::clamp(offset.x(), -slackX, slackX));
    offset.setY(std::clamp(offset.y(), -slackY, slackY));
}

QRectF ZoomGeometry::pictureRect() const {
    const QSizeF shown = image * scale;
    const QPointF centre = QPointF(view.width(), view.height()) / 2 + offset;
    return QRectF(centre - QPointF(shown.width(), shown.height()) / 2, shown);
}

bool ZoomGeometry::zoomByKey(int key) {
    const QPointF centre = QPointF(view.width(), view.height()) / 2;
    if (key == Qt::Key_Plus || key == Qt::Key_Equal)
        zoomBy(1.25, centre);
    else if (key == Qt::Key_Minus)
        zoomBy(0.8, centre);
    else
        return false;
    return true;
}
