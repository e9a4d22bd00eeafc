#include "desktop/widgets/desktop_toast_overlay.h"

#include "core/detached.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/clamped_label.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

using Theme = OrvantaTheme;

// The accents of the event types; only the toasts use them.
const QColor toastGreen{0x22, 0xC5, 0x5E};
const QColor toastGrey{0x64, 0x74, 0x8B};
const QColor toastAmber{0xF5, 0x9E, 0x0B};
const QColor toastBlue{0x3B, 0x82, 0xF6};
const QColor toastRed{0xEF, 0x44, 0x44};
const QColor toastPurple{0xA8, 0x55, 0xF7};

struct Look {
    QString icon;
    QColor accent;
};

Look lookOf(const QString &eventType) {
    if (eventType == u"SIGNAL_NEW")
        return {QStringLiteral("trending_up"), toastGreen};
    if (eventType == u"SIGNAL_UPDATE")
        return {QStringLiteral("update"), toastGrey};
    if (eventType == u"SIGNAL_CLOSED")
        return {QStringLiteral("check_circle"), toastAmber};
    if (eventType == u"CHAT_MESSAGE")
        return {QStringLiteral("chat_bubble"), toastBlue};
    if (eventType == u"DAILY_OVERVIEW")
        return {QStringLiteral("bar_chart"), toastGrey};
    if (eventType == u"NEWS_HIGH_IMPACT")
        return {QStringLiteral("newspaper"), toastRed};
    if (eventType == u"BRASTOW_ANALYSIS" || eventType == u"VELKO_ANALYSIS" || eventType == u"ORVANTA_AI_ANALYSIS")
        return {QStringLiteral("analytics"), toastPurple};
    if (eventType == u"BLOG_NEW_FREE" || eventType == u"BLOG_NEW_PREMIUM")
        return {QStringLiteral("article"), toastGrey};
    return {QStringLiteral("notifications"), toastGrey};
}

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

// The rounded square behind the icon, tinted with the accent.
class IconSquare final : public QWidget {
public:
    IconSquare(const Look &look, QWidget *parent) : QWidget(parent), _look(look) { setFixedSize(32, 32); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(_look.accent, 0.12));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        Icons::paint(p, _look.icon, QRectF(rect()).adjusted(7, 7, -7, -7), _look.accent);
    }

private:
    Look _look;
};

} // namespace

namespace toast_detail {

// One card. It slides in from one card width to the right and fades in as it appears; leaving
// has no animation.
class DesktopToast final : public QWidget {
public:
    DesktopToast(const DesktopNotification &notification, std::function<void()> onTap, std::function<void()> onDismiss,
                 QWidget *parent)
        : QWidget(parent)
        , _look(lookOf(notification.eventType))
        , _onTap(std::move(onTap))
        , _onDismiss(std::move(onDismiss))
        , _slide(new QVariantAnimation(this))
        , _fade(new QVariantAnimation(this))
        , _opacity(new QGraphicsOpacityEffect(this)) {
        setObjectName(QStringLiteral("desktop_toast"));
        setAttribute(Qt::WA_StyledBackground, false);
        setCursor(Qt::PointingHandCursor);
        setFixedWidth(DesktopToastOverlay::toastWidth);

        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 8, 12);
        row->setSpacing(12);
        row->addWidget(new IconSquare(_look, this), 0, Qt::AlignTop);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        _title = new ClampedLabel(1, this);
        _title->setFullText(notification.title);
        _title->setObjectName(QStringLiteral("toast_title"));
        _title->setStyleSheet(
            QStringLiteral("color: %1; font-size: 13px; font-weight: 600;").arg(Theme::hex(Theme::deskTextBright)));
        texts->addWidget(_title);
        if (!notification.body.isEmpty()) {
            auto *body = new ClampedLabel(2, this);
            body->setFullText(notification.body);
            body->setObjectName(QStringLiteral("toast_body"));
            body->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(Theme::hex(Theme::deskTextGrey)));
            texts->addWidget(body);
        }
        row->addLayout(texts, 1);

        auto *close = new QToolButton(this);
        close->setObjectName(QStringLiteral("toast_close"));
        close->setCursor(Qt::PointingHandCursor);
        close->setIcon(Icons::icon(QStringLiteral("close"), Theme::deskTextGrey));
        close->setIconSize(QSize(14, 14));
        close->setAutoRaise(true);
        close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        connect(close, &QToolButton::clicked, this, [this] { _onDismiss(); });
        row->addWidget(close, 0, Qt::AlignTop);

