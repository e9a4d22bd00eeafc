#pragma once

#include <QDialog>
#include <QImage>
#include <QPointF>

#include "widgets/zoom_geometry.h"

class QPushButton;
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

    // A white cross on a dark circle, `top` below the top edge and `right` in from the right.
    QPushButton *addCloseButton(int top = 40, int right = 20);
    // A faint mark over the picture's middle, scaled with it (a room's brand over its pictures).
    void setWatermark(const QImage &mark, qreal opacity);
    QPushButton *closeButton() const { return _close; }
    bool hasWatermark() const { return !_mark.isNull(); }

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
    QPushButton *_close = nullptr;
    int _closeTop = 0;
    int _closeRight = 0;
    QImage _mark;
    qreal _markOpacity = 0;
};
