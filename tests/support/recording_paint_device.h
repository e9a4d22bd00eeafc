#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPaintDevice>
#include <QPainterPath>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>

namespace testing_support {

// One drawing call as the painter handed it to the engine, in device coordinates.
struct PaintOp {
    enum class Kind { Fill, Stroke, Line, Path, Text };
    Kind kind = Kind::Fill;
    QRectF rect;          // Fill and Stroke: the rectangle; Path and Text: the bounds
    QLineF line;          // Line
    QPainterPath path;    // Path
    QString text;         // Text
    QColor colour;        // the brush of a fill or a filled path, else the pen's colour
    qreal penWidth = 0;   // of strokes, lines, stroked paths
    bool filled = false;  // Path: drawn with a brush
    bool clipped = false; // a clip was on
    QFont font;           // Text
};

// A paint device that draws nothing and lists every fill, stroke, line, path and text with its colour
// and geometry, for the painter tests.
class RecordingPaintDevice final : public QPaintDevice {
public:
    explicit RecordingPaintDevice(QSize size);
    ~RecordingPaintDevice() override;

    QPaintEngine *paintEngine() const override;
    const QList<PaintOp> &ops() const { return _ops; }
    void clear() { _ops.clear(); }

    QList<PaintOp> ofKind(PaintOp::Kind kind) const;
    // The operations drawn in `colour` (alpha included).
    QList<PaintOp> inColour(const QColor &colour) const;
    QList<PaintOp> texts() const { return ofKind(PaintOp::Kind::Text); }
    // The first text equal to `text`, or nullptr.
    const PaintOp *findText(const QString &text) const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    friend class RecordingPaintEngine;
    QSize _size;
    QList<PaintOp> _ops;
    std::unique_ptr<QPaintEngine> _engine;
};

// Saves `image` as a PNG under the build's screenshot folder; answers the path.
QString saveImage(const QImage &image, const QString &name);

} // namespace testing_support
