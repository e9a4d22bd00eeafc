#include "providers/timezone_provider.h"

#include "services/timezone_service.h"

#include <QCoroTimer>
#include <QPointer>

#include <chrono>

TimezoneProvider::TimezoneProvider(QObject *parent) : ChangeNotifier(parent) {
    _loadTimezone(); // detached: runs on after the constructor returns
}

QCoro::Task<> TimezoneProvider::_loadTimezone() {
    QPointer<TimezoneProvider> self(this);
    co_await TimezoneService::getSelectedTimezoneAsync();
    // The read may finish without suspending; waiting one turn of the loop lets the creator
    // attach its listeners before the notification.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (self)
        self->notifyListeners();
}

QCoro::Task<> TimezoneProvider::setTimezone(std::optional<QString> timezone) {
    QPointer<TimezoneProvider> self(this);
    co_await TimezoneService::setSelectedTimezone(std::move(timezone));
    if (self)
        self->notifyListeners();
}
