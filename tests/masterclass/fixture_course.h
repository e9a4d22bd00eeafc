/*
 * Builds course records from the inside out: a quiz and optional homework go into a lesson,
 * lessons go into a module, and modules into one list of pointers. The builders derive the ids of
 * the nested parts from the lesson id, so distinct lesson ids are enough to keep them distinct.
 * The list and its modules are created once, on first use, and shared by all callers. A
 * FixtureCourse object puts that list in place of the real course when it is constructed and
 * withdraws it when it is destroyed, so it has to be alive before the code under test asks for the
 * course.
 */
#pragma once

// A small course built through the model's constructors, standing in for the whole course while a
// test runs: three modules, one lesson with homework and one quiz with a pass mark of 80 %.

#include "features/masterclass/data/masterclass_course.h"
#include "features/masterclass/models/masterclass_models.h"

#include <QList>
#include <QString>

#include <optional>

namespace masterclass_testing {

// For lesson "fx_l1" the ids are "fx_l1_quiz" and "fx_l1_q1". There is a single question and its
// second answer, index 1, is right, so a run has either none or all of its answers right, whatever
// the pass mark.
inline LessonQuiz quizOf(const QString &lessonId, int passingScore = 70) {
    return LessonQuiz{
        .id = lessonId + QStringLiteral("_quiz"),
        .title = QStringLiteral("Sprawdź się"),
        .titleEn = QStringLiteral("Check yourself"),
        .questions = {QuizQuestion{
            .id = lessonId + QStringLiteral("_q1"),
            .question = QStringLiteral("Czy rynek jest przewidywalny?"),
            .questionEn = QStringLiteral("Is the market predictable?"),
            .answers = {QStringLiteral("Tak"), QStringLiteral("Nie")},
            .answersEn = {QStringLiteral("Yes"), QStringLiteral("No")},
            .correctAnswerIndex = 1,
            .explanation = QStringLiteral("Tylko w przybliżeniu."),
            .explanationEn = QStringLiteral("Only roughly."),
        }},
        .passingScore = passingScore,
        .required = true,
    };
}

// The order and the minutes are taken as given, with no check against the neighbouring lessons.
// The homework is passed by value and moved into the record; left out, it stays empty and the
// lesson has none.
inline MasterclassLesson lessonOf(const QString &id, int order, int minutes, std::optional<Homework> homework = {},
                                  int passingScore = 70) {
    return MasterclassLesson{
        .id = id,
        .order = order,
        .title = QStringLiteral("Lekcja ") + id,
        .titleEn = QStringLiteral("Lesson ") + id,
        .description = QStringLiteral("Opis"),
        .descriptionEn = QStringLiteral("Description"),
        .durationMinutes = minutes,
        .materials = {LessonMaterial{
            .id = id + QStringLiteral("_m1"),
            .title = QStringLiteral("Materiał"),
            .titleEn = QStringLiteral("Material"),
            .type = LessonMaterialType::text,
            .content = QStringLiteral("# Nagłówek"),
            .contentEn = QStringLiteral("# Heading"),
        }},
        .homework = std::move(homework),
        .quiz = quizOf(id, passingScore),
    };
}

// Takes the lessons by value and moves them in, keeping the order in which the caller lists them.
inline MasterclassModule moduleOf(const QString &id, int order, QList<MasterclassLesson> lessons) {
    return MasterclassModule{
        .id = id,
        .order = order,
        .title = QStringLiteral("Moduł ") + id,
        .titleEn = QStringLiteral("Module ") + id,
        .description = QStringLiteral("Opis modułu"),
        .descriptionEn = QStringLiteral("Module description"),
        .iconEmoji = QStringLiteral("📘"),
        .lessons = std::move(lessons),
    };
}

// Fills both languages in one loop, so the two task lists have the same length: 3 gives "Task 1"
// to "Task 3" and their Polish twins, and 0 gives two empty lists.
inline Homework homeworkOf(const QString &lessonId, int tasks) {
    QStringList pl, en;
    for (int i = 1; i <= tasks; ++i) {
        pl.append(QStringLiteral("Zadanie %1").arg(i));
        en.append(QStringLiteral("Task %1").arg(i));
    }
    return Homework{
        .id = lessonId + QStringLiteral("_hw"),
        .title = QStringLiteral("Praca domowa"),
        .titleEn = QStringLiteral("Homework"),
        .description = QStringLiteral("Zrób to"),
        .descriptionEn = QStringLiteral("Do it"),
        .tasks = pl,
        .tasksEn = en,
        .tips = QStringLiteral("Spokojnie"),
        .tipsEn = QStringLiteral("Take it easy"),
    };
}

// m1: l1, l2 (homework of 3 tasks), l3 (quiz at 80 %); m2: l4, l5; m3: l6.
inline const QList<const MasterclassModule *> &fixtureCourse() {
    // Static, because the list below stores the addresses of the modules and is handed out by
    // reference. The lessons last 5, 7 and 6 minutes, so 18 in all; std::nullopt fills the
    // homework slot of fx_l3 so that the pass mark can follow it.
    static const MasterclassModule m1 = moduleOf(QStringLiteral("fx_m1"), 1,
                                                 {lessonOf(QStringLiteral("fx_l1"), 1, 5),
                                                  lessonOf(QStringLiteral("fx_l2"), 2, 7, homeworkOf("fx_l2", 3)),
                                                  lessonOf(QStringLiteral("fx_l3"), 3, 6, std::nullopt, 80)});
    static const MasterclassModule m2 = moduleOf(
        QStringLiteral("fx_m2"), 2, {lessonOf(QStringLiteral("fx_l4"), 1, 4), lessonOf(QStringLiteral("fx_l5"), 2, 9)});
    static const MasterclassModule m3 = moduleOf(QStringLiteral("fx_m3"), 3, {lessonOf(QStringLiteral("fx_l6"), 1, 3)});
    static const QList<const MasterclassModule *> course{&m1, &m2, &m3};
    return course;
}

// The fixture course is the whole course while the object lives.
class FixtureCourse final {
public:
    FixtureCourse() {
        // The function returns a copy of the list, but the pointers in it still lead to the same
        // static modules.
        setMasterclassCourseForTesting([] { return fixtureCourse(); });
    }
    // Ends the replacement for everyone, so of two objects alive together the first to go would
    // withdraw the course from the other as well.
    ~FixtureCourse() { setMasterclassCourseForTesting({}); }
};

} // namespace masterclass_testing
