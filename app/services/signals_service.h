#pragma once

#include "core/stream.h"

#include <QJsonObject>
#include <QList>

#include <functional>

// Trade signals. So far only the live list of active signals that the sidebar marks.
class SignalsService final {
public:
    using ActiveRows = QList<QJsonObject>;
    using Source = std::function<Stream<ActiveRows>()>;

    static SignalsService &instance();

    // A new stream of the active rows of "signals", newest first; a failing feed yields an empty
    // list instead of an error. Throttled: the first list at once, then the last of every 2 s.
    Stream<ActiveRows> getActiveSignalsStream() const;

    // Where the raw rows come from (default: the back end's table stream); for tests.
    static void setSource(Source source);
    static void resetSource();

private:
    SignalsService() = default;
};
