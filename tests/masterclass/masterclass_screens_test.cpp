// The landing, module and lesson screens over a small course, signed in against a scripted back
// end on 127.0.0.1 and signed out; the bottom bar, unlock and percentage rules as tables; the
// markup gallery. Screenshots of each screen.

#include "fixture_course.h"
#include "lesson_gallery.h"
#include "masterclass_screen_host.h"

#include "core/preferences.h"
#include "desktop/shell/shell_views.h"
#include "features/masterclass/data/masterclass_meta_myslenie_data.h"
#include "features/masterclass/data/masterclass_podstawy_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/screens/masterclass_module_screen.h"
#include "features/masterclass/services/masterclass_progress_service.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "features/masterclass/widgets/masterclass_quiz_widget.h"
#include "providers/auth_provider.h"
#include "screens/trading_masterclass_screen.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

using namespace masterclass_testing;
using Service = MasterclassProgressService;
using Lesson = MasterclassLessonScreen;
using Central = MasterclassLessonScreen::CentralElement;
using supabase::ClientOptions;
using supabase::SupabaseClient;
using testing_support::FakeHttpServer;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

// Two questions whose right answer is the second option.
LessonQuiz twoQuestions(const QString &lessonId) {
    LessonQuiz quiz = quizOf(lessonId, 70);
    QuizQuestion second = quiz.questions.at(0);
    second.id = lessonId + QStringLiteral("_q2");
    second.question = QStringLiteral("Czy stop loss chroni kapitał?");
    second.answers = {QStringLiteral("Nie"), QStringLiteral("Tak")};
    second.answersEn = {QStringLiteral("No"), QStringLiteral("Yes")};
    quiz.questions.append(second);
    return quiz;
}

// Module "wk_a" (three lessons, the first with the gallery text and a task of three steps),
// "wk_b" (two lessons) and "wk_c", which is in the course but in no section, so not offered.
struct WalkCourse {
    MasterclassModule a, b, c;
    MasterclassCategory basics, environment;

    WalkCourse()
        : a(moduleOf(
              "wk_a", 1,
              {lessonOf("wk_l1", 1, 5, homeworkOf("wk_l1", 3)), lessonOf("wk_l2", 2, 7), lessonOf("wk_l3", 3, 6)}))
        , b(moduleOf("wk_b", 2, {lessonOf("wk_l4", 1, 4), lessonOf("wk_l5", 2, 9)}))
        , c(moduleOf("wk_c", 3, {lessonOf("wk_l6", 1, 3)}))
        , basics{.id = "podstawy",
                 .order = 1,
                 .title = "Podstawy",
                 .titleEn = "Fundamentals",
                 .subtitle = "Czym w ogóle jest rynek finansowy",
                 .subtitleEn = "What is the financial market anyway",
                 .colorHex = "000000",
                 .iconName = "unused"}
        , environment{.id = "srodowisko",
                      .order = 2,
                      .title = "Środowisko Tradera",
                      .titleEn = "Trader's Environment",
                      .subtitle = "Narzędzia pracy i pierwsze kroki na platformie",
                      .subtitleEn = "Work tools and first steps on the platform",
                      .colorHex = "000000",
                      .iconName = "unused"} {
        MasterclassLesson &first = a.lessons[0];
        first.subtitle = QStringLiteral("Od czego zacząć");
        first.materials[0].content = lessonGallery();
        first.quiz = twoQuestions("wk_l1");
        a.title = QStringLiteral("Zarządzanie ryzykiem");
        a.iconEmoji = QStringLiteral("🛡️");
        b.iconEmoji = QStringLiteral("📈");
        basics.modules = {&a};
        environment.modules = {&b};
        setMasterclassCourseForTesting([this] { return QList<const MasterclassModule *>{&a, &b, &c}; },
                                       [this] { return QList<const MasterclassModule *>{&a, &b}; });
        TradingMasterclassScreen::setSectionsForTesting([this] {
            return QList<TradingMasterclassScreen::Section>{
                {&basics, basics.modules, OrvantaTheme::sectionFundamentals, QStringLiteral("school")},
                {&environment, environment.modules, OrvantaTheme::sectionEnvironment, QStringLiteral("computer")}};
        });
    }
    ~WalkCourse() {
        setMasterclassCourseForTesting({});
        TradingMasterclassScreen::setSectionsForTesting({});
    }
};

class MasterclassScreens : public MasterclassScreenHost {
protected:
    QString topName() const { return navigator->currentRoute()->name; }
    static void tap(QWidget *widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(10, 10));
    }
    static QString labelText(QWidget *in, const char *name) {
        auto *label = in->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }
    TradingMasterclassScreen *openLanding() {
        navigator->push(new TradingMasterclassScreen);
        auto *landing = top<TradingMasterclassScreen>();
        EXPECT_TRUE(waitUntil([&] { return !landing->isLoading(); }));
        pump();
        return landing;
    }
    MasterclassModuleScreen *openModule(const MasterclassModule &module) {
        navigator->push(new MasterclassModuleScreen(module, OrvantaTheme::sectionFundamentals));
        auto *screen = top<MasterclassModuleScreen>();
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        pump();
        return screen;
    }

    WalkCourse course;
};

} // namespace

