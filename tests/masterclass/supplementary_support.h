#pragma once

// What the supplementary modules' tests look up in the listed content, and how their screen tests read a
// module's lessons.

#include "masterclass_screen_host.h"

#include "features/masterclass/data/masterclass_uzupelnienia_data.h"
#include "features/masterclass/models/masterclass_models.h"
#include "features/masterclass/widgets/lesson_markup_view.h"

#include "test_support.h"

#include <QList>
#include <QString>

namespace masterclass_testing {

// The supplementary module of that id as the list holds it; nullptr while it is not listed.
inline const MasterclassModule *supplementaryModule(const QString &id) {
    for (const MasterclassModule *module : noweModuly())
        if (module->id == id)
            return module;
    return nullptr;
}

// The question of that id in any of the module's quizzes; nullptr when there is none.
inline const QuizQuestion *questionIn(const MasterclassModule &module, const QString &id) {
    for (const MasterclassLesson &lesson : module.lessons)
        for (const QuizQuestion &q : lesson.quiz.questions)
            if (q.id == id)
                return &q;
    return nullptr;
}

// The supplementary modules' screen tests.
class SupplementaryScreens : public MasterclassScreenHost {
protected:
    // Each lesson at `indexes` on the lesson screen, in Polish and then in English. `check(english, index, record,
    // screen)` reads the screen; the lesson's view is then saved as "supplementary_<material>_<pl|en>" and the
    // screen closed.
    template <typename Check>
    void readLessons(const MasterclassModule &module, const QList<int> &indexes, const QColor &accent, Check check) {
        for (const bool english : {false, true})
            for (const int index : indexes) {
                setEnglish(english);
                const MasterclassLesson &record = module.lessons.at(index);
                MasterclassLessonScreen *lesson = pushLesson(module, record, accent);
                check(english, index, record, lesson);
                if (auto *view = lesson->findChild<LessonMarkupView *>())
                    testing_support::saveScreenshot(
                        view,
                        QStringLiteral("supplementary_%1_%2")
                            .arg(record.materials.first().id, english ? QStringLiteral("en") : QStringLiteral("pl")));
                navigator->pop();
                testing_support::pump();
            }
    }
};

} // namespace masterclass_testing
