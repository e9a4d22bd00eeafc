#pragma once

#include "toolkit/change_notifier.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// Tells screens when the user's zone is known and when it changes; they read the zone from
// TimezoneService.
class TimezoneProvider final : public ChangeNotifier {
    Q_OBJECT
public:
    // Starts reading the selected zone at once; listeners hear about it once it is read.
    explicit TimezoneProvider(QObject *parent = nullptr);

    // Saves the choice (none = device zone), then notifies.
    QCoro::Task<> setTimezone(std::optional<QString> timezone);

private:
    QCoro::Task<> _loadTimezone();
};
