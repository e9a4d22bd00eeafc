#pragma once

#include "core/ordered_json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The records of the built-in masterclass course. The content builds each record once, with
// designated initialisers (`MasterclassLesson{.id = "p1_l1", ...}`), and hands out const
// references: nothing changes a record after it is built. Fields that the content may leave out
// are std::optional; the numbers and flags it must give are `Given`, which has no default, so a
// record that omits one does not compile.

template <typename T> class Given final {
public:
    Given(T value) : _value(std::move(value)) {}
    operator const T &() const { return _value; }
    const T &value() const { return _value; }

private:
    T _value;
};

enum class LessonMaterialType { text };

// The serialised form: the value's name.
QString toString(LessonMaterialType type);

struct LessonMaterial {
    QString id;
    QString title;
    QString titleEn;
    Given<LessonMaterialType> type;
    QString content; // lesson markup
    QString contentEn;
    std::optional<QString> description;
    std::optional<QString> descriptionEn;
    std::optional<QString> thumbnailUrl;
    std::optional<int> durationSeconds;

    OrderedJson toJson() const;
};

struct QuizQuestion {
    QString id;
    QString question;
    QString questionEn;
    QStringList answers;
    QStringList answersEn;
    Given<int> correctAnswerIndex; // into answers and answersEn
    QString explanation;
    QString explanationEn;

    OrderedJson toJson() const;
};

struct LessonQuiz {
    QString id;
    QString title;
    QString titleEn;
    QList<QuizQuestion> questions;
    Given<int> passingScore; // percent
    Given<bool> required;

    OrderedJson toJson() const;
};

struct Homework {
    QString id;
    QString title;
    QString titleEn;
    QString description;
    QString descriptionEn;
    QStringList tasks; // one tick each in the progress store, by index
    QStringList tasksEn;
    QString tips;
    QString tipsEn;

    OrderedJson toJson() const;
};

struct MasterclassLesson {
    QString id;       // unique over the whole course
    Given<int> order; // 1.. in the module's reading order
    QString title;
    QString titleEn;
    std::optional<QString> subtitle;
    std::optional<QString> subtitleEn;
    QString description;
    QString descriptionEn;
    Given<int> durationMinutes;
    std::optional<QString> videoUrl;
    std::optional<QString> videoEmbedCode;
    QList<LessonMaterial> materials;
    std::optional<Homework> homework;
    LessonQuiz quiz;

    OrderedJson toJson() const;
};

struct MasterclassModule {
    QString id; // unique over the whole course; the progress key
    Given<int> order;
    QString title;
    QString titleEn;
    QString description;
    QString descriptionEn;
    QString iconEmoji;
    QList<MasterclassLesson> lessons;

    int totalDurationMinutes() const;
    // "40 min", "1h", "1h 15min".
    QString formattedDuration() const;
    int quizzesCount() const;
    bool holdsLesson(const QString &lessonId) const;

    OrderedJson toJson() const;
};

struct MasterclassCategory {
    QString id;
    Given<int> order;
    QString title;
    QString titleEn;
    QString subtitle;
    QString subtitleEn;
    QString colorHex; // RRGGBB
    QString iconName;
    QList<const MasterclassModule *> modules; // the content's own records

    int totalLessons() const;

    OrderedJson toJson() const;
};
