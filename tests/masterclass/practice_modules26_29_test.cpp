// The last four practice modules as a member meets them: the complete practice banner, every lesson
// in both languages opening with its own heading, the tables, the worked slippage example, the last
// lesson of the five-lesson module leading nowhere, every quiz scored through the quiz widget, and
// the pip and money figures that keep the examples, questions and explanations in agreement.

#include "lesson_catalogue_check.h"
#include "masterclass_screen_host.h"

#include "features/masterclass/data/masterclass_praktyka_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "features/masterclass/widgets/masterclass_quiz_widget.h"
#include "screens/trading_masterclass_screen.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <QLabel>
#include <QScrollArea>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>

#include <gtest/gtest.h>

using namespace masterclass_testing;
using Lesson = MasterclassLessonScreen;
using lesson_markup::Block;
using lesson_markup::LineKind;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

// Gives the catalogue's own pointer for an id, or nullptr when the id is not listed. The tests
// assert on it before use, so a module that failed to load stops the test with its id in the
// message.
const MasterclassModule *lateModule(const QString &id) {
    const QList<const MasterclassModule *> &modules = getAllPraktykaModules();
    const auto found =
        std::find_if(modules.begin(), modules.end(), [&](const MasterclassModule *m) { return m->id == id; });
    return found == modules.end() ? nullptr : *found;
}

// Returns the address of the lesson inside its module, not of a copy, because both loops run by
// reference. An unknown id gives nullptr.
const MasterclassLesson *lateLesson(const QString &lessonId) {
    for (const MasterclassModule *module : getAllPraktykaModules())
        for (const MasterclassLesson &lesson : module->lessons)
            if (lesson.id == lessonId)
                return &lesson;
    return nullptr;
}

// A question id begins with its lesson's id, so the lesson is found first and its quiz searched
// afterwards. Either step can fail, and both failures give nullptr.
const QuizQuestion *lateQuestion(const QString &questionId) {
    // Keeps the first two parts between underscores: "pr26_l162_q5" becomes "pr26_l162".
    const MasterclassLesson *lesson = lateLesson(questionId.section(u'_', 0, 1));
    if (!lesson)
        return nullptr;
    for (const QuizQuestion &q : lesson->quiz.questions)
        if (q.id == questionId)
            return &q;
    return nullptr;
}

// What is expected of one module: its place, the opening headings that cannot be derived from the
// lesson titles, the quiz scores for choosing the second option each time, and the code points of
// its icon.
struct LateModuleCase {
    const char *id;
    // Counted from one across the whole practice category, so position 6 is index 5 in the module
    // list.
    int position;
    QHash<QString, QString> openings; // "<lesson>" or "<lesson>/en" → the opening heading
    // One score per lesson, in lesson order. The quiz test asserts that the two lists have the
    // same length before it indexes them together.
    QList<int> secondOptionScores;
    QList<char32_t> icon;
};

// The table is built on the first call and kept. Lessons absent from openings, such as pr26_l162,
// are expected to open with their title and "?" in both languages. The first module lists five
// scores because it has five lessons, the others six.
const QList<LateModuleCase> &lateModuleCases() {
    static const QList<LateModuleCase> cases{
        {"praktyka_m26",
         6,
         {{"pr26_l161/en", "Why doesn't order always execute perfectly?"},
          {"pr26_l163/en", "Why did price \"touch\" SL and come back?"},
          {"pr26_l164/en", "Why wasn't TP hit sometimes?"}},
         {100, 83, 100, 100, 100},
         {0x1F3AF}},
        {"praktyka_m27",
         7,
         {{"pr27_l168/en", "Why is loss part of the process?"}, {"pr27_l169/en", "Why is not every loss a mistake?"}},
         {100, 100, 100, 100, 100, 100},
         {0x1F4B0}},
        {"praktyka_m28",
         8,
         {{"pr28_l175", "Trading a nuda"},
          {"pr28_l175/en", "Trading and boredom"},
          {"pr28_l176", "Trading a cierpliwość w praktyce"},
          {"pr28_l176/en", "Trading and patience in practice"}},
         {83, 100, 100, 100, 100, 100},
         {0x1F3AD}},
        {"praktyka_m29",
         9,
         {{"pr29_l181", "Trading a zmęczenie"},
          {"pr29_l181/en", "Trading and fatigue"},
          {"pr29_l182", "Trading a emocje codzienne"},
          {"pr29_l182/en", "Trading and daily emotions"}},
         {100, 100, 100, 100, 100, 100},
         {0x1F6E1, 0xFE0F}},
    };
    return cases;
}

