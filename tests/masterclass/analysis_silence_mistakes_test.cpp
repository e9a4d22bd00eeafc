// The silent-market module as a member reads it: its place in the analysis list, the catalogue
// check on its texts, the two weeks of the zero-trade lesson in both currencies, a quiz question
// on every lesson's rationalisation, and the quizzes scored through the quiz widget.

#include "lesson_catalogue_check.h"
#include "masterclass_screen_host.h"

#include "features/masterclass/data/masterclass_premium_analiza_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "features/masterclass/widgets/masterclass_quiz_widget.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

using namespace masterclass_testing;
using lesson_markup::Block;
using lesson_markup::LineKind;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

// Searches the listed modules only and returns null for an id that is not among them. The module
// lookups further down go through here, so a null from any of them means the same thing: not
// listed.
const MasterclassModule *listedAnalysisModule(const QString &id) {
    // Kept in a local so that `begin()` and `end()` belong to one list; two separate calls could
    // hand out two different ones.
    const QList<const MasterclassModule *> modules = getAllAnalizaModules();
    const auto found =
        std::find_if(modules.begin(), modules.end(), [&](const MasterclassModule *m) { return m->id == id; });
    return found == modules.end() ? nullptr : *found;
}

const MasterclassModule *silenceModule() {
    return listedAnalysisModule(QStringLiteral("mod_gdy_rynek_milczy"));
}

// The listed modules of the analysis rows that stand before `id`, in row order.
QStringList listedBefore(const QString &id) {
    const QStringList ids = analizaModuleIds();
    QStringList before;
    for (const CatalogueRow &row : catalogueRows()) {
        // The module's own row ends the walk and is not counted itself.
        if (row.id == id)
            break;
        // Rows whose module is not in the list are passed over, because they take up no position
        // there.
        if (row.family == Family::analysis && ids.contains(row.id))
            before.append(row.id);
    }
    // The size of this list is the zero-based index the module should have: with three modules
    // ahead of it, the module stands at index 3.
    return before;
}

// The non-blank lines of the section under `heading`, up to its closing rule.
QStringList sectionLines(const QString &content, const QString &heading) {
    QStringList lines;
    bool inside = false;
    for (const QString &line : content.split(u'\n')) {
        const QString t = line.trimmed();
        // The whole trimmed line must equal the heading. A heading with further words after it is
        // a different section and is not found.
        if (t == QStringLiteral("## ") + heading) {
            inside = true;
            continue;
        }
        // Skips everything before the heading, and blank lines within the section, so `first()` on
        // the result is the first line with text.
        if (!inside || t.isEmpty())
            continue;
        // Only a rule ends the section; another heading does not. The test comes after the
        // `inside` check, so rules earlier in the text have no effect.
        if (t == QLatin1String("---"))
            break;
        lines.append(t);
    }
    // Empty both when the heading is absent and when nothing stands under it; callers that need a
    // line have to check for that.
    return lines;
}

} // namespace

TEST(SilentMarket, StandsAfterTheModulesBeforeItAndPassesTheCheck) {
    const MasterclassModule *silence = silenceModule();
    ASSERT_TRUE(silence) << "mod_gdy_rynek_milczy is not listed or could not be read";
    EXPECT_EQ(silence->order, 43);
    EXPECT_EQ(silence->iconEmoji, QStringLiteral("🤫"));
    EXPECT_EQ(silence->totalDurationMinutes(), 33);
    // The position is worked out from the catalogue rows, so a module added ahead in both lists
    // does not break this test.
    EXPECT_EQ(analizaModuleIds().indexOf(silence->id), listedBefore(silence->id).size());

    // The check covers the whole catalogue, but only this module's problems may fail this test.
    // The space after the id in the prefix keeps out a longer id that begins with the same
    // letters.
    QStringList own;
    for (const QString &p : checkBuiltInCatalogue())
        if (p.startsWith(QLatin1String("mod_gdy_rynek_milczy ")))
            own.append(p);
    EXPECT_TRUE(own.isEmpty()) << own.join(u'\n').toStdString();
}

