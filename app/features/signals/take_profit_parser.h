#pragma once

#include "features/signals/signal.h"
#include "features/signals/take_profit_level.h"

#include <QList>
#include <QString>

#include <optional>

// The take-profit and stop-loss levels a trader writes in free text: further targets in the
// description ("TP2: 1.0950"), hits ("✅ TP1: +25 pips") and later prices ("TP2: 1.0975",
// "SL: 1.0850") in the updates. Pure functions; odd text gives fewer levels, never a failure.
namespace take_profit {

// Level 1 from tp (or a later update price), the others from the description, then from the
// updates; sorted by number.
QList<TakeProfitLevel> parseLevels(const Signal &signal);

struct StopLossFromUpdates {
    std::optional<double> stopLoss;
    std::optional<QString> rawText; // the last "SL:" value looked at
};
// The newest valid "SL:" value when the updates are newest first.
StopLossFromUpdates parseStopLoss(const QList<SignalUpdate> &updates);

// The stop loss a signal shows, the same on every screen: its own, else (when it has none) the newest
// valid "SL:" of its updates. `text` is the trader's own text where there is one.
struct ShownStopLoss {
    std::optional<double> value;
    std::optional<QString> text;
};
ShownStopLoss shownStopLoss(const Signal &signal);

// The description without its "TPn: price" entries and the commas they leave behind.
QString cleanDescription(const QString &text);
// What the removal of entries leaves behind, tidied: runs of commas to one, a comma at either
// end gone, blanks trimmed.
QString tidyCommas(QString text);

} // namespace take_profit
