#include "features/signals/trading_room_replay.h"

#include "services/delayed_proof_service.h"

#include <QPointer>

#include <exception>

TradingRoomReplay::TradingRoomReplay(QObject *parent) : QObject(parent) {}

QString TradingRoomReplay::cursorOf(const ChatMessage &oldest) {
    return oldest.createdAt.toUTC().toString(Qt::ISODateWithMs);
}

bool TradingRoomReplay::pageHasMore(qsizetype pageLength) {
    return pageLength > DelayedProofService::pageSize - 1;
}

void TradingRoomReplay::select(std::optional<QString> key, QString roomId) {
    ++_generation;
    _selected = std::move(key);
    _roomId = _selected ? std::move(roomId) : QString();
    _loading = false;
    _olderInFlight = false;
    Q_EMIT changed();
}

QCoro::Task<> TradingRoomReplay::loadFirstPage() {
    if (!_selected)
        co_return;
    QPointer<TradingRoomReplay> self(this);
    const quint64 generation = ++_generation;
    _loading = true;
    _error.reset();
    _messages.clear();
    _hasMore = true;
    _olderInFlight = false;
    Q_EMIT changed();
    const QString roomId = _roomId;
    std::optional<QString> failure;
    try {
        QList<ChatMessage> page = co_await DelayedProofService::fetchDelayedMessages(roomId);
        if (!self || generation != self->_generation)
            co_return;
        _hasMore = pageHasMore(page.size());
        _messages = std::move(page);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self || generation != self->_generation)
        co_return;
    _error = failure;
    _loading = false;
    Q_EMIT changed();
}

QCoro::Task<> TradingRoomReplay::loadOlderPage() {
    if (_messages.isEmpty() || !_hasMore || !_selected || _loading || _olderInFlight)
        co_return;
    QPointer<TradingRoomReplay> self(this);
    const quint64 generation = _generation;
    _olderInFlight = true;
    const QString roomId = _roomId;
    const QString cursor = cursorOf(_messages.last());
    try {
        QList<ChatMessage> page = co_await DelayedProofService::fetchDelayedMessages(roomId, cursor);
        if (!self || generation != self->_generation)
            co_return;
        _olderInFlight = false;
        _hasMore = pageHasMore(page.size());
        _messages.append(page);
        Q_EMIT changed();
    } catch (const std::exception &) {
        // An older page that fails changes nothing; the next scroll end asks again.
        if (self && generation == self->_generation)
            self->_olderInFlight = false;
    }
}
