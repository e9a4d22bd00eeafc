#pragma once

#include "features/depth_map/data/models/depth_snapshot.h"
#include "features/depth_map/data/models/depth_update.h"
#include "features/depth_map/data/models/exchange_value_filter.h"

#include <deque>
#include <functional>
#include <map>

namespace depth_map {

// One instrument's local copy of the exchange's order book: depth differences received before a
// REST snapshot are buffered, the snapshot is loaded and the buffered differences that follow it
// are replayed, and from then on every live difference that follows on is applied.
//
// The book only applies differences whose update ids connect without a gap. When one does not (a
// message lost in transit, or a snapshot older than every buffered difference) the book turns
// unsynced, keeps that difference buffered and asks for a new snapshot (`needsSnapshot`), so it
// never shows levels that the exchange no longer has.
class SyncedOrderbook final {
public:
    using Bids = std::map<double, double, std::greater<double>>; // best (highest) first
    using Asks = std::map<double, double>;                       // best (lowest) first

    static constexpr std::size_t pendingCap = 1000;

    // `symbol` names the instrument in the log lines of dropped values.
    explicit SyncedOrderbook(const QString &symbol = QString())
        : _levelFilter(symbol, QStringLiteral("depth level"))
        , _snapshotFilter(symbol, QStringLiteral("snapshot level")) {}

    // True when the difference was applied to the live book.
    bool processUpdate(const DepthUpdate &update);
    // Loads the snapshot and replays the buffered differences that follow it. The book is synced
    // afterwards unless the first buffered difference newer than the snapshot leaves a gap.
    void applySnapshot(const DepthSnapshot &given);
    // Levels of a recorded snapshot, for something to show before the live sync; leaves the book unsynced.
    void seedFromStored(const PriceLevels &bids, const PriceLevels &asks);
    // Stops applying live differences and buffers them until the next snapshot, keeping the levels
    // for display: a snapshot fetched for a synced book must not lose the differences of the fetch.
    void beginResync();
    void reset();

    const Bids &bids() const { return _bids; }
    const Asks &asks() const { return _asks; }
    qint64 lastUpdateId() const { return _lastUpdateId; }
    bool synced() const { return _synced; }
    // A gap in the update ids was found since the last snapshot: the book waits for a new one.
    bool needsSnapshot() const { return _needsSnapshot; }
    // Unsynced again after it was synced (a gap, or a fresh snapshot on its way): the levels are
    // the last ones it had, fit to be shown until the new snapshot; a reset ends it.
    bool isResyncing() const { return !_synced && _resyncing; }
    std::size_t pendingCount() const { return _pendingUpdates.size(); }

    double bestBid() const;
    double bestAsk() const;
    double midPrice() const;
    double spread() const;

private:
    void _applyDelta(const DepthUpdate &update);
    // Whether the difference adds nothing to the book as it stands.
    bool _isStale(const DepthUpdate &update) const;
    // Whether the difference connects to the book as it stands.
    bool _followsOn(const DepthUpdate &update) const;
    void _buffer(const DepthUpdate &update);
    void _reportGap(const DepthUpdate &update);

    Bids _bids;
    Asks _asks;
    qint64 _lastUpdateId = 0;
    bool _synced = false;
    bool _needsSnapshot = false;
    bool _resyncing = false;
    // Until the first difference after a snapshot, continuity is judged against the snapshot's id
    // (the snapshot must lie within the difference or just before it), afterwards by the previous
    // difference's final id.
    bool _afterSnapshot = false;
    std::deque<DepthUpdate> _pendingUpdates;
    // Broken prices and quantities never enter the book.
    ExchangeValueFilter _levelFilter;
    ExchangeValueFilter _snapshotFilter;
};

} // namespace depth_map
