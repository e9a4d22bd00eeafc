#pragma once

#include <QDateTime>

// One cell of the journal's month grid: a day of the month, or an empty cell before the first or
// after the last day.
struct DayTileModel {
    int dayNumber = 0;
    // Local midnight of the day; for an empty cell the moment it was made, which means nothing.
    QDateTime date;
    bool isEmpty = true;

    static DayTileModel fromDate(const QDate &day);
    static DayTileModel empty();
};