// Copies the matching blocks in document order. The table tests rely on this, reading the header
// from first() and the closing row from last().
QList<Block> kindOnly(const QList<Block> &blocks, LineKind kind) {
    QList<Block> found;
    std::copy_if(blocks.begin(), blocks.end(), std::back_inserter(found),
                 [&](const Block &b) { return b.kind == kind; });
    return found;
}

// Opens lessons by id on the host's navigator and takes pictures of them, either of the whole
// material or of the window scrolled to a chosen line.
class LatePracticeModules : public MasterclassScreenHost {
protected:
    // Returns nullptr after recording a failure when no module holds the lesson. ADD_FAILURE does
    // not stop the test, so callers assert on the pointer before touching the screen.
    Lesson *open(const QString &lessonId) {
        for (const MasterclassModule *module : getAllPraktykaModules())
            for (const MasterclassLesson &lesson : module->lessons)
                if (lesson.id == lessonId)
                    return pushLesson(*module, lesson, OrvantaTheme::sectionPractice);
        ADD_FAILURE() << lessonId.toStdString() << " is not listed";
        return nullptr;
    }
    // Removes whichever screen is on top, so it serves the landing screen as well as a lesson.
    // Pointers to that screen or its children are finished with once this is called.
    void close() {
        navigator->pop();
        pump();
    }
    // Saves two pictures: the material on its own, and the window as scrolled. An empty text
    // leaves the window at the position that brings the material into view. A text that matches no
    // block does the same without failing, so the caller has to pass the block's exact text.
    void shootBlock(Lesson *lesson, const QString &text, const QString &name) {
        auto *view = lesson->findChild<LessonMarkupView *>();
        ASSERT_TRUE(view);
        auto *scroll = lesson->findChild<QScrollArea *>("lesson_content_tab");
        ASSERT_TRUE(scroll);
        scroll->ensureWidgetVisible(view, 0, 0);
        pump(260);
        saveScreenshot(view, name);
        if (!text.isEmpty()) {
            // Scroll the named line towards the top of the window for the screen picture.
            const QList<Block> blocks = view->blocks();
            const auto at = std::find_if(blocks.begin(), blocks.end(), [&](const Block &b) { return b.text == text; });
            if (at != blocks.end()) {
                // Estimates the line's height from its place among the blocks, as if all blocks
                // were equally tall: block 10 of 40 is looked for a quarter of the way down the
                // view. That is close enough for a picture and is not an exact position.
                const double share = double(std::distance(blocks.begin(), at)) / double(blocks.size());
                // ensureVisible expects coordinates of the scrolled content, so the point inside
                // the view is first mapped to the scroll area's inner widget. The margin of 60
                // keeps some space above and below the line.
                scroll->ensureVisible(0, view->mapTo(scroll->widget(), QPoint(0, int(view->height() * share))).y(), 0,
                                      60);
                pump(260);
            }
        }
        saveScreenshot(&root, name + QStringLiteral("_screen"));
    }
};

} // namespace

