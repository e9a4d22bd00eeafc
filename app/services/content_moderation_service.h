#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The chat's built-in word filter, which every outgoing text and caption passes. The list is a data
// file of the module (services/moderation/word_list.txt), read and prepared once per process.
//
// A phrase (an entry with a space) matches anywhere in the text; a word matches only as a whole
// word, where letters, marks and digits of any script and the underscore join a word, so Polish
// entries that begin or end with a Polish letter match on their own too.
class ContentModerationService final {
public:
    // Whether the text holds an entry of the list; logs the first entry that matched.
    static bool isObjectionable(const QString &text);
    // The first entry of the list that the text holds; none for a clean or blank text.
    static std::optional<QString> firstMatch(const QString &text);

    struct WordList {
        QStringList entries;   // in file order, lower case
        QList<int> blockSizes; // entries per "== N ==" block
    };
    // Reads the list's file format; throws std::invalid_argument for an entry before any block.
    static WordList parseWordList(const QString &text);
    // The module's list.
    static const WordList &wordList();
};
