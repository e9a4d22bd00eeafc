#include "widgets/gates/gate_overlay.h"

#include "toolkit/navigator.h"
#include "ui/orvanta_theme.h"

#include <QCoroSignal>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

QWidget *pageOf(QWidget *context) {
    if (Navigator *navigator = Navigator::maybeOf(context))
        if (const RouteInfo *route = navigator->routeOf(context); route && route->page)
            return route->page;
    return context ? context->window() : nullptr;
}

} // namespace

GateOverlay::GateOverlay(QWidget *page, QWidget *content, int maxWidth)
    : QWidget(page), _content(content), _maxWidth(maxWidth) {
    setObjectName(QStringLiteral("gate_overlay"));
    content->setParent(this);
    page->installEventFilter(this);
    // It takes the focus, so that Escape closes the card rather than the page below it.
    setFocusPolicy(Qt::StrongFocus);
    place();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

// A page that goes away takes the overlay with it; whoever waits for it hears that it closed.
GateOverlay::~GateOverlay() {
    if (!_closing) {
        _closing = true;
        Q_EMIT closed();
    }
}

QCoro::Task<> GateOverlay::open(QWidget *context, QWidget *content, int maxWidth) {
    QWidget *page = pageOf(context);
    if (!page) {
        delete content;
        co_return;
    }
    QPointer<GateOverlay> overlay(new GateOverlay(page, content, maxWidth));
    co_await qCoro(overlay.data(), &GateOverlay::closed);
}

void GateOverlay::closeFrom(QWidget *inside) {
    for (QWidget *w = inside; w; w = w->parentWidget())
        if (auto *overlay = qobject_cast<GateOverlay *>(w)) {
            overlay->close();
            return;
        }
}

GateOverlay *GateOverlay::current(QWidget *context) {
    QWidget *page = pageOf(context);
    return page ? page->findChild<GateOverlay *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void GateOverlay::close() {
    if (_closing)
        return;
    _closing = true;
    hide();
    Q_EMIT closed();
    deleteLater();
}

bool GateOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void GateOverlay::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GateOverlay::mousePressEvent(QMouseEvent *event) {
    if (!_content->geometry().contains(event->position().toPoint()))
        close();
}

void GateOverlay::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), OrvantaTheme::withAlpha(OrvantaTheme::shade, 150));
}

void GateOverlay::place() {
    setGeometry(parentWidget()->rect());
    const int width = qMin(_maxWidth, qMax(200, this->width() - 48));
    _content->setFixedWidth(width);
    _content->adjustSize();
    const int height = qMin(_content->sizeHint().height(), this->height() - 48);
    _content->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}