TEST_F(MasterclassScreens, AWalkThroughTheCourseSignedIn) {
    signIn();
    TradingMasterclassScreen *landing = openLanding();
    EXPECT_EQ(labelText(landing, "landing_completed"), QStringLiteral("0 / 5 lekcji ukończonych"));
    EXPECT_EQ(labelText(landing, "header_pill"), QStringLiteral("0%"));
    EXPECT_EQ(labelText(landing, "landing_card_pill"), QStringLiteral("0%"));
    saveScreenshot(&root, "masterclass_landing_empty");

    tap(landing->findChild<QWidget *>("module_card_wk_a"));
    auto *module = top<MasterclassModuleScreen>();
    ASSERT_TRUE(module);
    ASSERT_TRUE(waitUntil([&] { return !module->isLoading(); }));
    pump();
    EXPECT_TRUE(module->findChild<QWidget *>("lesson_card_0")->property("open").toBool());
    EXPECT_FALSE(module->findChild<QWidget *>("lesson_card_1")->property("open").toBool());
    tap(module->findChild<QWidget *>("lesson_card_1"));
    ASSERT_TRUE(SnackBar::current(module));
    EXPECT_EQ(SnackBar::current(module)->text(), QStringLiteral("🔒 Ukończ poprzednią lekcję, aby odblokować"));
    EXPECT_EQ(top<MasterclassModuleScreen>(), module);
    saveScreenshot(&root, "masterclass_module_locked");
    SnackBar::hideCurrent(module);

    tap(module->findChild<QWidget *>("lesson_card_0"));
    auto *lesson = top<Lesson>();
    ASSERT_TRUE(lesson);
    ASSERT_TRUE(waitUntil([&] { return lesson->isLoaded(); }));
    pump(50);
    auto *markup = lesson->findChild<LessonMarkupView *>();
    ASSERT_TRUE(markup);
    EXPECT_GT(markup->blocks().size(), 20);
    EXPECT_TRUE(lesson->findChild<QWidget *>("lesson_quiz_hint"));
    EXPECT_FALSE(lesson->findChild<QPushButton *>("lesson_next")->isEnabled());
    EXPECT_FALSE(lesson->findChild<QWidget *>("lesson_previous"));
    EXPECT_EQ(labelText(lesson, "quiz_card_subtitle"), QStringLiteral("2 pytań • Wymagany 70%"));
    saveScreenshot(&root, "masterclass_lesson_content");

    tap(lesson->findChild<QWidget *>("homework_task_2"));
    ASSERT_TRUE(waitUntil([&] { return lesson->homeworkStatus() == QList<bool>({false, false, true}); }));
    EXPECT_EQ(runTask(Service::getHomeworkStatus("wk_l1", 3)), QList<bool>({false, false, true}));
    auto *scroll = lesson->findChild<QScrollArea *>("lesson_content_tab");
    scroll->ensureWidgetVisible(lesson->findChild<QWidget *>("homework_card"));
    pump(260);
    saveScreenshot(&root, "masterclass_lesson_homework");

    lesson->showSection(QStringLiteral("notes"));
    pump(250);
    lesson->notesField()->setFocus();
    QTest::keyClicks(lesson->notesField(), QStringLiteral("abc"));
    EXPECT_EQ(runTask(Service::getLessonNotes("wk_l1")), std::nullopt);
    ASSERT_TRUE(waitUntil([] { return runTask(Service::getLessonNotes("wk_l1")) == QStringLiteral("abc"); }, 2000));
    saveScreenshot(&root, "masterclass_lesson_notes");

    lesson->showSection(QStringLiteral("quiz"));
    pump(250);
    saveScreenshot(&root, "masterclass_lesson_quiz");
    runQuiz(lesson, 2);
    ASSERT_TRUE(waitUntil([&] { return lesson->quizPassed() && lesson->isCompleted(); }));
    pump(50);
    EXPECT_TRUE(lesson->findChild<QWidget *>("quiz_passed_view"));
    auto *next = lesson->findChild<QPushButton *>("lesson_next_main");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->text(), QStringLiteral("Następna lekcja"));
    saveScreenshot(&root, "masterclass_lesson_passed");

    const int depth = navigator->depth();
    QTest::mouseClick(next, Qt::LeftButton);
    auto *second = top<Lesson>();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->lesson().id, QStringLiteral("wk_l2"));
    EXPECT_EQ(navigator->depth(), depth);
    ASSERT_TRUE(waitUntil([&] { return second->isLoaded(); }));
    EXPECT_TRUE(second->findChild<QWidget *>("lesson_previous"));
    // The module screen read the progress again when its lesson page was replaced.
    ASSERT_TRUE(
        waitUntil([&] { return module->progress() && module->progress()->lessonsProgress.value("wk_l1").quizPassed; }));

    navigator->pop();
    pump(50);
    ASSERT_EQ(top<MasterclassModuleScreen>(), module);
    EXPECT_FALSE(module->isLoading());
    EXPECT_TRUE(module->findChild<QWidget *>("lesson_card_1")->property("open").toBool());
    EXPECT_FALSE(module->findChild<QWidget *>("lesson_card_2")->property("open").toBool());
    EXPECT_TRUE(module->findChild<QWidget *>("lesson_card_0")->property("done").toBool());
    EXPECT_EQ(labelText(module, "header_pill"), QStringLiteral("1/3"));
    saveScreenshot(&root, "masterclass_module_after_lesson");

    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return landing->completedCount() == 1; }));
    pump(50);
    EXPECT_EQ(labelText(landing, "landing_completed"), QStringLiteral("1 / 5 lekcji ukończonych"));
    EXPECT_EQ(labelText(landing, "header_pill"), QStringLiteral("20%"));
    EXPECT_EQ(labelText(landing, "landing_card_pill"), QStringLiteral("20%"));
    EXPECT_EQ(labelText(landing->findChild<QWidget *>("module_card_wk_a"), "module_card_count"), QStringLiteral("1/3"));
    saveScreenshot(&root, "masterclass_landing_after_lesson");
}

