// The lesson markup: which kind each line is, what it shows, how tables find their headers, the
// trim set, code points outside the Basic Multilingual Plane and the inline emphasis.

#include "features/masterclass/widgets/lesson_markup.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace lesson_markup;

namespace {

// Gives failures a readable name instead of a number. The switch has no default, so a compiler
// that warns about unhandled enum values can point out a kind added later.
const char *nameOf(LineKind kind) {
    switch (kind) {
    case LineKind::blank:
        return "blank";
    case LineKind::rule:
        return "rule";
    case LineKind::heading1:
        return "heading1";
    case LineKind::heading2:
        return "heading2";
    case LineKind::heading3:
        return "heading3";
    case LineKind::quote:
        return "quote";
    case LineKind::boldLine:
        return "bold";
    case LineKind::emojiLine:
        return "emoji";
    case LineKind::bullet:
        return "bullet";
    case LineKind::tableLine:
        return "table";
    case LineKind::numberedItem:
        return "numbered";
    case LineKind::paragraph:
        return "paragraph";
    }
    return "?";
}

// For lines that must give exactly one block. The expectation is not fatal, since a fatal one
// cannot stand in a function that returns a value. `value(0)` then gives a default block for an
// empty list, where `at(0)` would be out of range.
Block only(const QString &line) {
    const QList<Block> blocks = parse(line);
    EXPECT_EQ(blocks.size(), 1) << line.toStdString();
    return blocks.value(0);
}

// The texts are UTF-8 bytes and are decoded before they are compared. `marker` stays empty for the
// kinds that have none.
struct LineCase {
    const char *line;
    LineKind kind;
    const char *text;
    const char *marker = "";
};

} // namespace

TEST(LessonMarkupLines, EachLineIsTheFirstKindThatFits) {
    // Order decides where two kinds fit: "# Title" is a heading although "#" has the emoji
    // property. "----" is no rule, so it is a bullet that loses one dash. "12. Step" is numbered
    // because "2", not white space, follows the "1". In "⚠️ Warning" a variation selector stands
    // between symbol and space, so it stays a paragraph. Headings and rules allow white space
    // around them, bold lines do not.
    const LineCase cases[] = {
        {"", LineKind::blank, ""},
        {" \t ", LineKind::blank, ""},
        {"---", LineKind::rule, ""},
        {"  ---  ", LineKind::rule, ""},
        {"***", LineKind::rule, ""},
        {"___", LineKind::rule, ""},
        {"## Title", LineKind::heading2, "Title"},
        {"  ## Title", LineKind::heading2, "Title"},
        {"### Title", LineKind::heading3, "Title"},
        {"# Title", LineKind::heading1, "Title"},
        {"##Title", LineKind::paragraph, "##Title"},
        {"#### Title", LineKind::paragraph, "#### Title"},
        {"## ", LineKind::paragraph, "## "},
        {"> quoted **text**", LineKind::quote, "quoted **text**"},
        {">text", LineKind::paragraph, ">text"},
        {"**Note:**", LineKind::boldLine, "Note:"},
        {"**Note:** ", LineKind::paragraph, "**Note:** "},
        {" **Note:**", LineKind::paragraph, " **Note:**"},
        {"**Note:** more text", LineKind::paragraph, "**Note:** more text"},
        {"**A** → **B**", LineKind::boldLine, "A → B"},
        {"**", LineKind::boldLine, ""},
        {"****", LineKind::boldLine, ""},
        {"🎯 Goal", LineKind::emojiLine, "Goal", "🎯"},
        {"⚠️ Warning", LineKind::paragraph, "⚠️ Warning"},
        {"🇵🇱 Polska", LineKind::paragraph, "🇵🇱 Polska"},
        {"3 wins in a row", LineKind::emojiLine, "wins in a row", "3"},
        {"* item", LineKind::emojiLine, "item", "*"},
        {"# ", LineKind::paragraph, "# "},
        {"- item", LineKind::bullet, "item"},
        {"-item", LineKind::bullet, "item"},
        {"• item", LineKind::bullet, "item"},
        {"----", LineKind::bullet, "---"},
        {"-5%", LineKind::bullet, "5%"},
        {"    - indented", LineKind::bullet, "indented"},
        {"+ item", LineKind::paragraph, "+ item"},
        {"12. Step", LineKind::numberedItem, "Step", "12"},
        {"   7.  Seven", LineKind::numberedItem, "Seven", "7"},
        {"0.01 lot", LineKind::numberedItem, "01 lot", "0"},
        {"2024.", LineKind::numberedItem, "", "2024"},
        {"1) Step", LineKind::paragraph, "1) Step"},
        {"| a | b", LineKind::paragraph, "| a | b"},
        {"```", LineKind::paragraph, "```"},
        {"    indented", LineKind::paragraph, "    indented"},
        {"a < b && c > d", LineKind::paragraph, "a < b && c > d"},
    };
    for (const LineCase &c : cases) {
        const QString line = QString::fromUtf8(c.line);
        const Block block = only(line);
        // The names are compared, so a mismatch prints as "bullet" against "rule".
        EXPECT_STREQ(nameOf(block.kind), nameOf(c.kind)) << c.line;
        EXPECT_EQ(block.text, QString::fromUtf8(c.text)) << c.line;
        EXPECT_EQ(block.marker, QString::fromUtf8(c.marker)) << c.line;
    }
}

