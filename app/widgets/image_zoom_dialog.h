#pragma once

#include <QDialog>
#include <QImage>
#include <QPointF>

#include "widgets/zoom_geometry.h"

class QWidget;

// A picture over the whole window on a black scrim: it starts fitted inside the window and zooms
// with the wheel (or +/-) up to three times the size that covers it, and pans by dragging. A click
// without a drag, a vertical swipe while not zoomed, or Escape closes it.
class ImageZoomDialog final : public QDialog {
    Q_OBJECT
public:
    ImageZoomDialog(const QImage &image, qreal scrimOpacity, QWidget *context);

    // Opens it over the context's window; it deletes itself when closed.
    static ImageZoomDialog *open(const QImage &image, qreal scrimOpacity, QWidget *context);

    qreal scale() const { return _zoom.scale; }
    qreal fitScale() const;
    qreal maxScale() const;
    void zoomBy(qreal factor, QPointF anchor);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncView();

    QImage _image;
    qreal _scrim;
    ZoomGeometry _zoom;
    QPointF _pressAt;
    QPointF _lastAt;
    bool _dragged = false;
    bool _pressed = false;
};