// Ties the text to the quiz: the statement quoted under the rationalisation heading has to turn up
// inside at least one question of the same lesson, in each language separately. Rewording the
// statement in the lesson therefore means rewording the question too.
TEST(SilentMarket, EveryQuizAsksAboutItsLessonsRationalisation) {
    ASSERT_TRUE(silenceModule());
    for (const MasterclassLesson &lesson : silenceModule()->lessons) {
        const LessonMaterial &m = lesson.materials.first();
        const struct {
            QString content;
            QString heading;
            bool english;
        } cases[] = {{m.content, QStringLiteral("🔄 NAJCZĘSTSZA RACJONALIZACJA"), false},
                     {m.contentEn, QStringLiteral("🔄 MOST COMMON RATIONALIZATION"), true}};
        for (const auto &c : cases) {
            const QStringList lines = sectionLines(c.content, c.heading);
            ASSERT_FALSE(lines.isEmpty()) << lesson.id.toStdString();
            // The learner's statement in quotation marks, then the answer to it.
            const QString statement = lines.first();
            // Fatal, because the next step cuts characters off both ends and relies on the
            // quotation marks being there.
            ASSERT_TRUE(statement.startsWith(u'"') && statement.endsWith(u'"')) << statement.toStdString();
            // For the five characters `"No."` the `mid(1, 3)` drops the marks and leaves `No.`,
            // and `chopped(1)` leaves `No`. Without the full stop the words can be found in the
            // middle of a question.
            const QString words = statement.mid(1, statement.size() - 2).chopped(1); // without its full stop
            const bool asked =
                std::any_of(lesson.quiz.questions.begin(), lesson.quiz.questions.end(), [&](const QuizQuestion &q) {
                    return (c.english ? q.questionEn : q.question).contains(words);
                });
            EXPECT_TRUE(asked) << lesson.id.toStdString() << ": no question quotes " << words.toStdString();
            // The flawed model is one quoted statement too.
            const QStringList model =
                sectionLines(c.content, c.english ? QStringLiteral("❌ WHAT THE USER THINKS NOW (FLAWED MODEL)")
                                                  : QStringLiteral("❌ CO UŻYTKOWNIK MYŚLI TERAZ (BŁĘDNY MODEL)"));
            // Exactly one line may stand between the heading and its closing rule, so a second
            // sentence on a line of its own fails here.
            ASSERT_EQ(model.size(), 1) << lesson.id.toStdString();
            EXPECT_TRUE(model.first().startsWith(u'"') && model.first().endsWith(u'"')) << lesson.id.toStdString();
        }
    }
}

// Drives the widget as a learner would, with the second option for every question. A full score
// therefore also fixes the stored answers: each correct index in these quizzes has to be 1.
TEST(SilentMarket, TheQuizWidgetPassesEveryQuizOnTheSecondOption) {
    ASSERT_TRUE(silenceModule());
    for (const MasterclassLesson &lesson : silenceModule()->lessons) {
        const LessonQuiz &quiz = lesson.quiz;
        ASSERT_EQ(quiz.questions.size(), 6);
        // Empty until the quiz reports its end, which tells an unfinished quiz from one that ended
        // with a score of 0. It is declared before the widget, whose callback holds a reference to
        // it, and so outlives it.
        std::optional<std::pair<int, bool>> result;
        MasterclassQuizWidget widget(
            quiz, OrvantaTheme::sectionAnalysis,
            [&](int score, bool passed) {
                result = {score, passed};
            },
            [] {});
        // Each round selects, confirms and moves on, in that order. The move after the last
        // question is what finishes the quiz.
        for (int k = 0; k < quiz.questions.size(); ++k) {
            widget.selectOption(1);
            widget._confirmAnswer();
            widget._nextQuestion();
        }
        // The result need not be there as soon as the loop ends, so the test waits for it. The
        // assertion also protects the dereference on the next line.
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); })) << quiz.id.toStdString();
        EXPECT_EQ(*result, (std::pair{100, true})) << quiz.id.toStdString();
    }
}

namespace {

class SilentMarketScreens : public MasterclassScreenHost {
protected:
    // The host is set up first. A fatal failure in `SetUp` keeps the test body from running, so
    // the tests of this fixture can use `silenceModule()` without checking it again.
    void SetUp() override {
        MasterclassScreenHost::SetUp();
        ASSERT_TRUE(silenceModule());
    }
    // Opens the lesson at a zero-based index of the silent-market module. Each call is to be
    // matched by `close()`, or the next lesson is pushed on top of this one.
    MasterclassLessonScreen *open(int index) {
        return pushLesson(*silenceModule(), silenceModule()->lessons.at(index), OrvantaTheme::sectionAnalysis);
    }
    void close() {
        navigator->pop();
        pump();
    }
};

} // namespace

