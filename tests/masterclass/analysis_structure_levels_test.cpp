// The market-structure and support-and-resistance modules as a member studies them: every lesson
// in list order in both languages with all six sections, the structure checklist as five numbered
// items with their indented points, the quizzes graded by the stored indexes (the first and third
// options included), and the catalogue check's facts of the two modules on spoiled copies.

#include "lesson_catalogue_check.h"
#include "masterclass_screen_host.h"

#include "features/masterclass/data/masterclass_premium_analiza_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/services/masterclass_progress_service.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "features/masterclass/widgets/masterclass_quiz_widget.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <QLabel>
#include <QScrollArea>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace masterclass_testing;
using lesson_markup::Block;
using lesson_markup::LineKind;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

// The two ids serve as the key throughout: module data, catalogue row and content facts are each
// looked up by them.
const QString kStructure = QStringLiteral("mod_struktura_rynku");
const QString kLevels = QStringLiteral("mod_wsparcie_opor");

// Returns a pointer into the module list, or nullptr for an id that is not in it. Callers here
// dereference the result directly, so the tests first assert that both modules exist.
const MasterclassModule *levelsModule(const QString &id) {
    for (const MasterclassModule *m : getAllAnalizaModules())
        if (m->id == id)
            return m;
    return nullptr;
}

// The id must have a row, because the search result is dereferenced straight away.
const CatalogueRow &levelsRow(const QString &id) {
    const QList<CatalogueRow> &rows = catalogueRows();
    return *std::find_if(rows.begin(), rows.end(), [&](const CatalogueRow &r) { return r.id == id; });
}

// Has the same precondition as levelsRow: the id must have an entry among the content facts.
const ContentFacts &levelsFacts(const QString &id) {
    const QList<ContentFacts> &facts = contentFacts();
    return *std::find_if(facts.begin(), facts.end(), [&](const ContentFacts &f) { return f.module == id; });
}

// Keeps the second-level headings in text order. The lesson title and the bold labels are blocks
// of other kinds and do not count as sections.
QStringList sectionHeadings(const QList<Block> &blocks) {
    QStringList headings;
    for (const Block &b : blocks)
        if (b.kind == LineKind::heading2)
            headings.append(b.text);
    return headings;
}

// Adds to the screen host a way to open a lesson by its position, leave it again and photograph
// its material.
class StructureAndLevels : public MasterclassScreenHost {
protected:
    void SetUp() override {
        MasterclassScreenHost::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the bodies may dereference
        // levelsModule without checking again.
        ASSERT_TRUE(levelsModule(kStructure));
        ASSERT_TRUE(levelsModule(kLevels));
    }
    // The index counts from zero, so lesson seven of a module is opened with 6.
    MasterclassLessonScreen *open(const MasterclassModule &module, int index) {
        return pushLesson(module, module.lessons.at(index), OrvantaTheme::sectionAnalysis);
    }
    void close() {
        navigator->pop();
        pump();
    }
    // The material card scrolled to the point `depth` of the way down, and the whole window.
    void shoot(MasterclassLessonScreen *lesson, const QString &name, double depth) {
        // The assertions here end only this helper, not the calling test: a missing view is
        // recorded as a failure and the walk through the lessons goes on.
        auto *view = lesson->findChild<LessonMarkupView *>();
        ASSERT_TRUE(view);
        auto *scroll = lesson->findChild<QScrollArea *>("lesson_content_tab");
        ASSERT_TRUE(scroll);
        // ensureVisible works in the coordinates of the scrolled content, so the point is mapped
        // from the view to the scroll area's inner widget. A depth of 0.45 in a view 2000 high
        // gives the point 900 below the view's top.
        const QPoint at = view->mapTo(scroll->widget(), QPoint(0, int(view->height() * depth)));
        // Half the viewport as vertical margin brings the point near the middle: a viewport 600
        // high asks for 300 clear on both sides. At depth 0 no margin is needed, since only the
        // top of the text has to show.
        scroll->ensureVisible(0, at.y(), 0, depth > 0 ? scroll->viewport()->height() / 2 : 0);
        pump(260);
        saveScreenshot(view, name);
        saveScreenshot(&root, name + QStringLiteral("_screen"));
    }
};

} // namespace

