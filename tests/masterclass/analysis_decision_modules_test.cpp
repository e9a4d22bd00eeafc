// The modules on turning analysis into a decision and on moving from analyst to executor, as a
// member reads them: the three-option quizzes and their one exception, the quoted wait title, the
// fenced plans and journal entry shown line by line under their labels, one example trader across
// the lessons, the ritual template and the quizzes scored through the quiz widget.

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

// Does a linear search by id. Returns nullptr when no listed module has that id, so callers must
// check the result before using it.
const MasterclassModule *analysisModule(const char *id) {
    const QList<const MasterclassModule *> modules = getAllAnalizaModules();
    const auto found = std::find_if(modules.begin(), modules.end(),
                                    [&](const MasterclassModule *m) { return m->id == QLatin1String(id); });
    // Returns the stored pointer itself, not an address inside the local list, so it stays usable
    // after that list is destroyed.
    return found == modules.end() ? nullptr : *found;
}

const MasterclassModule *decisionModule() {
    return analysisModule("mod_laczenie_analizy");
}
const MasterclassModule *executorModule() {
    return analysisModule("mod_od_analityka_do_wykonawcy");
}

// Answers every question of `quiz` with `option` and returns the widget's score and verdict.
std::optional<std::pair<int, bool>> scoreWith(const LessonQuiz &quiz, int option) {
    // Empty until the widget's completion callback runs, which keeps "no result" distinct from a
    // real score of 0. It is declared before the widget because the callback captures it by
    // reference and the widget must be destroyed first.
    std::optional<std::pair<int, bool>> result;
    MasterclassQuizWidget widget(
        quiz, OrvantaTheme::sectionAnalysis,
        [&](int score, bool passed) {
            result = {score, passed};
        },
        [] {});
    // Each round follows the widget's own sequence of select, confirm, next. One pass per question
    // also advances past the last question, which is what ends the quiz and leads to the score
    // callback.
    for (int k = 0; k < quiz.questions.size(); ++k) {
        // `option` is a zero-based index, so the tests that pass 1 pick the second answer.
        widget.selectOption(option);
        widget._confirmAnswer();
        widget._nextQuestion();
    }
    // The score need not have arrived when the loop ends, so the helper waits for it. Should none
    // come, an empty optional is returned, which never equals an expected pair, and the caller's
    // comparison fails instead of reading a missing value.
    waitUntil([&] { return result.has_value(); });
    return result;
}

// Fixture for the tests that need a lesson on screen. The quiz and text tests use plain TEST, as
// they read the module data or a standalone widget, and so make their own null checks.
class DecisionModules : public MasterclassScreenHost {
protected:
    // The base class goes first so the host is ready before anything else. A fatal assertion here
    // stops the test body from running, which is why fixture tests can dereference these two
    // modules without checking them again.
    void SetUp() override {
        MasterclassScreenHost::SetUp();
        ASSERT_TRUE(decisionModule()) << "mod_laczenie_analizy is not listed or could not be read";
        ASSERT_TRUE(executorModule()) << "mod_od_analityka_do_wykonawcy is not listed or could not be read";
    }
    // Shows one lesson, takes a copy of its parsed blocks and leaves the lesson again. `index`
    // must be a valid lesson position, and a screenshot is saved only when `shot` is not empty.
    QList<Block> openBlocks(const MasterclassModule &module, int index, const QString &shot = {}) {
        MasterclassLessonScreen *lesson = pushLesson(module, module.lessons.at(index), OrvantaTheme::sectionAnalysis);
        auto *view = lesson->findChild<LessonMarkupView *>();
        // EXPECT rather than ASSERT, because fatal assertions can only be used in functions
        // returning void. A missing view therefore records a failure and the code below falls back
        // to an empty list.
        EXPECT_TRUE(view);
        // Copied by value before the pop, so the result does not depend on the view outliving its
        // screen.
        const QList<Block> blocks = view ? view->blocks() : QList<Block>{};
        if (view && !shot.isEmpty())
            saveScreenshot(view, shot);
        // Undoes the push, so callers that loop over lessons and languages do not stack screens.
        // Pumping afterwards lets pending events run before the next lesson opens.
        navigator->pop();
        pump();
        return blocks;
    }
};

