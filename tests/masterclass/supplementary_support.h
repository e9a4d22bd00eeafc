#pragma once

// What the supplementary modules' tests look up in the listed content.

#include "features/masterclass/data/masterclass_uzupelnienia_data.h"
#include "features/masterclass/models/masterclass_models.h"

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

} // namespace masterclass_testing
