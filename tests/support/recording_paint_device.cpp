#include "recording_paint_device.h"

#include <QCoreApplication>
#include <QDir>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygonF>
#include <QTextItem>

namespace testing_support {

class RecordingPaintEngine final : public QPaintEngine {
public:
    explicit RecordingPaintEngine(RecordingPaintDevice *device) : QPaintEngine(AllFeatures), _device(device) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    void updateState(const QPaintEngineState &) override {}

    void drawRects(const QRectF *rects, int count) override {
        for (int i = 0; i < count; ++i) {
            const QRectF rect = transform().mapRect(rects[i]);
            if (brush().style() != Qt::NoBrush)
                add({.kind = PaintOp::Kind::Fill, .rect = rect, .colour = brush().color()});
            if (pen().style() != Qt::NoPen)
                add({.kind = PaintOp::Kind::Stroke, .rect = rect, .colour = pen().color(), .penWidth = pen().widthF()});
        }
    }
    void drawRects(const QRect *rects, int count) override {
        for (int i = 0; i < count; ++i) {
            const QRectF rect(rects[i]);
            drawRects(&rect, 1);
        }
    }
    void drawLines(const QLineF *lines, int count) override {
        for (int i = 0; i < count; ++i)
            add({.kind = PaintOp::Kind::Line,
                 .line = transform().map(lines[i]),
                 .colour = pen().color(),
                 .penWidth = pen().widthF()});
    }
    void drawLines(const QLine *lines, int count) override {
        for (int i = 0; i < count; ++i) {
            const QLineF line(lines[i]);
            drawLines(&line, 1);
        }
    }
    void drawPath(const QPainterPath &path) override {
        const QPainterPath mapped = transform().map(path);
        const bool filled = brush().style() != Qt::NoBrush;
        add({.kind = PaintOp::Kind::Path,
             .rect = mapped.boundingRect(),
             .path = mapped,
             .colour = filled ? brush().color() : pen().color(),
             .penWidth = pen().widthF(),
             .filled = filled});
    }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        if (mode == PolylineMode)
            drawPathAsStroke(path);
        else
            drawPath(path);
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override {
        const QPointF at = transform().map(p);
        add({.kind = PaintOp::Kind::Text,
             .rect = QRectF(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent()),
             .text = item.text(),
             .colour = pen().color(),
             .font = item.font()});
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}

private:
    QTransform transform() const { return painter()->combinedTransform(); }
    void drawPathAsStroke(const QPainterPath &path) {
        add({.kind = PaintOp::Kind::Path,
             .rect = transform().map(path).boundingRect(),
             .path = transform().map(path),
             .colour = pen().color(),
             .penWidth = pen().widthF()});
    }
    QPen pen() const { return painter()->pen(); }
    QBrush brush() const { return painter()->brush(); }
    void add(PaintOp op) {
        op.clipped = painter()->hasClipping();
        _device->_ops.append(std::move(op));
    }

    RecordingPaintDevice *_device;
};

RecordingPaintDevice::RecordingPaintDevice(QSize size)
    : _size(size), _engine(std::make_unique<RecordingPaintEngine>(this)) {}

RecordingPaintDevice::~RecordingPaintDevice() = default;

QPaintEngine *RecordingPaintDevice::paintEngine() const {
    return _engine.get();
}

int RecordingPaintDevice::metric(PaintDeviceMetric metric) const {
    switch (metric) {
    case PdmWidth:
        return _size.width();
    case PdmHeight:
        return _size.height();
    case PdmWidthMM:
        return _size.width() * 254 / 960;
    case PdmHeightMM:
        return _size.height() * 254 / 960;
    case PdmNumColors:
        return 0x7fffffff;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return 96;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
    default:
        return QPaintDevice::metric(metric);
    }
}

QList<PaintOp> RecordingPaintDevice::ofKind(PaintOp::Kind kind) const {
    QList<PaintOp> found;
    for (const PaintOp &op : _ops)
        if (op.kind == kind)
            found.append(op);
    return found;
}

QList<PaintOp> RecordingPaintDevice::inColour(const QColor &colour) const {
    QList<PaintOp> found;
    for (const PaintOp &op : _ops)
        if (op.colour.rgba() == colour.rgba())
            found.append(op);
    return found;
}

const PaintOp *RecordingPaintDevice::findText(const QString &text) const {
    for (const PaintOp &op : _ops)
        if (op.kind == PaintOp::Kind::Text && op.text == text)
            return &op;
    return nullptr;
}

QString saveImage(const QImage &image, const QString &name) {
    QString dir = qEnvironmentVariable("ORVANTA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + u'/' + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

} // namespace testing_support
