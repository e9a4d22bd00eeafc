#pragma once

#include "features/market/macro_event.h"

#include <QList>
#include <QStringList>

// The events' names in order ("?" for one without), for comparing lists at a glance.
inline QStringList names(const QList<MacroEvent> &events) {
    QStringList out;
    for (const MacroEvent &e : events)
        out.append(e.eventName.value_or(QStringLiteral("?")));
    return out;
}
