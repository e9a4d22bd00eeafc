#include "core/preferences.h"

#include "test_support.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using testing_support::TemporaryPreferences;

TEST(Preferences, StoresEachKindAndReadsItBack) {
    TemporaryPreferences temp;
    Preferences &p = Preferences::instance();
    ASSERT_TRUE(p.isOpen());
    EXPECT_TRUE(p.setString("s", QStringLiteral("zażółć 🚀")));
    EXPECT_TRUE(p.setInt("i", 1'700'000'000'123LL));
    EXPECT_TRUE(p.setDouble("d", 2.5));
    EXPECT_TRUE(p.setBool("b", true));
    EXPECT_TRUE(p.setStringList("l", {"a", "", "c,d"}));

    EXPECT_EQ(p.getString("s"), QStringLiteral("zażółć 🚀"));
    EXPECT_EQ(p.getInt("i"), 1'700'000'000'123LL);
    EXPECT_EQ(p.getDouble("d"), 2.5);
    EXPECT_EQ(p.getBool("b"), true);
    EXPECT_EQ(p.getStringList("l"), (QStringList{"a", "", "c,d"}));
    EXPECT_TRUE(QFileInfo(p.filePath()).absolutePath() == temp.path());
}

TEST(Preferences, ReadOfAnotherKindIsNothingButTheKeyStillExists) {
    TemporaryPreferences temp;
    Preferences &p = Preferences::instance();
    p.setInt("k", 5);
    EXPECT_FALSE(p.getString("k").has_value());
    EXPECT_TRUE(p.contains("k"));
    EXPECT_EQ(p.kindOf("k"), Preferences::Kind::Int);
    p.setString("k", "now text"); // overwriting changes the kind
    EXPECT_EQ(p.kindOf("k"), Preferences::Kind::String);
    EXPECT_FALSE(p.getInt("k").has_value());
}

TEST(Preferences, RemoveKeysAndPrefixesAreExact) {
    TemporaryPreferences temp;
    Preferences &p = Preferences::instance();
    p.setString("cache_a", "1");
    p.setString("cache_b", "22");
    p.setString("CACHE_c", "333");  // another case: not the same prefix
    p.setString("cacheXd", "4444"); // "_" is literal, not a wildcard
    p.setInt("cache_time", 9);
    EXPECT_EQ(p.keysWithPrefix("cache_"), (QStringList{"cache_a", "cache_b", "cache_time"}));
    EXPECT_EQ(p.textLengthWithPrefix("cache_"), 3) << "only text values count";
    EXPECT_TRUE(p.remove("cache_a"));
    EXPECT_FALSE(p.contains("cache_a"));
    EXPECT_EQ(p.keys().size(), 4);
}

TEST(Preferences, TextLengthCountsUtf16Units) {
    TemporaryPreferences temp;
    Preferences &p = Preferences::instance();
    p.setString("cache_x", QStringLiteral("ą🚀")); // 1 + 2 UTF-16 units
    EXPECT_EQ(p.textLengthWithPrefix("cache_"), 3);
}

TEST(Preferences, SurviveReopeningTheStore) {
    TemporaryPreferences temp;
    Preferences::instance().setString("persist", "yes");
    Preferences::useDirectory(temp.path());
    EXPECT_EQ(Preferences::instance().getString("persist"), QStringLiteral("yes"));
}
