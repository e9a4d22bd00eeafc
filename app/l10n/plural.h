#pragma once

#include <QString>

#include <initializer_list>

namespace l10n {

struct PluralForm {
    const char *selector; // "=N" or a plural category ("one", "few", "many", "other")
    QString text;
};

// The form of a plural text for n in a language (an ICU locale name): an exact "=N" form first, then the form of
// n's category by ICU's plural rules, then "other". The generated string tables call this.
QString plural(const char *language, double n, std::initializer_list<PluralForm> forms);

// n's plural category in a language by ICU's plural rules: "one", "few", "many" or "other" for Polish.
QString pluralCategory(const char *language, double n);

} // namespace l10n
