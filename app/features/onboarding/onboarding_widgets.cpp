#include "features/onboarding/onboarding_widgets.h"

#include "ui/icons.h"

#include <QPainter>

namespace onboarding_widgets {

GradientTitle::GradientTitle(const QString &text, int pixelSize, QColor from, QColor to, QWidget *parent)
    : QWidget(parent), _text(text), _from(std::move(from)), _to(std::move(to)) {
    _font = font();
    _font.setPixelSize(pixelSize);
    _font.setWeight(QFont::ExtraBold);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int GradientTitle::heightForWidth(int width) const {
    const QFontMetrics fm(_font);
    return fm.boundingRect(QRect(0, 0, std::max(1, width), 10000), Qt::AlignHCenter | Qt::TextWordWrap, _text)
               .height() +
           4;
}

QSize GradientTitle::sizeHint() const {
    const QFontMetrics fm(_font);
    const QRect r = fm.boundingRect(QRect(0, 0, 520, 10000), Qt::AlignHCenter | Qt::TextWordWrap, _text);
    return QSize(r.width(), r.height() + 4);
}

void GradientTitle::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(_font);
    const QRect box = QFontMetrics(_font).boundingRect(rect(), Qt::AlignCenter | Qt::TextWordWrap, _text);
    QLinearGradient g(box.left(), 0, box.right(), 0);
    g.setColorAt(0, _from);
    g.setColorAt(1, _to);
    p.setPen(QPen(QBrush(g), 1));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, _text);
}

GlyphDisc::GlyphDisc(const QString &icon, int diameter, Look look, QWidget *parent)
    : QWidget(parent), _icon(icon), _diameter(diameter), _look(std::move(look)) {
    // Room for the glow around the disc.
    setFixedSize(diameter + 48, diameter + 48);
}

GlyphDisc::GlyphDisc(const QPixmap &image, int side, Look look, QWidget *parent)
    : QWidget(parent), _image(image), _diameter(side), _look(std::move(look)) {
    _look.rounded = true;
    setFixedSize(side + 48, side + 48);
}

void GlyphDisc::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc((width() - _diameter) / 2.0, (height() - _diameter) / 2.0, _diameter, _diameter);
    const double radius = _look.rounded ? 32.0 * _diameter / 140.0 : _diameter / 2.0;
    // Glow: a soft halo of the first colour.
    QColor glow = _look.glow;
    for (int i = 6; i >= 1; --i) {
        glow.setAlphaF(float(_look.glowOpacity / 6.0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        const double spread = i * 4.0;
        p.drawRoundedRect(disc.adjusted(-spread, -spread + 4, spread, spread + 4), radius + spread, radius + spread);
    }
    if (!_image.isNull()) {
        // The image fills the rounded shape: a texture brush keeps its edge smooth.
        const qreal ratio = _image.devicePixelRatio();
        QPixmap scaled = _image.scaled((disc.size() * ratio).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(1);
        QBrush texture(scaled);
        texture.setTransform(QTransform::fromTranslate(disc.left(), disc.top()).scale(1 / ratio, 1 / ratio));
        p.setPen(Qt::NoPen);
        p.setBrush(texture);
        p.drawRoundedRect(disc, radius, radius);
    } else {
        QLinearGradient g(disc.topLeft(), disc.bottomRight());
        g.setColorAt(0, _look.from);
        g.setColorAt(1, _look.to);
        p.setPen(_look.border.alpha() > 0 ? QPen(_look.border, 2) : QPen(Qt::NoPen));
        p.setBrush(g);
        p.drawRoundedRect(disc, radius, radius);
        const double gs = _look.glyphSize;
        Icons::paint(p, _icon, QRectF(disc.center().x() - gs / 2, disc.center().y() - gs / 2, gs, gs),
                     _look.glyphColour);
    }
}

QLabel *paragraph(const QString &text, int pixelSize, const QColor &colour, double lineHeight, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setText(QStringLiteral("<div style=\"line-height:%1%;\">%2</div>")
                       .arg(int(lineHeight * 100))
                       .arg(text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
    label->setStyleSheet(QStringLiteral("color: rgba(%1,%2,%3,%4); font-size: %5px; background: transparent;")
                             .arg(colour.red())
                             .arg(colour.green())
                             .arg(colour.blue())
                             .arg(colour.alphaF())
                             .arg(pixelSize));
    return label;
}

} // namespace onboarding_widgets
