/*
 * Checks the built-in trading course against tables of what it should contain and returns the
 * deviations as readable lines; an empty list means nothing was found. The tables hold one row per
 * module, the section layouts of the texts, the exceptions of each module and the sums of each
 * category. checkCatalogue pairs a module with its row and its facts, then descends through
 * lesson, material, quiz and question, while one shared Report gathers the problems. A failed
 * check is noted and the walk goes on, so one run shows many faults. Ids and category sums are
 * compared last, once the modules have been walked.
 */
#include "lesson_catalogue_check.h"

#include "features/masterclass/data/masterclass_course.h"
#include "features/masterclass/widgets/lesson_markup.h"
#include "features/masterclass/widgets/lesson_markup_view.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace masterclass_testing {

using lesson_markup::Block;
using lesson_markup::LineKind;

namespace {
// The category keys of the rows below. The totals table spells the same words as plain literals,
// so a key changed here without changing them there would leave its category without members and
// its sums unchecked.
const QString kAnaliza = QStringLiteral("analiza_strategie");
const QString kUzupelnienia = QStringLiteral("uzupelnienia");
} // namespace

// Builds ids by counting from 1: the stem "norm_" with a count of 5 gives norm_1 to norm_5, and a
// count of 0 gives an empty list. It suits modules whose lesson ids are one stem and a number;
// mod_hierarchia_sygnalow starts at hier_0a, so its row spells its ids out.
QStringList numberedLessons(const QString &stem, int count) {
    QStringList ids;
    for (int n = 1; n <= count; ++n)
        ids.append(stem + QString::number(n));
    return ids;
}

// The expected sequence of modules. A row gives the module id, its order, lesson count, total
// minutes, lesson prefix and first lesson number, then where needed the explicit lesson ids, the
// family and the category. With "p2", 8 and 7 lessons, podstawy_m2 must hold p2_l8 to p2_l14.
// Explicit ids win over the prefix, so such rows leave the prefix empty. A changed lesson count or
// minute sum must also be carried into categoryTotals, which repeats the sums by category.
const QList<CatalogueRow> &catalogueRows() {
    static const QList<CatalogueRow> rows{
        {"podstawy_m1", 1, 7, 40, "p1", 1},
        {"podstawy_m2", 2, 7, 34, "p2", 8},
        {"podstawy_m3", 3, 6, 40, "p3", 15},
        {"podstawy_m4", 4, 6, 38, "p4", 21},
        {"podstawy_m5", 5, 6, 38, "p5", 27},
        {"podstawy_m6", 6, 6, 35, "p6", 33},
        {"podstawy_m7", 7, 6, 36, "p7", 39},
        {"podstawy_m8", 8, 5, 32, "p8", 45},
        {"podstawy_m9", 9, 6, 41, "p9", 50},
        {"podstawy_m10", 10, 5, 33, "p10", 56},
        {"srodowisko_m11", 11, 7, 40, "s11", 61},
        {"srodowisko_m12", 12, 7, 41, "s13", 76},
        {"srodowisko_m13", 13, 6, 34, "s14", 83},
        {"srodowisko_m14", 14, 7, 40, "s15", 89},
        {"srodowisko_m15", 15, 8, 43, "s16", 96},
        {"srodowisko_m16", 16, 6, 34, "s17", 104},
        {"srodowisko_m17", 17, 8, 38, "s18", 110},
        {"srodowisko_m18", 18, 6, 32, "s19", 118},
        {"srodowisko_m19", 19, 6, 31, "s20", 124},
        {"praktyka_m21", 21, 7, 35, "pr21", 130, {}, Family::practice},
        {"praktyka_m22", 22, 6, 29, "pr22", 137, {}, Family::practice},
        {"praktyka_m23", 23, 6, 28, "pr23", 143, {}, Family::practice},
        {"praktyka_m24", 24, 6, 29, "pr24", 149, {}, Family::practice},
        {"praktyka_m25", 25, 6, 26, "pr25", 155, {}, Family::practice},
        {"praktyka_m26", 26, 5, 25, "pr26", 161, {}, Family::practice},
        {"praktyka_m27", 27, 6, 28, "pr27", 166, {}, Family::practice},
        {"praktyka_m28", 28, 6, 27, "pr28", 172, {}, Family::practice},
        {"praktyka_m29", 29, 6, 28, "pr29", 178, {}, Family::practice},
        // The supplementary modules, in no category, walked after the practice category.
        {"mod_cfd", 11, 5, 25, "cfd", 1, {}, Family::supplementary, kUzupelnienia},
        {"mod_broker", 12, 5, 25, "broker", 1, {}, Family::supplementary, kUzupelnienia},
        {"mod_awaryjne", 20, 5, 25, "awar", 1, {}, Family::supplementary, kUzupelnienia},
        {"mod_losowosc", 24, 5, 25, "loso", 1, {}, Family::supplementary, kUzupelnienia},
        {"mod_proces_nauki", 29, 6, 31, "proc", 1, {}, Family::supplementary, kUzupelnienia},
        // The meta-thinking module, in no category, walked before the analysis category.
        {"mod_meta_myslenie", 28, 9, 49, "", 0, numberedLessons("meta_l", 9), Family::meta, "meta"},
        // The analysis category in its 24 places; `order` repeats and falls back, the place counts.
        {"mod_normalny_rynek", 30, 5, 39, "", 0, numberedLessons("norm_", 5), Family::analysis, kAnaliza},
        {"mod_jak_patrzec", 31, 6, 45, "anal_1", 1, {}, Family::analysis, kAnaliza},
        {"mod_struktura_rynku", 32, 7, 53, "anal_2", 1, {}, Family::analysis, kAnaliza},
        {"mod_wsparcie_opor", 33, 6, 43, "anal_3", 1, {}, Family::analysis, kAnaliza},
        {"mod_analiza_techniczna", 34, 7, 56, "anal_4", 1, {}, Family::analysis, kAnaliza},
        {"mod_hierarchia_sygnalow",
         35,
         8,
         60,
         "",
         0,
         {"hier_0a", "hier_0b", "hier_0c", "hier_1", "hier_2", "hier_3", "hier_4", "hier_5"},
         Family::analysis,
         kAnaliza},
        {"mod_analiza_setup_trade", 36, 5, 41, "", 0, numberedLessons("ast_", 5), Family::analysis, kAnaliza},
        {"mod_wolumen_momentum", 36, 5, 35, "anal_5", 1, {}, Family::analysis, kAnaliza},
        {"mod_rsi", 36, 5, 36, "anal_6", 1, {}, Family::analysis, kAnaliza},
        {"mod_makro_kalendarz", 37, 7, 52, "anal_7", 1, {}, Family::analysis, kAnaliza},
        {"mod_laczenie_analizy", 38, 6, 42, "anal_8", 1, {}, Family::analysis, kAnaliza},
        {"mod_myslenie_liczbowe", 39, 6, 53, "", 0, numberedLessons("liczby_", 6), Family::analysis, kAnaliza},
        {"mod_od_analityka_do_wykonawcy", 40, 5, 41, "", 0, numberedLessons("ade_", 5), Family::analysis, kAnaliza},
        {"mod_system_decyzyjny", 40, 6, 51, "", 0, numberedLessons("sys_", 6), Family::analysis, kAnaliza},
        {"mod_zarzadzanie_pozycja", 41, 6, 44, "", 0, numberedLessons("zarz_", 6), Family::analysis, kAnaliza},
        {"mod_zly_trading", 42, 5, 48, "", 0, numberedLessons("zly_", 5), Family::analysis, kAnaliza},
        {"mod_gdy_rynek_milczy", 43, 4, 33, "", 0, numberedLessons("grm_", 4), Family::analysis, kAnaliza},
        {"mod_pierwsze_scenariusze", 39, 6, 50, "anal_9", 1, {}, Family::analysis, kAnaliza},
        {"mod_bledy_praktyki", 43, 10, 75, "", 0, numberedLessons("bledy_", 10), Family::analysis, kAnaliza},
        {"mod_jezyk_wewnetrzny", 47, 5, 39, "", 0, numberedLessons("jw_", 5), Family::analysis, kAnaliza},
        {"mod_higiena_aplikacji", 51, 4, 34, "", 0, numberedLessons("hig_", 4), Family::analysis, kAnaliza},
        {"mod_mapa_czasu", 48, 5, 42, "", 0, numberedLessons("mcp_", 5), Family::analysis, kAnaliza},
        {"mod_czy_juz_umiem", 49, 5, 40, "", 0, numberedLessons("cju_", 5), Family::analysis, kAnaliza},
        {"mod_co_dalej", 44, 5, 50, "", 0, numberedLessons("final_", 5), Family::analysis, kAnaliza},
    };
    // Each call hands out the same object. checkCatalogue compares addresses to recognise this
    // list, so returning a copy would change how it decides whether to check the category totals.
    return rows;
}

namespace layouts {

// The layout of texts headed by a question: without a title heading the first line is "## ", the
// lesson title and a question mark. It lists no section headings, so the topic sections are free
// in wording, and only their number, the lead-in line, the spacing and the closing section are
// checked. The layouts are function statics because the facts store their addresses and some
// checks compare those addresses to tell one layout from another.
const Layout &question() {
    static const Layout layout{
        .name = "question",
        .closing = QStringLiteral("Zapamiętaj"),
        .closingEn = QStringLiteral("Remember"),
    };
    return layout;
}

// The order of the headings matters beyond the sequence check: checkBeginnerText takes the mistake
// section from index 3 and the takeaway from index 4, in both languages. A heading inserted before
// them would make it inspect the wrong sections. The inner lists of the English headings are
// variants of which any may stand, here one for each heading.
const Layout &beginner() {
    static const Layout layout{
        .name = "beginner",
        .titleHeading = true,
        .headings = {"Wprowadzenie dla laika", "Główne wyjaśnienie", "Prosta analogia z życia",
                     "Najczęstszy błąd początkujących", "Co zapamiętać"},
        .headingsEn = {{"Introduction for Beginners"},
                       {"Main Explanation"},
                       {"Simple Real-Life Analogy"},
                       {"Most Common Beginner Mistake"},
                       {"Key Takeaway"}},
        .lastLineEmoji = QStringLiteral("👉"),
    };
    return layout;
}

// Three of the English headings come in several wordings because the modules were not translated
// alike. A module names its own wording in englishHeadings and expectedSections then accepts that
// one alone; without a choice any variant fits. The Polish and English lists are paired by index,
// so both must have the same length and order.
const Layout &appLink() {
    static const Layout layout{
        .name = "app-link",
        .titleHeading = true,
        .rules = true,
        .headings = {"💡 IDEA KLUCZOWA", "WYJAŚNIENIE", "PRZYKŁAD PRAKTYCZNY", "📱 POWIĄZANIE Z APLIKACJĄ",
                     "✏️ ZADANIE PRAKTYCZNE", "⚠️ NAJCZĘSTSZY BŁĄD"},
        .headingsEn = {{"💡 KEY IDEA"},
                       {"EXPLANATION"},
                       {"PRACTICAL EXAMPLE"},
                       {"📱 APP CONNECTION", "📱 CONNECTION TO THE APP", "📱 LINK TO THE APP"},
                       {"✏️ PRACTICAL EXERCISE", "✏️ PRACTICAL TASK"},
                       {"⚠️ MOST COMMON MISTAKE", "⚠️ COMMON MISTAKE"}},
    };
    return layout;
}

// Only the fourth English heading has two wordings, "THEY" and "YOU", and each module using this
// layout picks one in its facts. With `rules` set, every section must also be closed by a rule,
// the last one included.
const Layout &flawedModel() {
    static const Layout layout{
        .name = "flawed-model",
        .titleHeading = true,
        .rules = true,
        .headings = {"💡 IDEA KLUCZOWA", "❌ CO UŻYTKOWNIK MYŚLI TERAZ (BŁĘDNY MODEL)",
                     "⚠️ DLACZEGO TO PROWADZI DO PROBLEMÓW", "✅ JAK POWINIEN TO ROZUMIEĆ",
                     "📊 PRZYKŁAD Z ŻYCIA / Z RYNKU", "✏️ ZADANIE PRAKTYCZNE (NIE-TRADINGOWE)",
                     "🔄 NAJCZĘSTSZA RACJONALIZACJA"},
        .headingsEn = {{"💡 KEY IDEA"},
                       {"❌ WHAT THE USER THINKS NOW (FLAWED MODEL)"},
                       {"⚠️ WHY THIS LEADS TO PROBLEMS"},
                       {"✅ HOW THEY SHOULD UNDERSTAND IT", "✅ HOW YOU SHOULD UNDERSTAND IT"},
                       {"📊 REAL-LIFE / MARKET EXAMPLE"},
                       {"✏️ PRACTICAL EXERCISE (NON-TRADING)"},
                       {"🔄 MOST COMMON RATIONALIZATION"}},
    };
    return layout;
}

// Seven sections, each closed by a rule. The English words for the last one differ between
// modules, "MISTAKE" or "ERROR", so the modules on this layout fix theirs in englishHeadings. A
// lesson that swaps or adds a section lists its whole sequence in the facts instead.
const Layout &competence() {
    static const Layout layout{
        .name = "competence",
        .titleHeading = true,
        .rules = true,
        .headings = {"💡 IDEA KLUCZOWA", "WYJAŚNIENIE", "📊 PRZYKŁAD REALNY", "❌ CO MYŚLI POCZĄTKUJĄCY (BŁĘDNIE)",
                     "✅ CO MYŚLI ŚWIADOMY TRADER", "✏️ ZADANIE PRAKTYCZNE", "🚫 BŁĄD KRYTYCZNY DO WYELIMINOWANIA"},
        .headingsEn = {{"💡 KEY IDEA"},
                       {"EXPLANATION"},
                       {"📊 REAL EXAMPLE"},
                       {"❌ WHAT A BEGINNER THINKS (INCORRECTLY)"},
                       {"✅ WHAT A CONSCIOUS TRADER THINKS"},
                       {"✏️ PRACTICAL EXERCISE"},
                       {"🚫 CRITICAL MISTAKE TO ELIMINATE", "🚫 CRITICAL ERROR TO ELIMINATE"}},
    };
    return layout;
}

// The first section states the goal of the lesson. Where a module sets goalIsDescription,
// checkMaterial compares this layout's address and has checkGoalLine match the line under that
// heading with the lesson description, so a copy of the layout at another address would silently
// skip that check.
const Layout &lessonGoal() {
    static const Layout layout{
        .name = "lesson-goal",
        .titleHeading = true,
        .rules = true,
        .headings = {"💡 CEL LEKCJI", "CO TRADER ZAZWYCZAJ ROZUMIE ŹLE", "DLACZEGO TO JEST ZDRADLIWE",
                     "JAK MYŚLEĆ POPRAWNIE", "PRZYKŁAD RYNKOWY", "✏️ ZADANIE PRAKTYCZNE"},
        .headingsEn = {{"💡 LESSON GOAL", "💡 LESSON OBJECTIVE"},
                       {"WHAT TRADERS USUALLY GET WRONG"},
                       {"WHY THIS IS DECEPTIVE", "WHY THIS IS TREACHEROUS"},
                       {"HOW TO THINK CORRECTLY"},
                       {"MARKET EXAMPLE"},
                       {"✏️ PRACTICAL EXERCISE", "✏️ PRACTICAL TASK"}},
    };
    return layout;
}

// The fifth heading is open: "📋 *" accepts any heading that begins with the emoji and a space. A
// module can close it by naming the words, as mod_normalny_rynek does with "📋 PORÓWNANIE" and "📋
// COMPARISON"; expectedSections then replaces the pattern by those words.
const Layout &thinkingError() {
    static const Layout layout{
        .name = "thinking-error",
        .titleHeading = true,
        .rules = true,
        .headings = {"❌ CO UŻYTKOWNIK MYŚLI TERAZ (BŁĘDNIE)", "⚠️ DLACZEGO TO MYŚLENIE JEST ZDRADLIWE",
                     "✅ JAK POWINIEN MYŚLEĆ TRADER", "📊 PRZYKŁAD RYNKOWY", "📋 *", "✏️ ZADANIE PRAKTYCZNE",
                     "🚫 BŁĄD DO ZAPAMIĘTANIA"},
        .headingsEn = {{"❌ WHAT THE USER THINKS NOW (INCORRECTLY)"},
                       {"⚠️ WHY THIS THINKING IS DECEPTIVE", "⚠️ WHY THIS THINKING IS DANGEROUS",
                        "⚠️ WHY THIS THINKING IS TREACHEROUS"},
                       {"✅ HOW A TRADER SHOULD THINK"},
                       {"📊 MARKET EXAMPLE"},
                       {"📋 *"},
                       {"✏️ PRACTICAL EXERCISE"},
                       {"🚫 MISTAKE TO REMEMBER", "🚫 ERROR TO REMEMBER"}},
    };
    return layout;
}

// Having neither `rules` nor `partRules`, this layout makes checkMarkup report any rule in the
// text. checkPlainLanguageText also recognises it by address and then forbids tables, quotes,
// fences and inline bold.
const Layout &plainLanguage() {
    static const Layout layout{
        .name = "plain-language",
        .titleHeading = true,
        .headings = {"Wprowadzenie", "Główne wyjaśnienie", "Prosta analogia z życia", "Częste błędne przekonanie",
                     "Jeśli zapamiętasz tylko jedno"},
        .headingsEn = {{"Introduction"},
                       {"Main Explanation"},
                       {"Simple Real-Life Analogy"},
                       {"Common Misconception"},
                       {"If You Remember Just One Thing"}},
    };
    return layout;
}

// Eight sections, of which the six between the first and the last are the parts that partRules
// wants a rule above. The first heading ends in "*" after an opening quotation mark, so it matches
// by its beginning and leaves the module's name free. The last line must begin with the pointing
// hand, as in the beginner layout.
const Layout &moduleSummary() {
    static const Layout layout{
        .name = "module-summary",
        .titleHeading = true,
        .partRules = true,
        .headings = {"Podsumowanie modułu \"*", "CZEGO RYNEK OD CIEBIE NIE WYMAGA:", "CZEGO NIE MOŻESZ OCZEKIWAĆ:",
                     "ZA CO ODPOWIADASZ:", "DLACZEGO BRAK KONTROLI NAD WYNIKIEM JEST NORMALNY:", "PYTANIE KONTROLNE:",
                     "CO DALEJ:", "Jeśli zapamiętasz tylko jedno"},
        .headingsEn = {{"Summary of module \"*"},
                       {"WHAT THE MARKET DOES NOT REQUIRE FROM YOU:"},
                       {"WHAT YOU CANNOT EXPECT:"},
                       {"WHAT IS YOUR RESPONSIBILITY:"},
                       {"WHY LACK OF CONTROL OVER OUTCOME IS NORMAL:"},
                       {"CHECK QUESTION:"},
                       {"WHAT'S NEXT:"},
                       {"If You Remember Just One Thing"}},
        .lastLineEmoji = QStringLiteral("👉"),
    };
    return layout;
}

} // namespace layouts

namespace {

// The material ids "<prefix>_l<first>_m1" to "<prefix>_l<last>_m1" of a module of one material a lesson.
QSet<QString> singleMaterials(const QString &prefix, int first, int last) {
    QSet<QString> ids;
    // Both ends are included: the prefix "s13" with 76 and 82 gives seven ids, s13_l76_m1 to
    // s13_l82_m1, one for each lesson of the row srodowisko_m12. A first number above the last
    // gives an empty set, which would switch off the rules that depend on it.
    for (int n = first; n <= last; ++n)
        ids.insert(prefix + QStringLiteral("_l") + QString::number(n) + QStringLiteral("_m1"));
    return ids;
}

} // namespace

