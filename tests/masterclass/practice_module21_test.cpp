// The practice category's first module as a member meets it: the category's banner and card on the
// landing, every lesson in both languages with its title asked as the opening question and no
// subtitle line, the quiz graded at five and four of six and a pass leading on by order, the table
// lesson, every lesson filed under its module. Then the lesson format's rules of the catalogue
// check on this module's data.

#include "lesson_catalogue_check.h"
#include "masterclass_screen_host.h"

#include "features/masterclass/data/masterclass_praktyka_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/services/masterclass_progress_service.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "screens/trading_masterclass_screen.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <QLabel>
#include <QScrollArea>

#include <algorithm>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

using namespace masterclass_testing;
using Lesson = MasterclassLessonScreen;
using Service = MasterclassProgressService;
using lesson_markup::Block;
using lesson_markup::LineKind;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

// Looks the module up by id and gives nullptr if it is not in the list. The result is the shared
// module itself, so a test that wants to spoil something first takes a copy by value.
const MasterclassModule *module21() {
    const QList<const MasterclassModule *> &modules = getAllPraktykaModules();
    const auto found = std::find_if(modules.begin(), modules.end(),
                                    [](const MasterclassModule *m) { return m->id == QLatin1String("praktyka_m21"); });
    return found == modules.end() ? nullptr : *found;
}

// The id must be in the table, since the search result is dereferenced as it is. The reference
// leads into the shared rows; tests that need a different row copy it into a local `CatalogueRow`
// and change that.
const CatalogueRow &rowOf(const QString &id) {
    const QList<CatalogueRow> &rows = catalogueRows();
    return *std::find_if(rows.begin(), rows.end(), [&](const CatalogueRow &r) { return r.id == id; });
}

// Same contract as `rowOf`, keyed by the `module` field: the id must exist, and changes belong on
// a copy.
const ContentFacts &factsOf(const QString &id) {
    const QList<ContentFacts> &facts = contentFacts();
    return *std::find_if(facts.begin(), facts.end(), [&](const ContentFacts &f) { return f.module == id; });
}

class PracticeModule21 : public MasterclassScreenHost {
protected:
    void SetUp() override {
        MasterclassScreenHost::SetUp();
        // Stops the test before its body if the module is missing, so `open` and the bodies can
        // dereference `module21()` freely.
        ASSERT_TRUE(module21()) << "praktyka_m21 is not listed or could not be read";
    }
    // `index` is the position in the module's lesson list, counted from 0, not the number in the
    // lesson's id: 3 opens pr21_l133. Pair it with `close`, or the screen stays on the navigator
    // under the next one.
    Lesson *open(int index) {
        return pushLesson(*module21(), module21()->lessons.at(index), OrvantaTheme::sectionPractice);
    }
    void close() {
        navigator->pop();
        pump();
    }
    // The material card scrolled into view, as a picture of the card and of the window.
    void shootMaterial(Lesson *lesson, const QString &name) {
        // An ASSERT in this helper returns from the helper alone. The calling test is marked as
        // failed but goes on to its own `close`.
        auto *view = lesson->findChild<LessonMarkupView *>();
        ASSERT_TRUE(view);
        auto *scroll = lesson->findChild<QScrollArea *>("lesson_content_tab");
        ASSERT_TRUE(scroll);
        scroll->ensureWidgetVisible(view, 0, 0);
        pump(260);
        saveScreenshot(view, name);
        saveScreenshot(&root, name + QStringLiteral("_screen"));
    }
};

} // namespace

