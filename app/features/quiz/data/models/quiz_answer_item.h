#pragma once

#include "models/question.h"

#include <QList>
#include <QString>

#include <optional>

// One stored answer of the answers review, with its question.
struct QuizAnswerItem {
    Question question;
    int selectedIndex = -1; // -1 when the stored value is missing (a time-out stores -1 too)
    bool correct = false;
    QString category; // "ogolny" when missing
    std::optional<QString> createdAt;
};

// The back end's judgement of one answer: the answer as stored (an answer is stored once, so a
// question answered before keeps its first answer), with the question's correct option and
// explanations, which the back end tells only now.
struct QuizJudgement {
    std::optional<QString> questionId;
    int selectedIndex = -1;
    bool correct = false;
    int points = 0;
    int correctIndex = Question::unknownCorrectIndex;
    std::optional<QString> explanation;
    std::optional<QString> explanationEn;
    bool storedNow = false; // false: the question had been answered already
};

// A page of the answers review. Answers whose question is gone are left out of `items`, so the
// page's `rowCount` (the stored rows it covered) is what the next offset and the end of paging go by.
struct QuizAnswerPage {
    QList<QuizAnswerItem> items;
    int rowCount = 0;
};
