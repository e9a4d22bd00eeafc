// The supplementary modules, which no category lists, over whichever of the five have landed: one
// list of the loader's objects walked between the practice modules and the meta-thinking module,
// their quizzes scored, their true/false items on the quiz and their first lessons on the lesson
// screen. Then the catalogue check's rules for them over a fixture module, and the totals of the
// supplementary modules and of the thirty lesson-format modules over stand-ins.

#include "lesson_catalogue_check.h"
#include "masterclass_screen_host.h"

#include "features/masterclass/data/masterclass_content_loader.h"
#include "features/masterclass/data/masterclass_course.h"
#include "features/masterclass/data/masterclass_meta_myslenie_data.h"
#include "features/masterclass/data/masterclass_podstawy_data.h"
#include "features/masterclass/data/masterclass_praktyka_data.h"
#include "features/masterclass/data/masterclass_premium_analiza_data.h"
#include "features/masterclass/data/masterclass_srodowisko_data.h"
#include "features/masterclass/data/masterclass_uzupelnienia_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "features/masterclass/widgets/masterclass_quiz_widget.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <optional>

#include <gtest/gtest.h>

namespace supplementary_modules_test {

using lesson_markup::Block;
using lesson_markup::LineKind;
using masterclass_testing::CatalogueRow;
using masterclass_testing::ContentFacts;
using masterclass_testing::Family;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

// The five in the list's fixed sequence, with the `order` each keeps.
const struct {
    const char *id;
    int order;
} kFive[] = {{"mod_cfd", 11}, {"mod_broker", 12}, {"mod_awaryjne", 20}, {"mod_losowosc", 24}, {"mod_proces_nauki", 29}};

// Shared by the tests that loop over the list. On an empty list their loops would pass without
// checking anything, so they skip with this message instead.
QString skipReason() {
    return QStringLiteral("none of the five supplementary modules is listed yet");
}

// The opening the module's table gives a material, else the lesson title.
QString openingOf(const QString &moduleId, const QString &materialId, const QString &title, bool english) {
    const QList<ContentFacts> &facts = masterclass_testing::contentFacts();
    // Looks for the facts by module id. A module that has none falls through to the plain lesson
    // title.
    const auto own =
        std::find_if(facts.begin(), facts.end(), [&](const ContentFacts &f) { return f.module == moduleId; });
    if (own == facts.end())
        return title;
    // English openings are kept under the material id with "/en" added, Polish ones under the bare
    // id. For prob_l1_m1 the keys are "prob_l1_m1/en" and "prob_l1_m1". A key that is not in the
    // table gives the title, so only openings that differ from it need an entry.
    return own->openings.value(english ? materialId + QStringLiteral("/en") : materialId, title);
}

// A sound supplementary text in the beginner layout, the same constructs in both languages.
QString beginnerText(const QString &title, bool english) {
    // The raw literal opens with a line break, which ends the title's "# " line. The check tests
    // below edit this text by literal search, on "👉" and "## Simple Real", so each must stay and
    // occur only once here.
    if (english)
        return QStringLiteral("# ") + title + QStringLiteral(R"(

## Introduction for Beginners

When you start out, many things look simpler than they are. This lesson takes one of them calmly, step by step, with no rush.

## Main Explanation

**The key point:** the price moves all the time, and you only decide how much you risk on each trade.

- the first point to remember
  - a point indented under the first
- the second point to remember

1. First the plan.
2. Then the entry.

## Simple Real-Life Analogy

It is like driving in fog: you slow down because you cannot see the road, not because you know what will happen.

## Most Common Beginner Mistake

❌ "One good trade is enough" - it is not, a series of decisions is what counts.

Beginners often judge themselves by one result instead of by the process.

## Key Takeaway

👉 Judge your decisions by the process, not by one result.)");
    // The Polish text is edited the same way, on "## Prosta analogia", on "👉 Oceniaj" and on the
    // quoted sentence after ❌. Rewording any of these breaks the tests that replace them.
    return QStringLiteral("# ") + title + QStringLiteral(R"(

## Wprowadzenie dla laika

Kiedy zaczynasz, wiele rzeczy wygląda na prostsze, niż jest naprawdę. Ta lekcja pokazuje jedną z nich spokojnie i krok po kroku.

## Główne wyjaśnienie

**Najważniejsze:** cena zmienia się stale, a Ty decydujesz tylko o tym, ile ryzykujesz w każdej transakcji.

- pierwszy punkt do zapamiętania
  - punkt wcięty pod pierwszym
- drugi punkt do zapamiętania

1. Najpierw plan.
2. Potem wejście.

## Prosta analogia z życia

To jak jazda samochodem we mgle: zwalniasz, bo nie widzisz drogi, a nie dlatego, że wiesz, co się stanie.

## Najczęstszy błąd początkujących

❌ "Jedna dobra transakcja wystarczy" - to nieprawda, liczy się seria decyzji.

Początkujący często ocenia się po jednym wyniku, a nie po procesie.

## Co zapamiętać

👉 Oceniaj decyzje po procesie, nie po jednym wyniku.)");
}

// A sound lesson of the fixture module: a true/false item first, then five four-option questions.
MasterclassLesson fixtureLesson(int n) {
    // Every id in the lesson grows from this one: lesson 1 gives prob_l1, prob_l1_m1, prob_l1_quiz
    // and prob_l1_q1 to prob_l1_q6. The expected problem messages spell these ids out.
    const QString id = QStringLiteral("prob_l%1").arg(n);
    // The only question with two options. Its id has to be among the trueFalse ids of
    // fixtureFacts, which is where the fixture declares the exception to four options.
    QList<QuizQuestion> questions{QuizQuestion{
        .id = id + QStringLiteral("_q1"),
        .question = QStringLiteral("Jedna zyskowna transakcja dowodzi, że strategia działa."),
        .questionEn = QStringLiteral("One winning trade proves that a strategy works."),
        .answers = {QStringLiteral("Prawda"), QStringLiteral("Fałsz")},
        .answersEn = {QStringLiteral("True"), QStringLiteral("False")},
        .correctAnswerIndex = 1,
        .explanation = QStringLiteral("Jedna transakcja to za mało, by cokolwiek ocenić."),
        .explanationEn = QStringLiteral("A single trade is too little to judge anything."),
    }};
    // Question k sits at list index k - 1, so prob_l1_q3 is questions[2]. The correct index is 1
    // because the check accepts only 1 or 2 in a four-option question.
    for (int k = 2; k <= 6; ++k)
        questions.append(QuizQuestion{
            .id = id + QStringLiteral("_q%1").arg(k),
            .question = QStringLiteral("Co liczy się najbardziej w ocenie numer %1?").arg(k),
            .questionEn = QStringLiteral("What counts most in assessment number %1?").arg(k),
            .answers = {QStringLiteral("Jeden wynik"), QStringLiteral("Seria decyzji"), QStringLiteral("Przypadek"),
                        QStringLiteral("Szczęście")},
            .answersEn = {QStringLiteral("One result"), QStringLiteral("A series of decisions"),
                          QStringLiteral("Chance"), QStringLiteral("Luck")},
            .correctAnswerIndex = 1,
            .explanation = QStringLiteral("Liczy się seria decyzji, nie pojedynczy wynik."),
            .explanationEn = QStringLiteral("A series of decisions counts, not a single result."),
        });
    // The number keeps the titles of the two lessons apart, and the same string becomes the
    // heading of the lesson's text through beginnerText.
    const QString title = QStringLiteral("Jedna transakcja to nie dowód %1").arg(n);
    const QString titleEn = QStringLiteral("One trade is no proof %1").arg(n);
    return MasterclassLesson{
        .id = id,
        .order = n,
        .title = title,
        .titleEn = titleEn,
        .subtitle = QStringLiteral("seria zamiast wyniku"),
        .subtitleEn = QStringLiteral("a series, not one result"),
        .description = QStringLiteral("Dlaczego jedna transakcja niczego nie dowodzi."),
        .descriptionEn = QStringLiteral("Why a single trade proves nothing."),
        .durationMinutes = 5,
        .materials = {LessonMaterial{
            .id = id + QStringLiteral("_m1"),
            .title = QStringLiteral("Jedna transakcja"),
            .titleEn = QStringLiteral("A single trade"),
            .type = LessonMaterialType::text,
            .content = beginnerText(title, false),
            .contentEn = beginnerText(titleEn, true),
        }},
        .quiz =
            LessonQuiz{
                .id = id + QStringLiteral("_quiz"),
                .title = QStringLiteral("Sprawdź wiedzę"),
                .titleEn = QStringLiteral("Test Your Knowledge"),
                .questions = questions,
                .passingScore = 70,
                .required = true,
            },
    };
}

// Returned by value, so each test can damage its own copy. The order 20, the two lessons and their
// 5 + 5 = 10 minutes agree with the numbers in fixtureRows; change one side and the other must
// follow.
MasterclassModule fixtureModule() {
    return MasterclassModule{
        .id = QStringLiteral("mod_probny"),
        .order = 20,
        .title = QStringLiteral("Moduł próbny"),
        .titleEn = QStringLiteral("Trial Module"),
        .description = QStringLiteral("Jedna transakcja niczego nie dowodzi"),
        .descriptionEn = QStringLiteral("A single trade proves nothing"),
        .iconEmoji = QStringLiteral("🎲"),
        .lessons = {fixtureLesson(1), fixtureLesson(2)},
    };
}

const QList<CatalogueRow> &fixtureRows() {
    // Static, because the function hands out a reference that must outlive the call. The
    // supplementary family in this row is what puts the module under the rules these tests
    // exercise.
    static const QList<CatalogueRow> rows{
        {"mod_probny", 20, 2, 10, "prob", 1, {}, Family::supplementary, QStringLiteral("uzupelnienia")}};
    return rows;
}

// A fresh value on each call, so a test can add a fact, as the broken-module test does with
// correctIndexes, without touching the others.
ContentFacts fixtureFacts() {
    return ContentFacts{
        .module = "mod_probny",
        .layout = &masterclass_testing::layouts::beginner(),
        .trueFalse = {"prob_l1_q1", "prob_l2_q1"},
    };
}

// The 1-based number of the line of `text` that is `line`.
int lineOf(const QString &text, const QString &line) {
    // Matches a whole line, not a part of one. A line that is absent gives -1 + 1 = 0, which is no
    // valid line number, so the message built from it cannot match a real one.
    return int(text.split(u'\n').indexOf(line)) + 1;
}

// Adds nothing to the host; it only gives the screen tests here a suite name of their own.
class SupplementaryScreens : public masterclass_testing::MasterclassScreenHost {};

} // namespace supplementary_modules_test