// The shown lines between the fence lines, fence by fence.
QList<QList<Block>> fencedLines(const QList<Block> &blocks) {
    // One entry per opened fence, in document order. Blocks A, ```, B, C, ```, D give a single
    // entry holding B and C; a fence with nothing in it gives an empty entry.
    QList<QList<Block>> fences;
    bool inside = false;
    for (const Block &b : blocks) {
        // Only a paragraph whose whole text is the three backticks counts as a marker. The same
        // marker opens and closes, so it flips the flag, and marker lines themselves are never
        // collected.
        if (b.kind == LineKind::paragraph && b.text == QLatin1String("```")) {
            inside = !inside;
            if (inside)
                fences.append(QList<Block>{});
        } else if (inside) {
            // last() is valid here because `inside` only becomes true together with an append to
            // `fences`.
            fences.last().append(b);
        }
    }
    return fences;
}

} // namespace

TEST(DecisionModulesRecords, StandInTheirPlacesWithTheirQuizShapes) {
    ASSERT_TRUE(decisionModule());
    ASSERT_TRUE(executorModule());
    const QStringList ids = analizaModuleIds();
    // Place 11, right after the macro calendar's place 10.
    EXPECT_EQ(ids.indexOf("mod_laczenie_analizy"), ids.indexOf("mod_makro_kalendarz") + 1);
    EXPECT_LT(ids.indexOf("mod_od_analityka_do_wykonawcy"), ids.indexOf("mod_zarzadzanie_pozycja"));
    EXPECT_EQ(decisionModule()->totalDurationMinutes(), 42);
    EXPECT_EQ(executorModule()->totalDurationMinutes(), 41);
    // Both keep `order` 40 apart from their place: the list decides.
    EXPECT_EQ(executorModule()->order, 40);

    // The two modules differ in quiz shape, three options against four, so the expected count
    // travels with each module.
    const struct {
        const MasterclassModule *module;
        int options;
    } cases[] = {{decisionModule(), 3}, {executorModule(), 4}};
    for (const auto &c : cases)
        for (const MasterclassLesson &lesson : c.module->lessons)
            for (const QuizQuestion &q : lesson.quiz.questions) {
                // Both language lists are checked because one correct index serves both; lists of
                // different length could not share it.
                EXPECT_EQ(q.answers.size(), c.options) << q.id.toStdString();
                EXPECT_EQ(q.answersEn.size(), c.options) << q.id.toStdString();
            }
}

TEST(DecisionModulesQuizzes, TheWidgetScoresTheIndexTables) {
    // The second option every time: right everywhere but in the plan lesson's second question,
    // whose answer is "before the entry", the third option.
    ASSERT_TRUE(decisionModule());
    ASSERT_TRUE(executorModule());
    // One expected score per lesson, in lesson order. The 83 is the plan lesson: one miss in six
    // questions is 5/6, or 83.3%, shown as 83 and still a pass.
    const struct {
        const MasterclassModule *module;
        QList<int> scores;
    } cases[] = {{decisionModule(), {100, 100, 100, 83, 100, 100}}, {executorModule(), {100, 100, 100, 100, 100}}};
    for (const auto &c : cases) {
        // Fatal on purpose: the loop below indexes the lessons by the size of the score list, so
        // the two must match.
        ASSERT_EQ(c.module->lessons.size(), c.scores.size());
        for (int i = 0; i < c.scores.size(); ++i) {
            const LessonQuiz &quiz = c.module->lessons.at(i).quiz;
            // The extra parentheses keep the comma inside the braces from being read as a macro
            // argument separator.
            EXPECT_EQ(scoreWith(quiz, 1), (std::pair{c.scores.at(i), true})) << quiz.id.toStdString();
        }
    }
    // Ties the 83 above to its cause: lesson index 3, question index 1. The answer is looked up
    // through its index, so moving the options without updating that index fails here.
    const QuizQuestion &before = decisionModule()->lessons.at(3).quiz.questions.at(1);
    EXPECT_EQ(before.answersEn.at(before.correctAnswerIndex), QStringLiteral("Before the entry"));
}

