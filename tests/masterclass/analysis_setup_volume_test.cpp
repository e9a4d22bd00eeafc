// The analysis-setup-trade and volume-momentum modules as a member reads them: their places in the
// list, the summary's table with its empty corner and bold labels, the closing lines, and the
// quizzes graded by the stored indexes through the quiz widget.

#include "lesson_catalogue_check.h"
#include "masterclass_screen_host.h"

#include "features/masterclass/data/masterclass_content_loader.h"
#include "features/masterclass/data/masterclass_premium_analiza_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "features/masterclass/widgets/masterclass_quiz_widget.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <QLabel>
#include <QScrollArea>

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

// Looks a module up by id in the list of module objects rather than loading it directly, so a
// module that exists but is not listed counts as absent. The result is then null, which is why the
// tests assert the pointer before they read through it.
const MasterclassModule *listedModule(const QString &id) {
    for (const MasterclassModule *m : getAllAnalizaModules())
        if (m->id == id)
            return m;
    return nullptr;
}

const QString kSetup = QStringLiteral("mod_analiza_setup_trade");
const QString kVolume = QStringLiteral("mod_wolumen_momentum");

} // namespace

// The expected position is computed, not written down: the test walks the catalogue rows and
// counts the listed analysis modules ahead of the id. With six such rows ahead, `before.size()` is
// 6 and the id must have index 6, the seventh place. A module added earlier in both lists moves
// both sides together.
TEST(AnalysisSetupList, BothModulesStandAfterTheLandedModulesBeforeThemWhateverTheirSharedOrder) {
    const QStringList ids = analizaModuleIds();
    for (const QString &id : {kSetup, kVolume}) {
        const MasterclassModule *module = listedModule(id);
        ASSERT_TRUE(module) << id.toStdString();
        // Both modules carry the same value, so `order` alone cannot place one before the other
        // and the row order has to decide.
        EXPECT_EQ(module->order, 36);
        QStringList before;
        for (const CatalogueRow &row : catalogueRows()) {
            if (row.id == id)
                break;
            // A row of another family, or one whose module is not listed, takes up no place in the
            // analysis list and must not be counted.
            if (row.family == Family::analysis && ids.contains(row.id))
                before.append(row.id);
        }
        EXPECT_EQ(ids.indexOf(id), before.size()) << id.toStdString();
        // The same index is required among the module objects. A module missing ahead of this one
        // would show here even though the ids still agree.
        EXPECT_EQ(getAllAnalizaModules().indexOf(module), before.size()) << id.toStdString();
    }
    // Seventh, eighth, then the RSI module of the same `order`.
    EXPECT_EQ(ids.indexOf(kVolume), ids.indexOf(kSetup) + 1);
    EXPECT_EQ(ids.indexOf(QStringLiteral("mod_rsi")), ids.indexOf(kVolume) + 1);
}

TEST(AnalysisCategoryRecord, OneRecordHoldingTheLoadersModulesInListOrderAndCountingTheirLessons) {
    const MasterclassCategory &record = analizaIStrategieCategory();
    // Compares addresses, so a record built anew on each call would fail even with equal contents.
    EXPECT_EQ(&analizaIStrategieCategory(), &record);
    const QStringList &ids = analizaModuleIds();
    // Fatal on purpose: the loop below indexes the modules by the ids' count and would run past a
    // shorter list.
    ASSERT_EQ(record.modules.size(), ids.size()) << "a listed module could not be read";
    int lessons = 0;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // The very objects every other reader of the module gets.
        EXPECT_EQ(record.modules.at(i), MasterclassContentLoader::module(ids.at(i))) << ids.at(i).toStdString();
        lessons += int(record.modules.at(i)->lessons.size());
    }
    // The record's own count must equal the sum over its modules, whatever lessons are added
    // later.
    EXPECT_EQ(record.totalLessons(), lessons);
    EXPECT_EQ(getAllAnalizaModules(), record.modules);
}