using namespace supplementary_modules_test;

TEST(SupplementaryModules, TheListIsOneObjectOfTheLoadersModulesInIdOrderWithTheirOrdersKept) {
    const QList<const MasterclassModule *> &list = noweModuly();
    // Compares addresses: a second call must hand back the same list object, not an equal one
    // built again.
    EXPECT_EQ(&list, &noweModuly());
    const QStringList &ids = noweModulyIds();
    // Stops the test here because the loop below indexes both lists with the same i.
    ASSERT_EQ(list.size(), ids.size()) << "a listed supplementary module could not be read";
    // Whichever have landed keep the five's sequence and their published orders, never renumbered.
    const auto *next = std::begin(kFive);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const MasterclassModule *module = list.at(i);
        // Pointer equality, so the list must refer to the loader's own module and not to a copy
        // with the same content.
        EXPECT_EQ(module, MasterclassContentLoader::module(ids.at(i))) << ids.at(i).toStdString();
        EXPECT_EQ(module->id, ids.at(i));
        // Searches only from the entry after the last match, so gaps are allowed but a swap or a
        // repeat is not. With mod_broker then mod_losowosc listed, the first match is entry 1 and
        // the search goes on from entry 2 to find entry 3. With mod_broker then mod_cfd, the
        // search from entry 2 never meets mod_cfd.
        const auto *known = std::find_if(next, std::end(kFive), [&](const auto &m) { return module->id == m.id; });
        // Must stop the test, since the next lines dereference the match and step past it.
        ASSERT_NE(known, std::end(kFive)) << module->id.toStdString() << " is not next among the five";
        EXPECT_EQ(module->order, known->order) << module->id.toStdString();
        next = known + 1;
    }
}

