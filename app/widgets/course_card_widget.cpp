#include "widgets/course_card_widget.h"

#include "l10n/s.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/painted_glow.h"
#include "widgets/clamped_label.h"
#include "widgets/course_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTransform>
#include <QVBoxLayout>
#include <QVariantAnimation>

using course_parts::plainLabel;

namespace {

// Reads the same in both languages.
const QString watchPill = QStringLiteral("OBEJRZYJ ✨");
constexpr qreal radius = 20;
constexpr int bottomGap = 14;

QColor alpha(const QColor &colour, double share) {
    QColor c = colour;
    c.setAlphaF(share);
    return c;
}

} // namespace

CourseCardWidget::CourseCardWidget(const QVariantMap &course, std::function<void()> onTap, const QColor &colour,
                                   QWidget *parent)
    : QWidget(parent), _course(course), _onTap(std::move(onTap)), _colour(colour) {
    setObjectName(QStringLiteral("course_card"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *column = new QVBoxLayout(this);
    column->setSpacing(14);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    auto *icon = plainLabel(course.value(QStringLiteral("icon")).toString(), QStringLiteral("font-size: 28px;"), this);
    icon->setWordWrap(false);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *title =
        plainLabel(course.value(QStringLiteral("title")).toString(),
                   OrvantaTheme::css(QStringLiteral("color: @textPrimary; font-size: 18px; font-weight: 700;")), this);
    title->setObjectName(QStringLiteral("course_title"));
    texts->addWidget(title);
    const QString description = course.value(QStringLiteral("desc")).toString();
    const QString descriptionCss =
        QStringLiteral("color: %1; font-size: 14px;").arg(OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.7));
    _collapsed = new ClampedLabel(2, this);
    _collapsed->setObjectName(QStringLiteral("course_description"));
    _collapsed->setStyleSheet(descriptionCss);
    _collapsed->setFullText(description);
    _collapsed->installEventFilter(this);
    texts->addWidget(_collapsed);
    _full = plainLabel(description, descriptionCss, this);
    _full->setObjectName(QStringLiteral("course_description_full"));
    _full->installEventFilter(this);
    _full->hide();
    texts->addWidget(_full);

    _linkRow = new QWidget(this);
    auto *linkLine = new QHBoxLayout(_linkRow);
    linkLine->setContentsMargins(0, 0, 0, 0);
    linkLine->setSpacing(4);
    _link = plainLabel(QString(),
                       QStringLiteral("color: %1; font-size: 13px; font-weight: 600;").arg(OrvantaTheme::hex(colour)),
                       _linkRow);
    _link->setObjectName(QStringLiteral("more_link"));
    _link->setWordWrap(false);
    _link->installEventFilter(this);
    linkLine->addWidget(_link);
    _arrow = new QLabel(_linkRow);
    _arrow->installEventFilter(this);
    linkLine->addWidget(_arrow);
    linkLine->addStretch(1);
    texts->addWidget(_linkRow);
    _linkRow->setVisible(hasMoreLink());
    row->addLayout(texts, 1);
    column->addLayout(row);

    auto *pill = new QWidget(this);
    pill->setObjectName(QStringLiteral("watch_pill"));
    pill->setAttribute(Qt::WA_StyledBackground);
    pill->setStyleSheet(
        QStringLiteral("QWidget#watch_pill { background: %1; border: 1px solid %2; border-radius: 13px; }")
            .arg(OrvantaTheme::rgba(colour, 0.15), OrvantaTheme::rgba(colour, 0.35)));
    auto *pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(12, 5, 14, 5);
    pillRow->setSpacing(8);
    auto *dot = new QWidget(pill);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(OrvantaTheme::hex(colour)));
    pillRow->addWidget(dot);
    auto *pillText = plainLabel(watchPill,
                                QStringLiteral("color: %1; font-size: 12px; font-weight: 700; background: transparent;"
                                               " border: none;")
                                    .arg(OrvantaTheme::hex(colour)),
                                pill);
    pillText->setWordWrap(false);
    pillRow->addWidget(pillText);
    column->addWidget(pill, 0, Qt::AlignLeft);

    _shadow = new GlowUnderlay(this, radius, [this] { return cardRect(); });
    _shadow->setLook(GlowLook{alpha(colour, 0.15), 20, 0});

    _press = new QVariantAnimation(this);
    _press->setDuration(100);
    _press->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_press, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _scale = v.toDouble();
        applyScale();
    });
    _turn = new QVariantAnimation(this);
    _turn->setDuration(200);
    connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _arrowTurn = v.toDouble();
        QTransform turn;
        turn.rotate(180 * _arrowTurn);
        _arrow->setPixmap(Icons::pixmap(QStringLiteral("keyboard_arrow_down"), 18, _colour)
                              .transformed(turn, Qt::SmoothTransformation));
    });
    _arrow->setPixmap(Icons::pixmap(QStringLiteral("keyboard_arrow_down"), 18, _colour));
    applyScale();
    updateTexts();
}

