// The course model: duration labels, counts, the serialised form, the four categories and the
// order in which the whole course is walked.

#include "fixture_course.h"

#include "features/masterclass/data/masterclass_course.h"
#include "features/masterclass/data/masterclass_meta_myslenie_data.h"
#include "features/masterclass/data/masterclass_podstawy_data.h"
#include "features/masterclass/data/masterclass_praktyka_data.h"
#include "features/masterclass/data/masterclass_premium_analiza_data.h"
#include "features/masterclass/data/masterclass_srodowisko_data.h"
#include "features/masterclass/data/masterclass_uzupelnienia_data.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace masterclass_testing;

namespace {

// A quiz or a lesson that leaves out a number the content must give does not compile.
template <typename T>
concept QuizWithoutPassingScore = requires {
    T{.id = QString(), .questions = {}, .required = true};
};
template <typename T>
concept QuizWithoutRequired = requires {
    T{.id = QString(), .questions = {}, .passingScore = 70};
};
template <typename T>
concept QuizWithBoth = requires {
    T{.id = QString(), .questions = {}, .passingScore = 70, .required = true};
};
static_assert(!QuizWithoutPassingScore<LessonQuiz>);
static_assert(!QuizWithoutRequired<LessonQuiz>);
static_assert(QuizWithBoth<LessonQuiz>);

} // namespace

TEST(MasterclassModel, DurationLabelsFollowHoursAndMinutes) {
    const struct {
        int minutes;
        const char *label;
    } cases[] = {{0, "0 min"},     {40, "40 min"}, {59, "59 min"},  {60, "1h"},
                 {75, "1h 15min"}, {120, "2h"},    {121, "2h 1min"}};
    for (const auto &c : cases) {
        // Split over two lessons, so that the sum is what is labelled.
        const MasterclassModule module =
            moduleOf("m", 1, {lessonOf("a", 1, c.minutes / 2), lessonOf("b", 2, c.minutes - c.minutes / 2)});
        EXPECT_EQ(module.totalDurationMinutes(), c.minutes);
        EXPECT_EQ(module.formattedDuration(), QString::fromUtf8(c.label)) << c.minutes;
    }
}

TEST(MasterclassModel, EmptyModulesAndCategoriesCountNothing) {
    const MasterclassModule empty = moduleOf("m", 1, {});
    EXPECT_EQ(empty.totalDurationMinutes(), 0);
    EXPECT_EQ(empty.formattedDuration(), QStringLiteral("0 min"));
    EXPECT_EQ(empty.quizzesCount(), 0);

    MasterclassCategory category{.id = "c", .order = 1, .modules = {}};
    EXPECT_EQ(category.totalLessons(), 0);
    category.modules = fixtureCourse();
    EXPECT_EQ(category.totalLessons(), 6);
    EXPECT_EQ(fixtureCourse().first()->quizzesCount(), 3);
}

TEST(MasterclassModel, LessonJsonWritesAbsentValuesAsNullInOrder) {
    const MasterclassLesson lesson = lessonOf("p1_l1", 1, 5);
    const OrderedJson json = lesson.toJson();
    EXPECT_EQ(json.keys(),
              (QStringList{"id", "order", "title", "titleEn", "subtitle", "subtitleEn", "description", "descriptionEn",
                           "durationMinutes", "videoUrl", "videoEmbedCode", "materials", "homework", "quiz"}));
    for (const char *key : {"subtitle", "subtitleEn", "videoUrl", "videoEmbedCode", "homework"}) {
        EXPECT_TRUE(json.contains(key)) << key;
        EXPECT_TRUE(json.value(key).isNull()) << key;
    }
    const OrderedJson material = json.value("materials").items().first();
    EXPECT_EQ(material.value("type").toJsonValue(), QJsonValue("text"));
    EXPECT_EQ(material.toText(), QByteArray(R"({"id":"p1_l1_m1","title":"Materiał","titleEn":"Material","type":"text",)"
                                            R"("content":"# Nagłówek","contentEn":"# Heading","description":null,)"
                                            R"("descriptionEn":null,"thumbnailUrl":null,"durationSeconds":null})"));
    const OrderedJson quiz = json.value("quiz");
    EXPECT_EQ(quiz.keys(), (QStringList{"id", "title", "titleEn", "questions", "passingScore", "required"}));
    EXPECT_EQ(quiz.value("passingScore").toJsonValue(), QJsonValue(70));
    EXPECT_EQ(quiz.value("required").toJsonValue(), QJsonValue(true));
    EXPECT_EQ(quiz.value("questions").items().first().value("answersEn").toJsonValue(),
              QJsonValue(QJsonArray{"Yes", "No"}));

    MasterclassLesson withHomework = lessonOf("p1_l2", 2, 5, homeworkOf("p1_l2", 2));
    withHomework.subtitle = QStringLiteral("Podtytuł");
    const OrderedJson full = withHomework.toJson();
    EXPECT_EQ(full.value("subtitle").toJsonValue(), QJsonValue("Podtytuł"));
    EXPECT_EQ(full.value("homework").keys(), (QStringList{"id", "title", "titleEn", "description", "descriptionEn",
                                                          "tasks", "tasksEn", "tips", "tipsEn"}));
    EXPECT_EQ(full.value("homework").value("tasks").toJsonValue(), QJsonValue(QJsonArray{"Zadanie 1", "Zadanie 2"}));
}

