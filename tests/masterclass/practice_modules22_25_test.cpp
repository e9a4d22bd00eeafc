// The practice modules after the first, as a member meets them: each at its place on the practice
// banner, every lesson in both languages opening with its own heading, the one subtitled lesson,
// the tables, the literals kept in English in both texts, the heading spacing of the modules that
// fix it, and every quiz scored through the quiz widget, at five and four of six and for a learner
// who always picks the second option.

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

// Searches by id in banner order and dereferences the iterator only after the end check. An
// unknown id gives nullptr, so callers either assert on the result or pass over the case. The
// pointer is the one held in the catalogue's list, which is why the list test can hand it to
// indexOf.
const MasterclassModule *practiceModule(const QString &id) {
    const QList<const MasterclassModule *> &modules = getAllPraktykaModules();
    const auto found =
        std::find_if(modules.begin(), modules.end(), [&](const MasterclassModule *m) { return m->id == id; });
    return found == modules.end() ? nullptr : *found;
}

// Walks the modules in order and returns the first lesson with this id, or nullptr when there is
// none. The loop variables are references, so the address returned is that of the lesson stored in
// its module and not of a loop copy.
const MasterclassLesson *lessonOf(const QString &lessonId) {
    for (const MasterclassModule *module : getAllPraktykaModules())
        for (const MasterclassLesson &lesson : module->lessons)
            if (lesson.id == lessonId)
                return &lesson;
    return nullptr;
}

// What the module's own description fixes: its place on the banner, the openings that are not the
// title with "?" added, and the score of a learner who always picks the second option, per quiz.
struct ModuleCase {
    const char *id;
    // Counted from one, so the tests compare it less one with a list index: position 2 stands at
    // index 1.
    int position;
    QHash<QString, QString> openings; // "<lesson>" or "<lesson>/en" → the opening heading
    // One entry per lesson, in the order of the module's lessons. With six questions a score is
    // the rounded percentage: 2 right give 33, 4 give 67, 5 give 83.
    QList<int> secondOptionScores;
};

// Built once on the first call and shared by the tests below. A lesson without an entry in
// openings is expected to open with its title and "?". The two languages are looked up separately:
// pr22_l138 has only an "/en" entry, so its Polish heading still follows the title.
const QList<ModuleCase> &moduleCases() {
    static const QList<ModuleCase> cases{
        {"praktyka_m22",
         2,
         {{"pr22_l138/en", "Why does price change all the time?"},
          {"pr22_l139", "Różnica między ceną kupna a sprzedaży w praktyce"},
          {"pr22_l139/en", "Difference between buy and sell price in practice"},
          {"pr22_l140/en", "Why are you \"in the red\" after opening a position?"},
          {"pr22_l142/en", "Why can two people see different prices?"}},
         {83, 83, 100, 83, 67, 83}},
        {"praktyka_m23",
         3,
         {{"pr23_l143", "Czas trwania transakcji"},
          {"pr23_l143/en", "Trade Duration"},
          {"pr23_l145/en", "Why are some positions held longer?"},
          {"pr23_l146/en", "Why are others closed quickly?"},
          {"pr23_l148/en", "When does time work against the trader?"}},
         {33, 100, 100, 100, 100, 100}},
        {"praktyka_m24",
         4,
         {{"pr24_l149/en", "Why doesn't demo account \"hurt\"?"},
          {"pr24_l150/en", "Why does everything look different on a real account?"},
          {"pr24_l152/en", "When does demo stop being enough?"},
          {"pr24_l153", "Najczęstsze złe nawyki z demo"},
          {"pr24_l153/en", "Most common bad habits from demo"}},
         {67, 83, 67, 67, 100, 83}},
        {"praktyka_m25",
         5,
         {{"pr25_l155", "Kliknięcie złego instrumentu"},
          {"pr25_l155/en", "Clicking the wrong instrument"},
          {"pr25_l156", "Otworzenie za dużej pozycji przez pomyłkę"},
          {"pr25_l156/en", "Opening too large position by mistake"},
          {"pr25_l157", "Brak SL przez nieuwagę"},
          {"pr25_l157/en", "Missing SL due to inattention"},
          {"pr25_l158", "Zamykanie złej pozycji"},
          {"pr25_l158/en", "Closing the wrong position"},
          {"pr25_l159", "Handel na złym koncie"},
          {"pr25_l159/en", "Trading on wrong account"},
          {"pr25_l160", "Ignorowanie komunikatów platformy"},
          {"pr25_l160/en", "Ignoring platform messages"}},
         {83, 67, 100, 100, 83, 100}},
    };
    return cases;
}