// Opens each listed lesson in both languages and checks how its fenced lines are classified and
// labelled. Label lists are compared whole, so a missing, extra or reordered line fails.
TEST_F(DecisionModules, TheFencedPlansAndJournalShowOneLabelledLineEach) {
    const struct {
        int lesson;
        int fences;
        // The plan lesson has two fences, but only the second is compared with these labels. The
        // first is still checked for plain paragraph lines.
        QStringList labels; // of the last fence, in order
        QStringList labelsEn;
    } cases[] = {
        {3,
         2,
         {"Instrument", "Kierunek", "Wejście", "SL", "TP", "Powód", "Ryzyko"},
         {"Instrument", "Direction", "Entry", "SL", "TP", "Reason", "Risk"}},
        {4,
         1,
         {"Data", "Transakcja", "Plan", "Wynik", "Co się stało", "Lekcja"},
         {"Date", "Trade", "Plan", "Result", "What happened", "Lesson"}},
    };
    for (const bool english : {false, true}) {
        // The language is set before the lesson is pushed, so the blocks read afterwards belong to
        // that language.
        setEnglish(english);
        for (const auto &c : cases) {
            // The file name counts lessons from one: index 3 in English gives
            // analysis_anal_8_l4_m1_en.
            const QString shot =
                QStringLiteral("analysis_anal_8_l%1_m1_%2").arg(c.lesson + 1).arg(english ? "en" : "pl");
            const QList<QList<Block>> fences = fencedLines(openBlocks(*decisionModule(), c.lesson, shot));
            // Also guards fences.last() below, which needs at least one fence.
            ASSERT_EQ(fences.size(), c.fences) << shot.toStdString();
            for (const QList<Block> &fence : fences) {
                QStringList labels;
                for (const Block &line : fence) {
                    // A paragraph each: no line reads as a numbered item or a bullet.
                    EXPECT_EQ(line.kind, LineKind::paragraph) << line.text.toStdString();
                    // Keeps the text before the first colon and space, so "SL: 1942" becomes "SL".
                    // A line without that separator is kept whole and then fails the label
                    // comparison.
                    labels.append(line.text.section(QStringLiteral(": "), 0, 0));
                }
                // Compares addresses, not contents, to recognise the last fence. This works
                // because the loop variable is a reference into the list rather than a copy.
                if (&fence == &fences.last())
                    EXPECT_EQ(labels, english ? c.labelsEn : c.labels) << shot.toStdString();
            }
        }
    }
    // The journal's date reads under its label in each language's own form.
    EXPECT_TRUE(decisionModule()->lessons.at(4).materials.first().content.contains("\nData: 15.01.2026\n"));
    // The line breaks on both sides require the date to fill a line of its own, with nothing
    // before the label or after the year.
    EXPECT_TRUE(decisionModule()->lessons.at(4).materials.first().contentEn.contains("\nDate: 01/15/2026\n"));
}

TEST(DecisionModulesTexts, TheGoldStopSitsBelowTheEntryAndUnderThePinBarsLow) {
    ASSERT_TRUE(decisionModule());
    const LessonMaterial &plan = decisionModule()->lessons.at(3).materials.first();
    // The numbers have to agree with each other: a stop at 1942 that is 10 below the entry puts
    // the entry at 1952, and the wick's low of 1946 falls between them. Changing one price in the
    // lesson means changing the others, in both languages.
    const struct {
        QString text;
        const char *stop;
        const char *low;
    } cases[] = {
        {plan.content, "SL: 1942 (10 USD pod wejściem, pod dołkiem pin bara)", "Knot pin bara sięga 1946"},
        {plan.contentEn, "SL: 1942 ($10 below the entry, under the pin bar's low)", "wick reaches down to 1946"},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(c.text.contains(QString::fromUtf8(c.stop)));
        // The wick's low lies between the stop and the entry.
        EXPECT_TRUE(c.text.contains(QString::fromUtf8(c.low)));
    }
}

TEST(DecisionModulesTexts, OneExampleTraderAndTheQuotedWaitTitle) {
    ASSERT_TRUE(decisionModule());
    const QList<MasterclassLesson> &lessons = decisionModule()->lessons;
    // Zero-based lesson positions. The English name is searched with a trailing space so that
    // words such as "Market" do not count as the name.
    for (const int i : {0, 2, 3}) {
        EXPECT_TRUE(lessons.at(i).materials.first().content.contains("Marek")) << i;
        EXPECT_TRUE(lessons.at(i).materials.first().contentEn.contains("Mark ")) << i;
    }
    EXPECT_EQ(lessons.at(2).title, QStringLiteral("Kiedy analiza mówi \"czekaj\""));
    EXPECT_EQ(lessons.at(2).titleEn, QStringLiteral("When Analysis Says \"Wait\""));
    // The heading is built from the title field, so the two cannot drift apart. The closing line
    // break rules out extra words after the title.
    EXPECT_TRUE(lessons.at(2).materials.first().content.startsWith("# " + lessons.at(2).title + "\n"));
    EXPECT_TRUE(lessons.at(2).materials.first().contentEn.startsWith("# " + lessons.at(2).titleEn + "\n"));
}

