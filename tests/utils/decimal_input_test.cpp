#include "utils/decimal_input.h"

#include <QLineEdit>
#include <QTest>

#include "test_support.h"

#include <gtest/gtest.h>

TEST(ParseDecimalFlexible, AcceptsCommaOrDotAndSpaces) {
    const QList<std::pair<QString, std::optional<double>>> cases = {
        {"1 234,50", 1234.5},
        {QStringLiteral("1\u00A0234,50"), 1234.5},
        {"12,", 12.0},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"-.", std::nullopt},
        {"", std::nullopt},
        {"1.234,5", std::nullopt},
        {"  7  ", 7.0},
        {"-0,25", -0.25},
        {"1e3", 1000.0},
        {"12a", std::nullopt},
        {"-5-", -5.0},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(parseDecimalFlexible(input), expected) << input.toStdString();
}

TEST(DecimalValidator, MessagesForEmptyMalformedAndLoneMinus) {
    const QString field = QStringLiteral("Stop Loss");
    const QList<std::pair<std::optional<QString>, std::optional<QString>>> cases = {
        {std::nullopt, "Podaj Stop Loss"},
        {"  ", "Podaj Stop Loss"},
        {"12a", "Użyj tylko cyfr oraz , lub ."},
        {"5.", "Użyj tylko cyfr oraz , lub ."},
        {"1,2,3", "Użyj tylko cyfr oraz , lub ."},
        {"-", "Nieprawidłowa liczba (Stop Loss)"},
        {",5", std::nullopt},
        {"-0,25", std::nullopt},
        {"1.10500", std::nullopt},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(decimalValidator(value, field), expected) << value.value_or("<none>").toStdString();
}

TEST(DecimalCommaDotFormatter, KeepsDigitsOneLeadingMinusAndTheFirstSeparator) {
    const DecimalCommaDotFormatter formatter;
    const QList<std::pair<QString, QString>> cases = {
        {"12a,5.3", "12,53"}, {"1-2", "12"}, {"-1-2", "-12"}, {"3.1,4", "3.14"}, {"", ""}, {"٣4", "4"},
    };
    for (const auto &[typed, shown] : cases) {
        const TextEditingValue out = formatter.formatEditUpdate({}, {typed, 1, 1, 0, 1});
        EXPECT_EQ(out.text, shown) << typed.toStdString();
        EXPECT_EQ(out.selectionBase, shown.size());
        EXPECT_EQ(out.selectionExtent, shown.size());
        EXPECT_EQ(out.composingStart, -1);
    }
}

TEST(DecimalCommaDotFormatter, AppliesToWhatAUserTypesInAField) {
    QLineEdit field;
    DecimalCommaDotFormatter::attach(&field);
    QTest::keyClicks(&field, "1x2,3.4");
    EXPECT_EQ(field.text(), "12,34");
    EXPECT_EQ(field.cursorPosition(), 5);
}
