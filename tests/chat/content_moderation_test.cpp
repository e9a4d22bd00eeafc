// The word filter: phrases anywhere, words only whole, with boundaries that know letters of every
// script, so entries that begin or end with a Polish letter match on their own.

#include "services/content_moderation_service.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

TEST(ContentModeration, TheFirstEntryTheTextHoldsStopsIt) {
    struct Case {
        const char *text;
        const char *entry; // nullptr: passes
    };
    const Case cases[] = {
        {"", nullptr},
        {"   \n\t", nullptr},
        {"Ładny wykres, dzięki!", nullptr},
        {"You are STUPID", "stupid"},
        {"I know a good hacker", nullptr}, // a word inside a longer word
        {"we can hack it", "hack"},
        {"get FREE MONEY now", "free money"}, // a phrase anywhere
        {"getfree moneynow", "free money"},   // ... even inside words
        {"then die", "die"},
        {"die2 hard", nullptr}, // a digit joins the word
        {"die_hard", nullptr},  // and so does the underscore
        {"die-hard", "die"},
        {"a pyramid pattern on H4", "pyramid"},
        {"the pyramids of Giza", nullptr},
        {"śmierdziel", "śmierdziel"},       // begins with a Polish letter
        {"Ty ŚMIERDZIEL!", "śmierdziel"},   // upper-case Polish letters
        {"ty śmierdzielu", nullptr},        // a longer word still passes
        {"kurwą", "kurwą"},                 // ends with a Polish letter
        {"s\u0301mierdziel", "śmierdziel"}, // typed with a combining accent
        {"zabije cie jutro", "zabije cie"}, // diacritics as the list holds them
        {"zabiję cię jutro", "zabiję cię"},
        {"stupid kurwa", "kurwa"}, // list order decides which entry is named
        {"szybki zarobek, napisz", "szybki zarobek"},
        {"nie dam rady", "nie dam rady"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto entry = ContentModerationService::firstMatch(QString::fromUtf8(c.text));
        if (c.entry)
            EXPECT_EQ(entry, QString::fromUtf8(c.entry));
        else
            EXPECT_FALSE(entry.has_value()) << entry->toStdString();
        EXPECT_EQ(ContentModerationService::isObjectionable(QString::fromUtf8(c.text)), c.entry != nullptr);
    }
}

TEST(ContentModeration, AHitIsLoggedWithTheEntryAndTheTextAsWritten) {
    testing_support::LogCapture log;
    EXPECT_TRUE(ContentModerationService::isObjectionable(QStringLiteral("  Go to HELL ")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("[MODERATION] Blocked offensive content: \"go to hell\" in \"  Go to HELL \"")));
}

TEST(ContentModeration, TheModulesListHasItsThirteenBlocks) {
    const auto &list = ContentModerationService::wordList();
    EXPECT_EQ(list.blockSizes, (QList<int>{72, 38, 24, 16, 54, 60, 44, 32, 9, 28, 28, 46, 29}));
    EXPECT_EQ(list.entries.size(), 480);
    for (const QString &entry : list.entries) {
        EXPECT_EQ(entry, entry.toLower().trimmed()) << entry.toStdString();
        // every entry of the list must be able to stop a text made of it alone
        EXPECT_EQ(ContentModerationService::firstMatch(entry).has_value(), true) << entry.toStdString();
    }
}

TEST(ContentModeration, TheListFormat) {
    const auto list = ContentModerationService::parseWordList(
        QStringLiteral("# comment\n\n== 1 ==\nAlpha\n  beta gamma  \n# more\n== 2 ==\n== 3 ==\ndelta\n"));
    EXPECT_EQ(list.entries, (QStringList{"alpha", "beta gamma", "delta"}));
    EXPECT_EQ(list.blockSizes, (QList<int>{2, 0, 1}));
    EXPECT_THROW(ContentModerationService::parseWordList(QStringLiteral("alpha\n== 1 ==\n")), std::invalid_argument);
}