TEST(LessonMarkupLines, OnlyLineFeedsCutLinesAndEveryLineGivesABlock) {
    // Cut at its five line feeds, this gives "a\r", "b", "", "", "c" and "": the final line feed
    // still opens a last, blank line.
    const QList<Block> blocks = parse(QStringLiteral("a\r\nb\n\n\nc\n"));
    ASSERT_EQ(blocks.size(), 6);
    // The carriage return stays inside its paragraph line.
    EXPECT_EQ(blocks.at(0).text, QStringLiteral("a\r"));
    EXPECT_EQ(blocks.at(2).kind, LineKind::blank);
    EXPECT_EQ(blocks.at(3).kind, LineKind::blank);
    EXPECT_EQ(blocks.at(5).kind, LineKind::blank);
    // An empty text is one empty line, hence one blank block and not an empty list.
    ASSERT_EQ(parse(QString()).size(), 1);
    EXPECT_EQ(parse(QString()).at(0).kind, LineKind::blank);
}

TEST(LessonMarkupLines, FencedExamplesAreClassifiedLineByLine) {
    // A fence sets no state, so what stands inside it is read like any other line: "## inside"
    // becomes a heading. A drawing in a fence keeps its shape only while its lines stay
    // paragraphs, which keep their leading spaces.
    const QList<Block> blocks = parse(QStringLiteral("```\n## inside\n  drawing\n```"));
    ASSERT_EQ(blocks.size(), 4);
    EXPECT_EQ(blocks.at(0).kind, LineKind::paragraph);
    EXPECT_EQ(blocks.at(1).kind, LineKind::heading2);
    EXPECT_EQ(blocks.at(2).text, QStringLiteral("  drawing"));
    EXPECT_EQ(blocks.at(3).text, QStringLiteral("```"));
}

TEST(LessonMarkupTables, AHeaderFollowsTextAndSeparatorsVanish) {
    const QList<Block> blocks = parse(QStringLiteral("Intro\n| A | B |\n|---|---|\n| 1 | 2 |\n| **X** | y |"));
    // Five lines give four blocks, because the separator leaves none. Block indexes after a table
    // therefore run behind the line numbers.
    ASSERT_EQ(blocks.size(), 4);
    EXPECT_EQ(blocks.at(1).kind, LineKind::tableLine);
    EXPECT_TRUE(blocks.at(1).header);
    EXPECT_EQ(blocks.at(1).cells, QStringList({"A", "B"}));
    // The line before this row is the separator, which counts as a table line, so the row does not
    // follow text and is no header.
    EXPECT_FALSE(blocks.at(2).header);
    EXPECT_EQ(blocks.at(2).cells, QStringList({"1", "2"}));
    // Cells show their text unchanged.
    EXPECT_EQ(blocks.at(3).cells, QStringList({"**X**", "y"}));
    EXPECT_FALSE(blocks.at(3).header);
}

TEST(LessonMarkupTables, HeaderRulesOnTheFirstLineAndBeforeDashes) {
    // On the text's first line only a following "---" makes a header.
    EXPECT_TRUE(parse(QStringLiteral("| A | B |\n|---|---|")).at(0).header);
    // No line stands above the first one, so the header depends on the next line alone, and ":-"
    // does not hold three dashes in a row.
    EXPECT_FALSE(parse(QStringLiteral("| A | B |\n|:-|:-|\n| 1 | 2 |")).at(0).header);
    const QList<Block> aligned = parse(QStringLiteral("| A | B |\n|:--|:--|\n| 1 | 2 |"));
    // ":--" is enough for the line to vanish as a separator but not to make a header: the two
    // tests look for different things.
    ASSERT_EQ(aligned.size(), 2);
    EXPECT_FALSE(aligned.at(0).header);
    // Any table line right before a line holding "---" is a header too.
    const QList<Block> middle = parse(QStringLiteral("| A |\n| B |\n---"));
    // "| A |" is followed by another row, so it stays a plain row. "| B |" follows a row but
    // stands right before "---", which is enough.
    EXPECT_FALSE(middle.at(0).header);
    EXPECT_TRUE(middle.at(1).header);
}

