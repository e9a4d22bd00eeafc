/*
 * Works out a signal's take-profit levels and stop loss from its own fields and from the free text
 * of its description and updates. parseLevels reads all updates first, into one table of hits and
 * one of prices, because a level's status depends on hits reported anywhere in them; only then
 * does it add levels and sort them. The stop loss is looked for in the updates only when the
 * signal carries none. The text functions at the end strip the level entries from a description
 * and tidy the commas left behind.
 */
#include "features/signals/take_profit_parser.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace take_profit {

namespace {

// "TP2_HIT: +40 pips" captures 2 and 40: the plus stays outside the group, a minus stays inside
// it.
const QRegularExpression &hitPattern() {
    static const QRegularExpression re(QStringLiteral(R"((?:✅\s*TP|TP)(\d+)(?:_HIT)?:\s*\+?(-?\d+(?:\.\d+)?)\s*pips)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The decimal form is tried first; otherwise "1.0850" would be captured as just "1".
const QRegularExpression &pricePattern() {
    static const QRegularExpression re(QStringLiteral(R"(TP(\d+):\s*([0-9]+[.,][0-9]+|[0-9]+))"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The caret needs a view that starts right after the price, which is what parseLevels passes.
const QRegularExpression &pipsAfter() {
    static const QRegularExpression re(QStringLiteral(R"(^\s*pips)"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

std::optional<double> price(const QString &text) {
    bool ok = false;
    const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Digits too long for an int give nothing, and the callers then skip the entry.
std::optional<int> levelNumber(const QString &text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Insertion-ordered table of level number to value.
struct LevelTable {
    QList<int> order;
    QHash<int, double> values;

    bool contains(int number) const { return values.contains(number); }
    // Setting a number again replaces its value but keeps its first position in the order.
    void set(int number, double value) {
        if (!values.contains(number))
            order.append(number);
        values.insert(number, value);
    }
};

} // namespace

// A closed signal with tp 1.085, description "TP2: 1.09" and update "TP1: +25 pips" gives level 1
// hit with 25 pips and level 2 missed.
QList<TakeProfitLevel> parseLevels(const Signal &signal) {
    const bool closed = !signal.isActive;
    LevelTable hits;
    LevelTable updatePrices;
    const QList<SignalUpdate> updates = signal.updates.value_or(QList<SignalUpdate>{});
    for (const SignalUpdate &update : updates) {
        const QRegularExpressionMatch hit = hitPattern().match(update.message);
        if (hit.hasMatch()) {
            const std::optional<int> number = levelNumber(hit.captured(1));
            bool ok = false;
            const double pips = hit.captured(2).toDouble(&ok);
            if (number && ok)
                hits.set(*number, pips);
        }
        auto prices = pricePattern().globalMatch(update.message);
        while (prices.hasNext()) {
            const QRegularExpressionMatch m = prices.next();
            // "TP1: 25 pips" reports a hit; the greedy match takes the number whole.
            if (pipsAfter().match(QStringView(update.message).mid(m.capturedEnd(0))).hasMatch())
                continue;
            const std::optional<int> number = levelNumber(m.captured(1));
            const std::optional<double> value = price(m.captured(2));
            // The first usable price of a level stays, whereas a later hit above overwrites the
            // earlier pips.
            if (number && value && *value > 0 && !updatePrices.contains(*number))
                updatePrices.set(*number, *value);
        }
    }

    QList<TakeProfitLevel> levels;
    QList<int> numbers;
    auto add = [&](int number, double at) {
        TakeProfitLevel level;
        level.number = number;
        level.price = at;
        if (hits.contains(number)) {
            level.status = TakeProfitStatus::hit;
            // Fractions are cut towards zero: 25.9 becomes 25 and -3.7 becomes -3.
            level.pips = static_cast<int>(std::trunc(hits.values.value(number)));
        } else {
            level.status = closed ? TakeProfitStatus::missed : TakeProfitStatus::pending;
        }
        levels.append(level);
        numbers.append(number);
    };

    // The signal's own target outranks a level 1 price from the updates.
    if (signal.tp)
        add(1, *signal.tp);
    else if (updatePrices.contains(1))
        add(1, updatePrices.values.value(1));

    if (signal.description && !signal.description->isEmpty()) {
        auto entries = pricePattern().globalMatch(*signal.description);
        while (entries.hasNext()) {
            const QRegularExpressionMatch m = entries.next();
            const std::optional<int> number = levelNumber(m.captured(1));
            const std::optional<double> value = price(m.captured(2));
            // Level 1 was settled above, so a "TP1" entry in the description is passed over.
            if (number && *number >= 2 && value && *value > 0)
                add(*number, *value);
        }
    }

    // Updates only fill gaps: a level already priced by the signal or description keeps that
    // price.
    for (int number : updatePrices.order) {
        if (!numbers.contains(number))
            add(number, updatePrices.values.value(number));
    }

    // Stable, so levels with equal numbers keep the order they were added in.
    std::stable_sort(levels.begin(), levels.end(),
                     [](const TakeProfitLevel &a, const TakeProfitLevel &b) { return a.number < b.number; });
    return levels;
}

// Stops at the first positive value. After "SL: 0" alone, rawText holds "0" while stopLoss stays
// empty, so callers must test stopLoss.
StopLossFromUpdates parseStopLoss(const QList<SignalUpdate> &updates) {
    static const QRegularExpression re(QStringLiteral(R"(SL:\s*([0-9]+[.,][0-9]+|[0-9]+))"),
                                       QRegularExpression::CaseInsensitiveOption);
    StopLossFromUpdates found;
    for (const SignalUpdate &update : updates) {
        const QRegularExpressionMatch m = re.match(update.message);
        if (!m.hasMatch())
            continue;
        found.rawText = m.captured(1);
        const std::optional<double> value = price(*found.rawText);
        if (value && *value > 0) {
            found.stopLoss = value;
            break;
        }
    }
    return found;
}

// Number and text come from the same source, never one from each.
ShownStopLoss shownStopLoss(const Signal &signal) {
    if (!signal.sl && signal.updates) {
        const StopLossFromUpdates fromUpdates = parseStopLoss(*signal.updates);
        if (fromUpdates.stopLoss)
            return {fromUpdates.stopLoss, fromUpdates.rawText};
    }
    return {signal.sl, signal.slOriginal};
}

// "TP1: 1,0850, TP2: 1.09, Note" becomes "Note": each match also takes its trailing comma and
// spaces.
QString cleanDescription(const QString &text) {
    if (text.isEmpty())
        return {};
    // A decimal comma ("1,0850") belongs to the number; a comma before a space or the next entry
    // separates entries.
    static const QRegularExpression entry(QStringLiteral(R"(TP\d+:\s*[0-9.]+(?:,[0-9][0-9.]*)?\s*,?\s*)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString cleaned = text;
    return tidyCommas(cleaned.remove(entry));
}

// Runs are collapsed before the ends are trimmed, since each end pattern removes a single comma:
// ",, Entry now ,," turns into ", Entry now," and then "Entry now".
QString tidyCommas(QString text) {
    static const QRegularExpression commaRuns(QStringLiteral(R"(\s*,\s*,+)"));
    static const QRegularExpression leadingComma(QStringLiteral(R"(^\s*,\s*)"));
    static const QRegularExpression trailingComma(QStringLiteral(R"(\s*,\s*$)"));
    text.replace(commaRuns, QStringLiteral(","));
    text.remove(leadingComma);
    text.remove(trailingComma);
    return text.trimmed();
}

} // namespace take_profit
