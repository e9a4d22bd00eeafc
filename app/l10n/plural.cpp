#include "l10n/plural.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace l10n {

namespace {

// Loading a language's rules reads ICU's data, so each language's rules are loaded once.
const icu::PluralRules *rulesFor(const char *language) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<icu::PluralRules>> rules;
    const std::lock_guard lock(mutex);
    auto it = rules.find(language);
    if (it == rules.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::PluralRules> loaded(icu::PluralRules::forLocale(icu::Locale(language), status));
        if (U_FAILURE(status))
            loaded.reset();
        it = rules.emplace(language, std::move(loaded)).first;
    }
    return it->second.get();
}

} // namespace

QString pluralCategory(const char *language, double n) {
    const icu::PluralRules *rules = rulesFor(language);
    if (!rules)
        return QStringLiteral("other");
    const icu::UnicodeString keyword = rules->select(n);
    return QString(reinterpret_cast<const QChar *>(keyword.getBuffer()), keyword.length());
}

QString plural(const char *language, double n, std::initializer_list<PluralForm> forms) {
    for (const PluralForm &form : forms) {
        if (form.selector[0] == '=' && QByteArray(form.selector + 1).toDouble() == n)
            return form.text;
    }
    const QString category = pluralCategory(language, n);
    const PluralForm *other = nullptr;
    for (const PluralForm &form : forms) {
        if (category == QLatin1String(form.selector))
            return form.text;
        if (qstrcmp(form.selector, "other") == 0)
            other = &form;
    }
    return other ? other->text : QString();
}

} // namespace l10n
