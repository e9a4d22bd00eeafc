#include "lesson_catalogue_check.h"

#include "features/masterclass/data/masterclass_podstawy_data.h"
#include "features/masterclass/data/masterclass_srodowisko_data.h"
#include "features/masterclass/widgets/lesson_markup.h"
#include "features/masterclass/widgets/lesson_markup_view.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace masterclass_testing {

using lesson_markup::Block;
using lesson_markup::LineKind;

const QList<CatalogueRow> &catalogueRows() {
    static const QList<CatalogueRow> rows{
        {"podstawy_m1", 1, 7, 40, "p1", 1},        {"podstawy_m2", 2, 7, 34, "p2", 8},
        {"podstawy_m3", 3, 6, 40, "p3", 15},       {"podstawy_m4", 4, 6, 38, "p4", 21},
        {"podstawy_m5", 5, 6, 38, "p5", 27},       {"podstawy_m6", 6, 6, 35, "p6", 33},
        {"podstawy_m7", 7, 6, 36, "p7", 39},       {"podstawy_m8", 8, 5, 32, "p8", 45},
        {"podstawy_m9", 9, 6, 41, "p9", 50},       {"podstawy_m10", 10, 5, 33, "p10", 56},
        {"srodowisko_m11", 11, 7, 40, "s11", 61},  {"srodowisko_m12", 12, 7, 41, "s13", 76},
        {"srodowisko_m13", 13, 6, 34, "s14", 83},  {"srodowisko_m14", 14, 7, 40, "s15", 89},
        {"srodowisko_m15", 15, 8, 43, "s16", 96},  {"srodowisko_m16", 16, 6, 34, "s17", 104},
        {"srodowisko_m17", 17, 8, 38, "s18", 110}, {"srodowisko_m18", 18, 6, 32, "s19", 118},
        {"srodowisko_m19", 19, 6, 31, "s20", 124},
    };
    return rows;
}

namespace {

// The material ids "<prefix>_l<first>_m1" to "<prefix>_l<last>_m1" of a module of one material a lesson.
QSet<QString> singleMaterials(const QString &prefix, int first, int last) {
    QSet<QString> ids;
    for (int n = first; n <= last; ++n)
        ids.insert(prefix + QStringLiteral("_l") + QString::number(n) + QStringLiteral("_m1"));
    return ids;
}

} // namespace

