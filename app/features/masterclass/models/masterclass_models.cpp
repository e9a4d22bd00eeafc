/*
 * Serialises the course records from the inside out: a category asks its modules, a module its
 * lessons, and a lesson its materials, homework and quiz for their own JSON. Keys are listed in
 * the order they are to appear, which the module data files share, so renaming or moving one
 * changes that format. The remaining methods compute totals from the lessons on every call and
 * store nothing.
 */
#include "features/masterclass/models/masterclass_models.h"

QString toString(LessonMaterialType type) {
    // With no default branch, a compiler that checks enum switches can point here when a value is
    // added. Until it gets its own case, such a value would be serialised as "text".
    switch (type) {
    case LessonMaterialType::text:
        break;
    }
    return QStringLiteral("text");
}

// The type is stored as a Given, which converts implicitly to the enum that toString takes.
OrderedJson LessonMaterial::toJson() const {
    return OrderedJson::object({
        {"id", id},
        {"title", title},
        {"titleEn", titleEn},
        {"type", toString(type)},
        {"content", content},
        {"contentEn", contentEn},
        {"description", description},
        {"descriptionEn", descriptionEn},
        {"thumbnailUrl", thumbnailUrl},
        {"durationSeconds", durationSeconds},
    });
}

// The index is written as it stands, counting from 0, and is not checked against the number of
// answers. One index serves both languages, so the two answer lists must keep the same order.
OrderedJson QuizQuestion::toJson() const {
    return OrderedJson::object({
        {"id", id},
        {"question", question},
        {"questionEn", questionEn},
        {"answers", OrderedJson::array(answers)},
        {"answersEn", OrderedJson::array(answersEn)},
        {"correctAnswerIndex", correctAnswerIndex.value()},
        {"explanation", explanation},
        {"explanationEn", explanationEn},
    });
}

// Questions keep their list order. The finished list is moved into the result because it is not
// used again.
OrderedJson LessonQuiz::toJson() const {
    QList<OrderedJson> questionMaps;
    for (const QuizQuestion &q : questions)
        questionMaps.append(q.toJson());
    return OrderedJson::object({
        {"id", id},
        {"title", title},
        {"titleEn", titleEn},
        {"questions", OrderedJson::array(std::move(questionMaps))},
        {"passingScore", passingScore.value()},
        {"required", required.value()},
    });
}

OrderedJson Homework::toJson() const {
    return OrderedJson::object({
        {"id", id},
        {"title", title},
        {"titleEn", titleEn},
        {"description", description},
        {"descriptionEn", descriptionEn},
        {"tasks", OrderedJson::array(tasks)},
        {"tasksEn", OrderedJson::array(tasksEn)},
        {"tips", tips},
        {"tipsEn", tipsEn},
    });
}

OrderedJson MasterclassLesson::toJson() const {
    QList<OrderedJson> materialMaps;
    for (const LessonMaterial &m : materials)
        materialMaps.append(m.toJson());
    // The homework key is written even for a lesson without homework, with a default OrderedJson
    // as its value, so the set of keys stays the same. The quiz needs no such test because it is a
    // plain member.
    return OrderedJson::object({
        {"id", id},
        {"order", order.value()},
        {"title", title},
        {"titleEn", titleEn},
        {"subtitle", subtitle},
        {"subtitleEn", subtitleEn},
        {"description", description},
        {"descriptionEn", descriptionEn},
        {"durationMinutes", durationMinutes.value()},
        {"videoUrl", videoUrl},
        {"videoEmbedCode", videoEmbedCode},
        {"materials", OrderedJson::array(std::move(materialMaps))},
        {"homework", homework ? homework->toJson() : OrderedJson()},
        {"quiz", quiz.toJson()},
    });
}

// A module without lessons gives 0.
int MasterclassModule::totalDurationMinutes() const {
    int total = 0;
    for (const MasterclassLesson &lesson : lessons)
        total += lesson.durationMinutes;
    return total;
}

// Splits the total by whole hours: 135 minutes give 135 / 60 = 2 and 135 % 60 = 15, so "2h 15min".
// The hours are tested first, so a total of 0 becomes "0 min" and not "0h".
QString MasterclassModule::formattedDuration() const {
    const int total = totalDurationMinutes();
    const int hours = total / 60;
    const int minutes = total % 60;
    if (hours == 0)
        return QString::number(minutes) + QStringLiteral(" min");
    if (minutes == 0)
        return QString::number(hours) + u'h';
    return QString::number(hours) + QStringLiteral("h ") + QString::number(minutes) + QStringLiteral("min");
}

// Counts quizzes whether or not they are required, and also those that have no questions.
int MasterclassModule::quizzesCount() const {
    // Every lesson carries its quiz.
    return int(lessons.size());
}

// Compares ids exactly, including case, and stops at the first match; a module without lessons
// holds none.
bool MasterclassModule::holdsLesson(const QString &lessonId) const {
    for (const MasterclassLesson &lesson : lessons)
        if (lesson.id == lessonId)
            return true;
    return false;
}

OrderedJson MasterclassModule::toJson() const {
    QList<OrderedJson> lessonMaps;
    for (const MasterclassLesson &lesson : lessons)
        lessonMaps.append(lesson.toJson());
    return OrderedJson::object({
        {"id", id},
        {"order", order.value()},
        {"title", title},
        {"titleEn", titleEn},
        {"description", description},
        {"descriptionEn", descriptionEn},
        {"iconEmoji", iconEmoji},
        {"lessons", OrderedJson::array(std::move(lessonMaps))},
    });
}

// The pointers are followed without a test, so a null must never be put in the list; the loader's
// lists leave unreadable modules out.
int MasterclassCategory::totalLessons() const {
    int total = 0;
    for (const MasterclassModule *module : modules)
        total += int(module->lessons.size());
    return total;
}

// Writes each module in full, lessons and texts included, rather than as an id, so the result can
// be large.
OrderedJson MasterclassCategory::toJson() const {
    QList<OrderedJson> moduleMaps;
    for (const MasterclassModule *module : modules)
        moduleMaps.append(module->toJson());
    return OrderedJson::object({
        {"id", id},
        {"order", order.value()},
        {"title", title},
        {"titleEn", titleEn},
        {"subtitle", subtitle},
        {"subtitleEn", subtitleEn},
        {"colorHex", colorHex},
        {"iconName", iconName},
        {"modules", OrderedJson::array(std::move(moduleMaps))},
    });
}