TEST_F(PracticeModule21, TheLandingShowsThePracticeBannerWithTheModuleCard) {
    signIn();
    const struct {
        bool english;
        const char *title;
    } cases[] = {{false, "Praktyka i Realia"}, {true, "Practice and Reality"}};
    for (const auto &c : cases) {
        // Set before the landing is pushed, so a fresh landing is built for each language instead
        // of an open one being switched.
        setEnglish(c.english);
        navigator->push(new TradingMasterclassScreen);
        auto *landing = top<TradingMasterclassScreen>();
        ASSERT_TRUE(waitUntil([&] { return !landing->isLoading(); }));
        pump();
        QWidget *banner = landing->findChild<QWidget *>("section_praktyka");
        ASSERT_TRUE(banner);
        EXPECT_EQ(banner->findChild<QLabel *>("section_title")->text(), QString::fromUtf8(c.title));
        int lessons = 0;
        for (const MasterclassModule *module : getAllPraktykaModules())
            lessons += int(module->lessons.size());
        // The space after the number matters: without it a total of 6 would also match a label
        // that starts with "63".
        EXPECT_TRUE(banner->findChild<QLabel *>("section_lessons")->text().startsWith(QString::number(lessons) + u' '));
        QWidget *card = landing->findChild<QWidget *>("module_card_praktyka_m21");
        ASSERT_TRUE(card);
        auto *scroll = landing->findChild<QScrollArea *>("landing_list");
        ASSERT_TRUE(scroll);
        // The vertical margin of 120 keeps some of the surroundings of the card in the picture,
        // not just the card at the very edge.
        scroll->ensureWidgetVisible(card, 0, 120);
        pump(260);
        saveScreenshot(&root, QStringLiteral("practice_landing_") + (c.english ? "en" : "pl"));
        close();
    }
}

TEST_F(PracticeModule21, EveryLessonAsksItsTitleAndShowsNoSubtitleInBothLanguages) {
    for (const bool english : {false, true}) {
        setEnglish(english);
        for (int i = 0; i < module21()->lessons.size(); ++i) {
            const MasterclassLesson &record = module21()->lessons.at(i);
            Lesson *lesson = open(i);
            const QList<LessonMarkupView *> views = lesson->findChildren<LessonMarkupView *>();
            // Fatal, because the lines below take `views.first()`.
            ASSERT_EQ(views.size(), 1) << record.id.toStdString();
            const QList<Block> blocks = views.first()->blocks();
            const LessonMaterial &m = record.materials.first();
            EXPECT_EQ(blocks, lesson_markup::parse(english ? m.contentEn : m.content)) << m.id.toStdString();
            ASSERT_FALSE(blocks.isEmpty());
            EXPECT_EQ(blocks.first().kind, LineKind::heading2);
            // The record's title carries no question mark of its own; the material's first heading
            // must be that title plus "?". Changing a title therefore means changing the first
            // heading of the text in the same language.
            EXPECT_EQ(blocks.first().text, (english ? record.titleEn : record.title) + u'?') << m.id.toStdString();
            EXPECT_FALSE(lesson->findChild<QLabel *>("section_subtitle")) << record.id.toStdString();
            if (i == 0)
                saveScreenshot(&root, QStringLiteral("practice_pr21_l130_top_") + (english ? "en" : "pl"));
            saveScreenshot(views.first(), QStringLiteral("practice_%1_%2").arg(m.id, english ? "en" : "pl"));
            close();
        }
    }
    // The Polish quotations open low and close straight, as the titles are written.
    QStringList quoted;
    // Collects ids in list order, so the comparison below fixes both which titles are quotations
    // and their sequence. U+201E is the low opening quote; a title that closes with a curly quote
    // would drop out of the list.
    for (const MasterclassLesson &lesson : module21()->lessons)
        if (lesson.title.contains(QChar(0x201E)) && lesson.title.endsWith(u'"'))
            quoted.append(lesson.id);
    EXPECT_EQ(quoted, (QStringList{"pr21_l130", "pr21_l131", "pr21_l134", "pr21_l136"}));
}

