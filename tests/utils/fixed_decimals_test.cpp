#include "utils/fixed_decimals.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(FixedDecimals, RoundsTheExactValueWithHalvesAwayFromZero) {
    struct Case {
        double value;
        int decimals;
        QString expected;
    };
    const std::vector<Case> cases = {
        {1000.25, 1, "1000.3"}, // an exact tie: printf would give 1000.2
        {12.5, 0, "13"},
        {-2.5, 0, "-3"},
        {0.5, 0, "1"},
        {61234.25, 1, "61234.3"},
        {102.25, 1, "102.3"},
        {0.15, 1, "0.1"},    // stored as 0.1499999...: below the tie
        {2.675, 2, "2.67"},  // stored as 2.67499999...
        {99.95, 1, "100.0"}, // stored just above the tie; the carry runs through
        {9.9999, 3, "10.000"},
        {3000.15, 1, "3000.2"},
        {42, 3, "42.000"},
        {0, 1, "0.0"},
        {-0.04, 1, "-0.0"},
        {123456789.125, 2, "123456789.13"},
        {1e21, 0, "1000000000000000000000"},
        {std::numeric_limits<double>::infinity(), 1, "inf"},
        {-std::numeric_limits<double>::infinity(), 1, "-inf"},
        {std::nan(""), 2, "nan"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fixedDecimals(c.value, c.decimals), c.expected) << c.value << " with " << c.decimals;
}

TEST(FixedDecimals, RoundHalfAwayFromZero) {
    EXPECT_EQ(roundHalfAwayFromZero(6000.5), 6001);
    EXPECT_EQ(roundHalfAwayFromZero(-6000.5), -6001);
    EXPECT_EQ(roundHalfAwayFromZero(6000.49), 6000);
}
