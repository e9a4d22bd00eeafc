#pragma once

#include <QString>

#include <stdexcept>

// A quiz write the back end answered but refused ("Reset failed: forbidden"), or an answer the
// client could not take ("RPC function returned null").
class QuizError final : public std::runtime_error {
public:
    explicit QuizError(const QString &message) : std::runtime_error(message.toStdString()), _message(message) {}

    const QString &message() const { return _message; }

private:
    QString _message;
};
