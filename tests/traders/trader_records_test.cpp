// The built-in trader directory that the social home page and the trader hubs read.

#include "features/traders/mock_trader_repository.h"
#include "features/traders/trader_permissions.h"

#include "test_support.h"

#include <gtest/gtest.h>

using testing_support::runTask;

// Both lists are compared element by element, so a trader added, dropped or moved fails the test.
// Ids and handles are gathered in one pass and therefore stay paired by position.
TEST(TraderRepository, ListsTheThreeActiveTradersInTheirOrder) {
    const MockTraderRepository repository;
    const QList<TraderProfile> traders = runTask(repository.listTraders());
    QStringList ids, handles;
    for (const TraderProfile &t : traders) {
        ids << t.id;
        handles << t.handle;
    }
    EXPECT_EQ(ids, (QStringList{"trader_velko", "trader_pemrin", "trader_ai"}));
    EXPECT_EQ(handles, (QStringList{"Velkofxor", "Brastow", "OrvantaAI"}));
}

// The lookup takes the whole id as it stands. An unknown id ends in TraderNotFound and not in an
// empty profile.
TEST(TraderRepository, FindsATraderByExactIdAndFailsOnAnyOther) {
    const MockTraderRepository repository;
    const TraderProfile brastow = runTask(repository.getTrader("trader_pemrin"));
    EXPECT_EQ(brastow.displayName, "Brastow");
    // Stops the test here if either text is absent, because the lines below dereference both
    // optionals.
    ASSERT_TRUE(brastow.howToMarkdown && brastow.howToMarkdownEn);
    EXPECT_TRUE(brastow.howToMarkdown->startsWith("## Jak rozgrywam?\n\n"));
    EXPECT_TRUE(brastow.howToMarkdownEn->contains("![Instruction 2](assets/images/instrukcja2.png)"));

    // Near misses of a real id: without its prefix, in capitals, empty, and with a trailing space.
    // None is trimmed or case-folded into a match.
    for (const char *id : {"velko", "TRADER_VELKO", "", "trader_velko "})
        EXPECT_THROW(runTask(repository.getTrader(id)), TraderNotFound) << id;
}

TEST(TraderRepository, TheFirstTradersRulesNameTakeProfitAndHaveNoEnglishText) {
    const TraderProfile velko = runTask(MockTraderRepository().getTrader("trader_velko"));
    ASSERT_TRUE(velko.howToMarkdown.has_value());
    EXPECT_TRUE(velko.howToMarkdown->contains("- **Take Profit**: TP w opisie sygnału\n"));
    EXPECT_FALSE(velko.howToMarkdown->contains("Orvanta"));
    EXPECT_FALSE(velko.howToMarkdownEn.has_value());
}

TEST(TraderRepository, HasNoSignalsAndNobodyMayAddThem) {
    const MockTraderRepository repository;
    for (TraderSignalStatus status : {TraderSignalStatus::active, TraderSignalStatus::closed})
        EXPECT_TRUE(runTask(repository.listSignals(status, "trader_velko")).isEmpty());
    EXPECT_FALSE(runTask(canAddSignalsFor("trader_velko")));
    // The name carries the enum's type in front of the value, so code that expects a bare "closed"
    // will not match it.
    EXPECT_EQ(traderSignalStatusName(TraderSignalStatus::closed), "TraderSignalStatus.closed");
}

// At most two words count, so "anna maria kowalska" gives AM and not AMK. Lower case is raised,
// and an empty name falls back to "?".
TEST(TraderProfile, Initials) {
    const struct {
        const char *name;
        const char *initials;
    } cases[] = {
        {"Velko Dorvik", "VD"}, {"Brastow", "B"}, {"Orvanta AI", "OA"}, {"", "?"},
        {"anna maria kowalska", "AM"}, {"łukasz", "Ł"},
    };
    // Both sides are decoded as UTF-8, which makes the two bytes of "ł" one letter that can be
    // raised to "Ł".
    for (const auto &c : cases)
        EXPECT_EQ(TraderProfile{.displayName = QString::fromUtf8(c.name)}.initials(), QString::fromUtf8(c.initials))
            << c.name;
}