TEST(MasterclassModel, ModuleAndCategoryJsonNestTheirRecords) {
    MasterclassCategory category{
        .id = "c", .order = 2, .colorHex = "00E676", .iconName = "school_rounded", .modules = fixtureCourse()};
    const OrderedJson json = category.toJson();
    EXPECT_EQ(json.keys(), (QStringList{"id", "order", "title", "titleEn", "subtitle", "subtitleEn", "colorHex",
                                        "iconName", "modules"}));
    const OrderedJson module = json.value("modules").items().first();
    EXPECT_EQ(module.keys(),
              (QStringList{"id", "order", "title", "titleEn", "description", "descriptionEn", "iconEmoji", "lessons"}));
    EXPECT_EQ(module.value("lessons").items().size(), 3);
    EXPECT_EQ(json.toJsonValue().toObject().value("modules").toArray().size(), 3);
}

TEST(MasterclassModel, TheFourCategoriesAndTheCourseWalk) {
    const struct {
        const MasterclassCategory &category;
        const char *id;
        int order;
        const char *title, *titleEn, *subtitle, *subtitleEn;
    } cases[] = {
        {podstawyCategory(), "podstawy", 1, "Podstawy", "Fundamentals", "Czym w ogóle jest rynek finansowy",
         "What is the financial market anyway"},
        {srodowiskoCategory(), "srodowisko", 2, "Środowisko Tradera", "Trader's Environment",
         "Narzędzia pracy i pierwsze kroki na platformie", "Work tools and first steps on the platform"},
        {praktykaCategory(), "praktyka", 3, "Praktyka i Realia", "Practice and Reality",
         "Rzeczy oczywiste, których nikt nie tłumaczy", "Obvious things that nobody explains"},
        {analizaIStrategieCategory(), "analiza_strategie", 4, "Analiza i Strategie", "Analysis and Strategies",
         "Od świadomości do praktyki", "From awareness to practice"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.category.id, QString::fromUtf8(c.id));
        EXPECT_EQ(c.category.order, c.order);
        EXPECT_EQ(c.category.title, QString::fromUtf8(c.title));
        EXPECT_EQ(c.category.titleEn, QString::fromUtf8(c.titleEn));
        EXPECT_EQ(c.category.subtitle, QString::fromUtf8(c.subtitle));
        EXPECT_EQ(c.category.subtitleEn, QString::fromUtf8(c.subtitleEn));
    }
    // The lists are the categories' own; the analysis list is a fresh copy of the same records.
    EXPECT_EQ(&getAllPodstawyModules(), &podstawyCategory().modules);
    EXPECT_EQ(&getAllPraktykaModules(), &praktykaCategory().modules);
    EXPECT_EQ(getAllAnalizaModules(), analizaIStrategieCategory().modules);

    // The walk holds exactly what has landed, in the model's order.
    QList<const MasterclassModule *> expected =
        getAllPodstawyModules() + getAllSrodowiskoModules() + getAllPraktykaModules() + noweModuly();
    if (modulMetaMyslenie())
        expected.append(modulMetaMyslenie());
    expected += getAllAnalizaModules();
    EXPECT_EQ(masterclassCourse(), expected);

    {
        FixtureCourse fixture;
        EXPECT_EQ(masterclassCourse(), fixtureCourse());
    }
    EXPECT_EQ(masterclassCourse(), expected);
}