TEST(SupplementaryModules, TheCourseWalksThemRightAfterThePracticeModulesAndBeforeMetaThinking) {
    const QList<const MasterclassModule *> course = masterclassCourse();
    const QList<const MasterclassModule *> &list = noweModuly();
    const QList<const MasterclassModule *> &practice = getAllPraktykaModules();
    // last() below needs a non-empty list.
    ASSERT_FALSE(practice.isEmpty());
    // The position right after the last practice module. indexOf gives -1 when that module is not
    // in the course, which makes this 0 and trips the next assertion.
    const qsizetype first = course.indexOf(practice.last()) + 1;
    ASSERT_GT(first, 0);
    // mid() quietly returns fewer entries when the range runs past the end, so the range is
    // checked first.
    ASSERT_LE(first + list.size(), course.size());
    // Compares pointers in order, so the stretch must hold the very modules of the list with
    // nothing in between.
    EXPECT_EQ(course.mid(first, list.size()), list);
    const MasterclassModule *meta = modulMetaMyslenie();
    ASSERT_TRUE(meta);
    // Also holds for an empty list: meta-thinking then follows the last practice module directly.
    EXPECT_EQ(course.indexOf(meta), first + list.size());
    // Walked once each, and listed by no category.
    const QList<const MasterclassModule *> categories =
        getAllPodstawyModules() + getAllSrodowiskoModules() + practice + getAllAnalizaModules();
    for (const MasterclassModule *module : list) {
        EXPECT_EQ(course.count(module), 1) << module->id.toStdString();
        EXPECT_FALSE(categories.contains(module)) << module->id.toStdString();
    }
}