        _opacity->setOpacity(0.0);
        setGraphicsEffect(_opacity);
        _slide->setDuration(DesktopToastOverlay::animationMs);
        _slide->setEasingCurve(QEasingCurve::OutCubic);
        _slide->setStartValue(double(DesktopToastOverlay::toastWidth));
        _slide->setEndValue(0.0);
        connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _offset = v.toDouble();
            move(_restX + int(_offset), y());
        });
        _fade->setDuration(DesktopToastOverlay::animationMs);
        _fade->setEasingCurve(QEasingCurve::InQuad);
        _fade->setStartValue(0.0);
        _fade->setEndValue(1.0);
        connect(_fade, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &v) { _opacity->setOpacity(v.toDouble()); });
        _offset = DesktopToastOverlay::toastWidth;
        _slide->start();
        _fade->start();
    }

    // Where the card rests once it has slid in.
    void place(int x, int y) {
        _restX = x;
        move(x + int(_offset), y);
    }
    bool isAnimating() const { return _slide->state() == QAbstractAnimation::Running; }

protected:
    void mousePressEvent(QMouseEvent *event) override { event->setAccepted(event->button() == Qt::LeftButton); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _onTap();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
        // A soft glow of the accent under the card.
        p.setPen(QPen(withAlpha(_look.accent, 0.08), 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card, 12, 12);
        p.setPen(QPen(withAlpha(_look.accent, 0.30), 1));
        p.setBrush(Theme::deskRaised);
        p.drawRoundedRect(card.adjusted(1, 1, -1, -1), 11, 11);
    }

private:
    Look _look;
    std::function<void()> _onTap;
    std::function<void()> _onDismiss;
    QVariantAnimation *_slide;
    QVariantAnimation *_fade;
    QGraphicsOpacityEffect *_opacity;
    ClampedLabel *_title;
    double _offset = 0;
    int _restX = 0;
};

} // namespace toast_detail

using toast_detail::DesktopToast;

DesktopToastOverlay::DesktopToastOverlay(QWidget *child, QWidget *parent) : QWidget(parent), _child(child) {
    setObjectName(QStringLiteral("desktop_toast_overlay"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

DesktopToastOverlay::~DesktopToastOverlay() {
    for (const ToastEntry &entry : std::as_const(_toasts))
        entry.timer->stop();
}

void DesktopToastOverlay::show(const DesktopNotification &notification) {
    // A notification shown again replaces its card rather than standing twice.
    _dismiss(notification.id);
    const QString id = notification.id;
    auto *timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("toast_timer"));
    timer->setSingleShot(true);
    timer->setInterval(lifetimeMs);
    connect(timer, &QTimer::timeout, this, [this, id] { _dismiss(id); });
    auto *card = new DesktopToast(
        notification, [this, notification] { _open(notification); }, [this, id] { _dismiss(id); }, this);
    _toasts.prepend(ToastEntry{notification, timer, card});
    while (_toasts.size() > maxToasts) {
        const ToastEntry oldest = _toasts.takeLast();
        oldest.timer->stop();
        oldest.timer->deleteLater();
        if (oldest.widget)
            oldest.widget->deleteLater();
    }
    card->QWidget::show();
    _layoutToasts();
    timer->start();
}

void DesktopToastOverlay::_dismiss(const QString &id) {
    for (qsizetype i = 0; i < _toasts.size(); ++i) {
        if (_toasts.at(i).notification.id != id)
            continue;
        const ToastEntry entry = _toasts.takeAt(i);
        entry.timer->stop();
        entry.timer->deleteLater();
        if (entry.widget) {
            entry.widget->hide();
            entry.widget->deleteLater();
        }
        _layoutToasts();
        return;
    }
}

void DesktopToastOverlay::_open(const DesktopNotification &notification) {
    _dismiss(notification.id);
    runDetached(DesktopNotificationService::instance().handleNotificationTap(notification));
}

void DesktopToastOverlay::_layoutToasts() {
    int y = edgeMargin;
    const int x = width() - edgeMargin - toastWidth;
    for (const ToastEntry &entry : std::as_const(_toasts)) {
        if (!entry.widget)
            continue;
        entry.widget->adjustSize();
        entry.widget->place(x, y);
        entry.widget->raise();
        y += entry.widget->height() + spacing;
    }
}

void DesktopToastOverlay::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _layoutToasts();
}

QStringList DesktopToastOverlay::toastIds() const {
    QStringList ids;
    for (const ToastEntry &entry : _toasts)
        ids.append(entry.notification.id);
    return ids;
}

QWidget *DesktopToastOverlay::toast(const QString &id) const {
    for (const ToastEntry &entry : _toasts)
        if (entry.notification.id == id)
            return entry.widget;
    return nullptr;
}

QTimer *DesktopToastOverlay::timerOf(const QString &id) const {
    for (const ToastEntry &entry : _toasts)
        if (entry.notification.id == id)
            return entry.timer;
    return nullptr;
}