TEST_F(PracticeModule21, AQuizPassesAtFiveOfSixAndFailsAtFour) {
    // This loop just takes pictures of the unanswered quiz in both languages. The grading below
    // runs in Polish alone.
    for (const bool english : {false, true}) {
        setEnglish(english);
        Lesson *lesson = open(0);
        lesson->showSection(QStringLiteral("quiz"));
        pump(300);
        saveScreenshot(&root, QStringLiteral("practice_pr21_l130_quiz_") + (english ? "en" : "pl"));
        close();
    }
    setEnglish(false);
    // Scores are whole percentages, rounded: 4 of 6 is 66.7 and becomes 67, 5 of 6 is 83.3 and
    // becomes 83. For each lesson the failing case stands before the passing one, because it
    // expects `isCompleted()` to be false. Lesson 6 is the last of the seven.
    const struct {
        int lesson;
        int correct;
        bool passed;
        int score;
    } cases[] = {{0, 4, false, 67}, {0, 5, true, 83}, {6, 4, false, 67}, {6, 5, true, 83}};
    for (const auto &c : cases) {
        const MasterclassLesson &record = module21()->lessons.at(c.lesson);
        Lesson *lesson = open(c.lesson);
        lesson->showSection(QStringLiteral("quiz"));
        pump(50);
        runQuiz(lesson, c.correct);
        ASSERT_TRUE(waitUntil([&] { return lesson->quizPassed() == c.passed && lesson->isCompleted() == c.passed; }))
            << record.id.toStdString() << " at " << c.correct;
        // Asks the progress service rather than the screen, so the score is checked where it was
        // recorded and not just where it is shown.
        const auto progress = runTask(Service::getLessonProgress(QStringLiteral("praktyka_m21"), record.id));
        ASSERT_TRUE(progress && progress->quizScore);
        EXPECT_EQ(*progress->quizScore, c.score);
        if (c.passed) {
            // A pass leads on by `order`: to the second lesson, and from the last one nowhere.
            const auto next = Lesson::nextLessonIndex(*module21(), record);
            // The index is wrapped in `std::optional<int>` because the two arms of the conditional
            // need a common type; `std::nullopt` and a plain int have none.
            EXPECT_EQ(next, c.lesson == 6 ? std::nullopt : std::optional<int>(c.lesson + 1));
            if (next) {
                lesson->_goToNextLesson();
                // Waits for the screen on top to show the next lesson's id. `top` is tested for
                // null inside the condition, as it is asked repeatedly while the screens change,
                // and from here on the code uses `top<Lesson>()` in place of the earlier `lesson`
                // pointer.
                ASSERT_TRUE(waitUntil([&] {
                    auto *shown = top<Lesson>();
                    return shown && shown->lesson().id == module21()->lessons.at(*next).id;
                }));
                // Checks the way back as well: the lesson reached must name the one just left as
                // its predecessor.
                EXPECT_EQ(Lesson::previousLessonIndex(*module21(), top<Lesson>()->lesson()), c.lesson);
            }
        }
        if (c.lesson == 6 && !c.passed) {
            pump(800); // the result view fades in
            saveScreenshot(&root, "practice_final_quiz_failed_at_four");
        }
        close();
    }
}

TEST_F(PracticeModule21, TheRejectedOrderTableShowsItsHeaderAndFourRowsInBothLanguages) {
    for (const bool english : {false, true}) {
        setEnglish(english);
        Lesson *lesson = open(3);
        // Guards the bare index above: if lessons are reordered, the test stops here instead of
        // examining another lesson's blocks.
        ASSERT_EQ(lesson->lesson().id, "pr21_l133");
        const QList<Block> blocks = lesson->findChild<LessonMarkupView *>()->blocks();
        QList<Block> table;
        std::copy_if(blocks.begin(), blocks.end(), std::back_inserter(table),
                     [](const Block &b) { return b.kind == LineKind::tableLine; });
        // One header and four rows. The size is fatal because the checks below take the first
        // element and iterate from the second.
        ASSERT_EQ(table.size(), 5) << "the separator row is never shown";
        EXPECT_TRUE(table.first().header);
        EXPECT_TRUE(std::none_of(table.begin() + 1, table.end(), [](const Block &b) { return b.header; }));
        EXPECT_EQ(table.first().cells,
                  (english ? QStringList{"Problem", "Solution"} : QStringList{"Problem", "Rozwiązanie"}));
        shootMaterial(lesson, QStringLiteral("practice_pr21_l133_") + (english ? "en" : "pl"));
        close();
    }
}

TEST(PracticeCategory, ListsItsLandedModulesOnceAndFilesEveryLessonUnderItsModule) {
    const QList<const MasterclassModule *> &first = getAllPraktykaModules();
    // Compares addresses, not contents: repeated calls must hand out one and the same list, and it
    // must be the category's own. A copy with equal modules would fail.
    EXPECT_EQ(&first, &getAllPraktykaModules());
    EXPECT_EQ(&first, &praktykaCategory().modules);
    QStringList ids;
    for (const MasterclassModule *module : first) {
        ids.append(module->id);
        // The module id is derived from the lesson id alone, so "pr21_l130" has to lead to
        // "praktyka_m21". A lesson whose prefix does not fit its module would be filed elsewhere.
        for (const MasterclassLesson &lesson : module->lessons)
            EXPECT_EQ(Service::_extractModuleId(lesson.id), module->id) << lesson.id.toStdString();
    }
    // List equality includes order and repeats, so a module listed twice or out of sequence fails
    // here.
    EXPECT_EQ(ids, praktykaModuleIds());
    EXPECT_EQ(ids.first(), "praktyka_m21");
}

