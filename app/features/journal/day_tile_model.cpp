#include "features/journal/day_tile_model.h"

DayTileModel DayTileModel::fromDate(const QDate &day) {
    return {day.day(), day.startOfDay(Qt::LocalTime), false};
}

DayTileModel DayTileModel::empty() {
    return {0, QDateTime::currentDateTime(), true};
}