bool CourseCardWidget::hasMoreLink() const {
    return _course.value(QStringLiteral("desc")).toString().size() > linkAfterCharacters;
}

QWidget *CourseCardWidget::description() const {
    return _expanded ? static_cast<QWidget *>(_full) : _collapsed;
}

QRectF CourseCardWidget::cardRect() const {
    const QRectF whole(0, 0, width(), height() - bottomGap);
    const qreal dx = whole.width() * (1 - _scale) / 2, dy = whole.height() * (1 - _scale) / 2;
    return whole.adjusted(dx, dy, -dx, -dy);
}

void CourseCardWidget::applyScale() {
    // The press shrinks the card round its centre; the content follows by its margins.
    const QRectF card = cardRect();
    const int inset = int(card.left());
    const int insetY = int(card.top());
    setContentsMargins(20 + inset, 20 + insetY, 20 + inset, 20 + insetY + bottomGap);
    _shadow->follow();
    update();
}

void CourseCardWidget::updateTexts() {
    const S &s = S::of(this);
    _link->setText(_expanded ? s.courseShowLess() : s.courseShowMore());
    _collapsed->setVisible(!_expanded);
    _full->setVisible(_expanded);
}

void CourseCardWidget::toggleExpanded() {
    const int from = height();
    _expanded = !_expanded;
    updateTexts();
    _turn->stop();
    _turn->setStartValue(_arrowTurn);
    _turn->setEndValue(_expanded ? 1.0 : 0.0);
    _turn->start();
    // The change of size is eased in.
    auto *grow = new QPropertyAnimation(this, "maximumHeight", this);
    grow->setDuration(250);
    grow->setEasingCurve(QEasingCurve::InOutCubic);
    grow->setStartValue(from);
    grow->setEndValue(heightForWidth(width()) > 0 ? heightForWidth(width()) : sizeHint().height());
    connect(grow, &QPropertyAnimation::finished, this, [this] { setMaximumHeight(QWIDGETSIZE_MAX); });
    grow->start(QAbstractAnimation::DeleteWhenStopped);
}

void CourseCardWidget::pressTo(double scale) {
    _press->stop();
    _press->setStartValue(_scale);
    _press->setEndValue(scale);
    _press->start();
}

void CourseCardWidget::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // A desktop has no haptic tick to give here.
    _pressed = true;
    pressTo(pressedScale);
}

void CourseCardWidget::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_pressed)
        return QWidget::mouseReleaseEvent(event);
    _pressed = false;
    pressTo(1.0);
    // Released outside the card: the press is cancelled.
    if (cardRect().contains(event->position()) && _onTap)
        _onTap();
}

bool CourseCardWidget::eventFilter(QObject *watched, QEvent *event) {
    const bool toggles = watched == _collapsed || watched == _full || watched == _link || watched == _arrow;
    if (toggles && event->type() == QEvent::MouseButtonPress)
        return true; // the description is not a press on the card
    if (toggles && event->type() == QEvent::MouseButtonRelease) {
        toggleExpanded();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CourseCardWidget::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        updateTexts();
    QWidget::changeEvent(event);
}

void CourseCardWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect().adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath path;
    path.addRoundedRect(card, radius, radius);
    QLinearGradient fill(card.topLeft(), card.bottomRight());
    fill.setColorAt(0, alpha(_colour, 0.12));
    fill.setColorAt(1, alpha(_colour, 0.05));
    p.fillPath(path, fill);
    p.save();
    p.setClipPath(path);
    // The course emoji, large and faint, behind the top-right corner.
    QFont big = font();
    big.setPixelSize(int(70 * _scale));
    p.setFont(big);
    p.setOpacity(0.08);
    p.drawText(QRectF(card.right() - 80 * _scale, card.top() - 14 * _scale, 100 * _scale, 100 * _scale),
               Qt::AlignLeft | Qt::AlignTop, _course.value(QStringLiteral("icon")).toString());
    p.restore();
    p.setPen(QPen(alpha(_colour, 0.4), 1.5));
    p.drawPath(path);
}
