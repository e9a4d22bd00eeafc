/*
 * Builds course modules from a folder holding a module.json and the text files of its materials,
 * and keeps the built-in ones for the life of the process. Parsing goes down from module to lesson
 * to material, homework and quiz, each level reading its object through a checked field reader. A
 * wrong shape in the JSON throws and loses the whole module, while a fault in a text file is only
 * added to a list of problems and the module is still built. Lookups by id go through a cache that
 * remembers failures as well.
 */
#include "features/masterclass/data/masterclass_content_loader.h"

#include "core/log.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <deque>

// The generated resource of the content folder lives in a static library: nothing would pull it
// into a program unless something names its registration.
static void registerContentResource() {
    // The static's initialiser runs once, however often this is called. The function stands
    // outside any namespace because Q_INIT_RESOURCE can't be used inside one.
    static const bool registered = [] {
        Q_INIT_RESOURCE(masterclass_content);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

// Thrown when module.json does not describe a module; `where` is the path to the bad value.
struct Unreadable {
    // A path such as lessons[0].quiz.passingScore, counted from the root of module.json.
    QString where;
    QString what;
};

// Reads one JSON object's fields by name, naming the path of a value that has the wrong shape.
class Fields final {
public:
    // An absent key arrives as an undefined value and fails here too, so a required object needs
    // no separate check for being there.
    Fields(const QJsonValue &value, QString where) : _where(std::move(where)) {
        if (!value.isObject())
            throw Unreadable{_where, QStringLiteral("not an object")};
        _object = value.toObject();
    }

    // At the root `_where` is empty and the key stands alone, without a leading dot.
    QString path(const QString &key) const { return _where.isEmpty() ? key : _where + u'.' + key; }

    QString text(const QString &key) const {
        const QJsonValue v = _object.value(key);
        if (!v.isString())
            throw Unreadable{path(key), QStringLiteral("not a text")};
        return v.toString();
    }
    // Absent and null both mean no value; anything else must still be a text, so a number here
    // throws instead of passing as missing.
    std::optional<QString> optionalText(const QString &key) const {
        const QJsonValue v = _object.value(key);
        if (v.isNull() || v.isUndefined())
            return std::nullopt;
        return text(key);
    }
    int integer(const QString &key) const {
        const QJsonValue v = _object.value(key);
        const double d = v.toDouble();
        if (!v.isDouble() || d != double(qint64(d)) || d < INT_MIN || d > INT_MAX)
            throw Unreadable{path(key), QStringLiteral("not a whole number")};
        return int(d);
    }
    std::optional<int> optionalInteger(const QString &key) const {
        const QJsonValue v = _object.value(key);
        if (v.isNull() || v.isUndefined())
            return std::nullopt;
        return integer(key);
    }
    bool flag(const QString &key) const {
        const QJsonValue v = _object.value(key);
        if (!v.isBool())
            throw Unreadable{path(key), QStringLiteral("not true or false")};
        return v.toBool();
    }
    // One wrong item rejects the whole list, and the error names its index, as in tasks[2].
    QStringList texts(const QString &key) const {
        QStringList result;
        const QJsonArray items = array(key);
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (!items.at(i).isString())
                throw Unreadable{path(key) + QStringLiteral("[%1]").arg(i), QStringLiteral("not a text")};
            result.append(items.at(i).toString());
        }
        return result;
    }
    QJsonArray array(const QString &key) const {
        const QJsonValue v = _object.value(key);
        if (!v.isArray())
            throw Unreadable{path(key), QStringLiteral("not a list")};
        return v.toArray();
    }
    // Unchecked, for values whose absence the reader further down judges itself: homework may be
    // missing, a quiz may not.
    QJsonValue value(const QString &key) const { return _object.value(key); }

private:
    QJsonObject _object;
    QString _where;
};

// A material text: UTF-8 without a byte-order mark, lines ended by line feeds; one final line
// feed is the file's own and not part of the text.
QString readText(const QString &file, const QString &where, QStringList &problems) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        problems.append(where + QStringLiteral(": missing text file ") + file);
        return {};
    }
    const QByteArray bytes = f.readAll();
    // Stateless, because the whole file is decoded in one call: a character cut off at the end
    // counts as an error instead of waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        problems.append(where + QStringLiteral(": not UTF-8"));
        return {};
    }
    // Tested on the raw bytes, since the decoded text may no longer show the mark.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        problems.append(where + QStringLiteral(": starts with a byte-order mark"));
        // The decoder may have dropped it already.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    }
    if (text.contains(u'\r'))
        problems.append(where + QStringLiteral(": carriage return in the text"));
    // Only one line feed goes: a file ending in two keeps the first as part of its text.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