TEST(SupplementaryModules, EveryQuizScoresByItsStoredIndexesAndPassesAtSeventy) {
    if (noweModuly().isEmpty())
        GTEST_SKIP() << skipReason().toStdString();
    // The number of wrong answers, then the expected score and pass flag. The scores assume six
    // questions: one wrong is 5/6 = 83.3, rounded to 83; two wrong is 4/6 = 66.7, rounded to 67
    // and below the 70 needed. A quiz of another length would need other numbers.
    const struct {
        int wrong;
        std::pair<int, bool> result;
    } cases[] = {{0, {100, true}}, {1, {83, true}}, {2, {67, false}}};
    for (const MasterclassModule *module : noweModuly())
        for (const MasterclassLesson &lesson : module->lessons) {
            EXPECT_EQ(lesson.quiz.passingScore, 70) << lesson.quiz.id.toStdString();
            EXPECT_TRUE(lesson.quiz.required) << lesson.quiz.id.toStdString();
            for (const auto &c : cases)
                EXPECT_EQ(masterclass_testing::answerQuiz(lesson.quiz, c.wrong, OrvantaTheme::sectionPractice),
                          c.result)
                    << lesson.quiz.id.toStdString() << " " << c.wrong;
        }
}

TEST(SupplementaryModules, ATrueFalseQuestionShowsItsTwoOptionsOnTheQuizInEachLanguage) {
    // A true/false question by its quiz and its position there. The pointer leads into the
    // loader's module, so nothing is copied.
    struct Item {
        const LessonQuiz *quiz;
        int index;
    };
    // Collected from the data by option count rather than from a list of ids, so a newly listed
    // module is covered without editing this test.
    QList<Item> items;
    for (const MasterclassModule *module : noweModuly())
        for (const MasterclassLesson &lesson : module->lessons)
            for (int k = 0; k < lesson.quiz.questions.size(); ++k)
                if (lesson.quiz.questions.at(k).answers.size() == 2)
                    items.append({&lesson.quiz, k});
    if (items.isEmpty())
        GTEST_SKIP() << "no listed supplementary module has a true/false question yet";
    for (const bool english : {false, true}) {
        const QStringList expected = english ? QStringList{"True", "False"} : QStringList{"Prawda", "Fałsz"};
        for (const Item &item : items) {
            const QString where =
                item.quiz->questions.at(item.index).id + (english ? QStringLiteral(" en") : QStringLiteral(" pl"));
            QWidget host;
            // Set before the quiz is built, so that the child takes the language's locale from its
            // parent from the start.
            host.setLocale(english ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                                   : QLocale(QLocale::Polish, QLocale::Poland));
            host.resize(720, 900);
            // The host is the parent and owns the quiz. It lives on the stack, so each item gets a
            // new quiz that begins at its first question.
            auto *quiz = new MasterclassQuizWidget(*item.quiz, OrvantaTheme::sectionPractice, {}, {}, &host);
            (new QVBoxLayout(&host))->addWidget(quiz);
            host.show();
            // The quiz is walked forward to the item by answering, confirming and moving on once
            // for each earlier question. An item at index 2 takes two rounds, one at index 0 none.
            for (int k = 0; k < item.index; ++k) {
                quiz->selectOption(item.quiz->questions.at(k).correctAnswerIndex);
                quiz->_confirmAnswer();
                quiz->_nextQuestion();
            }
            pump();
            // If the walk stopped short, the options read below would belong to another question,
            // so the test ends here.
            ASSERT_EQ(quiz->currentIndex(), item.index) << where.toStdString();
            QWidget *page = quiz->findChild<QScrollArea *>("quiz_scroll")->widget();
            ASSERT_TRUE(page) << where.toStdString();
            QStringList shown;
            // The pattern is anchored at both ends, so only the option rows themselves match and
            // not widgets whose names merely contain such a name.
            for (QWidget *row : page->findChildren<QWidget *>(QRegularExpression("^quiz_option_\\d+$")))
                shown.append(row->findChild<QLabel *>("option_text")->text());
            EXPECT_EQ(shown, expected) << where.toStdString();
            // Compares addresses to pick out the first item, which gives one screenshot in each
            // language however many items there are.
            if (&item == &items.first())
                saveScreenshot(&host, QStringLiteral("supplementary_true_false_%1").arg(english ? "en" : "pl"));
        }
    }
}