TEST_F(MasterclassScreens, SignedOutEveryCardGoesToTheProfileGate) {
    TradingMasterclassScreen *landing = openLanding();
    tap(landing->findChild<QWidget *>("module_card_wk_b"));
    EXPECT_EQ(topName(), QStringLiteral("/profile-gate"));
    navigator->pop();

    MasterclassModuleScreen *module = openModule(course.a);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(module->findChild<QWidget *>(QStringLiteral("lesson_card_%1").arg(i))->property("open").toBool());
    saveScreenshot(&root, "masterclass_module_signed_out");
    tap(module->findChild<QWidget *>("lesson_card_2"));
    EXPECT_EQ(topName(), QStringLiteral("/profile-gate"));
}

// A module no section offers can never be opened, so its lessons stay out of the landing's
// figures, which then reach 100 % with every offered lesson done; its record is kept.
TEST_F(MasterclassScreens, TheLandingCountsTheOfferedLessonsAndReachesTheWhole) {
    runTask(Service::markLessonCompleted("wk_c", "wk_l6"));
    TradingMasterclassScreen *landing = openLanding();
    EXPECT_EQ(landing->completedCount(), 0);
    EXPECT_EQ(landing->totalCount(), 5);
    EXPECT_EQ(labelText(landing, "landing_completed"), QStringLiteral("0 / 5 lekcji ukończonych"));
    navigator->pop();

    for (const MasterclassModule *module : {&course.a, &course.b})
        for (const MasterclassLesson &lesson : module->lessons)
            runTask(Service::markLessonCompleted(module->id, lesson.id));
    landing = openLanding();
    EXPECT_EQ(landing->completedCount(), 5);
    EXPECT_EQ(labelText(landing, "landing_completed"), QStringLiteral("5 / 5 lekcji ukończonych"));
    EXPECT_EQ(labelText(landing, "header_pill"), QStringLiteral("100%"));
    EXPECT_EQ(labelText(landing, "landing_card_pill"), QStringLiteral("100%"));
    EXPECT_EQ(runTask(Service::getCompletedLessonsCount(masterclassCourse())), 6);
}

TEST_F(MasterclassScreens, ARecordOfAForeignLessonDoesNotCountForTheModule) {
    ModuleProgress stale{.moduleId = "wk_a"};
    LessonProgress ghost{.lessonId = "ghost"};
    ghost.isCompleted = true;
    stale.lessonsProgress.insert("ghost", ghost);
    runTask(Service::saveModuleProgress(stale));
    TradingMasterclassScreen *landing = openLanding();
    EXPECT_FALSE(landing->findChild<QWidget *>("module_card_wk_a")->findChild<QLabel *>("module_card_count"));
    EXPECT_FALSE(landing->findChild<QWidget *>("module_card_wk_a")->property("done").toBool());
    MasterclassModuleScreen *module = openModule(course.a);
    EXPECT_EQ(labelText(module, "header_pill"), QStringLiteral("0/3"));
}

TEST_F(MasterclassScreens, TheEducationViewLeadsToTheLanding) {
    QWidget *view = shell_views::build(shell_views::Kind::Education, {});
    navigator->push(view);
    QWidget *card = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (card = view->findChild<QWidget *>("edu_masterclass_card")) != nullptr; }, 20000));
    tap(card);
    ASSERT_TRUE(top<TradingMasterclassScreen>());
    ASSERT_TRUE(waitUntil([&] { return !top<TradingMasterclassScreen>()->isLoading(); }));
}

