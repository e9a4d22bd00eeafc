#include "features/social/country_entry.h"

namespace social {

namespace {

// clang-format off
const QList<CountryEntry> entries{
    {"AF", "Afghanistan", "Afganistan"},
    {"AL", "Albania", "Albania"},
    {"DZ", "Algeria", "Algieria"},
    {"AD", "Andorra", "Andora"},
    {"AO", "Angola", "Angola"},
    {"AG", "Antigua and Barbuda", "Antigua i Barbuda"},
    {"AR", "Argentina", "Argentyna"},
    {"AM", "Armenia", "Armenia"},
    {"AU", "Australia", "Australia"},
    {"AT", "Austria", "Austria"},
    {"AZ", "Azerbaijan", "Azerbejdżan"},
    {"BS", "Bahamas", "Bahamy"},
    {"BH", "Bahrain", "Bahrajn"},
    {"BD", "Bangladesh", "Bangladesz"},
    {"BB", "Barbados", "Barbados"},
    {"BY", "Belarus", "Białoruś"},
    {"BE", "Belgium", "Belgia"},
    {"BZ", "Belize", "Belize"},
    {"BJ", "Benin", "Benin"},
    {"BT", "Bhutan", "Bhutan"},
    {"BO", "Bolivia", "Boliwia"},
    {"BA", "Bosnia and Herzegovina", "Bośnia i Hercegowina"},
    {"BW", "Botswana", "Botswana"},
    {"BR", "Brazil", "Brazylia"},
    {"BN", "Brunei", "Brunei"},
    {"BG", "Bulgaria", "Bułgaria"},
    {"BF", "Burkina Faso", "Burkina Faso"},
    {"BI", "Burundi", "Burundi"},
    {"CV", "Cabo Verde", "Wyspy Zielonego Przylądka"},
    {"KH", "Cambodia", "Kambodża"},
    {"CM", "Cameroon", "Kamerun"},
    {"CA", "Canada", "Kanada"},
    {"CF", "Central African Republic", "Republika Środkowoafrykańska"},
    {"TD", "Chad", "Czad"},
    {"CL", "Chile", "Chile"},
    {"CN", "China", "Chiny"},
    {"CO", "Colombia", "Kolumbia"},
    {"KM", "Comoros", "Komory"},
    {"CG", "Congo", "Kongo"},
    {"CD", "Democratic Republic of the Congo", "Demokratyczna Republika Konga"},
    {"CR", "Costa Rica", "Kostaryka"},
    {"HR", "Croatia", "Chorwacja"},
    {"CU", "Cuba", "Kuba"},
    {"CY", "Cyprus", "Cypr"},
    {"CZ", "Czech Republic", "Czechy"},
    {"DK", "Denmark", "Dania"},
    {"DJ", "Djibouti", "Dżibuti"},
    {"DM", "Dominica", "Dominika"},
    {"DO", "Dominican Republic", "Dominikana"},
    {"EC", "Ecuador", "Ekwador"},
    {"EG", "Egypt", "Egipt"},
    {"SV", "El Salvador", "Salwador"},
    {"GQ", "Equatorial Guinea", "Gwinea Równikowa"},
    {"ER", "Eritrea", "Erytrea"},
    {"EE", "Estonia", "Estonia"},
    {"SZ", "Eswatini", "Eswatini"},
    {"ET", "Ethiopia", "Etiopia"},
    {"FJ", "Fiji", "Fidżi"},
    {"FI", "Finland", "Finlandia"},
    {"FR", "France", "Francja"},
    {"GA", "Gabon", "Gabon"},
    {"GM", "Gambia", "Gambia"},
    {"GE", "Georgia", "Gruzja"},
    {"DE", "Germany", "Niemcy"},
    {"GH", "Ghana", "Ghana"},
    {"GR", "Greece", "Grecja"},
    {"GD", "Grenada", "Grenada"},
    {"GT", "Guatemala", "Gwatemala"},
    {"GN", "Guinea", "Gwinea"},
    {"GW", "Guinea-Bissau", "Gwinea Bissau"},
    {"GY", "Guyana", "Gujana"},
    {"HT", "Haiti", "Haiti"},
    {"HN", "Honduras", "Honduras"},
    {"HU", "Hungary", "Węgry"},
    {"IS", "Iceland", "Islandia"},
    {"IN", "India", "Indie"},
    {"ID", "Indonesia", "Indonezja"},
    {"IR", "Iran", "Iran"},
    {"IQ", "Iraq", "Irak"},
    {"IE", "Ireland", "Irlandia"},
    {"IL", "Israel", "Izrael"},
    {"IT", "Italy", "Włochy"},
    {"CI", "Ivory Coast", "Wybrzeże Kości Słoniowej"},
    {"JM", "Jamaica", "Jamajka"},
    {"JP", "Japan", "Japonia"},
    {"JO", "Jordan", "Jordania"},
    {"KZ", "Kazakhstan", "Kazachstan"},
    {"KE", "Kenya", "Kenia"},
    {"KI", "Kiribati", "Kiribati"},
    {"KP", "North Korea", "Korea Północna"},
    {"KR", "South Korea", "Korea Południowa"},
    {"KW", "Kuwait", "Kuwejt"},
    {"KG", "Kyrgyzstan", "Kirgistan"},
    {"LA", "Laos", "Laos"},
    {"LV", "Latvia", "Łotwa"},
    {"LB", "Lebanon", "Liban"},
    {"LS", "Lesotho", "Lesotho"},
    {"LR", "Liberia", "Liberia"},
    {"LY", "Libya", "Libia"},
    {"LI", "Liechtenstein", "Liechtenstein"},
    {"LT", "Lithuania", "Litwa"},
    {"LU", "Luxembourg", "Luksemburg"},
    {"MG", "Madagascar", "Madagaskar"},
    {"MW", "Malawi", "Malawi"},
    {"MY", "Malaysia", "Malezja"},
    {"MV", "Maldives", "Malediwy"},
    {"ML", "Mali", "Mali"},
    {"MT", "Malta", "Malta"},
    {"MH", "Marshall Islands", "Wyspy Marshalla"},
    {"MR", "Mauritania", "Mauretania"},
    {"MU", "Mauritius", "Mauritius"},
    {"MX", "Mexico", "Meksyk"},
    {"FM", "Micronesia", "Mikronezja"},
    {"MD", "Moldova", "Mołdawia"},
    {"MC", "Monaco", "Monako"},
    {"MN", "Mongolia", "Mongolia"},
    {"ME", "Montenegro", "Czarnogóra"},
    {"MA", "Morocco", "Maroko"},
    {"MZ", "Mozambique", "Mozambik"},
    {"MM", "Myanmar", "Mjanma"},
    {"NA", "Namibia", "Namibia"},
    {"NR", "Nauru", "Nauru"},
    {"NP", "Nepal", "Nepal"},
    {"NL", "Netherlands", "Holandia"},
    {"NZ", "New Zealand", "Nowa Zelandia"},
    {"NI", "Nicaragua", "Nikaragua"},
    {"NE", "Niger", "Niger"},
    {"NG", "Nigeria", "Nigeria"},
    {"MK", "North Macedonia", "Macedonia Północna"},
    {"NO", "Norway", "Norwegia"},
    {"OM", "Oman", "Oman"},
    {"PK", "Pakistan", "Pakistan"},
    {"PW", "Palau", "Palau"},
    {"PS", "Palestine", "Palestyna"},
    {"PA", "Panama", "Panama"},
    {"PG", "Papua New Guinea", "Papua-Nowa Gwinea"},
    {"PY", "Paraguay", "Paragwaj"},
    {"PE", "Peru", "Peru"},
    {"PH", "Philippines", "Filipiny"},
    {"PL", "Poland", "Polska"},
    {"PT", "Portugal", "Portugalia"},
    {"QA", "Qatar", "Katar"},
    {"RO", "Romania", "Rumunia"},
    {"RU", "Russia", "Rosja"},
    {"RW", "Rwanda", "Rwanda"},
    {"KN", "Saint Kitts and Nevis", "Saint Kitts i Nevis"},
    {"LC", "Saint Lucia", "Saint Lucia"},
    {"VC", "Saint Vincent and the Grenadines", "Saint Vincent i Grenadyny"},
    {"WS", "Samoa", "Samoa"},
    {"SM", "San Marino", "San Marino"},
    {"ST", "Sao Tome and Principe", "Wyspy Świętego Tomasza i Książęca"},
    {"SA", "Saudi Arabia", "Arabia Saudyjska"},
    {"SN", "Senegal", "Senegal"},
    {"RS", "Serbia", "Serbia"},
    {"SC", "Seychelles", "Seszele"},
    {"SL", "Sierra Leone", "Sierra Leone"},
    {"SG", "Singapore", "Singapur"},
    {"SK", "Slovakia", "Słowacja"},
    {"SI", "Slovenia", "Słowenia"},
    {"SB", "Solomon Islands", "Wyspy Salomona"},
    {"SO", "Somalia", "Somalia"},
    {"ZA", "South Africa", "Republika Południowej Afryki"},
    {"SS", "South Sudan", "Sudan Południowy"},
    {"ES", "Spain", "Hiszpania"},
    {"LK", "Sri Lanka", "Sri Lanka"},
    {"SD", "Sudan", "Sudan"},
    {"SR", "Suriname", "Surinam"},
    {"SE", "Sweden", "Szwecja"},
    {"CH", "Switzerland", "Szwajcaria"},
    {"SY", "Syria", "Syria"},
    {"TW", "Taiwan", "Tajwan"},
    {"TJ", "Tajikistan", "Tadżykistan"},
    {"TZ", "Tanzania", "Tanzania"},
    {"TH", "Thailand", "Tajlandia"},
    {"TL", "Timor-Leste", "Timor Wschodni"},
    {"TG", "Togo", "Togo"},
    {"TO", "Tonga", "Tonga"},
    {"TT", "Trinidad and Tobago", "Trynidad i Tobago"},
    {"TN", "Tunisia", "Tunezja"},
    {"TR", "Turkey", "Turcja"},
    {"TM", "Turkmenistan", "Turkmenistan"},
    {"TV", "Tuvalu", "Tuvalu"},
    {"UG", "Uganda", "Uganda"},
    {"UA", "Ukraine", "Ukraina"},
    {"AE", "United Arab Emirates", "Zjednoczone Emiraty Arabskie"},
    {"GB", "United Kingdom", "Wielka Brytania"},
    {"US", "United States", "Stany Zjednoczone"},
    {"UY", "Uruguay", "Urugwaj"},
    {"UZ", "Uzbekistan", "Uzbekistan"},
    {"VU", "Vanuatu", "Vanuatu"},
    {"VA", "Vatican City", "Watykan"},
    {"VE", "Venezuela", "Wenezuela"},
    {"VN", "Vietnam", "Wietnam"},
    {"YE", "Yemen", "Jemen"},
    {"ZM", "Zambia", "Zambia"},
    {"ZW", "Zimbabwe", "Zimbabwe"},
};
// clang-format on

} // namespace

QString CountryEntry::displayName(const QString &languageCode) const {
    return languageCode.startsWith(QLatin1String("pl")) ? polishName() : englishName();
}

bool CountryEntry::matchesQuery(const QString &query) const {
    if (query.isEmpty())
        return true;
    const QString q = query.trimmed().toLower();
    return englishName().toLower().contains(q) || polishName().toLower().contains(q) ||
           codeText().toLower().contains(q);
}

const QList<CountryEntry> &countryEntries() {
    return entries;
}

std::optional<QString> countryDisplayName(const QString &code, const QString &languageCode) {
    if (code.size() != 2)
        return std::nullopt;
    const QString wanted = code.toUpper();
    for (const CountryEntry &entry : entries)
        if (wanted == QLatin1String(entry.code))
            return entry.displayName(languageCode);
    return std::nullopt;
}

QString countryFlagEmoji(const QString &code) {
    if (code.size() != 2)
        return {};
    const QString upper = code.toUpper();
    // The regional indicator of a character lies 127,397 code points above it.
    const char32_t flag[2] = {char32_t(upper.at(0).unicode()) + 127397, char32_t(upper.at(1).unicode()) + 127397};
    return QString::fromUcs4(flag, 2);
}

} // namespace social