// Opens only the first lesson of each module itself and reaches the rest through the screen's own
// step to the next lesson, so the navigation is tested along with the content.
TEST_F(StructureAndLevels, AMemberStudiesBothModulesLessonByLessonInBothLanguages) {
    // Where the lesson's screenshot is taken: the checklist, the English text that has every
    // section, and the title that keeps its quotes.
    const QHash<QString, double> shots{{"anal_2_l7_m1", 0.18}, {"anal_2_l4_m1", 0.45}, {"anal_3_l4_m1", 0}};
    for (const bool english : {false, true}) {
        setEnglish(english);
        for (const QString &id : {kStructure, kLevels}) {
            const MasterclassModule &module = *levelsModule(id);
            MasterclassLessonScreen *lesson = open(module, 0);
            for (int i = 0; i < module.lessons.size(); ++i) {
                const MasterclassLesson &record = module.lessons.at(i);
                ASSERT_EQ(lesson->lesson().id, record.id) << "the lessons follow each other in list order";
                const LessonMaterial &m = record.materials.first();
                const QList<Block> blocks = lesson->findChild<LessonMarkupView *>()->blocks();
                // The blocks on screen are compared with a fresh parse of the stored text in the
                // current language, so a view left in the other language fails here.
                EXPECT_EQ(blocks, lesson_markup::parse(english ? m.contentEn : m.content)) << m.id.toStdString();
                ASSERT_FALSE(blocks.isEmpty());
                EXPECT_EQ(blocks.first().text, english ? record.titleEn : record.title);
                EXPECT_EQ(lesson->findChild<QLabel *>("section_subtitle")->text(),
                          english ? *record.subtitleEn : *record.subtitle);
                // Every text, the English ones of the structure module too, teaches all six sections.
                const QStringList headings = sectionHeadings(blocks);
                EXPECT_EQ(headings.size(), 6) << m.id.toStdString() << (english ? " en" : " pl");
                // In the English round this compares the translation with the Polish text; in the
                // Polish round both sides come from the same text.
                EXPECT_EQ(headings.size(), sectionHeadings(lesson_markup::parse(m.content)).size());
                // The key is tested first because value() returns 0 for an unknown id, and 0 is
                // also a real depth in the table.
                if (shots.contains(m.id))
                    shoot(lesson, QStringLiteral("analysis_%1_%2").arg(m.id, english ? "en" : "pl"), shots.value(m.id));
                const auto next = MasterclassLessonScreen::nextLessonIndex(module, record);
                // The last lesson must have no next index. Leaving the loop here skips the
                // navigation step but still reaches close().
                if (i + 1 == module.lessons.size()) {
                    EXPECT_FALSE(next) << "the last lesson leads nowhere";
                    break;
                }
                ASSERT_EQ(next, std::optional<int>(i + 1));
                lesson->_goToNextLesson();
                // The next lesson is waited for by its id as well as its loaded state, because the
                // lesson being left is loaded too and would satisfy the second condition alone.
                ASSERT_TRUE(waitUntil([&] {
                    auto *shown = top<MasterclassLessonScreen>();
                    return shown && shown->isLoaded() && shown->lesson().id == module.lessons.at(i + 1).id;
                }));
                // The pointer is fetched anew because the screen on top is now a different one;
                // the checks of the next round must read that screen.
                lesson = top<MasterclassLessonScreen>();
                pump();
                // Having moved from i to i + 1, the way back must lead to i.
                EXPECT_EQ(MasterclassLessonScreen::previousLessonIndex(module, lesson->lesson()), i);
            }
            close();
        }
    }
}

