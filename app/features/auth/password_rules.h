#pragma once

#include <QString>

// The four rules a new password must meet on the sign-up form and on the new-password step of
// the reset by code. Letters are the 26 unaccented ones; the length counts UTF-16 code units.
struct PasswordRules {
    bool minLength = false;
    bool upperCase = false;
    bool lowerCase = false;
    bool special = false;

    bool all() const { return minLength && upperCase && lowerCase && special; }
    bool operator==(const PasswordRules &) const = default;

    static PasswordRules check(const QString &password);

    static constexpr int minimumLength = 9;
    // ! @ # $ % ^ & * ( ) , . ? " : { } | < >
    static QString specialCharacters() { return QStringLiteral("!@#$%^&*(),.?\":{}|<>"); }
};
