// The analysis-and-strategies category as a member meets it: the banner with its module cards in
// list order, every lesson in both languages under its title heading and subtitle, the quizzes
// graded at five and four of six, the beginner-versus-trader tables. Then the catalogue check's
// rules of this family on a spoiled copy of the landed modules, and the category totals.

#include "lesson_catalogue_check.h"
#include "masterclass_screen_host.h"

#include "features/masterclass/data/masterclass_premium_analiza_data.h"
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

// Gives nullptr for an id that isn't listed. SetUp() compares the number of modules with the
// number of ids, so inside the fixture tests a listed id can be dereferenced at once; the plain
// TESTs have no such guard.
const MasterclassModule *analysisModule(const QString &id) {
    const QList<const MasterclassModule *> modules = getAllAnalizaModules();
    const auto found =
        std::find_if(modules.begin(), modules.end(), [&](const MasterclassModule *m) { return m->id == id; });
    return found == modules.end() ? nullptr : *found;
}

// Returns a reference into the catalogue's table, which is valid only as long as catalogueRows()
// hands out a list that outlives the call. The search result is dereferenced unchecked, so `id`
// must have a row.
const CatalogueRow &analysisRow(const QString &id) {
    const QList<CatalogueRow> &rows = catalogueRows();
    return *std::find_if(rows.begin(), rows.end(), [&](const CatalogueRow &r) { return r.id == id; });
}

// Works like analysisRow() and asks the same of its caller: a module id passed in needs an entry
// in contentFacts().
const ContentFacts &analysisFacts(const QString &id) {
    const QList<ContentFacts> &facts = contentFacts();
    return *std::find_if(facts.begin(), facts.end(), [&](const ContentFacts &f) { return f.module == id; });
}

const QString kNormal = QStringLiteral("mod_normalny_rynek");

class AnalysisModules : public MasterclassScreenHost {
protected:
    void SetUp() override {
        MasterclassScreenHost::SetUp();
        ASSERT_EQ(getAllAnalizaModules().size(), analizaModuleIds().size()) << "a listed module could not be read";
        ASSERT_TRUE(analysisModule(kNormal));
    }
    Lesson *open(const MasterclassModule &module, int index) {
        return pushLesson(module, module.lessons.at(index), OrvantaTheme::sectionAnalysis);
    }
    void close() {
        navigator->pop();
        pump();
    }
    // The material card, and the window scrolled to the point `depth` of the way down the card.
    void shootMaterial(Lesson *lesson, const QString &name, double depth = 0) {
        auto *view = lesson->findChild<LessonMarkupView *>();
        ASSERT_TRUE(view);
        auto *scroll = lesson->findChild<QScrollArea *>("lesson_content_tab");
        ASSERT_TRUE(scroll);
        // The point is measured in the card and mapped to the scrolled content, the system
        // ensureVisible() works in. With a card 1500 pixels high, depth 0.68 gives 1020, plus the
        // card's offset.
        const QPoint at = view->mapTo(scroll->widget(), QPoint(0, int(view->height() * depth)));
        // Half a viewport of margin draws the point towards the middle; at depth 0 the margin is 0
        // and the card's top just has to be in view.
        scroll->ensureVisible(0, at.y(), 0, depth > 0 ? scroll->viewport()->height() / 2 : 0);
        pump(260);
        saveScreenshot(view, name);
        saveScreenshot(&root, name + QStringLiteral("_screen"));
    }
};

// Collects the table lines of the whole text, in order. Two tables in one lesson would run
// together into one list, so the caller checks the size first.
QList<Block> tableOf(const QList<Block> &blocks) {
    QList<Block> table;
    std::copy_if(blocks.begin(), blocks.end(), std::back_inserter(table),
                 [](const Block &b) { return b.kind == LineKind::tableLine; });
    return table;
}

} // namespace