TEST_F(SupplementaryScreens, TheFirstLessonOfEachReadsTitleFirstAndItsPointerLineLastInBothLanguages) {
    if (noweModuly().isEmpty())
        GTEST_SKIP() << skipReason().toStdString();
    for (const bool english : {false, true}) {
        // Done before the lesson is pushed, so that the screen is built in the language under
        // test.
        setEnglish(english);
        for (const MasterclassModule *module : noweModuly()) {
            const MasterclassLesson &record = module->lessons.first();
            const LessonMaterial &m = record.materials.first();
            const std::string where = m.id.toStdString() + (english ? " en" : " pl");
            MasterclassLessonScreen *lesson = pushLesson(*module, record, OrvantaTheme::sectionPractice);
            auto *view = lesson->findChild<LessonMarkupView *>();
            ASSERT_TRUE(view) << where;
            const QList<Block> blocks = view->blocks();
            // The view must show exactly the parsed text of the active language; the checks that
            // follow then look at particular blocks of it.
            EXPECT_EQ(blocks, lesson_markup::parse(english ? m.contentEn : m.content)) << where;
            ASSERT_FALSE(blocks.isEmpty()) << where;
            EXPECT_EQ(blocks.first().kind, LineKind::heading1) << where;
            // The heading is the lesson title unless the module's table gives this material
            // another opening, so a lesson whose text opens differently needs its entry there.
            EXPECT_EQ(blocks.first().text,
                      openingOf(module->id, m.id, english ? record.titleEn : record.title, english))
                << where;
            // Searches from the end and passes over blank blocks, so trailing empty lines in the
            // text do not hide the pointer line.
            const auto last =
                std::find_if(blocks.rbegin(), blocks.rend(), [](const Block &b) { return b.kind != LineKind::blank; });
            EXPECT_EQ(last->kind, LineKind::emojiLine) << where;
            EXPECT_EQ(last->marker, QStringLiteral("👉")) << where;
            saveScreenshot(view, QStringLiteral("supplementary_%1_%2").arg(m.id, english ? "en" : "pl"));
            // Each lesson is popped before the next one is pushed, so screens do not pile up on
            // the navigator. The pump lets the pop take effect.
            navigator->pop();
            pump();
        }
    }
}