// The forced week's figures add up: 40, 30 and 50 lost over three trades make the 120 of the
// result line. The amounts are written with the true minus sign, not a hyphen, so a text with
// hyphens would not match.
TEST_F(SilentMarketScreens, TheZeroTradeWeekAndTheForcedWeekShowTheSameFiguresInEitherCurrency) {
    const struct {
        bool english;
        QStringList quietWeek;
        QStringList forcedWeek;
    } cases[] = {
        {false, {"Wynik: 0 transakcji i 0 zł."}, {"−40 zł", "−30 zł", "−50 zł", "Wynik: 3 transakcje i −120 zł."}},
        {true, {"Result: 0 trades and $0."}, {"−$40", "−$30", "−$50", "Result: 3 trades and −$120."}},
    };
    for (const auto &c : cases) {
        setEnglish(c.english);
        MasterclassLessonScreen *lesson = open(3);
        // The index alone could point at another lesson after a reordering; the id makes sure the
        // figures are looked for in the right one.
        ASSERT_EQ(lesson->lesson().id, "grm_4");
        auto *view = lesson->findChild<LessonMarkupView *>();
        ASSERT_TRUE(view);
        QStringList shown;
        for (const Block &b : view->blocks()) {
            shown.append(b.text);
            // A loss written with a leading minus would read as a bullet.
            EXPECT_FALSE(b.kind == LineKind::bullet && b.text.front().isDigit()) << b.text.toStdString();
        }
        // Joined with line breaks, so that a figure cannot be matched across the end of one block
        // and the start of the next.
        const QString all = shown.join(u'\n');
        for (const QString &figure : c.quietWeek + c.forcedWeek)
            EXPECT_TRUE(all.contains(figure)) << figure.toStdString();
        // The currencies must not mix: the English lesson may show no złoty and the Polish one no
        // dollar sign.
        EXPECT_FALSE(all.contains(c.english ? QStringLiteral("zł") : QStringLiteral("$")));
        saveScreenshot(view, QStringLiteral("analysis_grm_4_m1_%1").arg(c.english ? "en" : "pl"));
        close();
    }
}

namespace {

const MasterclassModule *badTradingModule() {
    return listedAnalysisModule(QStringLiteral("mod_zly_trading"));
}

} // namespace

TEST(BadTrading, StandsBeforeTheSilentMarketAndPassesTheCheck) {
    const MasterclassModule *bad = badTradingModule();
    ASSERT_TRUE(bad) << "mod_zly_trading is not listed or could not be read";
    EXPECT_EQ(bad->order, 42);
    EXPECT_EQ(bad->iconEmoji, QStringLiteral("🪞"));
    EXPECT_EQ(bad->totalDurationMinutes(), 48);
    EXPECT_EQ(analizaModuleIds().indexOf(bad->id), listedBefore(bad->id).size());
    // Compared only when the other module is listed, since its absence is already reported by its
    // own test. The two must then be direct neighbours, this one first.
    if (silenceModule())
        EXPECT_EQ(getAllAnalizaModules().indexOf(bad) + 1, getAllAnalizaModules().indexOf(silenceModule()));

    QStringList own;
    for (const QString &p : checkBuiltInCatalogue())
        if (p.startsWith(QLatin1String("mod_zly_trading ")))
            own.append(p);
    EXPECT_TRUE(own.isEmpty()) << own.join(u'\n').toStdString();
}

// Holds every lesson of the module to one plain style in both languages. The block kinds are
// checked on the parsed text, the code fences on the raw text.
TEST(BadTrading, ExamplesAreBoldLabelledParagraphsWithoutTablesQuotesOrSubheadings) {
    ASSERT_TRUE(badTradingModule());
    for (const MasterclassLesson &lesson : badTradingModule()->lessons) {
        const LessonMaterial &m = lesson.materials.first();
        for (const QString *text : {&m.content, &m.contentEn}) {
            // Counted anew for each text, so two examples in the Polish cannot make up for one
            // missing in the English.
            int labelled = 0;
            for (const Block &b : lesson_markup::parse(*text)) {
                EXPECT_NE(b.kind, LineKind::quote) << lesson.id.toStdString();
                EXPECT_NE(b.kind, LineKind::heading3) << lesson.id.toStdString();
                EXPECT_NE(b.kind, LineKind::tableLine) << lesson.id.toStdString();
                // The stars remain in a paragraph's text after parsing, so a paragraph that opens
                // with a bold label can be told by its first two characters.
                if (b.kind == LineKind::paragraph && b.text.startsWith(QLatin1String("**")))
                    ++labelled;
            }
            EXPECT_GE(labelled, 2) << lesson.id.toStdString();
            EXPECT_FALSE(text->contains(QLatin1String("```"))) << lesson.id.toStdString();
        }
    }
    // The money of the first day: złoty in Polish, PLN in English.
    const LessonMaterial &day = badTradingModule()->lessons.first().materials.first();
    EXPECT_TRUE(day.content.contains(QStringLiteral("minusie 150 zł")));
    EXPECT_TRUE(day.contentEn.contains(QStringLiteral("down 150 PLN")));
    // The English text writes the currency by its code, so the Polish abbreviation there would be
    // a leftover from translation.
    EXPECT_FALSE(day.contentEn.contains(QStringLiteral("zł")));
}