TEST(PracticeCategoryCheck, TheLessonFormatRulesCatchEachFaultOnItsOwn) {
    // Each change alone spoils an otherwise sound copy of module 21 and must raise its problem.
    const struct {
        const char *where; // "<id> / <field>"
        const char *problem;
        // `std::function` gives the lambdas, each of a different type, one common type for the
        // array. Most edits replace a passage quoted from the lesson. If that passage is reworded,
        // the replace finds nothing, the copy stays sound and the case fails, so the quoted text
        // has to be kept in step with the module.
        std::function<void(MasterclassModule &)> spoil;
    } cases[] = {
        {"pr21_l130_m1 / content", "opens with",
         [](MasterclassModule &m) {
             // Takes the question mark off the opening heading, which then no longer equals the
             // title plus "?".
             m.lessons[0].materials[0].content.replace("otwarty\"?", "otwarty\"");
         }},
        {"pr21_l130_m1 / contentEn", "2 lines before the first section, one lead-in expected",
         [](MasterclassModule &m) {
             m.lessons[0].materials[0].contentEn.replace("\n\n\n## Definition", "\nA second line.\n\n\n## Definition");
         }},
        {"pr21_l131_m1 / content", "a \"## \" section not two blank lines below the one before",
         [](MasterclassModule &m) {
             // Three line breaks make two blank lines; two make one. The heading itself stays the
             // same, so the spacing is the sole fault.
             m.lessons[1].materials[0].content.replace("\n\n\n## Kiedy Forex", "\n\n## Kiedy Forex");
         }},
        {"pr21_l132_m1 / content", "\"Zapamiętaj\" holds 2 lines, one expected",
         [](MasterclassModule &m) {
             // Text added at the end falls into the last section, so "Zapamiętaj" now holds its
             // own line and this one.
             m.lessons[2].materials[0].content += "\n\nI jeszcze jedno zdanie.";
         }},
        {"pr21_l132_m1 / contentEn", "the last section is \"Recommendation for beginners\", not \"Remember\"",
         [](MasterclassModule &m) {
             // Cuts from the blank lines before "## Remember" to the end, which leaves the section
             // ahead of it as the last.
             QString &text = m.lessons[2].materials[0].contentEn;
             text.truncate(text.indexOf("\n\n\n## Remember"));
         }},
        {"pr21_l133_m1 / content", ": a rule",
         [](MasterclassModule &m) {
             // Rules are a fault in this module's layout, while the flawed-model layout further
             // down requires them. The expected problem starts with a colon so that "a rule" must
             // follow directly after the field name.
             m.lessons[3].materials[0].content.replace("## Co zrobić?", "---\n\n## Co zrobić?");
         }},
        {"pr21_l134_m1 / content", "a fence outside the fenced drawings",
         [](MasterclassModule &m) {
             m.lessons[4].materials[0].content.replace("### 5. Święta", "```\n### 5. Święta\n```");
         }},
        {"pr21_l135_m1 / content", "a level-1 or level-4 heading",
         [](MasterclassModule &m) {
             // This also displaces the opening question, so other problems may be reported beside
             // the expected one. The search below accepts that.
             m.lessons[5].materials[0].content.prepend("# Pozycje\n\n");
         }},
        {"pr21_l136_m1 / contentEn", "the application's name where Take Profit belongs",
         [](MasterclassModule &m) {
             m.lessons[6].materials[0].contentEn.replace("### Take Profit with a gap", "### Orvanta with a gap");
         }},
        {"pr21_l133_q1 / answers", "a filler question where none belongs",
         [](MasterclassModule &m) {
             // The options have the filler form, but the module's facts do not list this question
             // as a filler one; the form by itself is what gets reported.
             m.lessons[3].quiz.questions[0].answers = {"Nie wiem", "Nowa cena po ruchu rynku", "Zależy od sytuacji",
                                                       "Żadna z powyższych"};
         }},
        {"pr21_l134_q2 / answersEn", "3 options, 4 expected",
         [](MasterclassModule &m) {
             // Shortens the English list alone. The Polish one keeps its four options, and the
             // problem must name `answersEn`.
             m.lessons[4].quiz.questions[1].answersEn.removeLast();
         }},
        {"pr21_l135 / durationMinutes", "7 outside 4 to 6",
         [](MasterclassModule &m) {
             m.lessons[5].durationMinutes = 7;
         }},
        {"pr21_l131 / subtitle", "set, none expected",
         [](MasterclassModule &m) {
             m.lessons[1].subtitle = QStringLiteral("noc i weekend");
             m.lessons[1].subtitleEn = QStringLiteral("nights and weekends");
         }},
        {"pr21_l136_quiz / title", "\"Module 21 Final Quiz\" expected",
         [](MasterclassModule &m) {
             // Differs from the expected title in letter case only, so the comparison has to be
             // case-sensitive.
             m.lessons[6].quiz.titleEn = QStringLiteral("Module 21 final quiz");
         }},
        {"pr21_l130_q3 / correctAnswerIndex", "1, 2 expected",
         [](MasterclassModule &m) {
             // The third question's answer is held against the index recorded in the facts, 2, and
             // not merely against the range of the options.
             m.lessons[0].quiz.questions[2].correctAnswerIndex = 1;
         }},
    };
    ASSERT_TRUE(module21());
    // The unspoiled module must pass first. Otherwise a problem found below might have been there
    // before the change.
    ASSERT_TRUE(checkCatalogue({module21()}, catalogueRows(), contentFacts()).isEmpty());
    for (const auto &c : cases) {
        // A copy by value: Qt's shared lists detach on the first write, so the spoiling stays in
        // this copy and the next case starts from the sound module.
        MasterclassModule module = *module21();
        c.spoil(module);
        const QStringList problems = checkCatalogue({&module}, catalogueRows(), contentFacts());
        // Problems read "module / id / field: text". The closing colon keeps "content" from also
        // matching "contentEn".
        const QString where = QStringLiteral("praktyka_m21 / ") + QString::fromUtf8(c.where) + u':';
        const bool found = std::any_of(problems.begin(), problems.end(), [&](const QString &p) {
            return p.startsWith(where) && p.contains(QString::fromUtf8(c.problem));
        });
        EXPECT_TRUE(found) << c.where << ": " << c.problem << "\ngave:\n" << problems.join(u'\n').toStdString();
    }
}