const QList<ContentFacts> &contentFacts() {
    static const QList<ContentFacts> facts{
        ContentFacts{
            .module = "podstawy_m1",
            .correctIndexes = {{"p1_l1_q2", 2},
                               {"p1_l1_q3", 2},
                               {"p1_l1_q4", 2},
                               {"p1_l3_q3", 2},
                               {"p1_l4_q1", 2},
                               {"p1_l5_q1", 2},
                               {"p1_l5_q6", 2},
                               {"p1_l7_q3", 2}},
            .openingHeading = {"p1_l1_m1"},
            .closingRemember = {"p1_l1_m1"},
            .withoutSections = {"p1_l2_m1", "p1_l3_m1", "p1_l3_m2", "p1_l4_m1", "p1_l4_m2", "p1_l5_m1", "p1_l5_m2",
                                "p1_l6_m1", "p1_l6_m2", "p1_l7_m1", "p1_l7_m2"},
            .lineBreaks = {{"p1_l1_m1", 3}},
            .dotBullets = true,
        },
        ContentFacts{
            .module = "podstawy_m2",
            .correctIndexes = {{"p2_l12_q1", 3}, {"p2_l12_q4", 2}, {"p2_l14_q3", 3}},
            .identicalOptions = {"p2_l12_q1"},
            .openingHeading = {"p2_l8_m1", "p2_l9_m1", "p2_l10_m1", "p2_l11_m1", "p2_l12_m1", "p2_l13_m1", "p2_l14_m1"},
        },
        ContentFacts{
            .module = "podstawy_m3",
            .correctIndexes = {{"p3_l15_q2", 2}, {"p3_l16_q1", 2}, {"p3_l17_q1", 2}, {"p3_l18_q1", 2}, {"p3_l18_q6", 3},
                               {"p3_l19_q1", 2}, {"p3_l19_q3", 2}, {"p3_l20_q1", 2}, {"p3_l20_q3", 2}},
            .openingHeading = {"p3_l15_m1", "p3_l16_m1", "p3_l17_m1", "p3_l18_m1", "p3_l19_m1", "p3_l20_m1"},
            .closingRemember = {"p3_l15_m1", "p3_l16_m1", "p3_l17_m1", "p3_l18_m1", "p3_l19_m1", "p3_l20_m1"},
            .lineBreaks = {{"p3_l18_m1", 1}},
            .lineBreaksEn = {{"p3_l18_m1", 0}},
        },
        ContentFacts{
            .module = "podstawy_m4",
            .correctIndexes = {{"p4_l22_q2", 2}, {"p4_l24_q2", 2}, {"p4_l25_q2", 2}, {"p4_l26_q2", 2}, {"p4_l26_q3", 2}},
            .identicalOptions = {"p4_l23_q3"},
            .openingHeading = {"p4_l21_m1", "p4_l22_m1", "p4_l23_m1", "p4_l24_m1", "p4_l25_m1", "p4_l26_m1"},
            .closingRemember = {"p4_l21_m1", "p4_l22_m1", "p4_l23_m1", "p4_l24_m1", "p4_l25_m1", "p4_l26_m1"},
        },
        ContentFacts{
            .module = "podstawy_m5",
            .correctIndexes = {{"p5_l28_q1", 2}, {"p5_l30_q1", 2}, {"p5_l30_q3", 2}, {"p5_l30_q6", 2}},
            .openingHeading = {"p5_l27_m1", "p5_l28_m1", "p5_l29_m1", "p5_l30_m1", "p5_l31_m1", "p5_l32_m1"},
            .closingRemember = {"p5_l27_m1", "p5_l28_m1", "p5_l29_m1", "p5_l30_m1", "p5_l31_m1", "p5_l32_m1"},
            .lineBreaks = {{"p5_l32_m1", 1}},
        },
        ContentFacts{
            .module = "podstawy_m6",
            .correctIndexes = {{"p6_l33_q3", 2}, {"p6_l35_q1", 2}, {"p6_l35_q2", 2}, {"p6_l37_q4", 2}},
            .identicalOptions = {"p6_l35_q1", "p6_l37_q5", "p6_l37_q6"},
            .openingHeading = {"p6_l33_m1", "p6_l34_m1", "p6_l35_m1", "p6_l36_m1", "p6_l37_m1", "p6_l38_m1"},
            .closingRemember = {"p6_l33_m1", "p6_l34_m1", "p6_l35_m1", "p6_l36_m1", "p6_l37_m1", "p6_l38_m1"},
            .lineBreaks = {{"p6_l33_m1", 1}},
        },
        ContentFacts{
            .module = "podstawy_m7",
            .correctIndexes = {{"p7_l42_q1", 2}, {"p7_l42_q2", 2}, {"p7_l42_q3", 2}, {"p7_l44_q2", 2}},
            .identicalOptions = {"p7_l39_q5", "p7_l42_q2", "p7_l42_q3"},
            .openingHeading = {"p7_l39_m1", "p7_l40_m1", "p7_l41_m1", "p7_l42_m1", "p7_l43_m1", "p7_l44_m1"},
            .closingRemember = {"p7_l39_m1", "p7_l40_m1", "p7_l41_m1", "p7_l42_m1", "p7_l43_m1", "p7_l44_m1"},
        },
        ContentFacts{
            .module = "podstawy_m8",
            .correctIndexes = {{"p8_l45_q2", 2},
                               {"p8_l45_q3", 2},
                               {"p8_l45_q5", 2},
                               {"p8_l45_q6", 2},
                               {"p8_l47_q2", 2},
                               {"p8_l49_q2", 2},
                               {"p8_l49_q3", 2},
                               {"p8_l49_q4", 2}},
            .identicalOptions = {"p8_l45_q5"},
            .openingHeading = {"p8_l45_m1", "p8_l46_m1", "p8_l47_m1", "p8_l48_m1", "p8_l49_m1"},
            .closingRemember = {"p8_l45_m1", "p8_l46_m1", "p8_l47_m1", "p8_l48_m1", "p8_l49_m1"},
        },
        ContentFacts{
            .module = "podstawy_m9",
            .correctIndexes = {{"p9_l50_q1", 2},
                               {"p9_l50_q3", 2},
                               {"p9_l50_q6", 2},
                               {"p9_l51_q1", 2},
                               {"p9_l51_q3", 2},
                               {"p9_l51_q4", 2},
                               {"p9_l52_q1", 2},
                               {"p9_l52_q3", 2},
                               {"p9_l53_q1", 2},
                               {"p9_l54_q2", 2},
                               {"p9_l55_q1", 2},
                               {"p9_l55_q3", 2}},
            .identicalOptions = {"p9_l50_q1", "p9_l51_q3", "p9_l52_q1", "p9_l52_q2"},
            .openingHeading = {"p9_l50_m1", "p9_l51_m1", "p9_l52_m1", "p9_l53_m1", "p9_l54_m1", "p9_l55_m1"},
            .closingRemember = {"p9_l50_m1", "p9_l51_m1", "p9_l52_m1", "p9_l53_m1", "p9_l54_m1", "p9_l55_m1"},
        },
        ContentFacts{
            .module = "podstawy_m10",
            .correctIndexes = {{"p10_l56_q1", 2},
                               {"p10_l57_q1", 2},
                               {"p10_l57_q3", 2},
                               {"p10_l59_q2", 2},
                               {"p10_l60_q1", 2},
                               {"p10_l60_q4", 2},
                               {"p10_l60_q6", 2}},
            .openingHeading = {"p10_l56_m1", "p10_l57_m1", "p10_l58_m1", "p10_l59_m1", "p10_l60_m1"},
            .closingRemember = {"p10_l56_m1", "p10_l57_m1", "p10_l58_m1", "p10_l59_m1", "p10_l60_m1"},
        },
        ContentFacts{
            .module = "srodowisko_m11",
            .correctIndexes = {{"s11_l61_q2", 2},
                               {"s11_l62_q1", 2},
                               {"s11_l62_q2", 2},
                               {"s11_l62_q3", 2},
                               {"s11_l63_q4", 2},
                               {"s11_l64_q4", 2},
                               {"s11_l65_q3", 2},
                               {"s11_l65_q6", 2}},
            .identicalOptions = {"s11_l61_q3", "s11_l63_q3", "s11_l64_q4"},
            .openingHeading = {"s11_l61_m1", "s11_l62_m1", "s11_l63_m1", "s11_l64_m1", "s11_l65_m1", "s11_l66_m1",
                               "s11_l67_m1"},
            .closingRemember = {"s11_l61_m1", "s11_l62_m1", "s11_l63_m1", "s11_l64_m1", "s11_l65_m1", "s11_l66_m1",
                                "s11_l67_m1"},
        },
        ContentFacts{
            .module = "srodowisko_m12",
            .identicalOptions = {"s13_l78_q3"},
            .openingHeading = singleMaterials("s13", 76, 82),
            .closingRemember = singleMaterials("s13", 76, 82),
            .spacedSections = singleMaterials("s13", 76, 82),
        },
        ContentFacts{
            .module = "srodowisko_m13",
            .correctIndexes = {{"s14_l86_q1", 2}},
            .identicalOptions = {"s14_l85_q1", "s14_l85_q3", "s14_l85_q5", "s14_l86_q3", "s14_l86_q5"},
            .openingHeading = singleMaterials("s14", 83, 88),
            .closingRemember = singleMaterials("s14", 83, 88),
            .spacedSections = singleMaterials("s14", 83, 88),
        },
        ContentFacts{
            .module = "srodowisko_m14",
            .correctIndexes = {{"s15_l91_q1", 2}},
            .identicalOptions = {"s15_l89_q5", "s15_l90_q1", "s15_l90_q2", "s15_l90_q6", "s15_l91_q1", "s15_l91_q3",
                                 "s15_l92_q1", "s15_l92_q3"},
            .openingHeading = singleMaterials("s15", 89, 95),
            .closingRemember = singleMaterials("s15", 89, 95),
            .spacedSections = singleMaterials("s15", 89, 95),
        },
        ContentFacts{
            .module = "srodowisko_m15",
            .identicalOptions = {"s16_l97_q2"},
            .openingHeading = singleMaterials("s16", 96, 103),
            .closingRemember = singleMaterials("s16", 96, 103),
            .spacedSections = singleMaterials("s16", 96, 103),
        },
        ContentFacts{
            .module = "srodowisko_m16",
            // The final quiz's second and third questions share an id: its third is named by position.
            .correctIndexes = {{"s17_l104_q1", 2},
                               {"s17_l104_q3", 2},
                               {"s17_l105_q1", 2},
                               {"s17_l106_q3", 2},
                               {"s17_l109_q2#3", 2}},
            .identicalOptions = {"s17_l104_q1", "s17_l104_q3", "s17_l104_q4", "s17_l104_q5", "s17_l105_q2",
                                 "s17_l105_q3", "s17_l105_q4", "s17_l105_q6", "s17_l106_q1", "s17_l106_q2",
                                 "s17_l106_q3"},
            .openingHeading = {"s17_l104_m1", "s17_l105_m1", "s17_l106_m1", "s17_l107_m1", "s17_l108_m1",
                               "s17_l109_m1"},
            .closingRemember = {"s17_l104_m1", "s17_l105_m1", "s17_l106_m1", "s17_l107_m1", "s17_l108_m1",
                                "s17_l109_m1"},
        },
        ContentFacts{
            .module = "srodowisko_m17",
            .correctIndexes = {{"s18_l112_q2", 0}},
            .openingHeading = {"s18_l110_m1", "s18_l111_m1", "s18_l112_m1", "s18_l113_m1", "s18_l114_m1",
                               "s18_l115_m1", "s18_l116_m1", "s18_l117_m1"},
            .closingRemember = {"s18_l110_m1", "s18_l111_m1", "s18_l112_m1", "s18_l113_m1", "s18_l114_m1",
                                "s18_l115_m1", "s18_l116_m1", "s18_l117_m1"},
        },
        ContentFacts{
            .module = "srodowisko_m18",
            .openingHeading = {"s19_l118_m1", "s19_l119_m1", "s19_l120_m1", "s19_l121_m1", "s19_l122_m1",
                               "s19_l123_m1"},
            .closingRemember = {"s19_l118_m1", "s19_l119_m1", "s19_l120_m1", "s19_l121_m1", "s19_l122_m1",
                                "s19_l123_m1"},
        },
        ContentFacts{
            .module = "srodowisko_m19",
            .openingHeading = {"s20_l124_m1", "s20_l125_m1", "s20_l126_m1", "s20_l127_m1", "s20_l128_m1",
                               "s20_l129_m1"},
            .closingRemember = {"s20_l124_m1", "s20_l125_m1", "s20_l126_m1", "s20_l127_m1", "s20_l128_m1",
                                "s20_l129_m1"},
        },
    };
    return facts;
}

