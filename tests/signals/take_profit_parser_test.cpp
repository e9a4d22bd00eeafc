#include "features/signals/take_profit_parser.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using take_profit::cleanDescription;
using take_profit::parseLevels;
using take_profit::parseStopLoss;

constexpr auto hit = TakeProfitStatus::hit;
constexpr auto missed = TakeProfitStatus::missed;
constexpr auto pending = TakeProfitStatus::pending;

// Updates newest first, as the services attach them.
QList<SignalUpdate> updates(const QStringList &messages) {
    QList<SignalUpdate> list;
    for (const QString &message : messages) {
        SignalUpdate u;
        u.id = QString::number(list.size());
        u.signalId = "s";
        u.message = message;
        list.append(u);
    }
    return list;
}

Signal signalWith(std::optional<double> tp, bool active, std::optional<QString> description,
                  const QStringList &messages = {}) {
    Signal s;
    s.id = "s";
    s.tp = tp;
    s.isActive = active;
    s.description = description;
    if (!messages.isEmpty())
        s.updates = updates(messages);
    return s;
}

TakeProfitLevel level(int number, double price, TakeProfitStatus status, std::optional<int> pips = {}) {
    return TakeProfitLevel{number, price, status, pips};
}

std::string describe(const QList<TakeProfitLevel> &levels) {
    QStringList parts;
    for (const TakeProfitLevel &l : levels)
        parts << QStringLiteral("%1@%2 %3 %4")
                     .arg(l.label())
                     .arg(l.price)
                     .arg(toString(l.status))
                     .arg(l.pips ? QString::number(*l.pips) : QStringLiteral("-"));
    return parts.join(QStringLiteral("; ")).toStdString();
}

} // namespace

TEST(TakeProfitLevels, FromTpDescriptionAndUpdates) {
    struct Case {
        const char *name;
        Signal signal;
        QList<TakeProfitLevel> expected;
    };
    const QString three = "TP2: 1.1050, TP3: 1.1100";
    const QList<Case> cases = {
        {"open, all pending",
         signalWith(1.1, true, three),
         {level(1, 1.1, pending), level(2, 1.105, pending), level(3, 1.11, pending)}},
        {"closed after TP1",
         signalWith(1.1, false, three, {"✅ TP1: +25 pips"}),
         {level(1, 1.1, hit, 25), level(2, 1.105, missed), level(3, 1.11, missed)}},
        {"hit with a fraction is cut", signalWith(1.1, true, {}, {"TP1_HIT: +25.7 pips"}), {level(1, 1.1, hit, 25)}},
        {"negative pips cut toward zero", signalWith(1.1, true, {}, {"TP1: -3.9 pips"}), {level(1, 1.1, hit, -3)}},
        {"the oldest hit report wins",
         signalWith(1.1, true, {}, {"TP1: +30 pips", "TP1: +25 pips"}),
         {level(1, 1.1, hit, 25)}},
        {"the newest update price wins",
         signalWith(1.1, true, {}, {"TP3: 1.1200", "TP3: 1.1150"}),
         {level(1, 1.1, pending), level(3, 1.12, pending)}},
        {"the description wins over an update price",
         signalWith(1.1, true, "TP2: 1.1050", {"TP2: 1.0975"}),
         {level(1, 1.1, pending), level(2, 1.105, pending)}},
        {"decimal comma in the description",
         signalWith(1.1, true, "TP2: 1,0850"),
         {level(1, 1.1, pending), level(2, 1.085, pending)}},
        {"level 1 from an update when tp is absent",
         signalWith({}, true, {}, {"TP1: 1.0990"}),
         {level(1, 1.099, pending)}},
        {"no level 1 without a price, even with a hit", signalWith({}, true, {}, {"✅ TP1: +25 pips"}), {}},
        {"a pips report is never a price",
         signalWith({}, true, {}, {"TP1: 25 pips", "TP2: 1.0850 pips", "TP3: 1,0850pips"}),
         {}},
        {"worthless description entries", signalWith(1.1, true, "TP2: 0 TP2: abc TP1: 1.5"), {level(1, 1.1, pending)}},
        {"the description is not merged",
         signalWith(1.1, true, "TP2: 1.2 TP2: 1.3"),
         {level(1, 1.1, pending), level(2, 1.2, pending), level(2, 1.3, pending)}},
        {"case does not matter",
         signalWith(1.1, false, "tp2: 1.2", {"tp2_hit: 40 PIPS"}),
         {level(1, 1.1, missed), level(2, 1.2, hit, 40)}},
        {"only the first hit of a message counts",
         signalWith(1.1, true, "TP2: 1.2", {"TP1: +10 pips TP2: +20 pips"}),
         {level(1, 1.1, hit, 10), level(2, 1.2, pending)}},
        {"update level 0 is kept",
         signalWith(1.1, true, {}, {"TP0: 1.1"}),
         {level(0, 1.1, pending), level(1, 1.1, pending)}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseLevels(c.signal), c.expected) << c.name << ": " << describe(parseLevels(c.signal));
}

TEST(TakeProfitLevels, StopLossFromTheNewestValidUpdate) {
    struct Case {
        QStringList messages;
        std::optional<double> stopLoss;
        std::optional<QString> raw;
    };
    const QList<Case> cases = {
        {{"SL: 1,0850", "SL: 1.0800"}, 1.085, QString("1,0850")},
        {{"SL: 0"}, std::nullopt, QString("0")},
        {{"SL: 0", "sl: 1.07"}, 1.07, QString("1.07")},
        {{"TP2: 1.0975", "Securing profits"}, std::nullopt, std::nullopt},
        {{}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto found = parseStopLoss(updates(c.messages));
        EXPECT_EQ(found.stopLoss, c.stopLoss) << c.messages.join('|').toStdString();
        EXPECT_EQ(found.rawText, c.raw) << c.messages.join('|').toStdString();
    }
}

TEST(TakeProfitLevels, DescriptionCleanup) {
    const QList<std::pair<QString, QString>> cases = {
        {"Setup on H1. TP2: 1.0950, TP3: 1.1000", "Setup on H1."},
        {"Long idea\nTP2: 1.1\nTP3: 1.2", "Long idea"},
        {"TP2: 1.1000. Good luck", "Good luck"},
        {"TP2: 1,0850 setup", "setup"},
        {"TP2: 1.1000, TP3: 1.2000", ""},
        {"TP1: 1.1, Retest, , then up", "Retest, then up"},
        {", tp2: 1.2 wait ,", "wait"},
        {"", ""},
        {"No levels here, just text", "No levels here, just text"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(cleanDescription(text), expected) << text.toStdString();
}