namespace {

// Every id of the copy under another module prefix, so that it stands beside the original.
MasterclassModule renamed(MasterclassModule module, const QString &id, const QString &prefix) {
    module.id = id;
    // Replaces the prefix together with its underscore: with "fx21", "pr21_l130_q1" becomes
    // "fx21_l130_q1". The ids of lessons, materials, quizzes and questions all go through it, so
    // that none is shared with the original.
    const auto swap = [&](QString &s) {
        s.replace(QStringLiteral("pr21_"), prefix + u'_');
    };
    for (MasterclassLesson &lesson : module.lessons) {
        swap(lesson.id);
        for (LessonMaterial &m : lesson.materials)
            swap(m.id);
        swap(lesson.quiz.id);
        for (QuizQuestion &q : lesson.quiz.questions)
            swap(q.id);
    }
    return module;
}

// A text in the flawed-model layout: its title, every section closed by a rule, unless `lastRule`
// is false.
QString flawedModelText(const QString &title, bool english, bool lastRule) {
    const Layout &layout = layouts::flawedModel();
    QString text = QStringLiteral("# ") + title + QStringLiteral("\n\n");
    for (qsizetype i = 0; i < layout.headings.size(); ++i) {
        // An English heading may have several accepted variants, and the first is taken. The
        // Polish list has a single form for each section.
        text += QStringLiteral("## ") + (english ? layout.headingsEn.at(i).first() : layout.headings.at(i)) +
                QStringLiteral("\n\n");
        text += english ? QStringLiteral("A paragraph that says what this section teaches, long enough to read.\n")
                        : QStringLiteral("Akapit, który mówi, czego uczy ta sekcja, dość długi, by go przeczytać.\n");
        // The paragraph already ends its line, so this adds a blank line, the rule and another
        // blank line. With seven headings, the first six sections get a rule in any case and
        // `lastRule` decides about the seventh.
        if (i + 1 < layout.headings.size() || lastRule)
            text += QStringLiteral("\n---\n\n");
    }
    return text;
}

} // namespace

