#pragma once

#include <QPixmap>

class QPainter;
class QRectF;

// The one logo of the application: the asset "logo-app.png" when it ships, else our mark (a cyan
// ring crossed by a gold rising stroke) on a dark rounded tile. The splash draws the bare mark.
namespace app_logo {

// The logo `size` logical pixels square; a ratio of 0 takes the highest ratio of the screens.
QPixmap pixmap(int size, qreal devicePixelRatio = 0);
// Whether the asset is missing, so that the drawn tile stands in.
bool isDrawn();
// The mark alone, centred in `box` and as large as its smaller side.
void paintMark(QPainter &painter, const QRectF &box);

} // namespace app_logo