// The per-module tables hold mostly exceptions, so what is left out has a meaning. A question
// missing from correctIndexes must have its answer at index 1, a text missing from openings must
// open with the lesson title, and one missing from lineBreaks must have no line ending in two
// spaces. Keys of openings take "/en" for the English text. A module needs an entry even when
// nothing in it is exceptional, since checkCatalogue reports a missing table and leaves the
// module's content unchecked.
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
            .correctIndexes = {{"p3_l15_q2", 2},
                               {"p3_l16_q1", 2},
                               {"p3_l17_q1", 2},
                               {"p3_l18_q1", 2},
                               {"p3_l18_q6", 3},
                               {"p3_l19_q1", 2},
                               {"p3_l19_q3", 2},
                               {"p3_l20_q1", 2},
                               {"p3_l20_q3", 2}},
            .openingHeading = {"p3_l15_m1", "p3_l16_m1", "p3_l17_m1", "p3_l18_m1", "p3_l19_m1", "p3_l20_m1"},
            .closingRemember = {"p3_l15_m1", "p3_l16_m1", "p3_l17_m1", "p3_l18_m1", "p3_l19_m1", "p3_l20_m1"},
            .lineBreaks = {{"p3_l18_m1", 1}},
            .lineBreaksEn = {{"p3_l18_m1", 0}},
        },
        ContentFacts{
            .module = "podstawy_m4",
            .correctIndexes =
                {{"p4_l22_q2", 2}, {"p4_l24_q2", 2}, {"p4_l25_q2", 2}, {"p4_l26_q2", 2}, {"p4_l26_q3", 2}},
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
            .correctIndexes =
                {{"s17_l104_q1", 2}, {"s17_l104_q3", 2}, {"s17_l105_q1", 2}, {"s17_l106_q3", 2}, {"s17_l109_q2#3", 2}},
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
            .openingHeading = {"s18_l110_m1", "s18_l111_m1", "s18_l112_m1", "s18_l113_m1", "s18_l114_m1", "s18_l115_m1",
                               "s18_l116_m1", "s18_l117_m1"},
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
        ContentFacts{
            .module = "praktyka_m21",
            .correctIndexes = {{"pr21_l130_q3", 2},
                               {"pr21_l130_q5", 0},
                               {"pr21_l131_q6", 2},
                               {"pr21_l132_q1", 2},
                               {"pr21_l132_q4", 0},
                               {"pr21_l132_q6", 2},
                               {"pr21_l133_q2", 2},
                               {"pr21_l134_q4", 0},
                               {"pr21_l134_q6", 0}},
            .layout = &layouts::question(),
        },
        ContentFacts{
            .module = "praktyka_m22",
            .correctIndexes = {{"pr22_l137_q3", 0},
                               {"pr22_l138_q2", 2},
                               {"pr22_l140_q5", 2},
                               {"pr22_l141_q3", 2},
                               {"pr22_l141_q5", 2},
                               {"pr22_l142_q3", 2}},
            .layout = &layouts::question(),
            .openings = {{"pr22_l138_m1/en", "Why does price change all the time?"},
                         {"pr22_l139_m1", "Różnica między ceną kupna a sprzedaży w praktyce"},
                         {"pr22_l139_m1/en", "Difference between buy and sell price in practice"},
                         {"pr22_l140_m1/en", "Why are you \"in the red\" after opening a position?"},
                         {"pr22_l142_m1/en", "Why can two people see different prices?"}},
            .filler = {{"pr22_l137_q1", "It depends on the situation"},
                       {"pr22_l138_q1", "It depends on the situation"},
                       {"pr22_l139_q1", "It depends on the situation"},
                       {"pr22_l140_q1", "It depends on the situation"},
                       {"pr22_l141_q1", "It depends on the situation"}},
        },
        ContentFacts{
            .module = "praktyka_m23",
            .correctIndexes = {{"pr23_l143_q1", 2}, {"pr23_l143_q3", 3}, {"pr23_l143_q5", 2}, {"pr23_l143_q6", 2}},
            // The styles go by their English names in Polish too.
            .identicalOptions = {"pr23_l143_q1", "pr23_l143_q3"},
            .layout = &layouts::question(),
            .openings = {{"pr23_l143_m1", "Czas trwania transakcji"},
                         {"pr23_l143_m1/en", "Trade Duration"},
                         {"pr23_l145_m1/en", "Why are some positions held longer?"},
                         {"pr23_l146_m1/en", "Why are others closed quickly?"},
                         {"pr23_l148_m1/en", "When does time work against the trader?"}},
            .filler = {{"pr23_l144_q1", "It depends on the situation"},
                       {"pr23_l145_q1", "It depends on situation"},
                       {"pr23_l146_q1", "It depends on situation"},
                       {"pr23_l147_q1", "It depends on situation"}},
            .quizTitles = {{"pr23_l143_quiz", {"Quiz - Czas trwania transakcji", "Quiz - Trade Duration"}}},
        },
        ContentFacts{
            .module = "praktyka_m24",
            .correctIndexes = {{"pr24_l149_q2", 2},
                               {"pr24_l149_q5", 0},
                               {"pr24_l150_q2", 0},
                               {"pr24_l151_q2", 2},
                               {"pr24_l151_q5", 2},
                               {"pr24_l152_q2", 2},
                               {"pr24_l152_q4", 2},
                               {"pr24_l154_q2", 2}},
            .layout = &layouts::question(),
            .openings = {{"pr24_l149_m1/en", "Why doesn't demo account \"hurt\"?"},
                         {"pr24_l150_m1/en", "Why does everything look different on a real account?"},
                         {"pr24_l152_m1/en", "When does demo stop being enough?"},
                         {"pr24_l153_m1", "Najczęstsze złe nawyki z demo"},
                         {"pr24_l153_m1/en", "Most common bad habits from demo"}},
            .filler = {{"pr24_l150_q1", "It depends on situation"},
                       {"pr24_l151_q1", "It depends on situation"},
                       {"pr24_l152_q1", "It depends on situation"},
                       {"pr24_l153_q1", "It depends on situation"}},
            .quizTitles = {{"pr24_l149_quiz", {"Quiz - Demo nie boli", "Quiz - Demo Doesn't Hurt"}}},
        },
        ContentFacts{
            .module = "praktyka_m25",
            .correctIndexes = {{"pr25_l155_q5", 2}, {"pr25_l156_q2", 2}, {"pr25_l156_q5", 2}, {"pr25_l159_q3", 0}},
            .layout = &layouts::question(),
            // Every opening repeats the title as it stands; two English ones drop its article.
            .openings = {{"pr25_l155_m1", "Kliknięcie złego instrumentu"},
                         {"pr25_l155_m1/en", "Clicking the wrong instrument"},
                         {"pr25_l156_m1", "Otworzenie za dużej pozycji przez pomyłkę"},
                         {"pr25_l156_m1/en", "Opening too large position by mistake"},
                         {"pr25_l157_m1", "Brak SL przez nieuwagę"},
                         {"pr25_l157_m1/en", "Missing SL due to inattention"},
                         {"pr25_l158_m1", "Zamykanie złej pozycji"},
                         {"pr25_l158_m1/en", "Closing the wrong position"},
                         {"pr25_l159_m1", "Handel na złym koncie"},
                         {"pr25_l159_m1/en", "Trading on wrong account"},
                         {"pr25_l160_m1", "Ignorowanie komunikatów platformy"},
                         {"pr25_l160_m1/en", "Ignoring platform messages"}},
            .filler = {{"pr25_l156_q1", "It depends on situation"},
                       {"pr25_l157_q1", "It depends on situation"},
                       {"pr25_l158_q1", "It depends on situation"},
                       {"pr25_l159_q1", "It depends on situation"}},
            .quizTitles = {{"pr25_l155_quiz", {"Quiz - Zły instrument", "Quiz - Wrong Instrument"}}},
        },
        ContentFacts{
            .module = "mod_cfd",
            .correctIndexes = {{"cfd_l1_q1", 0},
                               {"cfd_l1_q5", 2},
                               {"cfd_l1_q6", 2},
                               {"cfd_l2_q3", 0},
                               {"cfd_l3_q2", 2},
                               {"cfd_l3_q5", 2},
                               {"cfd_l5_q2", 2},
                               {"cfd_l5_q3", 2},
                               {"cfd_l5_q6", 2}},
            .identicalOptions = {"cfd_l5_q3"},
            .layout = &layouts::beginner(),
            .openings = {{"cfd_l1_m1", "Czym jest CFD?"},
                         {"cfd_l1_m1/en", "What is a CFD?"},
                         {"cfd_l2_m1", "Co tak naprawdę kupujesz i sprzedajesz?"},
                         {"cfd_l2_m1/en", "What Are You Really Buying and Selling?"}},
            .trueFalse = {"cfd_l1_q1", "cfd_l1_q2", "cfd_l2_q1", "cfd_l2_q3", "cfd_l3_q1", "cfd_l3_q3", "cfd_l4_q1",
                          "cfd_l4_q2", "cfd_l5_q1"},
        },
        ContentFacts{
            .module = "mod_broker",
            .correctIndexes = {{"broker_l1_q5", 2}, {"broker_l2_q4", 2}, {"broker_l3_q5", 2}, {"broker_l4_q6", 2}},
            .layout = &layouts::beginner(),
            .openings = {{"broker_l2_m1", "Czy zlecenie trafia na prawdziwy rynek?"},
                         {"broker_l2_m1/en", "Does the Order Go to the Real Market?"}},
            .trueFalse = {"broker_l1_q1", "broker_l2_q1", "broker_l2_q3", "broker_l3_q2", "broker_l4_q1",
                          "broker_l5_q1", "broker_l5_q2"},
        },
        ContentFacts{
            .module = "mod_awaryjne",
            .correctIndexes =
                {{"awar_l1_q4", 2}, {"awar_l2_q4", 2}, {"awar_l2_q6", 2}, {"awar_l5_q2", 2}, {"awar_l5_q3", 2}},
            .layout = &layouts::beginner(),
            .trueFalse = {"awar_l1_q1", "awar_l2_q1", "awar_l3_q1", "awar_l4_q3"},
        },
        ContentFacts{
            .module = "mod_losowosc",
            .correctIndexes = {{"loso_l3_q4", 2}, {"loso_l5_q3", 2}},
            .layout = &layouts::beginner(),
            // The verdict on "trading is gambling" opens with "Prawda" / "True" among four options: no pair.
            .trueFalse = {"loso_l1_q1", "loso_l3_q1", "loso_l4_q1", "loso_l5_q1"},
        },
        ContentFacts{
            .module = "mod_proces_nauki",
            .correctIndexes = {{"proc_l1_q3", 2},
                               {"proc_l2_q1", 2},
                               {"proc_l2_q2", 2},
                               {"proc_l3_q1", 2},
                               {"proc_l3_q3", 2},
                               {"proc_l5_q2", 2},
                               {"proc_l5_q3", 2},
                               {"proc_l6_q2", 2},
                               {"proc_l6_q3", 2}},
            .layout = &layouts::beginner(),
        },
        ContentFacts{
            .module = "mod_meta_myslenie",
            .correctIndexes = {{"meta_l2_q4", 2},
                               {"meta_l2_q5", 2},
                               {"meta_l3_q2", 2},
                               {"meta_l3_q4", 2},
                               {"meta_l3_q6", 2},
                               {"meta_l5_q2", 2},
                               {"meta_l6_q2", 2},
                               {"meta_l6_q4", 0},
                               {"meta_l7_q4", 2},
                               {"meta_l8_q1", 2},
                               {"meta_l9_q3", 2},
                               {"meta_l9_q4", 3},
                               {"meta_l9_q6", 2}},
            // The closing summary, of six parts between rules, ends on the one-line section too.
            .layout = &layouts::plainLanguage(),
            .materialLayouts = {{"meta_l9_m1", &layouts::moduleSummary()}},
            // Its check question and its outlook each break a sentence after a blank.
            .trueFalse = {"meta_l1_q1", "meta_l1_q3", "meta_l2_q1", "meta_l2_q3", "meta_l3_q1", "meta_l3_q3",
                          "meta_l4_q2", "meta_l5_q1", "meta_l6_q1", "meta_l6_q4", "meta_l9_q1", "meta_l9_q5"},
            .quizTitles = {{"meta_l9_quiz", {"Egzamin końcowy modułu", "Final Module Exam"}}},
        },
        ContentFacts{
            .module = "praktyka_m26",
            // The slippage of the worked example is 0.3 pip, the last of the four options.
            .correctIndexes = {{"pr26_l162_q5", 3}},
            .layout = &layouts::question(),
            .openings = {{"pr26_l161_m1/en", "Why doesn't order always execute perfectly?"},
                         {"pr26_l163_m1/en", "Why did price \"touch\" SL and come back?"},
                         {"pr26_l164_m1/en", "Why wasn't TP hit sometimes?"}},
            .filler = {{"pr26_l162_q1", "It depends on situation"},
                       {"pr26_l163_q1", "It depends on situation"},
                       {"pr26_l164_q1", "It depends on situation"}},
            .quizTitles = {{"pr26_l161_quiz", {"Quiz - Wykonanie zlecenia", "Quiz - Order Execution"}}},
        },
        ContentFacts{
            .module = "praktyka_m27",
            // Amounts and percentages read the same in both languages.
            .identicalOptions = {"pr27_l166_q5", "pr27_l168_q2"},
            .layout = &layouts::question(),
            .openings = {{"pr27_l168_m1/en", "Why is loss part of the process?"},
                         {"pr27_l169_m1/en", "Why is not every loss a mistake?"}},
            .filler = {{"pr27_l167_q1", "It depends on situation"},
                       {"pr27_l168_q1", "It depends on situation"},
                       {"pr27_l169_q1", "It depends on situation"},
                       {"pr27_l170_q1", "It depends on situation"}},
            .quizTitles = {{"pr27_l166_quiz", {"Quiz - Zysk w tradingu", "Quiz - Profit in Trading"}}},
        },
        ContentFacts{
            .module = "praktyka_m28",
            .correctIndexes = {{"pr28_l172_q2", 2}},
            .layout = &layouts::question(),
            .openings = {{"pr28_l175_m1", "Trading a nuda"},
                         {"pr28_l175_m1/en", "Trading and boredom"},
                         {"pr28_l176_m1", "Trading a cierpliwość w praktyce"},
                         {"pr28_l176_m1/en", "Trading and patience in practice"}},
            .filler = {{"pr28_l173_q1", "It depends on situation"},
                       {"pr28_l174_q1", "It depends on situation"},
                       {"pr28_l175_q1", "It depends on situation"},
                       {"pr28_l176_q1", "It depends on situation"}},
            .quizTitles = {{"pr28_l172_quiz", {"Quiz - Liczba transakcji", "Quiz - Number of Trades"}}},
        },
        ContentFacts{
            .module = "praktyka_m29",
            .layout = &layouts::question(),
            .openings = {{"pr29_l181_m1", "Trading a zmęczenie"},
                         {"pr29_l181_m1/en", "Trading and fatigue"},
                         {"pr29_l182_m1", "Trading a emocje codzienne"},
                         {"pr29_l182_m1/en", "Trading and daily emotions"}},
            .filler = {{"pr29_l179_q1", "It depends on situation"},
                       {"pr29_l180_q1", "It depends on situation"},
                       {"pr29_l181_q1", "It depends on situation"},
                       {"pr29_l182_q1", "It depends on situation"}},
            .quizTitles = {{"pr29_l178_quiz", {"Quiz - Kapitał tradingowy", "Quiz - Trading Capital"}}},
        },
        ContentFacts{
            .module = "mod_normalny_rynek",
            .correctIndexes = {{"norm_1_q1", 2},
                               {"norm_2_q1", 2},
                               {"norm_2_q3", 2},
                               {"norm_2_q4", 2},
                               {"norm_2_q6", 2},
                               {"norm_3_q2", 3},
                               {"norm_3_q6", 2}},
            .identicalOptions = {"norm_1_q1", "norm_3_q2"},
            .layout = &layouts::thinkingError(),
            .englishHeadings = {"⚠️ WHY THIS THINKING IS DANGEROUS", "📋 COMPARISON", "🚫 ERROR TO REMEMBER"},
            .polishHeadings = {"📋 PORÓWNANIE"},
            .openings = {{"norm_3_m1", "Czym jest szum rynkowy i dlaczego myli początkujących"},
                         {"norm_3_m1/en", "What Is Market Noise and Why It Misleads Beginners"}},
            .trueFalse = {"norm_1_q2"},
        },
        ContentFacts{
            .module = "mod_jak_patrzec",
            .correctIndexes = {{"anal_1_l3_q2", 2}, {"anal_1_l4_q3", 2}, {"anal_1_l4_q5", 2}, {"anal_1_l5_q3", 2}},
            .layout = &layouts::appLink(),
            .englishHeadings = {"📱 CONNECTION TO THE APP", "✏️ PRACTICAL EXERCISE", "⚠️ MOST COMMON MISTAKE"},
            // The second lesson's exercise is a task in English.
            .headings = {{"anal_1_l2_m1",
                          {{"💡 IDEA KLUCZOWA", "WYJAŚNIENIE", "PRZYKŁAD PRAKTYCZNY", "📱 POWIĄZANIE Z APLIKACJĄ",
                            "✏️ ZADANIE PRAKTYCZNE", "⚠️ NAJCZĘSTSZY BŁĄD"},
                           {"💡 KEY IDEA", "EXPLANATION", "PRACTICAL EXAMPLE", "📱 CONNECTION TO THE APP",
                            "✏️ PRACTICAL TASK", "⚠️ MOST COMMON MISTAKE"}}}},
            .openings = {{"anal_1_l2_m1/en", "What it means to \"have a market opinion\""}},
            .trueFalse = {"anal_1_l1_q1", "anal_1_l1_q3", "anal_1_l2_q1", "anal_1_l3_q1", "anal_1_l4_q1",
                          "anal_1_l6_q3"},
        },
        ContentFacts{
            .module = "mod_struktura_rynku",
            .correctIndexes = {{"anal_2_l1_q4", 0},
                               {"anal_2_l2_q4", 2},
                               {"anal_2_l3_q2", 2},
                               {"anal_2_l3_q4", 2},
                               {"anal_2_l4_q1", 0},
                               {"anal_2_l4_q5", 0},
                               {"anal_2_l5_q1", 0},
                               {"anal_2_l6_q1", 0},
                               {"anal_2_l6_q4", 0},
                               {"anal_2_l6_q5", 2},
                               {"anal_2_l7_q2", 2},
                               {"anal_2_l7_q3", 0}},
            // Its options are counts, the same in both languages.
            .identicalOptions = {"anal_2_l7_q4"},
            .layout = &layouts::appLink(),
            // The only module to link to the app and to name its mistake so; every English text has
            // all six sections, like the Polish one.
            .englishHeadings = {"📱 LINK TO THE APP", "✏️ PRACTICAL EXERCISE", "⚠️ COMMON MISTAKE"},
            .trueFalse = {"anal_2_l4_q2", "anal_2_l4_q5", "anal_2_l5_q1", "anal_2_l6_q3"},
        },
        ContentFacts{
            .module = "mod_wsparcie_opor",
            .correctIndexes = {{"anal_3_l2_q6", 0}, {"anal_3_l4_q4", 2}},
            // Their options are counts and shares, the same in both languages.
            .identicalOptions = {"anal_3_l2_q1", "anal_3_l4_q4"},
            .layout = &layouts::appLink(),
            .englishHeadings = {"📱 APP CONNECTION", "✏️ PRACTICAL TASK", "⚠️ MOST COMMON MISTAKE"},
            // The fourth lesson's exercise is an exercise in English too.
            .headings = {{"anal_3_l4_m1",
                          {{"💡 IDEA KLUCZOWA", "WYJAŚNIENIE", "PRZYKŁAD PRAKTYCZNY", "📱 POWIĄZANIE Z APLIKACJĄ",
                            "✏️ ZADANIE PRAKTYCZNE", "⚠️ NAJCZĘSTSZY BŁĄD"},
                           {"💡 KEY IDEA", "EXPLANATION", "PRACTICAL EXAMPLE", "📱 APP CONNECTION",
                            "✏️ PRACTICAL EXERCISE", "⚠️ MOST COMMON MISTAKE"}}}},
            .trueFalse = {"anal_3_l1_q2", "anal_3_l2_q3", "anal_3_l2_q6", "anal_3_l4_q1", "anal_3_l4_q5",
                          "anal_3_l5_q2"},
        },
        ContentFacts{
            .module = "mod_rsi",
            .correctIndexes = {{"anal_6_l2_q2", 2}},
            .layout = &layouts::appLink(),
            .englishHeadings = {"📱 APP CONNECTION", "✏️ PRACTICAL EXERCISE", "⚠️ MOST COMMON MISTAKE"},
            // The first lesson's exercise is a task in English.
            .headings = {{"anal_6_l1_m1",
                          {{"💡 IDEA KLUCZOWA", "WYJAŚNIENIE", "PRZYKŁAD PRAKTYCZNY", "📱 POWIĄZANIE Z APLIKACJĄ",
                            "✏️ ZADANIE PRAKTYCZNE", "⚠️ NAJCZĘSTSZY BŁĄD"},
                           {"💡 KEY IDEA", "EXPLANATION", "PRACTICAL EXAMPLE", "📱 APP CONNECTION",
                            "✏️ PRACTICAL TASK", "⚠️ MOST COMMON MISTAKE"}}}},
        },
        ContentFacts{
            .module = "mod_analiza_setup_trade",
            .correctIndexes = {{"ast_1_q4", 0}, {"ast_5_q6", 0}},
            .layout = &layouts::competence(),
            .englishHeadings = {"🚫 CRITICAL ERROR TO ELIMINATE"},
            // The summary sets its table and its combinations in place of the explanation and the example.
            .headings = {{"ast_5_m1",
                          {{"💡 IDEA KLUCZOWA", "TABELA ROZRÓŻNIENIA", "MOŻLIWE KOMBINACJE",
                            "❌ CO MYŚLI POCZĄTKUJĄCY (BŁĘDNIE)", "✅ CO MYŚLI ŚWIADOMY TRADER",
                            "✏️ ZADANIE PRAKTYCZNE", "🚫 BŁĄD KRYTYCZNY DO WYELIMINOWANIA"},
                           {"💡 KEY IDEA", "DISTINCTION TABLE", "POSSIBLE COMBINATIONS",
                            "❌ WHAT A BEGINNER THINKS (INCORRECTLY)", "✅ WHAT A CONSCIOUS TRADER THINKS",
                            "✏️ PRACTICAL EXERCISE", "🚫 CRITICAL ERROR TO ELIMINATE"}}}},
            .optionCounts = {{"ast_1_q2", 3}, {"ast_3_q1", 3}},
            .trueFalse = {"ast_1_q1", "ast_1_q4", "ast_2_q1", "ast_3_q3", "ast_4_q1", "ast_5_q1"},
            .namedPairs = {{"ast_3_q3",
                            {{"Prawda", "Fałsz - trade to osobna decyzja"},
                             {"True", "False - a trade is a separate decision"}}},
                           {"ast_5_q1",
                            {{"Prawda", "Fałsz — to trzy osobne decyzje"},
                             {"True", "False — these are three separate decisions"}}}},
            .verdictless = {"ast_3_q3", "ast_5_q1"},
        },
        ContentFacts{
            .module = "mod_wolumen_momentum",
            .layout = &layouts::appLink(),
            .englishHeadings = {"📱 APP CONNECTION", "✏️ PRACTICAL TASK", "⚠️ MOST COMMON MISTAKE"},
        },
        ContentFacts{
            .module = "mod_makro_kalendarz",
            .correctIndexes = {{"anal_7_l2_q2", 2}, {"anal_7_l3_q2", 0}, {"anal_7_l4_q1", 2}, {"anal_7_l5_q1", 2}},
            .layout = &layouts::appLink(),
            .englishHeadings = {"📱 APP CONNECTION", "✏️ PRACTICAL EXERCISE", "⚠️ MOST COMMON MISTAKE"},
            // The exercises of the first three lessons and of the last are tasks in English.
            .headings = {{"anal_7_l1_m1",
                          {{"💡 IDEA KLUCZOWA", "WYJAŚNIENIE", "PRZYKŁAD PRAKTYCZNY", "📱 POWIĄZANIE Z APLIKACJĄ",
                            "✏️ ZADANIE PRAKTYCZNE", "⚠️ NAJCZĘSTSZY BŁĄD"},
                           {"💡 KEY IDEA", "EXPLANATION", "PRACTICAL EXAMPLE", "📱 APP CONNECTION",
                            "✏️ PRACTICAL TASK", "⚠️ MOST COMMON MISTAKE"}}},
                         {"anal_7_l2_m1",
                          {{"💡 IDEA KLUCZOWA", "WYJAŚNIENIE", "PRZYKŁAD PRAKTYCZNY", "📱 POWIĄZANIE Z APLIKACJĄ",
                            "✏️ ZADANIE PRAKTYCZNE", "⚠️ NAJCZĘSTSZY BŁĄD"},
                           {"💡 KEY IDEA", "EXPLANATION", "PRACTICAL EXAMPLE", "📱 APP CONNECTION",
                            "✏️ PRACTICAL TASK", "⚠️ MOST COMMON MISTAKE"}}},
                         {"anal_7_l3_m1",
                          {{"💡 IDEA KLUCZOWA", "WYJAŚNIENIE", "PRZYKŁAD PRAKTYCZNY", "📱 POWIĄZANIE Z APLIKACJĄ",
                            "✏️ ZADANIE PRAKTYCZNE", "⚠️ NAJCZĘSTSZY BŁĄD"},
                           {"💡 KEY IDEA", "EXPLANATION", "PRACTICAL EXAMPLE", "📱 APP CONNECTION",
                            "✏️ PRACTICAL TASK", "⚠️ MOST COMMON MISTAKE"}}},
                         {"anal_7_l7_m1",
                          {{"💡 IDEA KLUCZOWA", "WYJAŚNIENIE", "PRZYKŁAD PRAKTYCZNY", "📱 POWIĄZANIE Z APLIKACJĄ",
                            "✏️ ZADANIE PRAKTYCZNE", "⚠️ NAJCZĘSTSZY BŁĄD"},
                           {"💡 KEY IDEA", "EXPLANATION", "PRACTICAL EXAMPLE", "📱 APP CONNECTION",
                            "✏️ PRACTICAL TASK", "⚠️ MOST COMMON MISTAKE"}}}},
            .options = 3,
        },
        ContentFacts{
            .module = "mod_laczenie_analizy",
            .correctIndexes = {{"anal_8_l4_q2", 2}},
            .layout = &layouts::appLink(),
            .englishHeadings = {"📱 APP CONNECTION", "✏️ PRACTICAL EXERCISE", "⚠️ MOST COMMON MISTAKE"},
            .options = 3,
        },
        ContentFacts{
            .module = "mod_myslenie_liczbowe",
            .correctIndexes = {{"liczby_1_q5", 2},
                               {"liczby_2_q2", 2},
                               {"liczby_2_q6", 2},
                               {"liczby_3_q1", 2},
                               {"liczby_3_q2", 2},
                               {"liczby_4_q4", 2},
                               {"liczby_5_q1", 2},
                               {"liczby_5_q5", 2},
                               {"liczby_6_q1", 0}},
            // Options that are figures alone read the same in both languages.
            .identicalOptions = {"liczby_3_q2", "liczby_5_q4"},
            .layout = &layouts::thinkingError(),
            // Every lesson sets sections of its own in the misconception frame; the case study and
            // the position calculator have layouts of their own.
            .headings =
                {{"liczby_1_m1",
                  {{"❌ CO UŻYTKOWNIK MYŚLI TERAZ (BŁĘDNIE)", "⚠️ DLACZEGO TO MYŚLENIE JEST ZDRADLIWE",
                    "✅ JAK POWINIEN MYŚLEĆ TRADER", "📊 PRZYKŁAD RYNKOWY", "📋 TABELA RELATYWNOŚCI",
                    "✏️ ZADANIE PRAKTYCZNE", "🚫 BŁĄD DO ZAPAMIĘTANIA"},
                   {"❌ WHAT THE USER THINKS NOW (INCORRECTLY)", "⚠️ WHY THIS THINKING IS DANGEROUS",
                    "✅ HOW A TRADER SHOULD THINK", "📊 MARKET EXAMPLE", "📋 RELATIVITY TABLE",
                    "✏️ PRACTICAL EXERCISE", "🚫 MISTAKE TO REMEMBER"}}},
                 {"liczby_2_m1",
                  {{"❌ CO UŻYTKOWNIK MYŚLI TERAZ (BŁĘDNIE)", "⚠️ DLACZEGO TO MYŚLENIE JEST ZDRADLIWE",
                    "✅ JAK POWINIEN MYŚLEĆ TRADER", "📊 PRZYKŁADY LICZBOWE", "📋 TABELA SZYBKIEGO OBLICZANIA (EUR/USD)",
                    "✏️ ZADANIE PRAKTYCZNE", "🚫 BŁĄD DO ZAPAMIĘTANIA"},
                   {"❌ WHAT THE USER THINKS NOW (INCORRECTLY)", "⚠️ WHY THIS THINKING IS DANGEROUS",
                    "✅ HOW A TRADER SHOULD THINK", "📊 NUMERICAL EXAMPLES", "📋 QUICK CALCULATION TABLE (EUR/USD)",
                    "✏️ PRACTICAL EXERCISE", "🚫 MISTAKE TO REMEMBER"}}},
                 {"liczby_3_m1",
                  {{"❌ CO UŻYTKOWNIK MYŚLI TERAZ (BŁĘDNIE)", "⚠️ DLACZEGO TO MYŚLENIE JEST ZDRADLIWE",
                    "✅ JAK POWINIEN MYŚLEĆ TRADER", "📊 SYMULACJA — KONTO 10 000 ZŁ, 10 STRAT Z RZĘDU",
                    "📊 CO TRZEBA ODROBIĆ", "✏️ ZADANIE PRAKTYCZNE", "🚫 BŁĄD DO ZAPAMIĘTANIA"},
                   {"❌ WHAT THE USER THINKS NOW (INCORRECTLY)", "⚠️ WHY THIS THINKING IS DANGEROUS",
                    "✅ HOW A TRADER SHOULD THINK", "📊 SIMULATION — 10,000 PLN ACCOUNT, 10 CONSECUTIVE LOSSES",
                    "📊 WHAT YOU NEED TO RECOVER", "✏️ PRACTICAL EXERCISE", "🚫 MISTAKE TO REMEMBER"}}},
                 {"liczby_4_m1",
                  {{"❌ CO UŻYTKOWNIK MYŚLI TERAZ (BŁĘDNIE)", "⚠️ DLACZEGO TO MYŚLENIE JEST ZDRADLIWE",
                    "✅ JAK POWINIEN MYŚLEĆ TRADER", "📊 TABELA — KIEDY JESTEŚ NA PLUS", "📊 PRZYKŁAD — KASIA I PIOTR",
                    "✏️ ZADANIE PRAKTYCZNE", "🚫 BŁĄD DO ZAPAMIĘTANIA"},
                   {"❌ WHAT THE USER THINKS NOW (INCORRECTLY)", "⚠️ WHY THIS THINKING IS DECEPTIVE",
                    "✅ HOW A TRADER SHOULD THINK", "📊 TABLE — WHEN YOU'RE PROFITABLE", "📊 EXAMPLE — KATE AND PETER",
                    "✏️ PRACTICAL TASK", "🚫 MISTAKE TO REMEMBER"}}},
                 {"liczby_5_m1",
                  {{"💡 CEL LEKCJI", "👤 KASIA — DYSCYPLINOWANA", "👤 PIOTR — NIECIERPLIWY", "📊 PORÓWNANIE",
                    "📋 KLUCZOWE WNIOSKI", "✏️ ZADANIE PRAKTYCZNE", "🚫 BŁĄD DO ZAPAMIĘTANIA"},
                   {"💡 LESSON OBJECTIVE", "👤 KATE — DISCIPLINED", "👤 PETER — IMPATIENT", "📊 COMPARISON",
                    "📋 KEY TAKEAWAYS", "✏️ PRACTICAL EXERCISE", "🚫 MISTAKE TO REMEMBER"}}},
                 {"liczby_6_m1",
                  {{"💡 CEL LEKCJI", "WZÓR", "📊 PRZYKŁAD KROK PO KROKU", "📋 SZYBKA TABELA (1% z 10 000 zł ≈ 25 USD)",
                    "📱 WSKAZÓWKA", "✏️ ZADANIE PRAKTYCZNE", "🚫 BŁĄD DO ZAPAMIĘTANIA"},
                   {"💡 LESSON GOAL", "FORMULA", "📊 STEP-BY-STEP EXAMPLE", "📋 QUICK TABLE (1% of 10,000 PLN ≈ 25 USD)",
                    "📱 TIP", "✏️ PRACTICAL TASK", "🚫 MISTAKE TO REMEMBER"}}}},
            .openings = {{"liczby_1_m1", "Co to znaczy \"mała\" i \"duża\" strata w praktyce"},
                         {"liczby_1_m1/en", "What \"Small\" and \"Big\" Loss Really Means in Practice"},
                         {"liczby_3_m1", "Ryzyko 1% vs 5% — co się dzieje z kontem po serii strat"},
                         {"liczby_3_m1/en", "1% vs 5% Risk — What Happens to the Account After a Losing Streak"},
                         {"liczby_4_m1/en", "Why R:R 1:2 does NOT mean \"I'll earn 2x more\""},
                         {"liczby_6_m1/en", "Position sizing — the only formula you need to know"}},
        },
        ContentFacts{
            .module = "mod_od_analityka_do_wykonawcy",
            .layout = &layouts::competence(),
            .englishHeadings = {"🚫 CRITICAL ERROR TO ELIMINATE"},
            // The last lesson sets its ritual template in place of the real example.
            .headings = {{"ade_5_m1",
                          {{"💡 IDEA KLUCZOWA", "WYJAŚNIENIE", "📊 RYTUAŁ PRZEJŚCIA — WZÓR",
                            "❌ CO MYŚLI POCZĄTKUJĄCY (BŁĘDNIE)", "✅ CO MYŚLI ŚWIADOMY TRADER",
                            "✏️ ZADANIE PRAKTYCZNE", "🚫 BŁĄD KRYTYCZNY DO WYELIMINOWANIA"},
                           {"💡 KEY IDEA", "EXPLANATION", "📊 TRANSITION RITUAL — TEMPLATE",
                            "❌ WHAT A BEGINNER THINKS (INCORRECTLY)", "✅ WHAT A CONSCIOUS TRADER THINKS",
                            "✏️ PRACTICAL EXERCISE", "🚫 CRITICAL ERROR TO ELIMINATE"}}}},
        },
        ContentFacts{
            .module = "mod_system_decyzyjny",
            .correctIndexes = {{"sys_5_q2", 2}, {"sys_6_q3", 2}},
            .layout = &layouts::lessonGoal(),
            .englishHeadings = {"💡 LESSON GOAL", "WHY THIS IS DECEPTIVE", "✏️ PRACTICAL EXERCISE"},
            // The step-back lesson's task, the scheme lesson's example and the seven-step lesson's
            // own sections.
            .headings = {{"sys_4_m1",
                          {{"💡 CEL LEKCJI", "CO TRADER ZAZWYCZAJ ROZUMIE ŹLE", "DLACZEGO TO JEST ZDRADLIWE",
                            "JAK MYŚLEĆ POPRAWNIE", "PRZYKŁAD RYNKOWY", "✏️ ZADANIE PRAKTYCZNE"},
                           {"💡 LESSON GOAL", "WHAT TRADERS USUALLY GET WRONG", "WHY THIS IS DECEPTIVE",
                            "HOW TO THINK CORRECTLY", "MARKET EXAMPLE", "✏️ PRACTICAL TASK"}}},
                         {"sys_5_m1",
                          {{"💡 CEL LEKCJI", "CO TRADER ZAZWYCZAJ ROZUMIE ŹLE", "DLACZEGO TO JEST ZDRADLIWE",
                            "JAK MYŚLEĆ POPRAWNIE", "PRZYKŁAD SCHEMATU", "✏️ ZADANIE PRAKTYCZNE"},
                           {"💡 LESSON GOAL", "WHAT TRADERS USUALLY GET WRONG", "WHY THIS IS DECEPTIVE",
                            "HOW TO THINK CORRECTLY", "SCHEME EXAMPLE", "✏️ PRACTICAL EXERCISE"}}},
                         {"sys_6_m1",
                          {{"💡 CEL LEKCJI", "DLACZEGO JEDEN SCHEMAT?", "📋 7 KROKÓW — IDŹ PO KOLEI",
                            "📊 PRZYKŁAD ZASTOSOWANIA", "📊 PRZYKŁAD — ODPUSZCZENIE", "📋 SCHEMAT WIZUALNY",
                            "✏️ ZADANIE PRAKTYCZNE", "🚫 BŁĄD DO ZAPAMIĘTANIA"},
                           {"💡 LESSON GOAL", "WHY ONE FRAMEWORK?", "📋 7 STEPS — GO IN ORDER", "📊 APPLICATION EXAMPLE",
                            "📊 EXAMPLE — PASSING", "📋 VISUAL FRAMEWORK", "✏️ PRACTICAL EXERCISE",
                            "🚫 MISTAKE TO REMEMBER"}}}},
            .openings = {{"sys_4_m1/en", "\"Not now\" signals — when to step back"},
                         {"sys_5_m1", "Twój osobisty schemat decyzyjny — stworzenie"},
                         {"sys_5_m1/en", "Your Personal Decision Scheme — Creation"},
                         {"sys_6_m1", "JEDYNY SCHEMAT MYŚLENIA, KTÓRY MASZ STOSOWAĆ"},
                         {"sys_6_m1/en", "THE ONLY THINKING FRAMEWORK YOU SHOULD USE"}},
        },
        ContentFacts{
            .module = "mod_zarzadzanie_pozycja",
            .correctIndexes = {{"zarz_3_q2", 2}},
            .layout = &layouts::lessonGoal(),
            .englishHeadings = {"💡 LESSON OBJECTIVE", "WHY THIS IS TREACHEROUS", "✏️ PRACTICAL EXERCISE"},
            // The first lesson keeps the other English words and a sentence-case title.
            .headings = {{"zarz_1_m1",
                          {{"💡 CEL LEKCJI", "CO TRADER ZAZWYCZAJ ROZUMIE ŹLE", "DLACZEGO TO JEST ZDRADLIWE",
                            "JAK MYŚLEĆ POPRAWNIE", "PRZYKŁAD RYNKOWY", "✏️ ZADANIE PRAKTYCZNE"},
                           {"💡 LESSON GOAL", "WHAT TRADERS USUALLY GET WRONG", "WHY THIS IS DECEPTIVE",
                            "HOW TO THINK CORRECTLY", "MARKET EXAMPLE", "✏️ PRACTICAL TASK"}}}},
            .openings = {{"zarz_1_m1/en", "What happens after clicking \"Buy\""}},
        },
        ContentFacts{
            .module = "mod_analiza_techniczna",
            .correctIndexes = {{"anal_4_l2_q2", 2}, {"anal_4_l2_q3", 0}, {"anal_4_l3_q3", 0}},
            .layout = &layouts::appLink(),
            .englishHeadings = {"📱 APP CONNECTION", "✏️ PRACTICAL EXERCISE", "⚠️ MOST COMMON MISTAKE"},
            // The verdicts on a quoted belief open with "Prawda" / "True" among four options: no pair.
            .trueFalse = {"anal_4_l1_q2"},
        },
        ContentFacts{
            .module = "mod_hierarchia_sygnalow",
            .correctIndexes = {{"hier_0b_q1", 2}, {"hier_1_q3", 0}, {"hier_2_q1", 2}, {"hier_3_q1", 2}},
            // Three lessons of misconceptions, then five of lesson goals.
            .layout = &layouts::thinkingError(),
            .materialLayouts = {{"hier_1_m1", &layouts::lessonGoal()},
                                {"hier_2_m1", &layouts::lessonGoal()},
                                {"hier_3_m1", &layouts::lessonGoal()},
                                {"hier_4_m1", &layouts::lessonGoal()},
                                {"hier_5_m1", &layouts::lessonGoal()}},
            .englishHeadings = {"⚠️ WHY THIS THINKING IS TREACHEROUS", "📋 COMPARISON", "🚫 MISTAKE TO REMEMBER",
                                "💡 LESSON OBJECTIVE", "WHY THIS IS TREACHEROUS", "✏️ PRACTICAL EXERCISE"},
            .polishHeadings = {"📋 PORÓWNANIE"},
            // The third lesson sets its examples of ignoring in place of the comparison, the last
            // adds a negative example.
            .headings =
                {{"hier_0c_m1",
                  {{"❌ CO UŻYTKOWNIK MYŚLI TERAZ (BŁĘDNIE)", "⚠️ DLACZEGO TO MYŚLENIE JEST ZDRADLIWE",
                    "✅ JAK POWINIEN MYŚLEĆ TRADER", "📊 PRZYKŁADY — KIEDY IGNOROWAĆ", "📊 PRZYKŁAD RYNKOWY",
                    "✏️ ZADANIE PRAKTYCZNE", "🚫 BŁĄD DO ZAPAMIĘTANIA"},
                   {"❌ WHAT THE USER THINKS NOW (INCORRECTLY)", "⚠️ WHY THIS THINKING IS TREACHEROUS",
                    "✅ HOW A TRADER SHOULD THINK", "📊 EXAMPLES — WHEN TO IGNORE", "📊 MARKET EXAMPLE",
                    "✏️ PRACTICAL EXERCISE", "🚫 MISTAKE TO REMEMBER"}}},
                 {"hier_5_m1",
                  {{"💡 CEL LEKCJI", "CO TRADER ZAZWYCZAJ ROZUMIE ŹLE", "DLACZEGO TO JEST ZDRADLIWE",
                    "JAK MYŚLEĆ POPRAWNIE", "PRZYKŁAD RYNKOWY", "PRZYKŁAD NEGATYWNY", "✏️ ZADANIE PRAKTYCZNE"},
                   {"💡 LESSON OBJECTIVE", "WHAT TRADERS USUALLY GET WRONG", "WHY THIS IS TREACHEROUS",
                    "HOW TO THINK CORRECTLY", "MARKET EXAMPLE", "NEGATIVE EXAMPLE", "✏️ PRACTICAL EXERCISE"}}}},
            .optionCounts = {{"hier_0c_q1", 3}, {"hier_3_q2", 3}, {"hier_5_q1", 3}, {"hier_5_q2", 3}},
            .trueFalse = {"hier_0a_q1", "hier_0c_q2", "hier_1_q1", "hier_1_q3", "hier_2_q2", "hier_4_q1"},
            .namedPairs = {{"hier_0a_q1",
                            {{"Prawda — jeśli się kłócą, czekam", "Fałsz — konflikt to norma"},
                             {"True — if they conflict, I wait", "False — conflict is normal"}}},
                           {"hier_0c_q2",
                            {{"Silny sygnał", "Sygnał do zignorowania — brak kontekstu"},
                             {"A strong signal", "A signal to ignore — no context"}}}},
            // A pair that is no true/false choice has no verdict to open with.
            .verdictless = {"hier_0c_q2"},
        },
        ContentFacts{
            .module = "mod_jezyk_wewnetrzny",
            .layout = &layouts::competence(),
            .englishHeadings = {"🚫 CRITICAL MISTAKE TO ELIMINATE"},
            // The first two lessons head their examples with the thinking they show.
            .headings = {{"jw_1_m1",
                          {{"💡 IDEA KLUCZOWA", "WYJAŚNIENIE", "📊 PRZYKŁADY POPRAWNEGO MYŚLENIA",
                            "❌ CO MYŚLI POCZĄTKUJĄCY (BŁĘDNIE)", "✅ CO MYŚLI ŚWIADOMY TRADER",
                            "✏️ ZADANIE PRAKTYCZNE", "🚫 BŁĄD KRYTYCZNY DO WYELIMINOWANIA"},
                           {"💡 KEY IDEA", "EXPLANATION", "📊 EXAMPLES OF PROPER THINKING",
                            "❌ WHAT A BEGINNER THINKS (INCORRECTLY)", "✅ WHAT A CONSCIOUS TRADER THINKS",
                            "✏️ PRACTICAL EXERCISE", "🚫 CRITICAL MISTAKE TO ELIMINATE"}}},
                         {"jw_2_m1",
                          {{"💡 IDEA KLUCZOWA", "WYJAŚNIENIE", "🚩 CZERWONE FLAGI — ZATRZYMAJ SIĘ GDY SŁYSZYSZ:",
                            "❌ CO MYŚLI POCZĄTKUJĄCY (BŁĘDNIE)", "✅ CO MYŚLI ŚWIADOMY TRADER",
                            "✏️ ZADANIE PRAKTYCZNE", "🚫 BŁĄD KRYTYCZNY DO WYELIMINOWANIA"},
                           {"💡 KEY IDEA", "EXPLANATION", "🚩 RED FLAGS — STOP WHEN YOU HEAR:",
                            "❌ WHAT A BEGINNER THINKS (INCORRECTLY)", "✅ WHAT A CONSCIOUS TRADER THINKS",
                            "✏️ PRACTICAL EXERCISE", "🚫 CRITICAL MISTAKE TO ELIMINATE"}}}},
        },
        ContentFacts{
            .module = "mod_higiena_aplikacji",
            .layout = &layouts::flawedModel(),
            .englishHeadings = {"✅ HOW YOU SHOULD UNDERSTAND IT"},
            // The third lesson adds its methods before the example, the fourth sets its day in
            // place of the example.
            .headings =
                {{"hig_3_m1",
                  {{"💡 IDEA KLUCZOWA", "❌ CO UŻYTKOWNIK MYŚLI TERAZ (BŁĘDNY MODEL)",
                    "⚠️ DLACZEGO TO PROWADZI DO PROBLEMÓW", "✅ JAK POWINIEN TO ROZUMIEĆ", "📊 PRAKTYCZNE METODY",
                    "📊 PRZYKŁAD Z ŻYCIA / Z RYNKU", "✏️ ZADANIE PRAKTYCZNE (NIE-TRADINGOWE)",
                    "🔄 NAJCZĘSTSZA RACJONALIZACJA"},
                   {"💡 KEY IDEA", "❌ WHAT THE USER THINKS NOW (FLAWED MODEL)", "⚠️ WHY THIS LEADS TO PROBLEMS",
                    "✅ HOW YOU SHOULD UNDERSTAND IT", "📊 PRACTICAL METHODS", "📊 REAL-LIFE / MARKET EXAMPLE",
                    "✏️ PRACTICAL EXERCISE (NON-TRADING)", "🔄 MOST COMMON RATIONALIZATION"}}},
                 {"hig_4_m1",
                  {{"💡 IDEA KLUCZOWA", "❌ CO UŻYTKOWNIK MYŚLI TERAZ (BŁĘDNY MODEL)",
                    "⚠️ DLACZEGO TO PROWADZI DO PROBLEMÓW", "✅ JAK POWINIEN TO ROZUMIEĆ",
                    "📊 PRZYKŁADOWY RYTM DNIA", "✏️ ZADANIE PRAKTYCZNE (NIE-TRADINGOWE)",
                    "🔄 NAJCZĘSTSZA RACJONALIZACJA"},
                   {"💡 KEY IDEA", "❌ WHAT THE USER THINKS NOW (FLAWED MODEL)", "⚠️ WHY THIS LEADS TO PROBLEMS",
                    "✅ HOW YOU SHOULD UNDERSTAND IT", "📊 EXAMPLE DAILY RHYTHM",
                    "✏️ PRACTICAL EXERCISE (NON-TRADING)", "🔄 MOST COMMON RATIONALIZATION"}}}},
        },
        ContentFacts{
            .module = "mod_mapa_czasu",
            .layout = &layouts::competence(),
            .englishHeadings = {"🚫 CRITICAL MISTAKE TO ELIMINATE"},
            // The last lesson adds the module's one table after its example.
            .headings = {{"mcp_5_m1",
                          {{"💡 IDEA KLUCZOWA", "WYJAŚNIENIE", "📊 PRZYKŁAD REALNY", "📋 FAZY PROGRESU",
                            "❌ CO MYŚLI POCZĄTKUJĄCY (BŁĘDNIE)", "✅ CO MYŚLI ŚWIADOMY TRADER",
                            "✏️ ZADANIE PRAKTYCZNE", "🚫 BŁĄD KRYTYCZNY DO WYELIMINOWANIA"},
                           {"💡 KEY IDEA", "EXPLANATION", "📊 REAL EXAMPLE", "📋 PROGRESS PHASES",
                            "❌ WHAT A BEGINNER THINKS (INCORRECTLY)", "✅ WHAT A CONSCIOUS TRADER THINKS",
                            "✏️ PRACTICAL EXERCISE", "🚫 CRITICAL MISTAKE TO ELIMINATE"}}}},
        },
        ContentFacts{
            .module = "mod_czy_juz_umiem",
            .correctIndexes = {{"cju_2_q3", 2}},
            .layout = &layouts::competence(),
            .englishHeadings = {"🚫 CRITICAL MISTAKE TO ELIMINATE"},
        },
        ContentFacts{
            .module = "mod_co_dalej",
            .correctIndexes = {{"final_1_q2", 2},
                               {"final_1_q6", 2},
                               {"final_2_q1", 2},
                               {"final_2_q5", 2},
                               {"final_3_q1", 2},
                               {"final_3_q4", 0},
                               {"final_5_q4", 2}},
            // Each lesson has sections of its own, each closed by a rule.
            .layout =
                [] {
                    // This layout belongs to one module, so it is made in place by a lambda that
                    // runs once, while the table is being built. It is static because the facts
                    // keep a pointer to it; an ordinary local would be gone when the lambda
                    // returns. It lists no headings, so the sections of each lesson come from the
                    // `headings` table below, and a lesson missing there would have its rules
                    // checked but not its section names.
                    static const Layout own{.name = "closing", .titleHeading = true, .rules = true};
                    return &own;
                }(),
            .headings =
                {{"final_1_m1",
                  {{"🏛️ FUNDAMENTY RYNKU", "📊 POJĘCIA I MECHANIKA", "⚠️ ZARZĄDZANIE RYZYKIEM",
                    "🧠 PSYCHOLOGIA TRADERA", "📈 ANALIZA TECHNICZNA", "🎯 PROCES DECYZYJNY", "💡 NAJWAŻNIEJSZA LEKCJA"},
                   {"🏛️ MARKET FUNDAMENTALS", "📊 CONCEPTS AND MECHANICS", "⚠️ RISK MANAGEMENT",
                    "🧠 TRADER PSYCHOLOGY", "📈 TECHNICAL ANALYSIS", "🎯 DECISION-MAKING PROCESS",
                    "💡 THE MOST IMPORTANT LESSON"}}},
                 {"final_2_m1",
                  {{"🎯 DLACZEGO TO TAKIE WAŻNE?", "⚠️ ZASADY PRZETRWANIA", "🧠 PSYCHOLOGIA"},
                   {"🎯 WHY IS THIS SO IMPORTANT?", "⚠️ SURVIVAL RULES", "🧠 PSYCHOLOGY"}}},
                 {"final_3_m1",
                  {{"📊 STRUKTURA RYNKU", "📍 WSPARCIE I OPÓR", "⏰ TIMEFRAME"},
                   {"📊 MARKET STRUCTURE", "📍 SUPPORT AND RESISTANCE", "⏰ TIMEFRAME"}}},
                 {"final_4_m1",
                  {{"🎯 MIESIĄC 1-2: DEMO + DZIENNIK", "🎯 MIESIĄC 3: WERYFIKACJA", "📱 APLIKACJA ORVANTA",
                    "⚠️ UNIKAJ"},
                   {"🎯 MONTH 1-2: DEMO + JOURNAL", "🎯 MONTH 3: VERIFICATION", "📱 ORVANTA APP", "⚠️ AVOID"}}},
                 {"final_5_m1",
                  {{"🌟 CO OSIĄGNĄŁEŚ", "🎯 TWOJE NASTĘPNE KROKI", "💪 FINALNE SŁOWO"},
                   {"🌟 WHAT YOU'VE ACHIEVED", "🎯 YOUR NEXT STEPS", "💪 FINAL WORD"}}}},
            .openings = {{"final_1_m1", "Podsumowanie Całego Trading Masterclass"},
                         {"final_1_m1/en", "Complete Trading Masterclass Summary"},
                         {"final_2_m1", "Egzamin: Zarządzanie Ryzykiem i Psychologia"},
                         {"final_2_m1/en", "Exam: Risk Management and Psychology"},
                         {"final_5_m1", "Twoja Droga Dopiero Się Zaczyna"},
                         {"final_5_m1/en", "Your Journey Is Just Beginning"}},
            .quizTitles =
                {{"final_1_quiz", {"Egzamin Końcowy - Część 1: Fundamenty", "Final Exam - Part 1: Fundamentals"}},
                 {"final_2_quiz",
                  {"Egzamin Końcowy - Część 2: Ryzyko i Psychologia", "Final Exam - Part 2: Risk and Psychology"}},
                 {"final_3_quiz", {"Egzamin Końcowy - Część 3: Analiza", "Final Exam - Part 3: Analysis"}},
                 {"final_5_quiz", {"Ostatnie pytania", "Final Questions"}}},
        },
        ContentFacts{
            .module = "mod_zly_trading",
            .layout = &layouts::flawedModel(),
            .englishHeadings = {"✅ HOW THEY SHOULD UNDERSTAND IT"},
            .openings = {{"zly_5_m1", "Gdzie naprawdę był błąd — rozbiór CAŁOŚCI"}},
        },
        ContentFacts{
            .module = "mod_gdy_rynek_milczy",
            .layout = &layouts::flawedModel(),
            .englishHeadings = {"✅ HOW THEY SHOULD UNDERSTAND IT"},
        },
        ContentFacts{
            .module = "mod_pierwsze_scenariusze",
            .correctIndexes = {{"anal_9_l1_q2", 2}, {"anal_9_l5_q1", 2}},
            .layout = &layouts::appLink(),
            .englishHeadings = {"📱 APP CONNECTION", "✏️ PRACTICAL EXERCISE", "⚠️ MOST COMMON MISTAKE"},
            // The fourth and fifth lessons connect to the app in other words; the last one sums
            // the course up in a layout of its own.
            .headings = {{"anal_9_l4_m1",
                          {{"💡 IDEA KLUCZOWA", "WYJAŚNIENIE", "PRZYKŁAD PRAKTYCZNY", "📱 POWIĄZANIE Z APLIKACJĄ",
                            "✏️ ZADANIE PRAKTYCZNE", "⚠️ NAJCZĘSTSZY BŁĄD"},
                           {"💡 KEY IDEA", "EXPLANATION", "PRACTICAL EXAMPLE", "📱 CONNECTION TO THE APP",
                            "✏️ PRACTICAL EXERCISE", "⚠️ MOST COMMON MISTAKE"}}},
                         {"anal_9_l5_m1",
                          {{"💡 IDEA KLUCZOWA", "WYJAŚNIENIE", "PRZYKŁAD PRAKTYCZNY", "📱 POWIĄZANIE Z APLIKACJĄ",
                            "✏️ ZADANIE PRAKTYCZNE", "⚠️ NAJCZĘSTSZY BŁĄD"},
                           {"💡 KEY IDEA", "EXPLANATION", "PRACTICAL EXAMPLE", "📱 CONNECTION TO THE APP",
                            "✏️ PRACTICAL EXERCISE", "⚠️ MOST COMMON MISTAKE"}}},
                         {"anal_9_l6_m1",
                          {{"💡 IDEA KLUCZOWA", "CO UMIESZ PO TYM KURSIE", "MANTRA TEGO KURSU", "CO DALEJ?",
                            "📱 POWIĄZANIE Z APLIKACJĄ", "OSTATNIE ZADANIE", "GRATULACJE!"},
                           {"💡 KEY IDEA", "WHAT YOU CAN DO AFTER THIS COURSE", "COURSE MANTRA", "WHAT'S NEXT?",
                            "📱 CONNECTION TO THE APP", "FINAL EXERCISE", "CONGRATULATIONS!"}}}},
            .options = 3,
        },
        ContentFacts{
            .module = "mod_bledy_praktyki",
            .correctIndexes = {{"bledy_9_q1", 2}},
            // Six lessons of lesson goals, then four of thinking errors.
            .layout = &layouts::lessonGoal(),
            .materialLayouts = {{"bledy_7_m1", &layouts::thinkingError()},
                                {"bledy_8_m1", &layouts::thinkingError()},
                                {"bledy_9_m1", &layouts::thinkingError()},
                                {"bledy_10_m1", &layouts::thinkingError()}},
            .englishHeadings = {"💡 LESSON GOAL", "WHY THIS IS DECEPTIVE", "✏️ PRACTICAL EXERCISE",
                                "⚠️ WHY THIS THINKING IS DECEPTIVE", "🚫 MISTAKE TO REMEMBER"},
            // The last lesson sets an opposite example beside the market one.
            .headings = {{"bledy_10_m1",
                          {{"❌ CO UŻYTKOWNIK MYŚLI TERAZ (BŁĘDNIE)", "⚠️ DLACZEGO TO MYŚLENIE JEST ZDRADLIWE",
                            "✅ JAK POWINIEN MYŚLEĆ TRADER", "📊 PRZYKŁAD RYNKOWY", "📊 PRZYKŁAD ODWROTNY",
                            "📋 JAK OCENIAĆ DECYZJE", "✏️ ZADANIE PRAKTYCZNE", "🚫 BŁĄD DO ZAPAMIĘTANIA"},
                           {"❌ WHAT THE USER THINKS NOW (INCORRECTLY)", "⚠️ WHY THIS THINKING IS DECEPTIVE",
                            "✅ HOW A TRADER SHOULD THINK", "📊 MARKET EXAMPLE", "📊 OPPOSITE EXAMPLE",
                            "📋 HOW TO EVALUATE DECISIONS", "✏️ PRACTICAL EXERCISE", "🚫 MISTAKE TO REMEMBER"}}}},
            .openings = {{"bledy_5_m1", "Ignorowanie planu — improwizacja pod stresem"},
                         {"bledy_5_m1/en", "Ignoring the Plan — Improvisation Under Stress"},
                         {"bledy_7_m1", "Setup poprawny, ale JA go nie biorę — dlaczego?"},
                         {"bledy_7_m1/en", "Valid Setup, But I Don't Take It — Why?"},
                         {"bledy_8_m1", "Nuda jako największy wróg początkującego tradera"},
                         {"bledy_8_m1/en", "Boredom as the Biggest Enemy of a Beginner Trader"},
                         {"bledy_10_m1", "Dlaczego dobre decyzje czasem bolą emocjonalnie — i dlaczego to OK"},
                         {"bledy_10_m1/en", "Why Good Decisions Sometimes Hurt Emotionally — And Why That's OK"}},
            .goalIsDescription = true,
        },
    };
    return facts;
}

