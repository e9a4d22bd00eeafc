#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The line-based markup every lesson text is written in. It looks like a little markdown but is
// its own format: one line at a time, no construct spans lines, and the tests differ from
// markdown's (what is trimmed, what counts as a bullet, how a table header is found).
namespace lesson_markup {

// In the order the kinds are tried; the first that fits a line decides.
enum class LineKind {
    blank,
    rule,
    heading2,
    heading3,
    heading1,
    quote,
    boldLine,
    emojiLine,
    bullet,
    tableLine,
    numberedItem,
    paragraph,
};

// What one line renders as.
struct Block {
    LineKind kind = LineKind::blank;
    QString text;      // the shown or span text
    QString marker;    // an emoji line's symbol, a numbered item's digits
    QStringList cells; // a table line's cells
    bool header = false;

    bool operator==(const Block &) const = default;
};

// One run of a span text: emphasised runs were written between "**" pairs.
struct Span {
    QString text;
    bool emphasised = false;

    bool operator==(const Span &) const = default;
};

// Every line gives one block, except table separators and table lines without cells.
QList<Block> parse(const QString &content);
// The shortest "**…**" pairs, left to right; an odd "**" stays as text.
QList<Span> spans(const QString &text);

// Removes Unicode White_Space and U+FEFF from both ends, by code point (QString::trimmed knows
// neither U+FEFF nor every White_Space character).
QString trimmed(const QString &line);
bool isTrimmable(char32_t codePoint);
// The Unicode Emoji property, which also holds the ASCII digits, "#" and "*".
bool hasEmojiProperty(char32_t codePoint);

} // namespace lesson_markup