// The id also names the files: material `intro` reads intro.pl.md and intro.en.md from the
// module's folder. An unknown type is refused before either file is opened.
LessonMaterial materialOf(const QJsonValue &value, const QString &where, const QString &folder, QStringList &problems) {
    const Fields f(value, where);
    const QString type = f.text(QStringLiteral("type"));
    if (type != toString(LessonMaterialType::text))
        throw Unreadable{f.path(QStringLiteral("type")), QStringLiteral("unknown material type \"%1\"").arg(type)};
    const QString id = f.text(QStringLiteral("id"));
    return LessonMaterial{
        .id = id,
        .title = f.text(QStringLiteral("title")),
        .titleEn = f.text(QStringLiteral("titleEn")),
        .type = LessonMaterialType::text,
        .content =
            readText(folder + u'/' + id + QStringLiteral(".pl.md"), where + QStringLiteral(".content"), problems),
        .contentEn =
            readText(folder + u'/' + id + QStringLiteral(".en.md"), where + QStringLiteral(".contentEn"), problems),
        .description = f.optionalText(QStringLiteral("description")),
        .descriptionEn = f.optionalText(QStringLiteral("descriptionEn")),
        .thumbnailUrl = f.optionalText(QStringLiteral("thumbnailUrl")),
        .durationSeconds = f.optionalInteger(QStringLiteral("durationSeconds")),
    };
}

// Null or absent means a lesson without homework; once the object is there, all its fields are
// required.
std::optional<Homework> homeworkOf(const QJsonValue &value, const QString &where) {
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    const Fields f(value, where);
    // Polish tasks first, then English, as the content was written.
    QStringList tasks = f.texts(QStringLiteral("tasks"));
    QStringList tasksEn = f.texts(QStringLiteral("tasksEn"));
    return Homework{
        .id = f.text(QStringLiteral("id")),
        .title = f.text(QStringLiteral("title")),
        .titleEn = f.text(QStringLiteral("titleEn")),
        .description = f.text(QStringLiteral("description")),
        .descriptionEn = f.text(QStringLiteral("descriptionEn")),
        .tasks = std::move(tasks),
        .tasksEn = std::move(tasksEn),
        .tips = f.text(QStringLiteral("tips")),
        .tipsEn = f.text(QStringLiteral("tipsEn")),
    };
}

QuizQuestion questionOf(const QJsonValue &value, const QString &where) {
    const Fields f(value, where);
    QStringList answers = f.texts(QStringLiteral("answers"));
    QStringList answersEn = f.texts(QStringLiteral("answersEn"));
    return QuizQuestion{
        .id = f.text(QStringLiteral("id")),
        .question = f.text(QStringLiteral("question")),
        .questionEn = f.text(QStringLiteral("questionEn")),
        .answers = std::move(answers),
        .answersEn = std::move(answersEn),
        .correctAnswerIndex = f.integer(QStringLiteral("correctAnswerIndex")),
        .explanation = f.text(QStringLiteral("explanation")),
        .explanationEn = f.text(QStringLiteral("explanationEn")),
    };
}

// Each question gets its own indexed path, so an error points at a place like
// lessons[1].quiz.questions[3].answers.
LessonQuiz quizOf(const QJsonValue &value, const QString &where) {
    const Fields f(value, where);
    QList<QuizQuestion> questions;
    const QJsonArray items = f.array(QStringLiteral("questions"));
    for (qsizetype i = 0; i < items.size(); ++i)
        questions.append(questionOf(items.at(i), f.path(QStringLiteral("questions[%1]").arg(i))));
    return LessonQuiz{
        .id = f.text(QStringLiteral("id")),
        .title = f.text(QStringLiteral("title")),
        .titleEn = f.text(QStringLiteral("titleEn")),
        .questions = std::move(questions),
        .passingScore = f.integer(QStringLiteral("passingScore")),
        .required = f.flag(QStringLiteral("required")),
    };
}

// `problems` is handed on to the materials only; everything else that is wrong in a lesson throws.
// The first throw ends the reading, so a broken module.json shows one bad value at a time.
MasterclassLesson lessonOf(const QJsonValue &value, const QString &where, const QString &folder,
                           QStringList &problems) {
    const Fields f(value, where);
    QList<LessonMaterial> materials;
    const QJsonArray items = f.array(QStringLiteral("materials"));
    for (qsizetype i = 0; i < items.size(); ++i)
        materials.append(materialOf(items.at(i), f.path(QStringLiteral("materials[%1]").arg(i)), folder, problems));
    // Both are looked up without a check. A missing homework becomes empty, a missing quiz throws
    // as not an object.
    std::optional<Homework> homework = homeworkOf(f.value(QStringLiteral("homework")), f.path("homework"));
    LessonQuiz quiz = quizOf(f.value(QStringLiteral("quiz")), f.path(QStringLiteral("quiz")));
    return MasterclassLesson{
        .id = f.text(QStringLiteral("id")),
        .order = f.integer(QStringLiteral("order")),
        .title = f.text(QStringLiteral("title")),
        .titleEn = f.text(QStringLiteral("titleEn")),
        .subtitle = f.optionalText(QStringLiteral("subtitle")),
        .subtitleEn = f.optionalText(QStringLiteral("subtitleEn")),
        .description = f.text(QStringLiteral("description")),
        .descriptionEn = f.text(QStringLiteral("descriptionEn")),
        .durationMinutes = f.integer(QStringLiteral("durationMinutes")),
        .videoUrl = f.optionalText(QStringLiteral("videoUrl")),
        .videoEmbedCode = f.optionalText(QStringLiteral("videoEmbedCode")),
        .materials = std::move(materials),
        .homework = std::move(homework),
        .quiz = std::move(quiz),
    };
}