TEST_F(AnalysisModules, TheLandingListsTheCategoryCardsInTheirPlaces) {
    signIn();
    const struct {
        bool english;
        const char *title;
        const char *firstCard;
    } cases[] = {{false, "Analiza i Strategie", "Jak wygląda normalny rynek"},
                 {true, "Analysis and Strategies", "What a Normal Market Looks Like"}};
    for (const auto &c : cases) {
        setEnglish(c.english);
        // The navigator is given a newly created screen, and top() fetches it back with its type.
        // close() at the end of the pass removes it, so the next language starts with a new one.
        navigator->push(new TradingMasterclassScreen);
        auto *landing = top<TradingMasterclassScreen>();
        ASSERT_TRUE(waitUntil([&] { return !landing->isLoading(); }));
        pump();
        QWidget *banner = landing->findChild<QWidget *>("section_analiza_strategie");
        ASSERT_TRUE(banner);
        EXPECT_EQ(banner->findChild<QLabel *>("section_title")->text(), QString::fromUtf8(c.title));
        int lessons = 0;
        for (const MasterclassModule *module : getAllAnalizaModules())
            lessons += int(module->lessons.size());
        // The space after the number matters: without it a total of 13 would also accept a label
        // that starts with 139.
        EXPECT_TRUE(banner->findChild<QLabel *>("section_lessons")->text().startsWith(QString::number(lessons) + u' '));
        // The cards stand one below the other in the list's order, whatever their `order`.
        int lastTop = -1;
        // Heights are taken relative to the landing screen, so cards with different parents can be
        // compared. Starting at -1 lets a first card at 0 pass, and the strict comparison refuses
        // two cards side by side. The list is scrolled only after this loop.
        for (const QString &id : analizaModuleIds()) {
            QWidget *card = landing->findChild<QWidget *>(QStringLiteral("module_card_") + id);
            ASSERT_TRUE(card) << id.toStdString();
            const int y = card->mapTo(landing, QPoint(0, 0)).y();
            EXPECT_GT(y, lastTop) << id.toStdString();
            lastTop = y;
        }
        QWidget *first = landing->findChild<QWidget *>(QStringLiteral("module_card_") + kNormal);
        const QList<QLabel *> labels = first->findChildren<QLabel *>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                                [&](QLabel *l) { return l->text() == QString::fromUtf8(c.firstCard); }));
        auto *scroll = landing->findChild<QScrollArea *>("landing_list");
        ASSERT_TRUE(scroll);
        scroll->ensureWidgetVisible(first, 0, 160);
        pump(260);
        saveScreenshot(&root, QStringLiteral("analysis_landing_") + (c.english ? "en" : "pl"));
        close();
    }
}

