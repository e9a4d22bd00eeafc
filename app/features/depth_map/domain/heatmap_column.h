#pragma once

#include <QList>
#include <QtGlobal>

namespace depth_map {

struct HeatmapLevel {
    double price = 0;
    double quantity = 0;

    friend bool operator==(const HeatmapLevel &, const HeatmapLevel &) = default;
};

// Implicitly shared and never changed once built: columns that show the same book (the synthetic
// ones) hold one list, and a frame copies the visible columns as cheap handles.
using HeatmapLevels = QList<HeatmapLevel>;

// One recording of the book: its best bids from the highest down, then its best asks from the
// lowest up, at most 50 of each, quantities above 0 only.
struct HeatmapColumn {
    qint64 time = 0; // epoch ms
    HeatmapLevels levels;
    bool isSynthetic = false;
};

} // namespace depth_map
