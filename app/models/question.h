#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One row of `questions`: a single-choice question of a quiz category, in Polish with optional
// English twins. The stored option order is the Polish one; the English options stand position
// for position.
struct Question {
    // A question as the quiz reads it, before it is answered: the back end keeps its correct
    // option (and explanations) until it judges the member's answer.
    static constexpr int unknownCorrectIndex = -1;

    std::optional<QString> id;
    QString question;
    QStringList options;
    int correctIndex = unknownCorrectIndex;
    std::optional<QString> category;
    std::optional<QString> explanation;
    std::optional<QString> questionEn;
    std::optional<QStringList> optionsEn;
    std::optional<QString> explanationEn;

    // Throws std::invalid_argument for a row of the wrong shape: `question` not text, `options`
    // not a list of texts, an optional value (`correct_index` included) of another kind.
    static Question fromJson(const QJsonObject &json);

    // The English text when the code is "en" and the English one is present and not empty.
    QString getQuestion(const QString &languageCode) const;
    QStringList getOptions(const QString &languageCode) const;
    std::optional<QString> getExplanation(const QString &languageCode) const;

    bool operator==(const Question &) const = default;
};