TEST_F(AnalysisModules, EveryLessonReadsUnderItsTitleHeadingWithItsSubtitleInBothLanguages) {
    for (const bool english : {false, true}) {
        setEnglish(english);
        for (const MasterclassModule *module : getAllAnalizaModules()) {
            const ContentFacts &facts = analysisFacts(module->id);
            for (int i = 0; i < module->lessons.size(); ++i) {
                const MasterclassLesson &record = module->lessons.at(i);
                const LessonMaterial &m = record.materials.first();
                Lesson *lesson = open(*module, i);
                const QList<LessonMarkupView *> views = lesson->findChildren<LessonMarkupView *>();
                // Exactly one view per lesson, which is what makes views.first() the lesson's text
                // and not one of several.
                ASSERT_EQ(views.size(), 1) << record.id.toStdString();
                const QList<Block> blocks = views.first()->blocks();
                // Compares the blocks on screen with a fresh parse of the stored text, so the
                // screen may neither add nor drop anything and must pick the right language.
                EXPECT_EQ(blocks, lesson_markup::parse(english ? m.contentEn : m.content)) << m.id.toStdString();
                ASSERT_FALSE(blocks.isEmpty());
                EXPECT_EQ(blocks.first().kind, LineKind::heading1);
                // The opening line is the lesson's title unless the table holds an exception,
                // under the material id for Polish and with "/en" added for English. For
                // anal_1_l2_m1 in English the key is "anal_1_l2_m1/en", and a missing key falls
                // back to titleEn.
                const QString opening = facts.openings.value(english ? m.id + QStringLiteral("/en") : m.id,
                                                             english ? record.titleEn : record.title);
                EXPECT_EQ(blocks.first().text, opening) << m.id.toStdString();
                auto *subtitle = lesson->findChild<QLabel *>("section_subtitle");
                ASSERT_TRUE(subtitle) << record.id.toStdString();
                EXPECT_EQ(subtitle->text(), english ? *record.subtitleEn : *record.subtitle);
                // Every section ends in a rule, the last one too, and the text in a line feed.
                const auto last = std::find_if(blocks.rbegin(), blocks.rend(),
                                               [](const Block &b) { return b.kind != LineKind::blank; });
                EXPECT_EQ(last->kind, LineKind::rule) << m.id.toStdString();
                // Needed beside the block check, which skips trailing blanks and so can't tell
                // whether the text stops right after the rule's line feed.
                EXPECT_TRUE((english ? m.contentEn : m.content).endsWith(QStringLiteral("\n---\n")));
                saveScreenshot(views.first(), QStringLiteral("analysis_%1_%2").arg(m.id, english ? "en" : "pl"));
                close();
            }
        }
    }
}

TEST_F(AnalysisModules, AQuizPassesAtFiveOfSixAndFailsAtFour) {
    // The first question as a member meets it, before any answer is stored.
    for (const bool english : {false, true}) {
        setEnglish(english);
        Lesson *lesson = open(*analysisModule(kNormal), 0);
        lesson->showSection(QStringLiteral("quiz"));
        pump(300);
        saveScreenshot(&root, QStringLiteral("analysis_norm_1_quiz_") + (english ? "en" : "pl"));
        close();
    }
    setEnglish(false);
    // `lesson` is an index and `correct` the number of right answers out of six: 4 gives 67 and
    // fails, 5 gives 83 and passes. Where a lesson appears twice the failed run comes first,
    // because a failed quiz can be taken again while a passed one shows its result instead.
    const struct {
        const char *module;
        int lesson;
        int correct;
        bool passed;
        int score;
    } cases[] = {
        {"mod_normalny_rynek", 0, 4, false, 67}, {"mod_normalny_rynek", 0, 5, true, 83},
        {"mod_normalny_rynek", 4, 5, true, 83},  {"mod_normalny_rynek", 2, 6, true, 100},
        {"mod_jak_patrzec", 0, 4, false, 67},    {"mod_jak_patrzec", 0, 5, true, 83},
        {"mod_jak_patrzec", 5, 4, false, 67},    {"mod_jak_patrzec", 5, 5, true, 83},
    };
    for (const auto &c : cases) {
        const MasterclassModule *module = analysisModule(QString::fromUtf8(c.module));
        if (!module)
            continue; // a module of a later landing
        const MasterclassLesson &record = module->lessons.at(c.lesson);
        Lesson *lesson = open(*module, c.lesson);
        lesson->showSection(QStringLiteral("quiz"));
        pump(50);
        runQuiz(lesson, c.correct);
        // The quiz result and the lesson's completion move together: a pass must set both flags
        // and a failure neither.
        ASSERT_TRUE(waitUntil([&] { return lesson->quizPassed() == c.passed && lesson->isCompleted() == c.passed; }))
            << record.id.toStdString() << " at " << c.correct;
        const auto progress = runTask(Service::getLessonProgress(module->id, record.id));
        ASSERT_TRUE(progress && progress->quizScore);
        EXPECT_EQ(*progress->quizScore, c.score);
        // The last lesson leads nowhere: index 4 of the five normal-market lessons gives nullopt,
        // while index 0 gives 1. Pass or fail makes no difference, as the function is given just
        // the module and the record.
        const auto next = Lesson::nextLessonIndex(*module, record);
        EXPECT_EQ(next, c.lesson + 1 == module->lessons.size() ? std::nullopt : std::optional<int>(c.lesson + 1));
        close();
    }
}

