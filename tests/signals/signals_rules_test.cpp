// The rules of the signal screens and the older card, as tables: the signals screen's statistics
// strip, sorting and pair choices; the history's values and totals; the older card's colours,
// badge, decimals and description; the trading rooms of the delayed replay.
#include "features/signals/free_signals_history_screen.h"
#include "features/signals/signal_card.h"
#include "features/signals/signals_screen.h"
#include "services/delayed_proof_service.h"

#include "core/clock.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

Signal closed(const QString &result, const QString &closedAt = QStringLiteral("2026-01-04T12:00:00Z"),
              const QString &symbol = QStringLiteral("EURUSD")) {
    QJsonObject row{{"id", QString("c-" + result + closedAt)},
                    {"symbol", symbol},
                    {"is_active", false},
                    {"created_at", "2026-01-03T08:00:00Z"}};
    if (!result.isNull())
        row.insert("result", result);
    if (!closedAt.isEmpty())
        row.insert("closed_at", closedAt);
    return Signal::fromMap(row);
}

QList<Signal> withResults(const QStringList &results) {
    QList<Signal> list;
    for (const QString &r : results)
        list.append(closed(r));
    return list;
}

QStringList symbols(const QList<Signal> &list) {
    QStringList out;
    for (const Signal &s : list)
        out.append(s.symbol);
    return out;
}

} // namespace

TEST(SignalsStrip, PipsAndRAddUpAndAnyMinusIsALoss) {
    using Stats = SignalsScreen::Stats;
    const struct {
        QStringList results;
        Stats stats;
        const char *pips;
        const char *rate;
    } cases[] = {
        {{}, {0, 0, 0, 0}, "0", "—%"},
        {{"+25 pips ✅"}, {1, 25, 1, 0}, "+25", "100%"},
        {{"-10 pips ❌"}, {1, -10, 0, 1}, "-10", "0%"},
        {{"0 pips"}, {1, 0, 0, 0}, "0", "—%"},
        {{"+25 pips ✅", "+2 R", "-1 R"}, {3, 26, 2, 1}, "+26", "67%"},
        {{"+5 / -3 pips"}, {1, -3, 0, 1}, "-3", "0%"}, // a text with both signs is a loss
        {{"+1 R"}, {1, 1, 1, 0}, "+1", "100%"},
        {{"", "WIN"}, {2, 0, 0, 0}, "0", "—%"},
    };
    for (const auto &c : cases) {
        const Stats stats = SignalsScreen::computeStats(withResults(c.results));
        EXPECT_EQ(stats, c.stats) << c.results.join(", ").toStdString();
        EXPECT_EQ(SignalsScreen::totalPipsText(stats.pips), c.pips) << c.results.join(", ").toStdString();
        EXPECT_EQ(SignalsScreen::winRateText(stats.wins, stats.losses), c.rate) << c.results.join(", ").toStdString();
    }
}

TEST(SignalsTable, SortsByTheChosenKeyAndResultColoursBySign) {
    QList<Signal> list;
    for (const auto &[symbol, result, created] : {std::tuple{"eurusd", "+25 pips ✅", "2026-01-03T08:00:00Z"},
                                                  std::tuple{"EURUSD", "-15 pips ❌", "2026-01-05T08:00:00Z"},
                                                  std::tuple{"AUDCAD", "0 pips", "2026-01-04T08:00:00Z"}}) {
        Signal s = closed(QString::fromUtf8(result));
        s.symbol = QString::fromUtf8(symbol);
        s.createdAt = QDateTime::fromString(QString::fromLatin1(created), Qt::ISODate);
        list.append(s);
    }
    EXPECT_EQ(symbols(SignalsScreen::sortSignals(list, "date", false)), (QStringList{"EURUSD", "AUDCAD", "eurusd"}));
    EXPECT_EQ(symbols(SignalsScreen::sortSignals(list, "date", true)), (QStringList{"eurusd", "AUDCAD", "EURUSD"}));
    EXPECT_EQ(symbols(SignalsScreen::sortSignals(list, "result", false)), (QStringList{"eurusd", "AUDCAD", "EURUSD"}));
    EXPECT_EQ(symbols(SignalsScreen::sortSignals(list, "result", true)), (QStringList{"EURUSD", "AUDCAD", "eurusd"}));
    // Code units: capitals before small letters.
    EXPECT_EQ(symbols(SignalsScreen::sortSignals(list, "pair", true)), (QStringList{"AUDCAD", "EURUSD", "eurusd"}));

    const struct {
        const char *result;
        int sign;
    } signs[] = {{"+25 pips ✅", 1}, {"-3 R", -1}, {"12", 1}, {"-0.5", -1}, {"0 pips", 0}, {"BE", 0}, {"", 0}};
    for (const auto &c : signs)
        EXPECT_EQ(SignalsScreen::resultSign(QString::fromUtf8(c.result)), c.sign) << c.result;
}