TEST(PracticeCategoryCheck, ABrokenFixtureIsReportedWholeAtOnce) {
    // A module out of row order, an option short, the application's name for Take Profit, and a
    // text of an emoji-heading layout whose last section no rule closes.
    ASSERT_TRUE(module21());
    MasterclassModule broken = *module21();
    // Both languages lose their last option, and each list is reported separately, which accounts
    // for two of the five problems.
    broken.lessons[2].quiz.questions[2].answers.removeLast();
    broken.lessons[2].quiz.questions[2].answersEn.removeLast();
    broken.lessons[6].materials[0].contentEn.replace("Take Profit with a gap", "Orvanta with a gap");
    LessonMaterial &m = broken.lessons[1].materials[0];
    // The Polish text leaves out the closing rule and the English one has it, so this material
    // must yield a single problem, under `content`.
    m.content = flawedModelText(broken.lessons[1].title, false, false);
    m.contentEn = flawedModelText(broken.lessons[1].titleEn, true, true);
    // Built from the sound module, not from `broken`, so its position in the list is the one thing
    // that can be reported about it.
    const MasterclassModule earlier = renamed(*module21(), QStringLiteral("praktyka_fx"), QStringLiteral("fx21"));

    CatalogueRow fixtureRow = rowOf("praktyka_m21");
    fixtureRow.id = "praktyka_fx";
    fixtureRow.lessonPrefix = "fx21";
    ContentFacts facts21 = factsOf("praktyka_m21");
    // Assigns the flawed-model layout to this one material. The other materials of the module are
    // still measured by the module's own layout.
    facts21.materialLayouts.insert(m.id, &layouts::flawedModel());
    ContentFacts fixtureFacts = factsOf("praktyka_m21");
    fixtureFacts.module = "praktyka_fx";
    // Indexes are keyed by question id, so each is entered again under its fx21 id. The loop may
    // take its begin and end from separate `factsOf` calls because both return a reference to the
    // same entry.
    for (auto it = factsOf("praktyka_m21").correctIndexes.cbegin(); it != factsOf("praktyka_m21").correctIndexes.cend();
         ++it)
        fixtureFacts.correctIndexes.insert(QString(it.key()).replace("pr21_", "fx21_"), it.value());

    const QStringList problems =
        checkCatalogue({&broken, &earlier}, {fixtureRow, rowOf("praktyka_m21")}, {facts21, fixtureFacts});
    // The whole list is compared, so an extra problem, a missing one or another sequence fails.
    // Problems come module by module and, within praktyka_m21, in lesson order.
    EXPECT_EQ(problems, (QStringList{
                            "praktyka_m21 / pr21_l131_m1 / content: no rule closes the last section",
                            "praktyka_m21 / pr21_l132_q3 / answers: 3 options, 4 expected",
                            "praktyka_m21 / pr21_l132_q3 / answersEn: 3 options, 4 expected",
                            "praktyka_m21 / pr21_l136_m1 / contentEn: the application's name where Take Profit belongs",
                            "praktyka_fx / praktyka_fx / order: listed after a module whose row follows its own",
                        }))
        << problems.join(u'\n').toStdString();
}