TEST_F(AnalysisModules, EachNormalMarketLessonSetsTheBeginnerAgainstTheTraderInFourRows) {
    const MasterclassModule &module = *analysisModule(kNormal);
    for (const bool english : {false, true}) {
        setEnglish(english);
        for (int i = 0; i < module.lessons.size(); ++i) {
            Lesson *lesson = open(module, i);
            const QList<Block> table = tableOf(lesson->findChild<LessonMarkupView *>()->blocks());
            ASSERT_EQ(table.size(), 5) << module.lessons.at(i).id.toStdString() << ": the separator is never shown";
            EXPECT_TRUE(table.first().header);
            EXPECT_TRUE(std::none_of(table.begin() + 1, table.end(), [](const Block &b) { return b.header; }));
            EXPECT_EQ(table.first().cells,
                      (english ? QStringList{"Beginner", "Trader"} : QStringList{"Początkujący", "Trader"}));
            for (const Block &row : table)
                EXPECT_EQ(row.cells.size(), 2);
            if (i == 0)
                shootMaterial(lesson, QStringLiteral("analysis_norm_1_m1_table_") + (english ? "en" : "pl"), 0.68);
            close();
        }
    }
}

TEST(AnalysisCategory, HandsOutAFreshListOfTheSameModulesAndFilesEveryLessonUnderItsModule) {
    const QList<const MasterclassModule *> first = getAllAnalizaModules();
    const QList<const MasterclassModule *> second = getAllAnalizaModules();
    // Compares the pointers one by one, so both lists must refer to the very same module objects
    // in the same order. Lookups that fetch a new list each time rely on this.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, analizaIStrategieCategory().modules);
    // Both lists are alive at this point, so different buffer addresses prove separate storage; a
    // caller may change its list without touching another's.
    EXPECT_NE(first.constData(), second.constData()) << "every call builds its own list";
    // The category itself, unlike the list, is one object: two calls return a reference to the
    // same address.
    EXPECT_EQ(&analizaIStrategieCategory(), &analizaIStrategieCategory());
    QStringList ids;
    for (const MasterclassModule *module : first) {
        ids.append(module->id);
        // The service derives a module id from the lesson id alone. Were the two to disagree,
        // progress looked up that way would be sought under another module.
        for (const MasterclassLesson &lesson : module->lessons)
            EXPECT_EQ(Service::_extractModuleId(lesson.id), module->id) << lesson.id.toStdString();
    }
    EXPECT_EQ(ids, analizaModuleIds());
    // The list keeps the category's places: each id stands in the row order of the catalogue.
    QStringList places;
    // Picks the listed ids out of the rows in row order; since `places` follows the rows, any swap
    // in the module list shows in the comparison. Rows whose module isn't listed are passed over.
    for (const CatalogueRow &row : catalogueRows())
        if (ids.contains(row.id))
            places.append(row.id);
    EXPECT_EQ(ids, places);
}

namespace {

// The problems of one module of the family spoiled by `spoil`, against its own row and table.
QStringList spoiledProblems(const QString &id, const std::function<void(MasterclassModule &)> &spoil) {
    // Spoils a copy, so the shared module and the following cases stay untouched, and checks it
    // against one row and one table only, which keeps the other modules' entries out of the
    // result.
    MasterclassModule module = *analysisModule(id);
    spoil(module);
    return checkCatalogue({&module}, {analysisRow(id)}, {analysisFacts(id)});
}

// Both conditions must hold for the same report; the right place in one and the right wording in
// another don't count.
bool reports(const QStringList &problems, const QString &where, const QString &what) {
    return std::any_of(problems.begin(), problems.end(),
                       [&](const QString &p) { return p.startsWith(where) && p.contains(what); });
}

} // namespace

