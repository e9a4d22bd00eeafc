#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <stdexcept>

// The outcome of every account operation; the operations return it and never throw.
struct AuthResult {
    bool success = false;
    // The credentials, the authorisation or the account were refused.
    bool isAuthError = false;
    // The member id is unknown to the back end and must first be synchronised.
    bool needsSync = false;
    std::optional<QString> message;
    std::optional<QJsonObject> data;
    // A mail the request was to send (a code, a confirmation): the auth service refused it for its
    // sending rate, or could not send it. The screens say so in the member's language.
    enum class MailRefusal { None, Throttled, NotSent };
    MailRefusal mailRefusal = MailRefusal::None;

    static AuthResult ok() { return AuthResult{true, false, false, std::nullopt, std::nullopt}; }
    static AuthResult failure(const QString &message, bool isAuthError = false, bool needsSync = false) {
        return AuthResult{false, isAuthError, needsSync, message, std::nullopt};
    }
};

// Raised when the back end reports the account as deleted; turned into an AuthResult before any
// caller sees it.
class AccountDeletedException final : public std::runtime_error {
public:
    explicit AccountDeletedException(const QString &message = {})
        : std::runtime_error((message.isEmpty() ? defaultMessage() : message).toStdString())
        , _message(message.isEmpty() ? defaultMessage() : message) {}
    const QString &message() const { return _message; }
    static QString defaultMessage() { return QStringLiteral("This account has been deleted. Please register again."); }

private:
    QString _message;
};
