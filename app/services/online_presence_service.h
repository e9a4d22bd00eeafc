#pragma once

#include "toolkit/change_notifier.h"

#include <QCoroTask>

#include <memory>

class QTimer;

// How many members are online now, process-wide: the back end counts the distinct members whose
// active push device reported in within the last five minutes (get_online_count), so no member
// reads another's device rows. Started by the first opening of the social page, then refreshed
// every 15 s until the process ends.
class OnlinePresenceService final : public ChangeNotifier {
    Q_OBJECT
public:
    static constexpr int refreshIntervalMs = 15000;

    static OnlinePresenceService &instance();

    int count() const { return _count; }
    bool isInitialized() const { return _isInitialized; }
    bool isRefreshing() const;

    // Counts once and starts the refresh; later calls do nothing. Never throws.
    QCoro::Task<> initialize();
    // One count; listeners hear of it only when the figure changed. A failure keeps the last one.
    QCoro::Task<> fetchOnlineCount();
    // Stops the refresh and allows a new initialize().
    void dispose();

private:
    OnlinePresenceService();
    void startRefresh();

    int _count = 0;
    bool _isInitialized = false;
    std::unique_ptr<QTimer> _refreshTimer;
};