TEST(AnalysisCategoryCheck, TheLandedModulesPassAndEachFaultOfTheFamilyIsNamed) {
    // Each module is checked on its own before any spoiling, so a report found below can only stem
    // from the change made.
    for (const QString &id : analizaModuleIds())
        EXPECT_EQ(checkCatalogue({analysisModule(id)}, {analysisRow(id)}, {analysisFacts(id)}), QStringList{})
            << id.toStdString();
    // Each entry makes one change, names the place its report must open with and gives a part of
    // the wording. Indices count from 0 and ids from 1, so lessons[2] is norm_3 and questions[1]
    // is q2.
    const struct {
        const char *where; // "<id> / <field>"
        const char *problem;
        std::function<void(MasterclassModule &)> spoil;
    } cases[] = {
        {"norm_1_m1 / content", "\"⚠\" without U+FE0F in a heading",
         [](MasterclassModule &m) {
             // The sign is two code points, U+26A0 and U+FE0F. The replacement drops the second, a
             // difference hard to see in an editor but enough to change the heading.
             m.lessons[0].materials[0].content.replace(QString::fromUtf8("## ⚠️"), QString::fromUtf8("## ⚠"));
         }},
        {"norm_2_m1 / contentEn", "U+FE0F after \"📋\" in a heading",
         [](MasterclassModule &m) {
             // The reverse case: this emoji is written without the selector, and adding it is
             // reported too.
             m.lessons[1].materials[0].contentEn.replace(QString::fromUtf8("## 📋 "), QString::fromUtf8("## 📋️ "));
         }},
        {"norm_3_m1 / contentEn",
         "section 2 is \"⚠️ WHY THIS THINKING IS DECEPTIVE\", \"⚠️ WHY THIS THINKING IS DANGEROUS\" expected",
         [](MasterclassModule &m) {
             m.lessons[2].materials[0].contentEn.replace("IS DANGEROUS", "IS DECEPTIVE");
         }},
        {"norm_4_m1 / content", "section 5 is \"📋 TABELA\", \"📋 PORÓWNANIE\" expected",
         [](MasterclassModule &m) {
             m.lessons[3].materials[0].content.replace(QString::fromUtf8("## 📋 PORÓWNANIE"),
                                                       QString::fromUtf8("## 📋 TABELA"));
         }},
        {"norm_3_m1 / content", "opens with \"# Czym jest szum rynkowy i dlaczego myli\"",
         [](MasterclassModule &m) {
             m.lessons[2].materials[0].content.replace(" początkujących\n", "\n");
         }},
        {"norm_5_m1 / content", "no rule closes the last section",
         [](MasterclassModule &m) {
             // Cuts at the last rule, so the earlier sections keep theirs and just the final one
             // is left open.
             QString &text = m.lessons[4].materials[0].content;
             text.truncate(text.lastIndexOf(QStringLiteral("---")));
         }},
        {"norm_1_q2 / explanation", "does not open with \"Fałsz.\" / \"False.\"",
         [](MasterclassModule &m) {
             m.lessons[0].quiz.questions[1].explanationEn.remove(QStringLiteral("False. "));
         }},
        {"norm_1_q2 / answers", "not \"Prawda\" / \"Fałsz\" and \"True\" / \"False\"",
         [](MasterclassModule &m) {
             m.lessons[0].quiz.questions[1].answers = {"Tak", "Nie"};
         }},
        {"norm_3_q2 / correctAnswerIndex", "1, 3 expected",
         [](MasterclassModule &m) {
             m.lessons[2].quiz.questions[1].correctAnswerIndex = 1;
         }},
        {"norm_2_q2 / answers", "3 options, 4 expected",
         [](MasterclassModule &m) {
             m.lessons[1].quiz.questions[1].answers.removeLast();
         }},
        {"norm_2 / subtitle", "missing in a language",
         [](MasterclassModule &m) {
             m.lessons[1].subtitleEn.reset();
         }},
        {"norm_4 / durationMinutes", "13 outside 5 to 12",
         [](MasterclassModule &m) {
             m.lessons[3].durationMinutes = 13;
         }},
        {"norm_l5 / id", "norm_5 expected",
         [](MasterclassModule &m) {
             // The report uses the id it finds, so `where` carries the changed one, and the
             // expected id stands in the message.
             m.lessons[4].id = QStringLiteral("norm_l5");
         }},
        {"norm_5_quiz / title", "\"Sprawdź zrozumienie\" / \"Check Your Understanding\" expected",
         [](MasterclassModule &m) {
             // Differs from the expected title in letter case alone, so the comparison has to be
             // case-sensitive.
             m.lessons[4].quiz.titleEn = QStringLiteral("Check your understanding");
         }},
    };
    for (const auto &c : cases) {
        const QStringList problems = spoiledProblems(kNormal, c.spoil);
        // With the colon the prefix ends at the complete field name, so `content:` can't be
        // satisfied by a report on `contentEn`.
        EXPECT_TRUE(reports(problems, kNormal + QStringLiteral(" / ") + QString::fromUtf8(c.where) + u':',
                            QString::fromUtf8(c.problem)))
            << c.where << ": " << c.problem << "\ngave:\n"
            << problems.join(u'\n').toStdString();
    }
}

