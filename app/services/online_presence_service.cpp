#include "services/online_presence_service.h"

#include "core/detached.h"
#include "core/log.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>
#include <QTimer>

#include <stdexcept>

using supabase::SupabaseClient;

namespace {

// The procedure answers an integer; a single row holding it is read the same way.
int countFrom(const QJsonValue &data) {
    QJsonValue value = data;
    if (value.isArray() && value.toArray().size() == 1)
        value = value.toArray().first();
    if (value.isObject() && value.toObject().size() == 1)
        value = *value.toObject().begin();
    if (!value.isDouble())
        throw std::runtime_error("get_online_count answered something other than a number");
    return value.toInt();
}

} // namespace

OnlinePresenceService &OnlinePresenceService::instance() {
    static OnlinePresenceService *service = new OnlinePresenceService;
    return *service;
}

OnlinePresenceService::OnlinePresenceService() = default;

bool OnlinePresenceService::isRefreshing() const {
    return _refreshTimer && _refreshTimer->isActive();
}

QCoro::Task<> OnlinePresenceService::initialize() {
    if (_isInitialized)
        co_return;
    _isInitialized = true;
    try {
        co_await fetchOnlineCount();
        startRefresh();
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [PRESENCE] Error initializing: ") + QString::fromUtf8(e.what()));
    }
}

void OnlinePresenceService::startRefresh() {
    _refreshTimer.reset();
    _refreshTimer = std::make_unique<QTimer>();
    _refreshTimer->setInterval(refreshIntervalMs);
    // Each tick counts on its own; a slow count does not hold the next one back.
    QObject::connect(_refreshTimer.get(), &QTimer::timeout, this, [this] { runDetached(fetchOnlineCount()); });
    _refreshTimer->start();
}

QCoro::Task<> OnlinePresenceService::fetchOnlineCount() {
    try {
        const auto result = co_await SupabaseClient::instance().rpc(QStringLiteral("get_online_count")).execute();
        const int online = countFrom(result.data);
        Log::print(QStringLiteral("🟢 [PRESENCE] Online count: %1 (last 5 min)").arg(online));
        if (online != _count) {
            _count = online;
            notifyListeners();
        }
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [PRESENCE] Error fetching online count: ") + QString::fromUtf8(e.what()));
    }
}

void OnlinePresenceService::dispose() {
    _refreshTimer.reset();
    _isInitialized = false;
}
