#include "features/auth/password_rules.h"

PasswordRules PasswordRules::check(const QString &password) {
    PasswordRules rules;
    rules.minLength = password.size() >= minimumLength;
    const QString specials = specialCharacters();
    for (const QChar c : password) {
        const char16_t u = c.unicode();
        rules.upperCase = rules.upperCase || (u >= u'A' && u <= u'Z');
        rules.lowerCase = rules.lowerCase || (u >= u'a' && u <= u'z');
        rules.special = rules.special || specials.contains(c);
    }
    return rules;
}