TEST(MasterclassIcons, EveryIconTheScreensNameIsInTheFont) {
    if (!Icons::isAvailable())
        GTEST_SKIP() << "the Material Icons font is not installed";
    for (const char *name : {"menu_book",
                             "edit_note",
                             "quiz",
                             "check_circle",
                             "arrow_back",
                             "arrow_back_ios",
                             "arrow_forward_ios",
                             "arrow_forward",
                             "refresh",
                             "auto_stories",
                             "assignment_turned_in",
                             "assignment",
                             "lightbulb_outline",
                             "psychology",
                             "play_arrow",
                             "check",
                             "lock",
                             "timer",
                             "chevron_right",
                             "school",
                             "computer",
                             "lightbulb",
                             "insights",
                             "trending_up",
                             "play_circle_outline",
                             "help_outline",
                             "info_outline",
                             "cancel",
                             "celebration",
                             "emoji_events"})
        EXPECT_TRUE(Icons::has(QString::fromLatin1(name))) << name;
}

TEST_F(MasterclassScreens, RetryingAPassedQuizAndFailingKeepsTheLessonCompleted) {
    signIn();
    runTask(Service::saveQuizResult("wk_a", "wk_l1", 100, true));
    runTask(Service::markLessonCompleted("wk_a", "wk_l1"));
    Lesson *lesson = openLesson(course.a, 0);
    EXPECT_TRUE(lesson->isCompleted());
    lesson->showSection(QStringLiteral("quiz"));
    pump();
    tap(lesson->findChild<QPushButton *>("quiz_retry"));
    pump();
    EXPECT_FALSE(lesson->quizPassed());
    // Only the screen changed: the stored pass stands until the new run ends.
    EXPECT_TRUE(runTask(Service::getLessonProgress("wk_a", "wk_l1"))->quizPassed);
    EXPECT_EQ(labelText(lesson, "quiz_card_title"), QStringLiteral("🧠 Sprawdź swoją wiedzę"));
    runQuiz(lesson, 0);
    ASSERT_TRUE(waitUntil([] { return !runTask(Service::getLessonProgress("wk_a", "wk_l1"))->quizPassed; }));
    pump();
    EXPECT_TRUE(lesson->isCompleted());
    EXPECT_TRUE(runTask(Service::getLessonProgress("wk_a", "wk_l1"))->isCompleted);
    EXPECT_TRUE(lesson->findChild<QPushButton *>("lesson_next_main"));
    EXPECT_TRUE(lesson->findChild<QPushButton *>("lesson_next")->isEnabled());
    EXPECT_TRUE(lesson->findChild<QWidget *>("quiz_restart"));
}

TEST_F(MasterclassScreens, AStoredPassWithoutCompletionOffersCompleteLesson) {
    runTask(Service::saveQuizResult("wk_a", "wk_l3", 100, true));
    Lesson *lesson = openLesson(course.a, 2);
    auto *complete = lesson->findChild<QPushButton *>("lesson_complete");
    ASSERT_TRUE(complete);
    EXPECT_FALSE(lesson->findChild<QWidget *>("lesson_next"));
    QTest::mouseClick(complete, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return lesson->isCompleted(); }));
    pump();
    ASSERT_TRUE(SnackBar::current(lesson));
    EXPECT_EQ(SnackBar::current(lesson)->text(), QStringLiteral("Lekcja ukończona! 🎉"));
    EXPECT_TRUE(lesson->findChild<QWidget *>("lesson_module_completed"));
    EXPECT_TRUE(runTask(Service::getLessonProgress("wk_a", "wk_l3"))->isCompleted);
    saveScreenshot(&root, "masterclass_lesson_last_completed");
}

TEST_F(MasterclassScreens, ThePassedViewOfTheLastLessonSaysTheModuleIsFinished) {
    // The line under the passed view's title.
    const auto passedText = [](QWidget *lesson) {
        QWidget *view = lesson->findChild<QWidget *>("quiz_passed_view");
        if (!view)
            return QString();
        for (const QLabel *label : view->findChildren<QLabel *>())
            if (label->text().startsWith(QStringLiteral("Świetna robota")) ||
                label->text().startsWith(QStringLiteral("Great job")))
                return label->text();
        return QString();
    };
    // The last lesson has no next one to point to; any other lesson still points onwards.
    const struct {
        int index;
        const char *polish;
        const char *english;
    } cases[] = {
        {2, "Świetna robota! To była ostatnia lekcja: moduł ukończony.",
         "Great job! That was the last lesson: the module is finished."},
        {1, "Świetna robota! Możesz przejść do następnej lekcji.", "Great job! You can proceed to the next lesson."},
    };
    for (const auto &c : cases) {
        const QString lessonId = course.a.lessons.at(c.index).id;
        runTask(Service::saveQuizResult("wk_a", lessonId, 100, true));
        runTask(Service::markLessonCompleted("wk_a", lessonId));
        root.setLocale(QLocale(QLocale::Polish, QLocale::Poland));
        Lesson *lesson = openLesson(course.a, c.index);
        ASSERT_TRUE(waitUntil([&] { return lesson->quizPassed(); })) << c.index;
        lesson->showSection(QStringLiteral("quiz"));
        pump();
        EXPECT_EQ(passedText(lesson), QString::fromUtf8(c.polish)) << c.index;
        pump(260); // past the tab's fade
        if (c.index == 2)
            saveScreenshot(&root, "masterclass_lesson_last_passed_pl");
        root.setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        pump();
        EXPECT_EQ(passedText(lesson), QString::fromUtf8(c.english)) << c.index;
        pump(260);
        if (c.index == 2)
            saveScreenshot(&root, "masterclass_lesson_last_passed_en");
        navigator->pop();
        pump();
    }
}

