#include "widgets/premium_screen_header.h"

#include "toolkit/navigator.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace {
const QColor &lightBlue = OrvantaTheme::appBarAccent;
} // namespace

PremiumScreenHeader::PremiumScreenHeader(const QString &title, QWidget *parent, const QIcon &icon, QWidget *leading,
                                         const QList<QWidget *> &actions)
    : QWidget(parent)
    , _fullTitle(title)
    , _iconSource(icon)
    , _title(new QLabel(this))
    , _leading(leading)
    , _actions(actions)
    , _centre(new QWidget(this))
    , _row(new QHBoxLayout(this))
    , _actionsRow(new QHBoxLayout) {
    setObjectName(QStringLiteral("premium_screen_header"));
    setFixedHeight(preferredHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    _title->setTextFormat(Qt::PlainText);
    _title->setObjectName(QStringLiteral("premium_header_title"));
    auto *glow = new QGraphicsDropShadowEffect(_title);
    QColor glowColour = OrvantaTheme::primary;
    glowColour.setAlpha(90);
    glow->setColor(glowColour);
    glow->setBlurRadius(12);
    glow->setOffset(0, 0);
    _title->setGraphicsEffect(glow);

    auto *centreRow = new QHBoxLayout(_centre);
    centreRow->setContentsMargins(0, 0, 0, 0);
    if (!icon.isNull()) {
        _icon = new QLabel(_centre);
        _icon->setObjectName(QStringLiteral("premium_header_icon"));
        centreRow->addWidget(_icon);
    }
    centreRow->addWidget(_title);

    if (!_leading)
        _leading = defaultBackButton();
    else
        _leading->setParent(this);

    _row->addWidget(_leading ? _leading : new QWidget(this), 0, Qt::AlignLeft | Qt::AlignTop);
    _row->addStretch(1);
    _row->addWidget(_centre, 0, Qt::AlignTop);
    _row->addStretch(1);
    for (QWidget *a : _actions) {
        a->setParent(this);
        _actionsRow->addWidget(a);
    }
    _row->addLayout(_actionsRow);
    _row->setAlignment(_actionsRow, Qt::AlignTop);
    relayout();
}

QWidget *PremiumScreenHeader::defaultBackButton() {
    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("premium_header_back"));
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), lightBlue));
    back->setIconSize(QSize(24, 24));
    back->setFixedSize(40, 40);
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px; background: transparent; }"
                                       "QToolButton:hover { background: %2; }")
                            .arg(OrvantaTheme::textButtonRadius)
                            .arg(OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.08)));
    back->setVisible(false); // shown once we know the screen can be closed
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::maybeOf(this))
            nav->maybePop();
    });
    return back;
}

QSize PremiumScreenHeader::sizeHint() const {
    return QSize(window() ? window()->width() : 800, preferredHeight);
}

void PremiumScreenHeader::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!_watching && window() != this) {
        window()->installEventFilter(this);
        _watching = true;
    }
    if (_leading && _leading->objectName() == QLatin1String("premium_header_back")) {
        const Navigator *nav = Navigator::maybeOf(this);
        _leading->setVisible(nav && nav->canPop());
    }
    relayout();
}

bool PremiumScreenHeader::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window() && event->type() == QEvent::Resize)
        relayout();
    return false;
}

void PremiumScreenHeader::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    relayout();
}

void PremiumScreenHeader::setTitle(const QString &title) {
    _fullTitle = title;
    relayout();
}

void PremiumScreenHeader::setTitleColour(const QColor &colour) {
    _titleColour = colour;
    relayout();
}

void PremiumScreenHeader::relayout() {
    const int screenWidth = window() ? window()->width() : width();
    _compact = screenWidth < compactBelowWidth;
    const int top = _compact ? 8 : 12;
    _row->setContentsMargins(8, top, 8, 0);
    const int fontSize = _compact ? 17 : 19;
    _title->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: 600; background: transparent;")
                              .arg(OrvantaTheme::hex(_titleColour.isValid() ? _titleColour : lightBlue))
                              .arg(fontSize));
    if (_icon) {
        const int iconSize = _compact ? 16 : 18;
        _icon->setPixmap(_iconSource.pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
        _icon->setFixedSize(iconSize, iconSize);
        static_cast<QHBoxLayout *>(_centre->layout())->setSpacing(_compact ? 6 : 8);
    }
    // One line, at most 60 % of the screen's width, cut with an ellipsis.
    const int maxWidth = int(screenWidth * 0.6);
    QFont font = _title->font();
    font.setPixelSize(fontSize);
    font.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(font);
    _title->setText(metrics.elidedText(_fullTitle, Qt::ElideRight, maxWidth));
    _title->setMaximumWidth(maxWidth);
}

void PremiumScreenHeader::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), OrvantaTheme::appBar);
    QColor line = lightBlue;
    line.setAlphaF(0.35f);
    p.fillRect(QRect(0, height() - 1, width(), 1), line);
}