TEST_F(SilentMarketScreens, TheFirstDayClosesOnItsTruthLineInBothLanguages) {
    // The fixture only guarantees the silent-market module. The lesson shown here comes from
    // another one, which needs its own check.
    ASSERT_TRUE(badTradingModule());
    for (const bool english : {false, true}) {
        setEnglish(english);
        MasterclassLessonScreen *lesson =
            pushLesson(*badTradingModule(), badTradingModule()->lessons.first(), OrvantaTheme::sectionAnalysis);
        auto *view = lesson->findChild<LessonMarkupView *>();
        ASSERT_TRUE(view);
        const QList<Block> blocks = view->blocks();
        // The label is looked for with its stars, as the block holds it before it is drawn.
        const QString truth = english ? QStringLiteral("**Truth:**") : QStringLiteral("**Prawda:**");
        EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(), [&](const Block &b) {
            return b.kind == LineKind::paragraph && b.text.startsWith(truth);
        }));
        saveScreenshot(view, QStringLiteral("analysis_zly_1_m1_%1").arg(english ? "en" : "pl"));
        close();
    }
}

namespace {

const MasterclassModule *scenariosModule() {
    return listedAnalysisModule(QStringLiteral("mod_pierwsze_scenariusze"));
}

// The lines between a material's first pair of fence lines.
QStringList fencedLines(const QString &content) {
    const QStringList lines = content.split(u'\n');
    // A fence counts only when it is the entire line, without indentation or a language name after
    // it.
    const qsizetype open = lines.indexOf(QStringLiteral("```"));
    // The search for the second fence starts one line after the first, otherwise it would find the
    // same line again. Without an opening fence there is nothing to search for.
    const qsizetype close = open < 0 ? -1 : lines.indexOf(QStringLiteral("```"), open + 1);
    return close < 0 ? QStringList{} : lines.mid(open + 1, close - open - 1);
}

} // namespace

TEST(FirstScenarios, StandsAfterTheSilentMarketAndPassesTheCheck) {
    const MasterclassModule *scenarios = scenariosModule();
    ASSERT_TRUE(scenarios) << "mod_pierwsze_scenariusze is not listed or could not be read";
    // This value does not settle the place in the list; the index below is compared with the
    // number of listed rows ahead of the module.
    EXPECT_EQ(scenarios->order, 39);
    EXPECT_EQ(scenarios->totalDurationMinutes(), 50);
    EXPECT_EQ(analizaModuleIds().indexOf(scenarios->id), listedBefore(scenarios->id).size());

    QStringList own;
    for (const QString &p : checkBuiltInCatalogue())
        if (p.startsWith(QLatin1String("mod_pierwsze_scenariusze ")))
            own.append(p);
    EXPECT_TRUE(own.isEmpty()) << own.join(u'\n').toStdString();
}

TEST(FirstScenarios, TheSummaryCongratulatesOnTheModuleItClosesNotOnTheWholeCategory) {
    const MasterclassModule *scenarios = scenariosModule();
    ASSERT_TRUE(scenarios);
    // Modules of the category follow this one, so the category is not finished here.
    const QStringList ids = analizaModuleIds();
    // Checks the premise of the test. If this module ever became the last of the list,
    // congratulating on the whole category could be right, and the expectations below would have
    // to be thought over again.
    ASSERT_LT(ids.indexOf(scenarios->id), ids.size() - 1);
    const LessonMaterial &m = scenarios->lessons.at(5).materials.first();
    for (const bool english : {false, true}) {
        const QString content = english ? m.contentEn : m.content;
        const QStringList lines = sectionLines(content, english ? QStringLiteral("CONGRATULATIONS!") : QStringLiteral("GRATULACJE!"));
        ASSERT_FALSE(lines.isEmpty()) << english;
        // Taken from the module itself, so that renaming the module without changing the summary's
        // text fails the test.
        const QString title = english ? scenarios->titleEn : scenarios->title;
        EXPECT_TRUE(lines.first().contains(u'"' + title + u'"')) << lines.first().toStdString();
        EXPECT_FALSE(lines.first().contains(english ? QStringLiteral("completing the \"Analysis and Strategies\"")
                                                    : QStringLiteral("ukończenia części")))
            << lines.first().toStdString();
    }
    // The Polish reads as Polish: no English word in the skills, the right case in the reminder.
    EXPECT_TRUE(m.content.contains(QStringLiteral("- dziennik i przegląd transakcji,")));
    // Only the Polish text is searched; the word is perfectly good in the English one.
    EXPECT_FALSE(m.content.contains(QStringLiteral("review")));
    EXPECT_TRUE(m.content.contains(QStringLiteral("- każdy ekspert był kiedyś początkującym,")));
}