// Fixes the category at nine ids, then checks the place, icon and content of each module in the
// table. Place is compared in both the loaded modules and the id list, so the two have to agree.
TEST(LatePracticeModuleList, EachModuleStandsAtItsPlaceAndPassesTheCheck) {
    const QStringList ids = praktykaModuleIds();
    ASSERT_EQ(ids.size(), 9);
    for (const LateModuleCase &c : lateModuleCases()) {
        const MasterclassModule *module = lateModule(c.id);
        ASSERT_TRUE(module) << c.id << " is not listed or could not be read";
        EXPECT_EQ(getAllPraktykaModules().indexOf(module), c.position - 1) << c.id;
        EXPECT_EQ(ids.indexOf(c.id), c.position - 1) << c.id;
        QList<char32_t> icon;
        // toUcs4 turns each surrogate pair into one code point, so U+1F3AF is a single entry,
        // while the last module's icon gives two entries, the symbol and its variation selector
        // U+FE0F.
        for (const uint u : module->iconEmoji.toUcs4())
            icon.append(char32_t(u));
        EXPECT_EQ(icon, c.icon) << c.id;
        const QStringList problems = checkCatalogue({module}, catalogueRows(), contentFacts());
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
    // With the ninth module the whole category is listed, so its totals are checked too.
    const QStringList problems = checkCatalogue(getAllPraktykaModules(), catalogueRows(), contentFacts());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// Opens the landing screen anew for each language, after signing in once. The close at the end of
// each turn takes the screen away, so the second turn reads one built in English.
TEST_F(LatePracticeModules, TheBannerShowsNineCardsAndFiftyFourLessons) {
    signIn();
    for (const bool english : {false, true}) {
        setEnglish(english);
        navigator->push(new TradingMasterclassScreen);
        auto *landing = top<TradingMasterclassScreen>();
        // The screen loads its content after it is pushed, so the banner and cards are looked up
        // once loading is over.
        ASSERT_TRUE(waitUntil([&] { return !landing->isLoading(); }));
        pump();
        QWidget *banner = landing->findChild<QWidget *>("section_praktyka");
        ASSERT_TRUE(banner);
        // The trailing space ends the number, so "540 " would not pass, and the word after it may
        // differ between the languages.
        EXPECT_TRUE(banner->findChild<QLabel *>("section_lessons")->text().startsWith(QStringLiteral("54 ")));
        int cards = 0;
        // Modules 21 to 29 make nine cards. Counting them gives one failure with the number found
        // when some are missing.
        for (int n = 21; n <= 29; ++n)
            cards += landing->findChild<QWidget *>(QStringLiteral("module_card_praktyka_m%1").arg(n)) ? 1 : 0;
        EXPECT_EQ(cards, 9);
        QWidget *last = landing->findChild<QWidget *>("module_card_praktyka_m29");
        ASSERT_TRUE(last);
        // The bottom card is scrolled into view with 160 pixels of vertical margin, so the picture
        // shows it with its surroundings.
        landing->findChild<QScrollArea *>("landing_list")->ensureWidgetVisible(last, 0, 160);
        pump(260);
        saveScreenshot(&root, QStringLiteral("practice_late_landing_") + (english ? "en" : "pl"));
        close();
    }
}

// Takes each lesson of the four modules through the screen in both languages. The blocks are
// compared with the record's own text, and then the first and last level-two headings with the
// expected wording.
TEST_F(LatePracticeModules, EveryLessonOpensWithItsHeadingAndEndsWithTheOneLineSummary) {
    for (const bool english : {false, true}) {
        setEnglish(english);
        for (const LateModuleCase &c : lateModuleCases()) {
            const MasterclassModule *module = lateModule(c.id);
            ASSERT_TRUE(module) << c.id;
            for (const MasterclassLesson &record : module->lessons) {
                Lesson *lesson = open(record.id);
                ASSERT_TRUE(lesson);
                const LessonMaterial &m = record.materials.first();
                const QList<Block> blocks = lesson->findChild<LessonMarkupView *>()->blocks();
                // The expected blocks come from parsing the same language of the record, so a
                // screen showing the wrong language fails for the whole text and not just its
                // heading.
                EXPECT_EQ(blocks, lesson_markup::parse(english ? m.contentEn : m.content)) << m.id.toStdString();
                ASSERT_FALSE(blocks.isEmpty());
                EXPECT_EQ(blocks.first().kind, LineKind::heading2) << m.id.toStdString();
                // An entry in openings wins over the title. For pr28_l175 both languages are
                // listed, so a heading without a question mark is accepted there, while pr28_l173
                // has no entry and must end in "?".
                EXPECT_EQ(blocks.first().text, c.openings.value(english ? record.id + QStringLiteral("/en") : record.id,
                                                                (english ? record.titleEn : record.title) + u'?'))
                    << m.id.toStdString();
                EXPECT_EQ(kindOnly(blocks, LineKind::heading2).last().text,
                          english ? QStringLiteral("Remember") : QStringLiteral("Zapamiętaj"));
                // None of these lessons may show a line under the content heading, so the label
                // must not exist at all, not even empty.
                EXPECT_FALSE(lesson->findChild<QLabel *>("section_subtitle")) << record.id.toStdString();
                saveScreenshot(lesson->findChild<LessonMarkupView *>(),
                               QStringLiteral("practice_%1_%2").arg(m.id, english ? "en" : "pl"));
                close();
            }
        }
    }
}

// Checks the first and last rows by their cells and not by a row count. A separator kept as a
// table line at the end, or a lost closing row, would show in the last comparison.
TEST_F(LatePracticeModules, TheTablesShowTheirHeaderAndRowsWithoutTheSeparator) {
    const struct {
        const char *lesson;
        QStringList header;
        QStringList headerEn;
        QStringList lastRow;
        QStringList lastRowEn;
    } cases[] = {
        {"pr26_l161",
         {"Sytuacja", "Wynik"},
         {"Situation", "Result"},
         {"Niska płynność", "Większy slippage"},
         {"Low liquidity", "Larger slippage"}},
        {"pr27_l170",
         {"Pytanie", "Dobra odpowiedź"},
         {"Question", "Good answer"},
         {"Czy kontrolowałem ryzyko?", "Tak"},
         {"Did I control risk?", "Yes"}},
        // The per-day header stands over the weekly and monthly rows as well.
        {"pr28_l172",
         {"Styl", "Transakcji dziennie"},
         {"Style", "Trades per day"},
         {"Position trader", "1-4 miesięcznie"},
         {"Position trader", "1-4 monthly"}},
    };
    for (const auto &c : cases) {
        for (const bool english : {false, true}) {
            setEnglish(english);
            Lesson *lesson = open(c.lesson);
            ASSERT_TRUE(lesson);
            const QList<Block> table = kindOnly(lesson->findChild<LessonMarkupView *>()->blocks(), LineKind::tableLine);
            // Needs a header and at least one row, so that last() is a data row and not the header
            // again.
            ASSERT_GE(table.size(), 2) << c.lesson;
            EXPECT_TRUE(table.first().header);
            EXPECT_TRUE(std::none_of(table.begin() + 1, table.end(), [](const Block &b) { return b.header; }));
            EXPECT_EQ(table.first().cells, english ? c.headerEn : c.header) << c.lesson;
            EXPECT_EQ(table.last().cells, english ? c.lastRowEn : c.lastRow) << c.lesson;
            shootBlock(lesson, QString(), QStringLiteral("practice_%1_table_%2").arg(c.lesson, english ? "en" : "pl"));
            close();
        }
    }
}

// Brings the worked example into the window for a picture in each language, then switches the same
// screen to its quiz for another. The figures in the example are compared in the text test further
// down.
TEST_F(LatePracticeModules, TheWorkedSlippageExampleAndItsQuizRead) {
    for (const bool english : {false, true}) {
        setEnglish(english);
        Lesson *lesson = open("pr26_l162");
        ASSERT_TRUE(lesson);
        // The line is named in the language just set, because shootBlock compares it with the text
        // on show. The other language's wording would find no block and leave the window
        // unscrolled.
        shootBlock(lesson, english ? QStringLiteral("Slippage in trading") : QStringLiteral("Slippage w tradingu"),
                   QStringLiteral("practice_pr26_l162_example_%1").arg(english ? "en" : "pl"));
        lesson->showSection(QStringLiteral("quiz"));
        pump(300);
        saveScreenshot(&root, QStringLiteral("practice_pr26_l162_quiz_%1").arg(english ? "en" : "pl"));
        close();
    }
}

// Covers the end of the shorter module. The neighbour indexes come from the module's own lesson
// list, so its last lesson must not lead on to the next module, even though one follows on the
// banner.
TEST_F(LatePracticeModules, TheLastLessonOfTheFiveLessonModuleLeadsNowhere) {
    const MasterclassModule *module = lateModule("praktyka_m26");
    ASSERT_TRUE(module);
    ASSERT_EQ(module->lessons.size(), 5);
    EXPECT_EQ(module->formattedDuration(), QStringLiteral("25 min"));
    const MasterclassLesson &last = module->lessons.last();
    EXPECT_EQ(last.id, QStringLiteral("pr26_l165"));
    EXPECT_EQ(Lesson::nextLessonIndex(*module, last), std::nullopt);
    // Indexes count from zero: the last of five lessons is at 4, so the one before it is at 3.
    EXPECT_EQ(Lesson::previousLessonIndex(*module, last), 3);
    Lesson *lesson = open(last.id);
    ASSERT_TRUE(lesson);
    // The quiz section is shown before the quiz is run on it.
    lesson->showSection(QStringLiteral("quiz"));
    pump(50);
    runQuiz(lesson, 6);
    // Waits for both states, since passing the quiz and marking the lesson completed are separate
    // flags on the screen. The picture is taken after both hold.
    ASSERT_TRUE(waitUntil([&] { return lesson->quizPassed() && lesson->isCompleted(); }));
    pump(800);
    saveScreenshot(&root, "practice_pr26_l165_passed");
    close();
}

// Answers each quiz with its second option through the widget itself, so the score depends on the
// stored indexes of the right answers. Moving or reordering an answer in the catalogue changes the
// score and fails the comparison.
TEST(LatePracticeModuleQuizzes, TheWidgetScoresEveryQuizAsItsIndexesSay) {
    for (const LateModuleCase &c : lateModuleCases()) {
        const MasterclassModule *module = lateModule(c.id);
        ASSERT_TRUE(module) << c.id;
        ASSERT_EQ(module->lessons.size(), c.secondOptionScores.size()) << c.id;
        for (int i = 0; i < module->lessons.size(); ++i) {
            const LessonQuiz &quiz = module->lessons.at(i).quiz;
            // Written by the widget's callback through a reference, so it is declared first and
            // outlives the widget. While it is empty the quiz has not finished, and the ASSERT
            // below keeps it from being read in that state.
            std::optional<std::pair<int, bool>> result;
            MasterclassQuizWidget widget(
                quiz, OrvantaTheme::sectionPractice,
                [&](int score, bool passed) {
                    result = {score, passed};
                },
                [] {});
            for (int k = 0; k < quiz.questions.size(); ++k) {
                // Index 1 is the second option. Each question goes through select, confirm and
                // next in that order, and the step after the last question brings the result.
                widget.selectOption(1);
                widget._confirmAnswer();
                widget._nextQuestion();
            }
            ASSERT_TRUE(waitUntil([&] { return result.has_value(); })) << quiz.id.toStdString();
            EXPECT_EQ(result->first, c.secondOptionScores.at(i)) << quiz.id.toStdString();
            // A score of 70 or more has to be reported as passed. The lowest score in this table
            // is 83, so each of these quizzes is expected to pass.
            EXPECT_EQ(result->second, c.secondOptionScores.at(i) >= 70) << quiz.id.toStdString();
        }
    }
}

// Each case names a text, a wording it must hold and one it must not. On this scale a move from
// 1.10000 to 1.11000 is 0.01, or 100 pips, while 1.10100 would be 10 pips away. In the same way
// 0.3 pip is 0.00003, and 3 pips would be 0.0003.
TEST(LatePracticeModuleTexts, ThePipAndMoneyFiguresAgreeAndStayMended) {
    // Every figure counts a pip of EUR/USD as 0.0001; the examples, the question and its explanation
    // agree, and the mended wording does not come back.
    enum class Field { content, description, explanation };
    const struct {
        // A question id when the field is explanation, a lesson id for the other two fields.
        const char *id;
        Field field;
        bool english;
        const char *present;
        // Chosen so that the right wording does not contain it. "0.3 pips" includes "3 pips", so
        // the English cases look for "is 3 pips". "10 pips" is not found inside "100 pips",
        // because the space has to follow the 10.
        const char *absent;
    } cases[] = {
        {"pr26_l162", Field::content, false, "0,3 pipsa (0.00003)", "wynosi 3 pipsy"},
        {"pr26_l162", Field::content, true, "0.3 pip (0.00003)", "is 3 pips"},
        {"pr26_l162_q5", Field::explanation, false, "0,3 pipsa", "3 pipsy"},
        {"pr26_l162_q5", Field::explanation, true, "0.3 pips", "is 3 pips"},
        {"pr26_l165", Field::content, false, "poślizgiem 5 pipsów", "poślizgiem 50"},
        {"pr26_l165", Field::content, true, "5 pips of slippage", "50 pips of slippage"},
        {"pr26_l164", Field::description, false, "Gdy TP jest \"prawie\" trafiony.", "Orvanta"},
        {"pr26_l164", Field::description, true, "When TP is \"almost\" hit.", "Orvanta"},
        {"pr27_l166", Field::content, false, "Zamykasz po 1.11000.", "1.10100"},
        {"pr27_l166", Field::content, true, "You close at 1.11000.", "1.10100"},
        {"pr27_l166", Field::content, false, "po 1.11000.\nZamykasz po 1.10000.", "10 pipsów"},
        {"pr27_l166", Field::content, true, "at 1.11000.\nYou close at 1.10000.", "10 pips"},
        {"pr27_l166_q5", Field::explanation, false, "100 pipsów", "1.10100"},
        {"pr27_l166_q5", Field::explanation, true, "100 pips", "1.10100"},
        {"pr27_l167", Field::content, false, "Zamykasz po 1.09000.", "1.09900"},
        {"pr27_l167", Field::content, true, "You close at 1.09000.", "1.09900"},
    };
    for (const auto &c : cases) {
        QString text;
        // Explanations belong to questions and the other two fields to lessons, so the field
        // decides which lookup the id goes through before the language picks the text.
        if (c.field == Field::explanation) {
            const QuizQuestion *q = lateQuestion(c.id);
            ASSERT_TRUE(q) << c.id;
            text = c.english ? q->explanationEn : q->explanation;
        } else {
            const MasterclassLesson *lesson = lateLesson(c.id);
            ASSERT_TRUE(lesson) << c.id;
            text = c.field == Field::description ? (c.english ? lesson->descriptionEn : lesson->description)
                   : c.english                   ? lesson->materials.first().contentEn
                                                 : lesson->materials.first().content;
        }
        // The Polish wordings hold letters outside ASCII, so the literals are decoded as UTF-8
        // before the search.
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.present))) << c.id << " lacks " << c.present;
        EXPECT_FALSE(text.contains(QString::fromUtf8(c.absent))) << c.id << " holds " << c.absent;
    }
    const QuizQuestion *slippage = lateQuestion("pr26_l162_q5");
    ASSERT_TRUE(slippage);
    // Index 3 is the fourth option, "0.3 pips" in the list below. Checking the index and the order
    // together keeps the right answer in step with the explanation.
    EXPECT_EQ(slippage->correctAnswerIndex, 3);
    EXPECT_EQ(slippage->answersEn, (QStringList{"1 pip", "3 pips", "10 pips", "0.3 pips"}));
    const QuizQuestion *profit = lateQuestion("pr27_l166_q5");
    ASSERT_TRUE(profit);
    // value() gives an empty string for an index outside the list, so a wrong index fails the
    // comparison instead of stopping the program.
    EXPECT_EQ(profit->answersEn.value(profit->correctAnswerIndex), QStringLiteral("100 USD"));
}

