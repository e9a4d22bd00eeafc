#include "utils/signal_price_format.h"

#include "test_support.h"

#include <gtest/gtest.h>

TEST(FormatSignalPrice, DecimalsFollowTheInstrumentClass) {
    struct Case {
        std::optional<double> price;
        QString symbol;
        std::optional<QString> original;
        QString expected;
    };
    const QList<Case> cases = {
        {1.234567, "EURUSD", {}, "1.23457"},
        {151.2, "usdjpy", {}, "151.200"},
        {2345.678, "XAUJPY", {}, "2345.68"}, // metal comes before the yen pair
        {39000.55, "US30", {}, "39000.6"},
        {64000.123, "BTCUSD", {}, "64000.12"},
        {78.5, "USOIL", {}, "78.500"},
        {1.1, "", {}, "1.10000"},
        {std::nullopt, "EURUSD", {}, "-"},
        {1.2, "EURUSD", QString("  1.10500 "), "1.10500"},
        {1.2, "EURUSD", QString("   "), "1.20000"},
        {std::nullopt, "EURUSD", QString(" market "), "market"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatSignalPrice(c.price, c.symbol, c.original), c.expected) << c.symbol.toStdString();
}