TEST(AnalysisCategoryCheck, TheKeyIdeaModuleKeepsItsEnglishVariantsAndLessonDeviations) {
    const QString id = QStringLiteral("mod_jak_patrzec");
    ASSERT_TRUE(analysisModule(id));
    const struct {
        const char *where;
        const char *problem;
        std::function<void(MasterclassModule &)> spoil;
    } cases[] = {
        // Only the second lesson names its exercise a task.
        {"anal_1_l1_m1 / contentEn", "section 5 is \"✏️ PRACTICAL TASK\", \"✏️ PRACTICAL EXERCISE\" expected",
         [](MasterclassModule &m) {
             m.lessons[0].materials[0].contentEn.replace("PRACTICAL EXERCISE", "PRACTICAL TASK");
         }},
        {"anal_1_l2_m1 / contentEn", "section 5 is \"✏️ PRACTICAL EXERCISE\", \"✏️ PRACTICAL TASK\" expected",
         [](MasterclassModule &m) {
             m.lessons[1].materials[0].contentEn.replace("PRACTICAL TASK", "PRACTICAL EXERCISE");
         }},
        {"anal_1_l3_m1 / contentEn", "section 4 is \"📱 APP CONNECTION\", \"📱 CONNECTION TO THE APP\" expected",
         [](MasterclassModule &m) {
             m.lessons[2].materials[0].contentEn.replace("CONNECTION TO THE APP", "APP CONNECTION");
         }},
        // The second material's English heading differs from its title in letter case only.
        {"anal_1_l2_m1 / contentEn", "opens with",
         [](MasterclassModule &m) {
             // Exchanges the text before the first line feed, which is the heading line, for the
             // lesson's English title. What would be right for a lesson without an exception is
             // reported here.
             QString &text = m.lessons[1].materials[0].contentEn;
             text.replace(0, text.indexOf(u'\n'), QStringLiteral("# ") + m.lessons[1].titleEn);
         }},
        {"anal_1_l6_q3 / explanation", "does not open with \"Fałsz.\" / \"False.\"",
         [](MasterclassModule &m) {
             m.lessons[5].quiz.questions[2].explanation.replace(QStringLiteral("Fałsz."), QStringLiteral("Nie."));
         }},
        {"anal_1_l4_q5 / correctAnswerIndex", "1, 2 expected",
         [](MasterclassModule &m) {
             m.lessons[3].quiz.questions[4].correctAnswerIndex = 1;
         }},
        {"anal_1_l5_m1 / content", "\"⚠\" without U+FE0F in a heading",
         [](MasterclassModule &m) {
             m.lessons[4].materials[0].content.replace(QString::fromUtf8("## ⚠️"), QString::fromUtf8("## ⚠"));
         }},
    };
    for (const auto &c : cases) {
        const QStringList problems = spoiledProblems(id, c.spoil);
        EXPECT_TRUE(reports(problems, id + QStringLiteral(" / ") + QString::fromUtf8(c.where) + u':',
                            QString::fromUtf8(c.problem)))
            << c.where << ": " << c.problem << "\ngave:\n"
            << problems.join(u'\n').toStdString();
    }
    // Listed before the module whose place comes first, the second module is out of place.
    const QStringList swapped =
        checkCatalogue({analysisModule(id), analysisModule(kNormal)}, catalogueRows(), contentFacts());
    // The entire result is compared, so the swap must give this one report and no other. It falls
    // on the module listed second, where the row order is seen to step back.
    EXPECT_EQ(swapped, QStringList{"mod_normalny_rynek / mod_normalny_rynek / order: listed after a module whose row "
                                   "follows its own"});
}

