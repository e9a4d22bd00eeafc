#include "toolkit/guided_tour.h"

#include "toolkit/overlays.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <chrono>
#include <memory>

namespace guided_tour {

namespace {

const char *const overlayName = "guided_tour_overlay";

// Outlives the overlay, so that an awaiter hears the end even when the window goes first.
class Completion final : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    int outcome = int(Outcome::Finished);
    void finish(int value) {
        if (finished)
            return;
        finished = true;
        outcome = value;
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};

} // namespace

Overlay::Overlay(QWidget *target, QWidget *card, Options options)
    : QWidget(target->window())
    , _target(target)
    , _card(card)
    , _options(std::move(options))
    , _fade(new QVariantAnimation(this))
    , _pulse(new QVariantAnimation(this)) {
    setObjectName(QString::fromLatin1(overlayName));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    _card->setParent(this);
    _card->setObjectName(_card->objectName().isEmpty() ? QStringLiteral("guided_tour_card") : _card->objectName());
    if (!_options.skipLabel.isEmpty()) {
        _skip = new QPushButton(_options.skipLabel, this);
        _skip->setObjectName(QStringLiteral("guided_tour_skip"));
        _skip->setCursor(Qt::PointingHandCursor);
        _skip->setFlat(true);
        _skip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                            " font-size: 15px; font-weight: 600; padding: 8px 14px; }")
                                 .arg(_options.skipColour.name()));
        // Escape skips from the keyboard; a Tab onto the button would let Space skip unseen.
        _skip->setFocusPolicy(Qt::NoFocus);
        connect(_skip, &QPushButton::clicked, this, &Overlay::skip);
    }

    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    _fade->setDuration(_options.focusMs);
    _fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));

    // The hole breathes a little while it waits for the tap.
    _pulse->setStartValue(0.0);
    _pulse->setKeyValueAt(0.5, 1.0);
    _pulse->setEndValue(0.0);
    _pulse->setDuration(2 * _options.pulseMs);
    _pulse->setLoopCount(-1);
    connect(_pulse, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(_fade, &QVariantAnimation::finished, this, [this] {
        if (!_ending)
            _pulse->start();
    });

    parentWidget()->installEventFilter(this);
    if (_target)
        _target->installEventFilter(this);
    relayout();
    show();
    raise();
    holdWindowInput(this, [this] {
        if (_skip)
            skip();
        else
            finish();
    });
    setFocus();
    _fade->start();
}

Overlay::~Overlay() = default;

QRectF Overlay::holeRect() const {
    const QRectF r = windowRect(_target);
    if (r.isEmpty())
        return {};
    const double pad = _options.holePadding;
    return r.adjusted(-pad, -pad, pad, pad);
}

void Overlay::relayout() {
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    const int w = width();
    const int h = height();
    if (_skip) {
        _skip->adjustSize();
        _skip->move(w - _skip->width() - 24, 24);
    }
    const int cardWidth = std::max(0, w - 2 * _options.cardSideMargin);
    int cardHeight = _card->hasHeightForWidth() ? _card->heightForWidth(cardWidth) : _card->sizeHint().height();
    cardHeight = std::min(std::max(cardHeight, _card->minimumHeight()), _card->maximumHeight());
    const QRectF hole = holeRect();
    int top = 0;
    switch (_options.placement) {
    case CardPlacement::FixedTop:
        top = int(_options.fixedTopFraction * h);
        break;
    case CardPlacement::Above:
        top = int(hole.top()) - _options.cardSpacing - cardHeight;
        break;
    case CardPlacement::Below:
        top = int(hole.bottom()) + _options.cardSpacing;
        break;
    }
    top = std::clamp(top, 0, std::max(0, h - cardHeight));
    _card->setGeometry(_options.cardSideMargin, top, cardWidth, cardHeight);
    _card->raise();
    if (_skip)
        _skip->raise();
    update();
}