TEST_F(MasterclassScreens, NotesTypedJustBeforeClosingAreStoredAndStoredNotesStartNoSave) {
    runTask(Service::saveLessonNotes("wk_l2", "zapisane"));
    Lesson *lesson = openLesson(course.a, 1);
    EXPECT_EQ(lesson->notesField()->toPlainText(), QStringLiteral("zapisane"));
    // Had filling the field scheduled a save, it would overwrite this within the pause.
    runTask(Service::saveLessonNotes("wk_l2", "z innego urządzenia"));
    pump(700);
    EXPECT_EQ(runTask(Service::getLessonNotes("wk_l2")), QStringLiteral("z innego urządzenia"));

    lesson->showSection(QStringLiteral("notes"));
    lesson->notesField()->setFocus();
    QTest::keyClick(lesson->notesField(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(lesson->notesField(), QStringLiteral(" i dalej"));
    navigator->pop();
    pump(20);
    EXPECT_EQ(runTask(Service::getLessonNotes("wk_l2")), QStringLiteral("zapisane i dalej"));
}

TEST_F(MasterclassScreens, ClearingTheNotesRemovesThem) {
    runTask(Service::saveLessonNotes("wk_l2", "stare"));
    Lesson *lesson = openLesson(course.a, 1);
    lesson->notesField()->selectAll();
    QTest::keyClick(lesson->notesField(), Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([] { return !runTask(Service::getLessonNotes("wk_l2")).has_value(); }, 2000));
}

// The server stores a note of up to 20,000 characters: the box says so and stops there, a longer
// note kept from before can be shortened but not lengthened, and a note the server refused is named.
TEST_F(MasterclassScreens, TheNotesBoxStopsAtTheServersLimitAndSaysWhatTheServerRefused) {
    const int limit = Service::kMaxNoteLength;
    const struct {
        const char *name;
        QString stored;
        QString typed; // pasted at the end, then two keys
        int length;    // what the box holds and the store keeps
        QString says;
    } cases[] = {
        {"typing up to the limit", QString(), QString(limit - 1, u'a'), limit, "Osiągnięto limit 20 000 znaków"},
        {"a paste past the limit", QString(), QString(limit + 5000, u'b'), limit, "Osiągnięto limit 20 000 znaków"},
        {"well within", QString(), QStringLiteral("krótka"), 8, "8 / 20 000 znaków"},
        {"a longer note from before", QString(limit + 10, u'c'), QStringLiteral("x"), limit + 10,
         "20010 / 20 000 znaków: skróć notatkę, aby trafiła na serwer"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored.isEmpty())
            runTask(Service::saveLessonNotes("wk_l2", QString()));
        else
            runTask(Service::saveLessonNotes("wk_l2", c.stored));
        Lesson *lesson = openLesson(course.a, 1);
        lesson->showSection(QStringLiteral("notes"));
        QPlainTextEdit *field = lesson->notesField();
        field->setFocus();
        field->moveCursor(QTextCursor::End);
        field->insertPlainText(c.typed);
        QTest::keyClicks(field, QStringLiteral("zz"));
        EXPECT_EQ(field->toPlainText().size(), c.length);
        EXPECT_EQ(lesson->notesLength()->text(), c.says);
        ASSERT_TRUE(waitUntil(
            [&] { return runTask(Service::getLessonNotes("wk_l2")).value_or(QString()).size() == c.length; }, 3000));
        if (c.stored.size() > limit) {
            QTest::keyClick(field, Qt::Key_Backspace);
            EXPECT_EQ(field->toPlainText().size(), c.length - 1) << "shortening is fine";
        }
        navigator->pop();
        pump(20);
    }

    Preferences::instance().setString(
        "masterclass:refused",
        R"([{"part":"notes","lessonId":"wk_l2","reason":"the note of lesson wk_l2 must be a text of at most 20000 characters"}])");
    Lesson *lesson = openLesson(course.a, 1);
    lesson->showSection(QStringLiteral("notes"));
    pump();
    EXPECT_TRUE(lesson->notesRefusal()->isVisible());
    EXPECT_EQ(lesson->notesRefusal()->text(),
              QStringLiteral("Serwer nie przyjął tej notatki: jest zapisana tylko na tym urządzeniu."));
    saveScreenshot(&root, "masterclass_lesson_notes_refused");
    navigator->pop();
    pump(20);
    Lesson *other = openLesson(course.a, 0);
    other->showSection(QStringLiteral("notes"));
    pump();
    EXPECT_FALSE(other->notesRefusal()->isVisible()) << "only the lesson whose note was refused";
    navigator->pop();
    pump(20);

    // The landing names it too, for a member who does not open that lesson.
    auto *landing = openLanding();
    EXPECT_EQ(
        labelText(landing, "landing_refused"),
        QStringLiteral("Serwer nie przyjął notatki lekcji „Lekcja wk_l2”: jest zapisana tylko na tym urządzeniu."));
    saveScreenshot(&root, "masterclass_landing_refused");
}

TEST_F(MasterclassScreens, EnglishLessonTextsAndLabels) {
    root.setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    Lesson *lesson = openLesson(course.a, 0);
    EXPECT_EQ(labelText(lesson, "lesson_badge"), QStringLiteral("LESSON 1"));
    // Without an English subtitle the Polish one shows.
    EXPECT_EQ(labelText(lesson, "section_subtitle"), QStringLiteral("Od czego zacząć"));
    EXPECT_EQ(labelText(lesson, "quiz_card_subtitle"), QStringLiteral("2 questions • Required 70%"));
    EXPECT_EQ(labelText(lesson, "video_duration"), QStringLiteral("5 min"));
    saveScreenshot(&root, "masterclass_lesson_content_en");
}

TEST_F(MasterclassScreens, AQuizRunSurvivesAChangeOfLanguage) {
    Lesson *lesson = openLesson(course.a, 0);
    lesson->showSection(QStringLiteral("quiz"));
    pump();
    auto *quiz = lesson->findChild<MasterclassQuizWidget *>();
    ASSERT_TRUE(quiz);
    quiz->selectOption(1);
    quiz->_confirmAnswer();
    quiz->_nextQuestion();
    ASSERT_EQ(quiz->currentIndex(), 1);
    root.setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    pump();
    ASSERT_EQ(lesson->findChild<MasterclassQuizWidget *>(), quiz);
    EXPECT_EQ(quiz->currentIndex(), 1);
    EXPECT_EQ(quiz->correctCount(), 1);
    EXPECT_EQ(lesson->currentSectionId(), QStringLiteral("quiz"));
    EXPECT_EQ(labelText(quiz, "quiz_progress_label"), QStringLiteral("Question 2 / 2"));
    EXPECT_EQ(labelText(lesson, "lesson_badge"), QStringLiteral("LESSON 1"));
}

TEST_F(MasterclassScreens, TheModuleTileShowsTheStoredOrder) {
    MasterclassModule odd = moduleOf("wk_odd", 9, {lessonOf("o1", 1, 2), lessonOf("o2", 1, 2), lessonOf("o3", 5, 2)});
    MasterclassModuleScreen *module = openModule(odd);
    QStringList tiles;
    for (int i = 0; i < 3; ++i)
        tiles << labelText(module->findChild<QWidget *>(QStringLiteral("lesson_card_%1").arg(i)), "lesson_tile");
    EXPECT_EQ(tiles, QStringList({"1", "1", "5"}));
}

TEST_F(MasterclassScreens, AModuleWithoutLessonsShowsZeroOfZero) {
    MasterclassModule empty = moduleOf("wk_empty", 9, {});
    MasterclassModuleScreen *module = openModule(empty);
    EXPECT_EQ(labelText(module, "header_pill"), QStringLiteral("0/0"));
    EXPECT_FALSE(module->findChild<QWidget *>("module_completed"));
}

TEST(MasterclassLessonRules, TheBottomBarsCentralElement) {
    struct Case {
        bool completed, passed, last;
        Central central;
    };
    const Case cases[] = {
        {false, false, false, Central::quizHint},      {false, false, true, Central::quizHint},
        {false, true, false, Central::completeLesson}, {false, true, true, Central::completeLesson},
        {true, false, false, Central::nextLesson},     {true, false, true, Central::quizHint},
        {true, true, false, Central::nextLesson},      {true, true, true, Central::moduleCompleted},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Lesson::centralElementFor(c.completed, c.passed, c.last), c.central)
            << c.completed << c.passed << c.last;
}

TEST(MasterclassLessonRules, NeighboursByOrderWithinRange) {
    const MasterclassModule m = moduleOf("m", 1, {lessonOf("a", 1, 1), lessonOf("b", 2, 1), lessonOf("c", 3, 1)});
    struct Case {
        int order;
        std::optional<int> previous, next;
    };
    for (const Case &c :
         {Case{1, std::nullopt, 1}, Case{2, 0, 2}, Case{3, 1, std::nullopt}, Case{0, std::nullopt, std::nullopt},
          Case{-4, std::nullopt, std::nullopt}, Case{4, 2, std::nullopt}, Case{9, std::nullopt, std::nullopt}}) {
        const MasterclassLesson lesson = lessonOf("x", c.order, 1);
        EXPECT_EQ(Lesson::previousLessonIndex(m, lesson), c.previous) << c.order;
        EXPECT_EQ(Lesson::nextLessonIndex(m, lesson), c.next) << c.order;
    }
}

TEST(MasterclassLessonRules, TheGridEveryTwentyFivePixels) {
    EXPECT_EQ(Lesson::gridLinePositions(0), QList<int>());
    EXPECT_EQ(Lesson::gridLinePositions(25), QList<int>({0}));
    EXPECT_EQ(Lesson::gridLinePositions(76), QList<int>({0, 25, 50, 75}));
}

TEST(MasterclassModuleRules, OnlyThePreviousLessonsPassedQuizOpensALesson) {
    const MasterclassModule m = moduleOf("m", 1, {lessonOf("a", 1, 1), lessonOf("b", 2, 1), lessonOf("c", 3, 1)});
    const auto progressOf = [](std::initializer_list<std::pair<const char *, LessonProgress>> lessons) {
        ModuleProgress progress{.moduleId = "m"};
        for (const auto &[id, record] : lessons)
            progress.lessonsProgress.insert(QString::fromUtf8(id), record);
        return std::optional<ModuleProgress>(progress);
    };
    LessonProgress completedOnly{.lessonId = "a"};
    completedOnly.isCompleted = true;
    LessonProgress passedOnly{.lessonId = "a"};
    passedOnly.quizPassed = true;
    struct Case {
        std::optional<ModuleProgress> progress;
        bool signedIn;
        QList<bool> open;
    };
    const Case cases[] = {
        {std::nullopt, true, {true, false, false}},
        {progressOf({}), true, {true, false, false}},
        {progressOf({{"a", completedOnly}}), true, {true, false, false}},
        {progressOf({{"a", passedOnly}}), true, {true, true, false}},
        // A passed quiz further back opens nothing after the gap.
        {progressOf({{"b", passedOnly}}), true, {true, false, true}},
        {std::nullopt, false, {true, true, true}},
    };
    for (const Case &c : cases) {
        QList<bool> open;
        for (int i = 0; i < 3; ++i)
            open << MasterclassModuleScreen::isLessonOpen(c.progress, m, i, c.signedIn);
        EXPECT_EQ(open, c.open);
    }
}

TEST(MasterclassLandingRules, TheHeaderCutsAndTheCardRounds) {
    EXPECT_EQ(TradingMasterclassScreen::headerPercent(2.0 / 349), 0);
    EXPECT_EQ(TradingMasterclassScreen::cardPercent(2.0 / 349), 1);
    EXPECT_EQ(TradingMasterclassScreen::headerPercent(0.999), 99);
    EXPECT_EQ(TradingMasterclassScreen::cardPercent(0.995), 100);
    EXPECT_EQ(TradingMasterclassScreen::cardPercent(0.125), 13);
    EXPECT_EQ(TradingMasterclassScreen::headerPercent(1), 100);
    EXPECT_EQ(TradingMasterclassScreen::cardPercent(0), 0);
}

TEST(LessonMarkupGallery, EveryLineKindRendersWithItsTextLiteral) {
    QWidget host;
    host.setObjectName(QStringLiteral("gallery"));
    host.setStyleSheet(QStringLiteral("QWidget#gallery { background: #0D1117; }"));
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *view = new LessonMarkupView(lessonGallery(), OrvantaTheme::sectionFundamentals, &host);
    layout->addWidget(view);
    layout->addStretch();
    host.resize(760, 1500);
    host.show();
    pump(20);
    QSet<QString> kinds;
    for (const lesson_markup::Block &block : view->blocks())
        kinds.insert(LessonMarkupView::objectNameOf(block.kind));
    EXPECT_EQ(kinds.size(), 12);
    EXPECT_EQ(view->findChildren<QWidget *>("markup_table").size(), 3);
    EXPECT_EQ(view->findChildren<QWidget *>("table_header").size(), 1);
    // Markup-looking text stays literal: no HTML is read.
    bool literal = false;
    for (const LessonRichText *text : view->findChildren<LessonRichText *>())
        literal |= text->plainText() == QStringLiteral("    cena < stop && wejście > 0");
    EXPECT_TRUE(literal);
    QList<lesson_markup::Span> emphasised;
    for (const LessonRichText *text : view->findChildren<LessonRichText *>())
        for (const lesson_markup::Span &span : text->spans())
            if (span.emphasised)
                emphasised << span;
    EXPECT_TRUE(emphasised.contains(lesson_markup::Span{QStringLiteral("ile mogę stracić?"), true}));
    saveScreenshot(&host, "masterclass_markup_gallery");
}

// The built-in course: what the landing's sections list is exactly what its figures and the
// dashboard's count run over; the modules of no section are in the course all the same.
TEST(MasterclassOfferedCourse, IsWhatTheLandingsSectionsList) {
    QList<const MasterclassModule *> listed;
    for (const TradingMasterclassScreen::Section &section : TradingMasterclassScreen::sections())
        listed += section.modules;
    EXPECT_EQ(offeredMasterclassCourse(), listed);
    const QList<const MasterclassModule *> course = masterclassCourse();
    QList<const MasterclassModule *> inCourseOrder;
    std::copy_if(course.begin(), course.end(), std::back_inserter(inCourseOrder),
                 [&](const MasterclassModule *m) { return listed.contains(m); });
    EXPECT_EQ(inCourseOrder, listed);
    const MasterclassModule *meta = modulMetaMyslenie();
    ASSERT_TRUE(meta);
    EXPECT_TRUE(course.contains(meta));
    EXPECT_FALSE(listed.contains(meta));
}

namespace {

class BuiltInLanding : public MasterclassScreenHost {};

} // namespace

// The landing over the built-in course, as a member opens it: its total is its sections' lessons,
// fewer than the whole course holds.
TEST_F(BuiltInLanding, CountsTheLessonsOfItsSectionsOnly) {
    const auto lessonsOf = [](const QList<const MasterclassModule *> &modules) {
        int n = 0;
        for (const MasterclassModule *module : modules)
            n += int(module->lessons.size());
        return n;
    };
    const int offered = lessonsOf(offeredMasterclassCourse());
    EXPECT_LT(offered, lessonsOf(masterclassCourse()));
    navigator->push(new TradingMasterclassScreen);
    auto *landing = top<TradingMasterclassScreen>();
    ASSERT_TRUE(waitUntil([&] { return !landing->isLoading(); }));
    pump();
    EXPECT_EQ(landing->totalCount(), offered);
    auto *completed = landing->findChild<QLabel *>(QStringLiteral("landing_completed"));
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->text(), QStringLiteral("0 / %1 lekcji ukończonych").arg(offered));
    saveScreenshot(&root, "masterclass_landing_built_in");
}

// Back from a module the figures are read again and the list rebuilt, where the reader left it.
TEST_F(BuiltInLanding, ReturningFromAModuleKeepsTheListWhereTheReaderLeftIt) {
    signIn();
    navigator->push(new TradingMasterclassScreen);
    auto *landing = top<TradingMasterclassScreen>();
    ASSERT_TRUE(waitUntil([&] { return !landing->isLoading(); }));
    pump();
    QPointer<QScrollArea> list = landing->findChild<QScrollArea *>(QStringLiteral("landing_list"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitUntil([&] { return list->verticalScrollBar()->maximum() > 2000; }));
    const int place = list->verticalScrollBar()->maximum() / 2;
    list->verticalScrollBar()->setValue(place);
    const TradingMasterclassScreen::Section section = TradingMasterclassScreen::sections().at(2);
    landing->openModule(*section.modules.first(), section.colour);
    ASSERT_TRUE(waitUntil([&] { return top<MasterclassModuleScreen>() != nullptr; }));
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return !list; })) << "the list is built anew after the reload";
    auto *rebuilt = landing->findChild<QScrollArea *>(QStringLiteral("landing_list"));
    ASSERT_TRUE(rebuilt);
    EXPECT_TRUE(waitUntil([&] { return rebuilt->verticalScrollBar()->value() == place; }))
        << "at " << rebuilt->verticalScrollBar()->value() << " of " << rebuilt->verticalScrollBar()->maximum();
}