TEST(SupplementaryModules, WithAllFiveListedTheCourseWalksFiftyEightModulesInItsGroupOrder) {
    // The counts below hold only for the full set, so a partial list skips rather than fails.
    if (noweModuly().size() < 5)
        GTEST_SKIP() << noweModuly().size() << " of the five supplementary modules are listed";
    const MasterclassModule *meta = modulMetaMyslenie();
    ASSERT_TRUE(meta);
    // The rows stand in walking order, and expected is built by joining them. The counts add up to
    // the course total: 10 + 9 + 9 + 5 + 1 + 24 = 58.
    const struct {
        const char *group;
        QList<const MasterclassModule *> modules;
        qsizetype count;
    } groups[] = {{"fundamentals", getAllPodstawyModules(), 10},
                  {"environment", getAllSrodowiskoModules(), 9},
                  {"practice", getAllPraktykaModules(), 9},
                  {"supplementary", noweModuly(), 5},
                  {"meta", {meta}, 1},
                  {"analysis", getAllAnalizaModules(), 24}};
    QStringList expected;
    for (const auto &g : groups) {
        // Checked by group, so that a missing module is reported under its group's name and not
        // only as a wrong total.
        EXPECT_EQ(g.modules.size(), g.count) << g.group;
        for (const MasterclassModule *module : g.modules)
            expected.append(module->id);
    }
    const QList<const MasterclassModule *> course = masterclassCourse();
    QStringList walked;
    int lessons = 0;
    for (const MasterclassModule *module : course) {
        walked.append(module->id);
        lessons += int(module->lessons.size());
    }
    // Compares ids rather than pointers, so a failure prints which modules are out of place.
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(course.size(), 58);
    EXPECT_EQ(lessons, 349);
}

