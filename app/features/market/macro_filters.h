#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

// The calendar's filter: currency codes as the filters screen offers them ("USD") and impact
// names ("high", "medium", "low"). An empty set filters nothing on its field.
struct MacroFilters {
    QSet<QString> currencies;
    QSet<QString> impacts;

    bool isDefault() const { return currencies.isEmpty() && impacts.isEmpty(); }
    bool operator==(const MacroFilters &) const = default;
};

// What the calendar keeps under the preference "macro_calendar_filters": the filter and the
// custom date range of the screen (each day as midnight in the device's zone).
struct SavedMacroFilters {
    static inline const QString preferenceKey = QStringLiteral("macro_calendar_filters");

    MacroFilters filters;
    std::optional<QDateTime> customStartDate;
    std::optional<QDateTime> customEndDate;

    // {"currencies": [...], "impacts": [...], "customStartDate": "yyyy-MM-dd", ...}; the dates
    // only when set, the codes sorted.
    QString toJson() const;
    // None for text that is not such an object: a code that is not text, a date that is no day.
    // Absent sets are empty.
    static std::optional<SavedMacroFilters> fromJson(const QString &text);
};
