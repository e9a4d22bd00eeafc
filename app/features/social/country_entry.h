#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace social {

// One country of the built-in table: its ISO 3166-1 alpha-2 code with its common English and
// Polish names.
struct CountryEntry {
    const char *code;
    const char *nameEn; // UTF-8
    const char *namePl; // UTF-8

    QString codeText() const { return QString::fromLatin1(code); }
    QString englishName() const { return QString::fromUtf8(nameEn); }
    QString polishName() const { return QString::fromUtf8(namePl); }

    // The Polish name for a language code beginning with "pl", else the English one.
    QString displayName(const QString &languageCode) const;
    // True for an empty query; otherwise whether either name or the code holds the trimmed,
    // lower-cased query (so blanks match every entry).
    bool matchesQuery(const QString &query) const;
};

// The 196 countries, alphabetical by English name (the two Koreas stand under K, the Democratic
// Republic of the Congo right after Congo).
const QList<CountryEntry> &countryEntries();

// The name of a two-letter code in any case, none for another length or an unknown code.
std::optional<QString> countryDisplayName(const QString &code, const QString &languageCode);

// A two-character code as its pair of regional indicators, which systems draw as the flag; the
// characters need not be letters. The empty text for any other length.
QString countryFlagEmoji(const QString &code);

} // namespace social