TEST(SupplementaryCheck, ABrokenSupplementaryModuleIsReportedAtOnceEachProblemNamed) {
    const MasterclassModule sound = fixtureModule();
    // The untouched fixture must raise no problem. Otherwise the exact list expected further down
    // would mix its faults with those planted here.
    const QStringList clean = masterclass_testing::checkCatalogue({&sound}, fixtureRows(), {fixtureFacts()});
    ASSERT_TRUE(clean.isEmpty()) << clean.join(u'\n').toStdString();

    // A copy with value semantics: the changes below leave the sound module as it was.
    MasterclassModule broken = sound;
    MasterclassLesson &first = broken.lessons[0];
    MasterclassLesson &second = broken.lessons[1];
    // The capital first letter is the whole fault.
    first.subtitle = QStringLiteral("Seria zamiast wyniku");
    LessonMaterial &m1 = first.materials[0];
    // Changed in Polish only, so the problem must be named for content and not for contentEn.
    m1.content.replace(QStringLiteral("❌ \"Jedna"), QStringLiteral("✅ \"Jedna"));
    // The section then holds two lines, the added sentence and the 👉 line, where one is expected.
    // Only the English text is touched.
    m1.contentEn.replace(QStringLiteral("👉"), QStringLiteral("That is all for today.\n\n👉"));
    QuizQuestion &threeOptions = first.quiz.questions[2];
    // An option is dropped in both languages, and the correct index 1 still points at an option,
    // so the count is the only fault in this question.
    threeOptions.answers.removeLast();
    threeOptions.answersEn.removeLast();
    first.quiz.questions[3].correctAnswerIndex = 0;
    // Only the English subtitle goes; one language without it is enough for the "missing in a
    // language" problem.
    second.subtitleEn.reset();
    LessonMaterial &m2 = second.materials[0];
    // The trailing blank line closes the table, so the heading it is put in front of still begins
    // a line of its own.
    const QString table = QStringLiteral("| Wynik | Ocena |\n| --- | --- |\n| Zysk | Mało mówi |\n\n");
    const QString tableEn = QStringLiteral("| Result | Verdict |\n| --- | --- |\n| Profit | Says little |\n\n");
    m2.content.replace(QStringLiteral("## Prosta analogia"), table + QStringLiteral("## Prosta analogia"));
    m2.contentEn.replace(QStringLiteral("## Simple Real"), tableEn + QStringLiteral("## Simple Real"));

    // The answer at 0 is the family's fault even where the module's table gives it.
    ContentFacts facts = fixtureFacts();
    facts.correctIndexes = {{"prob_l1_q4", 0}};
    // The result is compared as a whole list, in order: lesson by lesson, and within a lesson
    // subtitle, texts, then questions. An extra, missing or moved message fails the test, so a new
    // rule that the damaged module breaks needs its line here.
    const QStringList problems = masterclass_testing::checkCatalogue({&broken}, fixtureRows(), {facts});
    EXPECT_EQ(problems,
              (QStringList{
                  "mod_probny / prob_l1 / subtitle: \"Seria zamiast wyniku\" does not begin in lower case",
                  "mod_probny / prob_l1_m1 / content: \"Najczęstszy błąd początkujących\" does not open with a ❌ line",
                  "mod_probny / prob_l1_m1 / contentEn: \"Key Takeaway\" holds 2 lines, one 👉 line expected",
                  "mod_probny / prob_l1_q3 / answers: 3 options, 4 expected",
                  "mod_probny / prob_l1_q3 / answersEn: 3 options, 4 expected",
                  "mod_probny / prob_l1_q4 / correctAnswerIndex: 0 in a four-option question, 1 or 2 expected",
                  "mod_probny / prob_l2 / subtitle: missing in a language",
                  QStringLiteral("mod_probny / prob_l2_m1 / content: line %1: a table in a beginner text")
                      .arg(lineOf(m2.content, QStringLiteral("| Wynik | Ocena |"))),
                  QStringLiteral("mod_probny / prob_l2_m1 / contentEn: line %1: a table in a beginner text")
                      .arg(lineOf(m2.contentEn, QStringLiteral("| Result | Verdict |"))),
              }));
}

TEST(SupplementaryCheck, TheBeginnerTextRulesNameWhatTheTemplateLeavesOut) {
    // Each change alone in the fixture's first Polish text, with the problem it must raise.
    const struct {
        const char *from;
        const char *to;
        // A fragment of the message is enough; the test looks for it inside the full problem text.
        const char *problem;
    } cases[] = {
        {"## Prosta analogia", "> Cytat na marginesie.\n\n## Prosta analogia", "a quote in a beginner text"},
        {"## Prosta analogia", "### Krok pierwszy\n\n## Prosta analogia", "an H3 heading in a beginner text"},
        {"## Prosta analogia", "---\n\n## Prosta analogia", "a rule"},
        {"## Prosta analogia", "```\nA -> B\n```\n\n## Prosta analogia", "a fence outside the fenced drawings"},
        {"❌ \"Jedna dobra transakcja wystarczy\"", "❌ Jedna dobra transakcja wystarczy",
         "the ❌ line of \"Najczęstszy błąd początkujących\" quotes no belief in double quotes"},
        {"👉 Oceniaj", "👉 Oceniaj decyzje.\n👉 Oceniaj", "\"Co zapamiętać\" holds 2 lines"},
    };
    for (const auto &c : cases) {
        // Built anew for each case, so no case sees the change of an earlier one.
        MasterclassModule module = fixtureModule();
        QString &content = module.lessons[0].materials[0].content;
        // If the text to replace were not there, the content would stay sound and the case would
        // fail as if the rule were missing. Stopping here names the real cause.
        ASSERT_TRUE(content.contains(QString::fromUtf8(c.from))) << c.from;
        content.replace(QString::fromUtf8(c.from), QString::fromUtf8(c.to));
        const QStringList problems = masterclass_testing::checkCatalogue({&module}, fixtureRows(), {fixtureFacts()});
        // Asks for one matching problem and tolerates others, since a change may break more than
        // one rule. The prefix ties the match to the Polish text of the first lesson.
        const bool found = std::any_of(problems.begin(), problems.end(), [&](const QString &p) {
            return p.startsWith("mod_probny / prob_l1_m1 / content:") && p.contains(QString::fromUtf8(c.problem));
        });
        EXPECT_TRUE(found) << c.problem << " gave:\n" << problems.join(u'\n').toStdString();
    }
}

