#include "features/traders/trader_profile.h"

QString TraderProfile::initials() const {
    // Single spaces only: a leading or doubled space gives an empty part, which adds nothing.
    const QStringList parts = displayName.split(QLatin1Char(' '));
    if (parts.size() < 2) {
        return displayName.isEmpty() ? QStringLiteral("?") : displayName.left(1).toUpper();
    }
    return (parts.at(0).left(1) + parts.at(1).left(1)).toUpper();
}

QString traderSignalStatusName(TraderSignalStatus status) {
    return status == TraderSignalStatus::active ? QStringLiteral("TraderSignalStatus.active")
                                                : QStringLiteral("TraderSignalStatus.closed");
}