// The scores are percentages rounded to the nearest whole number. One wrong answer of six leaves
// 5/6, or 83.3, shown as 83; two leave 4/6, or 66.7, shown as 67. The pass mark therefore lies
// above 67 and no higher than 83, and the cases stand on either side of it.
TEST(AnalysisSetupQuizzes, EveryQuizPassesAtFiveOfSixAndFailsAtFour) {
    const struct {
        int wrong;
        std::pair<int, bool> result;
    } cases[] = {{0, {100, true}}, {1, {83, true}}, {2, {67, false}}};
    for (const QString &id : {kSetup, kVolume}) {
        const MasterclassModule *module = listedModule(id);
        ASSERT_TRUE(module) << id.toStdString();
        for (const MasterclassLesson &lesson : module->lessons)
            for (const auto &c : cases)
                EXPECT_EQ(masterclass_testing::answerQuiz(lesson.quiz, c.wrong, OrvantaTheme::sectionAnalysis),
                          c.result)
                    << lesson.quiz.id.toStdString() << " " << c.wrong;
    }
}

TEST(AnalysisVolumeTexts, NoMomentumOrDivergenceLessonCallsAWarningASignal) {
    // The three warning lessons close on the correction that a warning is no signal or guarantee.
    const MasterclassModule *volume = listedModule(kVolume);
    ASSERT_TRUE(volume);
    // The lesson numbers are zero-based, so 2, 3 and 4 are the third to fifth lessons. The third
    // has its own wording, a guarantee where the other two say signal.
    const struct {
        int lesson;
        const char *pl;
        const char *en;
    } cases[] = {{2, "ostrzeżenie, a nie gwarancja", "a warning, not a guarantee"},
                 {3, "ostrzeżenie, a nie sygnał", "a warning, not a signal"},
                 {4, "ostrzeżenie, a nie sygnał", "a warning, not a signal"}};
    for (const auto &c : cases) {
        const LessonMaterial &m = volume->lessons.at(c.lesson).materials.first();
        // Takes everything after the first warning heading, so the phrase does not count if it
        // stands only earlier in the text. Without that heading the result is empty and the check
        // below fails.
        const QString pl = m.content.section(QStringLiteral("## ⚠️"), 1);
        const QString en = m.contentEn.section(QStringLiteral("## ⚠️"), 1);
        EXPECT_TRUE(pl.contains(QString::fromUtf8(c.pl))) << m.id.toStdString();
        EXPECT_TRUE(en.contains(QString::fromUtf8(c.en))) << m.id.toStdString();
    }
    // Forex shows tick volume only, and the busy day after the payrolls is a Friday.
    const LessonMaterial &first = volume->lessons.first().materials.first();
    EXPECT_TRUE(first.contentEn.contains(QStringLiteral("tick volume")));
    EXPECT_TRUE(first.contentEn.contains(QStringLiteral("On a Friday after the NFP release")));
    EXPECT_TRUE(first.content.contains(QStringLiteral("W piątek po publikacji NFP")));
}

TEST(AnalysisSetupTexts, TheClosingLinesAreABoldQuotationExceptTheSummarysWholeBoldLine) {
    const MasterclassModule *setup = listedModule(kSetup);
    ASSERT_TRUE(setup);
    for (const MasterclassLesson &lesson : setup->lessons)
        for (const QString *text : {&lesson.materials.first().content, &lesson.materials.first().contentEn}) {
            QList<Block> blocks = lesson_markup::parse(*text);
            // Blank lines and rules are blocks too. Left in, a trailing one would be taken for the
            // closing line.
            blocks.erase(
                std::remove_if(blocks.begin(), blocks.end(),
                               [](const Block &b) { return b.kind == LineKind::blank || b.kind == LineKind::rule; }),
                blocks.end());
            // Guards `last()`, which must not be called on an empty list.
            ASSERT_FALSE(blocks.isEmpty());
            const Block &last = blocks.last();
            if (lesson.id == QLatin1String("ast_5")) {
                // A line that is bold from end to end has a kind of its own and is not a
                // paragraph.
                EXPECT_EQ(last.kind, LineKind::boldLine);
                EXPECT_FALSE(last.text.contains(u'"'));
            } else {
                EXPECT_EQ(last.kind, LineKind::paragraph) << lesson.id.toStdString();
                // A paragraph's text still holds its inline markup, so a bold quotation begins
                // with two stars and then the quotation mark.
                EXPECT_TRUE(last.text.startsWith(QLatin1String("**\""))) << lesson.id.toStdString();
            }
        }
}