namespace {

// Facts of the whole catalogue that no single module table holds.
const QSet<QString> kSubtitled{"p1_l1", "p1_l2", "p2_l10", "p2_l11", "p2_l14", "p6_l37", "p8_l47", "s13_l78"};
const QHash<QString, QPair<QString, int>> kHomework{
    {"p1_l7", {"p1_l7_hw", 3}}, {"p2_l14", {"p2_hw", 3}}, {"p10_l60", {"p10_hw", 4}}, {"s20_l129", {"s20_hw", 5}}};
const QSet<QString> kExams{"p10_l60_quiz", "s20_l129_quiz"};
const QSet<QString> kTwoMaterials{"p1_l3", "p1_l4", "p1_l5", "p1_l6", "p1_l7"};
const QSet<QString> kItalics{"p2_l9_m1"};
const QSet<QString> kUnevenConstructs{"p3_l18_m1", "p9_l54_m1"};
const QString kDuplicateQuestion = "s17_l109_q2";
const QStringList kDuplicateQuiz{"s17_l109_q1", "s17_l109_q2", "s17_l109_q2",
                                 "s17_l109_q3", "s17_l109_q4", "s17_l109_q5"};
// Modules whose texts name the take-profit order, never the application.
const QSet<QString> kWithoutAppName{"srodowisko_m17", "srodowisko_m18"};

struct Report {
    QStringList problems;
    QString module;

