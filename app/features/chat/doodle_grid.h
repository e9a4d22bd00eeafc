#pragma once

#include <QBrush>
#include <QImage>
#include <QPen>
#include <QSize>
#include <QWidget>

#include <functional>

class QPainter;

// The doodled backgrounds of the message lists: one shape per 70-px cell, jittered, sized and
// turned by a generator seeded with 42, so the same size always gives the same picture. Each
// background brings its own shapes.
namespace doodle_grid {

// Draws shape `shape` (below `shapeCount`) of size `size` centred on the origin.
using DrawShape = std::function<void(QPainter &p, int shape, double size, const QPen &stroke, const QBrush &fill)>;

QImage paint(QSize size, int shapeCount, const DrawShape &draw);

} // namespace doodle_grid

// A message list's backdrop: the rooms' dark vertical gradient under a doodle pattern.
class DoodleBackground final : public QWidget {
public:
    using Pattern = QImage (*)(QSize size);
    DoodleBackground(Pattern pattern, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Pattern _pattern;
};