// The root path is empty, so the paths in errors start with the field itself. The lessons come
// first, so their errors and text problems turn up before a missing title of the module.
MasterclassModule moduleOf(const QJsonValue &value, const QString &folder, QStringList &problems) {
    const Fields f(value, QString());
    QList<MasterclassLesson> lessons;
    const QJsonArray items = f.array(QStringLiteral("lessons"));
    for (qsizetype i = 0; i < items.size(); ++i)
        lessons.append(lessonOf(items.at(i), QStringLiteral("lessons[%1]").arg(i), folder, problems));
    return MasterclassModule{
        .id = f.text(QStringLiteral("id")),
        .order = f.integer(QStringLiteral("order")),
        .title = f.text(QStringLiteral("title")),
        .titleEn = f.text(QStringLiteral("titleEn")),
        .description = f.text(QStringLiteral("description")),
        .descriptionEn = f.text(QStringLiteral("descriptionEn")),
        .iconEmoji = f.text(QStringLiteral("iconEmoji")),
        .lessons = std::move(lessons),
    };
}

// Built modules live until the process ends; a deque keeps their addresses.
struct Store {
    std::deque<MasterclassModule> modules;
    QHash<QString, const MasterclassModule *> byId; // nullptr: tried and unreadable
};

Store &store() {
    static Store s;
    return s;
}

} // namespace

MasterclassContentLoader::Result MasterclassContentLoader::read(const QString &folder) {
    // Must come before the file is opened, or a folder inside the resource would not be found.
    registerContentResource();
    Result result;
    QFile file(folder + QStringLiteral("/module.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        result.problems.append(QStringLiteral("module.json: cannot be opened in ") + folder);
        return result;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        result.problems.append(
            QStringLiteral("module.json: not JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset));
        return result;
    }
    try {
        QStringList problems;
        // A document whose top level is a list gives an empty object here, so `[]` is reported as
        // "lessons not a list".
        MasterclassModule module = moduleOf(document.object(), folder, problems);
        result.module = std::move(module);
        // Reached only when nothing was thrown: text problems collected before a throw are
        // dropped, and the bad JSON value is reported alone.
        result.problems += problems;
    } catch (const Unreadable &bad) {
        result.problems.append(QStringLiteral("module.json: ") + (bad.where.isEmpty() ? QString() : bad.where + u' ') +
                               bad.what);
    }
    return result;
}

QString MasterclassContentLoader::builtInFolder(const QString &moduleId) {
    return QStringLiteral(":/masterclass/") + moduleId;
}

// The pointer stays good until the process ends; nullptr means the module is left out. The first
// call for an id reads the folder and logs its problems, later calls answer from the store.
const MasterclassModule *MasterclassContentLoader::module(const QString &moduleId) {
    Store &s = store();
    const auto known = s.byId.constFind(moduleId);
    // A stored nullptr is an answer too, so an unreadable module is neither read nor logged again.
    if (known != s.byId.cend())
        return *known;
    Result result = read(builtInFolder(moduleId));
    for (const QString &problem : result.problems)
        Log::line(u"⚠️", u"[MASTERCLASS]", moduleId + QStringLiteral(": ") + problem);
    const MasterclassModule *built = nullptr;
    // The folder name and the id inside must agree: if folder `a` holds a module calling itself
    // `b`, asking for `a` gives nullptr and the module is not stored.
    if (result.module && result.module->id != moduleId) {
        Log::line(u"❌", u"[MASTERCLASS]",
                  moduleId + QStringLiteral(": module.json names the module \"") + result.module->id +
                      QStringLiteral("\"; left out"));
    } else if (result.module) {
        s.modules.push_back(std::move(*result.module));
        built = &s.modules.back();
    } else {
        Log::line(u"❌", u"[MASTERCLASS]", moduleId + QStringLiteral(": unreadable, left out of the course"));
    }
    // Stored under the id asked for, after success and failure alike.
    s.byId.insert(moduleId, built);
    return built;
}

// Keeps the order of the ids and skips modules that can't be read, so the result may be shorter
// than the request. An id given twice yields the same pointer twice.
QList<const MasterclassModule *> MasterclassContentLoader::modules(const QStringList &moduleIds) {
    QList<const MasterclassModule *> result;
    for (const QString &id : moduleIds)
        if (const MasterclassModule *m = module(id))
            result.append(m);
    return result;
}

// Counts the modules built through module() so far; failed tries are only in `byId` and don't
// count, nor do direct calls of read().
int MasterclassContentLoader::builtCount() {
    return int(store().modules.size());
}
