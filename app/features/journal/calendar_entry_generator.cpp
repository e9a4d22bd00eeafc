#include "features/journal/calendar_entry_generator.h"

#include "core/log.h"

#include <QJsonDocument>

namespace {

QString valueText(const QJsonValue &value) {
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("null");
    if (value.isString())
        return value.toString();
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"v", value}}).toJson(QJsonDocument::Compact));
}

} // namespace

QList<DayTileModel> CalendarEntryGenerator::generateCalendarGridEntries(int month, int year,
                                                                        const QMap<QDate, QJsonObject> &summaries) {
    const QDate first(year, month, 1);
    const int days = first.daysInMonth();
    const int leading = first.dayOfWeek() - 1;
    QList<DayTileModel> cells;
    cells.reserve(cellCount);
    for (int i = 0; i < leading; ++i)
        cells.append(DayTileModel::empty());
    for (int d = 1; d <= days; ++d) {
        const QDate day(year, month, d);
        cells.append(DayTileModel::fromDate(day));
        const auto it = summaries.constFind(day);
        if (it != summaries.constEnd())
            Log::line(QStringLiteral("📅"), u"[GENERATOR]",
                      QStringLiteral("Day %1: volatility = %2, daily_pnl = %3")
                          .arg(d)
                          .arg(valueText(it->value("daily_volatility")), valueText(it->value("daily_pnl"))));
    }
    while (cells.size() < cellCount)
        cells.append(DayTileModel::empty());
    return cells;
}
