#pragma once

#include "features/journal/day_tile_model.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QMap>

// The month grid of the journal calendar: always 42 cells, seven a row from Monday, the days of
// the month after as many empty cells as the first day is past Monday, empty cells after them.
class CalendarEntryGenerator final {
public:
    CalendarEntryGenerator() = delete;

    static constexpr int cellCount = 42;

    // `summaries`: the month's daily_summary rows by their local date; only logged.
    static QList<DayTileModel> generateCalendarGridEntries(int month, int year,
                                                           const QMap<QDate, QJsonObject> &summaries = {});
};
