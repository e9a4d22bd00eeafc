#include "features/depth_map/data/models/synced_orderbook.h"

#include "core/log.h"

#include <algorithm>

namespace depth_map {

bool SyncedOrderbook::processUpdate(const DepthUpdate &update) {
    if (!_synced) {
        _buffer(update);
        return false;
    }
    if (_isStale(update))
        return false; // old or repeated
    if (!_followsOn(update)) {
        _synced = false;
        _resyncing = true;
        _buffer(update);
        _reportGap(update);
        return false;
    }
    _applyDelta(update);
    return true;
}

void SyncedOrderbook::applySnapshot(const DepthSnapshot &given) {
    // Far from the book means far from the snapshot's own middle price, which a few broken levels
    // cannot move.
    DepthSnapshot snapshot = given;
    const double reference = ExchangeValueFilter::medianPrice(snapshot.bids, snapshot.asks);
    _snapshotFilter.filter(snapshot.bids, reference);
    _snapshotFilter.filter(snapshot.asks, reference);
    _bids.clear();
    _asks.clear();
    for (const auto &[price, quantity] : snapshot.bids)
        if (quantity > 0)
            _bids[price] = quantity;
    for (const auto &[price, quantity] : snapshot.asks)
        if (quantity > 0)
            _asks[price] = quantity;
    _lastUpdateId = snapshot.lastUpdateId;
    _afterSnapshot = true;

    std::stable_sort(_pendingUpdates.begin(), _pendingUpdates.end(),
                     [](const DepthUpdate &a, const DepthUpdate &b) { return a.firstUpdateId < b.firstUpdateId; });
    auto it = _pendingUpdates.begin();
    for (; it != _pendingUpdates.end(); ++it) {
        if (_isStale(*it))
            continue; // covered by the snapshot
        if (!_followsOn(*it))
            break;
        _applyDelta(*it);
    }
    if (it != _pendingUpdates.end()) {
        // Keep the difference that does not connect and what follows it: the next snapshot may cover them.
        _pendingUpdates.erase(_pendingUpdates.begin(), it);
        _synced = false;
        _reportGap(_pendingUpdates.front());
        return;
    }
    _pendingUpdates.clear();
    _synced = true;
    _needsSnapshot = false;
    _resyncing = false;
}

void SyncedOrderbook::seedFromStored(const PriceLevels &bids, const PriceLevels &asks) {
    _bids.clear();
    _asks.clear();
    for (const auto &[price, quantity] : bids)
        if (quantity > 0)
            _bids[price] = quantity;
    for (const auto &[price, quantity] : asks)
        if (quantity > 0)
            _asks[price] = quantity;
}

void SyncedOrderbook::beginResync() {
    _resyncing = _resyncing || _synced;
    _synced = false;
}

void SyncedOrderbook::reset() {
    _bids.clear();
    _asks.clear();
    _lastUpdateId = 0;
    _synced = false;
    _needsSnapshot = false;
    _resyncing = false;
    _afterSnapshot = false;
    _pendingUpdates.clear();
}

double SyncedOrderbook::bestBid() const {
    return _bids.empty() ? 0 : _bids.begin()->first;
}

double SyncedOrderbook::bestAsk() const {
    return _asks.empty() ? 0 : _asks.begin()->first;
}

double SyncedOrderbook::midPrice() const {
    const double bid = bestBid();
    const double ask = bestAsk();
    if (bid == 0)
        return ask;
    if (ask == 0)
        return bid;
    return (bid + ask) / 2;
}

double SyncedOrderbook::spread() const {
    const double bid = bestBid();
    const double ask = bestAsk();
    return bid > 0 && ask > 0 ? ask - bid : 0;
}

void SyncedOrderbook::_applyDelta(const DepthUpdate &update) {
    const double reference = midPrice();
    for (const auto &[price, quantity] : update.bids) {
        if (!_levelFilter.accept(price, quantity, reference))
            continue;
        if (quantity == 0)
            _bids.erase(price);
        else
            _bids[price] = quantity;
    }
    for (const auto &[price, quantity] : update.asks) {
        if (!_levelFilter.accept(price, quantity, reference))
            continue;
        if (quantity == 0)
            _asks.erase(price);
        else
            _asks[price] = quantity;
    }
    _lastUpdateId = update.finalUpdateId;
    _afterSnapshot = false;
}

bool SyncedOrderbook::_isStale(const DepthUpdate &update) const {
    // The event that reaches the snapshot's id exactly is still the one to start from: the next
    // event's "pu" names it.
    return _afterSnapshot ? update.finalUpdateId < _lastUpdateId : update.finalUpdateId <= _lastUpdateId;
}

bool SyncedOrderbook::_followsOn(const DepthUpdate &update) const {
    // Update ids are not consecutive from one event to the next ("U" may lie far above the
    // previous "u"); "pu" names the final id of the event before, and that is what must connect.
    // Callers have already set aside events that end before the book.
    if (_afterSnapshot) {
        // The snapshot lies within this event, or between it and the event before.
        const qint64 before = update.previousUpdateId.value_or(update.firstUpdateId - 1);
        return before <= _lastUpdateId && _lastUpdateId <= update.finalUpdateId;
    }
    if (update.previousUpdateId)
        return *update.previousUpdateId == _lastUpdateId;
    return update.firstUpdateId <= _lastUpdateId + 1; // an event without "pu": its ids must join on
}

void SyncedOrderbook::_buffer(const DepthUpdate &update) {
    // The oldest differences go first: a snapshot that finally arrives covers them anyway.
    if (_pendingUpdates.size() >= pendingCap)
        _pendingUpdates.pop_front();
    _pendingUpdates.push_back(update);
}

void SyncedOrderbook::_reportGap(const DepthUpdate &update) {
    if (_needsSnapshot)
        return;
    _needsSnapshot = true;
    Log::print(QStringLiteral("[DEPTHMAP] Order book %1 out of step: book at %2, next update U=%3 u=%4%5; "
                              "a new snapshot is needed")
                   .arg(update.symbol)
                   .arg(_lastUpdateId)
                   .arg(update.firstUpdateId)
                   .arg(update.finalUpdateId)
                   .arg(update.previousUpdateId ? QStringLiteral(" pu=%1").arg(*update.previousUpdateId) : QString()));
}

} // namespace depth_map