void Overlay::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double shown = _fade->currentValue().isValid() ? _fade->currentValue().toDouble() : 0.0;
    QColor shade = _options.shade;
    shade.setAlphaF(float(_options.shadeOpacity * shown));
    QPainterPath area;
    area.addRect(rect());
    const QRectF hole = holeRect();
    if (!hole.isEmpty()) {
        const double grow =
            3.0 * (_pulse->state() == QAbstractAnimation::Running ? _pulse->currentValue().toDouble() : 0);
        QPainterPath lit;
        const QRectF grown = hole.adjusted(-grow, -grow, grow, grow);
        lit.addRoundedRect(grown, _options.holeRadius, _options.holeRadius);
        area = area.subtracted(lit);
        p.fillPath(area, shade);
        QColor rim(255, 255, 255, int(60 * shown));
        p.setPen(QPen(rim, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(grown, _options.holeRadius, _options.holeRadius);
    } else {
        p.fillPath(area, shade);
    }
}

void Overlay::mousePressEvent(QMouseEvent *event) {
    // A tap on the target or on the dark area both move on.
    event->accept();
    finish();
}

void Overlay::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape leaves the tour where it offers that, else this highlight.
        if (_skip)
            skip();
        else
            finish();
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        finish();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool Overlay::focusNextPrevChild(bool) {
    return true;
}

bool Overlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    else if (watched == _target && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        relayout();
    return QWidget::eventFilter(watched, event);
}

void Overlay::finish() {
    end(Outcome::Finished);
}

void Overlay::skip() {
    end(Outcome::Skipped);
}

void Overlay::end(Outcome outcome) {
    if (_ending)
        return;
    _ending = true;
    releaseWindowInput(this);
    _pulse->stop();
    _fade->stop();
    _fade->setDuration(_options.unfocusMs);
    _fade->setStartValue(_fade->currentValue().isValid() ? _fade->currentValue().toDouble() : 1.0);
    _fade->setEndValue(0.0);
    _card->hide();
    if (_skip)
        _skip->hide();
    connect(_fade, &QVariantAnimation::finished, this, [this, outcome] {
        Q_EMIT ended(int(outcome));
        hide();
        deleteLater();
    });
    _fade->start();
}

QWidget *findTarget(QWidget *root, const QString &objectName) {
    if (!root || objectName.isEmpty())
        return nullptr;
    QWidget *window = root->window();
    const auto found = window->findChildren<QWidget *>(objectName);
    for (QWidget *w : found)
        if (isMounted(w))
            return w;
    return nullptr;
}

bool isMounted(const QWidget *target) {
    return target && target->isVisible() && target->width() > 0 && target->height() > 0;
}

QRectF windowRect(const QWidget *target) {
    if (!isMounted(target))
        return {};
    const QPoint topLeft = target->mapTo(target->window(), QPoint(0, 0));
    return QRectF(topLeft, QSizeF(target->size()));
}

QCoro::Task<bool> scrollIntoView(QWidget *target, double alignment, int durationMs) {
    QPointer<QWidget> guard(target);
    bool scrolled = false;
    for (QWidget *w = target ? target->parentWidget() : nullptr; w; w = w->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(w);
        if (!area || !area->widget())
            continue;
        QScrollBar *bar = area->verticalScrollBar();
        const int topInContent = target->mapTo(area->widget(), QPoint(0, 0)).y();
        const int wanted =
            std::clamp(topInContent - int(alignment * area->viewport()->height()), bar->minimum(), bar->maximum());
        if (wanted == bar->value())
            continue;
        auto *animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(durationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(wanted);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        scrolled = true;
    }
    if (scrolled) {
        // Every animation runs for the same time; waiting it out is simpler than tracking each.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(durationMs + 20);
        co_await timer;
    }
    co_return scrolled &&guard;
}

QCoro::Task<Outcome> highlight(QWidget *target, QWidget *card, Options options) {
    if (!isMounted(target)) {
        delete card;
        co_return Outcome::Finished;
    }
    auto completion = std::make_shared<Completion>();
    auto *overlay = new Overlay(target, card, std::move(options));
    QObject::connect(overlay, &Overlay::ended, completion.get(), [c = completion.get()](int o) { c->finish(o); });
    QObject::connect(overlay, &QObject::destroyed, completion.get(),
                     [c = completion.get()] { c->finish(int(Outcome::Finished)); });
    if (!completion->finished)
        co_await qCoro(completion.get(), &Completion::done);
    co_return Outcome(completion->outcome);
}

Overlay *currentOverlay(const QWidget *window) {
    if (!window)
        return nullptr;
    for (Overlay *o :
         window->window()->findChildren<Overlay *>(QString::fromLatin1(overlayName), Qt::FindDirectChildrenOnly))
        if (!o->isHidden())
            return o;
    return nullptr;
}

} // namespace guided_tour

#include "guided_tour.moc"