// Keeps the blocks in document order, so first() and last() of the result are the first and last
// of that kind in the lesson, and the table and heading tests can compare by position.
QList<Block> blocksOfKind(const QList<Block> &blocks, LineKind kind) {
    QList<Block> found;
    std::copy_if(blocks.begin(), blocks.end(), std::back_inserter(found),
                 [&](const Block &b) { return b.kind == kind; });
    return found;
}

// Lets a test open a real lesson screen by lesson id alone and take it off again. Tests pair each
// open() with a close(), so lessons visited in a loop do not pile up on the navigator.
class PracticeModules : public MasterclassScreenHost {
protected:
    // Finds the lesson together with the module that holds it, since pushLesson takes both. An
    // unknown id records a failure without stopping the test and returns nullptr, so callers
    // follow with ASSERT_TRUE before using the screen.
    Lesson *open(const QString &lessonId) {
        for (const MasterclassModule *module : getAllPraktykaModules())
            for (const MasterclassLesson &lesson : module->lessons)
                if (lesson.id == lessonId)
                    return pushLesson(*module, lesson, OrvantaTheme::sectionPractice);
        ADD_FAILURE() << lessonId.toStdString() << " is not listed";
        return nullptr;
    }
    // Pops the screen on top and then pumps, so the pop is dealt with before the next lesson is
    // pushed. The pointer from open() is not to be used after this.
    void close() {
        navigator->pop();
        pump();
    }
    // The material card scrolled into view, as a picture of the card and of the window.
    void shootMaterial(Lesson *lesson, const QString &name) {
        // An ASSERT in this helper returns from the helper alone. The failure is recorded, but the
        // calling test carries on with its next step.
        auto *view = lesson->findChild<LessonMarkupView *>();
        ASSERT_TRUE(view);
        auto *scroll = lesson->findChild<QScrollArea *>("lesson_content_tab");
        ASSERT_TRUE(scroll);
        // The window picture shows just what is scrolled into view, so the scroll comes first and
        // the pump gives it time to settle before either picture is taken.
        scroll->ensureWidgetVisible(view, 0, 0);
        pump(260);
        saveScreenshot(view, name);
        saveScreenshot(&root, name + QStringLiteral("_screen"));
    }
};

} // namespace