namespace {

// Facts of the whole catalogue that no single module table holds.
const QSet<QString> kSubtitled{"p1_l1",  "p1_l2",  "p2_l10",  "p2_l11",   "p2_l14",
                               "p6_l37", "p8_l47", "s13_l78", "pr23_l143"};
// Maps a lesson to the id of its homework and the number of tasks expected in each language. The
// homework id cannot be derived from the lesson, as p2_l14 with p2_hw shows. Lessons not listed
// here must have no homework, so a new one is reported until it is added.
const QHash<QString, QPair<QString, int>> kHomework{{"p1_l7", {"p1_l7_hw", 3}},
                                                    {"p2_l14", {"p2_hw", 3}},
                                                    {"p10_l60", {"p10_hw", 4}},
                                                    {"s20_l129", {"s20_hw", 5}},
                                                    {"final_5", {"final_homework", 5}}};
// Quizzes that need 80 to pass; the others need 70. The set is keyed by the quiz id, which is the
// lesson id with "_quiz" behind it.
const QSet<QString> kExams{"p10_l60_quiz", "s20_l129_quiz", "final_1_quiz", "final_2_quiz", "final_3_quiz"};
// Lessons with two materials, where every other lesson has one. These five explain why the totals
// expect 126 materials for the 121 lessons of the first two categories.
const QSet<QString> kTwoMaterials{"p1_l3", "p1_l4", "p1_l5", "p1_l6", "p1_l7"};
// Materials in which single-asterisk emphasis is accepted; elsewhere checkMarkup reports it.
const QSet<QString> kItalics{"p2_l9_m1"};
// Materials whose two languages differ in their number of bullets, headings or other constructs.
// The comparison is skipped for them altogether, so a fresh difference in one of these texts goes
// unnoticed.
const QSet<QString> kUnevenConstructs{"p3_l18_m1", "p9_l54_m1"};
// The one id that may occur twice in the whole catalogue. The duplicate check allows two uses of
// it, and a third is reported.
const QString kDuplicateQuestion = "s17_l109_q2";
// The ids of that quiz by position. The second id stands twice, so the later ones lag by one: the
// fourth question is q3 and the sixth is q5. Counting ids by position, as in the other quizzes,
// would report four of the six.
const QStringList kDuplicateQuiz{"s17_l109_q1", "s17_l109_q2", "s17_l109_q2",
                                 "s17_l109_q3", "s17_l109_q4", "s17_l109_q5"};
// Modules whose texts name the take-profit order, never the application; in the practice and
// supplementary families every module is one.
const QSet<QString> kWithoutAppName{"srodowisko_m17",        "srodowisko_m18", "mod_jezyk_wewnetrzny",
                                    "mod_higiena_aplikacji", "mod_mapa_czasu", "mod_czy_juz_umiem"};
// The lesson format's only fenced drawings, and its only text under 500 characters.
const QSet<QString> kFenced{"anal_8_l4_m1", "anal_8_l5_m1", "sys_5_m1", "sys_6_m1", "anal_9_l2_m1", "anal_9_l3_m1"};
// Materials exempt from the minimum length that checkMarkup asks for.
const QSet<QString> kShortTexts{"final_3_m1"};
// The filler question's fixed options around its real answer.
const QString kFillerFirst = QStringLiteral("Nie wiem");
// The third option is fixed in Polish alone. Its English wording varies between "on the situation"
// and "on situation", so each module's filler table gives the words expected for each question.
const QString kFillerThird = QStringLiteral("Zależy od sytuacji");
const QString kFillerFourth = QStringLiteral("Żadna z powyższych");
const QString kFillerFirstEn = QStringLiteral("I don't know");
const QString kFillerFourthEn = QStringLiteral("None of the above");

// Collects the findings of one run. It is passed by reference through all the checks, which only
// append to it, so the lines come out in the order of the walk.
struct Report {
    QStringList problems;
    // Put in front of each line at the moment it is added. checkCatalogue sets it before it checks
    // a module and once more, to "catalogue", before the checks that span modules; a check run
    // before it is set would blame the previous module.
    QString module;