TEST(FirstScenarios, EveryQuestionOffersThreeOptionsAndTheWidgetScoresTheIndexTable) {
    ASSERT_TRUE(scenariosModule());
    // The second option every time: right everywhere but in the two questions whose answer is last.
    const QList<int> scores{83, 100, 100, 100, 83, 100};
    // The loop indexes the lessons by the length of the score list, so the two must agree before
    // it starts.
    ASSERT_EQ(scenariosModule()->lessons.size(), scores.size());
    for (int i = 0; i < scores.size(); ++i) {
        const LessonQuiz &quiz = scenariosModule()->lessons.at(i).quiz;
        for (const QuizQuestion &q : quiz.questions) {
            EXPECT_EQ(q.answers.size(), 3) << q.id.toStdString();
            EXPECT_EQ(q.answersEn.size(), 3) << q.id.toStdString();
        }
        // A new value for each lesson; otherwise the result of the previous quiz would end the
        // wait below at once.
        std::optional<std::pair<int, bool>> result;
        MasterclassQuizWidget widget(
            quiz, OrvantaTheme::sectionAnalysis,
            [&](int score, bool passed) {
                result = {score, passed};
            },
            [] {});
        for (int k = 0; k < quiz.questions.size(); ++k) {
            widget.selectOption(1);
            widget._confirmAnswer();
            widget._nextQuestion();
        }
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); })) << quiz.id.toStdString();
        // The flag is true for 83 as well as for 100, so one wrong answer of six must still pass.
        EXPECT_EQ(*result, (std::pair{scores.at(i), true})) << quiz.id.toStdString();
    }
}

// The wording differs by lesson: the first three use one English heading and opening line, the
// later ones another, while the Polish is the same throughout. For the mistake sections `value(0)`
// yields an empty string when a section is missing, so the prefix check fails instead of reading
// past the end of a list.
TEST(FirstScenarios, TheAppSectionsOpenWithTheirLessonsWording) {
    ASSERT_TRUE(scenariosModule());
    for (int i = 0; i < scenariosModule()->lessons.size(); ++i) {
        const LessonMaterial &m = scenariosModule()->lessons.at(i).materials.first();
        const QString heading = i < 3 ? QStringLiteral("📱 APP CONNECTION") : QStringLiteral("📱 CONNECTION TO THE APP");
        const QStringList en = sectionLines(m.contentEn, heading);
        const QStringList pl = sectionLines(m.content, QStringLiteral("📱 POWIĄZANIE Z APLIKACJĄ"));
        // Both lists are read with `first()` below, so neither may be empty.
        ASSERT_FALSE(en.isEmpty() || pl.isEmpty()) << m.id.toStdString();
        EXPECT_EQ(en.first(), i < 3 ? QStringLiteral("In Orvanta app:") : QStringLiteral("In the Orvanta app:"));
        EXPECT_EQ(pl.first(), QStringLiteral("W aplikacji Orvanta:"));
        // Three bullets, then a maxim everywhere but in the summary.
        EXPECT_EQ(en.size(), i < 5 ? 5 : 4) << m.id.toStdString();
        // The mistake section opens with the quoted statement on its emoji line.
        if (i < 5)
            for (const QString &mistake :
                 {sectionLines(m.content, QStringLiteral("⚠️ NAJCZĘSTSZY BŁĄD")).value(0),
                  sectionLines(m.contentEn, QStringLiteral("⚠️ MOST COMMON MISTAKE")).value(0)})
                EXPECT_TRUE(mistake.startsWith(QStringLiteral("❌ \""))) << m.id.toStdString();
    }
}