TEST(LatePracticeModuleTexts, TheDayTradersCountIsOneFigureAndOneOptionOfTheFirstQuestionIsRight) {
    // The table, the summary and the first question give the day trader the same count.
    const MasterclassLesson *count = lateLesson("pr28_l172");
    const QuizQuestion *perDay = lateQuestion("pr28_l172_q1");
    ASSERT_TRUE(count && perDay);
    // The figure is taken from the right answer and then searched for in both contents, so a
    // change to the quiz or to the lesson alone breaks the agreement.
    const QString figure = perDay->answers.at(perDay->correctAnswerIndex);
    EXPECT_EQ(figure, QStringLiteral("1-5"));
    for (const bool english : {false, true}) {
        const QString content = english ? count->materials.first().contentEn : count->materials.first().content;
        // Matches the table row as written in the markup, with the closing bar, so a longer figure
        // such as "1-50" would not pass.
        EXPECT_TRUE(content.contains(QStringLiteral("| Day trader | ") + figure + QStringLiteral(" |"))) << english;
        EXPECT_TRUE(content.contains((english ? QStringLiteral("day trader may take ")
                                              : QStringLiteral("day trader może zawrzeć ")) +
                                     figure))
            << english;
    }
    // When not to trade: lesson 3 names news among its times, so no wrong option may name it.
    const QuizQuestion *when = lateQuestion("pr29_l183_q1");
    ASSERT_TRUE(when);
    const QString notDuring = lateLesson("pr29_l180")->materials.first().content;
    // The rule below rests on this lesson naming news. If its text no longer did, the test stops
    // here and does not judge the options on a premise that has gone.
    ASSERT_TRUE(notDuring.contains(QStringLiteral("newsów")));
    for (int i = 0; i < when->answers.size(); ++i) {
        if (i == when->correctAnswerIndex)
            continue;
        // The search ignores case and matches part of a word, so "News" and the Polish "newsów"
        // are both caught. The right option is passed over above and may mention news.
        EXPECT_FALSE(when->answers.at(i).contains(QStringLiteral("news"), Qt::CaseInsensitive)) << i;
        EXPECT_FALSE(when->answersEn.at(i).contains(QStringLiteral("news"), Qt::CaseInsensitive)) << i;
    }
}
