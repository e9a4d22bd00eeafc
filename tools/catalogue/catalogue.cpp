#include "catalogue.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

namespace catalogue {

namespace {

// Getters S declares by hand, and C++ keywords: neither can be a key.
const std::set<std::string> reservedKeys = {
    "of",        "forLanguage", "isSupported", "isPolish", "alignas", "alignof",  "and",      "asm",       "auto",
    "bool",      "break",       "case",        "catch",    "char",    "class",    "const",    "constexpr", "continue",
    "default",   "delete",      "do",          "double",   "else",    "enum",     "explicit", "export",    "extern",
    "false",     "float",       "for",         "friend",   "goto",    "if",       "inline",   "int",       "long",
    "mutable",   "namespace",   "new",         "noexcept", "not",     "nullptr",  "operator", "or",        "private",
    "protected", "public",      "register",    "return",   "short",   "signed",   "sizeof",   "static",    "struct",
    "switch",    "template",    "this",        "throw",    "true",    "try",      "typedef",  "typeid",    "typename",
    "union",     "unsigned",    "using",       "virtual",  "void",    "volatile", "while",    "xor"};

bool isIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdentifierChar(char c) {
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

bool isIdentifier(const std::string &s) {
    return !s.empty() && isIdentifierStart(s[0]) && std::all_of(s.begin(), s.end(), isIdentifierChar);
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trimmed(const std::string &s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && isSpace(s[begin]))
        ++begin;
    while (end > begin && isSpace(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

void appendUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

struct SyntaxError {
    std::string what;
};

// Reads the quoted pieces of an entry's value and joins them, resolving the file's escapes.
std::string unquote(const std::string &value) {
    std::string out;
    size_t i = 0;
    bool any = false;
    while (true) {
        while (i < value.size() && isSpace(value[i]))
            ++i;
        if (i == value.size())
            break;
        if (value[i] != '"')
            throw SyntaxError{"the text must be in double quotes"};
        any = true;
        ++i;
        bool closed = false;
        while (i < value.size()) {
            const char c = value[i++];
            if (c == '"') {
                closed = true;
                break;
            }
            if (c == '\n')
                break;
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                throw SyntaxError{"a control character in the text (write it as an escape)"};
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i == value.size())
                break;
            const char e = value[i++];
            switch (e) {
            case '"':
            case '\\':
                out += e;
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                if (i + 4 > value.size())
                    throw SyntaxError{"\\u needs four hexadecimal digits"};
                const std::string hex = value.substr(i, 4);
                if (!std::all_of(hex.begin(), hex.end(), [](char h) { return std::isxdigit(unsigned(h)); }))
                    throw SyntaxError{"\\u needs four hexadecimal digits"};
                const char32_t code = char32_t(std::stoul(hex, nullptr, 16));
                if (code >= 0xD800 && code <= 0xDFFF)
                    throw SyntaxError{"\\u" + hex + " is a surrogate, not a character"};
                appendUtf8(out, code);
                i += 4;
                break;
            }
            default:
                throw SyntaxError{std::string("unknown escape \\") + e};
            }
        }
        if (!closed)
            throw SyntaxError{"the quoted text is not closed"};
    }
    if (!any)
        throw SyntaxError{"the key has no text"};
    return out;
}

// ICU replaces a malformed sequence, so a text that does not survive the round trip was not UTF-8.
bool validUtf8(const std::string &s) {
    std::string back;
    icu::UnicodeString::fromUTF8(s).toUTF8String(back);
    return back == s;
}

// The ICU message syntax, in the subset the generated tables can carry out. Apostrophes follow ICU's default
// mode: '' is an apostrophe, and a single one quotes only when a syntax character follows it.
class MessageParser {
public:
    explicit MessageParser(const std::string &text) : _s(text) {}

    Message parse() {
        Message m = parseMessage(false);
        if (_i < _s.size())
            throw SyntaxError{"a '}' closes no placeholder"};
        return m;
    }

private:
    Message parseMessage(bool inPlural) {
        Message m;
        std::string text;
        auto flush = [&] {
            if (!text.empty())
                m.parts.push_back(Part{Part::Kind::Text, text, {}, {}});
            text.clear();
        };
        while (_i < _s.size()) {
            const char c = _s[_i];
            if (c == '}')
                break;
            if (c == '{') {
                flush();
                ++_i;
                m.parts.push_back(parseArgument());
                continue;
            }
            if (c == '#' && inPlural) {
                flush();
                ++_i;
                m.parts.push_back(Part{Part::Kind::Pound, {}, {}, {}});
                continue;
            }
            if (c == '\'') {
                readApostrophe(text, inPlural);
                continue;
            }
            text += c;
            ++_i;
        }
        flush();
        return m;
    }

    void readApostrophe(std::string &text, bool inPlural) {
        ++_i;
        if (_i < _s.size() && _s[_i] == '\'') {
            text += '\'';
            ++_i;
            return;
        }
        const bool quotes = _i < _s.size() && (_s[_i] == '{' || _s[_i] == '}' || (inPlural && _s[_i] == '#'));
        if (!quotes) {
            text += '\'';
            return;
        }
        while (true) {
            if (_i == _s.size())
                throw SyntaxError{"a quote (') is not closed"};
            if (_s[_i] == '\'') {
                if (_i + 1 < _s.size() && _s[_i + 1] == '\'') {
                    text += '\'';
                    _i += 2;
                    continue;
                }
                ++_i;
                return;
            }
            text += _s[_i++];
        }
    }

    void skipSpace() {
        while (_i < _s.size() && isSpace(_s[_i]))
            ++_i;
    }

    std::string readWord() {
        skipSpace();
        const size_t begin = _i;
        while (_i < _s.size() && isIdentifierChar(_s[_i]))
            ++_i;
        return _s.substr(begin, _i - begin);
    }

    void expect(char c, const std::string &what) {
        skipSpace();
        if (_i >= _s.size() || _s[_i] != c)
            throw SyntaxError{what};
        ++_i;
    }

    Part parseArgument() {
        Part part;
        part.name = readWord();
        if (!isIdentifier(part.name))
            throw SyntaxError{"a placeholder needs a name: {name}"};
        skipSpace();
        if (_i < _s.size() && _s[_i] == '}') {
            ++_i;
            part.kind = Part::Kind::Argument;
            return part;
        }
        expect(',', "placeholder {" + part.name + "} is not closed");
        const std::string type = readWord();
        if (type == "number") {
            part.kind = Part::Kind::Number;
            skipSpace();
            if (_i < _s.size() && _s[_i] == ',')
                throw SyntaxError{"placeholder {" + part.name + ", number}: number styles are not supported"};
            expect('}', "placeholder {" + part.name + ", number} is not closed");
            return part;
        }
        if (type != "plural")
            throw SyntaxError{"placeholder {" + part.name + "}: unsupported type '" + type +
                              "' (plain, number or plural)"};
        part.kind = Part::Kind::Plural;
        expect(',', "placeholder {" + part.name + ", plural} needs its forms after a comma");
        while (true) {
            skipSpace();
            if (_i >= _s.size())
                throw SyntaxError{"placeholder {" + part.name + ", plural} is not closed"};
            if (_s[_i] == '}') {
                ++_i;
                break;
            }
            std::string selector;
            if (_s[_i] == '=') {
                ++_i;
                const size_t begin = _i;
                while (_i < _s.size() && std::isdigit(unsigned(_s[_i])))
                    ++_i;
                if (_i == begin)
                    throw SyntaxError{"plural selector '=' needs a whole number"};
                selector = "=" + _s.substr(begin, _i - begin);
            } else {
                selector = readWord();
                if (selector.empty())
                    throw SyntaxError{"plural of {" + part.name + "}: a form needs a selector before its '{'"};
                if (selector == "offset")
                    throw SyntaxError{"plural of {" + part.name + "}: offset is not supported"};
            }
            for (const auto &form : part.forms) {
                if (form.first == selector)
                    throw SyntaxError{"plural of {" + part.name + "}: form '" + selector + "' appears twice"};
            }
            expect('{', "plural of {" + part.name + "}: form '" + selector + "' needs its text in braces");
            Message form = parseMessage(true);
            if (_i >= _s.size())
                throw SyntaxError{"plural of {" + part.name + "}: form '" + selector + "' is not closed"};
            ++_i;
            part.forms.emplace_back(selector, std::move(form));
        }
        if (part.forms.empty())
            throw SyntaxError{"plural of {" + part.name + "} has no forms"};
        return part;
    }

    const std::string &_s;
    size_t _i = 0;
};

// Splits "key" or "key(a, b: int)" into the key and its parameters.
void readSignature(const std::string &signature, Entry &entry) {
    const size_t open = signature.find('(');
    entry.key = trimmed(signature.substr(0, open));
    if (!isIdentifier(entry.key))
        throw SyntaxError{"'" + entry.key + "' is not a key (letters, digits and _, not first a digit)"};
    if (reservedKeys.count(entry.key))
        throw SyntaxError{"'" + entry.key + "' cannot be a key (reserved name)"};
    if (open == std::string::npos)
        return;
    if (signature.back() != ')')
        throw SyntaxError{"the parameter list is not closed"};
    std::stringstream list(signature.substr(open + 1, signature.size() - open - 2));
    std::string item;
    while (std::getline(list, item, ',')) {
        Parameter p;
        const size_t colon = item.find(':');
        p.name = trimmed(item.substr(0, colon));
        p.type = colon == std::string::npos ? "QString" : trimmed(item.substr(colon + 1));
        if (!isIdentifier(p.name) || reservedKeys.count(p.name))
            throw SyntaxError{"'" + p.name + "' is not a parameter name"};
        if (p.type != "QString" && p.type != "int" && p.type != "double")
            throw SyntaxError{"parameter " + p.name + ": type '" + p.type + "' (QString, int or double)"};
        for (const Parameter &q : entry.parameters) {
            if (q.name == p.name)
                throw SyntaxError{"parameter " + p.name + " appears twice"};
        }
        entry.parameters.push_back(p);
    }
    if (entry.parameters.empty())
        throw SyntaxError{"an empty parameter list: leave out the parentheses"};
}

std::string describe(const std::vector<Parameter> &parameters) {
    std::string out = "(";
    for (size_t i = 0; i < parameters.size(); ++i)
        out += (i ? ", " : "") + parameters[i].name + ": " + parameters[i].type;
    return out + ")";
}

class EntryChecker {
public:
    EntryChecker(const Catalogue &catalogue, const Entry &entry, Diagnostics &diagnostics)
        : _catalogue(catalogue)
        , _entry(entry)
        , _diagnostics(diagnostics)
        , _categories(pluralCategories(catalogue.locale)) {}

    void run() {
        walk(_entry.message);
        for (const Parameter &p : _entry.parameters) {
            if (!_used.count(p.name))
                fail("parameter " + p.name + " is not used in the text");
        }
    }

private:
    void fail(const std::string &what) { _diagnostics.error(_catalogue.path, _entry.line, _entry.key, what); }

    const Parameter *parameter(const std::string &name) {
        for (const Parameter &p : _entry.parameters) {
            if (p.name == name)
                return &p;
        }
        fail("placeholder {" + name + "} is not a parameter of the key (declare it: " + _entry.key + "(" + name + "))");
        return nullptr;
    }

    void walk(const Message &message) {
        for (const Part &part : message.parts) {
            if (part.kind == Part::Kind::Text || part.kind == Part::Kind::Pound)
                continue;
            _used.insert(part.name);
            const Parameter *p = parameter(part.name);
            if (part.kind == Part::Kind::Number && p && p->type == "QString")
                fail("{" + part.name + ", number} needs an int or double parameter (" + part.name + ": int)");
            if (part.kind != Part::Kind::Plural)
                continue;
            if (p && p->type == "QString")
                fail("{" + part.name + ", plural} needs an int or double parameter (" + part.name + ": int)");
            std::set<std::string> present;
            for (const auto &[selector, form] : part.forms) {
                present.insert(selector);
                if (selector[0] != '=' && !_categories.count(selector))
                    fail("plural of {" + part.name + "}: the language has no form '" + selector + "'");
                walk(form);
            }
            for (const std::string &category : _categories) {
                if (!present.count(category))
                    fail("plural of {" + part.name + "} lacks the form '" + category + "'");
            }
        }
    }

    const Catalogue &_catalogue;
    const Entry &_entry;
    Diagnostics &_diagnostics;
    const std::set<std::string> _categories;
    std::set<std::string> _used;
};

} // namespace

const Entry *Catalogue::find(const std::string &key) const {
    for (const Entry &e : entries) {
        if (e.key == key)
            return &e;
    }
    return nullptr;
}

void Diagnostics::error(const std::string &path, int line, const std::string &key, const std::string &what) {
    std::string out = path + ":" + std::to_string(line) + ": error: ";
    if (!key.empty())
        out += "key '" + key + "': ";
    _lines.push_back(out + what);
}

std::set<std::string> pluralCategories(const std::string &locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(locale.c_str()), status));
    std::set<std::string> out;
    if (U_FAILURE(status))
        return out;
    std::unique_ptr<icu::StringEnumeration> keywords(rules->getKeywords(status));
    while (U_SUCCESS(status)) {
        const char *keyword = keywords->next(nullptr, status);
        if (!keyword)
            break;
        out.insert(keyword);
    }
    return out;
}

Catalogue read(const std::string &path, const std::string &locale, Diagnostics &diagnostics) {
    Catalogue catalogue;
    catalogue.path = path;
    catalogue.locale = locale;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        diagnostics.error(path, 0, {}, "cannot read the catalogue");
        return catalogue;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    if (pluralCategories(locale).empty())
        diagnostics.error(path, 0, {}, "ICU has no plural rules for the locale '" + locale + "'");

    std::map<std::string, int> seen;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = lines[i];
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#')
            continue;
        const int number = int(i) + 1;
        Entry entry;
        entry.line = number;
        if (isSpace(line[0])) {
            diagnostics.error(path, number, {}, "an indented line that continues no key");
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            diagnostics.error(path, number, {}, "expected 'key = \"text\"'");
            continue;
        }
        // An indented line that starts with a quote continues the entry's text.
        std::string value = line.substr(equals + 1);
        while (i + 1 < lines.size() && !lines[i + 1].empty() && isSpace(lines[i + 1][0]) &&
               trimmed(lines[i + 1]).starts_with('"')) {
            value += "\n" + lines[++i];
        }
        try {
            readSignature(trimmed(line.substr(0, equals)), entry);
            const std::string text = unquote(value);
            if (!validUtf8(text))
                throw SyntaxError{"the text is not valid UTF-8"};
            entry.message = MessageParser(text).parse();
        } catch (const SyntaxError &e) {
            diagnostics.error(path, number, entry.key, e.what);
            continue;
        }
        if (const auto it = seen.find(entry.key); it != seen.end()) {
            diagnostics.error(path, number, entry.key,
                              "appears twice (first on line " + std::to_string(it->second) + ")");
            continue;
        }
        seen[entry.key] = number;
        catalogue.entries.push_back(std::move(entry));
    }
    for (const Entry &entry : catalogue.entries)
        EntryChecker(catalogue, entry, diagnostics).run();
    return catalogue;
}

void compare(const Catalogue &reference, const Catalogue &other, Diagnostics &diagnostics) {
    for (const Entry &entry : reference.entries) {
        const Entry *counterpart = other.find(entry.key);
        if (!counterpart) {
            diagnostics.error(reference.path, entry.line, entry.key, "has no text in " + other.path);
            continue;
        }
        if (counterpart->parameters != entry.parameters) {
            diagnostics.error(other.path, counterpart->line, entry.key,
                              "placeholders " + describe(counterpart->parameters) + " differ from " +
                                  describe(entry.parameters) + " in " + reference.path + ":" +
                                  std::to_string(entry.line));
        }
    }
    for (const Entry &entry : other.entries) {
        if (!reference.find(entry.key))
            diagnostics.error(other.path, entry.line, entry.key, "has no text in " + reference.path);
    }
}

} // namespace catalogue