TEST(FirstScenarios, ThePlansHoldOneLinePerKeyAndTheirFiguresAddUp) {
    ASSERT_TRUE(scenariosModule());
    const struct {
        int lesson;
        bool english;
        QStringList keys;
    } cases[] = {
        {1, false, {"Kierunek", "Wejście", "SL", "TP", "R:R", "Ryzyko"}},
        {1, true, {"Direction", "Entry", "SL", "TP", "R:R", "Risk"}},
        {2, false, {"Kierunek", "Wejście", "SL", "TP", "R:R", "Ryzyko"}},
        {2, true, {"Direction", "Entry", "SL", "TP", "R:R", "Risk"}},
    };
    for (const auto &c : cases) {
        const LessonMaterial &m = scenariosModule()->lessons.at(c.lesson).materials.first();
        // Only the first fenced part of a material is read, so the plan has to come before any
        // other fenced text.
        const QStringList plan = fencedLines(c.english ? m.contentEn : m.content);
        // Equal sizes make the index into the keys valid and rule out an extra or a missing line.
        // The loop then requires the keys in exactly this order.
        ASSERT_EQ(plan.size(), c.keys.size()) << m.id.toStdString();
        for (qsizetype k = 0; k < plan.size(); ++k)
            EXPECT_TRUE(plan.at(k).startsWith(c.keys.at(k) + QStringLiteral(": "))) << plan.at(k).toStdString();
    }
    // Gold: 1962 to 1990 and to 1948 are dollars, and 1960 was the previous high.
    const LessonMaterial &gold = scenariosModule()->lessons.at(1).materials.first();
    // From 1962 down to 1948 is 14 and up to 1990 is 28, so the potential is twice the risk.
    EXPECT_TRUE(gold.contentEn.contains(QStringLiteral("risk $14, potential $28")));
    EXPECT_TRUE(gold.content.contains(QStringLiteral("ryzyko 14 $, potencjał 28 $")));
    // Distances on gold are given in dollars here. The Polish search word also catches inflected
    // forms such as `pipsów`.
    EXPECT_FALSE(gold.content.contains(QStringLiteral("pips")) || gold.contentEn.contains(QStringLiteral("pip")));
    EXPECT_TRUE(gold.contentEn.contains(QStringLiteral("1960, the previous high")));
    // A stop moved to 1.0750 fills there: 50 pips, not the 60 a fall to 1.0740 would suggest.
    const LessonMaterial &moved = scenariosModule()->lessons.at(4).materials.first();
    // For a buy, 50 pips lost at 1.0750 put the entry at 1.0800, since a pip is 0.0001 here. The
    // planned 30 pips then belong to a stop at 1.0770, and 1.0740 would be 60 pips away.
    EXPECT_TRUE(moved.content.contains(QStringLiteral("strata 50 pipsów zamiast zaplanowanych 30")));
    EXPECT_TRUE(moved.contentEn.contains(QStringLiteral("a loss of 50 pips instead of the planned 30")));
    EXPECT_FALSE(moved.content.contains(QStringLiteral("60 pips")) ||
                 moved.contentEn.contains(QStringLiteral("60 pips")));
}

namespace {

class FirstScenariosScreens : public MasterclassScreenHost {
protected:
    // The assertion comes after the host's own set-up and stops the test body when the module is
    // missing, so the tests below may dereference it freely.
    void SetUp() override {
        MasterclassScreenHost::SetUp();
        ASSERT_TRUE(scenariosModule());
    }
    // Opens a lesson by its zero-based index and hands back the markup view inside it, or null
    // when the screen has none, which the callers assert. The view belongs to the pushed screen,
    // so it should not be used after `close()`.
    LessonMarkupView *openView(int index) {
        MasterclassLessonScreen *lesson =
            pushLesson(*scenariosModule(), scenariosModule()->lessons.at(index), OrvantaTheme::sectionAnalysis);
        return lesson->findChild<LessonMarkupView *>();
    }
    void close() {
        navigator->pop();
        pump();
    }
};

} // namespace

TEST_F(FirstScenariosScreens, TheGoldPlanReadsAsItsFencedLines) {
    for (const bool english : {false, true}) {
        setEnglish(english);
        LessonMarkupView *view = openView(1);
        ASSERT_TRUE(view);
        const QList<Block> blocks = view->blocks();
        const QString direction = english ? QStringLiteral("Direction: buy") : QStringLiteral("Kierunek: kupno");
        // Compared for equality, not by prefix: a plan line has to be a block of its own, with
        // nothing joined to it and no markup left over.
        EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(), [&](const Block &b) { return b.text == direction; }));
        saveScreenshot(view, QStringLiteral("analysis_anal_9_l2_m1_%1").arg(english ? "en" : "pl"));
        close();
    }
}