// Works on the parsed text alone, without opening a screen: it finds the checklist's label, then
// counts the items and points up to the next rule.
TEST_F(StructureAndLevels, TheStructureChecklistIsFiveTickedItemsWithTheirIndentedPoints) {
    const MasterclassModule &module = *levelsModule(kStructure);
    const LessonMaterial &m = module.lessons.at(6).materials.first();
    // Ties position 6 to the expected lesson, so a reordered list fails here and not in the counts
    // below.
    ASSERT_EQ(m.id, "anal_2_l7_m1");
    const struct {
        bool english;
        const char *label;
        const char *first;
    } cases[] = {{false, "CHECKLIST STRUKTURY", "✅ **Wybierz interwał**"},
                 {true, "STRUCTURE CHECKLIST", "✅ **Choose the timeframe**"}};
    for (const auto &c : cases) {
        const QString text = c.english ? m.contentEn : m.content;
        const QList<Block> blocks = lesson_markup::parse(text);
        const auto label = std::find_if(blocks.begin(), blocks.end(), [&](const Block &b) {
            return b.kind == LineKind::boldLine && b.text == QString::fromUtf8(c.label);
        });
        // Has to be fatal: the loop below starts one past the label, which would be out of range
        // if the label were not found.
        ASSERT_NE(label, blocks.end()) << c.label;
        QList<Block> items;
        int points = 0;
        // The rule bounds the count. The lesson has 15 bullets in all, as the spoiled copy below
        // shows, and only 12 of them belong to the checklist.
        for (auto b = label + 1; b != blocks.end() && b->kind != LineKind::rule; ++b) {
            if (b->kind == LineKind::numberedItem)
                items.append(*b);
            else if (b->kind == LineKind::bullet)
                ++points;
        }
        ASSERT_EQ(items.size(), 5);
        EXPECT_EQ(items.first().text, QString::fromUtf8(c.first));
        for (int i = 0; i < items.size(); ++i) {
            // The marker holds the bare number as text, "1" to "5", so a numbering that restarted
            // after the indented points would fail.
            EXPECT_EQ(items.at(i).marker, QString::number(i + 1));
            EXPECT_TRUE(items.at(i).text.startsWith(QString::fromUtf8("✅ **"))) << items.at(i).text.toStdString();
        }
        // The points stand three blanks in under their item, the same twelve in both languages.
        EXPECT_EQ(points, 12);
        // Counts in the raw text, where the indent is still visible. As the whole lesson is
        // searched, this also shows that no bullet outside the checklist has the same indent.
        EXPECT_EQ(text.count(QStringLiteral("\n   - ")), 12);
    }
}

// Each quiz has six questions and the score is a rounded percentage: 3 right give 50, 4 give 67, 5
// give 83 and 6 give 100. The pass mark therefore lies above 67 and no higher than 83.
TEST_F(StructureAndLevels, QuizzesGradeByTheStoredIndexesAndPassAtFiveOfSix) {
    setEnglish(false);
    // Lessons whose right answers stand first or third as well as second.
    const struct {
        const char *module;
        int lesson;
        int correct; // -1: the second option every time
        bool passed;
        int score;
    } cases[] = {
        // A failed quiz stays open for another try; a passed one is not asked again.
        {"mod_struktura_rynku", 3, 4, false, 67},  {"mod_struktura_rynku", 3, 5, true, 83},
        {"mod_struktura_rynku", 5, -1, false, 50}, {"mod_struktura_rynku", 5, 5, true, 83},
        {"mod_struktura_rynku", 6, 6, true, 100},  {"mod_wsparcie_opor", 1, 5, true, 83},
        {"mod_wsparcie_opor", 3, 4, false, 67},    {"mod_wsparcie_opor", 3, -1, true, 83},
    };
    // The order of the rows matters, since progress carries over from one to the next: for a
    // lesson listed twice the failed attempt comes first, and the second must replace its score,
    // 67 or 50, with 83.
    for (const auto &c : cases) {
        const MasterclassModule &module = *levelsModule(QString::fromUtf8(c.module));
        const MasterclassLesson &record = module.lessons.at(c.lesson);
        MasterclassLessonScreen *lesson = open(module, c.lesson);
        lesson->showSection(QStringLiteral("quiz"));
        pump(50);
        if (c.correct >= 0) {
            runQuiz(lesson, c.correct);
        } else {
            auto *quiz = lesson->findChild<MasterclassQuizWidget *>();
            ASSERT_TRUE(quiz);
            for (int i = 0; i < record.quiz.questions.size(); ++i) {
                // Always picks index 1, so the score depends on where the right answers are
                // stored. In the fourth lesson of the levels module question 4 has its answer at
                // index 2, which leaves five of six right, or 83.
                quiz->selectOption(1);
                quiz->_confirmAnswer();
                quiz->_nextQuestion();
            }
        }
        // Both flags must follow the result: a failed quiz leaves the lesson uncompleted, a passed
        // one completes it.
        ASSERT_TRUE(waitUntil([&] { return lesson->quizPassed() == c.passed && lesson->isCompleted() == c.passed; }))
            << record.id.toStdString() << " at " << c.correct;
        const auto progress = runTask(MasterclassProgressService::getLessonProgress(module.id, record.id));
        // A score is expected after a failed attempt as well, not only after a pass.
        ASSERT_TRUE(progress && progress->quizScore);
        EXPECT_EQ(*progress->quizScore, c.score) << record.id.toStdString() << " at " << c.correct;
        close();
    }
}