    // Builds one line in the shape "module / id / field: what". A missing homework, for instance,
    // reads "podstawy_m2 / p2_l14 / homework: missing".
    void add(const QString &id, const QString &field, const QString &what) {
        problems.append(module + QStringLiteral(" / ") + id + QStringLiteral(" / ") + field + QStringLiteral(": ") +
                        what);
    }
};

// What one module is checked against.
struct Context {
    // Both members are references, so the row and the facts must outlive the context.
    // checkCatalogue makes it as a temporary for one call of checkModule, over lists that its
    // caller holds.
    const CatalogueRow &row;
    const ContentFacts &facts;

    // Tells the families that follow a layout from the foundation modules, which have none and are
    // checked through the sets openingHeading, closingRemember and withoutSections instead.
    bool lessonFormat() const { return row.family != Family::foundations; }
    // Decides whether the application's name is reported in a text. The practice and supplementary
    // families qualify as a whole, other modules by being listed in kWithoutAppName.
    bool withoutAppName() const {
        return row.family == Family::practice || row.family == Family::supplementary ||
               kWithoutAppName.contains(row.id);
    }
    // A layout given for one material wins over the module's. The result is null when the facts
    // name neither, which checkMarkup reports for the families that need a layout.
    const Layout *layoutOf(const QString &materialId) const {
        return facts.materialLayouts.value(materialId, facts.layout);
    }
};

// An explicit category wins; otherwise it is the id up to the first underscore, so "podstawy_m1"
// belongs to "podstawy" and "praktyka_m21" to "praktyka". An id beginning with "mod_" would give
// "mod", which is why those rows name their category.
QString categoryOf(const CatalogueRow &row) {
    return row.category.isEmpty() ? row.id.section(u'_', 0, 0) : row.category;
}

bool hasPolishLetter(const QString &text) {
    // One letter that exists in Polish but not in English is enough. Polish words written without
    // such letters pass, so this finds untranslated passages but does not prove a translation.
    static const QRegularExpression polish(QStringLiteral("[ąćęłńóśźżĄĆĘŁŃÓŚŹŻ]"));
    return polish.match(text).hasMatch();
}

// A text that was left unwritten or half-written.
std::optional<QString> placeholderIn(const QString &text) {
    // Tests for blank text first, and the first finding ends the search, so a text gets one
    // description at most. Blank is judged after trimming: a text of spaces counts as empty.
    if (lesson_markup::trimmed(text).isEmpty())
        return QStringLiteral("empty");
    // Matches the marks in capitals and anywhere in the text, also inside a longer word.
    if (text.contains(QLatin1String("TODO")) || text.contains(QLatin1String("TBD")))
        return QStringLiteral("a TODO or TBD mark");
    // A word of its own: Polish "kolorem" holds the letters too.
    static const QRegularExpression lorem(QStringLiteral("\\blorem\\b"), QRegularExpression::CaseInsensitiveOption);
    if (lorem.match(text).hasMatch())
        return QStringLiteral("lorem ipsum");
    for (const QString &line : text.split(u'\n')) {
        // Only an ellipsis alone on its line counts as unwritten text. One that ends or opens a
        // sentence is ordinary punctuation and passes.
        const QString t = lesson_markup::trimmed(line);
        if (t == QStringLiteral("…") || t == QLatin1String("..."))
            return QStringLiteral("a lone ellipsis");
    }
    return std::nullopt;
}

// Figures and the form of address as each language writes them. A Polish reader takes "2,000 zł" for
// two złoty and expects "5,25%": thousands stand apart by a space and amounts and shares take a
// decimal comma, while quotes and lot sizes keep the platform's dot ("1.0850", "0.01 lota"). The
// course addresses the Polish reader with a capital ("Twój", "Cię"); "ci, którzy" is the plural.
// English writes "9,000" and "5.25%".
std::optional<QString> figureOrAddressIn(const QString &text, bool english, bool address = true) {
    // The two languages have opposite rules, so each branch looks for the other's habits. The
    // first match is returned with the words found, and one call gives one finding at most; later
    // slips in the same text show up once the first is corrected.
    if (english) {
        // Wants a comma with one or two digits behind it and then a percent sign or a currency.
        // "5,25%" and "1,5 USD" are caught; "9,000 USD" passes, because after two of its zeros
        // another digit follows. The look-behind keeps the match from starting in the middle of a
        // longer figure.
        static const QRegularExpression decimalComma(
            QStringLiteral("(?<![\\d.,])\\d+,\\d{1,2}(?!\\d)\\s?(?:%|USD|PLN|EUR)"));
        // Catches "10 000 PLN" but needs the currency behind it, since groups of digits standing
        // side by side in other text need not be one number.
        static const QRegularExpression spaced(QStringLiteral("(?<![\\d.,])\\d{1,3}(?: \\d{3})+\\s?(?:PLN|USD|EUR)"));
        if (const QRegularExpressionMatch m = decimalComma.match(text); m.hasMatch())
            return QStringLiteral("\"%1\": a decimal comma in English").arg(m.captured());
        if (const QRegularExpressionMatch m = spaced.match(text); m.hasMatch())
            return QStringLiteral("\"%1\": thousands by a space in English").arg(m.captured());
        return std::nullopt;
    }
    // Wants exactly three digits after each comma, so "2,000" and "1,234,567" are caught while
    // "5,25" passes.
    static const QRegularExpression thousands(QStringLiteral("(?<![\\d.,])\\d{1,3}(?:,\\d{3})+(?![\\d,])"));
    // A dot counts as wrong only before a unit of money or share. "5.25%" and "0.5 - 1%" are
    // caught, the second through the optional range in the middle, while "1.0850" and "0.01 lota"
    // pass because no listed unit follows them.
    static const QRegularExpression decimalDot(QStringLiteral(
        "(?<![\\d.,])\\d+\\.\\d+(?:\\s?-\\s?\\d+(?:,\\d+)?)?\\s?(?:%|zł|ZŁ|PLN|USD|EUR|dolar|promil|pkt|punkt|bilion)"));
    // The look-arounds test for any letter instead of using a plain word boundary. Without the
    // Unicode option a boundary treats letters such as "ś" as non-word characters, and the end of
    // "kości" would then be taken for the pronoun "ci". The last look-ahead lets the plural "ci,
    // którzy" pass.
    static const QRegularExpression lowerAddress(
        QStringLiteral("(?<!\\p{L})(?:ty|ciebie|cię|ci|tobie|tobą|twój|twoja|twoje|twojego|twojej|twoim|twoją|twoich|"
                       "twoimi|twojemu)(?!\\p{L})(?!, któr)"));
    if (const QRegularExpressionMatch m = thousands.match(text); m.hasMatch())
        return QStringLiteral("\"%1\": a comma between thousands reads as a decimal in Polish").arg(m.captured());
    if (const QRegularExpressionMatch m = decimalDot.match(text); m.hasMatch())
        return QStringLiteral("\"%1\": a decimal dot in a Polish amount").arg(m.captured());
    // The match is made either way, and the flag decides whether it counts. Figures are looked at
    // before the form of address, so a text with both slips shows the figure.
    if (const QRegularExpressionMatch m = lowerAddress.match(text); address && m.hasMatch())
        return QStringLiteral("\"%1\": the reader addressed in lower case").arg(m.captured());
    return std::nullopt;
}

// Single-line plain text: the titles, questions, options, explanations and homework lines.
void checkPlain(Report &r, const Context &c, const QString &id, const QString &field, const QString &text, bool english,
                bool polishAllowed = false) {
    // A placeholder ends the check, since an empty or unwritten text would fail further rules for
    // the same reason and fill the report with repeats.
    if (const auto placeholder = placeholderIn(text)) {
        r.add(id, field, *placeholder);
        return;
    }
    // A carriage return counts too, so text pasted with foreign line ends is found even where it
    // holds no line feed.
    if (text.contains(u'\n') || text.contains(u'\r'))
        r.add(id, field, QStringLiteral("more than one line"));
    if (text != lesson_markup::trimmed(text))
        r.add(id, field, QStringLiteral("white space at an end"));
    // Double asterisks and backticks are searched for anywhere. The marks tied to "^" are seen
    // only at the very start of the text, because the pattern does not treat each line as a start;
    // that is enough for fields that must be a single line. A hyphen or asterisk there counts as a
    // bullet only with a space behind it.
    static const QRegularExpression marks(QStringLiteral("\\*\\*|`|^#|^> |^- |^• |^\\* |^\\|"));
    if (marks.match(text).hasMatch())
        r.add(id, field, QStringLiteral("markdown marks in a plain field"));
    // The exception comes from the question's entry in polishInEnglish, for English texts that
    // must quote Polish words. The calls for titles, descriptions and homework leave it at false.
    if (english && !polishAllowed && hasPolishLetter(text))
        r.add(id, field, QStringLiteral("Polish letters in an English text"));
    // A subtitle is a lower-case tag line, pronoun or not.
    if (const auto figure = figureOrAddressIn(text, english, field != QLatin1String("subtitle")))
        r.add(id, field, *figure);
    if (c.withoutAppName() && text.contains(QLatin1String("Orvanta")))
        r.add(id, field, QStringLiteral("the application's name where Take Profit belongs"));
}

// The constructs whose counts must agree between a material's two languages.
QMap<QString, int> constructCounts(const QString &content) {
    // Works in two passes over the same text. Fence lines and table rows are counted on the raw
    // lines, the other constructs on the parsed blocks. A key is created when it is first counted,
    // so a construct that does not occur is absent from the map and the caller reads it as 0.
    QMap<QString, int> counts;
    for (const QString &line : content.split(u'\n')) {
        const QString t = lesson_markup::trimmed(line);
        // Opening and closing fences are counted separately, so one drawing adds two. A fence left
        // open in one language therefore shows up as a difference.
        if (t.startsWith(QLatin1String("```")))
            ++counts["fence lines"];
        else if (t.startsWith(u'|'))
            ++counts["table rows"];
    }
    // Headings of levels 2 and 3 share one count, so a section that drops a level in the
    // translation is not seen here. Paragraphs and the level-1 title are left out, which lets a
    // translation break its prose differently.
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

// Expects a trimmed line with a pipe at each end, which the caller has tested, and strips those
// two characters before splitting. Every cell needs at least three hyphens, with an optional colon
// on either side: "|---|:---:|" is a separator, while one cell of words makes it an ordinary row.
// An empty cell also makes it false.
bool isSeparatorRow(const QString &trimmedLine) {
    static const QRegularExpression cell(QStringLiteral("^\\s*:?-{3,}:?\\s*$"));
    const QStringList pieces = trimmedLine.mid(1, trimmedLine.size() - 2).split(u'|');
    for (const QString &piece : pieces)
        if (!cell.match(piece).hasMatch())
            return false;
    return true;
}

// Accepts exactly three characters of one kind. Four hyphens or spaced ones are not taken for a
// rule, so a section closed that way is reported as having none.
bool isRule(const QString &trimmedLine) {
    return trimmedLine == QLatin1String("---") || trimmedLine == QLatin1String("***") ||
           trimmedLine == QLatin1String("___");
}

// A heading of a layout's list: exact, or a prefix when it ends in "*".
bool headingFits(const QString &actual, const QString &expected) {
    // Drops the star and compares beginnings, so "📋 *" accepts "📋 PORÓWNANIE" and any other
    // heading after that emoji and space. Without a star the comparison is exact, including case
    // and invisible characters such as the emoji selector.
    if (expected.endsWith(u'*'))
        return actual.startsWith(expected.chopped(1));
    return actual == expected;
}

// The "## " sequence the layout or the module's table gives a material, one list of variants per
// heading (any of them fits).
QList<QStringList> expectedSections(const Context &c, const Layout &layout, const QString &id, bool english) {
    // The result has one entry for each expected heading, in order. An empty result means that
    // neither the layout nor the module lists headings, and checkLayout then leaves the section
    // names alone.
    QList<QStringList> sections;
    // A material with headings of its own ignores the layout's list and the module's chosen words.
    // Its table must therefore give the complete sequence in both languages, also for the sections
    // that do not differ.
    const auto own = c.facts.headings.constFind(id);
    if (own != c.facts.headings.cend()) {
        for (const QString &heading : english ? own->second : own->first)
            sections.append(QStringList{heading});
        return sections;
    }
    // A module's chosen words pick among the variants, and name an open heading where it fixes one.
    const QStringList &chosenWords = english ? c.facts.englishHeadings : c.facts.polishHeadings;
    // Goes by the Polish headings and takes the English variants by the same index. If the English
    // list were shorter, the missing entry would come back empty, nothing could fit it, and the
    // section would be reported.
    for (qsizetype i = 0; i < layout.headings.size(); ++i) {
        const QStringList variants = english ? layout.headingsEn.value(i) : QStringList{layout.headings.at(i)};
        // Gathers the module's words that belong to this heading. In the app-link layout the
        // fourth English heading has three variants; a module that names "📱 APP CONNECTION" is
        // left with that one. For an open heading the direction turns round: the module's words
        // must fit the pattern, and they then replace it.
        QStringList chosen;
        for (const QString &variant : variants)
            for (const QString &words : chosenWords)
                if (variant.endsWith(u'*') ? headingFits(words, variant) : words == variant)
                    chosen.append(words);
        // With no chosen words for this heading, all the variants stay acceptable. A chosen word
        // that fits no heading of the layout has no effect, which lets one list serve a module
        // that uses two layouts.
        sections.append(chosen.isEmpty() ? variants : chosen);
    }
    return sections;
}

// One language of a material against its layout: the opening, the sections in order, the closing,
// and the rules between them.
void checkLayout(Report &r, const Context &c, const Layout &layout, const QString &id, const QString &field,
                 const QString &content, const QString &title, bool english) {
    const QStringList lines = content.split(u'\n');
    // The later steps reason in positions of this list, so that the line before or the last line
    // means the nearest one with text, while the stored index still gives the real line number for
    // messages and for the checks of blank lines.
    QList<int> nonEmpty; // line indexes of the lines that are not blank
    for (int n = 0; n < lines.size(); ++n)
        if (!lesson_markup::trimmed(lines.at(n)).isEmpty())
            nonEmpty.append(n);
    // Keeps the calls to first() and last() below valid. checkMarkup has reported a blank text
    // before it gets here.
    if (nonEmpty.isEmpty())
        return;
    const auto trimmedAt = [&](int n) {
        return lesson_markup::trimmed(lines.at(n));
    };

    // The opening: "# " + the title in the titled layouts, "## " + the title as a question in the
    // question layout, unless the module's table gives another.
    const QString marker = layout.titleHeading ? QStringLiteral("# ") : QStringLiteral("## ");
    // The facts may replace the words of the opening but not its marker. In the question layout
    // the title gains a question mark, so a title that is no question, such as "Trade Duration",
    // needs an entry in openings. English entries are looked up under the id with "/en" behind it.
    const QString opening =
        c.facts.openings.value(english ? id + QStringLiteral("/en") : id, layout.titleHeading ? title : title + u'?');
    if (trimmedAt(nonEmpty.first()) != marker + opening)
        r.add(id, field,
              QStringLiteral("opens with \"%1\", \"%2\" expected").arg(trimmedAt(nonEmpty.first()), marker + opening));

    // The "## " headings after the opening, with the line index of each.
    QList<QPair<int, QString>> sections;
    // The first line with text is left out, because in the question layout the opening is itself a
    // "## " heading and would be counted as a section. Each entry keeps its line index and the
    // words after the marker.
    for (int n : nonEmpty) {
        const QString t = trimmedAt(n);
        if (t.startsWith(QLatin1String("## ")) && n != nonEmpty.first())
            sections.append({n, t.mid(3)});
    }

    // These rules apply to layouts with a fixed closing heading, which among the shared ones is
    // the question layout. They set the shape that its missing heading list cannot: one lead-in
    // line, two to five topics and a closing section of one line.
    if (!layout.closing.isEmpty()) {
        const QString closing = english ? layout.closingEn : layout.closing;
        // The length of the closing section is measured only when the right heading stands last;
        // otherwise the count would describe some other section.
        if (sections.isEmpty() || sections.last().second != closing) {
            r.add(id, field,
                  QStringLiteral("the last section is \"%1\", not \"%2\"")
                      .arg(sections.isEmpty() ? QString() : sections.last().second, closing));
        } else if (const qsizetype after = nonEmpty.size() - 1 - nonEmpty.indexOf(sections.last().first); after != 1) {
            r.add(id, field, QStringLiteral("\"%1\" holds %2 lines, one expected").arg(closing).arg(after));
        }
        // One lead-in line, then the topic sections.
        const int firstSection = sections.isEmpty() ? lines.size() : sections.first().first;
        // Counts the lines with text strictly between the opening and the first section. Without
        // sections the limit is the end of the text, so the whole body counts as lead-in and is
        // reported as too long.
        const auto leadIn = std::count_if(nonEmpty.begin(), nonEmpty.end(),
                                          [&](int n) { return n > nonEmpty.first() && n < firstSection; });
        if (leadIn != 1)
            r.add(id, field, QStringLiteral("%1 lines before the first section, one lead-in expected").arg(leadIn));
        // The closing section is not a topic, hence the subtraction: five sections are four
        // topics. A text without sections gives -1, which falls below the range and is reported as
        // well.
        const qsizetype topics = sections.size() - 1;
        if (topics < 2 || topics > 5)
            r.add(id, field, QStringLiteral("%1 topic sections, 2 to 5 expected").arg(topics));
        // Every later "## " stands two blank lines below the text before it.
        for (const auto &[n, heading] : sections)
            if (n < 3 || !trimmedAt(n - 1).isEmpty() || !trimmedAt(n - 2).isEmpty() || trimmedAt(n - 3).isEmpty())
                r.add(id, field,
                      QStringLiteral("line %1: a \"## \" section not two blank lines below the one before").arg(n + 1));
    }

    // Comes out empty for the question layout unless the facts list headings for the material, so
    // its topic sections are not compared by name.
    const QList<QStringList> expected = expectedSections(c, layout, id, english);
    if (!expected.isEmpty()) {
        if (sections.size() != expected.size())
            r.add(id, field, QStringLiteral("%1 sections, %2 expected").arg(sections.size()).arg(expected.size()));
        // Stops at the shorter of the two lists, as the difference in length has been reported
        // above. The comparison is by position, so one missing section in the middle also makes
        // the sections after it show up as wrong; the first mismatch is the one to look at.
        for (qsizetype i = 0; i < std::min(sections.size(), expected.size()); ++i) {
            const QString &actual = sections.at(i).second;
            const QStringList &variants = expected.at(i);
            if (std::none_of(variants.begin(), variants.end(),
                             [&](const QString &v) { return headingFits(actual, v); }))
                r.add(id, field,
                      QStringLiteral("section %1 is \"%2\", \"%3\" expected")
                          .arg(i + 1)
                          .arg(actual, variants.join(QStringLiteral("\" or \""))));
        }
    }

    if (layout.rules) {
        // A rule closes every section: one stands above each later heading and one ends the text.
        for (qsizetype i = 1; i < sections.size(); ++i) {
            // Starts from the second section, because what stands above the first is the title and
            // not a section to be closed.
            const int n = sections.at(i).first;
            // Finds the nearest line with text above the heading. Subtracting one stays within the
            // list, because the first line with text was kept out of the sections.
            const int before = nonEmpty.at(nonEmpty.indexOf(n) - 1);
            if (!isRule(trimmedAt(before)))
                r.add(id, field, QStringLiteral("line %1: no rule closes the section above").arg(n + 1));
        }
        // The last section has no heading after it, so its rule must be the last line with text.
        if (!isRule(trimmedAt(nonEmpty.last())))
            r.add(id, field, QStringLiteral("no rule closes the last section"));
        // Tests both neighbours of each rule. The first and the last line of the text lack one
        // neighbour, and the bounds tests let them pass on that side.
        for (int n : nonEmpty)
            if (isRule(trimmedAt(n)) &&
                ((n > 0 && !trimmedAt(n - 1).isEmpty()) || (n + 1 < lines.size() && !trimmedAt(n + 1).isEmpty())))
                r.add(id, field, QStringLiteral("line %1: a rule without blank lines around it").arg(n + 1));
    }
    if (layout.partRules) {
        // A rule above every part between the opening section and the closing one, none elsewhere.
        for (qsizetype i = 0; i < sections.size(); ++i) {
            // Every section is looked at here, the first and the last too, because for them a rule
            // above is a fault and not a need.
            const int n = sections.at(i).first;
            const bool ruled = isRule(trimmedAt(nonEmpty.at(nonEmpty.indexOf(n) - 1)));
            // True from the second section to the last but one. With the eight headings of the
            // module summary those are indexes 1 to 6. Comparing this with the rule that was found
            // covers both faults at once: one that is missing and one too many.
            const bool part = i > 0 && i + 1 < sections.size();
            if (ruled != part)
                r.add(id, field,
                      (part ? QStringLiteral("line %1: no rule above the part")
                            : QStringLiteral("line %1: a rule above the section"))
                          .arg(n + 1));
        }
        if (isRule(trimmedAt(nonEmpty.last())))
            r.add(id, field, QStringLiteral("a rule ends the text"));
    }
    // Looks at the last line with text, so blank lines at the end do no harm. In a layout that
    // also asked for closing rules the last line would be a rule, and the two demands would
    // contradict each other.
    if (!layout.lastLineEmoji.isEmpty() && !trimmedAt(nonEmpty.last()).startsWith(layout.lastLineEmoji))
        r.add(id, field, QStringLiteral("the last line does not begin with %1").arg(layout.lastLineEmoji));
}

// The plain-language texts: 1,600 to 2,300 characters, ending in a line feed; the ordinary lessons
// have no rules, tables, quote lines, fences or inline bold, only whole bold lines.
void checkPlainLanguageText(Report &r, const Context &c, const QString &id, const QString &field,
                            const QString &content) {
    // The size counts UTF-16 units, not visible characters: most emoji take two and a variation
    // selector adds one more. Blank characters and line feeds count as well.
    if (content.size() < 1600 || content.size() > 2300)
        r.add(id, field, QStringLiteral("%1 characters, 1600 to 2300 expected").arg(content.size()));
    if (!content.endsWith(u'\n'))
        r.add(id, field, QStringLiteral("does not end in a line feed"));
    // The length and the final line feed apply to every text of the family. The module summary,
    // which has its own layout, stops here because it needs the rules between its parts.
    if (c.layoutOf(id) != &layouts::plainLanguage())
        return;
    const QStringList lines = content.split(u'\n');
    for (int n = 0; n < lines.size(); ++n) {
        const QString t = lesson_markup::trimmed(lines.at(n));
        const QString where = QStringLiteral("line %1").arg(n + 1);
        if (isRule(t) || t.startsWith(u'|') || t.startsWith(QLatin1String("> ")) || t.startsWith(QLatin1String("```")))
            r.add(id, field, where + QStringLiteral(": a rule, table, quote or fence in a plain-language text"));
        // A bold line starts and ends with the marks and holds no others: "**Uwaga**" passes,
        // while "To jest **ważne**" is reported as inline bold. A line with two bold words at its
        // ends is reported too, because it holds four marks.
        const bool boldLine =
            t.startsWith(QLatin1String("**")) && t.endsWith(QLatin1String("**")) && t.count(QLatin1String("**")) == 2;
        if (t.contains(QLatin1String("**")) && !boldLine)
            r.add(id, field, where + QStringLiteral(": inline bold in a plain-language text"));
    }
}

// The non-empty lines under the "## " heading of that name, up to the next one; none when it is missing.
std::optional<QStringList> sectionLines(const QStringList &lines, const QString &heading) {
    // The heading must match in full after trimming; the patterns with a star are not understood
    // here. If the heading occurs twice, the first one is used.
    const QString wanted = QStringLiteral("## ") + heading;
    const auto at = std::find_if(lines.begin(), lines.end(),
                                 [&](const QString &line) { return lesson_markup::trimmed(line) == wanted; });
    // A missing section and an empty one are different answers. The caller says nothing about the
    // missing one, which checkLayout reports, but does complain about one without lines.
    if (at == lines.end())
        return std::nullopt;
    QStringList body;
    for (auto it = at + 1; it != lines.end(); ++it) {
        const QString t = lesson_markup::trimmed(*it);
        // Only a level-2 heading ends the section. A "### " line does not begin with "## ", so it
        // stays part of the body.
        if (t.startsWith(QLatin1String("## ")))
            break;
        if (!t.isEmpty())
            body.append(t);
    }
    return body;
}

// The supplementary texts keep to bullets, numbered items, bold and emoji lines; the rules, fences
// and stray headings the general rules already catch. Their mistake section opens on the beginner's
// belief in quotes, and their takeaway is one 👉 line.
void checkBeginnerText(Report &r, const QString &id, const QString &field, const QString &content, bool english) {
    const QStringList lines = content.split(u'\n');
    bool inTable = false;
    for (int n = 0; n < lines.size(); ++n) {
        const QString t = lesson_markup::trimmed(lines.at(n));
        const QString where = QStringLiteral("line %1").arg(n + 1);
        // A table is named once, at its first row.
        const bool tableRow = t.startsWith(u'|');
        if (tableRow && !inTable)
            r.add(id, field, where + QStringLiteral(": a table in a beginner text"));
        // Updated on every line, blank ones included, so a second table further down is reported
        // again while the rows that follow each other give one message.
        inTable = tableRow;
        if (tableRow)
            continue;
        if (t.startsWith(QLatin1String("> ")))
            r.add(id, field, where + QStringLiteral(": a quote in a beginner text"));
        else if (t.startsWith(QLatin1String("### ")))
            r.add(id, field, where + QStringLiteral(": an H3 heading in a beginner text"));
    }
    // Reads the shared beginner layout directly and not the one of the material, since it needs
    // two of its headings by position. It must stay in step with their order: index 3 is the
    // mistake and index 4 the takeaway.
    const Layout &layout = layouts::beginner();
    const QString mistake = english ? layout.headingsEn.at(3).first() : layout.headings.at(3);
    const QString takeaway = english ? layout.headingsEn.at(4).first() : layout.headings.at(4);
    // A missing section is the layout check's to report.
    if (const auto body = sectionLines(lines, mistake)) {
        static const QRegularExpression quoted(QStringLiteral("\"[^\"]+\""));
        // An empty section gives an empty string here and is reported as not opening with the
        // cross, so no separate test is needed.
        const QString first = body->value(0);
        if (!first.startsWith(QStringLiteral("❌ ")))
            r.add(id, field, QStringLiteral("\"%1\" does not open with a ❌ line").arg(mistake));
        else if (!quoted.match(first).hasMatch())
            r.add(id, field, QStringLiteral("the ❌ line of \"%1\" quotes no belief in double quotes").arg(mistake));
    }
    // Counts the lines of the takeaway only. That the line begins with the pointing hand is
    // checked through lastLineEmoji of the layout, which works because this section is also the
    // last.
    if (const auto body = sectionLines(lines, takeaway); body && body->size() != 1)
        r.add(id, field, QStringLiteral("\"%1\" holds %2 lines, one 👉 line expected").arg(takeaway).arg(body->size()));
}

// ⚠️, ✏️ and 🏛️ carry the emoji variation selector in headings, the other heading emoji stand alone: a
// heading written the other way looks the same on screen but no longer matches its layout.
void checkHeadingEmoji(Report &r, const QString &id, const QString &field, const QString &content) {
    const QStringList lines = content.split(u'\n');
    for (int n = 0; n < lines.size(); ++n) {
        const QString t = lesson_markup::trimmed(lines.at(n));
        if (!t.startsWith(QLatin1String("## ")))
            continue;
        // Converted to whole code points, because most emoji lie beyond the 16-bit range and take
        // two QChar units; comparing single units would see half a character.
        const QList<uint> points = t.mid(3).toUcs4();
        // Headings that begin with a word are left alone. The ASCII limit is needed because
        // digits, "#" and "*" carry the Emoji property in Unicode, so a heading that starts with a
        // number would otherwise be treated as one with an emoji.
        if (points.isEmpty() || !lesson_markup::hasEmojiProperty(points.first()) || points.first() < 0x80)
            continue;
        // The selector U+FE0F is a code point of its own directly after the emoji. It cannot be
        // seen on screen, which is why the messages below name it by number.
        const bool selected = points.size() > 1 && points.at(1) == 0xFE0F;
        // 🏛 is drawn as text without the selector, so it carries one too.
        const bool wantsSelector = points.first() == 0x26A0 || points.first() == 0x270F || points.first() == 0x1F3DB;
        const char32_t first = points.first();
        const QString emoji = QString::fromUcs4(&first, 1);
        if (wantsSelector && !selected)
            r.add(id, field, QStringLiteral("line %1: \"%2\" without U+FE0F in a heading").arg(n + 1).arg(emoji));
        else if (!wantsSelector && selected)
            r.add(id, field, QStringLiteral("line %1: U+FE0F after \"%2\" in a heading").arg(n + 1).arg(emoji));
    }
}

// One language of one material: what the markup does not hold, and the lines the line-by-line
// renderer would read otherwise than written.
void checkMarkup(Report &r, const Context &c, const QString &id, const QString &field, const QString &content,
                 const QString &title, bool english) {
    const ContentFacts &facts = c.facts;
    // As for the plain fields, an unwritten text ends the check here, so that it does not bring a
    // long list of layout faults with it.
    if (const auto placeholder = placeholderIn(content)) {
        r.add(id, field, *placeholder);
        return;
    }
    // Measured in UTF-16 units like the other lengths. It catches a text cut short that still has
    // proper words in it and so passes the placeholder test.
    if (content.size() < 500 && !kShortTexts.contains(id))
        r.add(id, field, QStringLiteral("only %1 characters").arg(content.size()));
    if (english && !facts.polishInEnglish.contains(id) && hasPolishLetter(content))
        r.add(id, field, QStringLiteral("Polish letters in an English text"));
    // Goes line by line, because figureOrAddressIn returns its first finding only; applied to the
    // whole text it would show one slip out of many.
    for (const QString &line : content.split(u'\n'))
        if (const auto figure = figureOrAddressIn(line, english))
            r.add(id, field, *figure);
    if (c.withoutAppName() && content.contains(QLatin1String("Orvanta")))
        r.add(id, field, QStringLiteral("the application's name where Take Profit belongs"));

    // Null for the foundation modules, which is normal, and for a module whose facts name no
    // layout, which is reported next. The checks below therefore test the pointer before they use
    // it.
    const Layout *layout = c.lessonFormat() ? c.layoutOf(id) : nullptr;
    if (c.lessonFormat() && !layout)
        r.add(id, field, QStringLiteral("no layout in the module's table"));

    static const QRegularExpression link(QStringLiteral("\\[[^\\]]*\\]\\([^)]*\\)"));
    // Needs a letter, a slash or an exclamation mark right after the bracket, so comparisons such
    // as "< 5" in a lesson about figures are not taken for tags.
    static const QRegularExpression html(QStringLiteral("<[A-Za-z/!][^>]*>"));
    // Matches text between two single asterisks. The first one must be followed by something other
    // than white space, which keeps a bullet written with "* " from counting. Bold marks are
    // removed from the line before it is applied.
    static const QRegularExpression italics(QStringLiteral("(^|[^*])\\*[^*\\s][^*]*\\*($|[^*])"));
    static const QRegularExpression checkBox(QStringLiteral("^[-•]\\s*\\[[ xX]\\]"));
    // Used on rows that are not separators themselves. A run such as "---" inside a cell makes the
    // renderer drop the row, and this names the line before a reader misses it.
    static const QRegularExpression tableSeparatorRun(QStringLiteral("---|:--|--:"));

    const QStringList lines = content.split(u'\n');
    // Counts the lines that end in two spaces, the Markdown sign for a forced line break. Such
    // spaces cannot be seen in an editor, so the facts fix their number for each text.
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
        // Marks the first line with text. It is the one place where a level-1 heading is allowed,
        // and only in the layouts that open with a title.
        const bool opening = firstLine.isEmpty();
        if (opening)
            firstLine = t;
        if (line.endsWith(QLatin1String("  ")))
            ++breaks;
        // The opening is recognised by its words and not by its line number, so a later section
        // with the very same heading would also be excused. The distance asked for is two blank
        // lines with text directly above them; a third blank line is reported too.
        if (facts.spacedSections.contains(id) && t.startsWith(QLatin1String("## ")) && t != firstLine &&
            (n < 3 || !lesson_markup::trimmed(lines.at(n - 1)).isEmpty() ||
             !lesson_markup::trimmed(lines.at(n - 2)).isEmpty() || lesson_markup::trimmed(lines.at(n - 3)).isEmpty()))
            r.add(id, field, where + QStringLiteral(": a \"## \" section not two blank lines below the one before"));
        // A fence must be the three backticks and nothing else. In the families with a layout it
        // must also belong to one of the materials in kFenced; foundation texts may use fences
        // freely.
        const bool fence = t.startsWith(QLatin1String("```"));
        if (fence && t != QLatin1String("```"))
            r.add(id, field, where + QStringLiteral(": a fence with a language tag"));
        if (fence && c.lessonFormat() && !kFenced.contains(id))
            r.add(id, field, where + QStringLiteral(": a fence outside the fenced drawings"));
        const bool titleLine = opening && layout && layout->titleHeading;
        if ((t.startsWith(QLatin1String("# ")) && !titleLine) || t.startsWith(QLatin1String("#### ")))
            r.add(id, field, where + QStringLiteral(": a level-1 or level-4 heading"));
        // Rules are accepted wherever the layout sets rules at all. Whether they stand in the
        // right places is left to checkLayout. Foundation texts have no layout, so any rule in
        // them is reported.
        if (isRule(t) && !(layout && (layout->rules || layout->partRules)))
            r.add(id, field, where + QStringLiteral(": a rule"));
        if (t.startsWith(QLatin1String("* ")))
            r.add(id, field, where + QStringLiteral(": a \"* \" bullet"));
        if (t.startsWith(QChar(0x2022)) && !facts.dotBullets)
            r.add(id, field, where + QStringLiteral(": a \"•\" bullet outside module 1"));
        if (checkBox.match(t).hasMatch())
            r.add(id, field, where + QStringLiteral(": a check box"));
        // An image is also written with brackets and parentheses, so it is tested first and the
        // link test is skipped for it; otherwise one image would give two findings.
        if (t.contains(QLatin1String("![")))
            r.add(id, field, where + QStringLiteral(": an image"));
        else if (link.match(t).hasMatch())
            r.add(id, field, where + QStringLiteral(": a link"));
        if (!fence && t.contains(u'`'))
            r.add(id, field, where + QStringLiteral(": inline code"));
        if (html.match(t).hasMatch())
            r.add(id, field, where + QStringLiteral(": HTML"));
        // Works on a copy, because remove() changes the string it is called on and the trimmed
        // line is still needed below. After the double marks are gone, any asterisks left in a
        // pair are italics.
        if (!kItalics.contains(id) && italics.match(QString(t).remove(QLatin1String("**"))).hasMatch())
            r.add(id, field, where + QStringLiteral(": italics"));
        // The untrimmed line is compared with the trimmed one, since the markup recognises a bold
        // line only when nothing surrounds it. The size test leaves out short runs such as "***",
        // which also begin and end with two asterisks.
        if (t.startsWith(QLatin1String("**")) && t.endsWith(QLatin1String("**")) && t.size() >= 4 && line != t)
            r.add(id, field, where + QStringLiteral(": a bold line with white space around it reads as a paragraph"));
        // A line that opens with a figure such as "-5%" would lose its sign to the bullet. A
        // second hyphen is let through because the line is then a rule or the start of one.
        if (t.startsWith(u'-') && t.size() > 1 && !t.at(1).isSpace() && t.at(1) != u'-')
            r.add(id, field, where + QStringLiteral(": a minus sign reads as a bullet"));
        // Looks at content rows alone; separator rows consist of the very runs the next test
        // forbids. A row without a pipe at its end is not examined here.
        if (t.startsWith(u'|') && t.endsWith(u'|') && !isSeparatorRow(t)) {
            if (tableSeparatorRun.match(t).hasMatch())
                r.add(id, field, where + QStringLiteral(": \"---\" in a table row hides the row"));
            // The analysis texts may leave a corner cell empty and bold a row's label: cells are
            // positional and show their bold.
            const bool openCells = c.row.family == Family::analysis;
            // Dropping the outer pipes first keeps the split from producing an empty cell at each
            // end, which would be reported for every row.
            const QStringList cells = t.mid(1, t.size() - 2).split(u'|');
            for (const QString &cell : cells) {
                if (lesson_markup::trimmed(cell).isEmpty() && !openCells)
                    r.add(id, field, where + QStringLiteral(": an empty table cell"));
                if (cell.contains(QLatin1String("**")) && !openCells)
                    r.add(id, field, where + QStringLiteral(": bold in a table cell"));
            }
        }
    }
    // The English count falls back on the Polish one, so lineBreaksEn is needed only where they
    // differ. In p3_l18_m1 the Polish text has one break and the English none, while p1_l1_m1 has
    // three in both. A text in neither table must have none.
    const int expectedBreaks =
        english && facts.lineBreaksEn.contains(id) ? facts.lineBreaksEn.value(id) : facts.lineBreaks.value(id, 0);
    if (breaks != expectedBreaks)
        r.add(id, field, QStringLiteral("%1 lines end in two spaces, %2 expected").arg(breaks).arg(expectedBreaks));

    // The second pass reads the text as the parser understands it, in order to find lines that
    // became something other than what was written. The headings of level 2 are counted here as
    // well, for the section rules further down.
    for (const Block &block : lesson_markup::parse(content)) {
        switch (block.kind) {
        // Falls through on purpose: a level-2 heading is counted and remembered, and then gets the
        // same test for bold marks as the other levels.
        case LineKind::heading2:
            ++sections;
            lastSection = block.text;
            [[fallthrough]];
        case LineKind::heading1:
        case LineKind::heading3:
            if (block.text.contains(QLatin1String("**")))
                r.add(id, field, QStringLiteral("bold in the heading \"%1\"").arg(block.text));
            break;
        // A line that begins with a decimal such as "1.5" is split at its dot into item 1 and the
        // text "5". A digit at the start of the item, or no text at all, gives this away. Twelve
        // characters are quoted so that the line can be found.
        case LineKind::numberedItem:
            if (block.text.isEmpty() || block.text.at(0).isDigit())
                r.add(id, field,
                      QStringLiteral("\"%1.%2\" reads as item %1: a line starts with a decimal")
                          .arg(block.marker, block.text.left(12)));
            break;
        // A marker of one ASCII character is no picture. Digits have the Emoji property in
        // Unicode, so an ordinary line that begins with a figure can be read as an emoji line, and
        // this is how it shows.
        case LineKind::emojiLine:
            if (block.marker.size() == 1 && block.marker.at(0).unicode() < 0x80)
                r.add(id, field,
                      QStringLiteral("\"%1 %2\" reads as an emoji line").arg(block.marker, block.text.left(12)));
            break;
        default:
            break;
        }
    }
    if (c.row.family == Family::analysis || c.row.family == Family::meta)
        checkHeadingEmoji(r, id, field, content);
    if (c.row.family == Family::meta)
        checkPlainLanguageText(r, c, id, field, content);
    if (c.row.family == Family::supplementary)
        checkBeginnerText(r, id, field, content, english);
    if (facts.withoutSections.contains(id) && sections > 0)
        r.add(id, field, QStringLiteral("\"## \" headings where bold lines head the sections"));
    if (facts.openingHeading.contains(id) && !firstLine.startsWith(QLatin1String("## ")))
        r.add(id, field, QStringLiteral("does not open with a \"## \" heading"));
    // The variable is empty when the text has no level-2 heading, so a text without sections fails
    // as well.
    if (facts.closingRemember.contains(id) &&
        lastSection != (english ? QStringLiteral("Remember") : QStringLiteral("Zapamiętaj")))
        r.add(id, field, QStringLiteral("the last section is \"%1\", not the closing one").arg(lastSection));
    if (layout)
        checkLayout(r, c, *layout, id, field, content, title, english);

    // The renderer takes every text; building it catches what the parse alone would not.
    const LessonMarkupView view(content, QColor(0x00, 0xE6, 0x76));
    // Building the view is itself part of the check. A text that passes the rules above but leaves
    // the view with no blocks would show the reader an empty lesson.
    if (view.blocks().isEmpty())
        r.add(id, field, QStringLiteral("renders no block"));
}

// The goal section of a lesson-goal text: its first line after the heading, the description word for word.
void checkGoalLine(Report &r, const QString &id, const QString &field, const QString &content,
                   const QString &description) {
    // Finds the first level-2 heading, which in these texts is the goal section because the title
    // above it is of level 1, and then the first line with text below it.
    const QStringList lines = content.split(u'\n');
    const auto heading = std::find_if(lines.begin(), lines.end(), [](const QString &line) {
        return lesson_markup::trimmed(line).startsWith(QLatin1String("## "));
    });
    // Guards the step past the heading: without a heading the iterator is already at the end and
    // may not be advanced.
    const auto goal =
        heading == lines.end() ? lines.end() : std::find_if(heading + 1, lines.end(), [](const QString &line) {
            return !lesson_markup::trimmed(line).isEmpty();
        });
    // A missing heading or a missing line gives an empty string, which differs from the
    // description and is reported in the same way as wrong words.
    const QString stated = goal == lines.end() ? QString() : lesson_markup::trimmed(*goal);
    if (stated != description)
        r.add(id, field, QStringLiteral("the goal \"%1\" is not the description \"%2\"").arg(stated, description));
}

// Checks both languages of a material on their own first and then against each other. The order
// keeps the simple faults at the top of the report, ahead of the differences in construct counts
// that often follow from them.
void checkMaterial(Report &r, const Context &c, const LessonMaterial &m, const MasterclassLesson &lesson) {
    checkPlain(r, c, m.id, "title", m.title, false);
    checkPlain(r, c, m.id, "titleEn", m.titleEn, true);
    if (m.type.value() != LessonMaterialType::text)
        r.add(m.id, "type", QStringLiteral("not text"));
    // Fields that must stay unset. They share one message under "description", so a thumbnail or a
    // duration that has been set appears under that name too.
    if (m.description || m.descriptionEn || m.thumbnailUrl || m.durationSeconds)
        r.add(m.id, "description", QStringLiteral("a field the course leaves empty is set"));
    // Passes the title of the lesson, not of the material, because the text must open with the
    // lesson title.
    checkMarkup(r, c, m.id, "content", m.content, lesson.title, false);
    checkMarkup(r, c, m.id, "contentEn", m.contentEn, lesson.titleEn, true);
    // Both conditions are needed. In mod_bledy_praktyki the flag holds for the whole module, but
    // its last four lessons use the thinking-error layout and have no goal section to compare.
    if (c.facts.goalIsDescription && c.layoutOf(m.id) == &layouts::lessonGoal()) {
        checkGoalLine(r, m.id, "content", m.content, lesson.description);
        checkGoalLine(r, m.id, "contentEn", m.contentEn, lesson.descriptionEn);
    }
    if (!m.content.isEmpty() && m.content == m.contentEn)
        r.add(m.id, "contentEn", QStringLiteral("the same as the Polish text"));
    // The counts are compared only when both texts exist. With one of them empty, every construct
    // of the other would be reported although the missing text has been named already.
    if (!kUnevenConstructs.contains(m.id) && !m.content.isEmpty() && !m.contentEn.isEmpty()) {
        const QMap<QString, int> pl = constructCounts(m.content);
        const QMap<QString, int> en = constructCounts(m.contentEn);
        // The kinds are listed here and not taken from the maps, because a construct present in
        // one language only is missing from the other's map; value() then reads it as 0 and the
        // difference is seen. The names must match the keys of constructCounts.
        for (const QString &kind : QStringList{"headings", "bullets", "numbered items", "quotes", "table rows",
                                               "fence lines", "bold lines", "emoji lines"})
            if (pl.value(kind) != en.value(kind))
                r.add(m.id, "contentEn",
                      QStringLiteral("%1 %2, the Polish text %3").arg(en.value(kind)).arg(kind).arg(pl.value(kind)));
    }
}

// The fixed options of a true/false item or of a filler question, where the question is one.
void checkFixedOptions(Report &r, const Context &c, const QuizQuestion &q) {
    const ContentFacts &facts = c.facts;
    if (facts.trueFalse.contains(q.id)) {
        // Most true/false questions use the two plain words. Where an option explains itself, the
        // facts give the full pair for both languages, and those words are then expected exactly.
        const QPair<QStringList, QStringList> pair =
            facts.namedPairs.value(q.id, {QStringList{"Prawda", "Fałsz"}, QStringList{"True", "False"}});
        // Compares the whole lists, so the order counts as well: the true option stands at index
        // 0, which the verdict below relies on.
        if (q.answers != pair.first || q.answersEn != pair.second)
            r.add(q.id, "answers",
                  QStringLiteral("not \"%1\" and \"%2\"")
                      .arg(pair.first.join(QStringLiteral("\" / \"")), pair.second.join(QStringLiteral("\" / \""))));
        // In these two families the explanation must open with the verdict itself. Pairs listed as
        // verdictless are left out, either because their options are no true and false or because
        // their explanation begins differently.
        if ((c.row.family == Family::analysis || c.row.family == Family::meta) && !facts.verdictless.contains(q.id)) {
            // The verdict follows from the question's own index. For meta_l6_q4, with index 0, the
            // explanation must begin with "Prawda." and "True."; for meta_l1_q1, left at the
            // default index 1, with "Fałsz." and "False.". Whether the index is the right one is
            // checked in checkQuestion.
            const QString verdict = q.correctAnswerIndex == 0 ? QStringLiteral("Prawda.") : QStringLiteral("Fałsz.");
            const QString verdictEn = q.correctAnswerIndex == 0 ? QStringLiteral("True.") : QStringLiteral("False.");
            if (!q.explanation.startsWith(verdict) || !q.explanationEn.startsWith(verdictEn))
                r.add(q.id, "explanation",
                      QStringLiteral("does not open with \"%1\" / \"%2\"").arg(verdict, verdictEn));
        }
    }
    const auto filler = facts.filler.constFind(q.id);
    if (filler != facts.filler.cend()) {
        // The second option is the real answer and is not compared. The size test keeps at()
        // within the list; a wrong number of options is reported by checkQuestion.
        if (q.answers.size() == 4 &&
            (q.answers.at(0) != kFillerFirst || q.answers.at(2) != kFillerThird || q.answers.at(3) != kFillerFourth))
            r.add(q.id, "answers",
                  QStringLiteral("not \"%1\", the answer, \"%2\", \"%3\"")
                      .arg(kFillerFirst, kFillerThird, kFillerFourth));
        // The third English option is taken from the filler table of the module, because its
        // wording is not the same everywhere. The first and the fourth are fixed as in Polish.
        if (q.answersEn.size() == 4 && (q.answersEn.at(0) != kFillerFirstEn || q.answersEn.at(2) != *filler ||
                                        q.answersEn.at(3) != kFillerFourthEn))
            r.add(
                q.id, "answersEn",
                QStringLiteral("not \"%1\", the answer, \"%2\", \"%3\"").arg(kFillerFirstEn, *filler, kFillerFourthEn));
    } else if (q.answers.contains(kFillerFirst) && q.answers.contains(kFillerFourth)) {
        // Works in the other direction: a question with both of the fixed end options that the
        // facts do not list is reported, so a filler question cannot come in unnoticed.
        r.add(q.id, "answers", QStringLiteral("a filler question where none belongs"));
    }
}

// `position` counts from 1; "<id>#<position>" in the correct indexes names a question whose id is shared.
void checkQuestion(Report &r, const Context &c, const QuizQuestion &q, int position) {
    // The questions of a quiz are checked one at a time: first the texts, then the number of
    // options, the options themselves, and at last the index of the correct answer.
    const ContentFacts &facts = c.facts;
    const bool polishAllowed = facts.polishInEnglish.contains(q.id);
    checkPlain(r, c, q.id, "question", q.question, false);
    checkPlain(r, c, q.id, "questionEn", q.questionEn, true, polishAllowed);
    checkPlain(r, c, q.id, "explanation", q.explanation, false);
    checkPlain(r, c, q.id, "explanationEn", q.explanationEn, true, polishAllowed);
    const bool trueFalse = facts.trueFalse.contains(q.id);
    const bool supplementary = c.row.family == Family::supplementary;
    // The supplementary family knows two and four options only, whatever a module's table says.
    const qsizetype options = trueFalse ? 2 : (supplementary ? 4 : facts.optionCounts.value(q.id, facts.options));
    // The two languages are counted separately. A translation that lost an option would otherwise
    // shift the meaning of the shared index of the correct answer.
    if (q.answers.size() != options)
        r.add(q.id, "answers", QStringLiteral("%1 options, %2 expected").arg(q.answers.size()).arg(options));
    if (q.answersEn.size() != options)
        r.add(q.id, "answersEn", QStringLiteral("%1 options, %2 expected").arg(q.answersEn.size()).arg(options));
    for (const QString &a : q.answers)
        checkPlain(r, c, q.id, "answers", a, false);
    for (const QString &a : q.answersEn)
        checkPlain(r, c, q.id, "answersEn", a, true, polishAllowed);
    // Equal lists usually mean a translation that was forgotten. Questions with figures or names
    // for options are excused through identicalOptions. True/false questions are left out too,
    // since their options are compared with fixed words elsewhere.
    if (q.answers == q.answersEn && !facts.identicalOptions.contains(q.id) && !facts.trueFalse.contains(q.id))
        r.add(q.id, "answersEn", QStringLiteral("the same options as in Polish"));
    // Fixed options belong to the families with a layout; the foundation modules have neither
    // true/false pairs nor filler questions in their tables.
    if (c.lessonFormat())
        checkFixedOptions(r, c, q);
    // Looks first for the id with its position, then for the bare id, and falls back on 1. In the
    // quiz with the shared id, the third question finds "s17_l109_q2#3" and expects 2, while the
    // second finds neither key and expects 1. Without the position both would have to share one
    // answer index.
    const int expected =
        facts.correctIndexes.value(q.id + u'#' + QString::number(position), facts.correctIndexes.value(q.id, 1));
    // Each departure from index 1 must be written down in the facts, so an answer moved by mistake
    // is noticed even when the options still look right.
    if (q.correctAnswerIndex != expected)
        r.add(q.id, "correctAnswerIndex", QStringLiteral("%1, %2 expected").arg(q.correctAnswerIndex).arg(expected));
    // Its four-option questions never put the answer first or last, whatever a module's table says.
    if (supplementary && !trueFalse && (q.correctAnswerIndex == 0 || q.correctAnswerIndex == 3))
        r.add(q.id, "correctAnswerIndex",
              QStringLiteral("%1 in a four-option question, 1 or 2 expected").arg(q.correctAnswerIndex));
}

// The quiz title the lesson's place in its module and its family give.
QPair<QString, QString> expectedQuizTitle(const Context &c, const QString &quizId, int lessonIndex) {
    // Decides in three steps: a title given in the facts, then the fixed titles of the family, and
    // for the foundation modules the rules at the end, which depend on the module's order and the
    // lesson's place.
    const CatalogueRow &row = c.row;
    const auto own = c.facts.quizTitles.constFind(quizId);
    if (own != c.facts.quizTitles.cend())
        return *own;
    const bool first = lessonIndex == 0;
    // Uses the lesson count of the row, not of the module. If a module has a lesson too many or
    // too few, the title of its real last quiz is reported along with the count.
    const bool last = lessonIndex == row.lessons - 1;
    switch (row.family) {
    case Family::practice:
        // The last lesson of a practice module carries the module's number in its quiz title, here
        // taken from the order: "Quiz końcowy modułu 21".
        if (last)
            return {QStringLiteral("Quiz końcowy modułu %1").arg(row.order),
                    QStringLiteral("Module %1 Final Quiz").arg(row.order)};
        return {QStringLiteral("Sprawdź wiedzę"), QStringLiteral("Check your knowledge")};
    case Family::supplementary:
        return {QStringLiteral("Sprawdź wiedzę"), QStringLiteral("Test Your Knowledge")};
    case Family::analysis:
    case Family::meta:
        return {QStringLiteral("Sprawdź zrozumienie"), QStringLiteral("Check Your Understanding")};
    // Leaves the switch, as the foundation modules need the rules below. There is no default
    // branch, so a compiler that warns about unhandled enumerators can point at a family added
    // later.
    case Family::foundations:
        break;
    }
    // Modules 1 and 2 open with a different title from the others. This is tested before the last
    // lesson, so it would win in a module of a single lesson.
    if (first && row.order <= 2)
        return {QStringLiteral("Sprawdź się"), QStringLiteral("Test yourself")};
    // Module 1 is left out: the quiz of its last lesson has the ordinary title, which is returned
    // at the end.
    if (last && row.order >= 2) {
        // The number comes from the lesson prefix, because it is not the order everywhere. The row
        // srodowisko_m12 has order 12 and the prefix "s13", so its final quiz is called "Quiz
        // końcowy modułu 13".
        const QString n = row.lessonPrefix.mid(1);
        QString pl = QStringLiteral("Quiz końcowy modułu ") + n;
        QString en = QStringLiteral("Module ") + n + QStringLiteral(" final quiz");
        // The two exams are found by the order of the module, while the number in the title still
        // comes from the prefix: order 19 has the prefix "s20" and gives "Quiz końcowy modułu 20 -
        // Egzamin ze Środowiska Tradera".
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

// The lesson minutes each family keeps to.
QPair<int, int> minutesRange(Family family) {
    // Both limits are included. The ranges apply to single lessons; the sum of a module is checked
    // against its row in checkModule.
    switch (family) {
    case Family::foundations:
        return {3, 10};
    case Family::practice:
        return {4, 6};
    case Family::supplementary:
        return {5, 6};
    case Family::analysis:
    case Family::meta:
        return {5, 12};
    }
    // Reached only for a value outside the enumeration. The empty range then makes any lesson with
    // a positive length stand out in the report.
    return {0, 0};
}

// Supplementary, analysis and meta lessons all carry a subtitle. In the other two families it is
// the exception and the lessons that have one are listed in kSubtitled.
bool subtitled(const CatalogueRow &row, const QString &lessonId) {
    if (row.family == Family::supplementary || row.family == Family::analysis || row.family == Family::meta)
        return true;
    return kSubtitled.contains(lessonId);
}

// The index counts from 0 within the module and is the basis of the expected id, order and quiz
// title. The ids below the lesson are derived from the id the lesson really has, not from the
// expected one, so a misnamed lesson does not bring a fault for each of its parts.
void checkLesson(Report &r, const Context &c, const MasterclassLesson &lesson, int index) {
    const CatalogueRow &row = c.row;
    const QString id = lesson.id;
    // Takes the explicit id where the row lists one, otherwise the prefix with the running number:
    // "p2", first lesson 8 and index 3 give p2_l11. A lesson beyond an explicit list falls back on
    // the prefix, which is empty in those rows, and is reported with an id that cannot fit.
    const QString expectedId = index < row.lessonIds.size()
                                   ? row.lessonIds.at(index)
                                   : row.lessonPrefix + QStringLiteral("_l") + QString::number(row.firstLesson + index);
    if (id != expectedId)
        r.add(id, "id", QStringLiteral("%1 expected").arg(expectedId));
    // The order of a lesson starts at 1 within its module, unlike the running number in its id.
    if (lesson.order != index + 1)
        r.add(id, "order", QStringLiteral("%1, %2 expected").arg(lesson.order.value()).arg(index + 1));
    checkPlain(r, c, id, "title", lesson.title, false);
    checkPlain(r, c, id, "titleEn", lesson.titleEn, true);
    checkPlain(r, c, id, "description", lesson.description, false);
    checkPlain(r, c, id, "descriptionEn", lesson.descriptionEn, true);
    const auto [fewest, most] = minutesRange(row.family);
    if (lesson.durationMinutes < fewest || lesson.durationMinutes > most)
        r.add(id, "durationMinutes",
              QStringLiteral("%1 outside %2 to %3").arg(lesson.durationMinutes.value()).arg(fewest).arg(most));
    if (lesson.videoUrl || lesson.videoEmbedCode)
        r.add(id, "videoUrl", QStringLiteral("the course sets no video"));

    const bool withSubtitle = subtitled(row, id);
    // Both languages must agree with the rule, so a subtitle that was never translated is
    // reported, and so is one where none belongs.
    if (bool(lesson.subtitle) != withSubtitle || bool(lesson.subtitleEn) != withSubtitle)
        r.add(id, "subtitle",
              withSubtitle ? QStringLiteral("missing in a language") : QStringLiteral("set, none expected"));
    if (lesson.subtitle)
        checkPlain(r, c, id, "subtitle", *lesson.subtitle, false);
    if (lesson.subtitleEn)
        checkPlain(r, c, id, "subtitleEn", *lesson.subtitleEn, true);
    if (row.family == Family::supplementary) {
        // Their subtitles are short lower-case phrases.
        const auto lowerCase = [](const std::optional<QString> &s) {
            // A missing or empty subtitle passes here because other checks report it. A digit or a
            // quotation mark is not a lower-case letter, so a subtitle that begins with one is
            // reported. The test returns false only for a subtitle that exists, which keeps the
            // dereference in the messages valid.
            return !s || s->isEmpty() || s->at(0).isLower();
        };
        if (!lowerCase(lesson.subtitle))
            r.add(id, "subtitle", QStringLiteral("\"%1\" does not begin in lower case").arg(*lesson.subtitle));
        if (!lowerCase(lesson.subtitleEn))
            r.add(id, "subtitleEn", QStringLiteral("\"%1\" does not begin in lower case").arg(*lesson.subtitleEn));
    }

    const int materials = kTwoMaterials.contains(id) ? 2 : 1;
    if (lesson.materials.size() != materials)
        r.add(id, "materials", QStringLiteral("%1, %2 expected").arg(lesson.materials.size()).arg(materials));
    // Material ids count from 1 behind the lesson id, as in p1_l3_m1 and p1_l3_m2. Every material
    // present is checked, also one beyond the expected number.
    for (int k = 0; k < lesson.materials.size(); ++k) {
        const LessonMaterial &m = lesson.materials.at(k);
        const QString expected = id + QStringLiteral("_m") + QString::number(k + 1);
        if (m.id != expected)
            r.add(m.id, "id", QStringLiteral("%1 expected").arg(expected));
        checkMaterial(r, c, m, lesson);
    }

    const auto homework = kHomework.constFind(id);
    // Compares presence with expectation in both directions. When they agree and the lesson has
    // homework, the table has an entry too, so the branch below may use the iterator without
    // testing it again.
    if (lesson.homework.has_value() != (homework != kHomework.cend())) {
        r.add(id, "homework", lesson.homework ? QStringLiteral("set, none expected") : QStringLiteral("missing"));
    } else if (lesson.homework) {
        const Homework &hw = *lesson.homework;
        if (hw.id != homework->first)
            r.add(hw.id, "id", QStringLiteral("%1 expected").arg(homework->first));
        // The tasks are counted for each language, as a translation may have dropped one. One
        // message covers both counts.
        if (hw.tasks.size() != homework->second || hw.tasksEn.size() != homework->second)
            r.add(hw.id, "tasks",
                  QStringLiteral("%1 and %2 tasks, %3 expected")
                      .arg(hw.tasks.size())
                      .arg(hw.tasksEn.size())
                      .arg(homework->second));
        // The three fields share one loop and one field name in the report; the quoted problem has
        // to show which of them is meant.
        for (const QString &text : {hw.title, hw.description, hw.tips})
            checkPlain(r, c, hw.id, "title, description or tips", text, false);
        for (const QString &text : {hw.titleEn, hw.descriptionEn, hw.tipsEn})
            checkPlain(r, c, hw.id, "titleEn, descriptionEn or tipsEn", text, true);
        for (const QString &task : hw.tasks)
            checkPlain(r, c, hw.id, "tasks", task, false);
        for (const QString &task : hw.tasksEn)
            checkPlain(r, c, hw.id, "tasksEn", task, true);
    }

    const LessonQuiz &quiz = lesson.quiz;
    if (quiz.id != id + QStringLiteral("_quiz"))
        r.add(quiz.id, "id", QStringLiteral("%1_quiz expected").arg(id));
    // Passes the id the quiz really has, because titles of their own are looked up under it.
    const QPair<QString, QString> title = expectedQuizTitle(c, quiz.id, index);
    if (quiz.title != title.first || quiz.titleEn != title.second)
        r.add(quiz.id, "title",
              QStringLiteral("\"%1\" / \"%2\", \"%3\" / \"%4\" expected")
                  .arg(quiz.title, quiz.titleEn, title.first, title.second));
    // Exams ask for 80, ordinary quizzes for 70, and both are exact values and not minimums.
    const int pass = kExams.contains(quiz.id) ? 80 : 70;
    if (quiz.passingScore != pass)
        r.add(quiz.id, "passingScore", QStringLiteral("%1, %2 expected").arg(quiz.passingScore.value()).arg(pass));
    if (!quiz.required)
        r.add(quiz.id, "required", QStringLiteral("false"));
    // Each quiz has six questions, which is where the question totals come from: 54 practice
    // lessons give 324.
    if (quiz.questions.size() != 6)
        r.add(quiz.id, "questions", QStringLiteral("%1, 6 expected").arg(quiz.questions.size()));
    for (int k = 0; k < quiz.questions.size(); ++k) {
        const QuizQuestion &q = quiz.questions.at(k);
        // One quiz has a repeated question id, so its ids come from a list. The size test lets a
        // seventh question, which the list does not cover, fall back on the usual numbering.
        const QString expected = quiz.id == QLatin1String("s17_l109_quiz") && k < kDuplicateQuiz.size()
                                     ? kDuplicateQuiz.at(k)
                                     : id + QStringLiteral("_q") + QString::number(k + 1);
        if (q.id != expected)
            r.add(q.id, "id", QStringLiteral("%1 expected").arg(expected));
        // The position counts from 1 and tells apart the two questions that share an id.
        checkQuestion(r, c, q, k + 1);
    }
}

// Compares the module with its row first and then goes through the lessons. The minutes are the
// sum over the lessons, so one changed lesson length shows up here even when it stays within the
// range of its family.
void checkModule(Report &r, const Context &c, const MasterclassModule &module) {
    const CatalogueRow &row = c.row;
    if (module.order != row.order)
        r.add(module.id, "order", QStringLiteral("%1, %2 expected").arg(module.order.value()).arg(row.order));
    if (module.lessons.size() != row.lessons)
        r.add(module.id, "lessons", QStringLiteral("%1, %2 expected").arg(module.lessons.size()).arg(row.lessons));
    if (module.totalDurationMinutes() != row.minutes)
        r.add(module.id, "minutes",
              QStringLiteral("%1, %2 expected").arg(module.totalDurationMinutes()).arg(row.minutes));
    checkPlain(r, c, module.id, "title", module.title, false);
    checkPlain(r, c, module.id, "titleEn", module.titleEn, true);
    checkPlain(r, c, module.id, "description", module.description, false);
    checkPlain(r, c, module.id, "descriptionEn", module.descriptionEn, true);
    // Accepts one code point with the Emoji property, with or without the selector behind it.
    // Emoji built from several code points, such as flags or joined figures, are too long and are
    // reported.
    const QList<uint> icon = module.iconEmoji.toUcs4();
    if (icon.isEmpty() || icon.size() > 2 || !lesson_markup::hasEmojiProperty(icon.first()) ||
        (icon.size() == 2 && icon.at(1) != 0xFE0F))
        r.add(module.id, "iconEmoji", QStringLiteral("not one emoji"));
    for (int i = 0; i < module.lessons.size(); ++i)
        checkLesson(r, c, module.lessons.at(i), i);
}

// Every id of the module, in the order it was built.
void collectIds(const MasterclassModule &module, QList<QPair<QString, QString>> &ids) {
    // Each id is stored with its module, so that a badly formed id can be traced once the ids of
    // the whole catalogue are looked at together. Repeated ids are kept, since the later count
    // depends on them.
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

// What a category adds up to once all of its modules are listed.
struct CategoryTotals {
    QString label;
    QStringList categories; // the rows it counts
    // Lets a total cover the later part of a category, while the other categories listed beside it
    // are counted in full.
    QString fromRow;        // in its own category, counts only that row and the later ones; empty: all
    int lessons = 0;
    int minutes = 0;
    int materials = 0;        // 0: not checked
    int questions = 0;        // 0: not checked
    QMap<int, int> indexes;   // correct index → questions; empty: not checked
    QMap<int, int> durations; // minutes → lessons; empty: not checked
    QMap<int, int> options;   // options of a question → questions; empty: not checked
};

// Sums that can be worked out from the rows. The ten podstawy rows add up to 60 lessons and 367
// minutes; the nine srodowisko rows bring 61 and 333, hence 121 and 700. Six questions a lesson
// give 726. In the last entry, 114 questions with three options come from the 19 lessons of the
// three modules whose facts set three options, times six. A change in the rows or in the correct
// indexes must be followed here.
const QList<CategoryTotals> &categoryTotals() {
    static const QList<CategoryTotals> totals{
        {.label = "podstawy", .categories = {"podstawy"}, .lessons = 60, .minutes = 367},
        {.label = "podstawy+srodowisko",
         .categories = {"podstawy", "srodowisko"},
         .lessons = 121,
         .minutes = 700,
         .materials = 126,
         .questions = 726,
         .indexes = {{0, 1}, {1, 646}, {2, 76}, {3, 3}},
         .durations = {{3, 1}, {4, 7}, {5, 38}, {6, 52}, {7, 19}, {8, 3}, {10, 1}}},
        {.label = "praktyka",
         .categories = {"praktyka"},
         .lessons = 54,
         .minutes = 255,
         .materials = 54,
         .questions = 324,
         .indexes = {{0, 8}, {1, 291}, {2, 23}, {3, 2}}},
        {.label = "analiza_strategie",
         .categories = {"analiza_strategie"},
         .lessons = 139,
         .minutes = 1102,
         .materials = 139,
         .questions = 834},
        // The sixteen modules after the category's first eight.
        {.label = "analiza_strategie from mod_rsi",
         .categories = {"analiza_strategie"},
         .fromRow = "mod_rsi",
         .lessons = 90,
         .minutes = 730,
         .materials = 90,
         .questions = 540},
        // Seven indexes of 2 in the first supplementary module, four in the second, then five, two
        // and nine; index 0 only in two of the first module's true/false items.
        {.label = "uzupelnienia",
         .categories = {"uzupelnienia"},
         .lessons = 26,
         .minutes = 131,
         .materials = 26,
         .questions = 156,
         .indexes = {{0, 2}, {1, 127}, {2, 27}},
         .durations = {{5, 25}, {6, 1}},
         .options = {{2, 24}, {4, 132}}},
        // The practice category, the supplementary modules and the analysis modules from mod_rsi on:
        // the thirty modules written to the lesson format's rules of correct options.
        {.label = "praktyka+uzupelnienia+analiza_strategie from mod_rsi",
         .categories = {"praktyka", "uzupelnienia", "analiza_strategie"},
         .fromRow = "mod_rsi",
         .lessons = 170,
         .minutes = 1116,
         .materials = 170,
         .questions = 1020,
         .indexes = {{0, 13}, {1, 929}, {2, 76}, {3, 2}},
         .options = {{2, 24}, {3, 114}, {4, 882}}},
    };
    return totals;
}

// Counts everything afresh from the modules and not from the rows, so it also guards against rows
// and modules being changed together by mistake. It expects the full list of modules for the
// entry; with some missing, every sum would be off.
void checkTotals(Report &r, const CategoryTotals &expected, const QList<const MasterclassModule *> &modules) {
    int lessons = 0, minutes = 0, materials = 0, questions = 0;
    QMap<int, int> indexes;
    QMap<int, int> durations;
    QMap<int, int> options;
    for (const MasterclassModule *module : modules) {
        lessons += int(module->lessons.size());
        minutes += module->totalDurationMinutes();
        for (const MasterclassLesson &lesson : module->lessons) {
            ++durations[lesson.durationMinutes.value()];
            materials += int(lesson.materials.size());
            for (const QuizQuestion &q : lesson.quiz.questions) {
                ++questions;
                ++indexes[q.correctAnswerIndex];
                // Counts the Polish options alone; the English number is compared question by
                // question in checkQuestion.
                ++options[int(q.answers.size())];
            }
        }
    }
    // Lessons and minutes are checked for every entry. Materials and questions are checked where
    // the entry gives a number, since 0 stands for not checked.
    if (lessons != expected.lessons || minutes != expected.minutes ||
        (expected.materials && materials != expected.materials) ||
        (expected.questions && questions != expected.questions)) {
        QString what = QStringLiteral("%1 lessons, %2 minutes").arg(lessons).arg(minutes);
        QString wanted = QStringLiteral("%1, %2").arg(expected.lessons).arg(expected.minutes);
        // Materials and questions go into the message together, and only when the entry gives a
        // number of materials, so an entry should set both or neither.
        if (expected.materials) {
            what += QStringLiteral(", %1 materials, %2 questions").arg(materials).arg(questions);
            wanted += QStringLiteral(", %1, %2").arg(expected.materials).arg(expected.questions);
        }
        r.add(expected.label, "totals", what + QStringLiteral("; ") + wanted + QStringLiteral(" expected"));
    }
    // Writes a distribution as text, for example "5 min × 25, 6 min × 1". QMap goes through its
    // keys in ascending order, so the found and the expected list can be compared by eye.
    const auto spread = [](const QMap<int, int> &counts, const QString &unit) {
        QStringList parts;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            parts.append(QStringLiteral("%1%2 × %3").arg(it.key()).arg(unit).arg(it.value()));
        return parts.join(QStringLiteral(", "));
    };
    // Whole maps are compared, so a value that should not occur at all is found as well as a wrong
    // count. Two changes that cancel out in the sum of minutes are still seen here.
    if (!expected.durations.isEmpty() && durations != expected.durations)
        r.add(expected.label, "durationMinutes",
              spread(durations, QStringLiteral(" min")) + QStringLiteral("; ") +
                  spread(expected.durations, QStringLiteral(" min")) + QStringLiteral(" expected"));
    if (!expected.indexes.isEmpty() && indexes != expected.indexes)
        r.add(expected.label, "correctAnswerIndex",
              QStringLiteral("at index ") + spread(indexes, QString()) + QStringLiteral("; ") +
                  spread(expected.indexes, QString()) + QStringLiteral(" expected"));
    if (!expected.options.isEmpty() && options != expected.options)
        r.add(expected.label, "answers",
              spread(options, QStringLiteral(" options")) + QStringLiteral("; ") +
                  spread(expected.options, QStringLiteral(" options")) + QStringLiteral(" expected"));
}

} // namespace

// Takes the modules, the rows and the facts as parameters, so a shortened course or tables of the
// caller's own can be checked with the same code. The rows and facts must stay alive during the
// call, as the contexts refer to them.
QStringList checkCatalogue(const QList<const MasterclassModule *> &modules, const QList<CatalogueRow> &rows,
                           const QList<ContentFacts> &facts) {
    Report r;
    QList<QPair<QString, QString>> ids;
    // The index of the last matched row; -1 lets the first module match row 0.
    qsizetype position = -1;
    for (const MasterclassModule *module : modules) {
        r.module = module->id;
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const CatalogueRow &c) { return c.id == module->id; });
        const auto fact =
            std::find_if(facts.begin(), facts.end(), [&](const ContentFacts &f) { return f.module == module->id; });
        // Without a row there is nothing to compare with, so the module is skipped. Its ids are
        // not collected either, and the position stays where it was.
        if (row == rows.end()) {
            r.add(module->id, "id", QStringLiteral("no catalogue row"));
            continue;
        }
        // The list, never `order`, sets the sequence: it must follow the rows.
        const qsizetype at = std::distance(rows.begin(), row);
        // Equality is included, so a module listed twice in a row is reported as well.
        if (at <= position)
            r.add(module->id, "order", QStringLiteral("listed after a module whose row follows its own"));
        // Moved on even after a fault, so that one misplaced module is not held against all that
        // follow. With rows 0, 2, 1, 3 only the third module is reported. Being set before the
        // facts are looked up, it also covers modules without a table.
        position = at;
        if (fact == facts.end()) {
            r.add(module->id, "id", QStringLiteral("no content table (correct indexes and text rules)"));
            continue;
        }
        checkModule(r, Context{*row, *fact}, *module);
        // Ids are gathered for every module that has a row and a table, whatever its checks found,
        // because a clash can lie between two modules that are each correct.
        collectIds(*module, ids);
    }

    // From here on a problem belongs to the catalogue as a whole. The messages name the module in
    // their text where they know it.
    r.module = QStringLiteral("catalogue");
    static const QRegularExpression lowerCase(QStringLiteral("^[a-z0-9_]+$"));
    QHash<QString, int> seen;
    // Tests the form of each id and counts its uses. A badly formed id that occurs twice is
    // reported for its form both times.
    for (const auto &[module, id] : ids) {
        if (!lowerCase.match(id).hasMatch())
            r.add(id, "id", QStringLiteral("not lower-case ASCII (in %1)").arg(module));
        ++seen[id];
    }
    // QHash has no fixed order, so several repeated ids may be listed in a different order from
    // one run to the next.
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        // The known shared question id may occur twice; two uses of any other id are a fault.
        const int allowed = it.key() == kDuplicateQuestion ? 2 : 1;
        if (it.value() > allowed)
            r.add(it.key(), "id", QStringLiteral("used %1 times").arg(it.value()));
    }