TEST_F(FirstScenariosScreens, TheSummaryShowsItsEightSkillsAsBoldLinesAndTheMantraAsFourQuotes) {
    for (const bool english : {false, true}) {
        setEnglish(english);
        LessonMarkupView *view = openView(5);
        ASSERT_TRUE(view);
        const QList<Block> blocks = view->blocks();
        QStringList skills;
        int quotes = 0;
        for (const Block &b : blocks) {
            // The length is tested before the characters are read, which keeps `at(0)` and `at(1)`
            // in range. The pattern is one digit and a full stop, so `8.` matches, while a line
            // starting with `10.` would not be counted.
            if (b.kind == LineKind::boldLine && b.text.size() > 2 && b.text.at(0).isDigit() && b.text.at(1) == u'.')
                skills.append(b.text);
            if (b.kind == LineKind::quote)
                ++quotes;
        }
        // Fatal, because `first()` and `last()` below need a filled list.
        ASSERT_EQ(skills.size(), 8);
        EXPECT_EQ(skills.first(),
                  english ? QStringLiteral("1. LOOK LIKE AN ANALYST") : QStringLiteral("1. PATRZEĆ JAK ANALITYK"));
        EXPECT_EQ(skills.last(),
                  english ? QStringLiteral("8. MAKE DECISIONS") : QStringLiteral("8. PODEJMOWAĆ DECYZJE"));
        // Each line of the mantra is a quote block of its own; lines merged into one block would
        // lower the count.
        EXPECT_EQ(quotes, 4);
        // The part of the course it closes, named by the category's title.
        const QString part =
            english ? QStringLiteral("\"Analysis and Strategies\"") : QStringLiteral("\"Analiza i Strategie\"");
        EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(), [&](const Block &b) { return b.text.contains(part); }));
        saveScreenshot(view, QStringLiteral("analysis_anal_9_l6_m1_%1").arg(english ? "en" : "pl"));
        close();
    }
}

namespace {

const MasterclassModule *mistakesModule() {
    return listedAnalysisModule(QStringLiteral("mod_bledy_praktyki"));
}

// Picks out the problems that mention `part` and keeps their order. This lets a test look at one
// rule while the others report what they like.
QStringList problemsContaining(const QStringList &problems, const QString &part) {
    QStringList found;
    std::copy_if(problems.begin(), problems.end(), std::back_inserter(found),
                 [&](const QString &p) { return p.contains(part); });
    return found;
}

} // namespace

TEST(PracticeMistakes, StandsAfterTheFirstScenariosInListOrderAndPassesTheCheck) {
    const MasterclassModule *mistakes = mistakesModule();
    ASSERT_TRUE(mistakes) << "mod_bledy_praktyki is not listed or could not be read";
    // The silent-market module carries the same value, so `order` cannot separate the two; the row
    // order does.
    EXPECT_EQ(mistakes->order, 43);
    // Compared by code points because the second one, the variation selector that asks for the
    // emoji form, cannot be seen in a source string. A bare warning sign would look much the same
    // here and still be wrong.
    EXPECT_EQ(mistakes->iconEmoji.toUcs4(), (QList<uint>{0x26A0, 0xFE0F}));
    EXPECT_EQ(mistakes->totalDurationMinutes(), 75);
    EXPECT_EQ(analizaModuleIds().indexOf(mistakes->id), listedBefore(mistakes->id).size());
    // The tenth lesson comes last, though its id sorts before the second.
    ASSERT_EQ(mistakes->lessons.size(), 10);
    // As strings `bledy_10` comes before `bledy_2`, because 1 sorts before 2. Sorting the lessons
    // by id would therefore move the last one up to second place.
    EXPECT_EQ(mistakes->lessons.last().id, "bledy_10");
    EXPECT_EQ(mistakes->lessons.at(1).id, "bledy_2");

    QStringList own;
    for (const QString &p : checkBuiltInCatalogue())
        if (p.startsWith(QLatin1String("mod_bledy_praktyki ")))
            own.append(p);
    EXPECT_TRUE(own.isEmpty()) << own.join(u'\n').toStdString();
}

