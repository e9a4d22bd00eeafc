#include "features/chat/watermarked_image.h"

#include "core/app_paths.h"
#include "ui/app_logo.h"
#include "ui/orvanta_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

namespace {

// Lies over the picture; the mouse goes through to it.
class WatermarkLayer final : public QWidget {
public:
    explicit WatermarkLayer(QWidget *parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (width() <= 0)
            return;
        const QImage mark = WatermarkedImage::whiteMark(width(), devicePixelRatioF());
        QPainter p(this);
        p.setOpacity(WatermarkedImage::watermarkOpacity);
        const QSizeF shown = QSizeF(mark.size()) / mark.devicePixelRatio();
        p.drawImage(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), mark);
    }
};

} // namespace

QImage WatermarkedImage::whiteMark(int width, qreal ratio) {
    const QImage asset(AppPaths::assetsFolder() + QStringLiteral("/icons/logo-ov.png"));
    QImage mark;
    if (!asset.isNull()) {
        mark = asset.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                   .scaledToWidth(int(width * ratio), Qt::SmoothTransformation);
    } else {
        mark = QImage(QSize(width, width) * ratio, QImage::Format_ARGB32_Premultiplied);
        mark.fill(Qt::transparent);
        QPainter p(&mark);
        p.setRenderHint(QPainter::Antialiasing);
        app_logo::paintMark(p, QRectF(0, 0, mark.width(), mark.height()));
    }
    // The mark's shape filled with white.
    QPainter tint(&mark);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(mark.rect(), Qt::white);
    tint.end();
    mark.setDevicePixelRatio(ratio);
    return mark;
}

WatermarkedImage::WatermarkedImage(const QString &imageUrl, NetworkImage::Fit fit, std::function<void()> onTap,
                                   int borderRadius, bool showWatermark, QWidget *parent)
    : QWidget(parent), _image(new NetworkImage(fit, this)), _radius(borderRadius) {
    _image->setBoxHeight(200);
    NetworkImage::FailureBox box;
    box.height = 200;
    box.icon = QStringLiteral("error");
    box.iconColour = OrvantaTheme::error;
    box.iconSize = 48;
    box.showsRetry = false;
    _image->setFailureBox(box);
    if (onTap)
        connect(_image, &NetworkImage::clicked, this, [onTap] { onTap(); });
    connect(_image, &NetworkImage::stateChanged, this, [this] {
        updateGeometry();
        if (_watermark)
            _watermark->setGeometry(rect());
    });
    if (showWatermark) {
        _watermark = new WatermarkLayer(this);
        _watermark->raise();
    }
    // Clipped to the corner radius.
    if (_radius > 0) {
        setAttribute(Qt::WA_StyledBackground, false);
    }
    _image->setUrl(QUrl(imageUrl));
}

bool WatermarkedImage::hasHeightForWidth() const {
    return true;
}

int WatermarkedImage::heightForWidth(int width) const {
    return _image->heightForWidth(width);
}

QSize WatermarkedImage::sizeHint() const {
    return _image->sizeHint();
}

void WatermarkedImage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _image->setGeometry(rect());
    if (_watermark)
        _watermark->setGeometry(rect());
    if (_radius > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), _radius, _radius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
}
