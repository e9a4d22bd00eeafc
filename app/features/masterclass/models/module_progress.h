#pragma once

#include "features/masterclass/models/lesson_progress.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

struct MasterclassModule;

// The local progress of one module: a record for each lesson opened, answered or completed.
struct ModuleProgress {
    QString moduleId;
    QMap<QString, LessonProgress> lessonsProgress; // by lesson id

    // Completed records, whichever lessons they belong to (a record may outlive its lesson).
    int completedLessons() const;
    // Completed records of lessons that `module` holds: what counts and screens show, so that a
    // stale record cannot lift a module past 100 %.
    int completedLessonsIn(const MasterclassModule &module) const;

    // "moduleId", "lessonsProgress".
    QJsonObject toJson() const;
    // Throws std::invalid_argument for a module id that is not a text or an unreadable lesson.
    static ModuleProgress fromJson(const QJsonObject &json);

    bool operator==(const ModuleProgress &) const = default;
};