    void add(const QString &id, const QString &field, const QString &what) {
        problems.append(module + QStringLiteral(" / ") + id + QStringLiteral(" / ") + field + QStringLiteral(": ") +
                        what);
    }
};

bool hasPolishLetter(const QString &text) {
    static const QRegularExpression polish(QStringLiteral("[ąćęłńóśźżĄĆĘŁŃÓŚŹŻ]"));
    return polish.match(text).hasMatch();
}

// A text that was left unwritten or half-written.
std::optional<QString> placeholderIn(const QString &text) {
    if (lesson_markup::trimmed(text).isEmpty())
        return QStringLiteral("empty");
    if (text.contains(QLatin1String("TODO")) || text.contains(QLatin1String("TBD")))
        return QStringLiteral("a TODO or TBD mark");
    if (text.contains(QLatin1String("lorem"), Qt::CaseInsensitive))
        return QStringLiteral("lorem ipsum");
    for (const QString &line : text.split(u'\n')) {
        const QString t = lesson_markup::trimmed(line);
        if (t == QStringLiteral("…") || t == QLatin1String("..."))
            return QStringLiteral("a lone ellipsis");
    }
    return std::nullopt;
}

// Single-line plain text: the titles, questions, options, explanations and homework lines.
void checkPlain(Report &r, const QString &id, const QString &field, const QString &text, bool english,
                bool polishAllowed = false) {
    if (const auto placeholder = placeholderIn(text)) {
        r.add(id, field, *placeholder);
        return;
    }
    if (text.contains(u'\n') || text.contains(u'\r'))
        r.add(id, field, QStringLiteral("more than one line"));
    if (text != lesson_markup::trimmed(text))
        r.add(id, field, QStringLiteral("white space at an end"));
    static const QRegularExpression marks(QStringLiteral("\\*\\*|`|^#|^> |^- |^• |^\\* |^\\|"));
    if (marks.match(text).hasMatch())
        r.add(id, field, QStringLiteral("markdown marks in a plain field"));
    if (english && !polishAllowed && hasPolishLetter(text))
        r.add(id, field, QStringLiteral("Polish letters in an English text"));
    if (kWithoutAppName.contains(r.module) && text.contains(QLatin1String("Orvanta")))
        r.add(id, field, QStringLiteral("the application's name where Take Profit belongs"));
}

// The constructs whose counts must agree between a material's two languages.
QMap<QString, int> constructCounts(const QString &content) {
    QMap<QString, int> counts;
    for (const QString &line : content.split(u'\n')) {
        const QString t = lesson_markup::trimmed(line);
        if (t.startsWith(QLatin1String("```")))
            ++counts["fence lines"];
        else if (t.startsWith(u'|'))
            ++counts["table rows"];
    }
    for (const Block &block : lesson_markup::parse(content)) {
        switch (block.kind) {
        case LineKind::heading2:
        case LineKind::heading3:
            ++counts["headings"];
            break;
        case LineKind::bullet:
            ++counts["bullets"];
            break;
        case LineKind::numberedItem:
            ++counts["numbered items"];
            break;
        case LineKind::quote:
            ++counts["quotes"];
            break;
        case LineKind::boldLine:
            ++counts["bold lines"];
            break;
        case LineKind::emojiLine:
            ++counts["emoji lines"];
            break;
        default:
            break;
        }
    }
    return counts;
}

bool isSeparatorRow(const QString &trimmedLine) {
    static const QRegularExpression cell(QStringLiteral("^\\s*:?-{3,}:?\\s*$"));
    const QStringList pieces = trimmedLine.mid(1, trimmedLine.size() - 2).split(u'|');
    for (const QString &piece : pieces)
        if (!cell.match(piece).hasMatch())
            return false;
    return true;
}

// One language of one material: what the markup does not hold, and the lines the line-by-line
// renderer would read otherwise than written.
void checkMarkup(Report &r, const QString &id, const QString &field, const QString &content, bool english,
                 const ContentFacts &facts) {
    if (const auto placeholder = placeholderIn(content)) {
        r.add(id, field, *placeholder);
        return;
    }
    if (content.size() < 500)
        r.add(id, field, QStringLiteral("only %1 characters").arg(content.size()));
    if (english && !facts.polishInEnglish.contains(id) && hasPolishLetter(content))
        r.add(id, field, QStringLiteral("Polish letters in an English text"));
    if (kWithoutAppName.contains(r.module) && content.contains(QLatin1String("Orvanta")))
        r.add(id, field, QStringLiteral("the application's name where Take Profit belongs"));

    static const QRegularExpression link(QStringLiteral("\\[[^\\]]*\\]\\([^)]*\\)"));
    static const QRegularExpression html(QStringLiteral("<[A-Za-z/!][^>]*>"));
    static const QRegularExpression italics(QStringLiteral("(^|[^*])\\*[^*\\s][^*]*\\*($|[^*])"));
    static const QRegularExpression checkBox(QStringLiteral("^[-•]\\s*\\[[ xX]\\]"));
    static const QRegularExpression tableSeparatorRun(QStringLiteral("---|:--|--:"));

    const QStringList lines = content.split(u'\n');
    int breaks = 0;
    int sections = 0;
    QString lastSection;
    QString firstLine;
    for (int n = 0; n < lines.size(); ++n) {
        const QString &line = lines.at(n);
        const QString t = lesson_markup::trimmed(line);
        const QString where = QStringLiteral("line %1").arg(n + 1);
        if (t.isEmpty())
            continue;
        if (firstLine.isEmpty())
            firstLine = t;
        if (line.endsWith(QLatin1String("  ")))
            ++breaks;
        if (facts.spacedSections.contains(id) && t.startsWith(QLatin1String("## ")) && t != firstLine &&
            (n < 3 || !lesson_markup::trimmed(lines.at(n - 1)).isEmpty() ||
             !lesson_markup::trimmed(lines.at(n - 2)).isEmpty() || lesson_markup::trimmed(lines.at(n - 3)).isEmpty()))
            r.add(id, field, where + QStringLiteral(": a \"## \" section not two blank lines below the one before"));
        const bool fence = t.startsWith(QLatin1String("```"));
        if (fence && t != QLatin1String("```"))
            r.add(id, field, where + QStringLiteral(": a fence with a language tag"));
        if (t.startsWith(QLatin1String("# ")) || t.startsWith(QLatin1String("#### ")))
            r.add(id, field, where + QStringLiteral(": a level-1 or level-4 heading"));
        if (t == QLatin1String("---") || t == QLatin1String("***") || t == QLatin1String("___"))
            r.add(id, field, where + QStringLiteral(": a rule"));
        if (t.startsWith(QLatin1String("* ")))
            r.add(id, field, where + QStringLiteral(": a \"* \" bullet"));
        if (t.startsWith(QChar(0x2022)) && !facts.dotBullets)
            r.add(id, field, where + QStringLiteral(": a \"•\" bullet outside module 1"));
        if (checkBox.match(t).hasMatch())
            r.add(id, field, where + QStringLiteral(": a check box"));
        if (t.contains(QLatin1String("![")))
            r.add(id, field, where + QStringLiteral(": an image"));
        else if (link.match(t).hasMatch())
            r.add(id, field, where + QStringLiteral(": a link"));
        if (!fence && t.contains(u'`'))
            r.add(id, field, where + QStringLiteral(": inline code"));
        if (html.match(t).hasMatch())
            r.add(id, field, where + QStringLiteral(": HTML"));
        if (!kItalics.contains(id) && italics.match(QString(t).remove(QLatin1String("**"))).hasMatch())
            r.add(id, field, where + QStringLiteral(": italics"));
        if (t.startsWith(QLatin1String("**")) && t.endsWith(QLatin1String("**")) && t.size() >= 4 && line != t)
            r.add(id, field, where + QStringLiteral(": a bold line with white space around it reads as a paragraph"));
        if (t.startsWith(u'-') && t.size() > 1 && !t.at(1).isSpace() && t.at(1) != u'-')
            r.add(id, field, where + QStringLiteral(": a minus sign reads as a bullet"));
        if (t.startsWith(u'|') && t.endsWith(u'|') && !isSeparatorRow(t)) {
            if (tableSeparatorRun.match(t).hasMatch())
                r.add(id, field, where + QStringLiteral(": \"---\" in a table row hides the row"));
            const QStringList cells = t.mid(1, t.size() - 2).split(u'|');
            for (const QString &cell : cells) {
                if (lesson_markup::trimmed(cell).isEmpty())
                    r.add(id, field, where + QStringLiteral(": an empty table cell"));
                if (cell.contains(QLatin1String("**")))
                    r.add(id, field, where + QStringLiteral(": bold in a table cell"));
            }
        }
    }
    const int expectedBreaks = english && facts.lineBreaksEn.contains(id) ? facts.lineBreaksEn.value(id)
                                                                           : facts.lineBreaks.value(id, 0);
    if (breaks != expectedBreaks)
        r.add(id, field, QStringLiteral("%1 lines end in two spaces, %2 expected").arg(breaks).arg(expectedBreaks));

    for (const Block &block : lesson_markup::parse(content)) {
        switch (block.kind) {
        case LineKind::heading2:
            ++sections;
            lastSection = block.text;
            [[fallthrough]];
        case LineKind::heading3:
            if (block.text.contains(QLatin1String("**")))
                r.add(id, field, QStringLiteral("bold in the heading \"%1\"").arg(block.text));
            break;
        case LineKind::numberedItem:
            if (block.text.isEmpty() || block.text.at(0).isDigit())
                r.add(id, field,
                      QStringLiteral("\"%1.%2\" reads as item %1: a line starts with a decimal")
                          .arg(block.marker, block.text.left(12)));
            break;
        case LineKind::emojiLine:
            if (block.marker.size() == 1 && block.marker.at(0).unicode() < 0x80)
                r.add(id, field,
                      QStringLiteral("\"%1 %2\" reads as an emoji line").arg(block.marker, block.text.left(12)));
            break;
        default:
            break;
        }
    }
    if (facts.withoutSections.contains(id) && sections > 0)
        r.add(id, field, QStringLiteral("\"## \" headings where bold lines head the sections"));
    if (facts.openingHeading.contains(id) && !firstLine.startsWith(QLatin1String("## ")))
        r.add(id, field, QStringLiteral("does not open with a \"## \" heading"));
    if (facts.closingRemember.contains(id) &&
        lastSection != (english ? QStringLiteral("Remember") : QStringLiteral("Zapamiętaj")))
        r.add(id, field, QStringLiteral("the last section is \"%1\", not the closing one").arg(lastSection));

    // The renderer takes every text; building it catches what the parse alone would not.
    const LessonMarkupView view(content, QColor(0x00, 0xE6, 0x76));
    if (view.blocks().isEmpty())
        r.add(id, field, QStringLiteral("renders no block"));
}

void checkMaterial(Report &r, const LessonMaterial &m, const ContentFacts &facts) {
    checkPlain(r, m.id, "title", m.title, false);
    checkPlain(r, m.id, "titleEn", m.titleEn, true);
    if (m.type.value() != LessonMaterialType::text)
        r.add(m.id, "type", QStringLiteral("not text"));
    if (m.description || m.descriptionEn || m.thumbnailUrl || m.durationSeconds)
        r.add(m.id, "description", QStringLiteral("a field the course leaves empty is set"));
    checkMarkup(r, m.id, "content", m.content, false, facts);
    checkMarkup(r, m.id, "contentEn", m.contentEn, true, facts);
    if (!m.content.isEmpty() && m.content == m.contentEn)
        r.add(m.id, "contentEn", QStringLiteral("the same as the Polish text"));
    if (!kUnevenConstructs.contains(m.id) && !m.content.isEmpty() && !m.contentEn.isEmpty()) {
        const QMap<QString, int> pl = constructCounts(m.content);
        const QMap<QString, int> en = constructCounts(m.contentEn);
        for (const QString &kind : QStringList{"headings", "bullets", "numbered items", "quotes", "table rows",
                                               "fence lines", "bold lines", "emoji lines"})
            if (pl.value(kind) != en.value(kind))
                r.add(m.id, "contentEn",
                      QStringLiteral("%1 %2, the Polish text %3").arg(en.value(kind)).arg(kind).arg(pl.value(kind)));
    }
}

// `position` counts from 1; "<id>#<position>" in the correct indexes names a question whose id is shared.
void checkQuestion(Report &r, const QuizQuestion &q, int position, const ContentFacts &facts) {
    const bool polishAllowed = facts.polishInEnglish.contains(q.id);
    checkPlain(r, q.id, "question", q.question, false);
    checkPlain(r, q.id, "questionEn", q.questionEn, true, polishAllowed);
    checkPlain(r, q.id, "explanation", q.explanation, false);
    checkPlain(r, q.id, "explanationEn", q.explanationEn, true, polishAllowed);
    if (q.answers.size() != 4)
        r.add(q.id, "answers", QStringLiteral("%1 options, 4 expected").arg(q.answers.size()));
    if (q.answersEn.size() != 4)
        r.add(q.id, "answersEn", QStringLiteral("%1 options, 4 expected").arg(q.answersEn.size()));
    for (const QString &a : q.answers)
        checkPlain(r, q.id, "answers", a, false);
    for (const QString &a : q.answersEn)
        checkPlain(r, q.id, "answersEn", a, true, polishAllowed);
    if (q.answers == q.answersEn && !facts.identicalOptions.contains(q.id))
        r.add(q.id, "answersEn", QStringLiteral("the same options as in Polish"));
    const int expected = facts.correctIndexes.value(q.id + u'#' + QString::number(position),
                                                    facts.correctIndexes.value(q.id, 1));
    if (q.correctAnswerIndex != expected)
        r.add(q.id, "correctAnswerIndex", QStringLiteral("%1, %2 expected").arg(q.correctAnswerIndex).arg(expected));
}

// The quiz title the lesson's place in its module gives.
QPair<QString, QString> expectedQuizTitle(const CatalogueRow &row, int lessonIndex) {
    const bool first = lessonIndex == 0;
    const bool last = lessonIndex == row.lessons - 1;
    if (first && row.order <= 2)
        return {QStringLiteral("Sprawdź się"), QStringLiteral("Test yourself")};
    if (last && row.order >= 2) {
        const QString n = row.lessonPrefix.mid(1);
        QString pl = QStringLiteral("Quiz końcowy modułu ") + n;
        QString en = QStringLiteral("Module ") + n + QStringLiteral(" final quiz");
        if (row.order == 10) {
            pl += QStringLiteral(" - Egzamin z Podstaw");
            en += QStringLiteral(" - Fundamentals Exam");
        } else if (row.order == 19) {
            pl += QStringLiteral(" - Egzamin ze Środowiska Tradera");
            en += QStringLiteral(" - Trader's Environment Exam");
        }
        return {pl, en};
    }
    return {QStringLiteral("Sprawdź wiedzę"), QStringLiteral("Test your knowledge")};
}

void checkLesson(Report &r, const MasterclassLesson &lesson, int index, const CatalogueRow &row,
                 const ContentFacts &facts) {
    const QString id = lesson.id;
    const QString expectedId = row.lessonPrefix + QStringLiteral("_l") + QString::number(row.firstLesson + index);
    if (id != expectedId)
        r.add(id, "id", QStringLiteral("%1 expected").arg(expectedId));
    if (lesson.order != index + 1)
        r.add(id, "order", QStringLiteral("%1, %2 expected").arg(lesson.order.value()).arg(index + 1));
    checkPlain(r, id, "title", lesson.title, false);
    checkPlain(r, id, "titleEn", lesson.titleEn, true);
    checkPlain(r, id, "description", lesson.description, false);
    checkPlain(r, id, "descriptionEn", lesson.descriptionEn, true);
    if (lesson.durationMinutes < 3 || lesson.durationMinutes > 10)
        r.add(id, "durationMinutes", QStringLiteral("%1 outside 3 to 10").arg(lesson.durationMinutes.value()));
    if (lesson.videoUrl || lesson.videoEmbedCode)
        r.add(id, "videoUrl", QStringLiteral("the course sets no video"));

    const bool subtitled = kSubtitled.contains(id);
    if (bool(lesson.subtitle) != subtitled || bool(lesson.subtitleEn) != subtitled)
        r.add(id, "subtitle",
              subtitled ? QStringLiteral("missing in a language") : QStringLiteral("set, none expected"));
    if (lesson.subtitle)
        checkPlain(r, id, "subtitle", *lesson.subtitle, false);
    if (lesson.subtitleEn)
        checkPlain(r, id, "subtitleEn", *lesson.subtitleEn, true);

    const int materials = kTwoMaterials.contains(id) ? 2 : 1;
    if (lesson.materials.size() != materials)
        r.add(id, "materials", QStringLiteral("%1, %2 expected").arg(lesson.materials.size()).arg(materials));
    for (int k = 0; k < lesson.materials.size(); ++k) {
        const LessonMaterial &m = lesson.materials.at(k);
        const QString expected = id + QStringLiteral("_m") + QString::number(k + 1);
        if (m.id != expected)
            r.add(m.id, "id", QStringLiteral("%1 expected").arg(expected));
        checkMaterial(r, m, facts);
    }

    const auto homework = kHomework.constFind(id);
    if (lesson.homework.has_value() != (homework != kHomework.cend())) {
        r.add(id, "homework", lesson.homework ? QStringLiteral("set, none expected") : QStringLiteral("missing"));
    } else if (lesson.homework) {
        const Homework &hw = *lesson.homework;
        if (hw.id != homework->first)
            r.add(hw.id, "id", QStringLiteral("%1 expected").arg(homework->first));
        if (hw.tasks.size() != homework->second || hw.tasksEn.size() != homework->second)
            r.add(hw.id, "tasks",
                  QStringLiteral("%1 and %2 tasks, %3 expected")
                      .arg(hw.tasks.size())
                      .arg(hw.tasksEn.size())
                      .arg(homework->second));
        for (const QString &text : {hw.title, hw.description, hw.tips})
            checkPlain(r, hw.id, "title, description or tips", text, false);
        for (const QString &text : {hw.titleEn, hw.descriptionEn, hw.tipsEn})
            checkPlain(r, hw.id, "titleEn, descriptionEn or tipsEn", text, true);
        for (const QString &task : hw.tasks)
            checkPlain(r, hw.id, "tasks", task, false);
        for (const QString &task : hw.tasksEn)
            checkPlain(r, hw.id, "tasksEn", task, true);
    }

    const LessonQuiz &quiz = lesson.quiz;
    if (quiz.id != id + QStringLiteral("_quiz"))
        r.add(quiz.id, "id", QStringLiteral("%1_quiz expected").arg(id));
    const QPair<QString, QString> title = expectedQuizTitle(row, index);
    if (quiz.title != title.first || quiz.titleEn != title.second)
        r.add(quiz.id, "title",
              QStringLiteral("\"%1\" / \"%2\", \"%3\" / \"%4\" expected")
                  .arg(quiz.title, quiz.titleEn, title.first, title.second));
    const int pass = kExams.contains(quiz.id) ? 80 : 70;
    if (quiz.passingScore != pass)
        r.add(quiz.id, "passingScore", QStringLiteral("%1, %2 expected").arg(quiz.passingScore.value()).arg(pass));
    if (!quiz.required)
        r.add(quiz.id, "required", QStringLiteral("false"));
    if (quiz.questions.size() != 6)
        r.add(quiz.id, "questions", QStringLiteral("%1, 6 expected").arg(quiz.questions.size()));
    for (int k = 0; k < quiz.questions.size(); ++k) {
        const QuizQuestion &q = quiz.questions.at(k);
        const QString expected = quiz.id == QLatin1String("s17_l109_quiz") && k < kDuplicateQuiz.size()
                                     ? kDuplicateQuiz.at(k)
                                     : id + QStringLiteral("_q") + QString::number(k + 1);
        if (q.id != expected)
            r.add(q.id, "id", QStringLiteral("%1 expected").arg(expected));
        checkQuestion(r, q, k + 1, facts);
    }
}

void checkModule(Report &r, const MasterclassModule &module, const CatalogueRow &row, const ContentFacts &facts) {
    if (module.order != row.order)
        r.add(module.id, "order", QStringLiteral("%1, %2 expected").arg(module.order.value()).arg(row.order));
    if (module.lessons.size() != row.lessons)
        r.add(module.id, "lessons", QStringLiteral("%1, %2 expected").arg(module.lessons.size()).arg(row.lessons));
    if (module.totalDurationMinutes() != row.minutes)
        r.add(module.id, "minutes",
              QStringLiteral("%1, %2 expected").arg(module.totalDurationMinutes()).arg(row.minutes));
    checkPlain(r, module.id, "title", module.title, false);
    checkPlain(r, module.id, "titleEn", module.titleEn, true);
    checkPlain(r, module.id, "description", module.description, false);
    checkPlain(r, module.id, "descriptionEn", module.descriptionEn, true);
    const QList<uint> icon = module.iconEmoji.toUcs4();
    if (icon.isEmpty() || icon.size() > 2 || !lesson_markup::hasEmojiProperty(icon.first()) ||
        (icon.size() == 2 && icon.at(1) != 0xFE0F))
        r.add(module.id, "iconEmoji", QStringLiteral("not one emoji"));
    for (int i = 0; i < module.lessons.size(); ++i)
        checkLesson(r, module.lessons.at(i), i, row, facts);
}

// Every id of the module, in the order it was built.
void collectIds(const MasterclassModule &module, QList<QPair<QString, QString>> &ids) {
    ids.append({module.id, module.id});
    for (const MasterclassLesson &lesson : module.lessons) {
        ids.append({module.id, lesson.id});
        for (const LessonMaterial &m : lesson.materials)
            ids.append({module.id, m.id});
        if (lesson.homework)
            ids.append({module.id, lesson.homework->id});
        ids.append({module.id, lesson.quiz.id});
        for (const QuizQuestion &q : lesson.quiz.questions)
            ids.append({module.id, q.id});
    }
}

} // namespace

