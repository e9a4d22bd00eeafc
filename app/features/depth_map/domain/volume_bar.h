#pragma once

#include <QtGlobal>

namespace depth_map {

// The aggressive volume of about one second, from the trade that opened the bar; the newest bar grows.
struct VolumeBar {
    qint64 time = 0; // epoch ms of the opening trade
    double buyVolume = 0;
    double sellVolume = 0;

    friend bool operator==(const VolumeBar &, const VolumeBar &) = default;
};

} // namespace depth_map