// First checks the real lesson, then shows that the catalogue check notices a difference. Altered
// copies of the module go through the check, and the number of complaints about the description is
// compared with the expected one.
TEST(PracticeMistakes, TheGoalLineIsTheDescriptionWordForWord) {
    ASSERT_TRUE(mistakesModule());
    // The fifth lesson's description is spelt right, and its goal line with it.
    const MasterclassLesson &plan = mistakesModule()->lessons.at(4);
    EXPECT_EQ(plan.description, QStringLiteral("Rozpoznać momenty gdy ignorujesz własny plan."));
    EXPECT_TRUE(plan.materials.first().content.contains(QStringLiteral("## 💡 CEL LEKCJI\n") + plan.description));

    // Part of the checker's message, used to find its complaints. If that message is reworded, the
    // cases expecting one problem fail.
    const QString rule = QStringLiteral("is not the description");
    // The first case differs from the real description by a single missing letter, the second
    // alters the English side only. The third puts the correct text back, which shows that the
    // copying itself causes no complaint.
    const struct {
        int lesson;
        bool english;
        QString description;
        int problems;
    } cases[] = {
        {4, false, QStringLiteral("Rozpoznać momenty gdy ignrujesz własny plan."), 1},
        {0, true, QStringLiteral("Recognise and avoid entering extended moves."), 1},
        {4, false, plan.description, 0},
        // A thinking-error lesson has no goal line to compare.
        {8, false, QStringLiteral("Inny opis."), 0},
    };
    for (const auto &c : cases) {
        // The lesson is changed in a copy, so the module that the other tests read stays as it was
        // loaded.
        MasterclassModule copy = *mistakesModule();
        MasterclassLesson &lesson = copy.lessons[c.lesson];
        (c.english ? lesson.descriptionEn : lesson.description) = c.description;
        // Only the copy is handed in against the full set of rows, so complaints on other matters
        // are possible. The filter leaves those about the description.
        const QStringList found = problemsContaining(checkCatalogue({&copy}, catalogueRows(), contentFacts()), rule);
        EXPECT_EQ(found.size(), c.problems) << lesson.id.toStdString() << ": " << found.join(u'\n').toStdString();
    }
}

TEST(PracticeMistakes, HeadingsRunStraightIntoTheirTextButTheTopicHeadingStandsApart) {
    ASSERT_TRUE(mistakesModule());
    for (const MasterclassLesson &lesson : mistakesModule()->lessons) {
        const LessonMaterial &m = lesson.materials.first();
        for (const QString *text : {&m.content, &m.contentEn}) {
            const QStringList lines = text->split(u'\n');
            // Stops one line before the end, because each heading is judged by the line after it.
            for (qsizetype n = 0; n + 1 < lines.size(); ++n) {
                if (!lines.at(n).startsWith(QLatin1String("## ")))
                    continue;
                const bool topic = lines.at(n).startsWith(QStringLiteral("## 📋"));
                // Works in both directions: the topic heading must have an empty line after it,
                // and any other second-level heading must not. A line holding only spaces is not
                // empty for this test.
                EXPECT_EQ(lines.at(n + 1).isEmpty(), topic)
                    << lesson.id.toStdString() << ": " << lines.at(n).toStdString();
            }
        }
    }
}

namespace {

class PracticeMistakesScreens : public MasterclassScreenHost {
protected:
    // Asserts the module once for the fixture, after the host is ready; on failure the test body
    // does not run.
    void SetUp() override {
        MasterclassScreenHost::SetUp();
        ASSERT_TRUE(mistakesModule());
    }
};

} // namespace

TEST_F(PracticeMistakesScreens, TheLateEntryShowsTheMistakeAndTheBetterWayAsEmojiLines) {
    const struct {
        bool english;
        QString mistake;
        QString better;
    } cases[] = {{false, QStringLiteral("**Błąd:**"), QStringLiteral("**Lepiej:**")},
                 {true, QStringLiteral("**Mistake:**"), QStringLiteral("**Better:**")}};
    for (const auto &c : cases) {
        setEnglish(c.english);
        MasterclassLessonScreen *lesson =
            pushLesson(*mistakesModule(), mistakesModule()->lessons.first(), OrvantaTheme::sectionAnalysis);
        auto *view = lesson->findChild<LessonMarkupView *>();
        ASSERT_TRUE(view);
        const QList<Block> blocks = view->blocks();
        // Wants the emoji and the label in the same block. The parser keeps the emoji apart as
        // `marker`, so the text begins directly with the bold label, stars included.
        const auto emojiLine = [&](const QString &marker, const QString &label) {
            return std::any_of(blocks.begin(), blocks.end(), [&](const Block &b) {
                return b.kind == LineKind::emojiLine && b.marker == marker && b.text.startsWith(label);
            });
        };
        EXPECT_TRUE(emojiLine(QStringLiteral("❌"), c.mistake));
        EXPECT_TRUE(emojiLine(QStringLiteral("✅"), c.better));
        saveScreenshot(view, QStringLiteral("analysis_bledy_1_m1_%1").arg(c.english ? "en" : "pl"));
        // Removes the lesson before the loop opens it again in the other language.
        navigator->pop();
        pump();
    }
}