TEST(SupplementaryCheck, TheirTotalsAndTheThirtyModulesTotalsAreCheckedOnceEachRowHasItsModule) {
    // The fixture module under every row's id of the practice, supplementary and analysis
    // categories: it matches no total, so a total that is checked is reported.
    const QString thirty = QStringLiteral("praktyka+uzupelnienia+analiza_strategie from mod_rsi");
    // Holds the modules by value. Pointers into it are taken only after the list is complete,
    // because appending may move the elements.
    QList<MasterclassModule> standIns;
    for (const CatalogueRow &row : masterclass_testing::catalogueRows())
        if (row.family == Family::practice || row.family == Family::supplementary || row.family == Family::analysis) {
            standIns.append(fixtureModule());
            // Only the module id is replaced; lesson and question ids stay those of the fixture.
            // The many other problems this raises are filtered out below.
            standIns.last().id = row.id;
        }
    ASSERT_EQ(standIns.size(), 9 + 5 + 24);
    // The fields in the order the check reports them. Durations are totalled for the supplementary
    // category but not for the thirty.
    const QStringList supplementaryTotals{"totals", "durationMinutes", "correctAnswerIndex", "answers"};
    const QStringList thirtyTotals{"totals", "correctAnswerIndex", "answers"};
    const struct {
        const char *left; // the row left without its module; empty: none
        // The fields expected from each of the two totals; an empty list means that total must not
        // be checked, because one of its rows has no module. Leaving out praktyka_m29 silences the
        // thirty but not the supplementary total.
        QStringList supplementary, thirty;
    } cases[] = {
        {"", supplementaryTotals, thirtyTotals},
        {"mod_proces_nauki", {}, {}},
        {"praktyka_m29", supplementaryTotals, {}},
        {"mod_rsi", supplementaryTotals, {}},
        // The thirty count the analysis category only from mod_rsi on.
        {"mod_normalny_rynek", supplementaryTotals, thirtyTotals},
    };
    for (const auto &c : cases) {
        QList<const MasterclassModule *> modules;
        for (const MasterclassModule &m : standIns)
            if (m.id != QLatin1String(c.left))
                modules.append(&m);
        QStringList supplementary, ofThirty;
        for (const QString &p : masterclass_testing::checkCatalogue(modules, masterclass_testing::catalogueRows(),
                                                                    masterclass_testing::contentFacts())) {
            // Takes what follows the second " / " and cuts it at the first colon, so "catalogue /
            // uzupelnienia / totals: ..." gives "totals".
            const QString field = p.section(QStringLiteral(" / "), 2).section(u':', 0, 0);
            // The closing " / " makes the whole category name match. The label of the thirty also
            // contains "uzupelnienia" but starts with "praktyka+", so it goes to the branch below.
            if (p.startsWith(QLatin1String("catalogue / uzupelnienia / ")))
                supplementary.append(field);
            else if (p.startsWith(QStringLiteral("catalogue / ") + thirty + QStringLiteral(" / ")))
                ofThirty.append(field);
        }
        EXPECT_EQ(supplementary, c.supplementary) << c.left;
        EXPECT_EQ(ofThirty, c.thirty) << c.left;
    }
}