namespace {

// Adds nothing to the host; it names the suite. GoogleTest wants one fixture class per suite, so
// these tests cannot share a name with the plain TEST suites above.
class AnalysisSetupScreens : public MasterclassScreenHost {};

} // namespace

// Follows the table through two stages: first the parsed blocks, where the labels still carry
// their stars, then the label widgets, where the stars have become bold tags. A fault in parsing
// and a fault in drawing thus fail at different lines.
TEST_F(AnalysisSetupScreens, TheSummaryTableKeepsItsEmptyCornerAndShowsItsLabelsBold) {
    const MasterclassModule *setup = listedModule(kSetup);
    ASSERT_TRUE(setup);
    const struct {
        bool english;
        QStringList header;
        QString firstLabel;
    } cases[] = {
        {false, {"", "ANALIZA", "SETUP", "TRADE"}, "Co to jest"},
        {true, {"", "ANALYSIS", "SETUP", "TRADE"}, "What it is"},
    };
    for (const auto &c : cases) {
        // Set before the lesson is pushed, so that the screen opens in the language under test.
        setEnglish(c.english);
        MasterclassLessonScreen *lesson = pushLesson(*setup, setup->lessons.at(4), OrvantaTheme::sectionAnalysis);
        auto *view = lesson->findChild<LessonMarkupView *>();
        ASSERT_TRUE(view);
        QList<Block> rows;
        for (const Block &b : view->blocks())
            if (b.kind == LineKind::tableLine)
                rows.append(b);
        // One header and four labelled rows; the four body widgets counted below match the latter.
        ASSERT_EQ(rows.size(), 5);
        EXPECT_TRUE(rows.first().header);
        // The whole list is compared, with its empty first cell. If that cell were dropped, three
        // would remain and each heading would stand one column too far left.
        EXPECT_EQ(rows.first().cells, c.header);
        for (const Block &row : rows.mid(1)) {
            ASSERT_EQ(row.cells.size(), 4);
            EXPECT_TRUE(row.cells.first().startsWith(QLatin1String("**")));
        }
        // On screen: four columns in every row, the labels bold and without their stars.
        const QList<QWidget *> bodies = view->findChildren<QWidget *>(QStringLiteral("table_body"));
        ASSERT_EQ(bodies.size(), 4);
        // Only direct children are cells; a recursive search could also count labels nested
        // deeper.
        const QList<QLabel *> cells = bodies.first()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(cells.size(), 4);
        EXPECT_EQ(cells.first()->textFormat(), Qt::RichText);
        EXPECT_EQ(cells.first()->text(), QStringLiteral("<b>") + c.firstLabel + QStringLiteral("</b>"));
        // Cells without markup stay plain text, which Qt shows literally, so a character such as <
        // is not read as a tag.
        EXPECT_EQ(cells.at(1)->textFormat(), Qt::PlainText);
        const QList<QWidget *> headers = view->findChildren<QWidget *>(QStringLiteral("table_header"));
        ASSERT_EQ(headers.size(), 1);
        EXPECT_EQ(headers.first()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly).size(), 4);
        saveScreenshot(view, QStringLiteral("analysis_ast_5_m1_%1").arg(c.english ? "en" : "pl"));
        // The lesson is taken off before the next language is opened, so the screens do not pile
        // up.
        navigator->pop();
        pump();
    }
}

TEST_F(AnalysisSetupScreens, TheLongestMomentumQuestionsShowWholeInANarrowQuiz) {
    const MasterclassModule *volume = listedModule(kVolume);
    ASSERT_TRUE(volume);
    // Both numbers are zero-based: the fifth question of the fourth lesson and the sixth question
    // of the fifth.
    const struct {
        int lesson;
        int question;
    } cases[] = {{3, 4}, {4, 5}};
    for (const bool english : {false, true})
        for (const auto &c : cases) {
            setEnglish(english);
            const LessonQuiz &quiz = volume->lessons.at(c.lesson).quiz;
            // Inside the window, for its language.
            MasterclassQuizWidget widget(
                quiz, OrvantaTheme::sectionAnalysis, [](int, bool) {}, [] {}, &root);
            // Reaches the wanted question by answering those before it; for question 4 the loop
            // runs four times. Whether the second option is right does not matter here, since only
            // the question's text is examined.
            for (int k = 0; k < c.question; ++k) {
                widget.selectOption(1);
                widget._confirmAnswer();
                widget._nextQuestion();
            }
            widget.resize(360, 900);
            widget.show();
            // Geometry is settled only once the widget is shown and its events have run, so the
            // sizes must be read after this.
            pump();
            auto *label = widget.findChild<QLabel *>(QStringLiteral("quiz_question"));
            ASSERT_TRUE(label);
            const QuizQuestion &q = quiz.questions.at(c.question);
            EXPECT_EQ(label->text(), english ? q.questionEn : q.question);
            EXPECT_TRUE(label->wordWrap());
            EXPECT_LE(label->width(), 360);
            // For a wrapped label `heightForWidth` is the height its text needs at that width.
            // Anything less would cut off the last lines.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << q.id.toStdString();
            if (c.lesson == 3)
                saveScreenshot(&widget, QStringLiteral("analysis_anal_5_l4_quiz_%1").arg(english ? "en" : "pl"));
        }
}

