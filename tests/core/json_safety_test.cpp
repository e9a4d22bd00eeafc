#include "core/json_safety.h"

#include "test_support.h"

#include <gtest/gtest.h>

TEST(DecodeJsonMap, OnlyAJsonObjectGivesAMap) {
    const auto map = decodeJsonMap(QStringLiteral(R"({"a": 1, "b": {"c": "x"}})"));
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->value("a").toInt(), 1);
    EXPECT_EQ(map->value("b").toObject().value("c").toString(), "x");

    for (const std::optional<QString> &input : {std::optional<QString>(), std::optional<QString>("  "),
                                                std::optional<QString>("[1,2]"), std::optional<QString>("42"),
                                                std::optional<QString>("not json"), std::optional<QString>("{\"a\":")})
        EXPECT_FALSE(decodeJsonMap(input).has_value()) << input.value_or("<none>").toStdString();
}