TEST(SignalsTable, PairChoicesAreEachSymbolOnceInCodeUnitOrder) {
    QList<Signal> list;
    for (const char *symbol : {"EURUSD", "BTCUSD", "EURUSD", "AAPL", "eurusd"})
        list.append(closed(QStringLiteral("+1"), QStringLiteral("2026-01-04T12:00:00Z"), QString::fromLatin1(symbol)));
    EXPECT_EQ(SignalsScreen::pairChoices(list), (QStringList{"AAPL", "ALL", "BTCUSD", "EURUSD", "eurusd"}));
    EXPECT_EQ(SignalsScreen::pairChoices({}), QStringList{"ALL"});
}

TEST(SignalsTable, ClosedSignalsSortNewestClosingFirstWithUndatedOnesAsNow) {
    Clock::setForTesting([] { return QDateTime(QDate(2026, 1, 10), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch(); });
    QList<Signal> list = {closed("a", "2026-01-02T10:00:00Z"), closed("b", ""), closed("c", "2026-01-11T10:00:00Z"),
                          closed("d", "2026-01-05T10:00:00Z")};
    QStringList results;
    for (const Signal &s : SignalsScreen::sortByClosing(list))
        results.append(*s.result);
    EXPECT_EQ(results, (QStringList{"c", "b", "d", "a"}));
    Clock::setForTesting(nullptr);
}

TEST(SignalsHistory, ValuesTotalsAndTheTotalText) {
    const QList<Signal> list = withResults({"+30 pips ✅", "-12 pips ❌", "+2 R", "+15", "BE", QString()}) +
                               QList<Signal>{closed("+99 pips ✅", QString())};
    const auto processed = FreeSignalsHistoryScreen::processSignals(list);
    EXPECT_EQ(processed.signalList.size(), 6) << "a signal without a closing time is neither listed nor counted";
    EXPECT_EQ(processed.totals, (FreeSignalsHistoryScreen::Totals{35, 3, 1}));
    EXPECT_EQ(FreeSignalsHistoryScreen::totalPipsText(35), "+35 PIPs");
    EXPECT_EQ(FreeSignalsHistoryScreen::totalPipsText(0), "0 PIPs");
    EXPECT_EQ(FreeSignalsHistoryScreen::totalPipsText(-5), "-5 PIPs");

    const struct {
        const char *result;
        int value;
    } values[] = {{"+30 pips ✅", 30}, {"-12 pips ❌", -12}, {"+2 R", 2},
                  {"+15", 15},        {"BE", 0},           {"-1R", -1}, // no blank before R: the first integer
                  {"+3 r", 3},                                          // no capital R either
                  {"WIN 2x", 2}};
    for (const auto &c : values)
        EXPECT_EQ(FreeSignalsHistoryScreen::resultValue(QString::fromUtf8(c.result)), c.value) << c.result;

    const auto order = FreeSignalsHistoryScreen::processSignals(
        {closed("old", "2026-01-01T10:00:00Z"), closed("new", "2026-01-03T10:00:00Z")});
    EXPECT_EQ(*order.signalList.first().result, "new") << "newest closing first";
}

TEST(OlderSignalCard, DirectionColourBadgeAndDecimals) {
    const struct {
        const char *type;
        QColor colour;
        bool rising;
    } directions[] = {{"BUY", OrvantaTheme::secondary, true},
                      {"buy", OrvantaTheme::error, true}, // a rising icon on red
                      {"Buy Limit", OrvantaTheme::error, true},
                      {"SELL", OrvantaTheme::error, false}};
    for (const auto &c : directions) {
        EXPECT_EQ(SignalCard::directionColour(c.type), c.colour) << c.type;
        EXPECT_EQ(SignalCard::rising(c.type), c.rising) << c.type;
    }

    const struct {
        std::optional<QString> result;
        const char *polish;
        const char *english;
    } badges[] = {{std::nullopt, "BE", "BE"},
                  {"", "BE", "BE"},
                  {"WIN", "Zysk WIN", "Profit WIN"},
                  {"przegrana", "Strata przegrana", "Loss przegrana"},
                  {"BREAKEVEN", "BE", "BE"},
                  {"+25 pips ✅", "Zysk +25 pips ✅", "Profit +25 pips ✅"},
                  {"0 pips", "BE", "BE"},
                  {"-20 pips ❌", "Strata -20 pips ❌", "Loss -20 pips ❌"},
                  {"+5 -3", "Strata +5 -3", "Loss +5 -3"}};
    for (const auto &c : badges) {
        EXPECT_EQ(SignalCard::resultBadgeText(c.result, true), QString::fromUtf8(c.polish)) << c.polish;
        EXPECT_EQ(SignalCard::resultBadgeText(c.result, false), QString::fromUtf8(c.english)) << c.english;
    }

    const struct {
        double value;
        const char *text;
    } decimals[] = {{1.0, "1.0"},  {2, "2.0"}, {1.085, "1.085"}, {39000, "39000.0"}, {0.1 + 0.2, "0.30000000000000004"},
                    {-0.5, "-0.5"}};
    for (const auto &c : decimals)
        EXPECT_EQ(SignalCard::shortestDecimal(c.value), c.text) << c.text;
}

TEST(OlderSignalCard, OnlyTp2AndTp3LeaveTheDescription) {
    const struct {
        std::optional<QString> description;
        const char *cleaned;
        std::optional<QString> tp2;
        std::optional<QString> tp3;
    } cases[] = {
        {"Setup. TP2: 1.1050, TP3: 1.1100", "Setup.", "1.1050", "1.1100"},
        {"TP1: 1.1000, TP2: 1.1050", "TP1: 1.1000", "1.1050", std::nullopt},
        {"long idea tp3: 1.2", "long idea", std::nullopt, "1.2"},
        {"TP2: 1.1, TP3: 1.2", "", "1.1", "1.2"},
        {std::nullopt, "", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const std::string name = c.description ? c.description->toStdString() : "none";
        EXPECT_EQ(SignalCard::cleanDescription(c.description), c.cleaned) << name;
        EXPECT_EQ(SignalCard::takeProfitFromDescription(c.description, 2), c.tp2) << name;
        EXPECT_EQ(SignalCard::takeProfitFromDescription(c.description, 3), c.tp3) << name;
    }
    EXPECT_TRUE(SignalCard::isLongDescription(QString(201, u'x')));
    EXPECT_FALSE(SignalCard::isLongDescription(QString(50, u'x') + "\n" + QString(50, u'x') + "\n" + QString(50, u'x') +
                                               "\n" + QString(47, u'x')));
    EXPECT_TRUE(SignalCard::isLongDescription("a\nb\nc\nd\ne"));
    EXPECT_EQ(SignalCard::formatDate(std::nullopt), "N/A");
}

TEST(DelayedReplay, RoomsBySlotAndExactlyEnglish) {
    const struct {
        const char *slot;
        const char *language;
        const char *room;
    } cases[] = {
        {"brast", "pl", "a1b2c3d4-5678-9abc-def0-123456789abc"},
        {"brast", "en", "f7a8b9c0-1234-56ab-cdef-777777777777"},
        {"orvanta", "en", "e6f7a8b9-0123-45ab-cdef-666666666666"},
        {"orvanta", "de", "c4d5e6f7-8901-2abc-def3-456789012abc"},
        {"velko", "pl", "b2c3d4e5-6789-0abc-def1-234567890abc"},
        {"velko", "EN", "b2c3d4e5-6789-0abc-def1-234567890abc"}, // not "en": the other room
        {"free", "en", "e5f6a7b8-9012-34ab-cdef-555555555555"},
        {"Brast", "pl", "b2c3d4e5-6789-0abc-def1-234567890abc"}, // slot keys are case-sensitive
    };
    for (const auto &c : cases)
        EXPECT_EQ(DelayedProofService::getRoomId(c.slot, c.language), c.room) << c.slot << " " << c.language;

    Clock::setForTesting([] { return QDateTime(QDate(2026, 3, 2), QTime(12, 0, 0, 5), Qt::UTC).toMSecsSinceEpoch(); });
    EXPECT_EQ(DelayedProofService::_cutoffIso(), "2026-03-01T12:00:00.005Z");
    Clock::setForTesting(nullptr);
}
