#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPainter;

// A soft glow round a rounded rectangle, as a blurred shadow with no offset: `blur` is the blur
// radius (the Gaussian's sigma is blur × 0.577 + 0.5) and `spread` grows the shape first. Blurred
// images are kept, so a glow of one size and look is blurred once.
struct GlowLook {
    QColor colour;
    qreal blur = 0;
    qreal spread = 0;

    bool isVisible() const { return colour.isValid() && colour.alpha() > 0; }
    // How far past the shape the glow reaches.
    qreal extent() const;
};

namespace painted_glow {
void paint(QPainter &painter, const QRectF &shape, qreal radius, const GlowLook &look);
// Blurs an 8-bit alpha mask in place by a Gaussian of `sigma` device pixels (three box passes).
void blurMask(QImage &mask, qreal sigma);
// A Gaussian blur of the whole image with that sigma (in logical pixels).
QImage blurred(const QImage &image, qreal sigma);
} // namespace painted_glow

// Paints the glow of a widget from underneath it: a sibling one step below the widget in its
// parent, as large as the glow, so the glow spills over the space round the widget without
// taking any room in the layout. It follows the widget's place, visibility and parent, and
// ignores the mouse; it goes with the widget. `shape` gives the glowing rectangle in the widget's coordinates (the
// whole widget when none).
class GlowUnderlay final : public QWidget {
    Q_OBJECT
public:
    using Shape = std::function<QRectF()>;

    GlowUnderlay(QWidget *target, qreal radius, Shape shape = {});
    ~GlowUnderlay() override;

    void setLook(const GlowLook &look);
    const GlowLook &look() const { return _look; }
    // Call when the shape changed without the widget moving or resizing.
    void follow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF shapeInTarget() const;

    QPointer<QWidget> _target;
    qreal _radius;
    Shape _shape;
    GlowLook _look;
};
