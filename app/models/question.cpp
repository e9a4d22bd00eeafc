#include "models/question.h"

#include "core/json_fields.h"

#include <QJsonArray>

namespace {

constexpr const char *record = "Question";

QStringList texts(const QJsonValue &value, const QString &key) {
    if (!value.isArray())
        json_fields::wrongKind(key, "a list of texts", record);
    QStringList list;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            json_fields::wrongKind(key, "a list of texts", record);
        list.append(item.toString());
    }
    return list;
}

bool english(const QString &languageCode) {
    return languageCode == QLatin1String("en");
}

} // namespace

Question Question::fromJson(const QJsonObject &json) {
    using namespace json_fields;
    Question q;
    q.id = optionalText(json, QStringLiteral("id"), record);
    q.category = optionalText(json, QStringLiteral("category"), record);
    q.explanation = optionalText(json, QStringLiteral("explanation"), record);
    q.questionEn = optionalText(json, QStringLiteral("question_en"), record);
    q.explanationEn = optionalText(json, QStringLiteral("explanation_en"), record);
    q.question = requiredText(json, QStringLiteral("question"), record);
    q.options = texts(json.value(QStringLiteral("options")), QStringLiteral("options"));
    // The back end tells the correct option only with the judgement of the member's own answer.
    q.correctIndex = optionalInt(json, QStringLiteral("correct_index"), record).value_or(unknownCorrectIndex);
    const QJsonValue en = json.value(QStringLiteral("options_en"));
    if (!en.isUndefined() && !en.isNull())
        q.optionsEn = texts(en, QStringLiteral("options_en"));
    return q;
}

QString Question::getQuestion(const QString &languageCode) const {
    if (english(languageCode) && questionEn && !questionEn->isEmpty())
        return *questionEn;
    return question;
}

QStringList Question::getOptions(const QString &languageCode) const {
    if (english(languageCode) && optionsEn && !optionsEn->isEmpty())
        return *optionsEn;
    return options;
}

std::optional<QString> Question::getExplanation(const QString &languageCode) const {
    if (english(languageCode) && explanationEn && !explanationEn->isEmpty())
        return explanationEn;
    return explanation;
}
