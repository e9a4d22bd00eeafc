#include "toolkit/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int ringBox = 36;
constexpr double dragResistance = 0.5;    // the content moves half as far as the pointer
constexpr double wheelPixelsPerStep = 40; // one notch of 120 eighths of a degree

// The ring over the top of the area: an arc growing with the pull, turning while refreshing.
class Ring final : public QWidget {
public:
    explicit Ring(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("pull_to_refresh_indicator"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(ringBox, ringBox);
    }
    QColor colour = QColor(0x00, 0xCF, 0xFF);
    double progress = 0; // 0..1 of the trigger distance
    double turn = 0;     // 0..1 of a revolution while refreshing
    bool turning = false;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x16, 0x1B, 0x22));
        p.drawEllipse(box);
        QPen pen(colour, 2.6);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QRectF arc = box.adjusted(8, 8, -8, -8);
        if (turning)
            p.drawArc(arc, int(-turn * 360 * 16), 270 * 16);
        else
            p.drawArc(arc, 90 * 16, int(-std::clamp(progress, 0.0, 1.0) * 330 * 16));
    }
};

} // namespace

PullToRefresh::PullToRefresh(QAbstractScrollArea *area, OnRefresh onRefresh)
    : QObject(area)
    , _area(area)
    , _onRefresh(std::move(onRefresh))
    , _indicator(new Ring(area))
    , _turn(new QVariantAnimation(this))
    , _wheelPause(new QTimer(this)) {
    _indicator->hide();
    _turn->setStartValue(0.0);
    _turn->setEndValue(1.0);
    _turn->setDuration(900);
    _turn->setLoopCount(-1);
    connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        static_cast<Ring *>(_indicator)->turn = value.toDouble();
        _indicator->update();
    });
    _wheelPause->setSingleShot(true);
    _wheelPause->setInterval(wheelPauseMs);
    connect(_wheelPause, &QTimer::timeout, this, [this] {
        if (!_refreshing)
            setPull(0);
    });
    area->viewport()->installEventFilter(this);
    area->installEventFilter(this);
}

void PullToRefresh::setColour(const QColor &colour) {
    static_cast<Ring *>(_indicator)->colour = colour;
    _indicator->update();
}

bool PullToRefresh::atTop() const {
    const QScrollBar *bar = _area->verticalScrollBar();
    return bar->value() <= bar->minimum();
}

void PullToRefresh::setPull(int distance) {
    _pull = std::max(0, distance);
    auto *ring = static_cast<Ring *>(_indicator);
    ring->progress = double(_pull) / triggerDistance;
    if (_pull == 0 && !_refreshing) {
        _indicator->hide();
        return;
    }
    placeIndicator();
    _indicator->show();
    _indicator->raise();
    _indicator->update();
}

void PullToRefresh::placeIndicator() {
    const QRect viewport = _area->viewport()->geometry();
    const int travel = _refreshing ? triggerDistance / 2 : std::min(_pull, triggerDistance) / 2;
    _indicator->move(viewport.center().x() - ringBox / 2, viewport.top() + travel - ringBox / 4);
}

void PullToRefresh::release() {
    const bool reached = _pull >= triggerDistance;
    _dragging = false;
    _wheelPause->stop();
    setPull(0);
    if (reached)
        refresh();
}

void PullToRefresh::refresh() {
    if (_refreshing)
        return;
    _refreshing = true;
    static_cast<Ring *>(_indicator)->turning = true;
    placeIndicator();
    _indicator->show();
    _indicator->raise();
    _turn->start();
    Q_EMIT refreshStarted();
    (void)run(this, _onRefresh);
}

QCoro::Task<> PullToRefresh::run(QPointer<PullToRefresh> self, OnRefresh onRefresh) {
    try {
        if (onRefresh)
            co_await onRefresh();
    } catch (...) {
        // The refresh reports its own failures; the ring only stops.
    }
    if (!self)
        co_return;
    self->_refreshing = false;
    self->_turn->stop();
    static_cast<Ring *>(self->_indicator)->turning = false;
    self->setPull(0);
    Q_EMIT self->refreshFinished();
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _area) {
        if (event->type() == QEvent::Resize && _indicator->isVisible())
            placeIndicator();
        return false;
    }
    switch (event->type()) {
    case QEvent::Wheel: {
        if (_refreshing)
            return false;
        auto *wheel = static_cast<QWheelEvent *>(event);
        const double step = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y()
                                                          : wheel->angleDelta().y() / 120.0 * wheelPixelsPerStep;
        if (step > 0 && atTop()) {
            setPull(_pull + int(step));
            if (_pull >= triggerDistance)
                release();
            else
                _wheelPause->start();
            return true;
        }
        if (_pull > 0) {
            _wheelPause->stop();
            setPull(0);
        }
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && !_refreshing && atTop()) {
            _dragging = true;
            _pressAt = mouse->globalPosition().toPoint();
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!_dragging || !(mouse->buttons() & Qt::LeftButton))
            return false;
        setPull(int((mouse->globalPosition().y() - _pressAt.y()) * dragResistance));
        return _pull > 0;
    }
    case QEvent::MouseButtonRelease:
        if (_dragging)
            release();
        return false;
    default:
        return false;
    }
}
