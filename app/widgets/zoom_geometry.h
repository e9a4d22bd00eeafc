#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where a zoomable picture stands in its view: its scale and the offset of its centre from the
// view's centre. It zooms between fitted inside the view and a multiple of the scale that covers
// the view, keeps the point under the anchor in place and never shows space beyond the picture's
// edges on a side that overflows.
struct ZoomGeometry {
    QSizeF image;
    QSizeF view;
    qreal coverMultiple = 2;
    qreal scale = 1;
    QPointF offset;

    // 1 while the picture or the view has no size.
    qreal fitScale() const;
    qreal maxScale() const;
    void zoomBy(qreal factor, QPointF anchor);
    void panBy(QPointF delta);
    void clampOffset();
    QRectF pictureRect() const;

    // The zoom of a key: + (or =) in, - out, about the view's centre; false for any other key.
    bool zoomByKey(int key);
};
