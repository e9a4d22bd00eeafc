// Fundamentals modules 2 to 6 as a member studies them: every lesson in Polish and in English, the
// reflection homework of module 2, quizzes that pass at five of six and fail at four, and the
// materials with tables or fenced drawings, each checked line by line and saved as a picture.

#include "masterclass_screen_host.h"

#include "features/masterclass/data/masterclass_content_loader.h"
#include "features/masterclass/data/masterclass_podstawy_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/widgets/lesson_markup.h"
#include "features/masterclass/widgets/lesson_markup_view.h"

#include "test_support.h"

#include <QLabel>
#include <QScrollArea>

#include <gtest/gtest.h>

using Lesson = MasterclassLessonScreen;
using lesson_markup::Block;
using lesson_markup::LineKind;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

// Entry i is expected at position i + 1 of the category's list, since module 1 comes before these
// five.
const QStringList kModules{"podstawy_m2", "podstawy_m3", "podstawy_m4", "podstawy_m5", "podstawy_m6"};

// The loader hands out the very module objects the category lists.
const MasterclassModule *findModule(const QString &id) {
    return MasterclassContentLoader::module(id);
}

class FundamentalsLessons : public masterclass_testing::MasterclassScreenHost {
protected:
    void setEnglish(bool english) {
        root.setLocale(english ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                               : QLocale(QLocale::Polish, QLocale::Poland));
    }
    void closeLesson() {
        navigator->pop();
        pump();
    }
};

// The lines of a text between fence lines, as written.
QStringList fencedLines(const QString &content) {
    QStringList lines;
    // Flips at each fence line, so text between two separate drawings is left out. The fence lines
    // themselves are not collected.
    bool inside = false;
    for (const QString &line : content.split(u'\n')) {
        // The trimmed line must be exactly three backticks; a fence with a word after them does
        // not count. Lines inside are kept untrimmed because their spaces are part of the drawing.
        if (lesson_markup::trimmed(line) == QLatin1String("```"))
            inside = !inside;
        else if (inside)
            lines.append(line);
    }
    return lines;
}

// Counts the rows straight from the text, independently of the parser, which gives the render test
// a number to hold the view against. The lines "| A | B |", "|---|---|" and "| 1 | 2 |" make 2.
int tableRows(const QString &content) {
    int rows = 0;
    for (const QString &line : content.split(u'\n')) {
        const QString t = lesson_markup::trimmed(line);
        // The three dashes mark the separator row. A data row holding "---" in a cell would be
        // left out too.
        if (t.startsWith(u'|') && t.endsWith(u'|') && !t.contains(QLatin1String("---")))
            ++rows;
    }
    return rows;
}

} // namespace

TEST_F(FundamentalsLessons, TheModulesAreListedAfterModuleOneInTheirOrder) {
    const QList<const MasterclassModule *> &modules = getAllPodstawyModules();
    // Fatal, because the loop reads positions 1 to 5. For i = 0 it expects podstawy_m2 at position
    // 1 with order 2.
    ASSERT_GE(modules.size(), 6);
    for (int i = 0; i < kModules.size(); ++i) {
        EXPECT_EQ(modules.at(i + 1)->id, kModules.at(i));
        EXPECT_EQ(modules.at(i + 1)->order, i + 2);
    }
}

TEST_F(FundamentalsLessons, EveryLessonOpensAndReadsInBothLanguages) {
    for (const bool english : {false, true}) {
        setEnglish(english);
        for (const QString &id : kModules) {
            const MasterclassModule *module = findModule(id);
            ASSERT_TRUE(module) << id.toStdString();
            for (int i = 0; i < module->lessons.size(); ++i) {
                const MasterclassLesson &record = module->lessons.at(i);
                Lesson *lesson = openLesson(*module, i);
                const QList<LessonMarkupView *> views = lesson->findChildren<LessonMarkupView *>();
                ASSERT_EQ(views.size(), 1) << record.id.toStdString();
                const LessonMaterial &m = record.materials.at(0);
                EXPECT_EQ(views.at(0)->blocks(), lesson_markup::parse(english ? m.contentEn : m.content))
                    << m.id.toStdString() << (english ? " en" : " pl");
                // Of all the lessons in these modules p2_l14 alone may show a homework card;
                // adding homework to another one means changing this line.
                EXPECT_EQ(lesson->findChild<QWidget *>("homework_card") != nullptr, record.id == "p2_l14")
                    << record.id.toStdString();
                closeLesson();
            }
        }
    }
}

TEST_F(FundamentalsLessons, TheReflectionHomeworkShowsThreeTasksInBothLanguages) {
    const MasterclassModule *module = findModule("podstawy_m2");
    ASSERT_TRUE(module);
    for (const bool english : {false, true}) {
        setEnglish(english);
        // Position 6 is the seventh lesson of module 2, the one with the homework card.
        Lesson *lesson = openLesson(*module, 6);
        auto *card = lesson->findChild<QWidget *>("homework_card");
        ASSERT_TRUE(card);
        // Tasks are numbered from zero, so three of them end at homework_task_2 and a
        // homework_task_3 would be a fourth.
        EXPECT_TRUE(lesson->findChild<QWidget *>("homework_task_2"));
        EXPECT_FALSE(lesson->findChild<QWidget *>("homework_task_3"));
        const QString firstTask = english ? module->lessons.at(6).homework->tasksEn.at(0)
                                          : module->lessons.at(6).homework->tasks.at(0);
        bool shown = false;
        // Looks for the first 30 characters of the task in any label of the card. The beginning is
        // enough to tell the language, and left() returns the whole text if it is shorter.
        for (const QLabel *label : card->findChildren<QLabel *>())
            shown = shown || label->text().contains(firstTask.left(30));
        EXPECT_TRUE(shown) << (english ? "en" : "pl");
        auto *scroll = lesson->findChild<QScrollArea *>("lesson_content_tab");
        ASSERT_TRUE(scroll);
        scroll->ensureWidgetVisible(card);
        pump(260);
        saveScreenshot(&root, QStringLiteral("fundamentals_p2_hw_") + (english ? "en" : "pl"));
        closeLesson();
    }
}

