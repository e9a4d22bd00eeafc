#pragma once

#include <QColor>
#include <QPixmap>

class QPainter;
class QRectF;

// The rounded line symbols of the main screen, the onboarding slides and the tour, painted so that
// no icon font is needed.
namespace shell_icons {

enum class Glyph {
    Dashboard,
    RisingChart,
    Analytics,
    GraduationCap,
    Group,
    Book,
    Waterfall,
    AdminShield,
    Person,
    ChevronLeft,
    ChevronRight,
    Candlestick,
    Trophy,
    Rocket,
    Bolt,
    Check,
};

void paint(QPainter &painter, Glyph glyph, const QRectF &box, const QColor &colour);
QPixmap pixmap(Glyph glyph, const QColor &colour, int size, qreal devicePixelRatio = 2.0);

} // namespace shell_icons
