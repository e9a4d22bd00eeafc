#include "features/chat/chat_message_list.h"

#include <QEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVariantAnimation>

ChatMessageList::ChatMessageList(RowBuilder builder, QWidget *parent)
    : QAbstractScrollArea(parent)
    , _builder(std::move(builder))
    , _animation(new QVariantAnimation(this))
    , _rest(new QTimer(this)) {
    setObjectName(QStringLiteral("chatMessageList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QAbstractScrollArea#chatMessageList { background: transparent; }"));
    verticalScrollBar()->setSingleStep(40);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setOffset(value.toDouble()); });
    _rest->setSingleShot(true);
    _rest->setInterval(restMs);
    connect(_rest, &QTimer::timeout, this, [this] { Q_EMIT settled(_offset); });
    // A row that grows or shrinks (its reactions arrive, its picture loads) asks its parent for a
    // new layout: the rows are measured again.
    viewport()->installEventFilter(this);
}

bool ChatMessageList::eventFilter(QObject *watched, QEvent *event) {
    if (watched == viewport() && event->type() == QEvent::LayoutRequest && !_laying && !_relayoutPending) {
        _relayoutPending = true;
        QTimer::singleShot(0, this, [this] {
            _relayoutPending = false;
            layoutRows();
        });
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void ChatMessageList::setItems(QList<ChatDisplayItem> items) {
    _items = std::move(items);
    QHash<QString, Row> kept;
    QSet<QString> keys;
    for (const ChatDisplayItem &item : _items)
        keys.insert(item.key());
    for (auto it = _rows.begin(); it != _rows.end(); ++it) {
        if (!keys.contains(it.key()) || !it->widget) {
            if (it->widget)
                it->widget->deleteLater();
            continue;
        }
        kept.insert(it.key(), *it);
    }
    _rows = std::move(kept);
    // A kept key whose item changed is made again.
    _heights = QList<int>(_items.size(), -1);
    for (qsizetype i = 0; i < _items.size(); ++i) {
        auto it = _rows.find(_items.at(i).key());
        if (it == _rows.end())
            continue;
        const ChatDisplayItem &was = it->item;
        const ChatDisplayItem &now = _items.at(i);
        if (was.kind != now.kind || was.label != now.label || was.messages != now.messages) {
            if (it->widget)
                it->widget->deleteLater();
            _rows.erase(it);
        } else if (it->widget) {
            _heights[i] = it->widget->height();
        }
    }
    layoutRows();
}

void ChatMessageList::rebuildRows() {
    for (const Row &row : std::as_const(_rows))
        if (row.widget)
            row.widget->deleteLater();
    _rows.clear();
    _heights = QList<int>(_items.size(), -1);
    layoutRows();
}

bool ChatMessageList::isAttached() const {
    return isVisible();
}

void ChatMessageList::animateTo(double offset, int durationMs) {
    _animation->stop();
    _animation->setDuration(durationMs);
    _animation->setStartValue(_offset);
    _animation->setEndValue(std::clamp(offset, 0.0, maxOffset()));
    _animation->start();
}

void ChatMessageList::jumpTo(double offset) {
    _animation->stop();
    setOffset(offset);
}

int ChatMessageList::heightOf(qsizetype index) const {
    const int measured = _heights.value(index, -1);
    if (measured >= 0)
        return measured;
    return _items.at(index).kind == ChatDisplayItem::Kind::DayLabel ? ChatDisplayList::dayLabelEstimate
                                                                    : ChatDisplayList::itemEstimate;
}

double ChatMessageList::maxOffset() const {
    double total = 2 * padding;
    for (qsizetype i = 0; i < _items.size(); ++i)
        total += heightOf(i);
    return std::max(0.0, total - viewport()->height());
}

double ChatMessageList::offsetOf(qsizetype index) const {
    double offset = 0;
    for (qsizetype i = 0; i < index && i < _items.size(); ++i)
        offset += heightOf(i);
    return offset;
}

QWidget *ChatMessageList::rowWidget(qsizetype index) const {
    if (index < 0 || index >= _items.size())
        return nullptr;
    const auto it = _rows.constFind(_items.at(index).key());
    return it == _rows.cend() ? nullptr : it->widget.data();
}

void ChatMessageList::setOffset(double offset) {
    const double clamped = std::clamp(offset, 0.0, maxOffset());
    if (qFuzzyCompare(clamped + 1, _offset + 1) && !_items.isEmpty())
        return;
    _offset = clamped;
    layoutRows();
    Q_EMIT scrolled(_offset);
    _rest->start();
}

void ChatMessageList::layoutRows(bool again) {
    const QScopedValueRollback<bool> laying(_laying, true);
    const int width = viewport()->width() - 2 * padding;
    const int height = viewport()->height();
    if (width <= 0) {
        syncScrollBar();
        return;
    }
    // Rows stack upwards from the bottom edge; offset moves them down.
    QSet<QString> onScreen;
    double bottom = height - padding + _offset; // the bottom edge of row 0, in viewport coordinates
    for (qsizetype i = 0; i < _items.size(); ++i) {
        const ChatDisplayItem &item = _items.at(i);
        const double top = bottom - heightOf(i);
        if (top > height + overscan) { // below the window: not made
            bottom = top;
            continue;
        }
        if (bottom < -overscan)
            break;
        const QString key = item.key();
        auto it = _rows.find(key);
        if (it == _rows.end() || !it->widget) {
            QWidget *widget = _builder(_items, i, viewport());
            it = _rows.insert(key, Row{item, widget});
            widget->show();
        }
        QWidget *widget = it->widget;
        const int measured = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
        _heights[i] = std::max(0, measured);
        const double rowTop = bottom - _heights[i];
        widget->setGeometry(padding, qRound(rowTop), width, _heights[i]);
        onScreen.insert(key);
        bottom = rowTop;
    }
    // Rows that left the window go, and with them their subscriptions.
    for (auto it = _rows.begin(); it != _rows.end();) {
        if (!onScreen.contains(it.key())) {
            if (it->widget)
                it->widget->deleteLater();
            it = _rows.erase(it);
        } else {
            ++it;
        }
    }
    if (_offset > maxOffset()) {
        // Rows that shrank (a member blocked) leave the old offset beyond the oldest row: the rows are
        // placed again at the new end, so that no empty space stands above them.
        _offset = maxOffset();
        if (again) {
            layoutRows(false);
            Q_EMIT scrolled(_offset);
            return;
        }
    }
    syncScrollBar();
}

void ChatMessageList::syncScrollBar() {
    _syncing = true;
    const int max = qRound(maxOffset());
    verticalScrollBar()->setRange(0, max);
    verticalScrollBar()->setPageStep(viewport()->height());
    // The bar runs the usual way: its top is the oldest message.
    verticalScrollBar()->setValue(max - qRound(_offset));
    _syncing = false;
}

void ChatMessageList::scrollContentsBy(int, int) {
    if (_syncing)
        return;
    _animation->stop();
    setOffset(verticalScrollBar()->maximum() - verticalScrollBar()->value());
}

void ChatMessageList::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // Measured heights depend on the width.
    _heights = QList<int>(_items.size(), -1);
    layoutRows();
}

void ChatMessageList::showEvent(QShowEvent *event) {
    QAbstractScrollArea::showEvent(event);
    layoutRows();
}