TEST(PracticeCategoryCheck, TheEmojiHeadingLayoutsKnowTheirHeadingsAndEnglishVariants) {
    // The analysis layouts on a one-lesson stand-in: a sound text passes; each spoiled one is named.
    ASSERT_TRUE(module21());
    const QString title = module21()->lessons.first().title;
    const QString titleEn = module21()->lessons.first().titleEn;
    const QString sound = flawedModelText(title, false, true);
    const QString soundEn = flawedModelText(titleEn, true, true);
    const struct {
        const char *field;
        const char *problem; // empty: none
        // Receives both texts and the facts, because a mismatch can be made from either side: by
        // altering a text, or by altering what is expected of it.
        std::function<void(QString &, QString &, ContentFacts &)> spoil;
    } cases[] = {
        {"", "",
         [](QString &, QString &, ContentFacts &) {
         }},
        {"content", "section 3 is \"⚠ DLACZEGO TO PROWADZI DO PROBLEMÓW\"",
         [](QString &pl, QString &, ContentFacts &) {
             // Drops the invisible variation selector after the warning sign. The two headings can
             // look alike on screen, yet they are compared character by character.
             pl.replace(QString::fromUtf8("⚠️"), QString::fromUtf8("⚠"));
         }},
        {"contentEn", "section 4 is \"✅ HOW THEY SHOULD UNDERSTAND IT\", \"✅ HOW YOU SHOULD UNDERSTAND IT\" expected",
         [](QString &, QString &, ContentFacts &f) {
             // The text stays sound here. The facts now insist on the "YOU" variant, while
             // `flawedModelText` wrote the first one, "THEY".
             f.englishHeadings = {"✅ HOW YOU SHOULD UNDERSTAND IT"};
         }},
        {"content", "opens with",
         [](QString &pl, QString &, ContentFacts &) {
             // "## " contains "# ", so the section headings change along with the title. The case
             // just needs the problem about the opening to be among those reported.
             pl.replace(QStringLiteral("# "), QStringLiteral("# Lekcja: "));
         }},
        {"contentEn", "a rule without blank lines around it",
         [](QString &, QString &en, ContentFacts &) {
             // Removes the blank line between paragraph and rule; "read." is the end of the
             // paragraph that `flawedModelText` writes in English.
             en.replace(QStringLiteral("read.\n\n---"), QStringLiteral("read.\n---"));
         }},
        {"content", "7 sections, 6 expected",
         [](QString &, QString &, ContentFacts &f) {
             // Headings entered for a material id take the place of the layout's. The text still
             // has seven sections, so a list cut to six makes the count wrong.
             QStringList six = layouts::flawedModel().headings.mid(0, 6);
             QStringList sixEn;
             for (qsizetype i = 0; i < 6; ++i)
                 sixEn.append(layouts::flawedModel().headingsEn.at(i).first());
             f.headings.insert("pr21_l130_m1", {six, sixEn});
         }},
    };
    for (const auto &c : cases) {
        MasterclassModule module = *module21();
        module.lessons = {module.lessons.first()};
        // With one lesson left, that lesson is also the last, and the last lesson's quiz must bear
        // the final quiz title. Without this the sound case would report a problem.
        module.lessons[0].quiz.title = QStringLiteral("Quiz końcowy modułu 21");
        module.lessons[0].quiz.titleEn = QStringLiteral("Module 21 Final Quiz");
        QString pl = sound, en = soundEn;
        ContentFacts facts = factsOf("praktyka_m21");
        facts.layout = &layouts::flawedModel();
        c.spoil(pl, en, facts);
        module.lessons[0].materials[0].content = pl;
        module.lessons[0].materials[0].contentEn = en;
        CatalogueRow row = rowOf("praktyka_m21");
        // The row's lesson and minute totals are cut down to the single lesson, so that they do
        // not add problems of their own.
        row.lessons = 1;
        row.minutes = module.lessons[0].durationMinutes;
        const QStringList problems = checkCatalogue({&module}, {row}, {facts});
        if (!*c.problem) {
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
            continue;
        }
        const QString where = QStringLiteral("praktyka_m21 / pr21_l130_m1 / ") + QString::fromUtf8(c.field) + u':';
        const bool found = std::any_of(problems.begin(), problems.end(), [&](const QString &p) {
            return p.startsWith(where) && p.contains(QString::fromUtf8(c.problem));
        });
        EXPECT_TRUE(found) << c.problem << "\ngave:\n" << problems.join(u'\n').toStdString();
    }
}