// Checks the place in two lists, the loaded modules and the plain ids, so a module has to stand at
// the same index in both. The ASSERT stops at a module that cannot be found, before its pointer
// goes into the catalogue check.
TEST(PracticeModuleList, EachLandedModuleStandsAtItsPlaceAndPassesTheCheck) {
    const QStringList ids = praktykaModuleIds();
    for (const ModuleCase &c : moduleCases()) {
        const MasterclassModule *module = practiceModule(c.id);
        ASSERT_TRUE(module) << c.id << " is not listed or could not be read";
        EXPECT_EQ(getAllPraktykaModules().indexOf(module), c.position - 1) << c.id;
        EXPECT_EQ(ids.indexOf(c.id), c.position - 1) << c.id;
        // Each module is checked alone, as a list of one, so the problems reported belong to it.
        // An empty list means it passed; otherwise the problems are joined one to a line in the
        // failure message.
        const QStringList problems = checkCatalogue({module}, catalogueRows(), contentFacts());
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
}

// Compares what the opened screen shows with the catalogue record, for each lesson in Polish and
// then in English. The language is set before any lesson is opened, so each screen is built in the
// language under test.
TEST_F(PracticeModules, EveryLessonOpensWithItsHeadingInBothLanguages) {
    for (const bool english : {false, true}) {
        setEnglish(english);
        for (const ModuleCase &c : moduleCases()) {
            const MasterclassModule *module = practiceModule(c.id);
            ASSERT_TRUE(module) << c.id;
            for (const MasterclassLesson &record : module->lessons) {
                Lesson *lesson = open(record.id);
                ASSERT_TRUE(lesson);
                const QList<LessonMarkupView *> views = lesson->findChildren<LessonMarkupView *>();
                // Counted through findChildren because findChild would return the first view and
                // hide a second one.
                ASSERT_EQ(views.size(), 1) << record.id.toStdString();
                const LessonMaterial &m = record.materials.first();
                const QList<Block> blocks = views.first()->blocks();
                // Parsing the record's text again gives the expected blocks, so a view that showed
                // the other language or dropped a line would differ here.
                EXPECT_EQ(blocks, lesson_markup::parse(english ? m.contentEn : m.content)) << m.id.toStdString();
                ASSERT_FALSE(blocks.isEmpty());
                const QString title = english ? record.titleEn : record.title;
                EXPECT_EQ(blocks.first().kind, LineKind::heading2) << m.id.toStdString();
                // The lookup key is the lesson id, with "/en" added for English, and the fallback
                // is the title in that language with "?". For pr22_l139 both keys are listed, so
                // neither heading is derived from the title.
                EXPECT_EQ(blocks.first().text,
                          c.openings.value(english ? record.id + QStringLiteral("/en") : record.id, title + u'?'))
                    << m.id.toStdString();
                // The summary has to be the last level-two heading. A further section placed after
                // it would become last() and fail the comparison.
                EXPECT_EQ(blocksOfKind(blocks, LineKind::heading2).last().text,
                          english ? QStringLiteral("Remember") : QStringLiteral("Zapamiętaj"));
                // Only the category's one subtitled lesson shows a line under the content heading.
                auto *subtitle = lesson->findChild<QLabel *>("section_subtitle");
                if (record.subtitle) {
                    ASSERT_TRUE(subtitle) << record.id.toStdString();
                    // Both subtitle fields are dereferenced on the strength of the Polish one
                    // being set, so a lesson with a subtitle has to carry it in both languages.
                    EXPECT_EQ(subtitle->text(), english ? *record.subtitleEn : *record.subtitle);
                    saveScreenshot(&root,
                                   QStringLiteral("practice_%1_subtitle_%2").arg(record.id, english ? "en" : "pl"));
                } else {
                    EXPECT_FALSE(subtitle) << record.id.toStdString();
                }
                saveScreenshot(views.first(), QStringLiteral("practice_%1_%2").arg(m.id, english ? "en" : "pl"));
                close();
            }
        }
    }
}

// Reads the table back from the blocks of the opened view. The separator line of the markup must
// leave no block, which shows in the count: pr22_l138 has 4 rows, so exactly 5 table lines are
// expected with the header.
TEST_F(PracticeModules, TheTablesShowTheirHeaderAndRowsWithoutTheSeparator) {
    const struct {
        const char *lesson;
        QStringList header;
        QStringList headerEn;
        // Data rows without the header, the same number in both languages.
        int rows;
    } cases[] = {
        {"pr22_l137", {"Typ brokera", "Źródło ceny"}, {"Broker type", "Price source"}, 2},
        {"pr22_l138", {"Czynnik", "Wpływ"}, {"Factor", "Impact"}, 4},
        {"pr23_l143", {"Typ", "Czas trwania pozycji"}, {"Type", "Position duration"}, 4},
        {"pr25_l156", {"Pozycja", "Ryzyko na 10 pipsów"}, {"Position", "Risk at 10 pips"}, 3},
    };
    for (const auto &c : cases) {
        // A lesson that is not in the catalogue is passed over here, while the list test above
        // reports a module that cannot be found.
        if (!lessonOf(c.lesson))
            continue;
        for (const bool english : {false, true}) {
            setEnglish(english);
            Lesson *lesson = open(c.lesson);
            ASSERT_TRUE(lesson);
            const QList<Block> table =
                blocksOfKind(lesson->findChild<LessonMarkupView *>()->blocks(), LineKind::tableLine);
            ASSERT_EQ(table.size(), c.rows + 1) << c.lesson;
            EXPECT_TRUE(table.first().header);
            // The first line carries the header flag and no later line may, so a data row styled
            // as a header fails here.
            EXPECT_TRUE(std::none_of(table.begin() + 1, table.end(), [](const Block &b) { return b.header; }));
            EXPECT_EQ(table.first().cells, english ? c.headerEn : c.header) << c.lesson;
            shootMaterial(lesson, QStringLiteral("practice_%1_table_%2").arg(c.lesson, english ? "en" : "pl"));
            close();
        }
    }
}

// Searches the source text of the material and not the parsed blocks. The quotation marks are part
// of each literal, so a label that lost its quotes or was translated in either text fails.
TEST(PracticeModuleTexts, PlatformLabelsAndSayingsStayInEnglishInBothTexts) {
    const struct {
        const char *lesson;
        QStringList literals;
    } cases[] = {
        {"pr22_l141", {"\"Properties\"", "\"Show Ask line\""}},
        {"pr23_l145", {"\"Let your profits run\""}},
    };
    for (const auto &c : cases) {
        const MasterclassLesson *lesson = lessonOf(c.lesson);
        if (!lesson)
            continue;
        const LessonMaterial &m = lesson->materials.first();
        for (const QString &literal : c.literals) {
            EXPECT_TRUE(m.content.contains(literal)) << c.lesson << " " << literal.toStdString();
            EXPECT_TRUE(m.contentEn.contains(literal)) << c.lesson << " " << literal.toStdString();
        }
    }
}

TEST(PracticeModuleQuizzes, TheWidgetScoresEveryQuizAsItsIndexesSay) {
    // Through the quiz widget: the second option every time gives the scores the module's
    // description states; five right answers pass at 83, four fail at 67.
    for (const ModuleCase &c : moduleCases()) {
        const MasterclassModule *module = practiceModule(c.id);
        ASSERT_TRUE(module) << c.id;
        ASSERT_EQ(module->lessons.size(), c.secondOptionScores.size()) << c.id;
        for (int i = 0; i < module->lessons.size(); ++i) {
            const LessonQuiz &quiz = module->lessons.at(i).quiz;
            // Plays one quiz from start to end on a fresh widget and returns its score and pass
            // flag. The pick function receives the question and its index and returns the option
            // to choose, so the same run serves both the fixed choice and the counted right
            // answers.
            const auto run = [&](const std::function<int(const QuizQuestion &, int)> &pick) {
                // Stays empty until the widget reports its result. It is declared before the
                // widget, whose callback writes to it by reference, so it is destroyed after the
                // widget.
                std::optional<std::pair<int, bool>> result;
                MasterclassQuizWidget widget(
                    quiz, OrvantaTheme::sectionPractice,
                    [&](int score, bool passed) {
                        result = {score, passed};
                    },
                    [] {});
                for (int k = 0; k < quiz.questions.size(); ++k) {
                    // The order matters: an option is selected, then confirmed, then left behind.
                    // Moving on from the last question is what ends the quiz.
                    widget.selectOption(pick(quiz.questions.at(k), k));
                    widget._confirmAnswer();
                    widget._nextQuestion();
                }
                // EXPECT and not ASSERT, because a fatal assertion cannot be used in a lambda that
                // returns a value. If no result arrives, the score of -1 returned below matches no
                // expected score.
                EXPECT_TRUE(waitUntil([&] { return result.has_value(); })) << quiz.id.toStdString();
                return result.value_or(std::pair{-1, false});
            };
            // Options are counted from zero, so 1 is the second one.
            const auto second = run([](const QuizQuestion &, int) { return 1; });
            EXPECT_EQ(second.first, c.secondOptionScores.at(i)) << quiz.id.toStdString();
            // The pass mark is 70: a listed 83 must come with passed set, a listed 67 or 33
            // without it.
            EXPECT_EQ(second.second, c.secondOptionScores.at(i) >= 70) << quiz.id.toStdString();
            for (const int right : {5, 4}) {
                const auto scored = run([&](const QuizQuestion &q, int k) {
                    const int index = q.correctAnswerIndex;
                    // Questions before the count are answered correctly and the rest take the
                    // option after the right one. The remainder wraps round: with four options and
                    // the right one at index 3, the wrong pick is index 0. With right at 5,
                    // questions 0 to 4 are right and question 5 is wrong.
                    return k < right ? index : (index + 1) % int(q.answers.size());
                });
                EXPECT_EQ(scored, (std::pair{right == 5 ? 83 : 67, right == 5})) << quiz.id.toStdString();
            }
        }
    }
}

// Compares whole code point sequences, because an icon with U+FE0F after it and the bare symbol
// are different strings that can look alike in an editor. The selector asks for the emoji form of
// a symbol that also has a text form.
TEST(PracticeModuleTexts, TheIconsKeepTheirVariationSelectors) {
    const struct {
        const char *module;
        QList<char32_t> codePoints;
    } cases[] = {
        {"praktyka_m22", {0x1F4C8}},
        {"praktyka_m23", {0x23F1, 0xFE0F}},
        {"praktyka_m24", {0x1F3AE}},
        {"praktyka_m25", {0x26A0, 0xFE0F}},
    };
    for (const auto &c : cases) {
        const MasterclassModule *module = practiceModule(c.module);
        if (!module)
            continue;
        QList<char32_t> actual;
        // Icons such as U+1F4C8 take two UTF-16 units in a QString. toUcs4 joins them into one
        // code point, so the list can be compared with the table directly.
        for (const uint u : module->iconEmoji.toUcs4())
            actual.append(char32_t(u));
        EXPECT_EQ(actual, c.codePoints) << c.module;
    }
}

TEST(PracticeModuleTexts, SubHeadingsStandOneBlankLineBelowAHeadingAndTwoBelowText) {
    // The modules on demo accounts and technical mistakes space their "### " lines by what stands above.
    for (const char *id : {"praktyka_m24", "praktyka_m25"}) {
        const MasterclassModule *module = practiceModule(id);
        if (!module)
            continue;
        for (const MasterclassLesson &lesson : module->lessons) {
            const LessonMaterial &m = lesson.materials.first();
            for (const QString &text : {m.content, m.contentEn}) {
                const QStringList lines = text.split(u'\n');
                for (int n = 0; n < lines.size(); ++n) {
                    if (!lines.at(n).startsWith(QLatin1String("### ")))
                        continue;
                    int blanks = 0;
                    // Counts upwards from the sub-heading while lines are empty after trimming,
                    // and stops at the top of the text. With the sub-heading at index 4, blanks at
                    // 3 and 2 and text at 1, it ends with 2 blanks and index 1 as the line above.
                    while (n - blanks - 1 >= 0 && lesson_markup::trimmed(lines.at(n - blanks - 1)).isEmpty())
                        ++blanks;
                    // Fails for a sub-heading with nothing but blank lines above it, and keeps the
                    // next line from reading index -1.
                    ASSERT_GE(n - blanks - 1, 0) << m.id.toStdString();
                    // A heading of any level counts, since each begins with "#".
                    const bool belowHeading = lines.at(n - blanks - 1).startsWith(u'#');
                    EXPECT_EQ(blanks, belowHeading ? 1 : 2) << m.id.toStdString() << " line " << n + 1;
                }
            }
        }
    }
}

// Collects the level-three headings that begin with a quotation mark and compares the whole list,
// so a missing, translated, reordered or extra message fails. Sub-headings without a quotation
// mark are left out of the comparison.
TEST_F(PracticeModules, ThePlatformMessagesAreWholeSubHeadingsInEnglishInBothLanguages) {
    if (!lessonOf("pr25_l160"))
        GTEST_SKIP() << "module 25 has not landed";
    const QStringList messages{"\"Invalid S/L or T/P\"", "\"Not enough money\"", "\"Market closed\"", "\"Off quotes\"",
                               "\"Trade context busy\""};
    for (const bool english : {false, true}) {
        setEnglish(english);
        Lesson *lesson = open("pr25_l160");
        ASSERT_TRUE(lesson);
        const QList<Block> blocks = lesson->findChild<LessonMarkupView *>()->blocks();
        QStringList quoted;
        for (const Block &b : blocksOfKind(blocks, LineKind::heading3))
            if (b.text.startsWith(u'"'))
                quoted.append(b.text);
        EXPECT_EQ(quoted, messages);
        shootMaterial(lesson, QStringLiteral("practice_pr25_l160_messages_%1").arg(english ? "en" : "pl"));
        close();
    }
}

TEST(PracticeModuleTexts, TheTypingErrorLineStartsWithAWordAndNamesTheThreeSizes) {
    // A line that began with "0.01" would render as item 0; the sizes follow a word instead.
    const MasterclassLesson *lesson = lessonOf("pr25_l156");
    if (!lesson)
        GTEST_SKIP() << "module 25 has not landed";
    const LessonMaterial &m = lesson->materials.first();
    for (const QString &text : {m.content, m.contentEn}) {
        const QList<Block> blocks = lesson_markup::parse(text);
        // Finds the first numbered sub-heading, then the first block after it that is not blank.
        // That block is the line under test, however many blank lines separate the two.
        const auto heading = std::find_if(blocks.begin(), blocks.end(), [](const Block &b) {
            return b.kind == LineKind::heading3 && b.text.startsWith(QLatin1String("1. "));
        });
        ASSERT_NE(heading, blocks.end());
        const auto line =
            std::find_if(heading + 1, blocks.end(), [](const Block &b) { return b.kind != LineKind::blank; });
        ASSERT_NE(line, blocks.end());
        EXPECT_EQ(line->kind, LineKind::paragraph) << line->text.toStdString();
        EXPECT_TRUE(line->text.at(0).isLetter()) << line->text.toStdString();
        EXPECT_TRUE(line->text.contains(QLatin1String("0.01, 0.1"))) << line->text.toStdString();
        // Looks through the whole lesson and not just the one line, so no other line that begins
        // with a decimal size may turn into item 0 either.
        for (const Block &b : blocksOfKind(blocks, LineKind::numberedItem))
            EXPECT_NE(b.marker, QStringLiteral("0")) << b.text.toStdString();
    }
    // The first lesson's heading stands as written, beside the English "Rushing".
    const LessonMaterial &first = lessonOf("pr25_l155")->materials.first();
    // The line breaks on both sides belong to the search, so the heading must fill its line
    // exactly, with no text after it.
    EXPECT_TRUE(first.content.contains(QStringLiteral("\n### 2. Pospiesz się\n")));
    EXPECT_TRUE(first.contentEn.contains(QStringLiteral("\n### 2. Rushing\n")));
}