    // A category's totals hold once every one of its rows has its module; only the catalogue's own
    // rows know every module of a category.
    if (&rows == &catalogueRows() || rows.size() == catalogueRows().size()) {
        for (const CategoryTotals &totals : categoryTotals()) {
            QList<const MasterclassModule *> members;
            bool complete = true;
            // Says whether the starting row has been passed. An entry without one begins as
            // reached and so counts every row of its categories.
            bool reached = totals.fromRow.isEmpty();
            const auto from = std::find_if(rows.begin(), rows.end(),
                                           [&](const CatalogueRow &row) { return row.id == totals.fromRow; });
            // With other rows passed in, the starting row may not exist. The entry is skipped
            // then, as the part it should count cannot be found.
            if (!reached && from == rows.end())
                continue;
            // Only the starting row's own category skips its earlier rows.
            const QString fromCategory = reached ? QString() : categoryOf(*from);
            for (const CatalogueRow &row : rows) {
                // Updated before the category test and kept true from then on, so the starting row
                // itself is counted.
                reached = reached || row.id == totals.fromRow;
                const QString category = categoryOf(row);
                // In the entry that joins three categories from mod_rsi on, the practice and
                // supplementary rows stand before mod_rsi and are still counted, because they are
                // not in its category. The eight analysis rows before it are left out.
                if (!totals.categories.contains(category) || (!reached && category == fromCategory))
                    continue;
                const auto listed = std::find_if(modules.begin(), modules.end(),
                                                 [&](const MasterclassModule *m) { return m->id == row.id; });
                // One missing module makes the entry incomplete. The loop goes on, but the sums
                // gathered are not used.
                if (listed == modules.end())
                    complete = false;
                else
                    members.append(*listed);
            }
            // Sums are compared only for a complete category, so a course still being built up
            // gets no false alarms about totals. An entry whose categories match no row is passed
            // over too.
            if (complete && !members.isEmpty())
                checkTotals(r, totals, members);
        }
    }
    return r.problems;
}

// The entry point for the course as built in. It passes the list returned by catalogueRows itself,
// which checkCatalogue recognises by its address, so the category totals are checked as well.
QStringList checkBuiltInCatalogue() {
    return checkCatalogue(masterclassCourse(), catalogueRows(), contentFacts());
}

} // namespace masterclass_testing
