#pragma once

#include "widgets/network_image.h"

#include <QString>
#include <QWidget>

#include <functional>

// A message's image from its address through the shared disk-cached network image: a dark box
// with a spinner while it loads, the same box with a red error icon when it cannot, and on request
// a faint white brand mark over it that lets clicks through.
class WatermarkedImage final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal watermarkOpacity = 0.06;

    WatermarkedImage(const QString &imageUrl, NetworkImage::Fit fit, std::function<void()> onTap = {},
                     int borderRadius = 8, bool showWatermark = false, QWidget *parent = nullptr);

    NetworkImage *image() const { return _image; }
    QWidget *watermark() const { return _watermark; }
    // The brand mark tinted white, `width` wide: the asset "assets/icons/logo-ov.png" when it ships,
    // else the application's drawn mark.
    static QImage whiteMark(int width, qreal devicePixelRatio = 1);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    NetworkImage *_image;
    QWidget *_watermark = nullptr;
    int _radius;
};