QStringList checkCatalogue(const QList<const MasterclassModule *> &modules, const QList<CatalogueRow> &rows,
                           const QList<ContentFacts> &facts) {
    Report r;
    QList<QPair<QString, QString>> ids;
    int order = 0;
    for (const MasterclassModule *module : modules) {
        r.module = module->id;
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const CatalogueRow &c) { return c.id == module->id; });
        const auto fact =
            std::find_if(facts.begin(), facts.end(), [&](const ContentFacts &f) { return f.module == module->id; });
        if (row == rows.end()) {
            r.add(module->id, "id", QStringLiteral("no catalogue row"));
            continue;
        }
        if (fact == facts.end()) {
            r.add(module->id, "id", QStringLiteral("no content table (correct indexes and text rules)"));
            continue;
        }
        if (row->order <= order)
            r.add(module->id, "order", QStringLiteral("listed after a later module"));
        order = row->order;
        checkModule(r, *module, *row, *fact);
        collectIds(*module, ids);
    }

    r.module = QStringLiteral("catalogue");
    static const QRegularExpression lowerCase(QStringLiteral("^[a-z0-9_]+$"));
    QHash<QString, int> seen;
    for (const auto &[module, id] : ids) {
        if (!lowerCase.match(id).hasMatch())
            r.add(id, "id", QStringLiteral("not lower-case ASCII (in %1)").arg(module));
        ++seen[id];
    }
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        const int allowed = it.key() == kDuplicateQuestion ? 2 : 1;
        if (it.value() > allowed)
            r.add(it.key(), "id", QStringLiteral("used %1 times").arg(it.value()));
    }

    // The fundamentals hold their own totals once all ten of their modules are listed.
    if (rows.size() == catalogueRows().size()) {
        int listed = 0, lessons = 0, minutes = 0;
        for (const MasterclassModule *module : modules) {
            if (!module->id.startsWith(QLatin1String("podstawy_")))
                continue;
            ++listed;
            lessons += int(module->lessons.size());
            minutes += module->totalDurationMinutes();
        }
        if (listed == 10 && (lessons != 60 || minutes != 367))
            r.add("podstawy", "totals",
                  QStringLiteral("%1 lessons, %2 minutes; 60, 367 expected").arg(lessons).arg(minutes));
    }

    // The totals hold for the whole catalogue only.
    if (rows.size() == catalogueRows().size() && modules.size() == rows.size()) {
        int lessons = 0, minutes = 0, materials = 0, questions = 0;
        QMap<int, int> indexes;
        QMap<int, int> durations;
        for (const MasterclassModule *module : modules) {
            lessons += int(module->lessons.size());
            minutes += module->totalDurationMinutes();
            for (const MasterclassLesson &lesson : module->lessons) {
                ++durations[lesson.durationMinutes.value()];
                materials += int(lesson.materials.size());
                for (const QuizQuestion &q : lesson.quiz.questions) {
                    ++questions;
                    ++indexes[q.correctAnswerIndex];
                }
            }
        }
        const QMap<int, int> expectedIndexes{{0, 1}, {1, 646}, {2, 76}, {3, 3}};
        if (lessons != 121 || minutes != 700 || materials != 126 || questions != 726)
            r.add("all", "totals",
                  QStringLiteral("%1 lessons, %2 minutes, %3 materials, %4 questions; 121, 700, 126, 726 expected")
                      .arg(lessons)
                      .arg(minutes)
                      .arg(materials)
                      .arg(questions));
        const QMap<int, int> expectedDurations{{3, 1}, {4, 7}, {5, 38}, {6, 52}, {7, 19}, {8, 3}, {10, 1}};
        if (durations != expectedDurations) {
            QStringList spread;
            for (auto it = durations.cbegin(); it != durations.cend(); ++it)
                spread.append(QStringLiteral("%1 min × %2").arg(it.key()).arg(it.value()));
            r.add("all", "durationMinutes",
                  spread.join(QStringLiteral(", ")) +
                      QStringLiteral("; 3 min × 1, 4 × 7, 5 × 38, 6 × 52, 7 × 19, 8 × 3, 10 × 1 expected"));
        }
        if (indexes != expectedIndexes)
            r.add("all", "correctAnswerIndex",
                  QStringLiteral("%1/%2/%3/%4 at 1/2/3/0, 646/76/3/1 expected")
                      .arg(indexes.value(1))
                      .arg(indexes.value(2))
                      .arg(indexes.value(3))
                      .arg(indexes.value(0)));
    }
    return r.problems;
}

QStringList checkBuiltInCatalogue() {
    return checkCatalogue(getAllPodstawyModules() + getAllSrodowiskoModules(), catalogueRows(), contentFacts());
}

} // namespace masterclass_testing
