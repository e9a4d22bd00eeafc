#include "features/chat/doodle_grid.h"

#include "ui/orvanta_theme.h"

#include <QLinearGradient>
#include <QPainter>

#include <numbers>
#include <random>

QImage doodle_grid::paint(QSize size, int shapeCount, const DrawShape &draw) {
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QColor strokeColour = OrvantaTheme::chatDoodle;
    strokeColour.setAlphaF(0.4);
    QColor fillColour = OrvantaTheme::chatDoodle;
    fillColour.setAlphaF(0.2);
    const QPen stroke(strokeColour, 0.6);
    const QBrush fill(fillColour);

    std::mt19937 random(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> shapes(0, shapeCount - 1);
    for (int x = 0; x < size.width() + 70; x += 70) {
        for (int y = 0; y < size.height() + 70; y += 70) {
            const double jitterX = (unit(random) - 0.5) * 15;
            const double jitterY = (unit(random) - 0.5) * 15;
            const int shape = shapes(random);
            const double s = 10 + unit(random) * 5;
            const double rotation = unit(random) * 0.4 - 0.2;
            p.save();
            p.translate(x + jitterX, y + jitterY);
            p.rotate(rotation * 180 / std::numbers::pi);
            draw(p, shape, s, stroke, fill);
            p.restore();
        }
    }
    p.end();
    return image;
}

DoodleBackground::DoodleBackground(Pattern pattern, QWidget *parent) : QWidget(parent), _pattern(pattern) {}

void DoodleBackground::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, OrvantaTheme::chatRoomTop);
    gradient.setColorAt(1, OrvantaTheme::chatRoomBottom);
    p.fillRect(rect(), gradient);
    p.drawImage(0, 0, _pattern(size()));
}
