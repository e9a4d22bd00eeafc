#pragma once

#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <array>

class QLabel;

// One arc of the dial. `start` and `sweep` are radians as seen on screen: x to the right, y
// downward, positive turning clockwise. QPainter counts counter-clockwise in sixteenths of a
// degree; `qtStart` and `qtSpan` are the same arc in its terms.
struct GaugeArc {
    qreal start = 0;
    qreal sweep = 0;
    int qtStart = 0;
    int qtSpan = 0;

    // The arc from fraction `from` to fraction `to` of the dial (0 at the left, 1 at the right).
    static GaugeArc ofFractions(qreal from, qreal to);
};

// Everything the dial paints, for a box of W × H: the pivot in the middle of the bottom edge,
// the radius 0.4 W, the five background fifths, the lit part of the fifth holding the value, the
// five ticks at 0, 25, 50, 75 and 100, and the needle.
struct GaugeGeometry {
    int value = 0; // clamped to 0-100
    QPointF pivot;
    qreal radius = 0;
    QRectF arcBox; // the square of side 2R round the pivot that the arcs are drawn on
    std::array<GaugeArc, 5> backgroundArcs;
    GaugeArc activeArc;
    std::array<QLineF, 5> ticks;
    qreal needleAngle = 0; // radians, as the arcs
    QPolygonF needle;      // the tip, then the two corners of the base

    QPointF needleTip() const { return needle.value(0); }
};

// The angle of a value on the dial: 0 points left, 50 up, 100 right.
qreal gaugeAngle(qreal value);
GaugeGeometry gaugeGeometry(const QSizeF &box, int value);

// The half-circle dial of the fear-and-greed index, with the value (clamped to 0-100) under it
// and the band's label in capitals; a skeleton while loading. `size` is the dial's width.
class SentimentGauge final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal dialHeightRatio = 0.6; // 280 × 168

    SentimentGauge(int value, int size, bool loading, QWidget *parent = nullptr);

    int value() const { return _value; }
    bool isLoading() const { return _loading; }
    QString labelText() const;
    QWidget *dial() const { return _dial; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void _buildSkeleton();
    void buildReading();
    void relabel();

    int _value;
    int _size;
    bool _loading;
    QWidget *_dial = nullptr;
    QLabel *_label = nullptr;
};
