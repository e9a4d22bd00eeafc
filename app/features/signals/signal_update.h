#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <stdexcept>

// A signal row (or one of its updates) holding a value of the wrong kind; the caller decides what
// it does to a whole list.
class SignalFormatError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One follow-up message of a trade signal. Read strictly: a missing required value fails the row.
struct SignalUpdate {
    QString id;
    QString signalId;
    QString message;
    std::optional<QString> messageEn;
    std::optional<QString> text;
    std::optional<QString> screenshotUrl;
    QDateTime timestamp;

    // Throws SignalFormatError.
    static SignalUpdate fromMap(const QJsonObject &row);
    QJsonObject toMap() const;

    // "en" gives the English message or none (no fall-back); other codes the Polish one.
    std::optional<QString> getMessage(const QString &languageCode) const;

    bool operator==(const SignalUpdate &) const = default;
};

namespace signal_values {

// An ISO-8601 text as a UTC instant; a text without a zone is UTC wall-clock time. Invalid when it
// does not parse.
QDateTime parseUtc(const QString &text);
QString isoText(const QDateTime &when);

// An optional text field: null or missing gives none, a text is kept, anything else throws.
std::optional<QString> optionalText(const QJsonObject &row, const QString &key);
QJsonValue orNull(const std::optional<QString> &text);

} // namespace signal_values