namespace {

// The spoiling works on a local copy, so the shared module data stays intact for the following
// cases. Only this module's row and facts are handed over, which keeps the other modules out of
// the problem list.
QStringList spoiledLevels(const QString &id, const std::function<void(MasterclassModule &)> &spoil) {
    MasterclassModule module = *levelsModule(id);
    spoil(module);
    return checkCatalogue({&module}, {levelsRow(id)}, {levelsFacts(id)});
}

// Both parts must occur in the same problem line, the place at its start and the wording anywhere
// in it.
bool mentions(const QStringList &problems, const QString &where, const QString &what) {
    return std::any_of(problems.begin(), problems.end(),
                       [&](const QString &p) { return p.startsWith(where) && p.contains(what); });
}

// The text without its section that opens with `heading`, up to the next rule.
QString withoutSection(QString text, const QString &heading) {
    const qsizetype from = text.indexOf(QStringLiteral("## ") + heading);
    const qsizetype to = text.indexOf(QStringLiteral("---\n\n"), from);
    // The closing rule goes too, its 5 characters being three dashes and two line breaks: a
    // section from 100 with its rule at 140 loses 45 characters. If the heading or the rule is
    // missing the text comes back unchanged, and the case relying on it then fails for want of a
    // problem.
    return from < 0 || to < 0 ? text : text.remove(from, to + 5 - from);
}

} // namespace

