#include "features/masterclass/models/module_progress.h"

#include "core/json_fields.h"
#include "features/masterclass/models/masterclass_models.h"

int ModuleProgress::completedLessons() const {
    int count = 0;
    for (const LessonProgress &lesson : lessonsProgress)
        count += lesson.isCompleted ? 1 : 0;
    return count;
}

int ModuleProgress::completedLessonsIn(const MasterclassModule &module) const {
    int count = 0;
    for (const MasterclassLesson &lesson : module.lessons) {
        const auto found = lessonsProgress.constFind(lesson.id);
        count += found != lessonsProgress.constEnd() && found->isCompleted ? 1 : 0;
    }
    return count;
}

QJsonObject ModuleProgress::toJson() const {
    QJsonObject lessons;
    for (auto it = lessonsProgress.constBegin(); it != lessonsProgress.constEnd(); ++it)
        lessons.insert(it.key(), it->toJson());
    return QJsonObject{{"moduleId", moduleId}, {"lessonsProgress", lessons}};
}

ModuleProgress ModuleProgress::fromJson(const QJsonObject &json) {
    constexpr const char *record = "ModuleProgress";
    ModuleProgress progress;
    progress.moduleId = json_fields::requiredText(json, QStringLiteral("moduleId"), record);
    const QJsonObject lessons =
        json_fields::optionalMap(json, QStringLiteral("lessonsProgress"), record).value_or(QJsonObject{});
    for (auto it = lessons.constBegin(); it != lessons.constEnd(); ++it) {
        if (!it->isObject())
            json_fields::wrongKind(it.key(), "a lesson's progress", record);
        progress.lessonsProgress.insert(it.key(), LessonProgress::fromJson(it->toObject()));
    }
    return progress;
}
