#pragma once

#include <QDateTime>

#include <functional>

// The device clock, replaceable in tests so that ages and windows can be checked exactly.
class Clock final {
public:
    static qint64 nowMs();
    static QDateTime now();

    // Replaces the clock (nullptr restores the device clock).
    static void setForTesting(std::function<qint64()> nowMs);
};