TEST(AnalysisCategoryCheck, ABrokenFixtureOfTheFamilyIsReportedWholeAtOnce) {
    // A missing U+FE0F, a wrong English heading, a verdict-less true/false explanation and a wrong
    // index, each in its own lesson, and nothing else.
    const QStringList problems = spoiledProblems(kNormal, [](MasterclassModule &m) {
        // This change counts twice: the heading no longer matches the expected wording, and the
        // sign lacks its U+FE0F. That is how four changes make five reports.
        m.lessons[0].materials[0].content.replace(QString::fromUtf8("## ✏️"), QString::fromUtf8("## ✏"));
        m.lessons[1].materials[0].contentEn.replace("ERROR TO REMEMBER", "MISTAKE TO REMEMBER");
        m.lessons[0].quiz.questions[1].explanation.remove(QStringLiteral("Fałsz. "));
        m.lessons[3].quiz.questions[4].correctAnswerIndex = 0;
    });
    // The exact count together with the five lookups below shows that nothing else was reported.
    ASSERT_EQ(problems.size(), 5) << problems.join(u'\n').toStdString();
    const struct {
        const char *where;
        const char *problem;
    } expected[] = {
        {"norm_1_m1 / content", "section 6 is \"✏ ZADANIE PRAKTYCZNE\""},
        {"norm_1_m1 / content", "\"✏\" without U+FE0F in a heading"},
        {"norm_1_q2 / explanation", "does not open with \"Fałsz.\" / \"False.\""},
        {"norm_2_m1 / contentEn", "section 7 is \"🚫 MISTAKE TO REMEMBER\", \"🚫 ERROR TO REMEMBER\" expected"},
        {"norm_4_q5 / correctAnswerIndex", "0, 1 expected"},
    };
    for (const auto &e : expected)
        EXPECT_TRUE(reports(problems, kNormal + QStringLiteral(" / ") + QString::fromUtf8(e.where) + u':',
                            QString::fromUtf8(e.problem)))
            << e.where << ": " << e.problem << "\ngave:\n"
            << problems.join(u'\n').toStdString();
}