TEST(StructureAndLevelsCheck, BothModulesPassAndTheirOwnFactsAreHeld) {
    for (const QString &id : {kStructure, kLevels}) {
        ASSERT_TRUE(levelsModule(id));
        // The untouched modules must give an empty list, so whatever a spoiled copy reports below
        // stems from its one change.
        EXPECT_EQ(checkCatalogue({levelsModule(id)}, {levelsRow(id)}, {levelsFacts(id)}), QStringList{})
            << id.toStdString();
        EXPECT_EQ(levelsModule(id)->totalDurationMinutes(), id == kStructure ? 53 : 43);
    }
    const struct {
        const char *module;
        const char *where;
        const char *problem;
        std::function<void(MasterclassModule &)> spoil;
    } cases[] = {
        // An English text as short as the Polish one is long no longer passes: each has six sections.
        {"mod_struktura_rynku", "anal_2_l4_m1 / contentEn", "5 sections, 6 expected",
         [](MasterclassModule &m) {
             // Indexes run one below the numbers in the ids: lessons[3].materials[0] is
             // anal_2_l4_m1.
             QString &text = m.lessons[3].materials[0].contentEn;
             text = withoutSection(text, QStringLiteral("PRACTICAL EXAMPLE"));
         }},
        {"mod_struktura_rynku", "anal_2_l5_m1 / contentEn", "headings, the Polish text 6",
         [](MasterclassModule &m) {
             // The same kind of cut as above, but here the comparison with the Polish heading
             // count is looked for, not the fixed number of sections.
             QString &text = m.lessons[4].materials[0].contentEn;
             text = withoutSection(text, QString::fromUtf8("✏️ PRACTICAL EXERCISE"));
         }},
        {"mod_struktura_rynku", "anal_2_l1_m1 / contentEn",
         "section 4 is \"📱 CONNECTION TO THE APP\", \"📱 LINK TO THE APP\" expected",
         [](MasterclassModule &m) {
             m.lessons[0].materials[0].contentEn.replace("LINK TO THE APP", "CONNECTION TO THE APP");
         }},
        {"mod_struktura_rynku", "anal_2_l6_m1 / contentEn",
         "section 6 is \"⚠️ MOST COMMON MISTAKE\", \"⚠️ COMMON MISTAKE\" expected",
         [](MasterclassModule &m) {
             // The new heading still contains the expected words, so this case shows that the
             // whole heading is compared.
             m.lessons[5].materials[0].contentEn.replace("## ⚠️ COMMON MISTAKE", "## ⚠️ MOST COMMON MISTAKE");
         }},
        {"mod_struktura_rynku", "anal_2_l7_m1 / contentEn", "14 bullets, the Polish text 15",
         [](MasterclassModule &m) {
             m.lessons[6].materials[0].contentEn.remove(QStringLiteral("   - Write down their levels.\n"));
         }},
        {"mod_struktura_rynku", "anal_2_l5_q1 / explanation", "does not open with \"Prawda.\" / \"True.\"",
         [](MasterclassModule &m) {
             // Only the English explanation loses its opening word; the Polish one stays correct,
             // so one language is enough to raise the problem.
             m.lessons[4].quiz.questions[0].explanationEn.remove(QStringLiteral("True. "));
         }},
        {"mod_struktura_rynku", "anal_2_l6_q5 / correctAnswerIndex", "1, 2 expected",
         [](MasterclassModule &m) {
             m.lessons[5].quiz.questions[4].correctAnswerIndex = 1;
         }},
        {"mod_struktura_rynku", "anal_2_l1_q4 / correctAnswerIndex", "1, 0 expected",
         [](MasterclassModule &m) {
             m.lessons[0].quiz.questions[3].correctAnswerIndex = 1;
         }},
        {"mod_struktura_rynku", "anal_2_l6_q3 / answers", "3 options, 2 expected",
         [](MasterclassModule &m) {
             m.lessons[5].quiz.questions[2].answers.append(QStringLiteral("To zależy"));
         }},
        {"mod_wsparcie_opor", "anal_3_l4_m1 / contentEn",
         "section 5 is \"✏️ PRACTICAL TASK\", \"✏️ PRACTICAL EXERCISE\" expected",
         [](MasterclassModule &m) {
             // This and the next case mirror each other: lesson four must say EXERCISE and lesson
             // one TASK, so the expected wording is held per lesson and not per module.
             m.lessons[3].materials[0].contentEn.replace("PRACTICAL EXERCISE", "PRACTICAL TASK");
         }},
        {"mod_wsparcie_opor", "anal_3_l1_m1 / contentEn",
         "section 5 is \"✏️ PRACTICAL EXERCISE\", \"✏️ PRACTICAL TASK\" expected",
         [](MasterclassModule &m) {
             m.lessons[0].materials[0].contentEn.replace("PRACTICAL TASK", "PRACTICAL EXERCISE");
         }},
        // The quotes around the word belong to the lesson's heading as to its title.
        {"mod_wsparcie_opor", "anal_3_l4_m1 / content", "opens with \"# Czy wsparcie/opór działa?\"",
         [](MasterclassModule &m) {
             QString &text = m.lessons[3].materials[0].content;
             // Replaces the first line only. The index of the first line break equals that line's
             // length, and the break itself stays.
             text.replace(0, text.indexOf(u'\n'), QString::fromUtf8("# Czy wsparcie/opór działa?"));
         }},
        {"mod_wsparcie_opor", "anal_3_l4_q4 / correctAnswerIndex", "1, 2 expected",
         [](MasterclassModule &m) {
             m.lessons[3].quiz.questions[3].correctAnswerIndex = 1;
         }},
        {"mod_wsparcie_opor", "anal_3_l2_q6 / answers", "not \"Prawda\" / \"Fałsz\" and \"True\" / \"False\"",
         [](MasterclassModule &m) {
             // The number of options remains two, so only their wording can be at fault.
             m.lessons[1].quiz.questions[5].answersEn = {"Yes", "No"};
         }},
        {"mod_wsparcie_opor", "anal_3_l5 / subtitle", "missing in a language",
         [](MasterclassModule &m) {
             m.lessons[4].subtitleEn.reset();
         }},
    };
    for (const auto &c : cases) {
        const QString module = QString::fromUtf8(c.module);
        const QStringList problems = spoiledLevels(module, c.spoil);
        // The colon ends the place exactly; without it "anal_3_l4_m1 / content" would also match a
        // problem reported for contentEn.
        EXPECT_TRUE(mentions(problems, module + QStringLiteral(" / ") + QString::fromUtf8(c.where) + u':',
                             QString::fromUtf8(c.problem)))
            << c.where << ": " << c.problem << "\ngave:\n"
            << problems.join(u'\n').toStdString();
    }
}
