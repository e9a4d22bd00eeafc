#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// A text catalogue: one file per language, one entry per getter of the string tables.
//
//   # A comment (the screen that shows the texts below, or a note on the next text)
//   logIn = "Zaloguj się"
//   newAppVersionIsAvailable(version) = "Dostępna jest nowa wersja aplikacji ({version})."
//   entryCount(count: int) = "{count, plural, one {# wpis} few {# wpisy} many {# wpisy} other {# wpisy}}"
//   longText =
//       "A text may continue on indented lines, "
//       "each a quoted piece."
//
// A quoted piece knows the escapes \" \\ \n \t and \uXXXX. The text inside is an ICU message: {name} places a
// parameter, {name, number} formats it for the language, {name, plural, ...} picks a form by the language's
// plural rules, and an apostrophe quotes syntax characters ('{', '}', '#').
namespace catalogue {

struct Message;

struct Part {
    enum class Kind { Text, Argument, Number, Plural, Pound };
    Kind kind = Kind::Text;
    std::string text; // Text: the literal, unquoted
    std::string name; // Argument, Number, Plural: the parameter
    // Plural: selector ("=1", "one", ...) and its message, in the catalogue's order.
    std::vector<std::pair<std::string, Message>> forms;
};

struct Message {
    std::vector<Part> parts;
};

struct Parameter {
    std::string name;
    std::string type; // "QString", "int" or "double"
    bool operator==(const Parameter &) const = default;
};

struct Entry {
    std::string key;
    std::vector<Parameter> parameters;
    Message message;
    int line = 0;
};

struct Catalogue {
    std::string path;
    std::string locale; // ICU locale of the plural rules, "pl" or "en"
    std::vector<Entry> entries;
    const Entry *find(const std::string &key) const;
};

// Problems are collected as "file:line: error: key 'k': what" lines, so that one run reports them all.
class Diagnostics {
public:
    void error(const std::string &path, int line, const std::string &key, const std::string &what);
    bool empty() const { return _lines.empty(); }
    const std::vector<std::string> &lines() const { return _lines; }

private:
    std::vector<std::string> _lines;
};

// Reads a catalogue and checks every entry on its own: syntax, parameters, plural forms of the locale.
Catalogue read(const std::string &path, const std::string &locale, Diagnostics &diagnostics);

// Checks that the other catalogue has the reference's keys, and each key the same parameters.
void compare(const Catalogue &reference, const Catalogue &other, Diagnostics &diagnostics);

// The plural categories of an ICU locale ("one", "few", "many", "other" for Polish).
std::set<std::string> pluralCategories(const std::string &locale);

} // namespace catalogue