TEST(AnalysisCategoryCheck, TheCategoryTotalsAreCheckedOnceAllTwentyFourPlacesAreListed) {
    // Stand-ins under the 24 ids: the totals are checked with all of them listed and left alone with 23.
    QList<MasterclassModule> standIns;
    for (const CatalogueRow &row : catalogueRows())
        if (row.category == QLatin1String("analiza_strategie")) {
            // A copy of the five-lesson module goes under each id of the category. Its content
            // doesn't belong to the other ids, so further reports may arise, and totalsIn()
            // filters them out.
            standIns.append(*analysisModule(kNormal));
            standIns.last().id = row.id;
        }
    ASSERT_EQ(standIns.size(), 24);
    // Takes the addresses of elements of standIns, which therefore must not change any more; at()
    // is const and doesn't detach the list.
    const auto totalsIn = [&](qsizetype count) {
        QList<const MasterclassModule *> modules;
        for (qsizetype i = 0; i < count; ++i)
            modules.append(&standIns.at(i));
        QStringList totals;
        for (const QString &p : checkCatalogue(modules, catalogueRows(), contentFacts()))
            if (p.startsWith(QLatin1String("catalogue / analiza_strategie / ")))
                totals.append(p);
        return totals;
    };
    // 24 copies of 5 lessons give 120 lessons, and at one material and six questions each 120
    // materials and 720 questions; 936 minutes are 24 times 39. The expected figures follow the
    // same ratio, 139 lessons with six questions making 834.
    EXPECT_EQ(totalsIn(24), QStringList{"catalogue / analiza_strategie / totals: 120 lessons, 936 minutes, "
                                        "120 materials, 720 questions; 139, 1102, 139, 834 expected"});
    EXPECT_TRUE(totalsIn(23).isEmpty());
    // The places, not `order`, set the sequence: the second module listed first is out of place.
    const QStringList swapped = checkCatalogue({&standIns.at(1), &standIns.at(0)}, catalogueRows(), contentFacts());
    EXPECT_TRUE(reports(swapped, QStringLiteral("mod_normalny_rynek / mod_normalny_rynek / order:"),
                        QStringLiteral("listed after a module whose row follows its own")))
        << swapped.join(u'\n').toStdString();
}

TEST(AnalysisCategoryCheck, ATrueFalseItemKeepsThePlainPairUnlessItsModuleNamesAnother) {
    // The true/false item of the normal-market module with a longer false label, as some modules
    // write theirs: accepted only where the module's table names that pair.
    const QStringList longer{"Prawda", "Fałsz - ruch to jeszcze nie okazja"};
    const QStringList longerEn{"True", "False - movement is not yet an opportunity"};
    const auto relabel = [&](MasterclassModule &m) {
        QuizQuestion &q = m.lessons[0].quiz.questions[1];
        q.answers = longer;
        q.answersEn = longerEn;
    };
    // Runs all four combinations of a pair named in the table and a pair used by the question.
    // Only agreement passes: the longer labels are refused without an entry, and the plain labels
    // are refused with one.
    const struct {
        bool named;
        bool relabelled;
        const char *problem; // empty: none
    } cases[] = {
        {false, false, ""},
        {false, true, "not \"Prawda\" / \"Fałsz\" and \"True\" / \"False\""},
        {true, true, ""},
        {true, false, "not \"Prawda\" / \"Fałsz - ruch to jeszcze nie okazja\" and \"True\" / \"False - movement is"},
    };
    for (const auto &c : cases) {
        MasterclassModule module = *analysisModule(kNormal);
        if (c.relabelled)
            relabel(module);
        // Copied in each round, so the pair inserted for one case isn't still there in the next.
        ContentFacts facts = analysisFacts(kNormal);
        // The key is the question id, so the exception is entered for norm_1_q2 and no other
        // question; the value gives the Polish pair and then the English one.
        if (c.named)
            facts.namedPairs.insert("norm_1_q2", {longer, longerEn});
        const QStringList problems = checkCatalogue({&module}, {analysisRow(kNormal)}, {facts});
        if (!*c.problem) {
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
            continue;
        }
        EXPECT_TRUE(reports(problems, QStringLiteral("mod_normalny_rynek / norm_1_q2 / answers:"),
                            QString::fromUtf8(c.problem)))
            << c.problem << "\ngave:\n"
            << problems.join(u'\n').toStdString();
    }
}