// A lesson's content tab ends at its content: the quiz card, then the gap that clears the bottom
// bar, and no more, whatever the lesson's length and the window's width.
TEST_F(BuiltInLanding, ALessonEndsAtItsContent) {
    signIn();
    const MasterclassModule &module = *getAllPodstawyModules().first();
    for (const int width : {1100, 820}) {
        for (const MasterclassLesson &lesson : {module.lessons.first(), module.lessons.last()}) {
            root.resize(width, 820);
            navigator->push(new MasterclassLessonScreen(module, lesson, OrvantaTheme::sectionFundamentals));
            auto *screen = top<MasterclassLessonScreen>();
            ASSERT_TRUE(waitUntil([&] { return screen->isLoaded(); }));
            pump(100);
            auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("lesson_content_tab"));
            auto *quiz = screen->findChild<QWidget *>(QStringLiteral("quiz_card"));
            ASSERT_TRUE(scroll && quiz);
            const int end = quiz->mapTo(scroll->widget(), QPoint(0, quiz->height())).y();
            // After the content the 100 of the gap and the 16 of the column's margin, or the rest of a
            // window the lesson does not fill.
            const int page = scroll->widget()->height();
            EXPECT_LE(page - std::max(end + 100 + 16, scroll->viewport()->height()), 4)
                << lesson.id.toStdString() << " at " << width << ": page " << page << ", content to " << end;
            navigator->pop();
            pump(20);
        }
    }
}
