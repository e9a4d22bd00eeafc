#include "ui/neo_card.h"

#include "ui/orvanta_theme.h"
#include "widgets/skeleton_loader.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int radius = 16;

// Three grey bars in place of the content.
class NeoCardSkeleton final : public QWidget {
public:
    explicit NeoCardSkeleton(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("neo_card_skeleton"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        layout->addWidget(new SkeletonLoader(120, 20, this));
        layout->addWidget(new SkeletonLoader(0, 16, this));
        layout->addWidget(new SkeletonLoader(200, 16, this));
    }
};

} // namespace

QColor neoAccentColor(NeoAccent accent) {
    switch (accent) {
    case NeoAccent::orange:
        return OrvantaTheme::signalOrange;
    case NeoAccent::red:
        return OrvantaTheme::signalRed;
    case NeoAccent::green:
        return OrvantaTheme::signalGreen;
    case NeoAccent::yellow:
        return OrvantaTheme::tertiary;
    case NeoAccent::none:
        break;
    }
    return {};
}

NeoCard::NeoCard(QWidget *child, NeoAccent accent, bool skeleton, QWidget *parent)
    : QFrame(parent), _accent(accent), _skeleton(skeleton) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    if (skeleton) {
        layout->addWidget(new NeoCardSkeleton(this));
        if (child)
            child->deleteLater(); // the skeleton ignores its child
    } else if (child) {
        layout->addWidget(child);
    }
    auto *shadow = new QGraphicsDropShadowEffect(this);
    const QColor accentColor = neoAccentColor(accent);
    if (accentColor.isValid()) {
        QColor glow = accentColor;
        glow.setAlphaF(0.25f);
        shadow->setColor(glow);
        shadow->setBlurRadius(24);
        shadow->setOffset(0, 0);
    } else {
        shadow->setColor(OrvantaTheme::withAlpha(OrvantaTheme::shade, 120));
        shadow->setBlurRadius(16);
        shadow->setOffset(0, 4);
    }
    setGraphicsEffect(shadow);
}

QColor NeoCard::borderColor() const {
    QColor c = neoAccentColor(_accent);
    if (!c.isValid())
        return OrvantaTheme::disabledFill;
    c.setAlphaF(0.3f);
    return c;
}

void NeoCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(borderColor(), 1));
    p.setBrush(OrvantaTheme::cardDeep);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

NeoSectionHeader::NeoSectionHeader(const QString &title, QWidget *parent) : QFrame(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 20);
    auto *label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("neo_section_title"));
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: #D6D6D6; font-size: 18px; font-weight: 600;"));
    layout->addWidget(label);
}

QString NeoSectionHeader::title() const {
    return findChild<QLabel *>(QStringLiteral("neo_section_title"))->text();
}
