#include "ui/app_logo.h"

#include "core/app_paths.h"
#include "ui/orvanta_theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QScreen>

namespace app_logo {

namespace {

const QColor &gold = OrvantaTheme::brandGold;

QString assetPath() {
    return AppPaths::assetsFolder() + QStringLiteral("/logo-app.png");
}

qreal highestRatio() {
    qreal ratio = 1.0;
    for (const QScreen *screen : QGuiApplication::screens())
        ratio = std::max(ratio, screen->devicePixelRatio());
    return ratio;
}

} // namespace

bool isDrawn() {
    return QPixmap(assetPath()).isNull();
}

void paintMark(QPainter &p, const QRectF &box) {
    const qreal r = std::min(box.width(), box.height()) / 2;
    const QPointF c = box.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(OrvantaTheme::primary, r * 0.16, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(c, r * 0.72, r * 0.72);
    p.setPen(QPen(gold, r * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({c + QPointF(-r * 0.42, r * 0.22), c + QPointF(-r * 0.1, -r * 0.08),
                              c + QPointF(r * 0.1, r * 0.1), c + QPointF(r * 0.44, -r * 0.3)}));
    p.restore();
}

QPixmap pixmap(int size, qreal devicePixelRatio) {
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : highestRatio();
    const QString key = QStringLiteral("orvanta-logo:%1:%2").arg(size).arg(ratio);
    QPixmap out;
    if (QPixmapCache::find(key, &out))
        return out;
    const QPixmap asset(assetPath());
    if (!asset.isNull()) {
        out = asset.scaled(QSize(size, size) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        out.setDevicePixelRatio(ratio);
    } else {
        out = QPixmap(QSize(size, size) * ratio);
        out.setDevicePixelRatio(ratio);
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(0.5, 0.5, size - 1.0, size - 1.0);
        QLinearGradient fill(tile.topLeft(), tile.bottomRight());
        fill.setColorAt(0, OrvantaTheme::deskRaised);
        fill.setColorAt(1, OrvantaTheme::shellBackground);
        QColor edge = OrvantaTheme::primary;
        edge.setAlphaF(0.45f);
        p.setPen(QPen(edge, std::max(1.0, size / 48.0)));
        p.setBrush(fill);
        p.drawRoundedRect(tile, size * 0.24, size * 0.24);
        const qreal inset = size * 0.14;
        paintMark(p, tile.adjusted(inset, inset, -inset, -inset));
    }
    QPixmapCache::insert(key, out);
    return out;
}

} // namespace app_logo
