#include "services/read_status_service.h"

#include "core/preferences.h"

ReadStatusService &ReadStatusService::instance() {
    static ReadStatusService service;
    return service;
}

QCoro::Task<> ReadStatusService::init() {
    Preferences &prefs = Preferences::instance();
    if (!prefs.isOpen())
        throw std::runtime_error("ReadStatusService: preferences store is not available");
    _ids.clear();
    _lookup.clear();
    for (const QString &id : prefs.getStringList(storageKey).value_or(QStringList()))
        add(id);
    _initialized = true;
    auto early = std::exchange(_earlyChanges, {});
    for (const auto &change : early)
        change();
    if (early.empty())
        _controller.add(_ids);
    co_return;
}

bool ReadStatusService::isRead(const QString &id) const {
    return _lookup.contains(id);
}

void ReadStatusService::markRead(const QString &id) {
    if (!_initialized) {
        _earlyChanges.push_back([this, id] { markRead(id); });
        add(id);
        return;
    }
    if (_lookup.contains(id))
        return;
    add(id);
    persist();
}

void ReadStatusService::toggle(const QString &id) {
    if (!_initialized) {
        _earlyChanges.push_back([this, id] { toggle(id); });
        _lookup.contains(id) ? remove(id) : add(id);
        return;
    }
    _lookup.contains(id) ? remove(id) : add(id);
    persist();
}

void ReadStatusService::add(const QString &id) {
    if (_lookup.contains(id))
        return;
    _lookup.insert(id);
    _ids.append(id);
}

void ReadStatusService::remove(const QString &id) {
    _lookup.remove(id);
    _ids.removeAll(id);
}

void ReadStatusService::persist() {
    Preferences::instance().setStringList(storageKey, _ids);
    _controller.add(_ids);
}

void ReadStatusService::resetForTesting() {
    _initialized = false;
    _ids.clear();
    _lookup.clear();
    _earlyChanges.clear();
}