TEST(PracticeCategoryCheck, FillerAndTrueFalseQuestionsKeepTheirFixedOptions) {
    // A question of module 21 made into each fixed form, sound and spoiled, with the table that lists it.
    ASSERT_TRUE(module21());
    const QString id = QStringLiteral("pr21_l133_q1");
    // The real answer stands at index 1 among three fixed phrases. The third English phrase is a
    // parameter because its wording is checked against the one the facts hold for this question.
    const auto filler = [](QuizQuestion &q, const QString &thirdEn) {
        q.answers = {"Nie wiem", "Nowa cena zaproponowana po ruchu rynku", "Zależy od sytuacji", "Żadna z powyższych"};
        q.answersEn = {"I don't know", "A new price offered after the market moved", thirdEn, "None of the above"};
    };
    // The Polish explanation opens with "Fałsz." in each case, so the English one decides whether
    // the opening is sound.
    const auto trueFalse = [](QuizQuestion &q, const QString &explanationEn) {
        q.answers = {"Prawda", "Fałsz"};
        q.answersEn = {"True", "False"};
        q.explanation = QStringLiteral("Fałsz. Requote to propozycja nowej ceny.");
        q.explanationEn = explanationEn;
    };
    const struct {
        const char *problem; // empty: none
        Family family;
        std::function<void(QuizQuestion &, ContentFacts &)> make;
    } cases[] = {
        {"", Family::practice,
         [&](QuizQuestion &q, ContentFacts &f) {
             filler(q, "It depends on situation");
             f.filler.insert(q.id, "It depends on situation");
         }},
        {"answersEn: not \"I don't know\", the answer, \"It depends on the situation\"", Family::practice,
         [&](QuizQuestion &q, ContentFacts &f) {
             // The text says "on situation" and the table "on the situation". Either wording can
             // be right for a question, as the case above shows, but the two must agree.
             filler(q, "It depends on situation");
             f.filler.insert(q.id, "It depends on the situation");
         }},
        {"", Family::analysis,
         [&](QuizQuestion &q, ContentFacts &f) {
             trueFalse(q, "False. A requote is an offer of a new price.");
             f.trueFalse.insert(q.id);
         }},
        {"explanation: does not open with \"Fałsz.\" / \"False.\"", Family::analysis,
         [&](QuizQuestion &q, ContentFacts &f) {
             trueFalse(q, "A requote is an offer of a new price.");
             f.trueFalse.insert(q.id);
         }},
        {"answers: 2 options, 4 expected", Family::analysis,
         [&](QuizQuestion &q, ContentFacts &) {
             // Leaves the question out of `trueFalse`. Two options are accepted for listed
             // questions; this one is held to the usual four.
             trueFalse(q, "False. A requote is an offer of a new price.");
         }},
    };
    for (const auto &c : cases) {
        MasterclassModule module = *module21();
        ContentFacts facts = factsOf("praktyka_m21");
        QuizQuestion &q = module.lessons[3].quiz.questions[0];
        // The cases are written for this question, so a change in the order of lessons or
        // questions stops the test here.
        ASSERT_EQ(q.id, id);
        c.make(q, facts);
        CatalogueRow row = rowOf("praktyka_m21");
        row.family = c.family;
        QStringList problems;
        // Keeps the problems of this one question. What the check may say about the rest of the
        // module, for instance under the changed family, does not count.
        for (const QString &p : checkCatalogue({&module}, {row}, {facts}))
            if (p.startsWith(QStringLiteral("praktyka_m21 / ") + id))
                problems.append(p);
        if (!*c.problem) {
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
            continue;
        }
        EXPECT_TRUE(std::any_of(problems.begin(), problems.end(),
                                [&](const QString &p) { return p.contains(QString::fromUtf8(c.problem)); }))
            << c.problem << "\ngave:\n"
            << problems.join(u'\n').toStdString();
    }
}

TEST(PracticeCategoryCheck, ThePracticeTotalsAreCheckedOnceAllNineModulesAreListed) {
    // Stand-ins under the nine practice ids: the lesson, minute and index totals are checked with
    // all nine listed and left alone with eight.
    ASSERT_TRUE(module21());
    QList<MasterclassModule> standIns;
    for (const CatalogueRow &row : catalogueRows())
        if (row.family == Family::practice) {
            // The copies are given new module ids but keep module 21's lessons and their ids.
            standIns.append(*module21());
            standIns.last().id = row.id;
        }
    ASSERT_EQ(standIns.size(), 9);
    const auto totalsIn = [&](qsizetype count) {
        QList<const MasterclassModule *> modules;
        for (qsizetype i = 0; i < count; ++i)
            modules.append(&standIns.at(i));
        QStringList totals;
        for (const QString &p : checkCatalogue(modules, catalogueRows(), contentFacts()))
            if (p.startsWith(QLatin1String("catalogue / praktyka / ")))
                totals.append(p);
        return totals;
    };
    // Nine copies of seven lessons make 63 lessons, and six questions a lesson make 378. The
    // indexes add up likewise: module 21 has 4, 33 and 5 answers at index 0, 1 and 2, times nine
    // 36, 297 and 45. The expected side is consistent too: 54 lessons of six questions are 324,
    // and 8 + 291 + 23 + 2 is 324.
    EXPECT_EQ(totalsIn(9), (QStringList{
                               "catalogue / praktyka / totals: 63 lessons, 315 minutes, 63 materials, 378 questions; "
                               "54, 255, 54, 324 expected",
                               "catalogue / praktyka / correctAnswerIndex: at index 0 × 36, 1 × 297, 2 × 45; "
                               "0 × 8, 1 × 291, 2 × 23, 3 × 2 expected",
                           }));
    // With one module short the totals would be wrong as well, so an empty result shows that the
    // comparison was not made at all.
    EXPECT_TRUE(totalsIn(8).isEmpty());
}
