/*
 * Splits lesson text into typed blocks, line by line, and a block's text into plain and emphasised
 * runs. parse trims a line, tries the kinds in a fixed order and lets the first match fill the
 * Block; neighbouring lines matter only for telling whether a table line is a header. White space
 * and emoji are tested by code point through ICU, while positions and lengths stay in UTF-16
 * units.
 */
#include "features/masterclass/widgets/lesson_markup.h"

#include <unicode/uchar.h>

namespace lesson_markup {

namespace {

// The code point starting at `i` and its length in UTF-16 units.
std::pair<char32_t, qsizetype> codePointAt(const QString &s, qsizetype i) {
    const QChar c = s.at(i);
    // A lone surrogate comes back as itself with length 1, so a caller's loop moves on even over
    // malformed text.
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(c, s.at(i + 1)), 2};
    return {c.unicode(), 1};
}

// The code point ending just before `end`.
std::pair<char32_t, qsizetype> codePointBefore(const QString &s, qsizetype end) {
    const QChar c = s.at(end - 1);
    if (c.isLowSurrogate() && end >= 2 && s.at(end - 2).isHighSurrogate())
        return {QChar::surrogateToUcs4(s.at(end - 2), c), 2};
    return {c.unicode(), 1};
}

qsizetype skipTrimmable(const QString &s, qsizetype i) {
    while (i < s.size()) {
        const auto [cp, length] = codePointAt(s, i);
        if (!isTrimmable(cp))
            break;
        i += length;
    }
    return i;
}

// Line feeds need no test because parse has already split the text at them.
bool isLineBreak(QChar c) {
    return c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

// One emoji-property code point, white space, then at least one character that is no line break.
bool matchEmojiLine(const QString &trimmedLine, Block &block) {
    if (trimmedLine.isEmpty())
        return false;
    const auto [first, length] = codePointAt(trimmedLine, 0);
    if (!hasEmojiProperty(first))
        return false;
    const qsizetype rest = skipTrimmable(trimmedLine, length);
    // Without white space after the symbol this is no emoji line: "1. Mix" fails here at the dot
    // and goes on to matchNumberedItem, while "1 cup" passes with marker "1".
    if (rest == length || rest >= trimmedLine.size())
        return false;
    for (qsizetype i = rest; i < trimmedLine.size(); ++i)
        if (isLineBreak(trimmedLine.at(i)))
            return false;
    // Written only once every test has passed, because parse goes on to the later kinds with the
    // same block after a false.
    block.marker = trimmedLine.left(length);
    block.text = trimmedLine.mid(rest);
    return true;
}

// ASCII digits and a dot; white space after the dot is optional. "12. Mix" gives digits = 2,
// marker "12" and the text from position 4, "Mix"; "12." gives an empty text.
bool matchNumberedItem(const QString &trimmedLine, Block &block) {
    qsizetype digits = 0;
    while (digits < trimmedLine.size() && trimmedLine.at(digits) >= u'0' && trimmedLine.at(digits) <= u'9')
        ++digits;
    if (digits == 0 || digits >= trimmedLine.size() || trimmedLine.at(digits) != u'.')
        return false;
    block.marker = trimmedLine.left(digits);
    block.text = trimmedLine.mid(skipTrimmable(trimmedLine, digits + 1));
    return true;
}

bool isTableSeparator(const QString &line) {
    return line.contains(QLatin1String("---")) || line.contains(QLatin1String(":--")) ||
           line.contains(QLatin1String("--:"));
}

// Cells by position: an empty cell keeps its column, only what lies outside the outer bars goes.
// A line whose cells are all empty has none.
QStringList cellsOf(const QString &line) {
    QStringList pieces = trimmed(line).split(u'|');
    QStringList cells;
    bool anyText = false;
    // The first and last pieces lie outside the bars. "| a || b |" splits into five pieces, and
    // the middle three give "a", "" and "b"; a lone "|" has two pieces and so no cells.
    for (qsizetype i = 1; i + 1 < pieces.size(); ++i) {
        cells.append(trimmed(pieces.at(i)));
        anyText = anyText || !cells.last().isEmpty();
    }
    return anyText ? cells : QStringList();
}

} // namespace

bool isTrimmable(char32_t codePoint) {
    return codePoint == 0xFEFF || u_hasBinaryProperty(UChar32(codePoint), UCHAR_WHITE_SPACE);
}

bool hasEmojiProperty(char32_t codePoint) {
    return u_hasBinaryProperty(UChar32(codePoint), UCHAR_EMOJI);
}

QString trimmed(const QString &line) {
    const qsizetype begin = skipTrimmable(line, 0);
    qsizetype end = line.size();
    while (end > begin) {
        const auto [cp, length] = codePointBefore(line, end);
        if (!isTrimmable(cp))
            break;
        end -= length;
    }
    return line.mid(begin, end - begin);
}

QList<Block> parse(const QString &content) {
    const QStringList lines = content.split(u'\n');
    QList<Block> blocks;
    blocks.reserve(lines.size());
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString &line = lines.at(index);
        const QString t = trimmed(line);
        Block block;
        if (t.isEmpty()) {
            block.kind = LineKind::blank;
        } else if (t == QLatin1String("---") || t == QLatin1String("***") || t == QLatin1String("___")) {
            // Tested before the bullet, which would also take "---" for its leading dash.
            block.kind = LineKind::rule;
        } else if (t.startsWith(QLatin1String("## "))) {
            block = {LineKind::heading2, t.mid(3)};
        } else if (t.startsWith(QLatin1String("### "))) {
            block = {LineKind::heading3, t.mid(4)};
        } else if (t.startsWith(QLatin1String("# "))) {
            block = {LineKind::heading1, t.mid(2)};
        } else if (t.startsWith(QLatin1String("> "))) {
            block = {LineKind::quote, t.mid(2)};
        } else if (line.startsWith(QLatin1String("**")) && line.endsWith(QLatin1String("**"))) {
            // The raw line is tested here, so an indented one falls through to the later kinds.
            // Inner pairs go too: "**a** b **c**" becomes "a b c".
            block = {LineKind::boldLine, QString(line).remove(QLatin1String("**"))};
        } else if (matchEmojiLine(t, block)) {
            block.kind = LineKind::emojiLine;
        } else if (t.startsWith(QChar(0x2022)) || t.startsWith(u'-')) {
            block = {LineKind::bullet, trimmed(t.mid(1))};
        } else if (t.startsWith(u'|') && t.endsWith(u'|')) {
            if (isTableSeparator(line))
                continue;
            block.kind = LineKind::tableLine;
            block.cells = cellsOf(line);
            if (block.cells.isEmpty())
                continue;
            // The first table line after any other line, even a blank one, is a header; a table on
            // the very first line needs a separator below it. A row under a separator stays a body
            // row, since the separator itself starts with a bar.
            const bool afterText = index > 0 && !trimmed(lines.at(index - 1)).startsWith(u'|');
            const bool beforeSeparator = index + 1 < lines.size() && lines.at(index + 1).contains(QLatin1String("---"));
            block.header = afterText || beforeSeparator;
        } else if (matchNumberedItem(t, block)) {
            block.kind = LineKind::numberedItem;
        } else {
            // Keeps the untrimmed line, indentation included.
            block = {LineKind::paragraph, line};
        }
        blocks.append(block);
    }
    return blocks;
}

QList<Span> spans(const QString &text) {
    static const QString pair = QStringLiteral("**");
    QList<Span> result;
    qsizetype from = 0;
    while (from <= text.size()) {
        const qsizetype open = text.indexOf(pair, from);
        // In "a **b** c" open is 2 and close is 5, which gives "a " and an emphasised "b"; from
        // becomes 7 and leaves " c" for the tail.
        const qsizetype close = open < 0 ? -1 : text.indexOf(pair, open + 2);
        if (close < 0)
            break;
        if (open > from)
            result.append({text.mid(from, open - from), false});
        result.append({text.mid(open + 2, close - open - 2), true});
        from = close + 2;
    }
    if (from < text.size())
        result.append({text.mid(from), false});
    return result;
}

} // namespace lesson_markup