TEST(LessonMarkupTables, EmptyCellsKeepTheirColumnAndEmptyRowsGiveNothing) {
    // The outer bars open and close the row and give no cells of their own. The empty first cell
    // stays as "", otherwise "A" would slide into the wrong column.
    EXPECT_EQ(only(QStringLiteral("| | A | B |")).cells, QStringList({"", "A", "B"}));
    EXPECT_EQ(only(QStringLiteral("  | A |  | B |  ")).cells, QStringList({"A", "", "B"}));
    // A row with nothing in any cell gives no block at all, unlike a blank line, so a text that is
    // not empty can still parse to an empty list.
    EXPECT_TRUE(parse(QStringLiteral("|  |  |")).isEmpty());
    EXPECT_TRUE(parse(QStringLiteral("|")).isEmpty());
    // A run of dashes inside a cell makes the whole line a separator.
    EXPECT_TRUE(parse(QStringLiteral("| a --: b |")).isEmpty());
}

TEST(LessonMarkupTrim, WhiteSpaceAndTheByteOrderMarkByCodePoint) {
    // U+FEFF is not white space in Unicode, so the trim set has to include it expressly. The other
    // three are white space outside ASCII.
    const QChar bom(0xFEFF), nbsp(0x00A0), ideographic(0x3000), lineSeparator(0x2028);
    EXPECT_EQ(trimmed(QString(bom) + u"## T" + nbsp + ideographic), QStringLiteral("## T"));
    // A byte-order mark left at the start of a text must not turn its first heading into a
    // paragraph.
    EXPECT_EQ(only(QString(bom) + u"## Title").kind, LineKind::heading2);
    // Only the ends are trimmed; the space between "a" and "b" stays.
    EXPECT_EQ(trimmed(QStringLiteral("\r\v\f a b \r")), QStringLiteral("a b"));
    EXPECT_EQ(trimmed(QString(lineSeparator) + u"x"), QStringLiteral("x"));
    // Zero-width space is not white space.
    EXPECT_EQ(trimmed(QString(QChar(0x200B)) + u"x"), QString(QChar(0x200B)) + u"x");
    EXPECT_TRUE(isTrimmable(0x85));
    EXPECT_FALSE(isTrimmable(U'a'));
}

TEST(LessonMarkupEmoji, TheEmojiPropertyAndCodePointsOutsideTheBmp) {
    // Unicode gives the property to digits, "#" and "*" as well, which is why "3 wins in a row"
    // and "* item" come out as emoji lines. "•" and "-" lack it and are left to the bullet rule.
    for (char32_t c : {U'0', U'9', U'#', U'*', U'🎯', U'⚠', U'©'})
        EXPECT_TRUE(hasEmojiProperty(c)) << std::hex << unsigned(c);
    for (char32_t c : {U'a', U'-', U'•', U'|'})
        EXPECT_FALSE(hasEmojiProperty(c)) << std::hex << unsigned(c);
    // Both no-break spaces are skipped, so the text begins at "Start".
    const Block rocket = only(QStringLiteral("🚀\u00A0\u00A0Start"));
    EXPECT_EQ(rocket.kind, LineKind::emojiLine);
    EXPECT_EQ(rocket.marker, QStringLiteral("🚀"));
    // The rocket takes two UTF-16 units. A marker cut after one unit would be half a surrogate
    // pair.
    EXPECT_EQ(rocket.marker.size(), 2);
    EXPECT_EQ(rocket.text, QStringLiteral("Start"));
    // A symbol with nothing after it, or text straight after it, is no emoji line.
    EXPECT_EQ(only(QStringLiteral("🚀")).kind, LineKind::paragraph);
    EXPECT_EQ(only(QStringLiteral("🚀Start")).kind, LineKind::paragraph);
    EXPECT_EQ(only(QStringLiteral("3")).kind, LineKind::paragraph);
    // A line break inside the text stops the match.
    EXPECT_EQ(only(QStringLiteral("🎯 a\rb")).kind, LineKind::paragraph);
    // A lone surrogate is one code point without the property.
    EXPECT_EQ(only(QString(QChar(0xD83D)) + u" x").kind, LineKind::paragraph);
}

TEST(LessonMarkupSpans, ShortestPairsWithOddMarksLeftAsText) {
    using S = QList<Span>;
    // Each "**" pairs with the nearest one after it, and the last one, left without a partner,
    // stays as text. The extra parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(spans(QStringLiteral("a **b** c **d")), (S{{"a ", false}, {"b", true}, {" c **d", false}}));
    // An empty pair still gives a span, bold and without text.
    EXPECT_EQ(spans(QStringLiteral("****")), (S{{"", true}}));
    EXPECT_EQ(spans(QStringLiteral("**a** **b**")), (S{{"a", true}, {" ", false}, {"b", true}}));
    EXPECT_EQ(spans(QStringLiteral("*one* star")), (S{{"*one* star", false}}));
    // The pair opens with the first two of the three stars, so the third belongs to the bold text.
    // It closes at the next two, which leaves one star in front of " z".
    EXPECT_EQ(spans(QStringLiteral("x ***y*** z")), (S{{"x ", false}, {"*y", true}, {"* z", false}}));
    EXPECT_EQ(spans(QStringLiteral("<b>no</b>")), (S{{"<b>no</b>", false}}));
    // No text gives no spans, so a caller cannot count on a first one.
    EXPECT_TRUE(spans(QString()).isEmpty());
}