// Only each lesson's first material is measured. The idle phrases are looked for in the English
// options alone, and the match is case-sensitive.
TEST(AnalysisSetupTexts, BothModulesReadAtTheirNeighboursDepthWithBeginnersWrongAnswers) {
    // The analysis modules around them hold 17,000 to 23,000 characters of text in each language.
    for (const QString &id : {kSetup, kVolume}) {
        const MasterclassModule *module = listedModule(id);
        ASSERT_TRUE(module) << id.toStdString();
        // Sums of `QString::size()`, which counts UTF-16 units with the markup included, so many
        // emoji count as two.
        qsizetype polish = 0, english = 0;
        for (const MasterclassLesson &lesson : module->lessons) {
            polish += lesson.materials.first().content.size();
            english += lesson.materials.first().contentEn.size();
        }
        for (const qsizetype size : {polish, english}) {
            EXPECT_GE(size, 17000) << id.toStdString();
            EXPECT_LE(size, 23000) << id.toStdString();
        }
        // Wrong answers nobody would pick teach nothing.
        for (const MasterclassLesson &lesson : module->lessons)
            for (const QuizQuestion &q : lesson.quiz.questions)
                for (const QString &option : q.answersEn)
                    for (const char *idle : {"background colour", "opening hour", "chart error", "weekends",
                                             "days of the week", "type of order", "without candles"})
                        EXPECT_FALSE(option.contains(QLatin1String(idle))) << q.id.toStdString();
    }
}

TEST_F(AnalysisSetupScreens, AWrittenOutLessonOfEachModuleReadsOnTheLessonScreen) {
    const struct {
        // Refers to one of the id constants above, which outlive the table.
        const QString &module;
        int lesson;
        const char *polish;  // a line of its worked example
        const char *english;
    } cases[] = {
        {kSetup, 1, "Otwarte pozycje to kupno EURUSD i kupno AUDUSD.", "The open positions are a buy on EURUSD"},
        {kVolume, 3, "Przykład: masz kupno EURUSD z 1.0820", "An example: you hold a buy on EURUSD from 1.0820"},
    };
    for (const auto &c : cases)
        for (const bool english : {false, true}) {
            setEnglish(english);
            const MasterclassModule *module = listedModule(c.module);
            ASSERT_TRUE(module);
            MasterclassLessonScreen *lesson =
                pushLesson(*module, module->lessons.at(c.lesson), OrvantaTheme::sectionAnalysis);
            auto *view = lesson->findChild<LessonMarkupView *>();
            ASSERT_TRUE(view);
            const QList<Block> blocks = view->blocks();
            const QString line = QString::fromUtf8(english ? c.english : c.polish);
            // Only the start of the line has to match, so the rest of the example can be reworded
            // freely.
            EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(),
                                    [&](const Block &b) { return b.text.startsWith(line); }))
                << line.toStdString();
            // The whole text as the member scrolls through it.
            auto *scroll = lesson->findChild<QScrollArea *>("lesson_content_tab");
            ASSERT_TRUE(scroll);
            // Scrolls the lesson's text into view, with no margin, before the picture is taken.
            scroll->ensureWidgetVisible(view, 0, 0);
            pump(260);
            saveScreenshot(view, QStringLiteral("analysis_%1_m1_%2")
                                     .arg(module->lessons.at(c.lesson).id, english ? "en" : "pl"));
            navigator->pop();
            pump();
        }
}