// Finds the template by its heading, gathers the numbered items up to the next rule, and compares
// the start of each with the expected label.
TEST_F(DecisionModules, TheRitualTemplateListsItsFiveLabelledSteps) {
    const struct {
        bool english;
        const char *heading;
        QStringList steps;
    } cases[] = {
        {false,
         "📊 RYTUAŁ PRZEJŚCIA — WZÓR",
         {"ZAMKNIJ analizę:", "SPRAWDŹ setup:", "MOMENT DECYZJI:", "AKCEPTACJA:", "EGZEKUCJA:"}},
        {true,
         "📊 TRANSITION RITUAL — TEMPLATE",
         {"CLOSE the analysis:", "CHECK the setup:", "DECISION MOMENT:", "ACCEPTANCE:", "EXECUTION:"}},
    };
    for (const auto &c : cases) {
        setEnglish(c.english);
        const QList<Block> blocks =
            openBlocks(*executorModule(), 4, QStringLiteral("analysis_ade_5_m1_%1").arg(c.english ? "en" : "pl"));
        // Kind and text must both match, so the same words in a paragraph or at another heading
        // level are not taken for the section.
        const auto at = std::find_if(blocks.begin(), blocks.end(), [&](const Block &b) {
            return b.kind == LineKind::heading2 && b.text == QString::fromUtf8(c.heading);
        });
        // Must be fatal, since the loop starts at `at + 1`, which would run past the end if the
        // heading were not found.
        ASSERT_NE(at, blocks.end());
        QStringList steps;
        // The next rule closes the template, so numbered items further down the lesson are not
        // counted.
        for (auto b = at + 1; b != blocks.end() && b->kind != LineKind::rule; ++b)
            if (b->kind == LineKind::numberedItem)
                steps.append(b->text.section(u'"', 0, 0).remove(u'*').trimmed());
        // Guards the indexed reads below. Each step has been cut at its first double quote and
        // stripped of asterisks, so `**CLOSE the analysis:** "..."` is compared as `CLOSE the
        // analysis:`.
        ASSERT_EQ(steps.size(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(steps.at(i).startsWith(c.steps.at(i))) << steps.at(i).toStdString();
    }
    // The stake of the role contrast in each language's currency.
    EXPECT_TRUE(executorModule()->lessons.first().materials.first().content.contains("50 zł"));
    EXPECT_TRUE(executorModule()->lessons.first().materials.first().contentEn.contains("$50"));
}

namespace {

// The fixture's SetUp does not check this module, so each test that uses it asserts it is not null
// first.
const MasterclassModule *systemModule() {
    return analysisModule("mod_system_decyzyjny");
}

} // namespace

TEST(DecisionSystemQuizzes, TheWidgetScoresTheIndexTable) {
    // The second option every time: right everywhere but in the default action of the scheme
    // lesson and the exceptions question of the seven steps, both the third option.
    ASSERT_TRUE(systemModule());
    // The last two lessons each have one question whose answer is not the second option, hence 83
    // for five right out of six.
    const QList<int> scores{100, 100, 100, 100, 83, 83};
    ASSERT_EQ(systemModule()->lessons.size(), scores.size());
    for (int i = 0; i < scores.size(); ++i) {
        const LessonQuiz &quiz = systemModule()->lessons.at(i).quiz;
        EXPECT_EQ(scoreWith(quiz, 1), (std::pair{scores.at(i), true})) << quiz.id.toStdString();
    }
    EXPECT_EQ(systemModule()->totalDurationMinutes(), 51);
    // The same `order` value as the executor module, so that field cannot separate the two. Their
    // sequence is checked through the id list below.
    EXPECT_EQ(systemModule()->order, 40);
    const QStringList ids = analizaModuleIds();
    EXPECT_EQ(ids.indexOf("mod_system_decyzyjny"), ids.indexOf("mod_od_analityka_do_wykonawcy") + 1);
}

// Cuts the lesson's block list into steps at each level-three heading, checks the shape of every
// step, then checks the fenced drawing in the same lesson.
TEST_F(DecisionModules, TheSevenStepsShowTheirQuestionsOutcomesAndBoldVerdicts) {
    ASSERT_TRUE(systemModule());
    const struct {
        bool english;
        const char *steps;
        const char *question;
        // One verdict per step, in order. The empty fifth entry means no bold verdict is checked
        // for that step, while its question and arrows still are.
        QStringList verdicts;
    } cases[] = {
        {false,
         "📋 7 KROKÓW — IDŹ PO KOLEI",
         "**Pytanie:**",
         {"STOP. NIE HANDLUJĘ.", "STOP. NIE HANDLUJĘ.", "STOP. CZEKAM.", "OSTROŻNOŚĆ. Rozważ czekanie.", "",
          "STOP. CZEKAM.", "NIE WCHODZĘ."}},
        {true,
         "📋 7 STEPS — GO IN ORDER",
         "**Question:**",
         {"STOP. I'M NOT TRADING.", "STOP. I'M NOT TRADING.", "STOP. I WAIT.", "CAUTION. Consider waiting.", "",
          "STOP. I WAIT.", "I DON'T ENTER."}},
    };
    for (const auto &c : cases) {
        setEnglish(c.english);
        const QString lang = c.english ? "en" : "pl";
        const QList<Block> blocks = openBlocks(*systemModule(), 5, QStringLiteral("analysis_sys_6_m1_") + lang);
        const auto section = std::find_if(blocks.begin(), blocks.end(), [&](const Block &b) {
            return b.kind == LineKind::heading2 && b.text == QString::fromUtf8(c.steps);
        });
        ASSERT_NE(section, blocks.end()) << lang.toStdString();
        // Each step: its H3, the question, outcome bullets with arrows, then a rule.
        QList<QList<Block>> steps;
        // The section ends at the next level-two heading. A level-three heading opens a new step
        // and is not stored, so the first stored block is the question. Anything before the first
        // step, and blank lines and rules throughout, are left out.
        for (auto b = section + 1; b != blocks.end() && b->kind != LineKind::heading2; ++b) {
            if (b->kind == LineKind::heading3)
                steps.append(QList<Block>{});
            else if (!steps.isEmpty() && b->kind != LineKind::blank && b->kind != LineKind::rule)
                steps.last().append(*b);
        }
        ASSERT_EQ(steps.size(), 7) << lang.toStdString();
        for (int i = 0; i < 7; ++i) {
            const QList<Block> &step = steps.at(i);
            // A question and at least two outcomes. It also makes the reads of the first block and
            // of index 1 below valid.
            ASSERT_GE(step.size(), 3) << i;
            EXPECT_EQ(step.first().kind, LineKind::paragraph) << i;
            EXPECT_TRUE(step.first().text.startsWith(QString::fromUtf8(c.question))) << i;
            // Starts at 1 because index 0 is the question; everything after it has to be a bullet
            // with an arrow.
            for (qsizetype k = 1; k < step.size(); ++k) {
                EXPECT_EQ(step.at(k).kind, LineKind::bullet) << i;
                EXPECT_TRUE(step.at(k).text.contains(u'→')) << i;
            }
            // The verdict is expected in the first outcome only. The asterisks are part of the
            // search because block text keeps its bold markers.
            if (!c.verdicts.at(i).isEmpty())
                EXPECT_TRUE(step.at(1).text.contains("**" + QString::fromUtf8(c.verdicts.at(i).toUtf8()) + "**"))
                    << i << " " << step.at(1).text.toStdString();
        }
        // The drawing is shown as plain lines: no table rows, rules or bullets among them.
        const QList<QList<Block>> fences = fencedLines(blocks);
        // Searched across the whole lesson, not just the steps section, so a second fence anywhere
        // in the text fails.
        ASSERT_EQ(fences.size(), 1);
        // A lower bound rather than an exact count leaves room for small edits to the drawing. It
        // also makes last() below valid.
        ASSERT_GE(fences.first().size(), 20);
        for (const Block &line : fences.first())
            EXPECT_TRUE(line.kind == LineKind::paragraph || line.kind == LineKind::blank) << line.text.toStdString();
        // The drawing has to end on its action line, so one cut short or with text added after it
        // is caught.
        EXPECT_TRUE(fences.first().last().text.endsWith(c.english ? "ACT" : "DZIAŁAM"));
    }
}

// The counterpart of the drawing check: a fence does not turn its content into plain text, so
// lines written as list items keep their numbered or bullet kind inside it.
TEST_F(DecisionModules, TheSampleSchemeShowsItsNumberedAndBulletedLinesAsItems) {
    ASSERT_TRUE(systemModule());
    for (const bool english : {false, true}) {
        setEnglish(english);
        const QList<QList<Block>> fences = fencedLines(
            openBlocks(*systemModule(), 4, QStringLiteral("analysis_sys_5_m1_%1").arg(english ? "en" : "pl")));
        ASSERT_EQ(fences.size(), 1);
        const QList<Block> &scheme = fences.first();
        // Fatal because first() on the next line needs a non-empty list.
        ASSERT_FALSE(scheme.isEmpty());
        EXPECT_EQ(scheme.first().text, english ? "=== MY DECISION SCHEME ===" : "=== MÓJ SCHEMAT DECYZYJNY ===");
        const auto count = [&](LineKind kind) {
            return std::count_if(scheme.begin(), scheme.end(), [&](const Block &b) { return b.kind == kind; });
        };
        // Exact counts for both languages, so adding or removing an item in the sample scheme
        // means updating these two numbers.
        EXPECT_EQ(count(LineKind::numberedItem), 4);
        EXPECT_EQ(count(LineKind::bullet), 14);
    }
}

namespace {

const MasterclassModule *numbersModule() {
    return analysisModule("mod_myslenie_liczbowe");
}

} // namespace

TEST(NumericalThinkingQuizzes, TheWidgetScoresTheIndexTable) {
    // The second option every time, against the nine exceptions of the module.
    ASSERT_TRUE(numbersModule());
    // With six questions, one miss gives 83 and two give 67, rounded from 66.7. The misses add up
    // to the nine exceptions: 1 + 2 + 2 + 1 + 2 + 1. The verdict travels with the score here
    // because 67 fails while 83 passes.
    const QList<std::pair<int, bool>> results{{83, true}, {67, false}, {67, false},
                                              {83, true}, {67, false}, {83, true}};
    ASSERT_EQ(numbersModule()->lessons.size(), results.size());
    for (int i = 0; i < results.size(); ++i) {
        const LessonQuiz &quiz = numbersModule()->lessons.at(i).quiz;
        EXPECT_EQ(scoreWith(quiz, 1), results.at(i)) << quiz.id.toStdString();
    }
    // Two options name talent; only the one with its rider counts.
    const QuizQuestion &talent = numbersModule()->lessons.at(4).quiz.questions.at(4);
    // Index 1 is the option the loop above always picks. As the correct answer's text is longer,
    // this question is one of the two misses behind the 67 for lesson index 4.
    EXPECT_EQ(talent.answers.at(1), QStringLiteral("Talent"));
    EXPECT_EQ(talent.answers.at(talent.correctAnswerIndex), QStringLiteral("Talent — konsekwentność wygrywa"));
    EXPECT_EQ(talent.answersEn.at(talent.correctAnswerIndex), QStringLiteral("Talent — consistency wins"));
    EXPECT_EQ(numbersModule()->totalDurationMinutes(), 53);
}

// Opens each lesson in both languages and counts runs of adjacent table lines, since every row is
// a block of its own.
TEST_F(DecisionModules, EveryNumbersTextShowsExactlyOneTable) {
    ASSERT_TRUE(numbersModule());
    for (const bool english : {false, true}) {
        setEnglish(english);
        for (int i = 0; i < numbersModule()->lessons.size(); ++i) {
            const QString id = numbersModule()->lessons.at(i).id;
            const QList<Block> blocks =
                openBlocks(*numbersModule(), i, QStringLiteral("analysis_%1_m1_%2").arg(id, english ? "en" : "pl"));
            int tables = 0;
            // A table starts at a table line whose predecessor is not one. Paragraph, row, row,
            // paragraph counts as one table, while two groups of rows with a blank line between
            // them count as two.
            for (qsizetype k = 0; k < blocks.size(); ++k)
                if (blocks.at(k).kind == LineKind::tableLine &&
                    (k == 0 || blocks.at(k - 1).kind != LineKind::tableLine)) {
                    ++tables;
                    // Checked only at the start of a run, so the header flag is required on a
                    // table's first line.
                    EXPECT_TRUE(blocks.at(k).header) << id.toStdString();
                }
            EXPECT_EQ(tables, 1) << id.toStdString() << (english ? " en" : " pl");
            // No fences are allowed in these lessons, so a table cannot be sitting inside a fenced
            // block.
            EXPECT_TRUE(fencedLines(blocks).isEmpty()) << id.toStdString();
        }
    }
}

TEST(NumericalThinkingTexts, FiguresCurrencyAndTradersHoldInBothLanguages) {
    ASSERT_TRUE(numbersModule());
    const QList<MasterclassLesson> &lessons = numbersModule()->lessons;
    // Picks the first material of a lesson in the wanted language, so each check below can be
    // written once for both.
    const auto text = [&](int lesson, bool english) {
        const LessonMaterial &m = lessons.at(lesson).materials.first();
        return english ? m.contentEn : m.content;
    };
    for (const bool english : {false, true}) {
        // The compounding, the recovery, the break-even win rate and the rounded-down size.
        for (const char *figure : {"9,510", "9,044", "8,171", "5,987"})
            EXPECT_TRUE(text(2, english).contains(english ? QString::fromLatin1(figure)
                                                          : QString::fromLatin1(figure).replace(u',', u' ')))
                << figure;
        // After losing 40%, 60% is left, and regaining 40 on 60 takes 66.7%, rounded to 67%.
        EXPECT_TRUE(text(2, english).contains("| 40% | 67% |"));
        // Risking 1 to gain 2 breaks even at 1 / (1 + 2), about 33.3% of trades won.
        EXPECT_TRUE(text(3, english).contains(english ? "| 1:2 | above 33% |" : "| 1:2 | powyżej 33% |"));
        EXPECT_TRUE(text(5, english).contains(english ? "0.0625 lot" : "0.0625 lota"));
        // The computed 0.0625 is cut to two decimals as 0.06. Rounding up to 0.07 would make the
        // position larger than the one calculated.
        EXPECT_TRUE(text(5, english).contains(english ? "0.06 lot." : "0.06 lota."));
        // Złoty as "zł" in Polish and "PLN" in English; thousands by a space in Polish, a comma in English.
        for (const MasterclassLesson &lesson : lessons) {
            const LessonMaterial &m = lesson.materials.first();
            EXPECT_FALSE(m.contentEn.contains(QStringLiteral("zł"))) << lesson.id.toStdString();
            EXPECT_FALSE(m.content.contains(QStringLiteral("PLN"))) << lesson.id.toStdString();
        }
    }
    // One woman and one man (the Polish stem covers her name declined), the same names in the texts, the case study's
    // title and its questions.
    const struct {
        // Each language uses its own pair of names, and all the checks below run on both pairs.
        bool english;
        const char *woman;
        const char *man;
    } traders[] = {{false, "Kasi", "Piotr"}, {true, "Kate", "Peter"}};
    for (const auto &t : traders) {
        // The lessons in which both traders have to appear, by zero-based position; the last is
        // the case study.
        for (const int i : {0, 3, 4}) {
            EXPECT_TRUE(text(i, t.english).contains(t.woman)) << i;
            EXPECT_TRUE(text(i, t.english).contains(t.man)) << i;
        }
        const MasterclassLesson &study = lessons.at(4);
        // The title has to open with the woman's name. The study's first question must then
        // mention her and its second the man, so renaming a trader touches the title, the texts
        // and the quiz together.
        EXPECT_TRUE((t.english ? study.titleEn : study.title).startsWith(QString::fromUtf8(t.woman)));
        EXPECT_TRUE((t.english ? study.quiz.questions.at(0).questionEn : study.quiz.questions.at(0).question)
                        .contains(t.woman));
        EXPECT_TRUE(
            (t.english ? study.quiz.questions.at(1).questionEn : study.quiz.questions.at(1).question).contains(t.man));
    }
    // The English H1 of the ratio lesson differs from its title in letter case only.
    const QString h1 = text(3, true).section(u'\n', 0, 0).mid(2);
    // The two checks work as a pair: the first fails once heading and title are spelled
    // identically, the second fails if they differ in anything but case. The heading has already
    // lost its leading "# ".
    EXPECT_NE(h1, lessons.at(3).titleEn);
    EXPECT_EQ(h1.toLower(), lessons.at(3).titleEn.toLower());
}