TEST_F(FundamentalsLessons, AQuizPassesAtFiveOfSixAndFailsAtFour) {
    // One lesson of its own for each run, so that no earlier pass is in its record; the lessons
    // with a last-option answer are among them.
    const struct {
        const char *module;
        int lesson;
        int correct;
        bool passed;
    } cases[] = {
        {"podstawy_m2", 4, 5, true}, {"podstawy_m2", 6, 4, false}, {"podstawy_m3", 3, 5, true},
        {"podstawy_m3", 5, 4, false}, {"podstawy_m4", 4, 5, true}, {"podstawy_m4", 5, 4, false},
        {"podstawy_m5", 3, 5, true}, {"podstawy_m5", 4, 4, false}, {"podstawy_m6", 2, 5, true},
        {"podstawy_m6", 5, 4, false},
    };
    for (const auto &c : cases) {
        const MasterclassModule *module = findModule(c.module);
        ASSERT_TRUE(module) << c.module;
        Lesson *lesson = openLesson(*module, c.lesson);
        lesson->showSection(QStringLiteral("quiz"));
        pump(50);
        runQuiz(lesson, c.correct);
        // Waits for the quiz result and the completion of the lesson together, since the notices
        // checked below depend on the outcome.
        ASSERT_TRUE(waitUntil([&] { return lesson->quizPassed() == c.passed && lesson->isCompleted() == c.passed; }))
            << c.module << " " << c.lesson << " " << c.correct;
        pump(50);
        // Exactly one of the two views may be present: the failure notice after four right
        // answers, the passed view after five.
        EXPECT_EQ(lesson->findChild<QWidget *>("quiz_fail_notice") != nullptr, !c.passed) << c.module;
        EXPECT_EQ(lesson->findChild<QWidget *>("quiz_passed_view") != nullptr, c.passed) << c.module;
        closeLesson();
    }
}

TEST_F(FundamentalsLessons, TablesAndFencedDrawingsRenderLineByLineInBothLanguages) {
    // Counts the materials that were really opened, so that a loop which skips too much cannot
    // pass unnoticed.
    int shot = 0;
    for (const bool english : {false, true}) {
        setEnglish(english);
        for (const QString &id : kModules) {
            const MasterclassModule *module = findModule(id);
            ASSERT_TRUE(module);
            for (int i = 0; i < module->lessons.size(); ++i) {
                const LessonMaterial &m = module->lessons.at(i).materials.at(0);
                const QString content = english ? m.contentEn : m.content;
                const QStringList fenced = fencedLines(content);
                const int rows = tableRows(content);
                // A material with neither a drawing nor a table row is passed over without opening
                // its lesson.
                if (fenced.isEmpty() && rows == 0)
                    continue;
                Lesson *lesson = openLesson(*module, i);
                auto *view = lesson->findChild<LessonMarkupView *>();
                ASSERT_TRUE(view);
                const QList<Block> blocks = view->blocks();
                // Every table row but the separator is one box, the first a header.
                const auto first = std::find_if(blocks.begin(), blocks.end(),
                                                [](const Block &b) { return b.kind == LineKind::tableLine; });
                // The view's table lines must equal the count taken from the raw text, so a lost
                // row or a separator shown as a row fails.
                EXPECT_EQ(std::count_if(blocks.begin(), blocks.end(),
                                        [](const Block &b) { return b.kind == LineKind::tableLine; }),
                          rows)
                    << m.id.toStdString();
                if (rows > 0) {
                    // With rows in the text but no table block in the view, first would be the end
                    // iterator and must not be read.
                    ASSERT_NE(first, blocks.end());
                    EXPECT_TRUE(first->header) << m.id.toStdString();
                }
                // A drawing's lines stay paragraphs shown as written, spaces included.
                for (const QString &line : fenced) {
                    // The comparison is exact, so collapsed spaces or a line taken for a heading
                    // or list item fail. It asks whether such a paragraph exists, not where it
                    // stands.
                    const bool verbatim = std::any_of(blocks.begin(), blocks.end(), [&](const Block &b) {
                        return b.kind == LineKind::paragraph && b.text == line;
                    });
                    EXPECT_TRUE(verbatim) << m.id.toStdString() << ": " << line.toStdString();
                }
                auto *scroll = lesson->findChild<QScrollArea *>("lesson_content_tab");
                ASSERT_TRUE(scroll);
                scroll->ensureWidgetVisible(view, 0, 0);
                pump(260);
                saveScreenshot(view, QStringLiteral("fundamentals_%1_%2").arg(m.id, english ? "en" : "pl"));
                ++shot;
                closeLesson();
            }
        }
    }
    // If a table or drawing is missing from one language, the count falls below 40 even though the
    // other language still has it.
    EXPECT_EQ(shot, 2 * 20) << "twenty materials with a table or a drawing, each in both languages";
}
